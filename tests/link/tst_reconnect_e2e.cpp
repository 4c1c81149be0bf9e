// The line in real life, end to end: the simulated instrument on a real
// pseudo-terminal behind a link, as a USB adapter sits behind its stable name.
// The instrument goes away (its simulator stops and the link is removed) and
// comes back behind the same link; it freezes with its port open; it flaps.
// The poll runs at its real 500 ms where the timing is what is tested.
#include "InstrumentSim.h"
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "support/ManualClock.h"
#include "support/Pty.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
// Resident memory of this process in KiB (Linux), 0 where unknown.
qint64 ResidentKiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

const QString kLost = QStringLiteral("Прибор отключен");
const QString kBox = QStringLiteral("Проверьте соединение с прибором");

struct Rig {
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  QTemporaryDir dir;
  std::unique_ptr<InstrumentSim> sim;
  std::unique_ptr<MainModel> m;
  QString link;

  // A new simulator behind the link; false when the system has no ptys.
  bool Plug(const QByteArray &serial = "0000004567") {
    sim = std::make_unique<InstrumentSim>();
    sim->serialField = serial;
    sim->measureMs = 300;
    if (!sim->Open())
      return false;
    QFile::remove(link);
    return QFile::link(sim->SlavePath(), link);
  }
  // The simulator stops and its link goes.
  void Unplug() {
    sim->HangUp();
    QFile::remove(link);
  }
  // The program started with the link as its port (as --port gives it), the
  // poll every pollMs; the clock's tick counter goes on by modelMs at each
  // poll (by pollMs when 0).
  bool Start(int pollMs, int modelMs = 0) {
    link = dir.filePath(QStringLiteral("ttyUSB-7310"));
    if (!Plug())
      return false;
    m = std::make_unique<MainModel>(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    m->PortOverride = link;
    m->ReadTimer.setInterval(pollMs);
    const auto step = quint32(modelMs > 0 ? modelMs : pollMs);
    QObject::connect(&m->ReadTimer, &QTimer::timeout, &m->ReadTimer,
                     [this, step] { clock.tick += step; });
    m->FormCreate();
    return m->link.PortOpened;
  }
  bool Connected(const QString &serial = QStringLiteral("4567")) const {
    return m->view.Status(1) == QStringLiteral("Подкл") && m->view.Status(3) == serial;
  }
  int Boxes() const { return int(ui.Texts().count(kBox)); }
};
} // namespace

class TestReconnectE2e : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  void comesBackBehindTheSameLink();
  void seriesGoesOnAfterTheLoss();
  void frozenInstrument();
  void flappingDevice();
  void somethingElseBehindTheLink();
};

void TestReconnectE2e::comesBackBehindTheSameLink() {
  Rig r;
  if (!r.Start(500))
    QSKIP("no pseudo-terminals here");
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 5000);
  QElapsedTimer t;
  r.Unplug();
  t.start();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.Status(0), kLost, 2000);
  qInfo("loss shown after %lld ms", t.elapsed());
  QCOMPARE(r.m->view.Status(1), QStringLiteral("Откл"));
  QCOMPARE(r.m->view.Status(3), QString());
  QCOMPARE(r.m->cycle.RxBuf.Count(), 0);
  QCOMPARE(r.Boxes(), 1);
  QTest::qWait(1500); // tried meanwhile, quietly
  QCOMPARE(r.m->view.Status(0), kLost);
  // The operator tries another port meanwhile, in vain: the reconnection goes on.
  QVERIFY(!r.m->link.OpenPort(r.dir.filePath(QStringLiteral("ttyNone"))));
  QVERIFY(r.m->link.Reconnecting());

  QVERIFY(r.Plug());
  t.restart();
  QTRY_VERIFY_WITH_TIMEOUT(r.sim->ReceivedLetters().contains('y'), 3000);
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 3000 - int(t.elapsed()));
  qInfo("contact again after %lld ms", t.elapsed());
  QCOMPARE(r.m->view.Status(0), QStringLiteral("Прибор подключен"));
  QCOMPARE(r.Boxes(), 1);
  // A measurement on the line that is back.
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.LabTekType->text, QStringLiteral("Измерение сопротивления"),
                            10000);

  // Another instrument behind the link: said so.
  r.Unplug();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.Status(0), kLost, 2000);
  QVERIFY(r.Plug("0000009876"));
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(QStringLiteral("9876")), 3000);
  QCOMPARE(r.m->view.Status(0), QStringLiteral("Подключен другой прибор: № 9876 вместо № 4567"));
}

void TestReconnectE2e::seriesGoesOnAfterTheLoss() {
  Rig r;
  if (!r.Start(100))
    QSKIP("no pseudo-terminals here");
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 5000);
  MainModel &m = *r.m;
  m.reports.Excel1Click();
  QVERIFY(m.reports.RepOpened);
  m.SetCheckAutoAdd(true);
  m.settings.ClickRadioKolIzm();
  m.dialog.CSpinNumIzm.Set(4);
  m.dialog.CSpinTimeInter.Set(1);
  m.dialog.ComboTimeInt.Select(0); // 1 s between measurements
  m.SetCheckPeriod(true);
  int completed = 0;
  QObject::connect(&m.cycle, &MeasurementCycle::measurementCompleted, &m, [&] { ++completed; });
  m.ButtonStartClick();
  // The second measurement is under way when the instrument goes.
  QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(m.cycle.Measuring, 10000);
  r.Unplug();
  QTRY_COMPARE_WITH_TIMEOUT(m.view.Status(0), kLost, 2000);
  QVERIFY(!m.cycle.Measuring);
  QVERIFY(m.periodic.PerActive);
  QVERIFY(r.Plug());
  QTRY_VERIFY_WITH_TIMEOUT(!m.periodic.PerActive, 20000);
  QTRY_COMPARE_WITH_TIMEOUT(completed, 4, 5000);
  // The new connection was never asked for the values of the lost measurement:
  // its first "w" follows a start of its own.
  const QByteArray letters = r.sim->ReceivedLetters();
  QVERIFY2(letters.indexOf('s') >= 0 && letters.indexOf('w') > letters.indexOf('s'),
           letters.constData());
  // One row per completed measurement, none of the interrupted one.
  QCOMPARE(m.reports.RepNextRow, 2 + 4);
  for (int row = 2; row <= 5; ++row) {
    QCOMPARE(m.reports.RepSheet->Cells(row, 3)->Value().ToText(), QStringLiteral("R"));
    QVERIFY(!m.reports.RepSheet->Cells(row, 4)->Value().IsEmpty());
  }
  QCOMPARE(r.Boxes(), 1);
}

void TestReconnectE2e::frozenInstrument() {
  // The poll's 500 ms are modelled on the clock: polls come every 100 ms.
  Rig r;
  if (!r.Start(100, 500))
    QSKIP("no pseudo-terminals here");
  r.sim->measureMs = 2000;
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 5000);
  r.m->ButtonStartClick();
  QTRY_VERIFY_WITH_TIMEOUT(r.m->cycle.Measuring, 5000);
  // Frozen: the port stays open, nothing comes back.
  r.sim->faults.dropAnswers = 1000000;
  const quint32 frozenAt = r.clock.tick;
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.Status(0), QStringLiteral("Прибор не отвечает"), 10000);
  const quint32 after = r.clock.tick - frozenAt;
  qInfo("silence shown after %u ms of polls", after);
  QVERIFY2(after <= 4000, qPrintable(QString::number(after)));
  QCOMPARE(r.m->view.Status(1), QStringLiteral("Откл"));
  QCOMPARE(r.m->view.Status(3), QString());
  QCOMPARE(r.m->view.LabTekType->text, QStringLiteral("Измерение не завершено"));
  QVERIFY(r.m->view.ButtonStart->enabled);
  QVERIFY(r.m->link.PortOpened);
  QVERIFY(r.ui.boxes.isEmpty());
  // It answers again: the ordinary contact, and nothing of the lost measurement.
  r.sim->ClearLog();
  r.sim->faults.dropAnswers = 0;
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 3000);
  QVERIFY2(!r.sim->ReceivedLetters().contains('w'), r.sim->ReceivedLetters().constData());
  QVERIFY(r.sim->ReceivedLetters().contains('y'));
}

void TestReconnectE2e::flappingDevice() {
  Rig r;
  if (!r.Start(100))
    QSKIP("no pseudo-terminals here");
  r.m->link.ReconnectTimer.setInterval(150);
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 5000);
  int losses = 0, contacts = 0;
  QObject::connect(&r.m->link, &SerialLink::lost, &r.m->link, [&] { ++losses; });
  QObject::connect(&r.m->cycle, &MeasurementCycle::contacted, &r.m->cycle, [&] { ++contacts; });
  // R7310_FLAPS sets the count for a longer run by hand (60: about a minute).
  const int kFlaps =
      qEnvironmentVariableIsSet("R7310_FLAPS") ? qEnvironmentVariableIntValue("R7310_FLAPS") : 15;
  const qint64 rssBefore = ResidentKiB();
  for (int i = 0; i < kFlaps; ++i) {
    if (i % 3 == 1 && r.m->view.ButtonStart->enabled)
      r.m->ButtonStartClick(); // now and then in the middle of a measurement
    QTest::qWait(150 + 40 * (i % 4));
    r.Unplug();
    QTRY_COMPARE_WITH_TIMEOUT(r.m->view.Status(1), QStringLiteral("Откл"), 2000);
    QTest::qWait(60 * (i % 3));
    QVERIFY(r.Plug());
  }
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 3000);
  qInfo("%d flaps: %d losses, %d contacts; resident memory %lld KiB before, %lld KiB after", kFlaps,
        losses, contacts, rssBefore, ResidentKiB());
  QVERIFY2(losses >= kFlaps / 2, qPrintable(QString::number(losses)));
  QVERIFY(contacts >= 2);
  // No storm: one box, still up, for all of it.
  QCOMPARE(r.ui.boxes.size(), 1);
  QCOMPARE(r.Boxes(), 1);
  // And the line works.
  QTRY_VERIFY_WITH_TIMEOUT(r.m->view.ButtonStart->enabled, 5000);
  r.m->RadioClicked(MeasureKind::U);
  r.m->ButtonStartClick();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.LabTekType->text, QStringLiteral("Измерение напряжения"),
                            5000);
}

void TestReconnectE2e::somethingElseBehindTheLink() {
  Rig r;
  if (!r.Start(100))
    QSKIP("no pseudo-terminals here");
  r.m->link.ReconnectTimer.setInterval(150);
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 5000);
  r.Unplug();
  QTRY_COMPARE_WITH_TIMEOUT(r.m->view.Status(0), kLost, 2000);
  // A port that opens but is no instrument: opened, polled, never greeted.
  Pty other;
  QVERIFY(other.IsOpen());
  QVERIFY(QFile::link(other.SlavePath(), r.link));
  QTRY_VERIFY_WITH_TIMEOUT(r.m->link.PortOpened, 3000);
  QByteArray polled;
  QTRY_VERIFY2_WITH_TIMEOUT((polled += other.ReadAll()).contains("~&"), polled.constData(), 3000);
  QTest::qWait(500);
  QCOMPARE(r.m->view.Status(1), QStringLiteral("Откл"));
  QCOMPARE(r.m->view.Status(0), kLost);
  QCOMPARE(r.m->view.Status(3), QString());
  QCOMPARE(r.ui.boxes.size(), 1);
  // It goes, and the instrument is back behind the link.
  other.Close();
  QFile::remove(r.link);
  QTRY_VERIFY_WITH_TIMEOUT(!r.m->link.PortOpened, 3000);
  QVERIFY(r.Plug());
  QTRY_VERIFY_WITH_TIMEOUT(r.Connected(), 3000);
}

QTEST_GUILESS_MAIN(TestReconnectE2e)
#include "tst_reconnect_e2e.moc"
