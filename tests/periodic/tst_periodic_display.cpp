// The periodic series wired into the program: what the main window shows of
// it (the remaining count or time, "ИЗМЕРИТЬ", the boxes) and how it meets the
// measurement cycle (a finished measurement counts, a passed pause requests the
// next start) and the dialog's parameters. The series alone is in tst_periodic.
#include "app/MainModel.h"
#include "support/DlgModelFixture.h"

#include <QtTest>

class TestPeriodicDisplay : public QObject, DlgModelFixture {
  Q_OBJECT

  MainModel &M() { return *m_; }

  // Count mode with n measurements and a pause of value in unit, in the dialog.
  void CountMode(int n, int value = 1, int unit = 0) {
    M().settings.ClickRadioKolIzm();
    M().dialog.CSpinNumIzm.Set(n);
    M().dialog.CSpinTimeInter.Set(value);
    M().dialog.ComboTimeInt.Select(unit);
  }
  void TimeMode(int value, int unit) {
    M().settings.ClickRadioFullTime();
    M().dialog.CSpinFullTime.Set(value);
    M().dialog.ComboFullTime.Select(unit);
    M().dialog.CSpinTimeInter.Set(1);
    M().dialog.ComboTimeInt.Select(0);
  }
  // "ИЗМЕРИТЬ" with "Периодические измерения" ticked, while the button reads
  // disabled as it does once the instrument measures.
  void Start() {
    M().SetCheckPeriod(true);
    M().ButtonStartClick();
    M().view.ButtonStart.SetEnabled(false);
  }
  // A poll tick (it shows what is left of a running series), then the label.
  QString Label() {
    M().cycle.ReadTimerTimer();
    return M().view.LabPerOstel->visible ? M().view.LabPerOstel->text : QStringLiteral("<hidden>");
  }
  // The instrument finished a measurement (a voltage: it needs no values asked for).
  void Complete() { M().cycle.HandleAnswer('#', 230); }
  void VerifyEnded() {
    QVERIFY(!M().periodic.PerActive);
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(M().view.ButtonStart->enabled);
    QVERIFY(!M().view.LabPerOstel->visible);
  }

private Q_SLOTS:
  void init() {
    SetUp();
    MakeModel();
    m_->settings.FormCreate();
  }
  void cleanup() { TearDown(); }

  void countSeriesOnTheWindow() {
    CountMode(3, 5, 0);
    Start();
    QVERIFY(M().periodic.PerActive);
    QVERIFY(M().cycle.StartRequested); // the first one at once
    M().cycle.StartRequested = false;  // the cycle sends it
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 3 измерений"));
    for (int left = 2; left >= 1; --left) {
      Complete();
      QCOMPARE(M().periodic.TimerPeriod.interval(), 5000);
      QCOMPARE(Label(), QStringLiteral("Осталось провести : %1 измерений").arg(left));
      QVERIFY(!M().view.ButtonStart->enabled);
      M().periodic.TimerPeriodTimer(); // the pause has passed
      QVERIFY(M().cycle.StartRequested);
      M().cycle.StartRequested = false;
    }
    Complete();
    VerifyEnded();
    QVERIFY(!M().cycle.StartRequested);
    QVERIFY(M().view.CheckPeriod); // a series that ends leaves the box ticked
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void countOfOneTakesOneMeasurement() {
    CountMode(1);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 1 измерений"));
    Complete();
    VerifyEnded();
    QVERIFY(M().view.CheckPeriod);
  }

  void remainingTimeOnTheWindow() {
    TimeMode(2, 2);
    clock_->tick = 0;
    Start();
    clock_->tick = 3474600;
    QCOMPARE(Label(), QStringLiteral("Окончание периодических измерений через : 1:2:5"));
    QVERIFY(M().periodic.PerActive);
  }

  void totalTimeEndsOnItsTimer() {
    TimeMode(1, 0);
    M().dialog.ComboFullTime.Select(-1); // 1 ms: over during the first measurement
    Start();
    QTRY_VERIFY_WITH_TIMEOUT(!M().periodic.PerActive, 1000);
    VerifyEnded();
    QVERIFY(M().view.CheckPeriod);
    M().cycle.StartRequested = false; // the cycle sent the first start
    Complete();                       // the measurement completes: no second one
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().cycle.StartRequested);
  }

  void parametersComeFromTheDialogWhenTheSeriesStarts() {
    CountMode(3, 1, 0); // 1 "Секунд", not saved
    Start();
    M().dialog.CSpinTimeInter.Set(5);
    M().dialog.ComboTimeInt.Select(1);
    M().dialog.CSpinNumIzm.Set(1);
    Complete();
    QCOMPARE(M().periodic.TimerPeriod.interval(), 1000); // the running series keeps its values
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 2 измерений"));
    M().SetCheckPeriod(false);
    M().dialog.CSpinNumIzm.Set(3);
    Start();
    Complete();
    QCOMPARE(M().periodic.TimerPeriod.interval(), 300000); // the next one takes the new ones
  }

  void untickingDuringThePauseEndsTheSeries() {
    CountMode(5);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 5 измерений"));
    Complete();
    QVERIFY(M().periodic.TimerPeriod.isActive());
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(!M().view.CheckPeriod);
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void requestedStartSurvivesTheEnd() {
    CountMode(5);
    Start();
    M().cycle.StartRequested = false;
    Complete();
    M().periodic.TimerPeriodTimer();
    QVERIFY(M().cycle.StartRequested);
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(M().cycle.StartRequested); // still carried out at the next "*"
    Complete();                        // and its completion finds no series
    VerifyEnded();
  }

  void tickingTheBoxStartsNothing() {
    M().SetCheckPeriod(true);
    QVERIFY(M().view.CheckPeriod);
    QVERIFY(!M().periodic.PerActive);
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(!M().cycle.StartRequested);
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void autoAddHint_data() {
    QTest::addColumn<bool>("reportOpen");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("panel0");
    QTest::newRow("no report") << false << true << "Сначала откройте или создайте новый отчет";
    QTest::newRow("report open") << true << true << "before";
    QTest::newRow("unticking") << false << false << "before";
  }

  void autoAddHint() {
    QFETCH(bool, reportOpen);
    QFETCH(bool, tick);
    M().reports.RepOpened = reportOpen;
    if (!tick)
      M().view.CheckAutoAdd.Set(true);
    M().view.SetStatus(0, QStringLiteral("before"));
    M().SetCheckAutoAdd(tick);
    QTEST(M().view.Status(0), "panel0");
    QCOMPARE(*M().view.CheckAutoAdd, tick); // the box stays as the operator left it
  }
};

QTEST_GUILESS_MAIN(TestPeriodicDisplay)
#include "tst_periodic_display.moc"
