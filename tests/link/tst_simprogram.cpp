// The r7310-sim program as the demo uses it: it prints the device, links it,
// answers on it, and removes the link when it is stopped.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class TestSimProgram : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void answersOnItsLink();
};

// Starts the simulator program with a link path inside a temporary directory and serial 321, then
// talks to it through that link as a client would.
void TestSimProgram::answersOnItsLink() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString link = dir.filePath(QStringLiteral("tty"));
  QProcess sim;
  sim.start(QStringLiteral(R7310_SIM_EXE),
            {QStringLiteral("--link"), link, QStringLiteral("--serial"), QStringLiteral("321")});
  QVERIFY(sim.waitForStarted(5000));
  // The first line may already be buffered when the start returns, in which case waitForReadyRead
  // can time out while canReadLine is true.
  QVERIFY(sim.waitForReadyRead(5000) || sim.canReadLine());
  const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QVERIFY2(device.startsWith(QStringLiteral("/dev/")), qPrintable(device));
  // The link can appear only after the path is printed, hence the retry; it must point at exactly
  // the printed device.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 5000);
  QCOMPARE(QFileInfo(link).symLinkTarget(), device);

  // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
  const int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
  QVERIFY(fd >= 0);
  // Raw mode passes the bytes unchanged, without echo or line buffering.
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  const QByteArray ask = "~&000000000000~y000000000000";
  QCOMPARE(::write(fd, ask.constData(), static_cast<size_t>(ask.size())), ssize_t(ask.size()));
  QByteArray got;
  // Up to 50 polls of 100 ms, about 5 s in all, stopping as soon as the 24 bytes of the expected
  // reply are in.
  for (int i = 0; i < 50 && got.size() < 24; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[64];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0)
        got.append(buf, static_cast<qsizetype>(n));
    }
  }
  ::close(fd);
  QCOMPARE(got, QByteArray("~*0000000000~y0000000321"));

  // On termination the program must exit normally with code 0 and remove its link.
  sim.terminate();
  QVERIFY(sim.waitForFinished(5000));
  QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
  QCOMPARE(sim.exitCode(), 0);
  QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_simprogram.moc"
