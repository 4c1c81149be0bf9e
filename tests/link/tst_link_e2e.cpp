// The program against the simulated instrument over a real pseudo-terminal:
// the real serial port, the poll timer and the event loop, end to end.
#include "InstrumentSim.h"
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {
// The simulator on a fresh pty and the program wired to it through the settings file.
struct Rig {
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  InstrumentSim sim;
  std::unique_ptr<MainModel> m;
  // LabTekType and panel 0 each time the view changed, when LabTekType did.
  QList<QPair<QString, QString>> types;

  bool Start(int tickMs) {
    if (!sim.Open())
      return false;
    sim.measureMs = 300;
    settings.Write("[Connection]\nComPort=" + sim.SlavePath().toLocal8Bit() + "\n");
    m = std::make_unique<MainModel>(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    m->ReadTimer.setInterval(tickMs);
    QObject::connect(&m->view, &MainView::changed, &m->view, [this] {
      if (types.isEmpty() || types.last().first != m->view.LabTekType->text)
        types.append({m->view.LabTekType->text, m->view.Status(0)});
    });
    m->FormCreate();
    return m->link.PortOpened && m->ReadTimer.isActive();
  }
  bool Connected() const {
    return m->view.Status(3) == QStringLiteral("4567") && m->view.ButtonStart->enabled &&
           m->view.Status(1) == QStringLiteral("Подкл");
  }
  // Starts the record of LabTekType afresh, from what it shows now.
  void ResetTypes() { types = {{m->view.LabTekType->text, m->view.Status(0)}}; }
  QStringList TypesSeen() const {
    QStringList t;
    for (const auto &p : types)
      t << p.first;
    return t;
  }
  // Waits for some more ticks, so that what follows a result is on the line too.
  void Ticks(int n) {
    QSignalSpy spy(&m->ReadTimer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= n, 10000);
  }
};

bool Matches(const QByteArray &letters, const char *pattern) {
  const QRegularExpression re(QString::fromLatin1(pattern));
  return re.match(QString::fromLatin1(letters)).hasMatch();
}
} // namespace

class TestLinkE2e : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void connectsWithinThreePolls();
  void measuresResistance_data();
  void measuresResistance();
  void voltageAfterResistance();
  void faultsOnTheLine_data();
  void faultsOnTheLine();
  void hangUpDuringMeasurement();
};

void TestLinkE2e::connectsWithinThreePolls() {
  Rig r;
  QVERIFY(r.Start(500)); // the real poll period: the timing is what is tested
  int ticks = 0, connectedAt = 0;
  QObject::connect(&r.m->ReadTimer, &QTimer::timeout, &r.m->ReadTimer, [&] {
    ++ticks;
    if (!connectedAt && r.Connected())
      connectedAt = ticks;
  });
  r.m->ButtonStartClick(); // before first contact: dropped
  QTRY_VERIFY_WITH_TIMEOUT(connectedAt > 0, 10000);
  QVERIFY2(connectedAt <= 3, qPrintable(QString::number(connectedAt)));
  QCOMPARE(r.m->view.Status(0), QStringLiteral("Прибор подключен"));
  QCOMPARE(r.m->dialog.LabInformCon->text, QStringLiteral("Прибор подключен"));
  QCOMPARE(r.m->dialog.LabSerNum->text, QStringLiteral("4567"));
  r.Ticks(2);
  QVERIFY2(Matches(r.sim.ReceivedLetters(), "^&y&+$"), r.sim.ReceivedLetters().constData());
  for (const QByteArray &frame : r.sim.Received())
    QCOMPARE(frame, QByteArray("~") + frame.at(1) + QByteArray(12, '0'));
}

void TestLinkE2e::measuresResistance_data() {
  QTest::addColumn<int>("radio");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("type");
  QTest::addRow("R") << int(MeasureKind::R) << "^&*s&+wv&+$"
                     << QStringLiteral("Идет измерение сопротивления")
                     << QStringLiteral("Измерение сопротивления");
  QTest::addRow("R+L") << int(MeasureKind::RL) << "^&*t&+wv&+$"
                       << QStringLiteral("Идет измерение сопротивления с индуктивностью ")
                       << QStringLiteral("Измерение сопротивления с индуктивностью");
}

void TestLinkE2e::measuresResistance() {
  QFETCH(int, radio);
  QFETCH(QString, pattern);
  QFETCH(QString, status);
  QFETCH(QString, type);
  Rig r;
  QVERIFY(r.Start(40));
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 10000);
  r.sim.ClearLog();
  r.ResetTypes();
  r.m->RadioClicked(static_cast<MeasureKind>(radio));
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.LabTekI->text, QStringLiteral("I = 2,00 мА"), 10000);
  r.Ticks(2);
  QVERIFY2(Matches(r.sim.ReceivedLetters(), pattern.toLatin1().constData()),
           r.sim.ReceivedLetters().constData());
  QCOMPARE(r.TypesSeen(),
           (QStringList{QStringLiteral("нет"), QStringLiteral("Идет измерение"), type}));
  QCOMPARE(r.types[1].second, status); // from the "s" or "t" answer on
  QCOMPARE(r.m->view.LabTekR->text, QStringLiteral("R = 12,6 мОм"));
  QCOMPARE(r.m->view.Status(0), QStringLiteral("Измерение завершено"));
  QVERIFY(r.m->view.ButtonStart->enabled);
  QCOMPARE(r.m->cycle.TekRec.RRaw, 12667);
  QCOMPARE(r.m->cycle.TekRec.IRaw, 2001);
  QVERIFY(r.m->cycle.TekRec.Valid);
  QVERIFY(r.ui.boxes.isEmpty());
}

void TestLinkE2e::voltageAfterResistance() {
  Rig r;
  QVERIFY(r.Start(40));
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 10000);
  r.m->ButtonStartClick();
  QTRY_VERIFY_WITH_TIMEOUT(!r.m->view.LabTekI->text.isEmpty(), 10000);
  const MainView &v = r.m->view;
  const QString rText = v.LabTekR->text, iText = v.LabTekI->text, time = v.LabTekTime->text;
  r.sim.ClearLog();
  r.ResetTypes();
  r.sim.voltageField = "0000000230";
  r.m->RadioClicked(MeasureKind::U);
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(v.LabTekType->text, QStringLiteral("Измерение напряжения"), 10000);
  r.Ticks(2);
  QVERIFY2(Matches(r.sim.ReceivedLetters(), "^&*#&+$"), r.sim.ReceivedLetters().constData());
  // Nothing shows "Идет измерение" while a voltage is measured.
  QCOMPARE(r.TypesSeen(), (QStringList{QStringLiteral("Измерение сопротивления"),
                                       QStringLiteral("Измерение напряжения")}));
  QCOMPARE(v.LabTekR->text, QStringLiteral("U = 230 В"));
  QCOMPARE(v.LabTekI->text, QString());
  QCOMPARE(v.LabPrevType->text, QStringLiteral("Измерение сопротивления"));
  QCOMPARE(v.LabPrevR->text, rText);
  QCOMPARE(v.LabPrevI->text, iText);
  QCOMPARE(v.LabPrevTime->text, time);
}

void TestLinkE2e::faultsOnTheLine_data() {
  QTest::addColumn<int>("splitMs");
  QTest::addColumn<QByteArray>("garbage");
  QTest::addColumn<bool>("unknown");
  QTest::addColumn<int>("drop");
  QTest::addColumn<char>("busy");
  QTest::addRow("answers split over two reads") << 70 << QByteArray() << false << 0 << 'b';
  QTest::addRow("garbage between frames")
      << 0 << QByteArray("\r\n\xff\x01noise 0123456789") << false << 0 << 'b';
  QTest::addRow("unknown letters") << 0 << QByteArray() << true << 0 << 'b';
  QTest::addRow("answers dropped") << 0 << QByteArray() << false << 3 << 'b';
  QTest::addRow("silent while measuring") << 0 << QByteArray() << false << 0 << '\0';
  QTest::addRow("all at once") << 70 << QByteArray("zz") << true << 2 << '\0';
}

void TestLinkE2e::faultsOnTheLine() {
  QFETCH(int, splitMs);
  QFETCH(QByteArray, garbage);
  QFETCH(bool, unknown);
  QFETCH(int, drop);
  QFETCH(char, busy);
  Rig r;
  r.sim.faults.splitDelayMs = splitMs;
  r.sim.faults.garbage = garbage;
  r.sim.faults.unknownFrames = unknown;
  r.sim.faults.dropAnswers = drop;
  r.sim.busyLetter = busy;
  QVERIFY(r.Start(40));
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 10000);
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.LabTekI->text, QStringLiteral("I = 2,00 мА"), 10000);
  r.Ticks(3);
  // Each command went out once: nothing was acted on twice. (A split answer
  // leaves a tick without a complete frame, which polls.)
  QVERIFY2(Matches(r.sim.ReceivedLetters(), "^&+y&+s&+w&*v&+$"),
           r.sim.ReceivedLetters().constData());
  QCOMPARE(r.m->view.LabTekR->text, QStringLiteral("R = 12,6 мОм"));
  QCOMPARE(r.m->view.Status(3), QStringLiteral("4567"));
  QVERIFY(r.ui.boxes.isEmpty());
  QVERIFY(r.m->cycle.RxBuf.Count() < 12);
}

void TestLinkE2e::hangUpDuringMeasurement() {
  Rig r;
  QVERIFY(r.Start(40));
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 10000);
  r.sim.measureMs = 400;
  r.m->ButtonStartClick();
  QTRY_VERIFY_WITH_TIMEOUT(r.m->cycle.Measuring, 10000);
  r.sim.faults.hangUpAfterFrames = static_cast<int>(r.sim.Received().size()) + 1;
  QTRY_COMPARE_WITH_TIMEOUT(r.ui.boxes.size(), 1, 10000);
  QCOMPARE(r.ui.boxes[0].text, QStringLiteral("Проверьте соединение с прибором"));
  QCOMPARE(r.ui.boxes[0].caption, QStringLiteral("Ошибка"));
  QCOMPARE(r.ui.boxes[0].icon, ModalUi::Icon::Error);
  QVERIFY(!r.m->link.PortOpened);
  // The measurement went with the line: nothing of it is kept.
  QVERIFY(!r.m->cycle.Measuring);
  QVERIFY(!r.m->cycle.TekRec.Valid);
  QCOMPARE(r.m->view.LabTekType->text, QStringLiteral("Измерение не завершено"));
  r.Ticks(3); // polls on a closed port: the loss stays on show
  QCOMPARE(r.ui.boxes.size(), 1);
  QCOMPARE(r.m->view.Status(0), QStringLiteral("Прибор отключен"));
  QCOMPARE(r.m->view.Status(1), QStringLiteral("Откл"));

  // The line comes back; the operator reopens the port. The new connection is
  // never asked for the values of the measurement the old one lost.
  QVERIFY(r.sim.Open());
  r.sim.ClearLog();
  r.m->link.PortOpened = r.m->link.OpenPort(r.sim.SlavePath());
  QVERIFY(r.m->link.PortOpened);
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 10000);
  r.Ticks(4);
  QVERIFY2(Matches(r.sim.ReceivedLetters(), "^&+y&+$"), r.sim.ReceivedLetters().constData());
  QCOMPARE(r.m->view.LabTekType->text, QStringLiteral("Измерение не завершено"));
  QVERIFY(r.m->view.LabTekI->text.isEmpty());
  QVERIFY(!r.m->cycle.Measuring && !r.m->cycle.TekRec.Valid);
  QCOMPARE(r.ui.boxes.size(), 1);
  // The next measurement is a whole one.
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.LabTekI->text, QStringLiteral("I = 2,00 мА"), 10000);
  QCOMPARE(r.m->view.LabTekType->text, QStringLiteral("Измерение сопротивления"));
}

QTEST_GUILESS_MAIN(TestLinkE2e)
#include "tst_link_e2e.moc"
