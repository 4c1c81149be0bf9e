// A periodic series at the level of its handlers: what the measurement cycle and
// the timers call, with a hand-set clock. The series with the simulator is in
// tst_periodic_sim.
#include "support/ManualClock.h"
#include "app/MainModel.h"
#include "support/DlgFakePort.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QtTest>
#include <memory>

class TestPeriodic : public QObject {
  Q_OBJECT

  std::unique_ptr<TempSettings> file_;
  std::unique_ptr<ScriptedModalUi> ui_;
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<MainModel> m_;

  MainModel &M() { return *m_; }

  // Count mode with n measurements and a pause of value in unit.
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
  // "ИЗМЕРИТЬ" with "Периодические измерения" ticked, as the cycle runs it.
  void Start() {
    M().SetCheckPeriod(true);
    M().view.ButtonStart.SetEnabled(false);
    M().periodic.StartPeriodic(M().dialog.Params());
  }
  QString Label() {
    M().periodic.ShowPeriodicLeft();
    return M().view.LabPerOstel->visible ? M().view.LabPerOstel->text : QStringLiteral("<hidden>");
  }
  void VerifyEnded() {
    QVERIFY(!M().periodic.PerActive);
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(M().view.ButtonStart->enabled);
    QVERIFY(!M().view.LabPerOstel->visible);
  }

private Q_SLOTS:
  void init() {
    file_ = std::make_unique<TempSettings>();
    ui_ = std::make_unique<ScriptedModalUi>();
    clock_ = std::make_unique<ManualClock>();
    m_ = std::make_unique<MainModel>(*ui_, *clock_,
                                     DlgFakePort::Factory(std::make_shared<DlgFakePorts>()));
    m_->settings.FormCreate();
  }
  void cleanup() {
    m_.reset();
    file_.reset();
  }

  void countOfOneTakesOneMeasurement() {
    CountMode(1);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 1 измерений"));
    M().periodic.NextPeriodic(); // the measurement completes
    VerifyEnded();
    QVERIFY(!M().cycle.StartRequested);
  }

  void countOfThreeRequestsTwoMore() {
    CountMode(3, 5, 0);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 3 измерений"));
    for (int left = 2; left >= 1; --left) {
      M().periodic.NextPeriodic();
      QVERIFY(M().periodic.TimerPeriod.isActive());
      QCOMPARE(M().periodic.TimerPeriod.interval(), 5000);
      QCOMPARE(Label(), QStringLiteral("Осталось провести : %1 измерений").arg(left));
      M().periodic.TimerPeriodTimer();
      QVERIFY(!M().periodic.TimerPeriod.isActive()); // once per pause
      QVERIFY(M().cycle.StartRequested);
      M().cycle.StartRequested = false; // the cycle sends the start
      QVERIFY(!M().view.ButtonStart->enabled);
    }
    M().periodic.NextPeriodic();
    VerifyEnded();
    QVERIFY(!M().cycle.StartRequested);
  }

  void noUnitGivesOneMillisecondPause() {
    CountMode(2, 100, 0);
    M().dialog.ComboTimeInt.Select(-1);
    Start();
    M().periodic.NextPeriodic();
    QCOMPARE(M().periodic.TimerPeriod.interval(), 1);
    // The timer itself requests the start.
    QTRY_VERIFY_WITH_TIMEOUT(M().cycle.StartRequested, 1000);
    QVERIFY(!M().periodic.TimerPeriod.isActive());
  }

  void parametersAreReadWhenTheSeriesStarts() {
    CountMode(3, 1, 0); // 1 "Секунд", not saved
    Start();
    M().dialog.CSpinTimeInter.Set(5);
    M().dialog.ComboTimeInt.Select(1);
    M().dialog.CSpinNumIzm.Set(1);
    M().periodic.NextPeriodic();
    QCOMPARE(M().periodic.TimerPeriod.interval(), 1000); // the running series keeps its values
    QCOMPARE(M().periodic.PerOstel, 2);
    M().periodic.StopPeriodic();
    M().dialog.CSpinNumIzm.Set(3);
    Start();
    M().periodic.NextPeriodic();
    QCOMPARE(M().periodic.TimerPeriod.interval(), 300000); // the next one takes the new ones
  }

  void untickingDuringPauseEndsTheSeries() {
    CountMode(5);
    Start();
    Label();
    M().periodic.NextPeriodic();
    QVERIFY(M().periodic.TimerPeriod.isActive());
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(!M().cycle.StartRequested);
    QVERIFY(!M().view.CheckPeriod); // the box is not touched by the series
  }

  void requestedStartSurvivesTheEnd() {
    CountMode(5);
    Start();
    M().periodic.NextPeriodic();
    M().periodic.TimerPeriodTimer();
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(M().cycle.StartRequested); // still carried out at the next "*"
    M().periodic.NextPeriodic();       // and its completion finds no series
    VerifyEnded();
  }

  void tickingTheBoxStartsNothing() {
    M().SetCheckPeriod(true);
    QVERIFY(!M().periodic.PerActive);
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(!M().view.LabPerOstel->visible);
  }

  void totalTimeSeries() {
    TimeMode(2, 0);
    clock_->tick = 1000;
    Start();
    QVERIFY(M().periodic.TimerFullPerIzm.isActive());
    QCOMPARE(M().periodic.TimerFullPerIzm.interval(), 2000);
    QCOMPARE(M().periodic.PerStartTick, 1000u);
    // No bound by count: every completion arms the pause.
    for (int i = 0; i < 3; ++i) {
      M().periodic.NextPeriodic();
      QVERIFY(M().periodic.TimerPeriod.isActive());
      M().periodic.TimerPeriodTimer();
    }
    M().periodic.TimerFullPerIzmTimer();
    VerifyEnded();
  }

  void remainingTime_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("startTick");
    QTest::addColumn<quint32>("nowTick");
    QTest::addColumn<QString>("left");
    QTest::newRow("at the start") << 1 << 1 << 5000u << 5000u << "0:1:0";
    QTest::newRow("3725400 ms left") << 2 << 2 << 0u << 3474600u << "1:2:5";
    QTest::newRow("hours beyond 23") << 100 << 2 << 7u << 7u << "100:0:0";
    QTest::newRow("across the wrap") << 1 << 1 << 0xFFFFF000u << 0x00000F00u << "0:0:52";
    QTest::newRow("wrap to the last second") << 10 << 0 << 0xFFFFFC18u << 0x00001F40u << "0:0:1";
    QTest::newRow("exactly at the end") << 1 << 0 << 100u << 1100u << "0:0:0";
    QTest::newRow("past the end, series not yet ended") << 1 << 0 << 100u << 1600u << "0:0:0";
    QTest::newRow("past the end across the wrap")
        << 1 << 0 << 0xFFFFFF00u << 0x00001000u << "0:0:0";
  }

  void remainingTime() {
    QFETCH(int, value);
    QFETCH(int, unit);
    QFETCH(quint32, startTick);
    QFETCH(quint32, nowTick);
    QFETCH(QString, left);
    TimeMode(value, unit);
    clock_->tick = startTick;
    Start();
    clock_->tick = nowTick;
    QCOMPARE(Label(), QStringLiteral("Окончание периодических измерений через : ") + left);
    QVERIFY(M().periodic.PerActive); // only the timer ends it
  }

  void totalTimeShorterThanOneMeasurement() {
    TimeMode(1, 0);
    M().dialog.ComboFullTime.Select(-1); // 1 ms: over during the first measurement
    Start();
    QTRY_VERIFY_WITH_TIMEOUT(!M().periodic.PerActive, 1000);
    VerifyEnded();
    M().periodic.NextPeriodic(); // the measurement completes: no second one
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QVERIFY(!M().cycle.StartRequested);
  }

  void startingAgainSetsTheSeriesUpAfresh() {
    TimeMode(1, 1);
    clock_->tick = 10;
    Start();
    M().periodic.NextPeriodic(); // a pause runs
    clock_->tick = 20000;
    M().periodic.StartPeriodic(M().dialog.Params()); // "ИЗМЕРИТЬ" again during a U series
    QCOMPARE(M().periodic.PerStartTick, 20000u);
    QVERIFY(M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(!M().periodic.TimerPeriod.isActive());
    QCOMPARE(Label(), QStringLiteral("Окончание периодических измерений через : 0:1:0"));
    CountMode(4);
    M().periodic.StartPeriodic(M().dialog.Params());
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive()); // a count series has no deadline
    QCOMPARE(M().periodic.PerOstel, 4);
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

QTEST_GUILESS_MAIN(TestPeriodic)
#include "tst_periodic.moc"
