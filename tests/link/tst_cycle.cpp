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
  // First contact and the serial number; the log starts afresh.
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
    QObject::connect(c, &MeasurementCycle::serialNumberArrived, c, [log](qint32 n) {
      log(QStringLiteral("serialNumberArrived %1").arg(n));
    });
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
  }
};
} // namespace

class TestCycle : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void contactAndSerialNumber();
  void startBeforeContactDropped();
  void exchangeForResistance_data();
  void exchangeForResistance();
  void exchangeForVoltage();
  void valuesScaled_data();
  void valuesScaled();
  void twoAnswersInOneRead();
  void splitAnswers();
  void floodKeepsTheNewestBytes_data();
  void floodKeepsTheNewestBytes();
  void flood();
  void outOfRangeValues_data();
  void outOfRangeValues();
  void failedWrite_data();
  void failedWrite();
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
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{"serialNumberArrived 4567"});
  // Announced once: the next "*" is only a status.
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.ticks.count(), 4);
  // "ticked" ends a tick: it comes after everything the tick announced.
  QStringList order;
  QObject::connect(&r.cycle, &MeasurementCycle::serialNumberArrived, &r.cycle,
                   [&] { order << QStringLiteral("serialNumberArrived"); });
  QObject::connect(&r.cycle, &MeasurementCycle::ticked, &r.cycle,
                   [&] { order << QStringLiteral("ticked"); });
  r.Tick(Frame('y', "0000000042"));
  QCOMPARE(order, (QStringList{"serialNumberArrived", "ticked"}));
}

void TestCycle::startBeforeContactDropped() {
  Rig r;
  r.Tick();
  r.cycle.RequestStart(MeasureKind::R);
  QVERIFY(r.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QVERIFY(!r.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QVERIFY(!r.cycle.Measuring);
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

  // The "*" that ends it: the time is taken, the resistance asked for.
  r.clock.now = At(5, 3, 9, 5, 3);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  const QString timed = name + " R=0 I=0 U=0 9:5:3 valid";
  QCOMPARE(r.TakeFacts(), (QStringList{"resultTimed " + timed, "measurementCompleted " + timed}));
  QVERIFY(!r.cycle.Measuring);
  QVERIFY(r.cycle.TekRec.Valid);
  QCOMPARE(r.cycle.TekRec.Time.wHour, quint16(9));

  QCOMPARE(r.Tick(Frame('w', "0000012567")), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 12667 12.667 milli"});
  QCOMPARE(r.Tick(Frame('v', "0000002000")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"currentArrived 2001 2.001 milli",
                                       "resultReady " + name + " R=12667 I=2001 U=0 9:5:3 valid"}));
  const MeasurementRecord &t = r.cycle.TekRec;
  QCOMPARE(t.R, 12.667);
  QCOMPARE(t.RUnit, UnitScale::Milli);
  QCOMPARE(t.I, 2.001);
  QCOMPARE(t.IUnit, UnitScale::Milli);

  // The next start of the kind chosen last; the finished one becomes the previous.
  r.cycle.RequestStart();
  QCOMPARE(r.Tick(Frame('*')), QByteArray(1, start));
  QCOMPARE(r.Tick(Frame(start)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious " + name +
                                           " R=12667 I=2001 U=0 9:5:3 valid",
                                       "measurementBegun " + name}));
  QCOMPARE(r.cycle.PrevRec.RRaw, 12667);
  QVERIFY(r.cycle.PrevRec.Valid);
}

void TestCycle::exchangeForVoltage() {
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0001500000");
  r.clock.now = At(5, 3, 14, 5, 3);
  r.cycle.RequestStart(MeasureKind::U);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("#"));
  QCOMPARE(r.TakeFacts(), QStringList()); // no "Идет измерение" for a voltage
  QCOMPARE(r.Tick(Frame('#', "0000000012")), QByteArray("&"));
  // A voltage leaves the resistance, the current and Valid as they were.
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious R R=567 I=1500000 U=0 9:5:3 valid",
                                       "measurementCompleted U R=567 I=1500000 U=12 14:5:3 valid",
                                       "resultReady U R=567 I=1500000 U=12 14:5:3 valid"}));
  QVERIFY(!r.cycle.Measuring);
  QCOMPARE(r.cycle.PrevRec.Kind, MeasureKind::R);
  QCOMPARE(r.cycle.PrevRec.IRaw, 1500000);
  // A negative voltage is a reading like any other.
  r.cycle.RequestStart();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("#"));
  r.Tick(Frame('#', "000000000/"));
  QCOMPARE(r.cycle.TekRec.U, -1);
}

void TestCycle::valuesScaled_data() {
  QTest::addColumn<char>("letter");
  QTest::addColumn<QByteArray>("field");
  QTest::addColumn<QString>("fact");
  QTest::addRow("w below 1000: micro") << 'w' << QByteArray("0000000567")
                                       << "resistanceArrived 567 567 micro";
  QTest::addRow("w rounded at its third digit")
      << 'w' << QByteArray("0000012567") << "resistanceArrived 12667 12.667 milli";
  QTest::addRow("w multiple of 10 gets 1 added")
      << 'w' << QByteArray("0000012000") << "resistanceArrived 12001 12.001 milli";
  QTest::addRow("w from 1000000: ohms") << 'w' << QByteArray("0001500000")
                                        << "resistanceArrived 1500000 1.5 base";
  QTest::addRow("v from 1000: milli") << 'v' << QByteArray("0000002000")
                                      << "currentArrived 2001 2.001 milli";
}

void TestCycle::valuesScaled() {
  QFETCH(char, letter);
  QFETCH(QByteArray, field);
  QFETCH(QString, fact);
  Rig r;
  r.Connect();
  r.Tick(Frame(letter, field));
  QCOMPARE(r.TakeFacts().value(0), fact);
  // Kept in the current record as announced; the other value is left alone.
  const MeasurementRecord &t = r.cycle.TekRec;
  const bool resistance = letter == 'w';
  QCOMPARE(resistance ? Scaled({t.RRaw, t.R, t.RUnit}) : Scaled({t.IRaw, t.I, t.IUnit}),
           fact.section(' ', 1));
  QCOMPARE(resistance ? t.IRaw : t.RRaw, 0);
}

void TestCycle::twoAnswersInOneRead() {
  Rig r;
  r.Connect();
  // "w" then "v": both handled in order within the tick; "v" was sent, so no poll.
  QCOMPARE(r.Tick(Frame('w', "0000001000") + Frame('v', "0000000005")), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), (QStringList{"resistanceArrived 1001 1.001 milli",
                                       "currentArrived 5 5 micro",
                                       "resultReady R R=1001 I=5 U=0 0:0:0"}));
  // The start's answer and the end of the measurement in one read.
  r.cycle.RequestStart(MeasureKind::R);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("s"));
  QCOMPARE(r.Tick(Frame('s') + Frame('*')), QByteArray("w"));
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious R R=1001 I=5 U=0 0:0:0",
                                       "measurementBegun R",
                                       "resultTimed R R=1001 I=5 U=0 9:5:3 valid",
                                       "measurementCompleted R R=1001 I=5 U=0 9:5:3 valid"}));
  // A port reopened while measuring: one "*" announces the instrument, asks its
  // serial number, then ends the measurement.
  r.cycle.Measuring = true;
  r.link.ClosePort();
  r.Reopen();
  r.TakeFacts();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("yw"));
  QCOMPARE(r.TakeFacts(), (QStringList{"contacted", "resultTimed R R=1001 I=5 U=0 9:5:3 valid",
                                       "measurementCompleted R R=1001 I=5 U=0 9:5:3 valid"}));
}

void TestCycle::splitAnswers() {
  Rig r;
  r.Connect();
  // Split over two reads: acted on once, when whole.
  const QByteArray y = Frame('y', "0000000042");
  QCOMPARE(r.Tick(y.left(5)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.RxBuf.Bytes(), y.left(5));
  QCOMPARE(r.Tick(y.mid(5)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{"serialNumberArrived 42"});
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  // A "~" as the last byte received waits for the rest; the junk before it goes.
  QCOMPARE(r.Tick("junk~"), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), QByteArray("~"));
  QCOMPARE(r.Tick(Frame('w', "0000000100").mid(1)), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 100 100 micro"});
  // A whole frame ahead of half a frame: acted on once, the half waits.
  const QByteArray v = Frame('v', "0000000300");
  QCOMPARE(r.Tick(Frame('w', "0000000250") + v.left(6)), QByteArray("v"));
  QCOMPARE(r.TakeFacts(), QStringList{"resistanceArrived 250 250 micro"});
  QCOMPARE(r.cycle.RxBuf.Bytes(), v.left(6));
  QCOMPARE(r.Tick(v.mid(6)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"currentArrived 300 300 micro",
                                       "resultReady R R=250 I=300 U=0 0:0:0"}));
  // The same with a completion ahead of half a frame: "w" goes out once.
  r.cycle.RequestStart(MeasureKind::R);
  r.Tick(Frame('*'));
  r.Tick(Frame('s'));
  QCOMPARE(r.Tick(Frame('*') + "~b"), QByteArray("w"));
  QCOMPARE(r.Tick("0000000000"), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
}

void TestCycle::floodKeepsTheNewestBytes_data() {
  // A "y" frame in a read of kilobytes; the buffer keeps the newest 1023 bytes.
  QTest::addColumn<QByteArray>("before"); // received by the tick before, still pending
  QTest::addColumn<QByteArray>("arrived");
  QTest::addColumn<bool>("acted");
  const QByteArray y = Frame('y', "0000000007");
  const QByteArray noise(5000, 'z');
  QTest::addRow("frame starts 1023 bytes from the end: kept")
      << QByteArray() << noise + y + QByteArray(1011, 'z') << true;
  QTest::addRow("frame starts 1024 bytes from the end: its \"~\" dropped")
      << QByteArray() << noise + y + QByteArray(1012, 'z') << false;
  QTest::addRow("bytes pending from before are the oldest: kept")
      << y.left(4) << y.mid(4) + QByteArray(1011, 'z') << true;
  QTest::addRow("bytes pending from before are the oldest: dropped")
      << y.left(4) << y.mid(4) + QByteArray(1012, 'z') << false;
}

void TestCycle::floodKeepsTheNewestBytes() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, arrived);
  QFETCH(bool, acted);
  Rig r;
  r.Connect();
  if (!before.isEmpty()) {
    r.Tick(before);
    QCOMPARE(r.cycle.RxBuf.Bytes(), before);
  }
  QCOMPARE(r.Tick(arrived), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), acted ? QStringList{"serialNumberArrived 7"} : QStringList());
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
}

void TestCycle::flood() {
  Rig r;
  r.Connect();
  // Six kilobytes of noise with a frame at each end, in one read: the frame at
  // the start is gone with the oldest bytes, the frame at the end is acted on once.
  const QByteArray noise = (Frame('q') + "gg").repeated(450);
  r.cycle.RequestStart(MeasureKind::R);
  QCOMPARE(r.Tick(Frame('y', "0000000001") + noise + Frame('*')), QByteArray("s"));
  QCOMPARE(r.TakeFacts(), QStringList());
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.Tick(), QByteArray("&"));
  // A flood ending in half a frame keeps that half for the next read.
  const QByteArray s = Frame('s');
  QCOMPARE(r.Tick(QByteArray(5000, 'z') + s.left(7)), QByteArray("&"));
  QCOMPARE(r.cycle.RxBuf.Bytes(), s.left(7));
  QCOMPARE(r.Tick(s.mid(7)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), (QStringList{"shiftedToPrevious R R=0 I=0 U=0 0:0:0",
                                       "measurementBegun R"}));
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
}

void TestCycle::outOfRangeValues() {
  // Such a frame is not acted on: nothing asked for, nothing stored, nothing
  // shifted; only the fact that it came.
  QFETCH(char, letter);
  QFETCH(QByteArray, field);
  Rig r;
  r.Connect();
  r.MeasureR("0000000567", "0000000100");
  const QString tek = Rec(r.cycle.TekRec), prev = Rec(r.cycle.PrevRec);
  QCOMPARE(r.Tick(Frame(letter, field)), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{QStringLiteral("invalidValue %1").arg(QLatin1Char(letter))});
  QCOMPARE(Rec(r.cycle.TekRec), tek);
  QCOMPARE(Rec(r.cycle.PrevRec), prev);
  QVERIFY(!r.cycle.Measuring);
  // The largest 32-bit value is still a reading; a "*" ignores its field.
  QCOMPARE(r.Tick(Frame('y', "2147483647") + Frame('*', "9999999999")), QByteArray("&"));
  QCOMPARE(r.TakeFacts(), QStringList{"serialNumberArrived 2147483647"});
}

void TestCycle::failedWrite_data() {
  // The write of a command fails: the port is closed before the line's failure
  // is announced, nothing after the failed command is acted on, and the stage
  // the cycle reached stays, so that it goes on once the port is reopened.
  QTest::addColumn<bool>("contacted");
  QTest::addColumn<bool>("measuring");
  QTest::addColumn<QByteArray>("arrived");
  QTest::addColumn<QStringList>("facts");
  QTest::addColumn<QByteArray>("afterReopen"); // what the first "*" then sends
  const QStringList failed{"closed", "lineFailed"};
  QTest::addRow("the poll") << true << false << QByteArray() << failed << QByteArray("y");
  QTest::addRow("the poll while measuring")
      << true << true << Frame('b') << failed << QByteArray("yw");
  QTest::addRow("\"y\" at first contact")
      << false << false << Frame('*') << QStringList{"contacted", "closed", "lineFailed"}
      << QByteArray("y");
  QTest::addRow("\"w\" at the end of a measurement")
      << true << true << Frame('*')
      << QStringList{"resultTimed R R=0 I=0 U=0 9:5:3 valid", "closed", "lineFailed"}
      << QByteArray("yw");
  QTest::addRow("\"v\": the frames after it are not acted on")
      << true << false << Frame('w', "0000000005") + Frame('*') + Frame('y', "0000000009")
      << QStringList{"closed", "lineFailed", "resistanceArrived 5 5 micro"} << QByteArray("y");
}

void TestCycle::failedWrite() {
  QFETCH(bool, contacted);
  QFETCH(bool, measuring);
  QFETCH(QByteArray, arrived);
  QFETCH(QStringList, facts);
  QFETCH(QByteArray, afterReopen);
  Rig r;
  if (contacted)
    r.Connect();
  else
    r.Tick();
  r.TakeFacts();
  r.cycle.Measuring = measuring;
  r.line.failWrites = true;
  r.Tick(arrived);
  QCOMPARE(r.TakeFacts(), facts);
  QVERIFY(!r.link.PortOpened);
  QVERIFY(!r.line.opened);
  QVERIFY(!r.link.DevConnected);
  QCOMPARE(r.cycle.Measuring, measuring);
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
  // Closed now: the next tick writes nothing and fails no more.
  QCOMPARE(r.Tick(), QByteArray());
  QCOMPARE(r.TakeFacts(), QStringList{"sentWithoutPort"});
  // Reopened: the instrument is announced anew and the stage goes on.
  r.Reopen();
  QCOMPARE(r.Tick(Frame('*')), afterReopen);
  QCOMPARE(r.TakeFacts().value(0), QStringLiteral("contacted"));
  QVERIFY(!r.cycle.Measuring);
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
  r.Tick(Frame('w', "0000000001") + Frame('*').left(4));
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
  QCOMPARE(r.cycle.RxBuf.Bytes(), Frame('*').left(4));
  // The next tick takes it all: the half frame completed, each "*" acted on once.
  QCOMPARE(r.Tick(), QByteArray("y"));
  QCOMPARE(r.TakeFacts(), QStringList{"contacted"});
  QCOMPARE(r.cycle.RxBuf.Count(), 0);
}

QTEST_GUILESS_MAIN(TestCycle)
#include "tst_cycle.moc"
