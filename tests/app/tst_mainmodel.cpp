// Start-up and close of the main window's model: the settings it reads and
// writes, the port it opens, and the poll timer, with pseudo-terminals as ports.
#include "app/MainModel.h"
#include "link/PortNames.h"
#include "link/QtPortDevice.h"
#include "settings/SettingsFile.h"
#include "support/ManualClock.h"
#include "support/Pty.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QtTest>
#include <memory>

namespace {
std::unique_ptr<MainModel> MakeModel(ScriptedModalUi &ui, ManualClock &clock) {
  // The factory makes a new QtPortDevice on each call, as the real program does.
  return std::make_unique<MainModel>(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
}

// Keys of a settings file in the order they stand, "Section/Key=Value".
QStringList Lines(const QByteArray &file) {
  // For example, "[Main]\nIzmR=1\n" gives "Main/IzmR=1". A header loses its first and last
  // characters, blank lines are skipped, and a key before any header gets an empty section
  // ("/Key=Value").
  QStringList out;
  QString section;
  for (const QByteArray &raw : file.split('\n')) {
    const QString l = QString::fromUtf8(raw.trimmed());
    if (l.startsWith('['))
      section = l.mid(1, l.size() - 2);
    else if (!l.isEmpty())
      out << section + '/' + l;
  }
  return out;
}
// A port the system refuses for lack of permission.
class DeniedPort : public PortDevice {
public:
  // This device always refuses to open: it reports OpenError::Permission with the system's text,
  // and its other methods do nothing.
  bool Open(const QString &, OpenError *error, QString *text) override {
    *error = OpenError::Permission;
    *text = QStringLiteral("Permission denied");
    return false;
  }
  void Configure() override {}
  QByteArray ReadAvailable() override { return {}; }
  bool Write(const QByteArray &, int) override { return false; }
  void Close() override {}
};
} // namespace

class TestMainModel : public QObject {
  Q_OBJECT
  ScriptedModalUi ui_;
  ManualClock clock_;

private Q_SLOTS:
  // A fresh UI for each test, so boxes recorded by an earlier test are not counted.
  void init() { ui_ = ScriptedModalUi(); }

  // Without a settings file the defaults apply: R checked, both boxes off, port COM1. Whether COM1
  // opens depends on the machine, so the test checks only that the poll timer runs exactly when
  // the port is open.
  void startWithoutSettingsFile() {
    TempSettings settings;
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QVERIFY(m->view.RadIzmR && !m->view.RadIzmInd && !m->view.RadIzmU);
    QVERIFY(!m->view.CheckAutoAdd && !m->view.CheckPeriod);
    QCOMPARE(m->link.PortName, QStringLiteral("COM1"));
    // COM1 is the first serial port the system lists, if it has one.
    QCOMPARE(m->ReadTimer.isActive(), m->link.PortOpened);
    if (!m->link.PortOpened)
      QVERIFY(m->view.Status(0).startsWith(QStringLiteral("Невозможно открыть COM порт")));
    QVERIFY(!settings.Exists()); // reading never creates the file
  }

  // When the port cannot be opened, the poll timer stays stopped and the start button stays
  // disabled.
  void portThatDoesNotExist() {
    TempSettings settings;
    settings.Write("[Connection]\nComPort=COM99\n");
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QCOMPARE(m->view.Status(0), QStringLiteral("Невозможно открыть COM порт"));
    QCOMPARE(m->view.Status(1), QStringLiteral("Отключ"));
    QVERIFY(!m->link.PortOpened);
    QVERIFY(!m->view.ButtonStart->enabled);
    QVERIFY(!m->ReadTimer.isActive());
  }

  void configuredPortOpensAndPollTimerRuns_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("path as the port name") << "path";
    QTest::newRow("COM name mapped in [Ports]") << "map";
  }
  // The pseudo-terminal is named either by its path or through the [Ports] map. In the map the key
  // is written "com3" while ComPort says "COM3", and the port still opens.
  void configuredPortOpensAndPollTimerRuns() {
    QFETCH(QString, how);
    Pty pty;
    QVERIFY(pty.IsOpen());
    TempSettings settings;
    if (how == "path")
      settings.Write("[Connection]\nComPort=" + pty.SlavePath().toUtf8() + "\n");
    else
      settings.Write("[Connection]\nComPort=COM3\n[Ports]\ncom3=" + pty.SlavePath().toUtf8() +
                     "\n");
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QVERIFY(m->link.PortOpened);
    QVERIFY(m->ReadTimer.isActive());
    // The port is polled every 500 ms while it is open.
    QCOMPARE(m->ReadTimer.interval(), 500);
    QCOMPARE(m->view.Status(0), QStringLiteral("Подключите прибор"));
    // The line is usable: what the program writes arrives at the other end.
    QVERIFY(m->link.PortHandle->Write("~&0000000000\r\n", SerialLink::WriteTimeoutMs(14)));
    QByteArray received;
    QTRY_COMPARE((received += pty.ReadAll()), QByteArray("~&0000000000\r\n"));
  }

  // A second opener holds the same device first, and the model's open must then fail like any
  // other.
  void portHeldByAnotherOpenerFails() {
    Pty pty;
    QtPortDevice other;
    PortDevice::OpenError error{};
    QString text;
    QVERIFY(other.Open(pty.SlavePath(), &error, &text));
    TempSettings settings;
    settings.Write("[Connection]\nComPort=" + pty.SlavePath().toUtf8() + "\n");
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QVERIFY(!m->link.PortOpened);
    QCOMPARE(m->view.Status(0), QStringLiteral("Невозможно открыть COM порт"));
    QVERIFY(!m->ReadTimer.isActive());
  }

  // DeniedPort fails whatever the path. The status then names, in brackets, the device and the
  // group that owns it; /dev/null is owned by root.
  void permissionDeniedTellsWhichGroupToJoin() {
    TempSettings settings;
    settings.Write("[Connection]\nComPort=/dev/null\n"); // owned by group root
    MainModel m(ui_, clock_, [] { return std::make_unique<DeniedPort>(); });
    m.FormCreate();
    QVERIFY(!m.link.PortOpened);
    QVERIFY(!m.ReadTimer.isActive());
    const QString text = m.view.Status(0);
    QVERIFY2(text.startsWith(QStringLiteral("Невозможно открыть COM порт (")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("/dev/null")) &&
                 text.contains(QStringLiteral("группу root")),
             qPrintable(text));
  }

  // Opening while a port is open closes it first. The connected flag is cleared, the status texts
  // say the port is closed, and the serial is blanked both on panel 3 and in the dialog.
  void reopeningClosesFirst() {
    Pty pty;
    TempSettings settings;
    auto m = MakeModel(ui_, clock_);
    m->link.PortOpened = m->link.OpenPort(pty.SlavePath());
    QVERIFY(m->link.PortOpened);
    m->link.DevConnected = true;
    m->view.SetStatus(1, QStringLiteral("Подкл"));
    m->view.SetStatus(3, QStringLiteral("4567"));
    m->dialog.LabSerNum.SetText(QStringLiteral("4567"));
    m->link.PortOpened = m->link.OpenPort(pty.SlavePath());
    QVERIFY(m->link.PortOpened); // the same port opens again once it was closed
    QVERIFY(!m->link.DevConnected);
    QCOMPARE(m->view.Status(0), QStringLiteral("Порт закрыт"));
    QCOMPARE(m->view.Status(1), QStringLiteral("Откл"));
    QCOMPARE(m->view.Status(3), QString());
    QCOMPARE(m->dialog.LabSerNum->text, QString());
    QCOMPARE(m->dialog.LabInformCon->text, QStringLiteral("Порт закрыт"));
  }

  // ClosePort resets the texts even when there is no open port to close.
  void closingWithoutAnOpenPortStillWritesTheTexts() {
    TempSettings settings;
    auto m = MakeModel(ui_, clock_);
    m->view.SetStatus(3, QStringLiteral("4567"));
    m->link.ClosePort();
    QCOMPARE(m->view.Status(0), QStringLiteral("Порт закрыт"));
    QCOMPARE(m->view.Status(1), QStringLiteral("Откл"));
    QCOMPARE(m->view.Status(3), QString());
  }

  void mainKeys_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kinds"); // checked kinds: R, I, U
    QTest::addColumn<bool>("period");
    QTest::addColumn<QString>("portName");
    // When several kinds are set, U wins over the others and Ind wins over R.
    QTest::newRow("R and U both set: U")
        << QByteArray("[Main]\nIzmR=1\nIzmU=1\n") << "U" << false << "COM1";
    QTest::newRow("R and Ind: Ind")
        << QByteArray("[Main]\nIzmR=1\nIzmInd=1\n") << "I" << false << "COM1";
    // Section and key names match without regard to case. Only an explicit 0 for all three leaves
    // no kind checked.
    QTest::newRow("all three off: none")
        << QByteArray("[MAIN]\nizmr=0\nIzmInd=0\nIzmU=0\n") << "" << false << "COM1";
    // A value that is not a number counts as absent, so each key keeps its default: R stays
    // checked and Period stays off.
    QTest::newRow("word for a bool: its default")
        << QByteArray("[Main]\nIzmR=no\nPeriod=yes\n") << "R" << false << "COM1";
    QTest::newRow("Period ticks the box")
        << QByteArray("[Main]\nPeriod=1\n") << "R" << true << "COM1";
    QTest::newRow("empty port name")
        << QByteArray("[Connection]\nComPort=\n") << "R" << false << "";
    // The automatic add is never read at start, even when the file sets it.
    QTest::newRow("AutoAdd is never read")
        << QByteArray("[Main]\nAutoAdd=1\n") << "R" << false << "COM1";
  }
  void mainKeys() {
    QFETCH(QByteArray, file);
    TempSettings settings;
    settings.Write(file);
    auto m = MakeModel(ui_, clock_);
    m->LoadMainSettings();
    QString kinds;
    if (m->view.RadIzmR)
      kinds += 'R';
    if (m->view.RadIzmInd)
      kinds += 'I';
    if (m->view.RadIzmU)
      kinds += 'U';
    QTEST(kinds, "kinds");
    QTEST(*m->view.CheckPeriod, "period");
    QVERIFY(!m->view.CheckAutoAdd);
    // Ticking the Period box does not start periodic measurements.
    QVERIFY(!m->periodic.PerActive); // ticking the box starts nothing
    QTEST(m->link.PortName, "portName");
  }

  void emptyPortNameFailsToOpen() {
    TempSettings settings;
    settings.Write("[Connection]\nComPort=\n");
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QVERIFY(!m->link.PortOpened);
    QCOMPARE(m->view.Status(0), QStringLiteral("Невозможно открыть COM порт"));
  }

  // The command line's port wins over the file's for the run and is never
  // written; one that does not exist fails as any other.
  void portOfTheCommandLine_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("a port that opens") << true;
    QTest::newRow("a port that does not exist") << false;
  }
  void portOfTheCommandLine() {
    QFETCH(bool, exists);
    Pty pty;
    QVERIFY(pty.IsOpen());
    TempSettings settings;
    settings.Write("[Connection]\nComPort=COM7\n");
    auto m = MakeModel(ui_, clock_);
    // The override is either the pseudo-terminal or a path beside the settings file that does not
    // exist.
    m->PortOverride = exists ? pty.SlavePath() : settings.Path() + QStringLiteral(".tty");
    m->FormCreate();
    QCOMPARE(m->link.PortName, m->PortOverride);
    QCOMPARE(m->link.PortOpened, exists);
    QCOMPARE(m->ReadTimer.isActive(), exists);
    if (!exists)
      QCOMPARE(m->view.Status(0), QStringLiteral("Невозможно открыть COM порт"));
    QVERIFY(m->FormClose());
    // Closing writes the file's own port back and never writes the override.
    QVERIFY(Lines(settings.Read()).contains(QStringLiteral("Connection/ComPort=COM7")));
    QVERIFY(!settings.Read().contains(m->PortOverride.toUtf8()));
  }

  void closeWritesMainKeysInOrderAndClosesThePort() {
    Pty pty;
    TempSettings settings;
    settings.Write("[Connection]\nComPort=" + pty.SlavePath().toUtf8() + "\n");
    auto m = MakeModel(ui_, clock_);
    m->FormCreate();
    QVERIFY(m->link.PortOpened);
    // Choosing RL is saved as IzmInd=1, as the expected keys show.
    m->RadioClicked(MeasureKind::RL);
    m->SetCheckAutoAdd(true);
    m->FormClose();
    QVERIFY(!m->link.PortOpened);
    QCOMPARE(m->view.Status(1), QStringLiteral("Откл"));
    // Closing writes [Connection] first, then the three kinds, AutoAdd and Period in that order.
    QCOMPARE(Lines(settings.Read()),
             QStringList({"Connection/ComPort=" + pty.SlavePath(), "Main/IzmInd=1", "Main/IzmR=0",
                          "Main/IzmU=0", "Main/AutoAdd=1", "Main/Period=0"}));
    // The next start: the kind comes back, the automatic add does not.
    auto again = MakeModel(ui_, clock_);
    again->LoadMainSettings();
    QVERIFY(again->view.RadIzmInd && !again->view.RadIzmR);
    QVERIFY(!again->view.CheckAutoAdd);
  }

  // The settings path points into directories that do not exist, so writing fails.
  void closeWithUnwritableSettingsStillClosesThePort() {
    Pty pty;
    TempSettings settings;
    const QString bad = settings.Path() + QStringLiteral(".d/missing/r7310.INI");
    auto m = MakeModel(ui_, clock_);
    m->link.PortOpened = m->link.OpenPort(pty.SlavePath());
    QVERIFY(m->link.PortOpened);
    SettingsFile::SetPathForTesting(bad);
    // The failure shows one error box that names the path, and the port is closed all the same.
    m->FormClose();
    QCOMPARE(ui_.boxes.size(), 1);
    QCOMPARE(ui_.boxes[0].caption, QStringLiteral("Ошибка"));
    QVERIFY(ui_.boxes[0].text.contains(bad));
    QVERIFY(!m->link.PortOpened);
  }
};

QTEST_GUILESS_MAIN(TestMainModel)
#include "tst_mainmodel.moc"
