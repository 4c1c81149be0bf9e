// The dialog window: its controls as laid out, what it renders from the model,
// and the bindings of its controls, offscreen.
//
// With R7310_SCREENSHOT_DIR set, screenshots() writes settings-count.png and
// settings-time.png there, and portListSaysWhatEachPortIs() settings-ports.png (the
// open port list with the simulator on COM2).
#include "InstrumentSim.h"
#include "app/MainModel.h"
#include "app/MainWindow.h"
#include "settings/SettingsWindow.h"
#include "support/DlgModelFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

class TestFormSettings : public QObject, DlgModelFixture {
  Q_OBJECT

  std::unique_ptr<TFormSettings> form_;

  // Each call builds a new dialog over a model made from the given settings text and destroys the
  // previous dialog when form_ is reassigned, so a reference returned by an earlier call must not
  // be used after the next one.
  TFormSettings &Form(const QByteArray &ini = QByteArray()) {
    form_ = std::make_unique<TFormSettings>(SettingsWindowModel(MakeModel(ini)));
    return *form_;
  }
  // Posted events are flushed first so the control shows the model's latest state; when no child
  // has the name it logs a warning and returns null, so the missing name appears in the log before
  // the test fails on it.
  template <typename W> W *Find(const char *name) {
    // The windows render at the next turn of the event loop after a change.
    QCoreApplication::sendPostedEvents();
    W *w = form_->findChild<W *>(QLatin1String(name));
    if (!w)
      qWarning("no control %s", name);
    return w;
  }

private Q_SLOTS:
  void init() { SetUp(); }
  // The dialog is destroyed before the fixture's TearDown, the reverse of the order in which the
  // model and then the dialog were made.
  void cleanup() {
    form_.reset();
    TearDown();
  }

  // The dialog has a fixed size of 332x373 and no standard button box; its five push buttons are
  // the three connection buttons and the two period buttons listed in layout_data, and it stays
  // hidden until shown.
  void window() {
    TFormSettings &f = Form();
    QCOMPARE(f.windowTitle(), QStringLiteral("Настройка"));
    QCOMPARE(f.size(), QSize(332, 373));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(f.findChildren<QDialogButtonBox *>().isEmpty());
    QCOMPARE(f.findChildren<QPushButton *>().size(), 5); // no OK or Cancel
    QVERIFY(f.isHidden());
  }

  // Each row gives a control's object name, its visible text and its place; pos() and geometry()
  // are in the parent's coordinates, which is why Label13 sits at (8, 24) although GroupBox3
  // starts at y 216.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry"); // an empty size: only the position is given
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "Настройка соединения" << QRect(0, 0, 329, 209);
    QTest::newRow("Label12") << "Label12"
                             << "Последовательный порт:" << QRect(32, 29, 0, 0);
    QTest::newRow("ComboCom") << "ComboCom"
                              << "" << QRect(184, 24, 57, 22);
    QTest::newRow("ButFindDev") << "ButFindDev"
                                << "Найти прибор" << QRect(104, 64, 137, 25);
    QTest::newRow("ButCheckConnect") << "ButCheckConnect"
                                     << "Проверить подключение" << QRect(104, 96, 137, 25);
    QTest::newRow("ButSave") << "ButSave"
                             << "Сохранить настройку" << QRect(104, 128, 137, 25);
    QTest::newRow("LabInformCon") << "LabInformCon"
                                  << "Выберите порт" << QRect(136, 160, 0, 0);
    QTest::newRow("txtSerNum") << "txtSerNum"
                               << "Серийный номер:" << QRect(72, 176, 0, 0);
    QTest::newRow("LabSerNum") << "LabSerNum"
                               << "" << QRect(177, 176, 0, 0);
    QTest::newRow("GroupBox3") << "GroupBox3"
                               << "Периодические измерения" << QRect(0, 216, 329, 153);
    QTest::newRow("Label13") << "Label13"
                             << "Интервал между измерениями:" << QRect(8, 24, 0, 0);
    QTest::newRow("CSpinTimeInter") << "CSpinTimeInter"
                                    << "" << QRect(176, 24, 57, 22);
    QTest::newRow("ComboTimeInt") << "ComboTimeInt"
                                  << "" << QRect(240, 24, 81, 22);
    QTest::newRow("RadioKolIzm") << "RadioKolIzm"
                                 << "Количество измерений" << QRect(8, 48, 145, 17);
    QTest::newRow("CSpinNumIzm") << "CSpinNumIzm"
                                 << "" << QRect(176, 48, 57, 22);
    QTest::newRow("RadioFullTime") << "RadioFullTime"
                                   << "Общее время измерений" << QRect(8, 72, 153, 17);
    QTest::newRow("CSpinFullTime") << "CSpinFullTime"
                                   << "" << QRect(176, 72, 57, 22);
    QTest::newRow("ComboFullTime") << "ComboFullTime"
                                   << "" << QRect(240, 72, 81, 22);
    QTest::newRow("ButSavePer") << "ButSavePer"
                                << "Сохранить" << QRect(48, 112, 75, 25);
    QTest::newRow("ButResetPer") << "ButResetPer"
                                 << "Сбросить изменения" << QRect(152, 112, 113, 25);
  }

  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    Form();
    auto *w = form_->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // Labels get a zero-size rect in the table, so only their top-left corner is compared; every
    // other control must match position and size exactly.
    if (geometry.isEmpty())
      QCOMPARE(w->pos(), geometry.topLeft());
    else
      QCOMPARE(w->geometry(), geometry);
    // Text comes from a label's text, a button's text (radio buttons included) or a group's title;
    // combo and spin boxes leave it empty, which is why their rows give "" as the caption.
    QString text;
    if (auto *label = qobject_cast<QLabel *>(w))
      text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
      text = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(w))
      text = group->title();
    QCOMPARE(text, caption);
  }

  // Checks eight fixed COM names, the same three units in both unit combos, no editable combo, a
  // minimum of 1 on every spin box, and each spin box's own maximum.
  void listsAndLimits() {
    Form();
    // Collects the item texts in list order, so both content and order are compared.
    auto items = [](QComboBox *c) {
      QStringList list;
      for (int i = 0; i < c->count(); ++i)
        list << c->itemText(i);
      return list;
    };
    QCOMPARE(items(Find<QComboBox>("ComboCom")),
             QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    const QStringList units{"Секунд", "Минут", "Часов"};
    QCOMPARE(items(Find<QComboBox>("ComboTimeInt")), units);
    QCOMPARE(items(Find<QComboBox>("ComboFullTime")), units);
    for (auto *c : form_->findChildren<QComboBox *>())
      QVERIFY(!c->isEditable());
    QCOMPARE(Find<QSpinBox>("CSpinTimeInter")->maximum(), 100);
    QCOMPARE(Find<QSpinBox>("CSpinNumIzm")->maximum(), 1000);
    QCOMPARE(Find<QSpinBox>("CSpinFullTime")->maximum(), 100);
    for (auto *s : form_->findChildren<QSpinBox *>())
      QCOMPARE(s->minimum(), 1);
  }

  // Without settings text the dialog shows COM1, an interval of 1 minute and count mode with 10
  // measurements; count mode enables CSpinNumIzm and disables the full-time spin and combo.
  void rendersTheLoadedValues() {
    Form();
    QCOMPARE(Find<QComboBox>("ComboCom")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(Find<QSpinBox>("CSpinTimeInter")->value(), 1);
    QCOMPARE(Find<QComboBox>("ComboTimeInt")->currentText(), QStringLiteral("Минут"));
    QVERIFY(Find<QRadioButton>("RadioKolIzm")->isChecked());
    QVERIFY(!Find<QRadioButton>("RadioFullTime")->isChecked());
    QCOMPARE(Find<QSpinBox>("CSpinNumIzm")->value(), 10);
    QVERIFY(Find<QSpinBox>("CSpinNumIzm")->isEnabled());
    QVERIFY(!Find<QSpinBox>("CSpinFullTime")->isEnabled());
    QVERIFY(!Find<QComboBox>("ComboFullTime")->isEnabled());
    QVERIFY(Find<QSpinBox>("CSpinTimeInter")->isEnabled());
    QVERIFY(Find<QComboBox>("ComboTimeInt")->isEnabled());
  }

  // A unit index of 5, beyond the three units, leaves the combo with no current item (index -1,
  // empty text), and both mode flags at 0 leave neither radio checked; saving then stores the -1
  // index as it is.
  void noItemAndNoChoice() {
    Form("[Period]\nTimeIntervalType=5\nTypeNumberIzm=0\nTypeTimeIzm=0\n");
    auto *unit = Find<QComboBox>("ComboTimeInt");
    QCOMPARE(unit->currentIndex(), -1);
    QCOMPARE(unit->currentText(), QString());
    QVERIFY(!Find<QRadioButton>("RadioKolIzm")->isChecked());
    QVERIFY(!Find<QRadioButton>("RadioFullTime")->isChecked());
    QTest::mouseClick(Find<QPushButton>("ButSavePer"), Qt::LeftButton);
    QVERIFY(file_->Read().contains("TimeIntervalType=-1"));
  }

  // Each row names a spin box, what is typed into it and what it shows after focus leaves:
  // out-of-range input is clamped to the limits checked in listsAndLimits (1..1000 for the count,
  // 1..100 for the interval), and an emptied field returns to the previous 37.
  void typedValuesKeepTheLimits_data() {
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    QTest::newRow("0 -> 1") << "CSpinNumIzm"
                            << "0" << 1;
    QTest::newRow("2000 -> 1000") << "CSpinNumIzm"
                                  << "2000" << 1000;
    QTest::newRow("in range") << "CSpinNumIzm"
                              << "250" << 250;
    QTest::newRow("interval 500 -> 100") << "CSpinTimeInter"
                                         << "500" << 100;
    QTest::newRow("negative -> 1") << "CSpinTimeInter"
                                   << "-7" << 1;
    QTest::newRow("empty keeps the value") << "CSpinTimeInter"
                                           << "" << 37;
  }

  void typedValuesKeepTheLimits() {
    QFETCH(QString, spin);
    QFETCH(QString, typed);
    QFETCH(int, shown);
    TFormSettings &f = Form();
    // Both fields start from a value that is neither a limit nor a default.
    m_->dialog.CSpinNumIzm.Set(37);
    m_->dialog.CSpinTimeInter.Set(37);
    f.show();
    // Focus changes and key clicks only reach the spin box once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto *s = Find<QSpinBox>(qPrintable(spin));
    QCOMPARE(s->value(), 37);
    s->setFocus();
    QTRY_VERIFY(s->hasFocus());
    // Selecting all and deleting makes the typed text replace 37 instead of being appended to it;
    // the empty row leaves the field blank.
    s->selectAll();
    QTest::keyClick(s, Qt::Key_Delete);
    QTest::keyClicks(s, typed);
    Find<QPushButton>("ButSave")->setFocus(); // leave the field
    // The correction to the limits happens when the field loses focus, so the checks wait until
    // focus has actually moved.
    QTRY_VERIFY(!s->hasFocus());
    QCOMPARE(s->value(), shown);
    QCOMPARE(s->text(), QString::number(shown));
    // The model's state must hold the same corrected value as the widget, e.g. 1000 after typing
    // 2000, not the raw text.
    const SpinState &state =
        spin == QLatin1String("CSpinNumIzm") ? m_->dialog.CSpinNumIzm : m_->dialog.CSpinTimeInter;
    QCOMPARE(state.value, shown);
  }

  void radioButtonsFollowTheModel() {
    TFormSettings &f = Form();
    f.show();
    auto *full = Find<QRadioButton>("RadioFullTime");
    auto *kol = Find<QRadioButton>("RadioKolIzm");
    // The click writes the model flag at once, but the radios and the enabled state of the spin
    // and combo only change after posted events are processed.
    QTest::mouseClick(full, Qt::LeftButton);
    QVERIFY(m_->dialog.RadioFullTime);
    QCoreApplication::sendPostedEvents();
    QVERIFY(full->isChecked() && !kol->isChecked());
    QVERIFY(!Find<QSpinBox>("CSpinNumIzm")->isEnabled());
    QVERIFY(Find<QSpinBox>("CSpinFullTime")->isEnabled());
    QVERIFY(Find<QComboBox>("ComboFullTime")->isEnabled());
    // A click on the checked one leaves it checked.
    QTest::mouseClick(full, Qt::LeftButton);
    QVERIFY(full->isChecked() && !kol->isChecked());
    // Reset brings back the count mode of the (missing) file.
    QTest::mouseClick(Find<QPushButton>("ButResetPer"), Qt::LeftButton);
    // Reset changes the model; the posted events render it before the radios are checked.
    QCoreApplication::sendPostedEvents();
    QVERIFY(kol->isChecked() && !full->isChecked());
    QVERIFY(Find<QSpinBox>("CSpinNumIzm")->isEnabled());
  }

  void controlsWriteTheModel() {
    TFormSettings &f = Form();
    m_->LoadMainSettings(); // the port the program opens at start-up
    f.show();
    auto *com = Find<QComboBox>("ComboCom");
    com->setCurrentIndex(2);
    // setCurrentIndex alone does not emit activated, so the signal a user's choice would send is
    // emitted by hand.
    Q_EMIT com->activated(2); // what a choice from the list does
    QCOMPARE(m_->dialog.ComboCom.Text(), QStringLiteral("COM3"));
    auto *unit = Find<QComboBox>("ComboTimeInt");
    unit->setCurrentIndex(0);
    Q_EMIT unit->activated(0);
    // Index 0 of the unit list is "Секунд".
    QCOMPARE(m_->dialog.ComboTimeInt->index, 0);
    // One step up from the loaded interval of 1 gives 2.
    Find<QSpinBox>("CSpinTimeInter")->stepUp();
    QCOMPARE(m_->dialog.CSpinTimeInter->value, 2);
    QTest::mouseClick(Find<QPushButton>("ButSave"), Qt::LeftButton);
    // COM3 is stored with its zero-based list index, so index 2 goes with ComPort=COM3 and
    // ComNumber=2.
    QVERIFY(file_->Read().contains("ComPort=COM3"));
    QVERIFY(file_->Read().contains("ComNumber=2"));
    // Saving the port choice reopens nothing: the saved port is used from the
    // next start on.
    QCOMPARE(ports_->tried, QStringList());
    // The link still names COM1, the port from LoadMainSettings, and remains closed.
    QVERIFY(!m_->link.PortOpened);
    QCOMPARE(m_->link.PortName, QStringLiteral("COM1"));
  }

  // Changed in the dialog and closed without saving: the next series uses it; a
  // restart brings back the saved value.
  void unsavedIntervalIsUsedByTheNextSeries() {
    // TimeInterval=2 is read with the default unit, minutes.
    TFormSettings &f = Form("[Period]\nTimeInterval=2\n");
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    auto *spin = Find<QSpinBox>("CSpinTimeInter");
    spin->setFocus();
    spin->selectAll();
    // The 7 replaces the selected 2 without leaving the field; closing the dialog does not discard
    // it.
    QTest::keyClicks(spin, QStringLiteral("7"));
    f.close();
    QVERIFY(f.isHidden());
    // The series takes its parameters from the dialog state, so the timer runs at 7 minutes, 7 ×
    // 60000 = 420000 ms, not at the saved 2.
    m_->periodic.StartPeriodic(m_->dialog.Params());
    m_->periodic.NextPeriodic();
    QCOMPARE(m_->periodic.TimerPeriod.interval(), 7 * 60000);
    m_->periodic.StopPeriodic();

    // A second Form() stands for the next start; it shows 2 again because the 7 was never saved.
    Form(); // the next start
    QCOMPARE(Find<QSpinBox>("CSpinTimeInter")->value(), 2);
  }

  // Labels mirror the text set on the model; LabSerLet, not in the layout table, stays empty.
  void rendersTheConnectionState() {
    Form();
    m_->dialog.LabInformCon.SetText(QStringLiteral("Прибор подключен"));
    m_->dialog.LabSerNum.SetText(QStringLiteral("4567"));
    QCOMPARE(Find<QLabel>("LabInformCon")->text(), QStringLiteral("Прибор подключен"));
    QCOMPARE(Find<QLabel>("LabSerNum")->text(), QStringLiteral("4567"));
    QCOMPARE(Find<QLabel>("LabSerLet")->text(), QString());
  }

  // The port list says what each name is on this machine and where the
  // instrument was last seen; the names stay what is chosen and stored.
  void portListSaysWhatEachPortIs() {
    InstrumentSim sim;
    // The test needs a pseudo-terminal for the simulator and is skipped where none can be opened.
    if (!sim.Open())
      QSKIP("no pseudo-terminals here");
    // COM2 is mapped to the simulator's terminal and COM3 to a device path that does not exist.
    Form("[Ports]\nCOM2=" + sim.SlavePath().toLocal8Bit() + "\nCOM3=/nonexistent/tty\n");
    m_->LastSeenDevice = sim.SlavePath();
    m_->DescribePorts();
    auto *combo = Find<QComboBox>("ComboCom");
    QCOMPARE(combo->accessibleName(), QStringLiteral("Последовательный порт"));
    QCOMPARE(combo->count(), 8);
    // Descriptions join parts with an em dash: COM2 gets its path and "прибор был здесь" because
    // LastSeenDevice equals that path, while COM3 gets its path marked "(нет устройства)".
    const QString d = QStringLiteral(" \u2014 ");
    const QString com2 =
        QStringLiteral("COM2") + d + sim.SlavePath() + d + QStringLiteral("прибор был здесь");
    QCOMPARE(combo->itemText(1), QStringLiteral("COM2"));
    // The description goes into the user, tooltip and accessible-description roles while the item
    // text stays the bare name, so saving still stores "COM2".
    QCOMPARE(combo->itemData(1, Qt::UserRole).toString(), com2);
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), com2);
    QCOMPARE(combo->itemData(1, Qt::AccessibleDescriptionRole).toString(), com2);
    QCOMPARE(combo->itemData(2, Qt::UserRole).toString(),
             QStringLiteral("COM3") + d + QStringLiteral("/nonexistent/tty (нет устройства)"));
    // The popup list is wider than the closed combo so the long descriptions fit.
    QVERIFY(combo->view()->minimumWidth() > combo->width());
    // The list's own text is what the rows show.
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    QVERIFY(combo->itemDelegate()->sizeHint(option, combo->model()->index(1, 0)).width() >
            combo->fontMetrics().horizontalAdvance(sim.SlavePath()));
    // Chosen from the list, the name is what the dialog keeps.
    emit combo->activated(1);
    QCOMPARE(m_->dialog.ComboCom.Text(), QStringLiteral("COM2"));
    QCOMPARE(Find<QComboBox>("ComboCom")->currentText(), QStringLiteral("COM2"));

    const QString dir = qEnvironmentVariable("R7310_SCREENSHOT_DIR");
    if (dir.isEmpty())
      return;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // The short wait lets the popup render before its window is grabbed.
    combo->showPopup();
    QTest::qWait(200);
    QVERIFY(combo->view()->window()->grab().save(dir + QStringLiteral("/settings-ports.png")));
    combo->hidePopup();
  }

  // Shown modally twice: the controls keep what the operator left, the file is
  // not read again, and the main window's timers go on meanwhile.
  void showingAgainKeepsTheControls() {
    TFormSettings &f = Form("[Period]\nNumberIzm=7\n");
    // A 10 ms poll during a 150 ms modal run must fire at least 5 times, which shows the main
    // window's timers keep running while exec() blocks.
    m_->ReadTimer.setInterval(10);
    m_->ReadTimer.start();
    QSignalSpy polls(&m_->ReadTimer, &QTimer::timeout);
    auto show = [&f] {
      QTimer::singleShot(150, &f, &QDialog::close);
      f.exec();
    };
    show();
    QVERIFY(f.isHidden());
    QVERIFY(polls.count() >= 5);
    // The model gets 42 and the file is rewritten with 99 and time mode; the second showing still
    // shows 42 and count mode, so showing the dialog does not reread the file.
    m_->dialog.CSpinNumIzm.Set(42);
    file_->Write("[Period]\nNumberIzm=99\nTypeTimeIzm=1\n");
    show();
    QCOMPARE(Find<QSpinBox>("CSpinNumIzm")->value(), 42);
    QVERIFY(Find<QRadioButton>("RadioKolIzm")->isChecked());
  }

  // Grabs the dialog first in count mode and again after ClickRadioFullTime switches it to time
  // mode.
  void screenshots() {
    const QString dir = qEnvironmentVariable("R7310_SCREENSHOT_DIR");
    if (dir.isEmpty())
      QSKIP("R7310_SCREENSHOT_DIR not set");
    TFormSettings &f = Form();
    m_->dialog.LabInformCon.SetText(QStringLiteral("Прибор подключен"));
    m_->dialog.LabSerNum.SetText(QStringLiteral("4567"));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.grab().save(dir + QStringLiteral("/settings-count.png")));
    m_->settings.ClickRadioFullTime();
    QVERIFY(f.grab().save(dir + QStringLiteral("/settings-time.png")));
  }
};

QTEST_MAIN(TestFormSettings)
#include "tst_formsettings.moc"
