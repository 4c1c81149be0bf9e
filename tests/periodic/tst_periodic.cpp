// The periodic series alone: Periodic with a hand-set clock and its parameters
// as a value, its facts (startDue, stopped, countLeft, timeLeft) on spies, and
// its two timers. The handlers the timers run are called by hand where the
// length of a pause is not what is tested; a pause of 0 ms runs out at the next
// turn of the event loop. What the window shows of a series is in
// tst_periodic_display; the series against the simulator is in tst_periodic_sim.
#include "periodic/Periodic.h"
#include "support/ManualClock.h"

#include <QtTest>

namespace {
// Count mode: n measurements, a pause of value in unit (0 s, 1 min, 2 h).
PeriodicParams Count(int n, int value = 1, int unit = 0) {
  PeriodicParams p;
  p.ByCount = true;
  p.Count = n;
  p.Interval = value;
  p.IntervalUnit = unit;
  return p;
}

// Total-time mode: the series lasts value in unit; a pause of 1 s.
PeriodicParams Total(int value, int unit) {
  PeriodicParams p;
  p.ByCount = false;
  p.FullTime = value;
  p.FullTimeUnit = unit;
  p.Interval = 1;
  p.IntervalUnit = 0;
  return p;
}

struct Rig {
  ManualClock clock;
  Periodic p{clock};
  QSignalSpy startDue{&p, &Periodic::startDue};
  QSignalSpy stopped{&p, &Periodic::stopped};
  QSignalSpy unitMissing{&p, &Periodic::unitMissing};
  QSignalSpy countLeft{&p, &Periodic::countLeft};
  QSignalSpy timeLeft{&p, &Periodic::timeLeft};

  // Every timer due runs: a pause of 0 ms has passed.
  static void LetDueTimersRun() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  // What ShowPeriodicLeft says now: "n" measurements or "h:m:s" left.
  QString Left() {
    const qsizetype counts = countLeft.count(), times = timeLeft.count();
    p.ShowPeriodicLeft();
    if (countLeft.count() == counts + 1 && timeLeft.count() == times)
      return QString::number(countLeft.last().at(0).toInt());
    if (timeLeft.count() == times + 1 && countLeft.count() == counts)
      return Periodic::RemainingText(timeLeft.last().at(0).toUInt());
    return QStringLiteral("<not one fact>");
  }
  bool Ended() const {
    return !p.PerActive && !p.TimerPeriod.isActive() && !p.TimerFullPerIzm.isActive();
  }
};
} // namespace

class TestPeriodic : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void countOfOneTakesOneMeasurement() {
    Rig r;
    r.p.StartPeriodic(Count(1, 0)); // a pause that would run out at once
    QVERIFY(r.p.PerActive && r.p.PerModeKol);
    QCOMPARE(r.Left(), QStringLiteral("1"));
    r.p.NextPeriodic(); // the measurement completes
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 1);
    Rig::LetDueTimersRun();
    QCOMPARE(r.startDue.count(), 0); // nothing more is started
  }

  void countOfThreeRequestsTwoMore() {
    Rig r;
    r.p.StartPeriodic(Count(3, 5, 0));
    QCOMPARE(r.Left(), QStringLiteral("3"));
    for (int left = 2; left >= 1; --left) {
      r.p.NextPeriodic();
      QVERIFY(r.p.TimerPeriod.isActive());
      QCOMPARE(r.p.TimerPeriod.interval(), 5000);
      QCOMPARE(r.Left(), QString::number(left));
      const qsizetype before = r.startDue.count();
      r.p.TimerPeriodTimer();
      QVERIFY(!r.p.TimerPeriod.isActive()); // once per pause
      QCOMPARE(r.startDue.count(), before + 1);
    }
    QCOMPARE(r.stopped.count(), 0);
    r.p.NextPeriodic();
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 1);
    QCOMPARE(r.startDue.count(), 2);
  }

  void pauseRunsOnItsOwnTimer_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("ms");
    QTest::newRow("0 s") << 0 << 0 << 0;
    QTest::newRow("0 min") << 0 << 1 << 0;
    QTest::newRow("0 h") << 0 << 2 << 0;
  }

  void pauseRunsOnItsOwnTimer() {
    QFETCH(int, value);
    QFETCH(int, unit);
    QFETCH(int, ms);
    Rig r;
    QVERIFY(r.p.StartPeriodic(Count(2, value, unit)));
    r.p.NextPeriodic();
    QCOMPARE(r.p.TimerPeriod.interval(), ms);
    QCOMPARE(r.startDue.count(), 0);
    // The timer itself asks for the next start, once.
    QTRY_COMPARE_WITH_TIMEOUT(r.startDue.count(), 1, 1000);
    QVERIFY(!r.p.TimerPeriod.isActive());
    Rig::LetDueTimersRun();
    QCOMPARE(r.startDue.count(), 1);
    QVERIFY(r.p.PerActive);
  }

  void missingUnitRefused_data() {
    // A pause, or in a total-time series the total time, without a time unit
    // would be milliseconds nobody chose: such a series does not start.
    QTest::addColumn<PeriodicParams>("params");
    QTest::addColumn<bool>("starts");
    PeriodicParams total = Total(1, 0);
    QTest::newRow("count: the pause without a unit") << Count(3, 100, -1) << false;
    QTest::newRow("count: the pause in an unknown unit") << Count(3, 1, 3) << false;
    total.IntervalUnit = -1;
    QTest::newRow("total: the pause without a unit") << total << false;
    QTest::newRow("total: the total time without a unit") << Total(1, -1) << false;
    QTest::newRow("total: the total time in an unknown unit") << Total(1, 3) << false;
    PeriodicParams count = Count(3);
    count.FullTimeUnit = -1;
    QTest::newRow("count: the total time's unit is not used") << count << true;
    QTest::newRow("total: hours") << Total(1, 2) << true;
  }

  void missingUnitRefused() {
    QFETCH(PeriodicParams, params);
    QFETCH(bool, starts);
    Rig r;
    QCOMPARE(r.p.StartPeriodic(params), starts);
    QCOMPARE(r.unitMissing.count(), starts ? 0 : 1);
    QCOMPARE(r.p.PerActive, starts);
    if (!starts) {
      QVERIFY(r.Ended());
      r.p.NextPeriodic(); // a completion finds no series
      QVERIFY(r.Ended());
    }
    QCOMPARE(r.startDue.count() + r.stopped.count(), 0);
  }

  void abandonedMeasurementDoesNotCount() {
    // A measurement that ends without a result is not counted; the series
    // asks for the next one after the pause.
    Rig r;
    QVERIFY(r.p.StartPeriodic(Count(2, 5, 0)));
    r.p.MeasurementAbandoned();
    QCOMPARE(r.Left(), QStringLiteral("2"));
    QVERIFY(r.p.TimerPeriod.isActive());
    QCOMPARE(r.p.TimerPeriod.interval(), 5000);
    r.p.TimerPeriodTimer();
    QCOMPARE(r.startDue.count(), 1);
    r.p.NextPeriodic();
    QCOMPARE(r.Left(), QStringLiteral("1"));
    r.p.TimerPeriodTimer();
    r.p.MeasurementAbandoned(); // the last one is lost too: still to come
    QVERIFY(r.p.PerActive);
    QCOMPARE(r.Left(), QStringLiteral("1"));
    r.p.TimerPeriodTimer();
    QCOMPARE(r.startDue.count(), 3);
    r.p.NextPeriodic();
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 1);
    // After the series, and in a total-time series, alike.
    r.p.MeasurementAbandoned();
    QVERIFY(r.Ended());
    QCOMPARE(r.startDue.count(), 3);
    Rig t;
    QVERIFY(t.p.StartPeriodic(Total(1, 1)));
    t.p.MeasurementAbandoned();
    QVERIFY(t.p.TimerPeriod.isActive());
    QCOMPARE(t.p.TimerPeriod.interval(), 1000);
    QVERIFY(t.p.TimerFullPerIzm.isActive());
    QCOMPARE(t.stopped.count(), 0);
  }

  void parametersAreTakenWhenTheSeriesStarts() {
    Rig r;
    PeriodicParams params = Count(3, 1, 0); // 1 s
    r.p.StartPeriodic(params);
    params.Interval = 5;
    params.IntervalUnit = 1;
    params.Count = 1;
    r.p.NextPeriodic();
    QCOMPARE(r.p.TimerPeriod.interval(), 1000); // the running series keeps its values
    QCOMPARE(r.p.PerOstel, 2);
    QVERIFY(r.p.PerActive);
    r.p.StopPeriodic();
    params.Count = 3;
    r.p.StartPeriodic(params);
    r.p.NextPeriodic();
    QCOMPARE(r.p.TimerPeriod.interval(), 300000); // the next one takes the new ones
  }

  void untickingDuringThePauseEndsTheSeries() {
    Rig r;
    r.p.StartPeriodic(Count(5, 0));
    r.p.NextPeriodic();
    QVERIFY(r.p.TimerPeriod.isActive());
    r.p.CheckPeriodClick();
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 1);
    Rig::LetDueTimersRun();
    QCOMPARE(r.startDue.count(), 0); // the pause was cut short
  }

  void completionAfterTheEndFindsNoSeries() {
    // The pause has asked for the next start; the box is unticked before that
    // measurement completes. Its completion neither counts nor arms a pause.
    Rig r;
    r.p.StartPeriodic(Count(5, 0));
    r.p.NextPeriodic();
    r.p.TimerPeriodTimer();
    QCOMPARE(r.startDue.count(), 1);
    r.p.CheckPeriodClick();
    QCOMPARE(r.stopped.count(), 1);
    r.p.NextPeriodic();
    QVERIFY(r.Ended());
    QCOMPARE(r.p.PerOstel, 4);
    QCOMPARE(r.stopped.count(), 1);
    Rig::LetDueTimersRun();
    QCOMPARE(r.startDue.count(), 1);
  }

  void tickingTheBoxStartsNothing() {
    Rig r;
    r.p.CheckPeriodClick(); // ticked with no series: nothing to end
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 0);
    r.p.NextPeriodic(); // a completion without a series
    QVERIFY(r.Ended());
    QCOMPARE(r.startDue.count() + r.stopped.count() + r.countLeft.count() + r.timeLeft.count(), 0);
  }

  void totalTimeSeries() {
    Rig r;
    r.clock.tick = 1000;
    r.p.StartPeriodic(Total(2, 0));
    QVERIFY(r.p.PerActive && !r.p.PerModeKol);
    QVERIFY(r.p.TimerFullPerIzm.isActive());
    QCOMPARE(r.p.TimerFullPerIzm.interval(), 2000);
    QCOMPARE(r.p.PerStartTick, 1000u);
    // No bound by count: every completion arms the pause.
    for (int i = 0; i < 3; ++i) {
      r.p.NextPeriodic();
      QVERIFY(r.p.TimerPeriod.isActive());
      r.p.TimerPeriodTimer();
    }
    QCOMPARE(r.startDue.count(), 3);
    QCOMPARE(r.stopped.count(), 0);
    r.p.TimerFullPerIzmTimer();
    QVERIFY(r.Ended());
    QCOMPARE(r.stopped.count(), 1);
  }

  void remainingTime_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("startTick");
    QTest::addColumn<quint32>("nowTick");
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<QString>("left");
    QTest::newRow("at the start") << 1 << 1 << 5000u << 5000u << 60000u << "0:1:0";
    QTest::newRow("3725400 ms left") << 2 << 2 << 0u << 3474600u << 3725400u << "1:2:5";
    QTest::newRow("hours beyond 23") << 100 << 2 << 7u << 7u << 360000000u << "100:0:0";
    QTest::newRow("across the wrap") << 1 << 1 << 0xFFFFF000u << 0x00000F00u << 52064u << "0:0:52";
    QTest::newRow("wrap to the last second")
        << 10 << 0 << 0xFFFFFC18u << 0x00001F40u << 1000u << "0:0:1";
    QTest::newRow("exactly at the end") << 1 << 0 << 100u << 1100u << 0u << "0:0:0";
    QTest::newRow("past the end, series not yet ended") << 1 << 0 << 100u << 1600u << 0u << "0:0:0";
    QTest::newRow("past the end across the wrap")
        << 1 << 0 << 0xFFFFFF00u << 0x00001000u << 0u << "0:0:0";
  }

  void remainingTime() {
    QFETCH(int, value);
    QFETCH(int, unit);
    QFETCH(quint32, startTick);
    QFETCH(quint32, nowTick);
    QFETCH(quint32, ms);
    QFETCH(QString, left);
    Rig r;
    r.clock.tick = startTick;
    r.p.StartPeriodic(Total(value, unit));
    r.clock.tick = nowTick;
    QCOMPARE(r.Left(), left);
    QCOMPARE(r.timeLeft.last().at(0).toUInt(), ms);
    QVERIFY(r.p.PerActive); // only the timer ends it
    QCOMPARE(r.stopped.count(), 0);
  }

  void totalTimeShorterThanOneMeasurement() {
    Rig r;
    PeriodicParams params = Total(1, 0);
    params.Interval = 0;
    QVERIFY(r.p.StartPeriodic(params));
    QCOMPARE(r.p.TimerFullPerIzm.interval(), 1000);
    r.p.TimerFullPerIzmTimer(); // the second is over during the first measurement
    QCOMPARE(r.stopped.count(), 1);
    QVERIFY(r.Ended());
    r.p.NextPeriodic(); // the measurement completes: no second one
    QVERIFY(!r.p.TimerPeriod.isActive());
    Rig::LetDueTimersRun();
    QCOMPARE(r.startDue.count(), 0);
    QCOMPARE(r.stopped.count(), 1);
  }

  void startingAgainSetsTheSeriesUpAfresh() {
    Rig r;
    r.clock.tick = 10;
    r.p.StartPeriodic(Total(1, 1));
    r.p.NextPeriodic(); // a pause runs
    r.clock.tick = 20000;
    r.p.StartPeriodic(Total(1, 1)); // "ИЗМЕРИТЬ" again during a U series
    QCOMPARE(r.p.PerStartTick, 20000u);
    QVERIFY(r.p.TimerFullPerIzm.isActive());
    QVERIFY(!r.p.TimerPeriod.isActive());
    QCOMPARE(r.Left(), QStringLiteral("0:1:0"));
    r.p.StartPeriodic(Count(4));
    QVERIFY(!r.p.TimerFullPerIzm.isActive()); // a count series has no deadline
    QCOMPARE(r.p.PerOstel, 4);
    QCOMPARE(r.Left(), QStringLiteral("4"));
    QCOMPARE(r.stopped.count(), 0);
  }
};

QTEST_GUILESS_MAIN(TestPeriodic)
#include "tst_periodic.moc"
