/*
 * Builds the dialog's widgets at fixed positions, sends every operator edit into the matching
 * SettingsView field, and copies the view back into the widgets in Render, which runs on each
 * changed signal from the view. Data therefore flows from widget to view setter, where it is
 * clamped or range-checked, then through changed and Render back to the widget. The buttons
 * forward to SettingsDialog or to the two callbacks in Model. The order in the constructor
 * matters: the widgets must exist before FormCreate loads the file, because each loaded value
 * fires Render.
 */
#include "settings/SettingsWindow.h"

#include "base/FormBuilder.h"
#include "settings/SpinEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

namespace {
using FormBuilder::RenderLabel;

// "MS Sans Serif" 11 pixels high; where it is missing, a sans serif of about its
// width, so that the captions fit the controls.
QFont DialogFont() {
  QFont f;
  // Qt uses the first family in this list that is installed.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                 QStringLiteral("DejaVu Sans Condensed")});
  f.setPixelSize(11);
  return f;
}

// The combos connect activated, which fires only on an operator's choice, so setting the index
// here does not feed back into the view.
void RenderCombo(QComboBox *combo, const ComboState &state) {
  // Index -1 shows no item.
  if (combo->currentIndex() != state.index)
    combo->setCurrentIndex(state.index);
  combo->setEnabled(state.enabled);
}

// The port list shows what each port is (Qt::UserRole) while the closed box
// shows the name alone.
class CaptionDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // Only the popup list draws through this delegate; the closed box paints its item text itself,
  // so it keeps the bare port name.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString caption = index.data(Qt::UserRole).toString();
    if (!caption.isEmpty())
      option->text = caption;
  }
};

void RenderPortCaptions(QComboBox *combo, const QStringList &captions) {
  int width = combo->width();
  for (int i = 0; i < combo->count(); ++i) {
    // When there are fewer captions than items, the rest get an empty caption. This clears an
    // older caption and makes the delegate fall back to the name.
    const QString caption = i < captions.size() ? captions[i] : QString();
    if (combo->itemData(i, Qt::UserRole).toString() == caption)
      continue;
    combo->setItemData(i, caption, Qt::UserRole);
    combo->setItemData(i, caption, Qt::ToolTipRole);
    combo->setItemData(i, caption, Qt::AccessibleDescriptionRole);
  }
  for (const QString &caption : captions)
    width = qMax(width, combo->fontMetrics().horizontalAdvance(caption) + 24);
  combo->view()->setMinimumWidth(width);
}

void RenderSpin(SpinEdit *spin, const SpinState &state) {
  // Only when it differs: rewriting the same value would wipe what is being typed.
  if (spin->value() != state.value)
    spin->setValue(state.value);
  spin->setEnabled(state.enabled);
}
} // namespace

// Render at the end also covers the case where loading changed nothing, so no changed signal fired
// and the widgets would otherwise keep their built-in state.
TFormSettings::TFormSettings(Model model, QWidget *parent) : QDialog(parent), m_(std::move(model)) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowTitle(QStringLiteral("Настройка"));
  setFont(DialogFont());
  // A fixed dialog border: no resizing, no help button; the close box hides it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  BuildConnectionGroup();
  BuildPeriodGroup();
  FormBuilder::CenterOnScreen(this, QSize(kClientWidth, kClientHeight));
  // This is connected before FormCreate so that the values loaded from the file reach the widgets
  // through Render.
  connect(&m_.dialog, &SettingsView::changed, this, &TFormSettings::Render);
  FormCreate();
  Render();
}

QPushButton *TFormSettings::MakeButton(QWidget *parent, const char *name, int left, int top,
                                       int width, int height, const QString &caption) {
  QPushButton *button = FormBuilder::Button(parent, name, left, top, width, height, caption);
  button->setAutoDefault(false); // Enter in a field presses nothing
  return button;
}

QComboBox *TFormSettings::MakeCombo(QWidget *parent, const char *name, int left, int top, int width,
                                    const QStringList &items) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->addItems(items);
  combo->setEditable(false);
  // The height is fixed at 22 px, the same as the spins.
  combo->setGeometry(left, top, width, 22);
  return combo;
}

SpinEdit *TFormSettings::MakeSpin(QWidget *parent, const char *name, int left, int top,
                                  const SpinState &s) {
  auto *spin = new SpinEdit(parent);
  spin->setObjectName(QLatin1String(name));
  // The range is set before the value because QSpinBox defaults to 0..99; the other way round,
  // CSpinNumIzm's limit of 1000 would cut a value like 500 to 99.
  spin->setRange(s.min, s.max);
  spin->setValue(s.value);
  spin->setGeometry(left, top, 57, 22);
  return spin;
}

void TFormSettings::BuildConnectionGroup() {
  QGroupBox *g =
      FormBuilder::Group(this, "GroupBox2", QStringLiteral("Настройка соединения"), 0, 0, 329, 209);
  FormBuilder::Label(g, "Label12", 32, 29, QStringLiteral("Последовательный порт:"));
  // The items are copied from the view once, here; Render updates only the index and the enabled
  // state.
  ComboCom = MakeCombo(g, "ComboCom", 184, 24, 57, m_.dialog.ComboCom->items);
  // The delegate is parented to the combo and is deleted with it.
  ComboCom->setItemDelegate(new CaptionDelegate(ComboCom));
  ComboCom->setAccessibleName(QStringLiteral("Последовательный порт"));
  ButFindDev = MakeButton(g, "ButFindDev", 104, 64, 137, 25, QStringLiteral("Найти прибор"));
  ButCheckConnect =
      MakeButton(g, "ButCheckConnect", 104, 96, 137, 25, QStringLiteral("Проверить подключение"));
  ButSave = MakeButton(g, "ButSave", 104, 128, 137, 25, QStringLiteral("Сохранить настройку"));
  LabInformCon = FormBuilder::Label(g, "LabInformCon", 136, 160, m_.dialog.LabInformCon->text);
  FormBuilder::Label(g, "txtSerNum", 72, 176, QStringLiteral("Серийный номер:"));
  LabSerNum = FormBuilder::Label(g, "LabSerNum", 177, 176, QString());
  LabSerLet = FormBuilder::Label(g, "LabSerLet", 168, 176, QString()); // never written

  // A choice goes to the view first, and the widget is then redrawn from it by Render.
  connect(ComboCom, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { m_.dialog.ComboCom.Select(i); });
  connect(ButFindDev, &QPushButton::clicked, this, &TFormSettings::ButFindDevClick);
  connect(ButCheckConnect, &QPushButton::clicked, this, &TFormSettings::ButCheckConnectClick);
  connect(ButSave, &QPushButton::clicked, this, &TFormSettings::ButSaveClick);
}

void TFormSettings::BuildPeriodGroup() {
  SettingsView &d = m_.dialog;
  QGroupBox *g = FormBuilder::Group(this, "GroupBox3", QStringLiteral("Периодические измерения"), 0,
                                    216, 329, 153);
  FormBuilder::Label(g, "Label13", 8, 24, QStringLiteral("Интервал между измерениями:"));
  CSpinTimeInter = MakeSpin(g, "CSpinTimeInter", 176, 24, *d.CSpinTimeInter);
  ComboTimeInt = MakeCombo(g, "ComboTimeInt", 240, 24, 81, d.ComboTimeInt->items);
  // The pair may show no choice at all (both keys false in the file), which an
  // exclusive group cannot: exclusivity is kept by the model.
  RadioKolIzm =
      FormBuilder::Radio(g, "RadioKolIzm", 8, 48, 145, QStringLiteral("Количество измерений"));
  CSpinNumIzm = MakeSpin(g, "CSpinNumIzm", 176, 48, *d.CSpinNumIzm);
  RadioFullTime =
      FormBuilder::Radio(g, "RadioFullTime", 8, 72, 153, QStringLiteral("Общее время измерений"));
  CSpinFullTime = MakeSpin(g, "CSpinFullTime", 176, 72, *d.CSpinFullTime);
  ComboFullTime = MakeCombo(g, "ComboFullTime", 240, 72, 81, d.ComboFullTime->items);
  ButSavePer = MakeButton(g, "ButSavePer", 48, 112, 75, 25, QStringLiteral("Сохранить"));
  ButResetPer =
      MakeButton(g, "ButResetPer", 152, 112, 113, 25, QStringLiteral("Сбросить изменения"));

  // With keyboard tracking off, this fires on an arrow step, on Enter or on leaving the field.
  // Render's own setValue also fires it, writing the same value back.
  connect(CSpinTimeInter, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { m_.dialog.CSpinTimeInter.Set(v); });
  connect(CSpinNumIzm, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { m_.dialog.CSpinNumIzm.Set(v); });
  connect(CSpinFullTime, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { m_.dialog.CSpinFullTime.Set(v); });
  connect(ComboTimeInt, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { m_.dialog.ComboTimeInt.Select(i); });
  connect(ComboFullTime, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { m_.dialog.ComboFullTime.Select(i); });
  connect(RadioKolIzm, &QRadioButton::clicked, this, &TFormSettings::RadioKolIzmClick);
  connect(RadioFullTime, &QRadioButton::clicked, this, &TFormSettings::RadioFullTimeClick);
  connect(ButSavePer, &QPushButton::clicked, this, &TFormSettings::ButSavePerClick);
  connect(ButResetPer, &QPushButton::clicked, this, &TFormSettings::ButResetPerClick);
}

// Loads the file into the view and, through the view's setters, sets the radio pair and its
// enabled fields.
void TFormSettings::FormCreate() {
  m_.settings.FormCreate();
}

// Redraws every widget from the view on any change. The helpers write only what differs, so an
// unchanged field keeps its cursor and any text being typed.
void TFormSettings::Render() {
  const SettingsView &d = m_.dialog;
  RenderCombo(ComboCom, *d.ComboCom);
  RenderPortCaptions(ComboCom, *d.ComboComCaptions);
  RenderLabel(LabInformCon, *d.LabInformCon);
  RenderLabel(LabSerNum, *d.LabSerNum);
  RenderSpin(CSpinTimeInter, *d.CSpinTimeInter);
  RenderCombo(ComboTimeInt, *d.ComboTimeInt);
  FormBuilder::RenderRadio(RadioKolIzm, *d.RadioKolIzm);
  RenderSpin(CSpinNumIzm, *d.CSpinNumIzm);
  FormBuilder::RenderRadio(RadioFullTime, *d.RadioFullTime);
  RenderSpin(CSpinFullTime, *d.CSpinFullTime);
  RenderCombo(ComboFullTime, *d.ComboFullTime);
}

// The two connection commands call Model's std::function members; an empty one throws
// std::bad_function_call, so both must be set before the buttons are used.
void TFormSettings::ButFindDevClick() {
  m_.ButFindDevClick();
}
void TFormSettings::ButCheckConnectClick() {
  m_.ButCheckConnectClick();
}
void TFormSettings::ButSaveClick() {
  m_.settings.ButSaveClick();
}
void TFormSettings::ButSavePerClick() {
  m_.settings.ButSavePerClick();
}
void TFormSettings::ButResetPerClick() {
  m_.settings.ButResetPerClick();
}
// The pair shows what the model holds right after a click, whether the model
// changed or not.
void TFormSettings::RadioKolIzmClick() {
  m_.settings.ClickRadioKolIzm();
  Render();
}
void TFormSettings::RadioFullTimeClick() {
  m_.settings.ClickRadioFullTime();
  Render();
}
