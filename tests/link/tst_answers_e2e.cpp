// What the line gets wrong, end to end with the simulated instrument on a
// pseudo-terminal: a lost answer, a damaged value, answers nobody asked for, a
// line lost in the middle of a series, a search that finds nothing. Each must
// leave the report and the display right: a result is whole or it is not one.
#include "support/DlgSimRig.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
int Count(const QByteArray &letters, char c) {
  return int(letters.count(c));
}
} // namespace

class TestAnswersE2e : public QObject {
  Q_OBJECT

  std::unique_ptr<DlgSimRig> r_;

  bool Connect(int pollMs = 30) {
    r_ = std::make_unique<DlgSimRig>();
    if (!r_->Open())
      return false;
    r_->sim.measureMs = 150;
    r_->Start(QStringLiteral("COM1"), {{1, r_->SimPath()}}, pollMs);
    return QTest::qWaitFor([this] { return r_->Connected(); }, 10000);
  }
  MainModel &M() { return *r_->m; }
  QString Cell(int row, int column) {
    return M().reports.RepSheet->Cells(row, column)->Value().ToText();
  }
  double Number(int row, int column) {
    return M().reports.RepSheet->Cells(row, column)->Value().ToNumber();
  }
  // A report open, automatic adding ticked.
  void AutoAddInto() {
    M().reports.Excel1Click();
    QVERIFY(M().reports.RepOpened);
    M().SetCheckAutoAdd(true);
  }
  bool Idle() {
    return !M().cycle.Measuring && M().cycle.Awaiting == 0 && !M().cycle.StartRequested;
  }

private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void cleanup() { r_.reset(); }

  // The instrument leaves the first "v" unanswered: the program asks again; the
  // record holds this measurement's current, and exactly one row is added.
  void lostCurrentIsAskedForAgain() {
    QVERIFY(Connect());
    AutoAddInto();
    // A measurement before, with another current, that a mixed row would show.
    r_->sim.currentField = "0000500000";
    M().ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(M().reports.RepNextRow, 3, 10000);
    r_->sim.currentField = "0000002000";
    r_->sim.faults.skipNextOf = "v";
    r_->sim.ClearLog();
    M().ButtonStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(M().reports.RepNextRow == 4 && Idle(), 10000);
    QVERIFY(r_->Ticks(4));
    const QByteArray letters = r_->sim.ReceivedLetters();
    QVERIFY2(letters.contains("wv") && Count(letters, 'v') == 2, letters.constData());
    QCOMPARE(M().reports.RepNextRow, 4); // one row for this measurement, no more
    QCOMPARE(M().cycle.TekRec.IRaw, 2001);
    QCOMPARE(Number(2, 4), 500.0); // the measurement before: 500 мА
    QCOMPARE(Number(3, 4), 2.0);   // this one's current, not the one before
    QCOMPARE(Cell(3, 5), QStringLiteral("мА"));
    QCOMPARE(Number(3, 6), 12.6);
    QCOMPARE(M().view.LabTekI->text, QStringLiteral("I = 2,00 мА"));
    QCOMPARE(M().view.Status(0), QStringLiteral("Измерение завершено"));
  }

  // An answer that never comes: asked for a few times, then the measurement is
  // given up with nothing stored, and a running series goes on.
  void answerThatNeverComesEndsTheMeasurement() {
    QVERIFY(Connect());
    AutoAddInto();
    r_->sim.faults.skipNextOf = "wwwwwwww";
    QSignalSpy abandoned(&M().cycle, &MeasurementCycle::measurementAbandoned);
    M().ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(abandoned.count(), 1, 10000);
    const QByteArray letters = r_->sim.ReceivedLetters();
    QCOMPARE(Count(letters, 'w'), 1 + MeasurementCycle::kMaxReasks);
    QCOMPARE(Count(letters, 'v'), 0);
    QCOMPARE(M().view.Status(0), QStringLiteral("Прибор не ответил: измерение не завершено"));
    QCOMPARE(M().view.LabTekType->text, QStringLiteral("Измерение не завершено"));
    QVERIFY(!M().cycle.TekRec.Valid);
    QVERIFY(!M().view.ButAddTek->enabled);
    QVERIFY(M().view.ButtonStart->enabled);
    QCOMPARE(M().reports.RepNextRow, 2);

    // In a series, the next measurement follows and the given-up one does not count.
    r_->sim.faults.skipNextOf = "wwww";
    M().settings.ClickRadioKolIzm();
    M().dialog.CSpinNumIzm.Set(2);
    M().dialog.CSpinTimeInter.Set(1);
    M().dialog.ComboTimeInt.Select(0);
    M().SetCheckPeriod(true);
    r_->sim.ClearLog();
    M().ButtonStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(!M().periodic.PerActive, 15000);
    QCOMPARE(Count(r_->sim.ReceivedLetters(), 's'), 3);
    QCOMPARE(M().reports.RepNextRow, 4);
  }

  // A value field with a byte that is not a digit is no reading: it is not
  // shown or added, and is asked for again.
  void damagedValueIsAskedForAgain() {
    QVERIFY(Connect());
    AutoAddInto();
    r_->sim.resistanceField = "00001X2567";
    int asks = 0;
    connect(&r_->sim, &InstrumentSim::frameReceived, this, [&](const QByteArray &frame) {
      if (frame.at(1) == 'w' && ++asks == 2)
        r_->sim.resistanceField = "0000012567";
    });
    QSignalSpy invalid(&M().cycle, &MeasurementCycle::invalidValue);
    QStringList shown;
    connect(&M().view, &ViewData::written, this, [&] {
      if (shown.isEmpty() || shown.last() != M().view.LabTekR->text)
        shown << M().view.LabTekR->text;
    });
    M().ButtonStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(M().reports.RepNextRow == 3 && Idle(), 10000);
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(asks, 2);
    QVERIFY2(!shown.contains(QStringLiteral("R = 503 мОм")), qPrintable(shown.join('|')));
    QCOMPARE(M().view.LabTekR->text, QStringLiteral("R = 12,6 мОм"));
    QCOMPARE(Number(2, 6), 12.6);
  }

  // A megabyte of noise with a report open and automatic adding ticked, and
  // "ИЗМЕРИТЬ" never pressed: nothing is shown, stored or added.
  void noiseIsNeverAReading() {
    QVERIFY(Connect());
    AutoAddInto();
    const QString serial = M().view.Status(3);
    const QString type = M().view.LabTekType->text;
    QRandomGenerator random(7310);
    const QByteArray letters = "*stwv#y&b";
    QByteArray noise;
    while (noise.size() < 1024 * 1024) {
      noise += '~';
      noise += letters.at(int(random.bounded(letters.size())));
      for (int i = 0; i < 10; ++i)
        noise += char('0' + random.bounded(10));
      if (random.bounded(4) == 0)
        noise += char(random.bounded(256)); // out of step now and then
    }
    for (qsizetype at = 0; at < noise.size(); at += 64 * 1024) {
      r_->sim.WriteRaw(noise.mid(at, 64 * 1024));
      QVERIFY(r_->Ticks(1));
    }
    QVERIFY(r_->Ticks(3));
    QCOMPARE(M().reports.RepNextRow, 2);
    QCOMPARE(M().view.Status(3), serial);
    QCOMPARE(M().view.LabTekType->text, type);
    QVERIFY(!M().view.LabTekR->text.startsWith(QStringLiteral("U = ")));
    QVERIFY(!M().cycle.TekRec.Valid);
    QVERIFY(M().cycle.UnaskedAnswers > 0);
    // The instrument still measures as asked afterwards.
    M().ButtonStartClick();
    QTRY_COMPARE_WITH_TIMEOUT(M().reports.RepNextRow, 3, 10000);
    QCOMPARE(Number(2, 6), 12.6);
  }

  // A series of 5 with a pause; the line is lost after the first result and
  // comes back: the series resumes, every completed measurement has its row,
  // and the label never sticks.
  void seriesResumesAfterTheLineCameBack() {
    QVERIFY(Connect());
    AutoAddInto();
    M().settings.ClickRadioKolIzm();
    M().dialog.CSpinNumIzm.Set(5);
    M().dialog.CSpinTimeInter.Set(1);
    M().dialog.ComboTimeInt.Select(0); // 1 s
    M().SetCheckPeriod(true);
    M().ButtonStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(M().reports.RepNextRow == 3, 10000);
    // Lost during the pause: the pause ends while the line is away.
    r_->sim.faults.hangUpAfterFrames = int(r_->sim.Received().size()) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(!M().link.PortOpened, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(M().cycle.StartRequested, 5000);
    QVERIFY(r_->sim.Open());
    M().link.PortOpened = M().link.OpenPort(r_->sim.SlavePath());
    QVERIFY(M().link.PortOpened);
    QTRY_VERIFY_WITH_TIMEOUT(!M().periodic.PerActive, 20000);
    QCOMPARE(M().reports.RepNextRow, 7); // five rows
    QVERIFY(!M().view.LabPerOstel->visible);
    QVERIFY(M().view.ButtonStart->enabled);
  }

  // A voltage result is a result like the others: its button adds it.
  void voltageCanBeAddedByHand() {
    QVERIFY(Connect());
    M().reports.Excel1Click();
    M().RadioClicked(MeasureKind::U);
    r_->sim.voltageField = "0000000230";
    M().ButtonStartClick();
    QTRY_VERIFY_WITH_TIMEOUT(M().view.ButAddTek->enabled, 10000);
    QVERIFY(M().cycle.TekRec.Valid);
    M().ButAddTekClick();
    QCOMPARE(M().reports.RepNextRow, 3);
    QCOMPARE(Cell(2, 3), QStringLiteral("U"));
    QCOMPARE(Number(2, 6), 230.0);
  }

  // "Найти прибор" finds nothing: the port that worked before is open again,
  // with its poll, and the instrument there is heard again.
  void failedSearchGivesThePortBack() {
    QVERIFY(Connect());
    r_->sim.faults.dropAnswers = 1000000; // the instrument keeps quiet for now
    M().ButFindDevClick();
    QTRY_COMPARE_WITH_TIMEOUT(M().dialog.LabInformCon->text, QStringLiteral("Прибор не найден"),
                              20000);
    QVERIFY(M().link.PortOpened);
    QCOMPARE(M().link.OpenedName, QStringLiteral("COM1"));
    QVERIFY(M().ReadTimer.isActive());
    r_->sim.faults.dropAnswers = 0;
    QTRY_VERIFY_WITH_TIMEOUT(r_->Connected(), 10000);
  }
};

QTEST_GUILESS_MAIN(TestAnswersE2e)
#include "tst_answers_e2e.moc"
