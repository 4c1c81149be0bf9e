// The measurement cycle alone: a SerialLink on a scripted port, a hand-set
// clock, ticks driven by hand. What the cycle writes, what it keeps in its
// records and flags, and the facts it announces, in order and with their
// arguments. What the windows make of those facts is in tst_cycle_display.
#include "FakePort.h"
#include "link/MeasurementCycle.h"
#include "link/SerialLink.h"
#include "support/ManualClock.h"
#include "support/TempSettings.h"
#include "support/TestTime.h"

#include <QTimer>
#include <QtTest>
#include <utility>

namespace {
using TestTime::At;

QByteArray Frame(char letter, const QByteArray &field = "0000000000") {
  return QByteArray("~") + letter + field;
}

QString KindName(MeasureKind kind) {
  switch (kind) {
  case MeasureKind::R:
    return QStringLiteral("R");
  case MeasureKind::RL:
    return QStringLiteral("RL");
  case MeasureKind::U:
    return QStringLiteral("U");
  }
  return QStringLiteral("?");
}

QString UnitName(UnitScale unit) {
  switch (unit) {
  case UnitScale::Micro:
    return QStringLiteral("micro");
  case UnitScale::Milli:
    return QStringLiteral("milli");
  case UnitScale::Base:
    return QStringLiteral("base");
  }
  return QStringLiteral("?");
}

// A record as one line: "R R=12667 I=2001 U=0 9:5:3 valid".
QString Rec(const MeasurementRecord &r) {
  return QStringLiteral("%1 R=%2 I=%3 U=%4 %5%6")
      .arg(KindName(r.Kind))
      .arg(r.RRaw)
      .arg(r.IRaw)
      .arg(r.U)
      .arg(TimeText(r.Time), r.Valid ? QStringLiteral(" valid") : QString());
}

QString Scaled(const ValueText::Scaled &s) {
  return QStringLiteral("%1 %2 %3").arg(s.raw).arg(s.value).arg(UnitName(s.unit));
}

// The cycle on a FakeLine with the port open. Every fact of the cycle and the
// link's "closed" go into one log, in the order they were announced; "ticked"
// is counted apart.
struct Rig {
  TempSettings settings; // the port name is resolved against a file of the test's own
  FakeLine line;
  ManualClock clock;
  SerialLink link{[this] { return std::make_unique<FakePort>(line); }};
  MeasurementCycle cycle{link, clock};
  QStringList facts;
  QSignalSpy ticks{&cycle, &MeasurementCycle::ticked};

  Rig() {
    clock.now = At(5, 3, 9, 5, 3);
    Record();
    Reopen();
  }
  void Reopen() {
    line.failWrites = false;
    link.PortOpened = link.OpenPort(QStringLiteral("/dev/fake-7310"));
  }
  // One tick with these bytes arrived; returns the letters the tick wrote.
  QByteArray Tick(const QByteArray &arrived = QByteArray()) {
    line.incoming += arrived;
    cycle.ReadTimerTimer();
    return line.TakeLetters();
  }
  QStringList TakeFacts() { return std::exchange(facts, QStringList()); }
  // First contact and the serial number; the log starts afresh. The last tick
  // polled, so the next "*" answers a question.
  void Connect() {
    Tick();
    Tick(Frame('*'));
    Tick(Frame('y', "0000004567"));
    TakeFacts();
  }
  // A whole R measurement with these fields; the log starts afresh.
  void MeasureR(const QByteArray &r, const QByteArray &i) {
    cycle.RequestStart(MeasureKind::R);
    Tick(Frame('*'));
    Tick(Frame('s'));
    Tick(Frame('*'));
    Tick(Frame('w', r));
    Tick(Frame('v', i));
    TakeFacts();
  }
  // From an idle, connected cycle whose last tick polled: drives the exchange
  // until the cycle has just sent `letter` ("s", "t", "w", "v", "#" or "y");
  // returns what that tick wrote. An R measurement's "w" answers 0000012567.
  // "y" is asked by closing the port and opening it again. The log starts afresh.
  QByteArray AskFor(char letter) {
    QByteArray wrote;
    switch (letter) {
    case 's':
    case 't':
      cycle.RequestStart(letter == 's' ? MeasureKind::R : MeasureKind::RL);
      wrote = Tick(Frame('*'));
      break;
    case 'w':
    case 'v':
      AskFor('s');
      Tick(Frame('s'));
      wrote = Tick(Frame('*'));
      if (letter == 'v')
        wrote = Tick(Frame('w', "0000012567"));
      break;
    case '#':
      cycle.RequestStart(MeasureKind::U);
      wrote = Tick(Frame('*'));
      break;
    case 'y':
      link.ClosePort();
      Reopen();
      Tick();
      wrote = Tick(Frame('*'));
      break;
    default:
      break;
    }
    TakeFacts();
    return wrote;
  }
  // What a fact about the cycle's state would change, as one line.
  QString State() const {
    return QStringLiteral("tek[%1] prev[%2] measuring=%3 awaiting=%4 start=%5 connected=%6")
        .arg(Rec(cycle.TekRec), Rec(cycle.PrevRec))
        .arg(cycle.Measuring)
        .arg(cycle.Awaiting ? QString(QLatin1Char(cycle.Awaiting)) : QStringLiteral("-"))
        .arg(cycle.StartRequested)
        .arg(link.DevConnected);
  }

private:
  void Record() {
    MeasurementCycle *c = &cycle;
    auto log = [this](const QString &fact) { facts << fact; };
    QObject::connect(&link, &SerialLink::closed, c, [log] { log(QStringLiteral("closed")); });
    QObject::connect(c, &MeasurementCycle::sentWithoutPort, c,
                     [log] { log(QStringLiteral("sentWithoutPort")); });
    QObject::connect(c, &MeasurementCycle::lineFailed, c,
                     [log] { log(QStringLiteral("lineFailed")); });
    QObject::connect(c, &MeasurementCycle::contacted, c,
                     [log] { log(QStringLiteral("contacted")); });
    QObject::connect(c, &MeasurementCycle::serialNumberArrived, c,
                     [log](qint32 n) { log(QStringLiteral("serialNumberArrived %1").arg(n)); });
    QObject::connect(c, &MeasurementCycle::invalidValue, c, [log](char letter) {
      log(QStringLiteral("invalidValue %1").arg(QLatin1Char(letter)));
    });
    QObject::connect(c, &MeasurementCycle::shiftedToPrevious, c,
                     [log](const MeasurementRecord &r) { log("shiftedToPrevious " + Rec(r)); });
    QObject::connect(c, &MeasurementCycle::measurementBegun, c,
                     [log](MeasureKind k) { log("measurementBegun " + KindName(k)); });
    QObject::connect(c, &MeasurementCycle::resultTimed, c,
                     [log](const MeasurementRecord &r) { log("resultTimed " + Rec(r)); });
    QObject::connect(c, &MeasurementCycle::measurementCompleted, c,
                     [log](const MeasurementRecord &r) { log("measurementCompleted " + Rec(r)); });
    QObject::connect(c, &MeasurementCycle::resistanceArrived, c,
                     [log](const ValueText::Scaled &s) { log("resistanceArrived " + Scaled(s)); });
    QObject::connect(c, &MeasurementCycle::currentArrived, c,
                     [log](const ValueText::Scaled &s) { log("currentArrived " + Scaled(s)); });
    QObject::connect(c, &MeasurementCycle::resultReady, c,
                     [log](const MeasurementRecord &r) { log("resultReady " + Rec(r)); });
    QObject::connect(c, &MeasurementCycle::measurementAbandoned, c,
                     [log](MeasurementCycle::Abandon why) {
                       log(why == MeasurementCycle::Abandon::NoAnswer
                               ? QStringLiteral("measurementAbandoned NoAnswer")
                               : QStringLiteral("measurementAbandoned LineLost"));
                     });
  }
};

// Facts that belong to a measurement (as opposed to the line and the instrument).
bool IsMeasurementFact(const QString &fact) {
  for (const char *name :
       {"shiftedToPrevious", "measurementBegun", "resultTimed", "resistanceArrived",
        "currentArrived", "measurementCompleted", "resultReady"}) {
    if (fact.startsWith(QLatin1String(name)))
      return true;
  }
  return false;
}

qsizetype CountStarting(const QStringList &facts, const QString &prefix) {
  return std::count_if(facts.begin(), facts.end(),
                       [&](const QString &f) { return f.startsWith(prefix); });
}
} // namespace

class TestCycle : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void contactAndSerialNumber();
  void startBeforeContactDropped();
  void startKeptAcrossLostLine_data();
  void startKeptAcrossLostLine();
  void exchangeForResistance_data();
  void exchangeForResistance();
  void exchangeForVoltage();
  void valuesScaled_data();
  void valuesScaled();
  void awaitedAnswer_data();
  void awaitedAnswer();
  void unaskedAnswersDropped_data();
  void unaskedAnswersDropped();
  void twoAnswersInOneRead();
  void lateAnswersWithinAFewTicksCount();
  void splitAnswers();
  void floodKeepsTheNewestBytes_data();
  void floodKeepsTheNewestBytes();
  void flood();
  void outOfRangeValues_data();
  void outOfRangeValues();
  void failedWrite_data();
  void failedWrite();
  void lineChangeForgetsBytesAndQuestions_data();
  void lineChangeForgetsBytesAndQuestions();
  void lineLostAbandonsMeasurement_data();
  void lineLostAbandonsMeasurement();
  void closedPortWritesNothing();
  void nestedTickDoesNothing();
};

void TestCycle::contactAndSerialNumber() {
  Rig r;
  QVERIFY(!r.link.DevConnected);
  // The poll goes out as one write of the whole frame: "~", the letter, twelve "0".
  r.cycle.ReadTimerTimer();
  QCOMPARE(r.line.written, QList<QByteArray>{QByteArray("~&000000000000")});
  r.line.written.clear();
  QCOMPARE(r.TakeFacts(), QStringList());
  // The first "*": the instrument is there, its serial number is asked for
  // (and nothing else goes out in this tick).
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QVERIFY(r.link.DevConnected);
  // "ticked" ends a tick: it comes after everything the tick announced.
  QStringList order;
  QObject::connect(&r.cycle, &MeasurementCycle::serialNumberArrived, &r.cycle,
                   [&] { order << QStringLiteral("serialNumberArrived"); });
  QObject::connect(&r.cycle, &MeasurementCycle::ticked, &r.cycle,
                   [&] { order << QStringLiteral("ticked"); });
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{"serialNumberArrived 4567"});
  QCOMPARE(order, (QStringList{"serialNumberArrived", "ticked"}));
  // Announced once: the next "*" is only a status.
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.ticks.count(), 4);
  QCOMPARE(r.cycle.UnaskedAnswers, 0);
}

void TestCycle::startBeforeContactDropped() {
  // A start requested before the instrument ever answered is dropped at the
  // first contact, also when the port was opened again before that contact.
  for (const bool reopened : {false, true}) {
    Rig r;
    QCOMPARE(r.Tick(), QByteArray("&"));
    r.cycle.RequestStart(MeasureKind::R);
    QVERIFY(r.cycle.StartRequested);
    if (reopened) {
      r.link.ClosePort();
      r.Reopen();
      QCOMPARE(r.Tick(), QByteArray("&"));
    }
    r.TakeFacts();
    QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
    QVERIFY(!r.cycle.StartRequested);
    QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
    QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
    QCOMPARE(r.TakeFacts(), (QStringList{"contacted", "serialNumberArrived 4567"}));
    QVERIFY(!r.cycle.Measuring);
  }
}

void TestCycle::startKeptAcrossLostLine_data() {
  // A start requested after the instrument once answered survives a lost line:
  // it goes out at the first "*" once the instrument answers again, after "y".
  QTest::addColumn<int>("when");
  QTest::addRow("requested while the port was closed") << 0;
  QTest::addRow("requested before the port closed") << 1;
  QTest::addRow("requested after reopening, before the instrument answered") << 2;
  QTest::addRow("requested after a write failed") << 3;
  QTest::addRow("requested again after the lost line abandoned a measurement") << 4;
}

void TestCycle::startKeptAcrossLostLine() {
  QFETCH(int, when);
  Rig r;
  r.Connect();
  switch (when) {
  case 0:
    r.link.ClosePort();
    r.cycle.RequestStart(MeasureKind::R);
    QCOMPARE(r.Tick(), QByteArray());
    r.Reopen();
    break;
  case 1:
    r.cycle.RequestStart(MeasureKind::R);
    r.link.ClosePort();
    r.Reopen();
    break;
  case 2:
    r.link.ClosePort();
    r.Reopen();
    r.cycle.RequestStart(MeasureKind::R);
    break;
  case 3:
    r.line.failWrites = true;
    r.Tick();
    QVERIFY(!r.link.PortOpened);
    r.cycle.RequestStart(MeasureKind::R);
    r.Reopen();
    break;
  default:
    QCOMPARE(r.AskFor('s'), QByteArray("s"));
    r.Tick(Frame('s'));
    r.link.ClosePort();
    QVERIFY(!r.cycle.Measuring);
    r.cycle.RequestStart(MeasureKind::R);
    r.Reopen();
    break;
  }
  r.TakeFacts();
  QVERIFY(r.cycle.StartRequested);
  QCOMPARE(r.Tick(), QByteArray("&")); // the instrument is silent for a tick: still kept
  QVERIFY(r.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("ys"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QVERIFY(!r.cycle.StartRequested);
  // Both answers in one read, each acted on.
  QCOMPARE(r.Tick(Frame('y', "0000004567") + Frame('s')), QByteArray("&"));
  const QStringList facts = r.TakeFacts();
  QCOMPARE(facts.size(), 3);
  QCOMPARE(facts.at(0), QStringLiteral("serialNumberArrived 4567"));
  QVERIFY2(facts.at(1).startsWith(QLatin1String("shiftedToPrevious ")), qPrintable(facts.at(1)));
  QCOMPARE(facts.at(2), QStringLiteral("measurementBegun R"));
  QVERIFY(r.cycle.Measuring);
}

void TestCycle::exchangeForResistance_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<char>("start");
  QTest::addRow("R") << int(MeasureKind::R) << 's';
  QTest::addRow("R+L") << int(MeasureKind::RL) << 't';
}

void TestCycle::exchangeForResistance() {
  QFETCH(int, kind);
  QFETCH(char, start);
  const QString name = KindName(MeasureKind(kind));
  Rig r;
  r.Connect();
  r.clock.now = At(5, 3, 8, 0, 0);
  r.cycle.RequestStart(MeasureKind(kind));
  QCOMPARE(r.Tick(), QByteArray("&")); // the start waits for the instrument's "*"
  QVERIFY(r.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('*')), QByteArray(1, start));
  QVERIFY(!r.cycle.StartRequested);
  QVERIFY(!r.cycle.Measuring); // nothing moves before the answer
  QCOMPARE(r.TakeFacts(), QStringList());

  QCOMPARE(r.Tick(Frame(start)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(),
           (QStringList{"shiftedToPrevious R R=0 I=0 U=0 0:0:0", "measurementBegun " + name}));
  QVERIFY(r.cycle.Measuring);
  QCOMPARE(r.cycle.TekRec.Kind, MeasureKind(kind));
  QCOMPARE(r.Tick(Frame('b')), QByteArray("&")); // busy answers are skipped
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, 0); // a letter that is no answer is not counted

  // The "*" that ends it: the time is taken, the resistance asked for. The
  // result is not whole yet.
  r.clock.now = At(5, 3, 9, 5, 3);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  QCOMPARE(r.TakeFacts(), QStringList{"resultTimed " + name + " R=0 I=0 U=0 9:5:3"});
  QVERIFY(!r.cycle.Measuring);
  QVERIFY(!r.cycle.TekRec.Valid);
  QCOMPARE(r.cycle.Awaiting, 'w');
  QCOMPARE(r.cycle.TekRec.Time.wHour, quint16(9));

  QCOMPARE(r.Tick(Frame('w', "0000012567")), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 12667 12.667 milli"});
  QVERIFY(!r.cycle.TekRec.Valid);
  QCOMPARE(r.cycle.Awaiting, 'v');
  // The current makes it whole: completed and ready at once, valid.
  QCOMPARE(r.Tick(Frame('v', "0000002000")), QByteArray("&"));
  const QString whole = name + " R=12667 I=2001 U=0 9:5:3 valid";
  QCOMPARE(r.TakeFacts(), (QStringList{"currentArrived 2001 2.001 milli",
                                       "measurementCompleted " + whole, "resultReady " + whole}));
  QCOMPARE(r.cycle.Awaiting, '\0');
  const MeasurementRecord &t = r.cycle.TekRec;
  QVERIFY(t.Valid);
  QCOMPARE(t.R, 12.667);
  QCOMPARE(t.RUnit, UnitScale::Milli);
  QCOMPARE(t.I, 2.001);
  QCOMPARE(t.IUnit, UnitScale::Milli);

  // The next start of the kind chosen last; the finished one becomes the
  // previous, and the current record is a result no longer.
  r.cycle.RequestStart();
  QCOMPARE(r.Tick(Frame('*')), QByteArray(1, start));
  QCOMPARE(r.Tick(Frame(start)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious " + whole, "measurementBegun " + name}));
  QCOMPARE(r.cycle.PrevRec.RRaw, 12667);
  QVERIFY(r.cycle.PrevRec.Valid);
  QVERIFY(!r.cycle.TekRec.Valid);
}

void TestCycle::exchangeForVoltage() {
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0001500000");
  r.clock.now = At(5, 3, 14, 5, 3);
  r.cycle.RequestStart(MeasureKind::U);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("#"));
  QCOMPARE(r.TakeFacts(), QStringList()); // no "Идет измерение" for a voltage
  QCOMPARE(r.cycle.Awaiting, '#');
  QCOMPARE(r.Tick(Frame('#', "0000000012")), QByteArray("&"));
  // A voltage leaves the resistance and the current as they were; its record is a result.
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious R R=567 I=1500000 U=0 9:5:3 valid",
                                       "measurementCompleted U R=567 I=1500000 U=12 14:5:3 valid",
                                       "resultReady U R=567 I=1500000 U=12 14:5:3 valid"}));
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.cycle.Awaiting, '\0');
  QVERIFY(r.cycle.TekRec.Valid);
  QCOMPARE(r.cycle.PrevRec.Kind, MeasureKind::R);
  QCOMPARE(r.cycle.PrevRec.IRaw, 1500000);
  // A field with a byte that is not a digit is no voltage (it would decode as
  // -1): the voltage is asked for again, and the next answer is the reading.
  r.cycle.RequestStart();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("#"));
  QCOMPARE(r.Tick(Frame('#', "000000000/")), QByteArray("#"));
  QCOMPARE(r.TakeFacts(), QStringList{"invalidValue #"});
  QCOMPARE(r.cycle.TekRec.U, 12);
  QCOMPARE(r.Tick(Frame('#', "0000000007")), QByteArray("&"));
  QCOMPARE(r.cycle.TekRec.U, 7);
  QCOMPARE(CountStarting(r.TakeFacts(), QStringLiteral("measurementCompleted U")), 1);
}

void TestCycle::valuesScaled_data() {
  QTest::addColumn<char>("letter");
  QTest::addColumn<QByteArray>("field");
  QTest::addColumn<QString>("fact");
  QTest::addRow("w below 1000: micro")
      << 'w' << QByteArray("0000000567") << "resistanceArrived 567 567 micro";
  QTest::addRow("w rounded at its third digit")
      << 'w' << QByteArray("0000012567") << "resistanceArrived 12667 12.667 milli";
  QTest::addRow("w multiple of 10 gets 1 added")
      << 'w' << QByteArray("0000012000") << "resistanceArrived 12001 12.001 milli";
  QTest::addRow("w from 1000000: ohms")
      << 'w' << QByteArray("0001500000") << "resistanceArrived 1500000 1.5 base";
  QTest::addRow("v from 1000: milli")
      << 'v' << QByteArray("0000002000") << "currentArrived 2001 2.001 milli";
}

void TestCycle::valuesScaled() {
  QFETCH(char, letter);
  QFETCH(QByteArray, field);
  QFETCH(QString, fact);
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor(letter), QByteArray(1, letter));
  const MeasurementRecord before = r.cycle.TekRec;
  r.Tick(Frame(letter, field));
  QCOMPARE(r.TakeFacts().value(0), fact);
  // Kept in the current record as announced; the other value is left alone.
  const MeasurementRecord &t = r.cycle.TekRec;
  const bool resistance = letter == 'w';
  QCOMPARE(resistance ? Scaled({t.RRaw, t.R, t.RUnit}) : Scaled({t.IRaw, t.I, t.IUnit}),
           fact.section(' ', 1));
  QCOMPARE(resistance ? t.IRaw : t.RRaw, resistance ? before.IRaw : before.RRaw);
}

void TestCycle::awaitedAnswer_data() {
  // The answer that completes a step ("w", "v" or "#") does not come in the
  // read of the next tick, or comes damaged: it is asked for again instead of
  // the poll, up to kMaxReasks times; at the next tick without it the
  // measurement is abandoned.
  QTest::addColumn<char>("letter");
  QTest::addColumn<int>("misses");
  QTest::addColumn<QByteArray>("damage"); // what arrives at each miss; empty: nothing
  constexpr int most = MeasurementCycle::kMaxReasks;
  QTest::addRow("w missing once") << 'w' << 1 << QByteArray();
  QTest::addRow("w missing at every re-ask but the last") << 'w' << most << QByteArray();
  QTest::addRow("w missing for good") << 'w' << most + 1 << QByteArray();
  QTest::addRow("v missing once") << 'v' << 1 << QByteArray();
  QTest::addRow("v missing for good") << 'v' << most + 1 << QByteArray();
  QTest::addRow("# missing once") << '#' << 1 << QByteArray();
  QTest::addRow("# missing at every re-ask but the last") << '#' << most << QByteArray();
  QTest::addRow("# missing for good") << '#' << most + 1 << QByteArray();
  QTest::addRow("w out of range once") << 'w' << 1 << QByteArray("2147483648");
  QTest::addRow("v with a letter inside, twice") << 'v' << 2 << QByteArray("00001X2567");
  QTest::addRow("w with a letter inside for good") << 'w' << most + 1 << QByteArray("00001X2567");
  QTest::addRow("# not digits for good") << '#' << most + 1 << QByteArray("000000000/");
}

void TestCycle::awaitedAnswer() {
  QFETCH(char, letter);
  QFETCH(int, misses);
  QFETCH(QByteArray, damage);
  const QByteArray asked(1, letter);
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0001500000"); // a whole result before
  QCOMPARE(r.AskFor(letter), asked);
  const QString tek = Rec(r.cycle.TekRec), prev = Rec(r.cycle.PrevRec);
  QStringList all;
  for (int miss = 1; miss <= misses; ++miss) {
    const QByteArray wrote = r.Tick(damage.isEmpty() ? QByteArray() : Frame(letter, damage));
    QStringList expected;
    if (!damage.isEmpty())
      expected << QStringLiteral("invalidValue %1").arg(QLatin1Char(letter));
    if (miss <= MeasurementCycle::kMaxReasks) {
      QCOMPARE(wrote, asked); // asked again, and no poll
      QCOMPARE(r.cycle.Reasks, miss);
      QCOMPARE(r.cycle.Awaiting, letter);
    } else {
      QCOMPARE(wrote, QByteArray("&"));
      expected << QStringLiteral("measurementAbandoned NoAnswer");
    }
    const QStringList facts = r.TakeFacts();
    QCOMPARE(facts, expected);
    all << facts;
    QCOMPARE(Rec(r.cycle.TekRec), tek); // nothing of a damaged field is stored
  }
  const int unasked = r.cycle.UnaskedAnswers;
  if (misses > MeasurementCycle::kMaxReasks) {
    QVERIFY(!r.cycle.Measuring);
    QCOMPARE(r.cycle.Awaiting, '\0');
    QCOMPARE(r.cycle.Reasks, 0);
    // Nothing of it is kept: an R record stays not valid; a voltage never
    // replaced the record before it.
    QCOMPARE(Rec(r.cycle.TekRec), tek);
    QCOMPARE(Rec(r.cycle.PrevRec), prev);
    if (letter != '#')
      QVERIFY(!r.cycle.TekRec.Valid);
    // The answer to the last re-ask comes too late; the next "*" ends nothing.
    QCOMPARE(r.Tick(Frame(letter, "0000000300")), QByteArray("&"));
    QCOMPARE(r.cycle.UnaskedAnswers, unasked + 1);
    QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
    QCOMPARE(r.TakeFacts(), QStringList());
    QCOMPARE(Rec(r.cycle.TekRec), tek);
    return;
  }
  // The answer arrives: the step goes on as if it had come at once.
  r.Tick(Frame(letter, "0000000300"));
  all << r.TakeFacts();
  QCOMPARE(r.cycle.Reasks, 0);
  // The answer to an earlier asking comes after it, with another value: it
  // answers nothing asked any more.
  const QByteArray afterDuplicate = letter == 'w' ? QByteArray("v") : QByteArray("&");
  QCOMPARE(r.Tick(Frame(letter, "0000000999")), afterDuplicate);
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, unasked + 1);
  if (letter == 'w') {
    QCOMPARE(r.cycle.TekRec.RRaw, 300);
    r.Tick(Frame('v', "0000000400"));
    all << r.TakeFacts();
  }
  const MeasurementRecord &t = r.cycle.TekRec;
  QVERIFY(t.Valid);
  QCOMPARE(r.cycle.Awaiting, '\0');
  QCOMPARE(letter == '#' ? t.U : letter == 'v' ? t.IRaw : t.RRaw, 300);
  QCOMPARE(CountStarting(all, QStringLiteral("measurementCompleted ")), 1);
  QCOMPARE(all.filter(QStringLiteral("measurementCompleted ")).value(0),
           "measurementCompleted " + Rec(t));
  QCOMPARE(CountStarting(all, QStringLiteral("resultReady ")), 1);
  QCOMPARE(CountStarting(all, QStringLiteral("measurementAbandoned")), 0);
}

void TestCycle::unaskedAnswersDropped_data() {
  // An answer to a command that was not sent in this tick or the one before
  // is dropped and counted: no fact, no change, no command of its own.
  QTest::addColumn<QByteArray>("context"); // the commands just sent, the last first
  QTest::addColumn<char>("letter");
  QTest::addColumn<QByteArray>("wrote"); // by the tick the answer arrives in
  struct Context {
    const char *name;
    QByteArray asked, letters, wrote;
  };
  const Context contexts[] = {
      {"a poll out", "&", "stwv#y", "&"},
      {"a start out", "s", "*twv#y", "&"},
      {"the resistance awaited", "w", "*stv#y", "w"},
      {"the current awaited", "v", "*stw#y", "v"},
      {"the voltage awaited", "#", "*stwvy", "#"},
      {"the serial number asked", "y", "*stwv#", "&"},
      // Later than the few ticks an answer is waited for: noise.
      {"a start too late", "&s", "s", "&"},
      {"a serial number too late", "&y", "y", "&"},
      // A voltage start requested while the instrument measured goes out at
      // the "*" that ends the measurement, with the question for its
      // resistance: the answer to "#" is then not the one awaited.
      {"a voltage asked along with the resistance", "#w", "#", "w"},
  };
  for (const Context &c : contexts) {
    for (const char letter : c.letters)
      QTest::addRow("%s, \"%c\" arrives", c.name, letter) << c.asked << letter << c.wrote;
  }
}

void TestCycle::unaskedAnswersDropped() {
  QFETCH(QByteArray, context);
  QFETCH(char, letter);
  QFETCH(QByteArray, wrote);
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0001500000");
  if (context == "#w") {
    QCOMPARE(r.AskFor('s'), QByteArray("s"));
    r.Tick(Frame('s'));
    r.cycle.RequestStart(MeasureKind::U);
    QCOMPARE(r.Tick(Frame('*')), context);
    r.TakeFacts();
  } else {
    const char asked = context.back();
    if (asked != '&')
      QCOMPARE(r.AskFor(asked), QByteArray(1, asked));
    if (context.size() > 1) {
      for (quint64 i = 0; i < MeasurementCycle::kAnswerTicks; ++i)
        QCOMPARE(r.Tick(), QByteArray("&")); // the answer did not come in time
    }
  }
  // A start waits, so that a "*" acted on would send it.
  if (letter == '*')
    r.cycle.RequestStart(MeasureKind::RL);
  const QString state = r.State();
  const int unasked = r.cycle.UnaskedAnswers;
  const int reasks = r.cycle.Reasks;
  QCOMPARE(r.Tick(Frame(letter, "0000000123")), wrote);
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, unasked + 1);
  QCOMPARE(r.State(), state);
  QCOMPARE(r.cycle.Reasks, reasks + (wrote == "&" ? 0 : 1)); // an awaited answer is still missing
}

// A slow line: an answer a few ticks after its question is still its answer
// (once), the start and the serial number are not lost.
void TestCycle::lateAnswersWithinAFewTicksCount() {
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor('s'), QByteArray("s"));
  for (int i = 0; i < 3; ++i)
    QCOMPARE(r.Tick(), QByteArray("&"));
  r.Tick(Frame('s'));
  QVERIFY(r.cycle.Measuring);
  QCOMPARE(r.TakeFacts().value(1), QStringLiteral("measurementBegun R"));
  const int unasked = r.cycle.UnaskedAnswers;
  r.Tick(Frame('s')); // a second answer to the one start is noise
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, unasked + 1);
}

void TestCycle::twoAnswersInOneRead() {
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  // "w" then "v": the "v" asked for at the "w" is answered in the same read;
  // both handled in order within the tick; "v" was sent, so no poll.
  QCOMPARE(r.Tick(Frame('w', "0000001000") + Frame('v', "0000000005")), QByteArray("v"));
  QCOMPARE(r.TakeFacts(),
           (QStringList{"resistanceArrived 1001 1.001 milli", "currentArrived 5 5 micro",
                        "measurementCompleted R R=1001 I=5 U=0 9:5:3 valid",
                        "resultReady R R=1001 I=5 U=0 9:5:3 valid"}));
  // The serial number and the start's answer in one read: a start requested
  // while the port was closed goes out with "y" at the first "*".
  r.link.ClosePort();
  r.cycle.RequestStart(MeasureKind::R);
  r.Reopen();
  QCOMPARE(r.Tick(), QByteArray("&"));
  r.TakeFacts();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("ys"));
  QCOMPARE(r.Tick(Frame('y', "0000000042") + Frame('s')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(),
           (QStringList{"contacted", "serialNumberArrived 42",
                        "shiftedToPrevious R R=1001 I=5 U=0 9:5:3 valid", "measurementBegun R"}));
}

void TestCycle::splitAnswers() {
  Rig r;
  r.Connect();
  // Split over two reads: acted on once, when whole. The poll goes out again
  // meanwhile, so the "*" answers a question.
  r.cycle.RequestStart(MeasureKind::R);
  const QByteArray star = Frame('*');
  QCOMPARE(r.Tick(star.left(5)), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), star.left(5));
  QVERIFY(r.cycle.StartRequested);
  QCOMPARE(r.Tick(star.mid(5)), QByteArray("s"));
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  r.TakeFacts();
  // An awaited answer split over two reads is waited for (not asked again)
  // while half of it is here, and acted on once when whole.
  const QByteArray w = Frame('w', "0000000100");
  QCOMPARE(r.Tick(w.left(5)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.RxBuf.Bytes(), w.left(5));
  QCOMPARE(r.Tick(w.mid(5)), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 100 100 micro"});
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  // A "~" as the last byte received waits for the rest; the junk before it goes.
  QCOMPARE(r.Tick("junk~"), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), QByteArray("~"));
  QCOMPARE(r.Tick(Frame('v', "0000000300").mid(1)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"currentArrived 300 300 micro",
                                       "measurementCompleted R R=100 I=300 U=0 9:5:3 valid",
                                       "resultReady R R=100 I=300 U=0 9:5:3 valid"}));
  // A whole frame ahead of half a frame: acted on once, the half waits.
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  const QByteArray v = Frame('v', "0000000300");
  QCOMPARE(r.Tick(Frame('w', "0000000250") + v.left(6)), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 250 250 micro"});
  QCOMPARE(r.cycle.RxBuf.Bytes(), v.left(6));
  QCOMPARE(r.Tick(v.mid(6)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"currentArrived 300 300 micro",
                                       "measurementCompleted R R=250 I=300 U=0 9:5:3 valid",
                                       "resultReady R R=250 I=300 U=0 9:5:3 valid"}));
  // The same with the end of a measurement ahead of half a frame: it is timed
  // and "w" goes out once.
  QCOMPARE(r.AskFor('s'), QByteArray("s"));
  r.Tick(Frame('s'));
  r.TakeFacts();
  QCOMPARE(r.Tick(Frame('*') + "~b"), QByteArray("w"));
  QCOMPARE(r.Tick("0000000000" + Frame('w', "0000000250")), QByteArray("v"));
  QCOMPARE(r.TakeFacts(),
           (QStringList{"resultTimed R R=250 I=300 U=0 9:5:3", "resistanceArrived 250 250 micro"}));
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
}

void TestCycle::floodKeepsTheNewestBytes_data() {
  // A "*" frame in a read of kilobytes, with a start waiting for it; the
  // buffer keeps the newest 1023 bytes.
  QTest::addColumn<QByteArray>("before"); // received by the tick before, still pending
  QTest::addColumn<QByteArray>("arrived");
  QTest::addColumn<bool>("acted");
  const QByteArray star = Frame('*');
  const QByteArray noise(5000, 'z');
  QTest::addRow("frame starts 1023 bytes from the end: kept")
      << QByteArray() << noise + star + QByteArray(1011, 'z') << true;
  QTest::addRow("frame starts 1024 bytes from the end: its \"~\" dropped")
      << QByteArray() << noise + star + QByteArray(1012, 'z') << false;
  QTest::addRow("bytes pending from before are the oldest: kept")
      << star.left(4) << star.mid(4) + QByteArray(1011, 'z') << true;
  QTest::addRow("bytes pending from before are the oldest: dropped")
      << star.left(4) << star.mid(4) + QByteArray(1012, 'z') << false;
}

void TestCycle::floodKeepsTheNewestBytes() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, arrived);
  QFETCH(bool, acted);
  Rig r;
  r.Connect();
  r.cycle.RequestStart(MeasureKind::R);
  if (!before.isEmpty()) {
    QCOMPARE(r.Tick(before), QByteArray("&"));
    QCOMPARE(r.cycle.RxBuf.Bytes(), before);
  }
  QCOMPARE(r.Tick(arrived), acted ? QByteArray("s") : QByteArray("&"));
  QCOMPARE(r.cycle.StartRequested, !acted);
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.cycle.UnaskedAnswers, 0);
}

void TestCycle::flood() {
  Rig r;
  r.Connect();
  // Six kilobytes of noise with a frame at each end, in one read: the frame at
  // the start is gone with the oldest bytes (never scanned, so not counted),
  // the frame at the end is acted on once.
  const QByteArray noise = (Frame('q') + "gg").repeated(450);
  r.cycle.RequestStart(MeasureKind::R);
  QCOMPARE(r.Tick(Frame('y', "0000000001") + noise + Frame('*')), QByteArray("s"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.cycle.UnaskedAnswers, 0);
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(),
           (QStringList{"shiftedToPrevious R R=0 I=0 U=0 0:0:0", "measurementBegun R"}));
  // A flood ending in half a frame keeps that half for the next read.
  const QByteArray star = Frame('*');
  QCOMPARE(r.Tick(QByteArray(5000, 'z') + star.left(7)), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), star.left(7));
  QCOMPARE(r.Tick(star.mid(7)), QByteArray("w"));
  QCOMPARE(r.TakeFacts(), QStringList{"resultTimed R R=0 I=0 U=0 9:5:3"});
  // A flood of frames that look like answers, around the one awaited (before
  // it a "v", after it a "w"): each is dropped and counted, only the awaited
  // one is acted on.
  auto lookalikes = [](char value) {
    return (Frame('s') + Frame(value, "0000000777") + Frame('*') + Frame('y', "0000000001") +
            Frame('#', "0000000009"))
        .repeated(8);
  };
  QCOMPARE(r.Tick(lookalikes('v') + Frame('w', "0000000250") + lookalikes('w')), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 250 250 micro"});
  QCOMPARE(r.cycle.UnaskedAnswers, 2 * 40);
  QCOMPARE(r.cycle.TekRec.RRaw, 250);
  QVERIFY(!r.cycle.Measuring);
}

void TestCycle::outOfRangeValues_data() {
  QTest::addColumn<char>("letter");
  QTest::addColumn<QByteArray>("field");
  QTest::addRow("w just beyond") << 'w' << QByteArray("2147483648");
  QTest::addRow("w rounded beyond") << 'w' << QByteArray("2147500000");
  QTest::addRow("v largest") << 'v' << QByteArray("9999999999");
  QTest::addRow("# would wrap negative") << '#' << QByteArray("4294967295");
  QTest::addRow("y would wrap") << 'y' << QByteArray("4294971863");
  QTest::addRow("w non-digits far below") << 'w' << QByteArray(10, '\0');
  QTest::addRow("y non-digits far above") << 'y' << QByteArray(10, '\xff');
  QTest::addRow("w a letter among digits") << 'w' << QByteArray("00001X2567");
  QTest::addRow("v a space among digits") << 'v' << QByteArray("0000 12567");
  QTest::addRow("# a byte just below \"0\"") << '#' << QByteArray("000000000/");
}

void TestCycle::outOfRangeValues() {
  // Such a frame is not acted on: nothing stored, nothing shifted; only the
  // fact that it came. An awaited value counts as not come: asked for again.
  QFETCH(char, letter);
  QFETCH(QByteArray, field);
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0000000100");
  QCOMPARE(r.AskFor(letter), QByteArray(1, letter));
  const bool awaited = letter != 'y';
  const QString state = r.State();
  const int unasked = r.cycle.UnaskedAnswers;
  QCOMPARE(r.Tick(Frame(letter, field)), awaited ? QByteArray(1, letter) : QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{QStringLiteral("invalidValue %1").arg(QLatin1Char(letter))});
  QCOMPARE(r.State(), state);
  QCOMPARE(r.cycle.UnaskedAnswers, unasked); // it was asked for: not noise
  if (awaited) {
    // The value asked for again arrives whole.
    r.Tick(Frame(letter, "0000000012"));
    QCOMPARE(letter == 'w'   ? r.cycle.TekRec.RRaw
             : letter == 'v' ? r.cycle.TekRec.IRaw
                             : r.cycle.TekRec.U,
             12);
    QCOMPARE(r.cycle.Awaiting, letter == 'w' ? 'v' : '\0');
  }
  // The largest 32-bit value is still a reading; a "*" ignores its field.
  r.link.ClosePort();
  r.Reopen();
  r.Tick();
  r.TakeFacts();
  QCOMPARE(r.Tick(Frame('*', "9999999999")), QByteArray("y"));
  QCOMPARE(r.Tick(Frame('y', "2147483647")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"contacted", "serialNumberArrived 2147483647"}));
}

void TestCycle::failedWrite_data() {
  // The write of a command fails: the port is closed before the line's failure
  // is announced, nothing after the failed command is acted on, and a
  // measurement in progress is abandoned at once: it never completes from
  // what the reopened line says.
  QTest::addColumn<QByteArray>("stage"); // "" connected and idle, "-" before contact,
                                         // "s" measuring, "w" the resistance awaited
  QTest::addColumn<QByteArray>("arrived");
  QTest::addColumn<QStringList>("facts"); // without the values announced
  const QStringList failed{"closed", "lineFailed"};
  const QString lost = QStringLiteral("measurementAbandoned LineLost");
  QTest::addRow("the poll") << QByteArray() << QByteArray() << failed;
  QTest::addRow("the poll while measuring")
      << QByteArray("s") << Frame('b') << QStringList{lost, "closed", "lineFailed"};
  QTest::addRow("\"y\" at first contact")
      << QByteArray("-") << Frame('*') << QStringList{"contacted", "closed", "lineFailed"};
  QTest::addRow("\"w\" at the end of a measurement")
      << QByteArray("s") << Frame('*')
      << QStringList{"resultTimed R R=0 I=0 U=0 9:5:3", lost, "closed", "lineFailed"};
  QTest::addRow("\"v\": the frames after it are not acted on")
      << QByteArray("w") << Frame('w', "0000000005") + Frame('*') + Frame('y', "0000000009")
      << QStringList{lost, "closed", "lineFailed"};
}

void TestCycle::failedWrite() {
  QFETCH(QByteArray, stage);
  QFETCH(QByteArray, arrived);
  QFETCH(QStringList, facts);
  Rig r;
  if (stage == "-") {
    r.Tick();
  } else {
    r.Connect();
    if (stage == "s") {
      r.AskFor('s');
      r.Tick(Frame('s'));
      QVERIFY(r.cycle.Measuring);
    } else if (stage == "w") {
      r.AskFor('w');
    }
  }
  r.TakeFacts();
  r.line.failWrites = true;
  r.Tick(arrived);
  const QStringList all = r.TakeFacts();
  QStringList seen = all;
  seen.removeIf([](const QString &f) {
    return f.startsWith(QLatin1String("resistanceArrived")) ||
           f.startsWith(QLatin1String("currentArrived"));
  });
  QCOMPARE(seen, facts);
  // Nothing of the abandoned measurement is announced after it was abandoned.
  const qsizetype abandonedAt = all.indexOf(QStringLiteral("measurementAbandoned LineLost"));
  if (abandonedAt >= 0) {
    QVERIFY2(std::none_of(all.begin() + abandonedAt, all.end(), IsMeasurementFact),
             qPrintable(all.join(QStringLiteral(", "))));
  }
  QVERIFY(!r.link.PortOpened);
  QVERIFY(!r.line.opened);
  QVERIFY(!r.link.DevConnected);
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.cycle.Awaiting, '\0');
  QVERIFY(!r.cycle.TekRec.Valid);
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  // Closed now: the next tick writes nothing and fails no more.
  QCOMPARE(r.Tick(), QByteArray());
  QCOMPARE(r.TakeFacts(), QStringList{"sentWithoutPort"});
  // Reopened: the poll asks, the instrument is announced anew, and nothing of
  // the lost measurement goes on.
  r.Reopen();
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.cycle.Awaiting, '\0');
}

void TestCycle::lineChangeForgetsBytesAndQuestions_data() {
  // Bytes received and questions asked on a port that was closed or opened
  // again are forgotten: half a frame from the old port never joins the new
  // port's bytes, and an answer to a question the old port carried is not one.
  QTest::addColumn<int>("how");
  QTest::addRow("closed and opened again") << 0;
  QTest::addRow("opened again while open") << 1;
  QTest::addRow("a write failed, then opened again") << 2;
}

void TestCycle::lineChangeForgetsBytesAndQuestions() {
  QFETCH(int, how);
  Rig r;
  r.Connect();
  auto changeLine = [&] {
    if (how == 0)
      r.link.ClosePort();
    if (how == 2) {
      r.line.failWrites = true;
      r.Tick();
      QVERIFY(!r.link.PortOpened);
    }
    r.Reopen();
    r.TakeFacts();
  };
  // Half a "w" frame, then a new line whose first answer is a "*": glued, the
  // "*" would be read as the field of a "w".
  QCOMPARE(r.Tick("~w00"), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), QByteArray("~w00"));
  changeLine();
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QCOMPARE(r.cycle.UnaskedAnswers, 0);
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  // A start sent on the old line: its answer on the new line starts nothing.
  QCOMPARE(r.AskFor('s'), QByteArray("s"));
  changeLine();
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, 1);
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
}

void TestCycle::lineLostAbandonsMeasurement_data() {
  // A measurement in progress when the port closes is abandoned at once; what
  // the reopened line says never completes it.
  QTest::addColumn<char>("stage"); // "s" measuring, or the answer awaited
  QTest::addColumn<bool>("writeFails");
  for (const char stage : QByteArray("swv#")) {
    for (const bool writeFails : {false, true}) {
      QTest::addRow("%s, %s",
                    stage == 's' ? "measuring"
                    : stage == '#'
                        ? "the voltage awaited"
                        : (stage == 'w' ? "the resistance awaited" : "the current awaited"),
                    writeFails ? "a write fails" : "the port is closed")
          << stage << writeFails;
    }
  }
}

void TestCycle::lineLostAbandonsMeasurement() {
  QFETCH(char, stage);
  QFETCH(bool, writeFails);
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0001500000");
  if (stage == 's') {
    QCOMPARE(r.AskFor('s'), QByteArray("s"));
    r.Tick(Frame('s'));
    r.TakeFacts();
    QVERIFY(r.cycle.Measuring);
  } else {
    QCOMPARE(r.AskFor(stage), QByteArray(1, stage));
  }
  const QString tek = Rec(r.cycle.TekRec), prev = Rec(r.cycle.PrevRec);
  QStringList expected{"measurementAbandoned LineLost", "closed"};
  if (writeFails) {
    r.line.failWrites = true;
    r.Tick(); // the poll or the asking again fails
    expected << QStringLiteral("lineFailed");
  } else {
    r.link.ClosePort();
  }
  QCOMPARE(r.TakeFacts(), expected);
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.cycle.Awaiting, '\0');
  QCOMPARE(r.cycle.Reasks, 0);
  QCOMPARE(Rec(r.cycle.TekRec), tek);
  QCOMPARE(Rec(r.cycle.PrevRec), prev);
  if (stage != '#')
    QVERIFY(!r.cycle.TekRec.Valid);
  // The line is back: the instrument is announced, and what it still owed the
  // old line (the "*" that ends the measurement, or the value) is no answer.
  r.Reopen();
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  const char owed = stage == 's' ? '*' : stage;
  const int unasked = r.cycle.UnaskedAnswers;
  QCOMPARE(r.Tick(Frame('y', "0000004567") + Frame(owed, "0000000300")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"contacted", "serialNumberArrived 4567"}));
  QCOMPARE(r.cycle.UnaskedAnswers, unasked + 1);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(Rec(r.cycle.TekRec), tek);
  QVERIFY(!r.cycle.StartRequested);
}

void TestCycle::closedPortWritesNothing() {
  Rig r;
  r.Connect();
  r.link.ClosePort();
  QCOMPARE(r.TakeFacts(), QStringList{"closed"});
  const int reads = r.line.reads;
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(r.Tick(Frame('*')), QByteArray());
    QCOMPARE(r.TakeFacts(), QStringList{"sentWithoutPort"});
  }
  QCOMPARE(r.line.reads, reads); // a closed port is not read either
  QCOMPARE(r.ticks.count(), 3 + 3);
  QVERIFY(!r.link.DevConnected);
  // A link that never had a port.
  FakeLine line;
  ManualClock clock;
  SerialLink never([&line] { return std::make_unique<FakePort>(line); });
  MeasurementCycle cycle(never, clock);
  QSignalSpy without(&cycle, &MeasurementCycle::sentWithoutPort);
  QSignalSpy failed(&cycle, &MeasurementCycle::lineFailed);
  cycle.RequestStart(MeasureKind::U);
  cycle.ReadTimerTimer();
  cycle.SendCommand('#');
  QCOMPARE(without.count(), 2);
  QCOMPARE(failed.count(), 0);
  QCOMPARE(line.written, QList<QByteArray>{});
  QCOMPARE(line.reads, 0);
}

void TestCycle::nestedTickDoesNothing() {
  // A message box opened inside a tick (the window's answer to lineFailed)
  // keeps the event loop, and the poll timer, running. The ticks that fire
  // meanwhile must not touch the port, the buffer or the records.
  Rig r;
  r.Connect();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &r.cycle, &MeasurementCycle::ReadTimerTimer);
  QCOMPARE(r.Tick(Frame('*').left(4)), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), Frame('*').left(4));
  r.TakeFacts();
  bool boxOpened = false, inTickAtBox = false;
  int fired = 0, nestedTicks = -1, nestedReads = -1;
  QByteArray nestedWritten;
  QStringList nestedFacts;
  QObject::connect(&r.cycle, &MeasurementCycle::lineFailed, &r.cycle, [&] {
    if (boxOpened)
      return;
    boxOpened = true;
    inTickAtBox = r.cycle.InTick();
    const QStringList factsBefore = r.TakeFacts();
    // The operator has the port back already: a nested tick would read and act.
    r.Reopen();
    r.line.incoming = Frame('*').mid(4) + Frame('*');
    const int reads = r.line.reads;
    const qsizetype ticksBefore = r.ticks.count();
    QSignalSpy timeouts(&poll, &QTimer::timeout);
    poll.start(0);
    static_cast<void>(QTest::qWaitFor([&] { return timeouts.count() >= 3; }, 10000));
    poll.stop();
    fired = int(timeouts.count());
    nestedTicks = int(r.ticks.count() - ticksBefore);
    nestedReads = r.line.reads - reads;
    nestedWritten = r.line.TakeLetters();
    nestedFacts = r.TakeFacts();
    r.facts = factsBefore;
  });
  r.line.failWrites = true;
  r.cycle.ReadTimerTimer(); // the poll fails: the "box" opens inside this tick
  QVERIFY(boxOpened);
  QVERIFY(inTickAtBox);
  QVERIFY2(fired >= 3, "the poll timer did not fire while the box was open");
  QCOMPARE(nestedTicks, 0);
  QCOMPARE(nestedReads, 0);
  QCOMPARE(nestedWritten, QByteArray());
  QCOMPARE(nestedFacts, QStringList());
  QVERIFY(!r.cycle.InTick());
  QCOMPARE(r.TakeFacts(), (QStringList{"closed", "lineFailed"}));
  // The half frame went with the old line, and nothing was read since.
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  // The next tick takes what the new line holds: the old frame's tail is
  // junk, and the "*" answers nothing asked on the new line.
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.UnaskedAnswers, 1);
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
}

QTEST_GUILESS_MAIN(TestCycle)
#include "tst_cycle.moc"
