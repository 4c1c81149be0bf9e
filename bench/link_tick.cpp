// CPU time of one idle poll tick: the instrument is connected and idle, its
// "*" answer to the last poll has arrived; the tick reads it, scans it, acts
// on it (nothing to do) and writes the next poll. Once over a real
// pseudo-terminal with the real serial port, once over an in-memory port (the
// program's own share of the work).
#include "app/MainModel.h"
#include "link/QtPortDevice.h"
#include "support/ManualClock.h"
#include "support/Pty.h"
#include "support/ScriptedModalUi.h"
#include "support/TempSettings.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {
const QByteArray kReady = "~*0000000000";

class MemoryPort : public PortDevice {
public:
  QByteArray incoming;
  qint64 written = 0;
  bool Open(const QString &, OpenError *e, QString *) override {
    *e = OpenError::None;
    return true;
  }
  void Configure() override {}
  QByteArray ReadAvailable() override { return std::exchange(incoming, QByteArray()); }
  bool Write(const QByteArray &data, int) override {
    written += data.size();
    return true;
  }
  void Close() override {}
};

// Waits until the master side has something to read (the program's write).
void WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 1000);
}

void BM_IdlePollTick_Pty(benchmark::State &state) {
  Pty pty;
  TempSettings settings;
  settings.Write("[Connection]\nComPort=" + pty.SlavePath().toLocal8Bit() + "\n");
  ScriptedModalUi ui;
  ManualClock clock;
  MainModel m(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
  m.FormCreate();
  m.ReadTimer.stop();
  // Connect: "*" and the serial number.
  pty.Write(kReady);
  ::usleep(2000);
  m.cycle.ReadTimerTimer();
  WaitReadable(pty.MasterFd());
  pty.ReadAll();
  pty.Write("~y0000004567");
  ::usleep(2000);
  m.cycle.ReadTimerTimer();
  if (!m.link.DevConnected || m.view.Status(3) != QStringLiteral("4567")) {
    state.SkipWithError("the program did not connect");
    return;
  }
  qint64 polls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WaitReadable(pty.MasterFd());
    polls += pty.ReadAll().size() / 14;
    pty.Write(kReady);
    ::usleep(200); // let the pty hand the bytes over to the slave side
    state.ResumeTiming();
    m.cycle.ReadTimerTimer();
  }
  WaitReadable(pty.MasterFd());
  polls += pty.ReadAll().size() / 14;
  state.counters["polls_per_tick"] =
      benchmark::Counter(static_cast<double>(polls) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IdlePollTick_Pty)->Unit(benchmark::kMicrosecond);

void BM_IdlePollTick_Memory(benchmark::State &state) {
  TempSettings settings;
  ScriptedModalUi ui;
  ManualClock clock;
  MemoryPort *port = nullptr;
  MainModel m(ui, clock, [&port] {
    auto p = std::make_unique<MemoryPort>();
    port = p.get();
    return p;
  });
  m.FormCreate();
  m.ReadTimer.stop();
  port->incoming = kReady;
  m.cycle.ReadTimerTimer();
  for (auto _ : state) {
    port->incoming = kReady;
    m.cycle.ReadTimerTimer();
  }
  state.counters["bytes_written_per_tick"] = benchmark::Counter(
      static_cast<double>(port->written) / static_cast<double>(state.iterations() + 1));
}
BENCHMARK(BM_IdlePollTick_Memory)->Unit(benchmark::kMicrosecond);
} // namespace
