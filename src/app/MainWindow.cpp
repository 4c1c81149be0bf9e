/*
 * Builds the fixed-size main window, binds each menu action, button, radio and check box to a
 * MainModel or report handler, and copies MainModel's view into the widgets. Control runs from a
 * widget signal to a TFormMain slot, then to the model, which edits the view; the view's changed
 * signal then calls Render. Radio clicks also call Render directly. Construction order matters:
 * the controls and the changed connection must exist before FormCreate runs, so that what
 * FormCreate writes reaches the widgets.
 */
#include "app/MainWindow.h"

#include "app/About.h"
#include "app/Version.h"
#include "base/FormBuilder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace {
using FormBuilder::RenderLabel;

// The window's fonts. Where a family is missing, a metric-compatible one stands
// in (Liberation Sans for Arial and the narrow sans serifs), so captions keep
// fitting the fixed layout.
QFont FontOf(const QString &family, int pointSize) {
  // Families are tried in order. For example, with "MS Sans Serif" missing the font goes to
  // Microsoft Sans Serif, then Arial, then Liberation Sans, then DejaVu Sans.
  QFont f(family);
  f.setFamilies({family, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  f.setPointSize(pointSize);
  return f;
}

QFont WindowFont() {
  return FontOf(QStringLiteral("MS Sans Serif"), 8);
}

QFont ValueFont() {
  QFont f = WindowFont();
  // A pixel size replaces the 8-point size, so value texts are 19 pixels tall whatever the
  // screen's DPI.
  f.setPixelSize(19);
  return f;
}

// Only the caption and the enabled state come from the view; the button's position and size stay
// as built.
void RenderButton(QPushButton *button, const ButtonState &state) {
  button->setText(state.caption);
  button->setEnabled(state.enabled);
}
} // namespace

TFormMain::TFormMain(MainModel &model, QWidget *parent) : QMainWindow(parent), m_(model) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Микроомметр 7310  ООО \"ЛОРВИН\""));
  setFont(WindowFont());
  BuildMenu();
  BuildControls();
  // Connected before FormCreate, so that every view change FormCreate makes is rendered.
  connect(&m_.view, &MainView::changed, this, &TFormMain::Render);

  // Fixed size: client area 675 x 495 below the menu; centred on the desktop.
  adjustSize();
  // The menu bar's hinted height is added so the client area keeps exactly 675 x 495; for example,
  // a 21-pixel bar gives a 675 x 516 window.
  const QSize size(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  setFixedSize(size);
  FormBuilder::CenterOnScreen(this, size);
  // Runs only after the menu, the controls and the render connection exist. The Render after it
  // shows the view even if FormCreate emitted nothing.
  FormCreate();
  Render();
}

// The size arguments are ignored, so the answer is false for any size.
bool TFormMain::FormCanResize(int, int) const {
  return false;
}

QPushButton *TFormMain::MakeButton(QWidget *parent, const char *name, int left, int top, int width,
                                   int height, const QString &caption) {
  QPushButton *button = FormBuilder::Button(parent, name, left, top, width, height, caption);
  // Every button starts disabled; Render then enables it only if the view's ButtonState says so.
  button->setEnabled(false);
  return button;
}

void TFormMain::BuildMenu() {
  QMenuBar *bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // Each action gets an object name, so it can be found by name like the controls.
  auto action = [](QMenu *menu, const char *name, const QString &caption) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  QMenu *report = bar->addMenu(QStringLiteral("Отчет"));
  report->setObjectName(QStringLiteral("N1"));
  connect(action(report, "N2", QStringLiteral("Создать")), &QAction::triggered, this,
          &TFormMain::Excel1Click);
  connect(action(report, "Open", QStringLiteral("Открыть")), &QAction::triggered, this,
          &TFormMain::OpenClick);
  connect(action(report, "Save", QStringLiteral("Сохранить")), &QAction::triggered, this,
          &TFormMain::SaveClick);
  connect(action(report, "SaveaS", QStringLiteral("Сохранить как ...")), &QAction::triggered, this,
          &TFormMain::SaveaSClick);
  connect(action(report, "Close", QStringLiteral("Закрыть")), &QAction::triggered, this,
          &TFormMain::CloseClick);
  // "Настройка" is a plain action on the bar, not a menu, so one click opens the settings at once.
  QAction *settings = bar->addAction(QStringLiteral("Настройка"));
  settings->setObjectName(QStringLiteral("Natroyka"));
  connect(settings, &QAction::triggered, this, &TFormMain::NatroykaClick);
  QMenu *help = bar->addMenu(QStringLiteral("Справка"));
  help->setObjectName(QStringLiteral("N9"));
  connect(action(help, "N11", QStringLiteral("О программе")), &QAction::triggered, this,
          &TFormMain::N11Click);
}

void TFormMain::BuildControls() {
  // The client widget is fixed at the client size and holds all groups and the status bar at
  // absolute positions.
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client_);

  // Group "Последнее измерение"
  QGroupBox *g1 = FormBuilder::Group(client_, "GroupBox1", QStringLiteral("Последнее измерение"), 0,
                                     0, 417, 161);
  FormBuilder::Label(g1, "Label14", 8, 24, QStringLiteral("Последнее измерение:"));
  // Value labels are built without text; their text comes only from Render.
  LabTekType = FormBuilder::Label(g1, "LabTekType", 136, 24);
  LabTekR = FormBuilder::Label(g1, "LabTekR", 136, 48);
  LabTekI = FormBuilder::Label(g1, "LabTekI", 136, 80);
  FormBuilder::Label(g1, "Label23", 8, 144, QStringLiteral("Время измерения:"));
  LabTekTime = FormBuilder::Label(g1, "LabTekTime", 136, 144);
  ButAddTek = MakeButton(g1, "ButAddTek", 288, 48, 97, 25, QStringLiteral("Добавить в отчет"));

  // Group "Предыдущий измерение"
  QGroupBox *g3 = FormBuilder::Group(client_, "GroupBox3", QStringLiteral("Предыдущий измерение"),
                                     0, 160, 417, 169);
  FormBuilder::Label(g3, "Label26", 8, 24, QStringLiteral("Предыдущее измерение:"));
  LabPrevType = FormBuilder::Label(g3, "LabPrevType", 144, 24);
  LabPrevR = FormBuilder::Label(g3, "LabPrevR", 144, 48);
  LabPrevI = FormBuilder::Label(g3, "LabPrevI", 144, 80);
  FormBuilder::Label(g3, "Label32", 8, 144, QStringLiteral("Время измерения:"));
  LabPrevTime = FormBuilder::Label(g3, "LabPrevTime", 144, 144);
  ButAddPrev = MakeButton(g3, "ButAddPrev", 288, 48, 97, 25, QStringLiteral("Добавить в отчет"));
  // Only these four measured-value labels get the 19-pixel font; the captions keep the window
  // font.
  for (QLabel *value : {LabTekR, LabTekI, LabPrevR, LabPrevI})
    value->setFont(ValueFont());

  // Group "Отчет"
  QGroupBox *g2 =
      FormBuilder::Group(client_, "GroupBox2", QStringLiteral("Отчет"), 418, 0, 256, 329);
  FormBuilder::Label(g2, "Label1", 8, 24, QStringLiteral("Название отчета :"));
  LabRepName = FormBuilder::Label(g2, "LabRepName", 112, 24);
  FormBuilder::Label(g2, "Labelcr", 8, 72, QStringLiteral("Дата создания:"));
  LabReportDate = FormBuilder::Label(g2, "LabReportDate", 112, 72);
  FormBuilder::Label(g2, "Label7", 8, 96, QStringLiteral("Последняя запись:"));
  LabRepRecType = FormBuilder::Label(g2, "LabRepRecType", 112, 96);
  LabRepRecR = FormBuilder::Label(g2, "LabRepRecR", 112, 120);
  LabRepRecI = FormBuilder::Label(g2, "LabRepRecI", 112, 144);
  FormBuilder::Label(g2, "Label12", 8, 168, QStringLiteral("Дата записи:"));
  LabRepRecDate = FormBuilder::Label(g2, "LabRepRecDate", 112, 168);
  FormBuilder::Label(g2, "Label21", 8, 192, QStringLiteral("Время записи:"));
  LabRepRecTime = FormBuilder::Label(g2, "LabRepRecTime", 112, 192);
  ButShow = MakeButton(g2, "ButShow", 40, 280, 81, 25, QStringLiteral("Просмотреть"));
  ButtonPrint = MakeButton(g2, "ButtonPrint", 144, 280, 75, 25, QStringLiteral("Распечатать"));

  // Group "Выбор измерения"
  QGroupBox *g4 =
      FormBuilder::Group(client_, "GroupBox4", QStringLiteral("Выбор измерения"), 0, 328, 673, 145);
  // The group may show no choice at all, so exclusivity is kept by hand.
  auto radio = [g4](const char *name, const QString &caption, int top, int width) {
    return FormBuilder::Radio(g4, name, 8, top, width, caption);
  };
  RadIzmR = radio("RadIzmR", QStringLiteral("Измерение сопротивления"), 16, 161);
  RadIzmInd =
      radio("RadIzmInd", QStringLiteral("Измерение сопротивления с индуктивностью"), 40, 265);
  RadIzmU = radio("RadIzmU", QStringLiteral("Измерение наряжения"), 64, 241);
  // The group shows what the model holds right after a click, whether the
  // model changed or not.
  auto clicked = [this](MeasureKind kind) {
    // The toolkit checks a clicked radio button by itself. When the model keeps its old state the
    // view may not emit changed, so the direct Render puts the buttons back to what the model
    // holds.
    m_.RadioClicked(kind);
    Render();
  };
  // Each lambda copies clicked, which holds this; using this as the context ends the connection
  // when the window is destroyed.
  connect(RadIzmR, &QRadioButton::clicked, this, [clicked] { clicked(MeasureKind::R); });
  connect(RadIzmInd, &QRadioButton::clicked, this, [clicked] { clicked(MeasureKind::RL); });
  connect(RadIzmU, &QRadioButton::clicked, this, [clicked] { clicked(MeasureKind::U); });

  ButtonStart = MakeButton(g4, "ButtonStart", 16, 96, 129, 33, QStringLiteral("ИЗМЕРИТЬ"));
  // Uses the same pixel size as the value labels, but with Arial first in the fallback list.
  QFont startFont = FontOf(QStringLiteral("Arial"), 8);
  startFont.setPixelSize(19);
  ButtonStart->setFont(startFont);

  auto check = [g4](const char *name, const QString &caption, int top) {
    auto *c = new QCheckBox(caption, g4);
    c->setObjectName(QLatin1String(name));
    // Both check boxes share x 480 and width 177; only their top differs.
    c->setGeometry(480, top, 177, 17);
    c->setLayoutDirection(Qt::RightToLeft); // caption left of the box
    return c;
  };
  CheckAutoAdd = check("CheckAutoAdd", QStringLiteral("Результат добавлять в отчет"), 16);
  CheckPeriod = check("CheckPeriod", QStringLiteral("Периодические измерения"), 40);
  LabPerOstel = FormBuilder::Label(g4, "LabPerOstel", 400, 80);
  LabPerOstel->hide();

  connect(ButAddTek, &QPushButton::clicked, this, &TFormMain::ButAddTekClick);
  connect(ButAddPrev, &QPushButton::clicked, this, &TFormMain::ButAddPrevClick);
  connect(ButShow, &QPushButton::clicked, this, &TFormMain::ButShowClick);
  connect(ButtonPrint, &QPushButton::clicked, this, &TFormMain::ButtonPrintClick);
  connect(ButtonStart, &QPushButton::clicked, this, &TFormMain::ButtonStartClick);
  // QCheckBox::clicked fires on a user click but not on setChecked, so Render's setChecked does
  // not call back into the model.
  connect(CheckAutoAdd, &QCheckBox::clicked, this, &TFormMain::CheckAutoAddClick);
  connect(CheckPeriod, &QCheckBox::clicked, this, &TFormMain::CheckPeriodClick);

  // Status bar: four panels, docked at the bottom.
  auto *status = new QWidget(client_);
  status->setObjectName(QStringLiteral("StatusBar"));
  // Starts at y 473, where group 4 ends (328 + 145), and its 22 pixels reach the client height of
  // 495.
  status->setGeometry(0, 473, kClientWidth, 22);
  const QFont statusFont = FontOf(QStringLiteral("Tahoma"), 8);
  status->setFont(statusFont);
  // The panels sit side by side from x 0: panel 1 at 550, panel 2 at 600 and panel 3 at 620,
  // ending at 670.
  const int widths[4] = {550, 50, 20, 50};
  int left = 0;
  for (int i = 0; i < 4; ++i) {
    auto *panel = new QLabel(status);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setGeometry(left, 2, widths[i], 20);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // Panel 0 carries event messages and is left-aligned; the short panels are centred.
    panel->setAlignment(i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
    StatusPanels[i] = panel;
    left += widths[i];
  }
}

// Copies every view field into its widget on each call, so the widgets never keep a value of their
// own after a render.
void TFormMain::Render() {
  const MainView &v = m_.view;
  RenderLabel(LabTekType, *v.LabTekType);
  RenderLabel(LabTekR, *v.LabTekR);
  RenderLabel(LabTekI, *v.LabTekI);
  RenderLabel(LabTekTime, *v.LabTekTime);
  RenderLabel(LabPrevType, *v.LabPrevType);
  RenderLabel(LabPrevR, *v.LabPrevR);
  RenderLabel(LabPrevI, *v.LabPrevI);
  RenderLabel(LabPrevTime, *v.LabPrevTime);
  RenderLabel(LabRepName, *v.LabRepName);
  RenderLabel(LabReportDate, *v.LabReportDate);
  RenderLabel(LabRepRecType, *v.LabRepRecType);
  RenderLabel(LabRepRecR, *v.LabRepRecR);
  RenderLabel(LabRepRecI, *v.LabRepRecI);
  RenderLabel(LabRepRecDate, *v.LabRepRecDate);
  RenderLabel(LabRepRecTime, *v.LabRepRecTime);
  RenderLabel(LabPerOstel, *v.LabPerOstel);
  RenderButton(ButAddTek, *v.ButAddTek);
  RenderButton(ButAddPrev, *v.ButAddPrev);
  RenderButton(ButShow, *v.ButShow);
  RenderButton(ButtonPrint, *v.ButtonPrint);
  RenderButton(ButtonStart, *v.ButtonStart);
  FormBuilder::RenderRadio(RadIzmR, *v.RadIzmR);
  FormBuilder::RenderRadio(RadIzmInd, *v.RadIzmInd);
  FormBuilder::RenderRadio(RadIzmU, *v.RadIzmU);
  CheckAutoAdd->setChecked(*v.CheckAutoAdd);
  CheckPeriod->setChecked(*v.CheckPeriod);
  // View panel i goes to widget panel i, in the same order as in MainView.
  for (int i = 0; i < 4; ++i)
    StatusPanels[i]->setText(*v.StatusPanel[static_cast<size_t>(i)]);
}

void TFormMain::FormCreate() {
  m_.FormCreate();
}

bool TFormMain::FormClose() {
  return m_.FormClose();
}

void TFormMain::closeEvent(QCloseEvent *event) {
  // The model decides whether closing may go on; ignoring the event keeps the window open.
  if (FormClose())
    event->accept();
  else
    event->ignore(); // the operator kept an unsaved report open
}

void TFormMain::NatroykaClick() {
  // Does nothing until SetSettingsForm has supplied the dialog.
  if (!FormSettings)
    return;
  m_.DescribePorts(); // adapters come and go: the list says what is there now
  // exec blocks until the settings dialog is closed.
  FormSettings->exec();
}

void TFormMain::ButtonStartClick() {
  m_.ButtonStartClick();
}

void TFormMain::CheckAutoAddClick() {
  // Passes the box's state after the click, which the toolkit has already toggled.
  m_.SetCheckAutoAdd(CheckAutoAdd->isChecked());
}

void TFormMain::CheckPeriodClick() {
  m_.SetCheckPeriod(CheckPeriod->isChecked());
}

// "О программе": the version and the serial number from status panel 3.
void TFormMain::N11Click() {
  // Panel 3's text is passed as it stands, and it is empty until a serial number has been written.
  m_.ui.MessageBox(AboutText(QStringLiteral(R7310_VERSION), m_.view.Status(3)),
                   QStringLiteral("О программе"), ModalUi::Icon::Information, ModalUi::Buttons::Ok);
}

// Report commands. Errors that the report operations leave uncaught (the rest
// of an open, showing, printing) propagate to the application's notify().
void TFormMain::Excel1Click() {
  // Bound to the menu's "Создать" action.
  m_.reports.Excel1Click();
}
void TFormMain::OpenClick() {
  m_.reports.OpenClick();
}
void TFormMain::SaveClick() {
  m_.reports.SaveClick();
}
void TFormMain::SaveaSClick() {
  m_.reports.SaveaSClick();
}
void TFormMain::CloseClick() {
  m_.reports.CloseClick();
}
void TFormMain::ButAddTekClick() {
  m_.ButAddTekClick();
}
void TFormMain::ButAddPrevClick() {
  m_.ButAddPrevClick();
}
void TFormMain::ButShowClick() {
  m_.reports.ButShowClick();
}
void TFormMain::ButtonPrintClick() {
  m_.reports.ButtonPrintClick();
}

// The two callbacks hold the model by reference, so the model must outlive the returned Model.
TFormSettings::Model SettingsWindowModel(MainModel &model) {
  return {model.dialog, model.settings, [&model] { model.ButFindDevClick(); },
          [&model] { model.ButCheckConnectClick(); }};
}
