// The main window as the operator sees it: captions, names, geometry, menu,
// status bar, fixed size, and that it renders what the model holds.
#include "app/About.h"
#include "app/MainWindow.h"
#include "app/Version.h"
#include "link/QtPortDevice.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Each test gets a fresh settings file, model and form. The model records its modal boxes in `ui_`
// and reads time from `clock_`, and the form renders that model.
class TestFormMain : public QObject {
  Q_OBJECT
  ScriptedModalUi ui_;
  ManualClock clock_;
  std::unique_ptr<TempSettings> settings_;
  std::unique_ptr<MainModel> model_;
  std::unique_ptr<TFormMain> form_;

  // Returns null, after a warning that names the control, when no child has that name. Callers
  // that QVERIFY the result report the missing name that way.
  template <class T> T *Find(const char *name) {
    // The windows render at the next turn of the event loop after a change.
    QCoreApplication::sendPostedEvents();
    T *w = form_->findChild<T *>(QLatin1String(name));
    if (!w)
      qWarning("no control %s", name);
    return w;
  }

private Q_SLOTS:
  void init() {
    settings_ = std::make_unique<TempSettings>();
    // The configured port does not exist, so every test starts with the port closed; the status
    // panel texts checked below depend on this.
    settings_->Write("[Connection]\nComPort=/dev/no-such-port\n");
    // The model calls this factory whenever it needs a port device, and each call makes a new
    // QtPortDevice.
    model_ =
        std::make_unique<MainModel>(ui_, clock_, [] { return std::make_unique<QtPortDevice>(); });
    form_ = std::make_unique<TFormMain>(*model_);
    form_->show();
    // The checks of geometry and visibility need a window that is actually shown, not one only
    // queued to show.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // The form is reset before the model it renders and the model before its settings file, the
  // reverse of the order init builds them in.
  void cleanup() {
    form_.reset();
    model_.reset();
    settings_.reset();
  }

  // The client area is fixed at 675x495. A resize request leaves the window's size as it was, and
  // FormCanResize refuses the new size.
  void captionAndFixedClientArea() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Микроомметр 7310  ООО \"ЛОРВИН\""));
    QCOMPARE(form_->centralWidget()->size(), QSize(675, 495));
    const QSize before = form_->size();
    form_->resize(900, 700);
    QCoreApplication::processEvents();
    QCOMPARE(form_->size(), before);
    QVERIFY(!form_->FormCanResize(900, 700));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    // A rect such as {8, 24, 0, 0} has an empty size, so for that row only the position is
    // compared; labels size themselves to their text.
    QTest::addColumn<QRect>("geometry"); // empty size: only the position is fixed
    QTest::addColumn<bool>("enabled");
    // `enabled` defaults to true. The buttons that need a measurement, a report or an open port
    // are the rows that pass false.
    auto row = [](const char *n, const char *p, const QString &c, QRect g, bool e = true) {
      QTest::newRow(n) << QString(n) << QString(p) << c << g << e;
    };
    row("GroupBox1", "ClientArea", "Последнее измерение", {0, 0, 417, 161});
    row("GroupBox3", "ClientArea", "Предыдущий измерение", {0, 160, 417, 169});
    row("GroupBox2", "ClientArea", "Отчет", {418, 0, 256, 329});
    row("GroupBox4", "ClientArea", "Выбор измерения", {0, 328, 673, 145});
    row("ButAddTek", "GroupBox1", "Добавить в отчет", {288, 48, 97, 25}, false);
    row("ButAddPrev", "GroupBox3", "Добавить в отчет", {288, 48, 97, 25}, false);
    row("ButShow", "GroupBox2", "Просмотреть", {40, 280, 81, 25}, false);
    row("ButtonPrint", "GroupBox2", "Распечатать", {144, 280, 75, 25}, false);
    row("RadIzmR", "GroupBox4", "Измерение сопротивления", {8, 16, 161, 17});
    row("RadIzmInd", "GroupBox4", "Измерение сопротивления с индуктивностью", {8, 40, 265, 17});
    row("RadIzmU", "GroupBox4", "Измерение наряжения", {8, 64, 241, 17});
    row("ButtonStart", "GroupBox4", "ИЗМЕРИТЬ", {16, 96, 129, 33}, false);
    row("CheckAutoAdd", "GroupBox4", "Результат добавлять в отчет", {480, 16, 177, 17});
    row("CheckPeriod", "GroupBox4", "Периодические измерения", {480, 40, 177, 17});
    row("Label14", "GroupBox1", "Последнее измерение:", {8, 24, 0, 0});
    row("LabTekType", "GroupBox1", "нет", {136, 24, 0, 0});
    row("Label23", "GroupBox1", "Время измерения:", {8, 144, 0, 0});
    row("LabTekTime", "GroupBox1", "нет", {136, 144, 0, 0});
    row("Label26", "GroupBox3", "Предыдущее измерение:", {8, 24, 0, 0});
    row("LabPrevType", "GroupBox3", "нет", {144, 24, 0, 0});
    row("Label32", "GroupBox3", "Время измерения:", {8, 144, 0, 0});
    row("LabPrevTime", "GroupBox3", "нет", {144, 144, 0, 0});
    row("Label1", "GroupBox2", "Название отчета :", {8, 24, 0, 0});
    row("LabRepName", "GroupBox2", "нет", {112, 24, 0, 0});
    row("Labelcr", "GroupBox2", "Дата создания:", {8, 72, 0, 0});
    row("LabReportDate", "GroupBox2", "нет", {112, 72, 0, 0});
    row("Label7", "GroupBox2", "Последняя запись:", {8, 96, 0, 0});
    row("LabRepRecType", "GroupBox2", "нет", {112, 96, 0, 0});
    row("Label12", "GroupBox2", "Дата записи:", {8, 168, 0, 0});
    row("LabRepRecDate", "GroupBox2", "нет", {112, 168, 0, 0});
    row("Label21", "GroupBox2", "Время записи:", {8, 192, 0, 0});
    row("LabRepRecTime", "GroupBox2", "нет", {112, 192, 0, 0});
  }
  void controls() {
    QFETCH(QString, name);
    // findChild searches every descendant by object name, and the parent checked next is the
    // widget's direct parent.
    QWidget *w = form_->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(w->parentWidget()->objectName(), "parent");
    QString caption;
    // The caption comes from a label's text, a button's text (push, radio or check box, all
    // through QAbstractButton) or a group box's title; any other widget gives an empty caption.
    if (auto *l = qobject_cast<QLabel *>(w))
      caption = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
      caption = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
      caption = g->title();
    QTEST(caption, "caption");
    QFETCH(QRect, geometry);
    if (geometry.size().isEmpty())
      QCOMPARE(w->pos(), geometry.topLeft());
    else
      QCOMPARE(w->geometry(), geometry);
    QTEST(w->isEnabled(), "enabled");
  }

  // The labels for the values of a measurement start hidden, the R kind starts checked and the
  // automatic add starts off.
  void hiddenAtStart() {
    for (const char *name : {"LabTekR", "LabTekI", "LabPrevR", "LabPrevI", "LabRepRecR",
                             "LabRepRecI", "LabPerOstel"}) {
      auto *l = Find<QLabel>(name);
      QVERIFY(l);
      QVERIFY2(!l->isVisible(), name);
    }
    QVERIFY(Find<QRadioButton>("RadIzmR")->isChecked());
    QVERIFY(!Find<QCheckBox>("CheckAutoAdd")->isChecked());
  }

  void statusBar() {
    auto *bar = Find<QWidget>("StatusBar");
    // The bar sits under the client area: 473 + 22 = 495, across the full width of 675.
    QCOMPARE(bar->geometry(), QRect(0, 473, 675, 22));
    // The panel widths add up to 550 + 50 + 20 + 50 = 670. Only panel 0 is not centred.
    const int widths[] = {550, 50, 20, 50};
    // The port could not be opened: that is what panel 0 says at start.
    const QString texts[] = {"Невозможно открыть COM порт", "Отключ", "", ""};
    for (int i = 0; i < 4; ++i) {
      auto *panel = Find<QLabel>(qPrintable(QStringLiteral("StatusPanel%1").arg(i)));
      QCOMPARE(panel->width(), widths[i]);
      QCOMPARE(panel->text(), texts[i]);
      QCOMPARE(bool(panel->alignment() & Qt::AlignHCenter), i != 0);
    }
  }

  void menu() {
    const QList<QAction *> top = form_->menuBar()->actions();
    QStringList captions;
    for (QAction *a : top)
      captions << a->text();
    QCOMPARE(captions, QStringList({"Отчет", "Настройка", "Справка"}));
    QStringList report;
    // Each item of the first menu is compared as "objectName=text", so the test checks both its
    // name and its caption, in order.
    for (QAction *a : top[0]->menu()->actions())
      report << a->objectName() + '=' + a->text();
    QCOMPARE(report, QStringList({"N2=Создать", "Open=Открыть", "Save=Сохранить",
                                  "SaveaS=Сохранить как ...", "Close=Закрыть"}));
    QAction *about = form_->findChild<QAction *>("N11");
    QCOMPARE(about->text(), QStringLiteral("О программе"));
  }

  // "О программе" shows the version and, from status panel 3, the serial number;
  // it changes nothing.
  void aboutBox() {
    QAction *about = form_->findChild<QAction *>("N11");
    QVERIFY(about);
    // Takes a snapshot of the four status panels, so the test can show that opening the box
    // changes none of them.
    auto statuses = [this] {
      QStringList texts;
      for (int i = 0; i < 4; ++i)
        texts << model_->view.Status(i);
      return texts;
    };
    const QStringList before = statuses();
    about->trigger();
    QCOMPARE(statuses(), before);
    // Panel 3 now holds a serial, so the second box must show it while the first showed none. Both
    // expected texts come from AboutText, so the wording itself is tested in one place.
    model_->view.SetStatus(3, QStringLiteral("4567"));
    about->trigger();
    QCOMPARE(ui_.boxes.size(), 2);
    for (const ScriptedModalUi::Box &box : ui_.boxes) {
      QCOMPARE(box.caption, QStringLiteral("О программе"));
      QCOMPARE(box.icon, ModalUi::Icon::Information);
      QCOMPARE(box.buttons, ModalUi::Buttons::Ok);
    }
    const QString version = QStringLiteral(R7310_VERSION);
    QCOMPARE(ui_.boxes[0].text, AboutText(version, QString()));
    QCOMPARE(ui_.boxes[1].text, AboutText(version, QStringLiteral("4567")));
  }

  void rendersTheModel() {
    // A model change reaches its widget only once posted events are handled, which Find does
    // before it looks. The test also expects a 19 px font for this label.
    model_->view.LabTekR.Set(QStringLiteral("R = 12,6 мОм"), true);
    model_->view.ButtonStart.SetEnabled(true);
    model_->view.SetStatus(3, QStringLiteral("4567"));
    QVERIFY(Find<QLabel>("LabTekR")->isVisible());
    QCOMPARE(Find<QLabel>("LabTekR")->text(), QStringLiteral("R = 12,6 мОм"));
    QCOMPARE(Find<QLabel>("LabTekR")->font().pixelSize(), 19);
    QVERIFY(Find<QPushButton>("ButtonStart")->isEnabled());
    QCOMPARE(Find<QLabel>("StatusPanel3")->text(), QStringLiteral("4567"));
  }

  // To a screen reader the kinds are radio buttons, also in a group that may
  // show no choice.
  void kindsAreRadioButtonsToAScreenReader() {
    for (const char *name : {"RadIzmR", "RadIzmInd", "RadIzmU"}) {
      QAccessibleInterface *a = QAccessible::queryAccessibleInterface(Find<QRadioButton>(name));
      QVERIFY(a);
      QCOMPARE(a->role(), QAccessible::RadioButton);
    }
    // After this call no kind is checked, yet the button still reports the radio button role and
    // an unchecked state.
    model_->view.SetKindChecked(MeasureKind::R, false);
    QAccessibleInterface *r = QAccessible::queryAccessibleInterface(Find<QRadioButton>("RadIzmR"));
    QCOMPARE(r->role(), QAccessible::RadioButton);
    QVERIFY(!r->state().checked);
  }

  void kindGroupCanShowNoChoiceAndStaysExclusive() {
    // With the group showing no choice, clicks still reach the model, and checking one kind clears
    // the others.
    model_->view.SetKindChecked(MeasureKind::R, false);
    QVERIFY(!Find<QRadioButton>("RadIzmR")->isChecked());
    QVERIFY(!Find<QRadioButton>("RadIzmU")->isChecked());
    QTest::mouseClick(Find<QRadioButton>("RadIzmU"), Qt::LeftButton);
    QVERIFY(model_->view.RadIzmU);
    QTest::mouseClick(Find<QRadioButton>("RadIzmInd"), Qt::LeftButton);
    QVERIFY(model_->view.RadIzmInd && !model_->view.RadIzmU && !model_->view.RadIzmR);
    // A click on the checked one leaves it checked.
    QTest::mouseClick(Find<QRadioButton>("RadIzmInd"), Qt::LeftButton);
    QVERIFY(Find<QRadioButton>("RadIzmInd")->isChecked());
    QVERIFY(model_->view.RadIzmInd);
  }

  void checkBoxesReachTheModel() {
    // Both boxes start unchecked, so one click each must set the model's flag.
    QTest::mouseClick(Find<QCheckBox>("CheckAutoAdd"), Qt::LeftButton);
    QVERIFY(model_->view.CheckAutoAdd);
    QTest::mouseClick(Find<QCheckBox>("CheckPeriod"), Qt::LeftButton);
    QVERIFY(model_->view.CheckPeriod);
  }
};

// The form is made of widgets, so this test needs a full QApplication rather than the guiless main
// used elsewhere.
QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
