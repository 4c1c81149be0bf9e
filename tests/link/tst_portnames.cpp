// Port names as the operator knows them and the devices behind them.
#include "link/PortNames.h"

#include <QtTest>

class TestPortNames : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void resolve_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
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
    QTest::newRow("beyond the list: unchanged") << "COM8"
                                                << "COM8";
    QTest::newRow("a path as it is") << "/dev/ttyUSB1"
                                     << "/dev/ttyUSB1";
    QTest::newRow("COM0 is no port number") << "COM0"
                                            << "COM0";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("an empty mapping does not count") << "COM5"
                                                     << "/dev/ttyUSB1";
  }
  void resolve() {
    QFETCH(QString, name);
    const QMap<QString, QString> map{
        {"COM3", "/dev/ttyUSB7"}, {"COM1", "/dev/pts/4"}, {"COM5", " "}};
    const QStringList system = PortNames::Ordered({"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyS10",
                                                   "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyS0"});
    QCOMPARE(system, QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyUSB0",
                                  "/dev/ttyUSB1", "/dev/ttyACM0"}));
    QTEST(PortNames::Resolve(name, map, system), "device");
  }
};

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
