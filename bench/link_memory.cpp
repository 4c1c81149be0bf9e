// Resident memory of the idle program: the real r7310 executable (copied
// beside its own settings file, offscreen) connected to the simulated
// instrument, polling, after a few seconds of idling.
#include "InstrumentSim.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {
// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when unknown.
double StatusKb(qint64 pid, const char *field) {
  // Reads the whole status file and returns the number after the field's name. For example,
  // "VmRSS:   20480 kB" yields 20480. The colon in the key keeps a field from matching another
  // field that starts with the same letters.
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray &line : f.readAll().split('\n')) {
    if (line.startsWith(key))
      return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
  }
  return -1;
}

// Waits by running a local event loop rather than sleeping, so the simulator's socket notifier and
// timers keep answering the program during the idle time.
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_IdleProgramRss(benchmark::State &state) {
  const int idleMs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QTemporaryDir dir;
    InstrumentSim sim;
    if (!dir.isValid() || !sim.Open()) {
      state.SkipWithError("no temporary folder or pseudo-terminal");
      return;
    }
    const QString exe = dir.filePath(QStringLiteral("r7310"));
    QFile::copy(QStringLiteral(R7310_EXE), exe);
    QFile ini(dir.filePath(QStringLiteral("r7310.INI")));
    if (!ini.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the settings file");
      return;
    }
    // Points the program's serial port at the simulator's pseudo-terminal slave, so every poll the
    // program sends reaches the simulator.
    ini.write("[Connection]\nComPort=" + sim.SlavePath().toLocal8Bit() + "\n");
    ini.close();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start its GUI without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(exe, {});
    if (!program.waitForStarted(5000)) {
      state.SkipWithError("the program did not start");
      return;
    }
    Spin(idleMs);
    const qint64 pid = program.processId();
    // Converts kB to MB, so 20480 kB gives 20. An unknown field, read as -1, shows up as a small
    // negative value.
    state.counters["rss_MB"] = StatusKb(pid, "VmRSS") / 1024.0;
    state.counters["peak_rss_MB"] = StatusKb(pid, "VmHWM") / 1024.0;
    // Each received frame's letter is at index 1. A 'y' means the program asked for the serial
    // number, and each '&' is one poll.
    state.counters["connected"] = sim.ReceivedLetters().contains('y') ? 1 : 0;
    state.counters["polls"] = static_cast<double>(sim.ReceivedLetters().count('&'));
    // Kills the program and reaps it before the temporary folder and the simulator go out of
    // scope.
    program.kill();
    program.waitForFinished(5000);
  }
}
// One iteration, because each run starts a whole program and idles for 5000 ms.
BENCHMARK(BM_IdleProgramRss)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
