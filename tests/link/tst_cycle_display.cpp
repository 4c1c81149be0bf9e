// The measurement cycle wired into the program, driven tick by tick against a
// scripted port: what the main window and the settings dialog show of the
// exchange, the answers, and what arrives broken on the line. The cycle's own
// behaviour, without the program around it, is in tst_cycle.
#include "FakePort.h"
#include "app/MainModel.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QtTest>

namespace {
QByteArray Frame(char letter, const QByteArray &field = "0000000000") {
  return QByteArray("~") + letter + field;
}

// The program with its port on a FakeLine; ticks are driven by hand.
struct Rig {
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  FakeLine line;
  MainModel m{ui, clock, [this] { return std::make_unique<FakePort>(line); }};

  Rig() {
    m.FormCreate();
    m.ReadTimer.stop();
    clock.now.wHour = 9;
    clock.now.wMinute = 5;
    clock.now.wSecond = 3;
  }
  // One tick with these bytes arrived; returns the letters the tick wrote.
  QByteArray Tick(const QByteArray &arrived = QByteArray()) {
    line.incoming += arrived;
    m.cycle.ReadTimerTimer();
    return line.TakeLetters();
  }
  // First contact and the serial number; the last tick polled.
  void Connect() {
    Tick();
    Tick(Frame('*'));
    Tick(Frame('y', "0000004567"));
  }
  void Reopen() {
    line.failWrites = false;
    m.link.PortOpened = m.link.OpenPort(QStringLiteral("COM1"));
  }
  // From an idle, connected program whose last tick polled: drives the
  // exchange until the cycle has just sent `letter` ("w", "v", "#" or "y");
  // returns what that tick wrote. An R measurement's "w" answers 0000012567;
  // "y" is asked by closing the port and opening it again.
  QByteArray AskFor(char letter) {
    QByteArray wrote;
    switch (letter) {
    case 'w':
    case 'v':
      m.RadioClicked(MeasureKind::R);
      m.ButtonStartClick();
      Tick(Frame('*'));
      Tick(Frame('s'));
      wrote = Tick(Frame('*'));
      if (letter == 'v')
        wrote = Tick(Frame('w', "0000012567"));
      break;
    case '#':
      m.RadioClicked(MeasureKind::U);
      m.ButtonStartClick();
      wrote = Tick(Frame('*'));
      break;
    case 'y':
      m.link.ClosePort();
      Reopen();
      Tick();
      wrote = Tick(Frame('*'));
      break;
    default:
      break;
    }
    return wrote;
  }
  // Ticks without the awaited answer until the measurement is abandoned;
  // returns what they wrote.
  QByteArray Silence() {
    QByteArray wrote;
    for (int i = 0; i <= MeasurementCycle::kMaxReasks; ++i)
      wrote += Tick();
    return wrote;
  }
  // A whole R or R+L measurement with these fields.
  void Measure(char start, const QByteArray &r, const QByteArray &i) {
    m.ButtonStartClick();
    Tick(Frame('*'));
    Tick(Frame(start));
    Tick(Frame('*'));
    Tick(Frame('w', r));
    Tick(Frame('v', i));
  }
  const MainView &v() const { return m.view; }
};
} // namespace

class TestCycleDisplay : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void connects();
  void startBeforeContactDropped();
  void measuresResistance_data();
  void measuresResistance();
  void voltageKeepsPreviousGroup();
  void addButtonFollowsWholeResults();
  void abandonedOnTheWindow_data();
  void abandonedOnTheWindow();
  void abandonedVoltageLeavesNothingToAdd_data();
  void abandonedVoltageLeavesNothingToAdd();
  void displayTable_data();
  void displayTable();
  void splitAnswerHandledOnce();
  void framesBeforeHalfFrameActedOnce();
  void garbageAndUnknownLetters();
  void twoAnswersInOneRead();
  void flood();
  void outOfRangeValues_data();
  void outOfRangeValues();
  void portClosed();
  void writeFailure();
  void nestedTickSkipped();
  void lossAndSilence_data();
  void lossAndSilence();
  void silenceTakesPollsAndTime();
};

void TestCycleDisplay::connects() {
  Rig r;
  QVERIFY(!r.v().ButtonStart->enabled);
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y")); // no poll in this tick
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор подключен"));
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
  QCOMPARE(r.m.dialog.LabInformCon->text, QStringLiteral("Прибор подключен"));
  QVERIFY(r.v().ButtonStart->enabled);
  QVERIFY(r.m.link.DevConnected);
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  QCOMPARE(r.v().Status(3), QStringLiteral("4567"));
  QCOMPARE(r.m.dialog.LabSerNum->text, QStringLiteral("4567"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&")); // announced once
  // The whole frame goes out in one write: "~", the letter, twelve "0".
  r.m.cycle.ReadTimerTimer();
  QCOMPARE(r.line.written, QList<QByteArray>{QByteArray("~&000000000000")});
  r.line.written.clear();
  r.m.cycle.SendCommand('&');
  QCOMPARE(r.line.written.value(0), QByteArray("~&000000000000"));
}

void TestCycleDisplay::startBeforeContactDropped() {
  Rig r;
  r.Tick();
  r.m.ButtonStartClick();
  QVERIFY(r.m.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QVERIFY(!r.m.cycle.StartRequested);
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QVERIFY(!r.m.cycle.Measuring);
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("нет"));
}

void TestCycleDisplay::measuresResistance_data() {
  QTest::addColumn<int>("radio");
  QTest::addColumn<char>("start");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("type");
  QTest::addRow("R") << int(MeasureKind::R) << 's' << QStringLiteral("Идет измерение сопротивления")
                     << QStringLiteral("Измерение сопротивления");
  QTest::addRow("R+L") << int(MeasureKind::RL) << 't'
                       << QStringLiteral("Идет измерение сопротивления с индуктивностью ")
                       << QStringLiteral("Измерение сопротивления с индуктивностью");
}

void TestCycleDisplay::measuresResistance() {
  QFETCH(int, radio);
  QFETCH(char, start);
  QFETCH(QString, status);
  QFETCH(QString, type);
  Rig r;
  r.Connect();
  r.m.RadioClicked(static_cast<MeasureKind>(radio));
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick(Frame('*')), QByteArray(1, start));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("нет")); // nothing moves before the answer
  QCOMPARE(r.Tick(Frame(start)), QByteArray("&"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Идет измерение"));
  QCOMPARE(r.v().Status(0), status);
  QVERIFY(!r.v().ButtonStart->enabled);
  QVERIFY(r.m.cycle.Measuring);
  QCOMPARE(r.v().LabPrevType->text, QStringLiteral("нет"));
  QCOMPARE(r.Tick(Frame('b')), QByteArray("&")); // busy answers are skipped
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Идет измерение"));

  // The "*" that ends it shows the time; the result is not whole yet.
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  QCOMPARE(r.v().LabTekTime->text, QStringLiteral("9:5:3"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Идет измерение"));
  QCOMPARE(r.v().Status(0), status);
  QVERIFY(!r.v().ButtonStart->enabled);
  QVERIFY(!r.m.cycle.TekRec.Valid);
  QCOMPARE(r.m.cycle.TekRec.Time.wHour, quint16(9));

  QCOMPARE(r.Tick(Frame('w', "0000012567")), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 12,6 мОм"));
  QVERIFY(r.v().LabTekR->visible);
  QVERIFY(!r.v().LabTekI->visible);
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Идет измерение"));
  QVERIFY(!r.v().ButtonStart->enabled);
  QVERIFY(!r.m.cycle.TekRec.Valid);
  // The current makes it whole: the kind, "Измерение завершено" and
  // "ИЗМЕРИТЬ" come with it.
  QCOMPARE(r.Tick(Frame('v', "0000002000")), QByteArray("&"));
  QCOMPARE(r.v().LabTekI->text, QStringLiteral("I = 2,00 мА"));
  QVERIFY(r.v().LabTekI->visible);
  QCOMPARE(r.v().LabTekType->text, type);
  QCOMPARE(r.v().Status(0), QStringLiteral("Измерение завершено"));
  QVERIFY(r.v().ButtonStart->enabled);
  QVERIFY(r.m.cycle.TekRec.Valid);
  QCOMPARE(r.v().LabTekTime->text, QStringLiteral("9:5:3"));
  const MeasurementRecord &t = r.m.cycle.TekRec;
  QCOMPARE(int(t.Kind), start == 's' ? 0 : 1);
  QCOMPARE(t.RRaw, 12667);
  QCOMPARE(t.R, 12.667);
  QCOMPARE(int(t.RUnit), 1);
  QCOMPARE(t.IRaw, 2001);
  QCOMPARE(int(t.IUnit), 1);
  QVERIFY(!r.v().ButAddTek->enabled); // no report open
  QVERIFY(!r.v().ButAddPrev->enabled);
}

void TestCycleDisplay::voltageKeepsPreviousGroup() {
  Rig r;
  r.Connect();
  r.Measure('s', "0000000567", "0001500000");
  const QString rText = r.v().LabTekR->text, iText = r.v().LabTekI->text;
  QCOMPARE(rText, QStringLiteral("R = 567 мкОм"));
  QCOMPARE(iText, QStringLiteral("I = 1,5 А"));
  r.m.RadioClicked(MeasureKind::U);
  r.clock.now.wHour = 14;
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("#"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение сопротивления"));
  QCOMPARE(r.Tick(Frame('#', "0000000012")), QByteArray("&"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение напряжения"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("U = 12 В"));
  QCOMPARE(r.v().LabTekI->text, QString());
  QCOMPARE(r.v().LabTekTime->text, QStringLiteral("14:5:3"));
  QCOMPARE(r.v().LabPrevType->text, QStringLiteral("Измерение сопротивления"));
  QCOMPARE(r.v().LabPrevR->text, rText);
  QCOMPARE(r.v().LabPrevI->text, iText);
  QCOMPARE(r.v().LabPrevTime->text, QStringLiteral("9:5:3"));
  QVERIFY(r.v().LabPrevR->visible && r.v().LabPrevI->visible);
  const MeasurementCycle &c = r.m.cycle;
  QCOMPARE(int(c.TekRec.Kind), 2);
  QCOMPARE(c.TekRec.U, 12);
  QCOMPARE(c.TekRec.RRaw, 567); // a voltage leaves the rest as it was
  QVERIFY(c.TekRec.Valid);
  QCOMPARE(int(c.PrevRec.Kind), 0);
  QCOMPARE(c.PrevRec.IRaw, 1500000);
  QVERIFY(!c.Measuring);

  // The next shift copies hidden value labels as hidden.
  Rig fresh;
  fresh.Connect();
  fresh.m.ButtonStartClick();
  fresh.Tick(Frame('*'));
  fresh.Tick(Frame('s'));
  QVERIFY(!fresh.v().LabPrevR->visible && !fresh.v().LabPrevI->visible);
  QCOMPARE(fresh.v().LabPrevTime->text, QStringLiteral("нет"));
}

void TestCycleDisplay::addButtonFollowsWholeResults() {
  // With a report open, "Добавить в отчет" of the current measurement is
  // enabled only while the current record is a whole result.
  Rig r;
  r.Connect();
  r.m.reports.RepOpened = true;
  // A voltage is whole at its answer.
  QCOMPARE(r.AskFor('#'), QByteArray("#"));
  QVERIFY(!r.v().ButAddTek->enabled);
  QCOMPARE(r.Tick(Frame('#', "0000000012")), QByteArray("&"));
  QVERIFY(r.m.cycle.TekRec.Valid);
  QVERIFY(r.v().ButAddTek->enabled);
  // A resistance: not while it is measured, nor at its "*" or its "w".
  r.m.RadioClicked(MeasureKind::R);
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("s"));
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QVERIFY(!r.v().ButAddTek->enabled);
  QVERIFY(r.v().ButAddPrev->enabled); // the voltage before it is whole
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  QVERIFY(!r.v().ButAddTek->enabled);
  QCOMPARE(r.Tick(Frame('w', "0000000567")), QByteArray("v"));
  QVERIFY(!r.v().ButAddTek->enabled);
  QCOMPARE(r.Tick(Frame('v', "0000000100")), QByteArray("&"));
  QVERIFY(r.v().ButAddTek->enabled);
  // Without a report nothing is enabled.
  Rig none;
  none.Connect();
  none.Measure('s', "0000000567", "0000000100");
  QVERIFY(none.m.cycle.TekRec.Valid);
  QVERIFY(!none.v().ButAddTek->enabled);
}

void TestCycleDisplay::abandonedOnTheWindow_data() {
  QTest::addColumn<char>("stage"); // "s" measuring, or the answer awaited
  QTest::addColumn<int>("how");    // 0 no answer, 1 the port closed, 2 a write failed
  QTest::addColumn<QString>("panel0");
  const QString noAnswer = QStringLiteral("Прибор не ответил: измерение не завершено");
  const QString closed = QStringLiteral("Порт закрыт");
  const QString lost = QStringLiteral("Прибор отключен");
  QTest::addRow("the resistance never comes") << 'w' << 0 << noAnswer;
  QTest::addRow("the current never comes") << 'v' << 0 << noAnswer;
  QTest::addRow("the port closed while measuring") << 's' << 1 << closed;
  QTest::addRow("the port closed, the current awaited") << 'v' << 1 << closed;
  QTest::addRow("a write failed while measuring") << 's' << 2 << lost;
  QTest::addRow("a write failed, the resistance awaited") << 'w' << 2 << lost;
}

void TestCycleDisplay::abandonedOnTheWindow() {
  QFETCH(char, stage);
  QFETCH(int, how);
  QFETCH(QString, panel0);
  Rig r;
  r.Connect();
  r.m.reports.RepOpened = true;
  r.Measure('s', "0000000567", "0000000100");
  if (stage == 's') {
    r.m.ButtonStartClick();
    r.Tick(Frame('*'));
    r.Tick(Frame('s'));
    QVERIFY(r.m.cycle.Measuring);
  } else {
    QCOMPARE(r.AskFor(stage), QByteArray(1, stage));
  }
  QVERIFY(!r.v().ButtonStart->enabled);
  switch (how) {
  case 0:
    QCOMPARE(r.Silence(), QByteArray(MeasurementCycle::kMaxReasks, stage) + "&");
    break;
  case 1:
    r.m.link.ClosePort();
    break;
  default:
    r.line.failWrites = true;
    r.Tick();
    QCOMPARE(r.ui.boxes.size(), 1);
    break;
  }
  const MainView &v = r.v();
  QCOMPARE(v.LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(v.LabTekR->text, QString());
  QCOMPARE(v.LabTekI->text, QString());
  QCOMPARE(v.LabTekTime->text, QString());
  QCOMPARE(v.Status(0), panel0);
  QVERIFY(v.ButtonStart->enabled);
  QVERIFY(!v.ButAddTek->enabled);
  QVERIFY(v.ButAddPrev->enabled); // the result before it can still be added
  QCOMPARE(v.LabPrevR->text, QStringLiteral("R = 567 мкОм"));
  QVERIFY(!r.m.cycle.TekRec.Valid);
  // Nothing that comes after completes it, also on a reopened line.
  if (how != 0) {
    r.Reopen();
    QCOMPARE(r.Tick(), QByteArray("&"));
    QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  }
  r.Tick(Frame('w', "0000000250") + Frame('v', "0000000300"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("&"));
  QCOMPARE(v.LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(v.LabTekR->text, QString());
  QVERIFY(!v.ButAddTek->enabled);
  // The operator starts again.
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("s"));
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QCOMPARE(v.LabTekType->text, QStringLiteral("Идет измерение"));
  QCOMPARE(v.LabPrevType->text, QStringLiteral("Измерение не завершено"));
  QVERIFY(!r.m.cycle.PrevRec.Valid);
  QVERIFY(!v.ButAddPrev->enabled); // the abandoned one is no result
}

void TestCycleDisplay::abandonedVoltageLeavesNothingToAdd_data() {
  QTest::addColumn<bool>("lineLost");
  QTest::addRow("no answer") << false;
  QTest::addRow("the port closed") << true;
}

void TestCycleDisplay::abandonedVoltageLeavesNothingToAdd() {
  // After a resistance result, a voltage is asked for and never comes. It
  // changed nothing: the resistance stays the latest result, shown, and
  // "Добавить в отчет" adds exactly what is shown.
  QFETCH(bool, lineLost);
  Rig r;
  r.Connect();
  r.m.reports.RepOpened = true;
  r.Measure('s', "0000000567", "0000000100");
  QVERIFY(r.v().ButAddTek->enabled);
  QCOMPARE(r.AskFor('#'), QByteArray("#"));
  if (lineLost)
    r.m.link.ClosePort();
  else
    QCOMPARE(r.Silence(), QByteArray(MeasurementCycle::kMaxReasks, '#') + "&");
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение сопротивления"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 567 мкОм"));
  QCOMPARE(r.v().LabTekI->text, QStringLiteral("I = 100 мкА"));
  QCOMPARE(r.m.cycle.TekRec.Kind, MeasureKind::R);
  QVERIFY(r.m.cycle.TekRec.Valid && r.m.cycle.TekRec.RRaw == 567);
  QVERIFY(r.v().ButAddTek->enabled);
  if (!lineLost)
    QCOMPARE(r.v().Status(0), QStringLiteral("Прибор не ответил: измерение не завершено"));
}

void TestCycleDisplay::displayTable_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<char>("letter");
  QTest::addColumn<qint64>("raw");
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint32>("stored");
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("unit");
  const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
  for (const QLocale &l : {ru, en}) {
    const QString s = l.decimalPoint();
    const QByteArray n = l.name().toLatin1();
    QTest::addRow("%s R 567", n.data())
        << l << 'w' << qint64(567) << "R = 567 мкОм" << 567 << 567.0 << 0;
    QTest::addRow("%s R 12667", n.data())
        << l << 'w' << qint64(12667) << "R = 12" + s + "6 мОм" << 12667 << 12.667 << 1;
    QTest::addRow("%s R 12000", n.data())
        << l << 'w' << qint64(12000) << "R = 12" + s + "0 мОм" << 12001 << 12.001 << 1;
    QTest::addRow("%s R 123456", n.data())
        << l << 'w' << qint64(123456) << "R = 123" + s + " мОм" << 123456 << 123.456 << 1;
    QTest::addRow("%s R 1500000", n.data())
        << l << 'w' << qint64(1500000) << "R = 1" + s + "5 Ом" << 1500000 << 1.5 << 2;
    QTest::addRow("%s R 2000000", n.data())
        << l << 'w' << qint64(2000000) << "R = 2 Ом" << 2000000 << 2.0 << 2;
    QTest::addRow("%s I 2000", n.data())
        << l << 'v' << qint64(2000) << "I = 2" + s + "00 мА" << 2001 << 2.001 << 1;
  }
}

void TestCycleDisplay::displayTable() {
  QFETCH(QLocale, locale);
  QFETCH(char, letter);
  QFETCH(qint64, raw);
  QFETCH(QString, text);
  QFETCH(qint32, stored);
  QFETCH(double, value);
  QFETCH(int, unit);
  QLocale::setDefault(locale);
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor(letter), QByteArray(1, letter));
  r.m.cycle.HandleAnswer(letter, raw); // the answer to what was just asked
  const MeasurementRecord &t = r.m.cycle.TekRec;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  if (letter == 'w') {
    QCOMPARE(r.v().LabTekR->text, text);
    QCOMPARE(t.RRaw, stored);
    QCOMPARE(t.R, value);
    QCOMPARE(int(t.RUnit), unit);
  } else {
    QCOMPARE(r.v().LabTekI->text, text);
    QCOMPARE(t.IRaw, stored);
    QCOMPARE(t.I, value);
    QCOMPARE(int(t.IUnit), unit);
  }
}

void TestCycleDisplay::splitAnswerHandledOnce() {
  Rig r;
  // The first "*" split over two reads: the instrument is announced once, when
  // it is whole (the poll goes out again meanwhile).
  QCOMPARE(r.Tick(), QByteArray("&"));
  const QByteArray star = Frame('*');
  QCOMPARE(r.Tick(star.left(5)), QByteArray("&"));
  QVERIFY(!r.m.link.DevConnected);
  QVERIFY(r.v().Status(1) != QStringLiteral("Подкл"));
  QCOMPARE(r.Tick(star.mid(5)), QByteArray("y"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор подключен"));
  QCOMPARE(r.Tick(Frame('y', "0000004567")), QByteArray("&"));
  // An awaited "w" split: waited for (not asked again) while half of it is
  // here, shown once whole.
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  const QByteArray w = Frame('w', "0000000100");
  QCOMPARE(r.Tick(w.left(5)), QByteArray("&"));
  QCOMPARE(r.v().LabTekR->text, QString());
  QCOMPARE(r.Tick(w.mid(5)), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 100 мкОм"));
  // A "~" as the last byte received waits for the rest.
  const QByteArray v = Frame('v', "0000000300");
  QCOMPARE(r.Tick("junk~"), QByteArray("&"));
  QCOMPARE(r.m.cycle.RxBuf.Bytes(), QByteArray("~"));
  QCOMPARE(r.Tick(v.mid(1)), QByteArray("&"));
  QCOMPARE(r.v().LabTekI->text, QStringLiteral("I = 300 мкА"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Измерение завершено"));
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
}

void TestCycleDisplay::framesBeforeHalfFrameActedOnce() {
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  const QByteArray v = Frame('v', "0000000300");
  // "w" and half of "v": "v" is asked for once, the half frame waits.
  QCOMPARE(r.Tick(Frame('w', "0000000250") + v.left(6)), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 250 мкОм"));
  QCOMPARE(r.m.cycle.RxBuf.Bytes(), v.left(6));
  QCOMPARE(r.Tick(v.mid(6)), QByteArray("&"));
  QCOMPARE(r.v().LabTekI->text, QStringLiteral("I = 300 мкА"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
  // Same with a completion ahead of a half frame: "w" goes out once.
  r.m.ButtonStartClick();
  r.Tick(Frame('*'));
  r.Tick(Frame('s'));
  QCOMPARE(r.Tick(Frame('*') + "~b"), QByteArray("w"));
  QCOMPARE(r.v().LabTekTime->text, QStringLiteral("9:5:3"));
  QCOMPARE(r.Tick("0000000000" + Frame('w', "0000000250")), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 250 мкОм"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
}

void TestCycleDisplay::garbageAndUnknownLetters() {
  Rig r;
  r.Connect();
  QCOMPARE(r.Tick(Frame('q')), QByteArray("&"));
  QCOMPARE(r.Tick("no frame here 0123456789"), QByteArray("&"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
  QCOMPARE(r.m.cycle.UnaskedAnswers, 0); // a letter that is no answer is skipped
  // Noise that looks like answers nobody asked for: dropped, counted, not shown.
  QCOMPARE(r.Tick(Frame('w', "0000000777") + "zz" + Frame('y', "0000000001")), QByteArray("&"));
  QCOMPARE(r.m.cycle.UnaskedAnswers, 2);
  QCOMPARE(r.v().LabTekR->text, QString());
  QCOMPARE(r.v().Status(3), QStringLiteral("4567"));
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick("\x01\x02zz" + Frame('q') + "xx" + Frame('*') + "\xff"), QByteArray("s"));
  QCOMPARE(r.Tick(Frame('\0') + Frame('s') + "~~"), QByteArray("&"));
  QVERIFY(r.m.cycle.Measuring);
  QCOMPARE(r.v().Status(3), QStringLiteral("4567"));
}

void TestCycleDisplay::twoAnswersInOneRead() {
  Rig r;
  r.Connect();
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  // "w" then "v": both handled in order within the tick; "v" was sent, so no poll.
  QCOMPARE(r.Tick(Frame('w', "0000001000") + Frame('v', "0000000005")), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 1,00 мОм"));
  QCOMPARE(r.v().LabTekI->text, QStringLiteral("I = 5 мкА"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение сопротивления"));
  // "ИЗМЕРИТЬ" pressed while the port was closed: at the first "*" of the
  // reopened line one tick sends "y" and then the start, and both answers in
  // one read are shown.
  r.m.link.ClosePort();
  r.m.ButtonStartClick();
  r.Reopen();
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("ys"));
  QCOMPARE(r.Tick(Frame('y', "0000000042") + Frame('s')), QByteArray("&"));
  QCOMPARE(r.v().Status(3), QStringLiteral("42"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Идет измерение"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Идет измерение сопротивления"));
}

void TestCycleDisplay::flood() {
  Rig r;
  r.Connect();
  // Kilobytes of noise with a frame at each end, in one read: the buffer never
  // grows beyond 1023 bytes, the newest bytes are kept, the frame at the end
  // is acted on once.
  const QByteArray noise = (Frame('q') + "gg").repeated(450);
  r.m.ButtonStartClick();
  const QByteArray flood = Frame('y', "0000000001") + noise + Frame('*');
  QCOMPARE(r.Tick(flood), QByteArray("s"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);              // what was kept ended in a whole frame
  QCOMPARE(r.v().Status(3), QStringLiteral("4567")); // the oldest bytes were dropped
  QCOMPARE(r.Tick(Frame('s')), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("w"));
  // A flood ending in half of the awaited frame keeps that half for the next
  // read (the answer is waited for meanwhile, not asked again).
  const QByteArray w = Frame('w', "0000000777");
  QCOMPARE(r.Tick(QByteArray(5000, 'z') + w.left(7)), QByteArray("&"));
  QCOMPARE(r.m.cycle.RxBuf.Bytes(), w.left(7));
  QCOMPARE(r.Tick(w.mid(7)), QByteArray("v"));
  QCOMPARE(r.v().LabTekR->text, QStringLiteral("R = 777 мкОм"));
}

void TestCycleDisplay::outOfRangeValues_data() {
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
}

void TestCycleDisplay::outOfRangeValues() {
  // Such a frame is not acted on: nothing shown or stored, panel 0 tells the
  // operator; an awaited value is asked for again.
  QFETCH(char, letter);
  QFETCH(QByteArray, field);
  Rig r;
  r.Connect();
  r.Measure('s', "0000000567", "0000000100");
  QCOMPARE(r.AskFor(letter), QByteArray(1, letter));
  const MeasurementRecord before = r.m.cycle.TekRec;
  const MainView &v = r.v();
  const QString rText = v.LabTekR->text, iText = v.LabTekI->text, type = v.LabTekType->text;
  const QString prevType = v.LabPrevType->text, serial = v.Status(3);
  QCOMPARE(r.Tick(Frame(letter, field)), letter == 'y' ? QByteArray("&") : QByteArray(1, letter));
  QCOMPARE(v.Status(0), QStringLiteral("Неверное значение в ответе прибора"));
  QCOMPARE(v.LabTekR->text, rText);
  QCOMPARE(v.LabTekI->text, iText);
  QCOMPARE(v.LabTekType->text, type);
  QCOMPARE(v.LabPrevType->text, prevType);
  QCOMPARE(v.Status(3), serial);
  const MeasurementRecord &after = r.m.cycle.TekRec;
  QCOMPARE(after.RRaw, before.RRaw);
  QCOMPARE(after.IRaw, before.IRaw);
  QCOMPARE(after.U, before.U);
  QCOMPARE(after.Kind, before.Kind);
  QCOMPARE(after.Valid, before.Valid);
  // The largest 32-bit value is still a reading; the "*" ignores its field.
  Rig fresh;
  fresh.Tick();
  QCOMPARE(fresh.Tick(Frame('*', "9999999999")), QByteArray("y"));
  QCOMPARE(fresh.Tick(Frame('y', "2147483647")), QByteArray("&"));
  QCOMPARE(fresh.v().Status(3), QStringLiteral("2147483647"));
}

void TestCycleDisplay::portClosed() {
  Rig r;
  r.Connect();
  r.m.link.ClosePort();
  for (int i = 0; i < 3; ++i) {
    r.m.view.SetStatus(0, QStringLiteral("x"));
    QCOMPARE(r.Tick(Frame('*')), QByteArray());
    QCOMPARE(r.v().Status(0), QStringLiteral("Порт закрыт"));
  }
  QVERIFY(r.ui.boxes.isEmpty());
  QVERIFY(!r.m.link.DevConnected);
}

void TestCycleDisplay::writeFailure() {
  Rig r;
  r.Connect();
  r.m.ButtonStartClick();
  r.Tick(Frame('*'));
  r.Tick(Frame('s'));
  r.line.failWrites = true;
  r.Tick(Frame('*')); // completion: "w" fails
  QCOMPARE(r.ui.boxes.size(), 1);
  QCOMPARE(r.ui.boxes[0].text, QStringLiteral("Проверьте соединение с прибором"));
  QCOMPARE(r.ui.boxes[0].caption, QStringLiteral("Ошибка"));
  QCOMPARE(r.ui.boxes[0].icon, ModalUi::Icon::Error);
  QCOMPARE(r.ui.boxes[0].buttons, ModalUi::Buttons::Ok);
  QVERIFY(!r.m.link.PortOpened);
  QVERIFY(!r.line.opened);
  QCOMPARE(r.v().Status(1), QStringLiteral("Откл"));
  QCOMPARE(r.v().Status(3), QString());
  QCOMPARE(r.m.dialog.LabInformCon->text, QStringLiteral("Прибор отключен"));
  // The measurement went with the line: abandoned at once.
  QVERIFY(!r.m.cycle.Measuring);
  QCOMPARE(r.m.cycle.Awaiting, '\0');
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор отключен"));
  QVERIFY(r.v().ButtonStart->enabled);
  QVERIFY(r.m.link.Reconnecting());
  r.Tick();
  QCOMPARE(r.ui.boxes.size(), 1); // closed now: no further writes, no boxes
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор отключен")); // the polls leave it on show
  // Reopened: the instrument is announced anew; what it still had to say of
  // the old measurement completes nothing.
  r.Reopen();
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.Tick(Frame('y', "0000004567") + Frame('w', "0000000001")), QByteArray("&"));
  QCOMPARE(r.Tick(Frame('v', "0000000002")), QByteArray("&"));
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(r.v().LabTekI->text, QString());
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор подключен"));
  QVERIFY(!r.m.cycle.Measuring);

  // Frames after the one whose command failed are not acted on.
  QCOMPARE(r.AskFor('w'), QByteArray("w"));
  r.ui.CloseNotices(); // the operator has clicked the first box away
  r.line.failWrites = true;
  r.Tick(Frame('w', "0000000005") + Frame('*') + Frame('y', "0000000009"));
  QCOMPARE(r.ui.boxes.size(), 2);
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор отключен"));
  QCOMPARE(r.v().Status(3), QString());
  QVERIFY(!r.m.link.DevConnected);
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(r.v().LabTekR->text, QString());

  // A failure of the poll while measuring abandons it too; the "*" of the
  // reopened line only announces the instrument.
  Rig s;
  s.Connect();
  s.m.ButtonStartClick();
  s.Tick(Frame('*'));
  s.Tick(Frame('s'));
  s.line.failWrites = true;
  s.Tick(Frame('b')); // the poll fails
  QVERIFY(!s.m.cycle.Measuring);
  QCOMPARE(s.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  s.Reopen();
  QCOMPARE(s.Tick(), QByteArray("&"));
  QCOMPARE(s.Tick(Frame('*')), QByteArray("y")); // announced anew, nothing completed
  QCOMPARE(s.Tick(Frame('y', "0000004567") + Frame('w', "0000000001")), QByteArray("&"));
  QCOMPARE(s.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(s.v().LabTekR->text, QString());
  QCOMPARE(s.v().LabTekTime->text, QString());
  // Pressed again, it is carried out on the line that is back.
  s.m.ButtonStartClick();
  QCOMPARE(s.Tick(Frame('*')), QByteArray("s"));
}

void TestCycleDisplay::nestedTickSkipped() {
  // A modal box opened inside a tick (here by a subscriber of the failed
  // line; a failed automatic add opens one the same way) keeps the event
  // loop, and ReadTimer, running. Ticks that fire meanwhile must not touch the
  // port or the buffer.
  Rig r;
  r.Connect();
  QObject::connect(&r.m.cycle, &MeasurementCycle::lineFailed, &r.m, [&r] {
    r.ui.MessageBox(QStringLiteral("modal"), QString(), ModalUi::Icon::Error, ModalUi::Buttons::Ok);
  });
  QCOMPARE(r.Tick(Frame('*').left(4)), QByteArray("&"));
  QCOMPARE(r.m.cycle.RxBuf.Bytes(), Frame('*').left(4));
  bool inTickAtBox = false;
  int nestedFired = 0, nestedTicks = -1, nestedReads = -1;
  QByteArray nestedWritten;
  r.ui.whileOpen = [&](const ScriptedModalUi::Box &) {
    // The operator has the port back already: a nested tick would read and act.
    r.line.failWrites = false;
    r.m.link.PortOpened = r.m.link.OpenPort(QStringLiteral("COM1"));
    r.line.incoming = Frame('*').mid(4) + Frame('*');
    const int reads = r.line.reads;
    inTickAtBox = r.m.cycle.InTick();
    QSignalSpy fired(&r.m.ReadTimer, &QTimer::timeout);
    QSignalSpy ticked(&r.m.cycle, &MeasurementCycle::ticked);
    r.m.ReadTimer.start(0);
    static_cast<void>(QTest::qWaitFor([&] { return fired.count() >= 3; }, 10000));
    r.m.ReadTimer.stop();
    nestedFired = int(fired.count());
    nestedTicks = int(ticked.count());
    nestedReads = r.line.reads - reads;
    nestedWritten = r.line.TakeLetters();
  };
  r.line.failWrites = true;
  r.m.cycle.ReadTimerTimer(); // the poll fails: the box opens inside this tick
  QCOMPARE(r.ui.Texts(), (QStringList{QStringLiteral("Проверьте соединение с прибором"),
                                      QStringLiteral("modal")}));
  QVERIFY(inTickAtBox);
  QVERIFY2(nestedFired >= 3, "ReadTimer did not fire while the box was open");
  QCOMPARE(nestedTicks, 0);
  QCOMPARE(nestedReads, 0);
  QCOMPARE(nestedWritten, QByteArray());
  QVERIFY(!r.m.cycle.InTick());
  // The half frame went with the old line, and nothing was read since.
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
  // The next tick takes what the new line holds: the old frame's tail is
  // junk, and the "*" answers nothing asked on the new line.
  QCOMPARE(r.Tick(), QByteArray("&"));
  QCOMPARE(r.m.cycle.UnaskedAnswers, 1);
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор отключен"));
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор подключен"));
  QCOMPARE(r.m.cycle.RxBuf.Count(), 0);
}

void TestCycleDisplay::lossAndSilence_data() {
  QTest::addColumn<bool>("gone");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QByteArray>("serialBack");
  QTest::addColumn<QString>("statusBack");
  QTest::addRow("device gone, same instrument back")
      << true << QStringLiteral("Прибор отключен") << QByteArray("0000004567")
      << QStringLiteral("Прибор подключен");
  QTest::addRow("device gone, another instrument back")
      << true << QStringLiteral("Прибор отключен") << QByteArray("0000004568")
      << QStringLiteral("Подключен другой прибор: № 4568 вместо № 4567");
  QTest::addRow("silent for six polls")
      << false << QStringLiteral("Прибор не отвечает") << QByteArray("0000004567")
      << QStringLiteral("Прибор подключен");
}

void TestCycleDisplay::lossAndSilence() {
  QFETCH(bool, gone);
  QFETCH(QString, status);
  QFETCH(QByteArray, serialBack);
  QFETCH(QString, statusBack);
  Rig r;
  r.Connect();
  r.m.ButtonStartClick();
  QCOMPARE(r.Tick(Frame('*')), QByteArray("s"));
  r.Tick(Frame('s'));
  QVERIFY(r.m.cycle.Measuring);
  if (gone) {
    r.line.gone = true;
    r.Tick(Frame('b'));
  } else {
    r.Tick(Frame('b'));
    for (int i = 0; i < MeasurementCycle::kSilentTicks; ++i) {
      QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
      r.clock.tick += 500;
      QCOMPARE(r.Tick(), QByteArray("&")); // the polls go on
    }
  }
  QCOMPARE(r.v().Status(0), status);
  QCOMPARE(r.v().Status(1), QStringLiteral("Откл"));
  QCOMPARE(r.v().Status(3), QString());
  QCOMPARE(r.m.dialog.LabSerNum->text, QString());
  QCOMPARE(r.m.dialog.LabInformCon->text, status);
  QVERIFY(!r.m.cycle.Measuring);
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QVERIFY(r.v().ButtonStart->enabled);
  QCOMPARE(r.m.link.PortOpened, !gone);
  QCOMPARE(r.m.link.Reconnecting(), gone);
  if (gone) {
    QCOMPARE(r.ui.Texts(), QStringList{QStringLiteral("Проверьте соединение с прибором")});
    r.Tick();
    QCOMPARE(r.v().Status(0), status); // not written over by the polls of a closed port
    // The device is back; the reconnection opens it by itself.
    r.line.gone = false;
    r.m.link.ReconnectTimerTimer();
    QVERIFY(r.m.link.PortOpened && r.line.opened);
    QVERIFY(!r.m.link.Reconnecting());
    QCOMPARE(r.Tick(), QByteArray("&"));
  } else {
    QVERIFY(r.ui.boxes.isEmpty());
  }
  // The ordinary contact: the serial number asked again; the old measurement's
  // values are never asked for or taken.
  QCOMPARE(r.Tick(Frame('*')), QByteArray("y"));
  QCOMPARE(r.Tick(Frame('y', serialBack) + Frame('w', "0000000001")), QByteArray("&"));
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
  QCOMPARE(r.v().Status(3), QString::number(serialBack.toInt()));
  QCOMPARE(r.v().Status(0), statusBack);
  QCOMPARE(r.v().LabTekType->text, QStringLiteral("Измерение не завершено"));
  QCOMPARE(r.v().LabTekR->text, QString());
}

void TestCycleDisplay::silenceTakesPollsAndTime() {
  // Six quick ticks are no 3 s, and 3 s of a busy event loop with fewer ticks
  // are not six polls: neither lets the instrument go.
  Rig r;
  r.Connect();
  for (int i = 0; i < 10; ++i)
    r.Tick();
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
  r.Tick(Frame('*'));
  r.clock.tick += 10000;
  for (int i = 0; i < MeasurementCycle::kSilentTicks - 1; ++i)
    r.Tick();
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
  // Any frame at all is an answer: a busy instrument is not silent.
  r.clock.tick += 10000;
  for (int i = 0; i < 10; ++i)
    r.Tick(Frame('b'));
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
  QCOMPARE(r.v().Status(0), QStringLiteral("Прибор подключен"));
  r.Tick();
  QCOMPARE(r.v().Status(1), QStringLiteral("Подкл"));
}

QTEST_GUILESS_MAIN(TestCycleDisplay)
#include "tst_cycle_display.moc"
