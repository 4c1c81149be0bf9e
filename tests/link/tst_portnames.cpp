// Port names as the operator knows them and the devices behind them.
#include "link/PortNames.h"
#include "link/QtPortDevice.h"
#include "link/SerialLink.h"
#include "support/Pty.h"
#include "support/TempSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestPortNames : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The rows resolve against the map and the ordered system list built in resolve; COMn is the
  // n-th entry counting from 1, so COM2 is ttyS1, COM4 the first USB adapter and COM6 the ACM
  // device.
  void resolve_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    // Map keys match without regard to case: com3 finds COM3.
    QTest::newRow("mapped, any case") << "com3"
                                      << "/dev/ttyUSB7";
    QTest::newRow("mapped wins over the system's list") << "COM1"
                                                        << "/dev/pts/4";
    QTest::newRow("n-th system port") << "COM2"
                                      << "/dev/ttyS1";
    QTest::newRow("after the UARTs the adapters") << "COM4"
                                                  << "/dev/ttyUSB0";
    QTest::newRow("then ACM") << "COM6"
                              << "/dev/ttyACM0";
    // COM8 and COM0 fall outside the six entries and come back unchanged, as do paths and the
    // empty name.
    QTest::newRow("beyond the list: unchanged") << "COM8"
                                                << "COM8";
    QTest::newRow("a path as it is") << "/dev/ttyUSB1"
                                     << "/dev/ttyUSB1";
    QTest::newRow("COM0 is no port number") << "COM0"
                                            << "COM0";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    // COM5 maps to a single space, which counts as no mapping, so it falls through to the fifth
    // system port.
    QTest::newRow("an empty mapping does not count") << "COM5"
                                                     << "/dev/ttyUSB1";
  }
  void resolve() {
    QFETCH(QString, name);
    const QMap<QString, QString> map{
        {"COM3", "/dev/ttyUSB7"}, {"COM1", "/dev/pts/4"}, {"COM5", " "}};
    // Ordered puts the ttyS UARTs first, then ttyUSB, then ttyACM, each group ascending, whatever
    // the input order.
    const QStringList system = PortNames::Ordered({"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS10",
                                                   "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyS0"});
    QCOMPARE(system, QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB0",
                                  "/dev/ttyUSB1", "/dev/ttyACM0"}));
    QTEST(PortNames::Resolve(name, map, system), "device");
  }

  // A USB adapter's stable name is the link in by-id that leads to its node.
  void stableDevice() {
    QTemporaryDir dir;
    const QString node = dir.filePath("ttyUSB3"), other = dir.filePath("ttyUSB4");
    for (const QString &f : {node, other}) {
      QFile file(f);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir("by-id"));
    const QString byId = dir.filePath("by-id");
    const QString stable = byId + "/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
    QVERIFY(QFile::link(node, stable));
    // A dangling link in by-id must neither stop the search nor be returned.
    QVERIFY(QFile::link(dir.filePath("gone"), byId + "/usb-broken-if00-port0"));
    // A node with a by-id link resolves to that link, while the link itself, an unlinked node, a
    // missing path and a missing by-id directory all come back unchanged.
    QCOMPARE(PortNames::StableDevice(node, byId), stable);
    QCOMPARE(PortNames::StableDevice(stable, byId), stable);
    QCOMPARE(PortNames::StableDevice(other, byId), other);
    QCOMPARE(PortNames::StableDevice(dir.filePath("none"), byId), dir.filePath("none"));
    QCOMPARE(PortNames::StableDevice(node, dir.filePath("no-by-id")), node);
  }

  // An adapter opened by its port name is found again by its stable name when
  // it comes back as another device node, for the rest of the run.
  void adapterFoundAgainByItsStableName() {
    TempSettings settings;
    QTemporaryDir dir;
    Pty first, second;
    QVERIFY(first.IsOpen() && second.IsOpen());
    QVERIFY(QDir(dir.path()).mkdir("by-id"));
    const QString stable = dir.filePath("by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0");
    // The stable link points at the first pty and the settings map COM3 to that pty, so opening
    // COM3 records the link as OpenedDevice.
    QVERIFY(QFile::link(first.SlavePath(), stable));
    settings.Write("[Ports]\nCOM3=" + first.SlavePath().toUtf8() + "\n");
    SerialLink link([] { return std::make_unique<QtPortDevice>(); });
    link.ByIdDir = dir.filePath("by-id");
    QVERIFY(link.OpenPort("COM3"));
    QCOMPARE(link.OpenedDevice, stable);
    link.ClosePort();
    // Unplugged and back under another node; COM3 no longer leads there.
    QVERIFY(QFile::remove(stable));
    QVERIFY(QFile::link(second.SlavePath(), stable));
    // COM3 now maps to a path that does not exist, so the second open can succeed only through the
    // stable name remembered from the first.
    settings.Write("[Ports]\nCOM3=" + dir.filePath("gone").toUtf8() + "\n");
    QVERIFY(link.OpenPort("COM3"));
    QCOMPARE(link.OpenedDevice, stable);
    // The command goes out through the reopened handle; the second pty must receive all 14 bytes
    // and the first none.
    QVERIFY(link.PortHandle->Write("~&000000000000", SerialLink::WriteTimeoutMs(14)));
    QByteArray got;
    // The bytes may arrive over several reads, so each retry appends to got before comparing.
    QTRY_COMPARE((got += second.ReadAll()), QByteArray("~&000000000000"));
    QVERIFY(first.ReadAll().isEmpty());
    link.ClosePort();
  }

  // The port list: the device behind each name, what a USB adapter says it is,
  // and where the instrument was last seen.
  void describe() {
    QTemporaryDir dir;
    const QString real = dir.filePath("ttyR"), link = dir.filePath("ttyLink");
    {
      QFile file(real);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(real, link));
    const QMap<QString, QString> map{{"COM4", link}, {"COM5", dir.filePath("gone")}};
    // Entries are a path followed by three descriptive strings; ttyS0 has none, and Acme repeats
    // one.
    const QList<PortNames::PortInfo> system{{"/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A6008isP"},
                                            {"/dev/ttyS0", "", "", ""},
                                            {"/dev/ttyACM0", "Acme", "Acme", ""}};
    const QStringList names{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
    const QString d = QStringLiteral(" \u2014 ");
    // The system list is reordered to ttyS0, ttyUSB0, ttyACM0 before numbering; a repeated string
    // is shown once, empty strings are left out, a mapped path missing on disk is flagged, and a
    // name past the list has no device.
    QCOMPARE(PortNames::Describe(names, map, system, "/dev/ttyUSB0"),
             QStringList({"COM1" + d + "/dev/ttyS0",
                          "COM2" + d + "/dev/ttyUSB0: FTDI, FT232R USB UART, A6008isP" + d +
                              "прибор был здесь",
                          "COM3" + d + "/dev/ttyACM0: Acme", "COM4" + d + link,
                          "COM5" + d + dir.filePath("gone") + " (нет устройства)",
                          "COM6" + d + "нет устройства"}));
    // The instrument seen through another path to the same node.
    QVERIFY(PortNames::Describe(names, map, system, real)[3].endsWith(d + "прибор был здесь"));
    // With no last-seen path, no line carries the instrument mark.
    QVERIFY(!PortNames::Describe(names, map, system, QString()).join("|").contains("прибор"));
  }
};

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
