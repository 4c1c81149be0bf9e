// The r7310 program as it is started from a shell or a launcher: its command
// line, and a run on the port given there.
#include "InstrumentSim.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The environment of a terminal without any display.
QProcessEnvironment NoDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return env;
}

struct Run {
  int code = -1;
  QByteArray out, err;
};

Run Exec(const QStringList &args) {
  QProcess p;
  p.setProcessEnvironment(NoDisplay());
  p.start(QStringLiteral(R7310_EXE), args);
  Run r;
  if (!p.waitForFinished(15000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// The program running offscreen with the given arguments; killed at the end.
struct Program {
  QProcess p;
  explicit Program(const QStringList &args) {
    QProcessEnvironment env = NoDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(R7310_EXE), args);
  }
  ~Program() {
    p.kill();
    p.waitForFinished();
  }
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;
};
} // namespace

class TestProgram : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void helpAndVersionWithoutDisplay();
  void unknownOptionIsAnError();
  void portFromTheCommandLine();
  void portThatDoesNotExist();
};

void TestProgram::helpAndVersionWithoutDisplay() {
  const Run version = Exec({QStringLiteral("--version")});
  QCOMPARE(version.code, 0);
  QVERIFY2(version.out.startsWith("r7310 ") && version.out.endsWith('\n'), version.out.constData());
  QVERIFY(version.err.isEmpty());
  const Run help = Exec({QStringLiteral("--help")});
  QCOMPARE(help.code, 0);
  for (const char *option : {"--port", "--settings", "--version", "--help"})
    QVERIFY2(help.out.contains(option), option);
  QVERIFY2(!help.out.contains("-platform"), "the window system's options stay out of the usage");
}

void TestProgram::unknownOptionIsAnError() {
  const Run r = Exec({QStringLiteral("--no-such-option")});
  QCOMPARE(r.code, 2);
  QVERIFY(r.out.isEmpty());
  QVERIFY2(r.err.contains("no-such-option") && r.err.contains("--port"), r.err.constData());
}

void TestProgram::portFromTheCommandLine() {
  InstrumentSim sim;
  if (!sim.Open())
    QSKIP("no pseudo-terminals here");
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("r7310.INI"));
  Program program({QStringLiteral("--port"), sim.SlavePath(), QStringLiteral("--settings"), ini});
  QVERIFY(program.p.waitForStarted(5000));
  // Polled, then asked for its serial number: the program is in contact.
  QTRY_VERIFY_WITH_TIMEOUT(sim.ReceivedLetters().contains('y'), 15000);
  QVERIFY(sim.ReceivedLetters().startsWith('&'));
  QCOMPARE(program.p.state(), QProcess::Running);
  QVERIFY2(!QFileInfo::exists(ini), "the port of this run is not written anywhere");
}

void TestProgram::portThatDoesNotExist() {
  QTemporaryDir dir;
  Program program({QStringLiteral("--port"), dir.filePath(QStringLiteral("ttyNone")),
                   QStringLiteral("--settings"), dir.filePath(QStringLiteral("r7310.INI"))});
  QVERIFY(program.p.waitForStarted(5000));
  // The open fails as any other: the program runs on without its port.
  QTest::qWait(1500);
  QCOMPARE(program.p.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
