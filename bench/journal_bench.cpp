// The recovery journal's cost per added record: one record appended and flushed to
// the disk (fdatasync), in a folder on the disk the user's state folder is on; and a
// whole add to a report through the spreadsheet host, with and without the journal.
// The journal append should stay under 1 ms on this machine.
#include "report/ReportJournal.h"
#include "report/Reports.h"
#include "support/ManualClock.h"
#include "support/ScriptedModalUi.h"
#include "support/TestRecords.h"
#include "xls/XlEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A folder beside the real journals (the same disk), removed afterwards.
std::unique_ptr<QTemporaryDir> BenchFolder() {
  QDir().mkpath(ReportJournal::DefaultFolder());
  return std::make_unique<QTemporaryDir>(ReportJournal::DefaultFolder() +
                                         QStringLiteral("/bench-XXXXXX"));
}

void JournalAppend(benchmark::State &state) {
  const auto dir = BenchFolder();
  ReportJournal journal;
  journal.SetFolder(dir->path());
  journal.Start(QString(), QDateTime::currentDateTime());
  int i = 0;
  for (auto _ : state)
    if (!journal.Append(TestRecords::Numbered(i++)))
      state.SkipWithError(qPrintable(journal.Error()));
  journal.Clear();
}
BENCHMARK(JournalAppend)->Unit(benchmark::kMicrosecond)->UseRealTime();

void AddRecord(benchmark::State &state) {
  const bool journaled = state.range(0) != 0;
  const auto dir = BenchFolder();
  ScriptedModalUi ui;
  ManualClock clock;
  Reports reports(ui, clock);
  reports.ExcelFactory = XlEngine::Factory();
  if (journaled)
    reports.journal.SetFolder(dir->path());
  reports.CreateReport();
  int i = 0;
  for (auto _ : state) {
    if (reports.RepNextRow > 60000) {
      state.PauseTiming();
      reports.RepSaved = true;
      reports.CloseReport();
      reports.CreateReport();
      state.ResumeTiming();
    }
    reports.AddRecord(TestRecords::Numbered(i++), RecordSource::Current);
  }
  reports.RepSaved = true;
  reports.CloseReport();
}
BENCHMARK(AddRecord)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("journal")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
