// The entry point of the link benchmarks: Google Benchmark inside a Qt core
// application, so timers, processes and serial ports have their event loop.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
