// The command line: what runs the program, what ends it, and with which code.
#include "app/CommandLine.h"

#include <QtTest>

class TestCommandLine : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // The name and version set here are what a --version row expects to see as "r7310 9.8.7\n".
  void initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("r7310"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
  }
  void parses_data();
  void parses();
};

void TestCommandLine::parses_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("run");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("port");
  QTest::addColumn<QString>("settings");
  // For out and err a row gives only a fragment the stream must contain. An empty fragment is
  // contained in any text, so `none` accepts whatever is written.
  QTest::addColumn<QString>("out"); // contained in standard output
  QTest::addColumn<QString>("err"); // contained in standard error
  const QString none;
  QTest::addRow("nothing") << QStringList{} << true << 0 << none << none << none << none;
  QTest::addRow("port and settings")
      << QStringList{"--port", "/dev/ttyUSB3", "--settings", "/tmp/a.ini"} << true << 0
      << "/dev/ttyUSB3"
      << "/tmp/a.ini" << none << none;
  QTest::addRow("port=COM2") << QStringList{"--port=COM2"} << true << 0 << "COM2" << none << none
                             << none;
  // Qt's own window system options, with their values, are accepted and are not taken as stray
  // arguments, so only --port is left to parse.
  QTest::addRow("window system options pass")
      << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse", "--port", "COM1"}
      << true << 0 << "COM1" << none << none << none;
  QTest::addRow("help") << QStringList{"--help"} << false << 0 << none << none << "--port" << none;
  QTest::addRow("help, short") << QStringList{"-h"} << false << 0 << none << none << "--settings"
                               << none;
  QTest::addRow("version") << QStringList{"--version"} << false << 0 << none << none
                           << "r7310 9.8.7\n"
                           << none;
  // Exit code 2 marks a usage error, and the error text names the offending argument: the unknown
  // option, the --port that lacks its device, or the stray word.
  QTest::addRow("unknown option") << QStringList{"--frobnicate"} << false << 2 << none << none
                                  << none << "frobnicate";
  QTest::addRow("port without its device")
      << QStringList{"--port"} << false << 2 << none << none << none << "--port";
  QTest::addRow("stray argument") << QStringList{"COM3"} << false << 2 << none << none << none
                                  << "COM3";
}

void TestCommandLine::parses() {
  QFETCH(QStringList, args);
  QFETCH(bool, run);
  QFETCH(int, code);
  QFETCH(QString, port);
  QFETCH(QString, settings);
  QFETCH(QString, out);
  QFETCH(QString, err);
  // The parser expects the program name as the first element, as in argv, so the test puts it
  // before the options.
  args.prepend(QStringLiteral("r7310"));
  const CommandLine cl = CommandLine::Parse(args);
  QCOMPARE(cl.run, run);
  QCOMPARE(cl.exitCode, code);
  QCOMPARE(cl.port, port);
  QCOMPARE(cl.settings, settings);
  QVERIFY2(cl.out.contains(out), qPrintable(cl.out));
  QVERIFY2(cl.err.contains(err), qPrintable(cl.err));
  // Help and version end the program with code 0 and write nothing to standard error.
  if (!run && code == 0)
    QVERIFY(cl.err.isEmpty());
  // On a usage error nothing goes to standard output, and the usage text, recognised by its
  // --settings line, follows the error message on standard error.
  if (code == 2) {
    QVERIFY(cl.out.isEmpty());
    QVERIFY2(cl.err.contains(QStringLiteral("--settings")), "the usage follows the error");
  }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
