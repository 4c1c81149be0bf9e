// Periodic series against the simulated instrument over a real pseudo-terminal:
// the measurement cycle, the poll and the series' timers together. Polls and
// measurements are shortened; pauses are real where they are what is tested.
#include "support/DlgSimRig.h"

#include <QtTest>

namespace {
int Starts(const DlgSimRig &r) {
  return int(r.sim.ReceivedLetters().count('s'));
}
} // namespace

class TestPeriodicSim : public QObject {
  Q_OBJECT

  std::unique_ptr<DlgSimRig> r_;

  // Connected to the simulator, with count mode of n and a pause of value in unit.
  bool Connect() {
    r_ = std::make_unique<DlgSimRig>();
    if (!r_->Open())
      return false;
    r_->sim.measureMs = 150;
    r_->Start(QStringLiteral("COM1"), {{1, r_->SimPath()}}, 30);
    return QTest::qWaitFor([this] { return r_->Connected(); }, 10000);
  }
  void Mode(bool count, int n, int pauseValue, int pauseUnit) {
    MainModel &m = *r_->m;
    if (count)
      m.settings.ClickRadioKolIzm();
    else
      m.settings.ClickRadioFullTime();
    m.dialog.CSpinNumIzm.Set(n);
    m.dialog.CSpinTimeInter.Set(pauseValue);
    m.dialog.ComboTimeInt.Select(pauseUnit);
  }
  void PressStart() {
    r_->m->SetCheckPeriod(true);
    r_->sim.ClearLog();
    r_->perLabels.clear();
    r_->m->ButtonStartClick();
  }
  // The series has ended and its last measurement's values are in.
  bool Done() const {
    const MainModel &m = *r_->m;
    const QByteArray letters = r_->sim.ReceivedLetters();
    return !m.periodic.PerActive && !m.cycle.Measuring && !m.cycle.StartRequested &&
           letters.lastIndexOf("wv") > letters.lastIndexOf('s') && !m.view.LabTekI->text.isEmpty();
  }

private Q_SLOTS:
  void cleanup() { r_.reset(); }

  void countOfOne() {
    QVERIFY(Connect());
    // The shortest pause, 1 "Секунд": waited out below, so that a pause armed
    // after the last measurement would run out (and start another).
    Mode(true, 1, 1, 0);
    QSignalSpy pauses(&r_->m->periodic.TimerPeriod, &QTimer::timeout);
    PressStart();
    QTRY_VERIFY2_WITH_TIMEOUT(Done(), r_->sim.ReceivedLetters().constData(), 10000);
    QTest::qWait(1300);    // past where a pause would have ended
    QVERIFY(r_->Ticks(5)); // nothing more starts
    QCOMPARE(Starts(*r_), 1);
    QCOMPARE(pauses.count(), 0);
    QVERIFY(!r_->m->periodic.TimerPeriod.isActive());
    QCOMPARE(r_->perLabels, QStringList{"Осталось провести : 1 измерений"});
    QVERIFY(r_->m->view.ButtonStart->enabled);
    QVERIFY(!r_->m->view.LabPerOstel->visible);
  }

  // No unit selected for the pause: no series starts (it would mean a pause of
  // milliseconds nobody chose), and nothing is measured; the status says why.
  // With the unit chosen, each start follows the pause after the completion
  // before it.
  void countOfThreeNeedsAUnit() {
    QVERIFY(Connect());
    Mode(true, 3, 50, -1);
    PressStart();
    QVERIFY(r_->Ticks(5));
    QVERIFY(!r_->m->periodic.PerActive && !r_->m->cycle.StartRequested);
    QCOMPARE(Starts(*r_), 0);
    QCOMPARE(r_->m->view.Status(0),
             QStringLiteral("Не выбрана единица времени: выберите ее в окне «Настройка»"));
    Mode(true, 3, 1, 0);
    PressStart();
    QTRY_VERIFY2_WITH_TIMEOUT(Done(), r_->sim.ReceivedLetters().constData(), 15000);
    QVERIFY(r_->Ticks(5));
    QCOMPARE(Starts(*r_), 3);
    QVERIFY2(QRegularExpression(QStringLiteral("^&*(s&+wv&*){3}$"))
                 .match(QString::fromLatin1(r_->sim.ReceivedLetters()))
                 .hasMatch(),
             r_->sim.ReceivedLetters().constData());
    QCOMPARE(r_->perLabels,
             QStringList({"Осталось провести : 3 измерений", "Осталось провести : 2 измерений",
                          "Осталось провести : 1 измерений"}));
    QVERIFY(r_->m->view.ButtonStart->enabled);
    QVERIFY(!r_->m->view.LabPerOstel->visible);
  }

  // Count of three, a pause of 1 "Секунд", automatic adding into an open
  // report: exactly three rows, each added when its values were in.
  void countOfThreeAddedToTheReport() {
    QVERIFY(Connect());
    MainModel &m = *r_->m;
    m.reports.Excel1Click();
    QVERIFY(m.reports.RepOpened);
    const QString before = m.view.Status(0);
    m.SetCheckAutoAdd(true);
    QCOMPARE(m.view.Status(0), before); // no hint with a report open
    Mode(true, 3, 1, 0);
    PressStart();
    QTRY_VERIFY_WITH_TIMEOUT(Done(), 15000);
    QVERIFY(r_->Ticks(5));
    QCOMPARE(Starts(*r_), 3);
    QCOMPARE(m.reports.RepNextRow, 5);
    for (int row = 2; row <= 4; ++row) {
      QCOMPARE(m.reports.RepSheet->Cells(row, 3)->Value().ToText(), QStringLiteral("R"));
      QVERIFY(!m.reports.RepSheet->Cells(row, 4)->Value().IsEmpty());
    }
    for (int col = 1; col <= 7; ++col)
      QVERIFY(m.reports.RepSheet->Cells(5, col)->Value().IsEmpty());
    QVERIFY(m.view.ButtonStart->enabled);
    QVERIFY(!m.view.LabPerOstel->visible);
  }

  void totalTimeShorterThanOneMeasurement() {
    QVERIFY(Connect());
    r_->sim.measureMs = 2000;
    Mode(false, 1, 1, 0);
    r_->m->dialog.CSpinFullTime.Set(1);
    r_->m->dialog.ComboFullTime.Select(0); // 1 s
    PressStart();
    QTRY_VERIFY_WITH_TIMEOUT(r_->sim.IsMeasuring(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!r_->m->periodic.PerActive, 5000);
    QVERIFY(r_->m->cycle.Measuring); // ended during the first measurement
    QTRY_VERIFY2_WITH_TIMEOUT(Done(), r_->sim.ReceivedLetters().constData(), 10000);
    QVERIFY(r_->Ticks(5));
    QCOMPARE(Starts(*r_), 1);
    QVERIFY(r_->perLabels.first().startsWith("Окончание периодических измерений через : 0:0:"));
  }

  void untickingDuringThePause() {
    QVERIFY(Connect());
    Mode(true, 5, 1, 0); // 1 s pause
    PressStart();
    QTRY_VERIFY_WITH_TIMEOUT(r_->m->periodic.TimerPeriod.isActive(), 10000);
    r_->m->SetCheckPeriod(false);
    QVERIFY(!r_->m->periodic.TimerPeriod.isActive());
    QVERIFY(r_->m->view.ButtonStart->enabled);
    QVERIFY(!r_->m->view.LabPerOstel->visible);
    QTest::qWait(1300); // past where the pause would have ended
    QCOMPARE(Starts(*r_), 1);
    QVERIFY(!r_->m->cycle.StartRequested);
  }

  // The pause has requested the next start; the box is unticked before the
  // instrument's next "*": that measurement still runs, and nothing after it.
  void requestedStartStillRuns() {
    QVERIFY(Connect());
    Mode(true, 5, 1, 0);
    connect(&r_->m->periodic.TimerPeriod, &QTimer::timeout, r_->m.get(),
            [this] { r_->m->SetCheckPeriod(false); });
    PressStart();
    QTRY_VERIFY2_WITH_TIMEOUT(Starts(*r_) == 2 && Done(), r_->sim.ReceivedLetters().constData(),
                              10000);
    QVERIFY(r_->Ticks(5));
    QCOMPARE(Starts(*r_), 2);
    QVERIFY(!r_->m->view.LabPerOstel->visible);
  }
};

QTEST_GUILESS_MAIN(TestPeriodicSim)
#include "tst_periodic_sim.moc"
