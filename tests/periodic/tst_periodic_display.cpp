// The periodic series wired into the program: what the main window shows of
// it (the remaining count or time, "ИЗМЕРИТЬ", the boxes) and how it meets the
// measurement cycle (a finished measurement counts, an abandoned one does not,
// a passed pause requests the next start) and the dialog's parameters. The
// instrument's side is played on a scripted port, tick by tick. The series
// alone is in tst_periodic.
#include "app/MainModel.h"
#include "link/FakePort.h"
#include "support/DlgModelFixture.h"

#include <QtTest>

namespace {
QByteArray Frame(char letter, const QByteArray &field = "0000000000") {
  return QByteArray("~") + letter + field;
}
} // namespace

class TestPeriodicDisplay : public QObject, DlgModelFixture {
  Q_OBJECT

  FakeLine line_;

  MainModel &M() { return *m_; }

  // One poll tick with these bytes arrived; returns the letters it wrote.
  QByteArray Tick(const QByteArray &arrived = QByteArray()) {
    line_.incoming += arrived;
    M().cycle.ReadTimerTimer();
    return line_.TakeLetters();
  }
  void Reopen() {
    line_.failWrites = false;
    M().link.PortOpened = M().link.OpenPort(QStringLiteral("COM1"));
  }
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
  // "ИЗМЕРИТЬ" with "Периодические измерения" ticked, for voltages (unless
  // told), while the button reads disabled as it does once the instrument measures.
  void Start(MeasureKind kind = MeasureKind::U) {
    M().RadioClicked(kind);
    M().SetCheckPeriod(true);
    M().ButtonStartClick();
    M().view.ButtonStart.SetEnabled(false);
  }
  // A poll tick (it shows what is left of a running series), then the label.
  QString Label() {
    Tick();
    return M().view.LabPerOstel->visible ? M().view.LabPerOstel->text : QStringLiteral("<hidden>");
  }
  // The instrument's next "*" takes the requested voltage measurement, and its
  // answer completes it; what the two ticks wrote ("#&" when it went so).
  QByteArray Complete() {
    QByteArray wrote = Tick(Frame('*'));
    wrote += Tick(Frame('#', "0000000230"));
    return wrote;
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
    SetUp();
    line_ = FakeLine();
    m_ = std::make_unique<MainModel>(*ui_, *clock_,
                                     [this] { return std::make_unique<FakePort>(line_); });
    m_->settings.FormCreate();
    m_->FormCreate();
    m_->ReadTimer.stop(); // ticks are driven by hand
    // The instrument answers and gives its serial number; the last tick polled.
    Tick();
    Tick(Frame('*'));
    Tick(Frame('y', "0000004567"));
  }
  void cleanup() { TearDown(); }

  void countSeriesOnTheWindow() {
    CountMode(3, 5, 0);
    Start();
    QVERIFY(M().periodic.PerActive);
    QVERIFY(M().cycle.StartRequested); // the first one at once
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 3 измерений"));
    for (int left = 2; left >= 1; --left) {
      QCOMPARE(Complete(), QByteArray("#&"));
      QCOMPARE(M().periodic.TimerPeriod.interval(), 5000);
      QCOMPARE(Label(), QStringLiteral("Осталось провести : %1 измерений").arg(left));
      QVERIFY(!M().view.ButtonStart->enabled);
      QVERIFY(!M().cycle.StartRequested);
      M().periodic.TimerPeriodTimer(); // the pause has passed
      QVERIFY(M().cycle.StartRequested);
    }
    QCOMPARE(Complete(), QByteArray("#&"));
    VerifyEnded();
    QVERIFY(!M().cycle.StartRequested);
    QVERIFY(M().view.CheckPeriod); // a series that ends leaves the box ticked
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void countOfOneTakesOneMeasurement() {
    CountMode(1);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 1 измерений"));
    QCOMPARE(Complete(), QByteArray("#&"));
    VerifyEnded();
    QVERIFY(M().view.CheckPeriod);
    QCOMPARE(Tick(Frame('*')), QByteArray("&")); // nothing more is started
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
    Start();
    QVERIFY(M().periodic.TimerFullPerIzm.isActive());
    QCOMPARE(M().periodic.TimerFullPerIzm.interval(), 1000);
    M().periodic.TimerFullPerIzmTimer(); // the second is over during the first measurement
    VerifyEnded();
    QVERIFY(M().view.CheckPeriod);
    QCOMPARE(Complete(), QByteArray("#&"));        // the first start still goes out and completes
    QVERIFY(!M().periodic.TimerPeriod.isActive()); // no second one
    QVERIFY(!M().cycle.StartRequested);
  }

  void parametersComeFromTheDialogWhenTheSeriesStarts() {
    CountMode(3, 1, 0); // 1 "Секунд", not saved
    Start();
    M().dialog.CSpinTimeInter.Set(5);
    M().dialog.ComboTimeInt.Select(1);
    M().dialog.CSpinNumIzm.Set(1);
    QCOMPARE(Complete(), QByteArray("#&"));
    QCOMPARE(M().periodic.TimerPeriod.interval(), 1000); // the running series keeps its values
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 2 измерений"));
    M().SetCheckPeriod(false);
    M().dialog.CSpinNumIzm.Set(3);
    Start();
    QCOMPARE(Complete(), QByteArray("#&"));
    QCOMPARE(M().periodic.TimerPeriod.interval(), 300000); // the next one takes the new ones
  }

  void untickingDuringThePauseEndsTheSeries() {
    CountMode(5);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 5 измерений"));
    QCOMPARE(Complete(), QByteArray("#&"));
    QVERIFY(M().periodic.TimerPeriod.isActive());
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(!M().view.CheckPeriod);
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void requestedStartSurvivesTheEnd() {
    CountMode(5);
    Start();
    QCOMPARE(Complete(), QByteArray("#&"));
    M().periodic.TimerPeriodTimer();
    QVERIFY(M().cycle.StartRequested);
    M().SetCheckPeriod(false);
    VerifyEnded();
    QVERIFY(M().cycle.StartRequested);      // still carried out at the next "*"
    QCOMPARE(Complete(), QByteArray("#&")); // and its completion finds no series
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

  void missingUnitRefused_data() {
    QTest::addColumn<bool>("byCount");
    QTest::addColumn<int>("pauseUnit");
    QTest::addColumn<int>("totalUnit");
    QTest::addColumn<bool>("starts");
    QTest::newRow("count: the pause without a unit") << true << -1 << 0 << false;
    QTest::newRow("count: the total time's unit is not used") << true << 0 << -1 << true;
    QTest::newRow("total: the pause without a unit") << false << -1 << 0 << false;
    QTest::newRow("total: the total time without a unit") << false << 0 << -1 << false;
  }

  void missingUnitRefused() {
    // "ИЗМЕРИТЬ" with a time unit not chosen: no series, no measurement, and
    // panel 0 says where to choose it.
    QFETCH(bool, byCount);
    QFETCH(int, pauseUnit);
    QFETCH(int, totalUnit);
    QFETCH(bool, starts);
    if (byCount)
      CountMode(3, 1, pauseUnit);
    else
      TimeMode(1, totalUnit);
    M().dialog.ComboTimeInt.Select(pauseUnit);
    M().dialog.ComboFullTime.Select(totalUnit);
    M().view.SetStatus(0, QStringLiteral("before"));
    M().SetCheckPeriod(true);
    M().ButtonStartClick();
    QCOMPARE(M().periodic.PerActive, starts);
    QCOMPARE(M().cycle.StartRequested, starts);
    QCOMPARE(M().view.Status(0),
             starts ? QStringLiteral("before")
                    : QStringLiteral("Не выбрана единица времени: выберите ее в окне «Настройка»"));
    if (starts)
      return;
    QVERIFY(!M().periodic.TimerFullPerIzm.isActive());
    QVERIFY(M().view.ButtonStart->enabled);
    QCOMPARE(Tick(Frame('*')), QByteArray("&")); // nothing goes out
    QCOMPARE(Label(), QStringLiteral("<hidden>"));
  }

  void abandonedMeasurementDoesNotCount() {
    // The voltage never comes: the measurement is abandoned, not counted, and
    // the series goes on after the pause.
    CountMode(2, 5, 0);
    Start();
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 2 измерений"));
    QCOMPARE(Tick(Frame('*')), QByteArray("#"));
    for (int i = 0; i < MeasurementCycle::kMaxReasks; ++i)
      QCOMPARE(Tick(), QByteArray("#"));
    QCOMPARE(Tick(), QByteArray("&"));
    QCOMPARE(M().view.Status(0), QStringLiteral("Прибор не ответил: измерение не завершено"));
    QCOMPARE(M().view.LabTekType->text, QStringLiteral("Измерение не завершено"));
    QVERIFY(!M().view.ButtonStart->enabled); // the series runs
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 2 измерений"));
    QVERIFY(M().periodic.TimerPeriod.isActive());
    QCOMPARE(M().periodic.TimerPeriod.interval(), 5000);
    QVERIFY(!M().cycle.StartRequested);
    M().periodic.TimerPeriodTimer();
    QCOMPARE(Complete(), QByteArray("#&"));
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 1 измерений"));
    M().periodic.TimerPeriodTimer();
    QCOMPARE(Complete(), QByteArray("#&"));
    VerifyEnded();
  }

  void lineLostDuringTheSeries() {
    // The port closes while a voltage is awaited: that one is abandoned and
    // not counted; the pause ends while the port is still closed, and the
    // start it asks for goes out once the instrument answers again.
    CountMode(2, 5, 0);
    Start();
    QCOMPARE(Tick(Frame('*')), QByteArray("#"));
    M().link.ClosePort();
    QCOMPARE(M().view.Status(0), QStringLiteral("Порт закрыт"));
    QCOMPARE(M().view.LabTekType->text, QStringLiteral("Измерение не завершено"));
    QVERIFY(M().periodic.TimerPeriod.isActive());
    M().periodic.TimerPeriodTimer();
    QVERIFY(M().cycle.StartRequested);
    QCOMPARE(Tick(), QByteArray()); // nothing can go out
    QVERIFY(M().cycle.StartRequested);
    Reopen();
    QCOMPARE(Tick(), QByteArray("&"));
    QCOMPARE(Tick(Frame('*')), QByteArray("y#"));
    QCOMPARE(Tick(Frame('y', "0000004567") + Frame('#', "0000000230")), QByteArray("&"));
    QCOMPARE(M().view.LabTekType->text, QStringLiteral("Измерение напряжения"));
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 1 измерений"));
    QVERIFY(M().periodic.TimerPeriod.isActive());
  }

  void seriesGoesOnAfterItsStartFailed() {
    // The write of a resistance start fails: the line is lost before any
    // measurement began. The series must not wait for a completion that can
    // never come: its start is kept for the line that comes back, or the
    // pause is armed again.
    CountMode(3, 5, 0);
    Start(MeasureKind::R);
    line_.failWrites = true;
    Tick(Frame('*')); // "s" fails
    QCOMPARE(ui_->boxes.size(), 1);
    QVERIFY(!M().link.PortOpened);
    QVERIFY(M().periodic.PerActive);
    QVERIFY(!M().view.ButtonStart->enabled);
    QVERIFY(M().cycle.StartRequested || M().periodic.TimerPeriod.isActive());
    if (M().periodic.TimerPeriod.isActive())
      M().periodic.TimerPeriodTimer();
    Reopen();
    QCOMPARE(Tick(), QByteArray("&"));
    QCOMPARE(Tick(Frame('*')), QByteArray("ys"));
    QCOMPARE(Tick(Frame('y', "0000004567") + Frame('s')), QByteArray("&"));
    QCOMPARE(Tick(Frame('*')), QByteArray("w"));
    QCOMPARE(Tick(Frame('w', "0000000567")), QByteArray("v"));
    QCOMPARE(Tick(Frame('v', "0000000100")), QByteArray("&"));
    QCOMPARE(Label(), QStringLiteral("Осталось провести : 2 измерений"));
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
