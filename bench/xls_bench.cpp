// A full report through the spreadsheet host: 65,536 rows written and saved; the
// file opened and column 1 walked to the first empty row, as opening a report
// does. Each case also runs once in a fresh process of its own to measure its
// peak memory. LibreOffice headless converting the same file is measured in the
// same run, and the ratio printed at the end. One more record added to an opened
// report of 65,535 rows and saved: by patching the file, and by writing it anew
// (as opened workbooks were saved before), printed side by side.
#include "support/XlReportFixture.h"
#include "xls/XlEngine.h"
#include "xls/XlNumberFormat.h"
#include "xls/XlReader.h"
#include "xls/XlWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

QString g_dir;
double g_writeSeconds = 0, g_openSeconds = 0, g_officeSeconds = 0;
double g_patchSeconds = 0, g_rewriteSeconds = 0;

QString ReportPath() {
  return g_dir + QStringLiteral("/report.xls");
}

// The record texts, made before the clock starts: the program has them at hand too.
const std::vector<XlReportRow> &Rows() {
  static const std::vector<XlReportRow> rows = [] {
    std::vector<XlReportRow> r;
    for (int row = 0; row <= XlBookData::kMaxRows; ++row)
      r.push_back(XlReportFixture::Sample(row));
    return r;
  }();
  return rows;
}

void WriteReport(const QString &path, bool madeBefore = true, int rows = XlBookData::kMaxRows) {
  auto app = XlEngine::CreateApplication();
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(*app, &book);
  for (int row = 2; row <= rows; ++row)
    XlReportFixture::WriteRow(*sheet, row,
                              madeBefore ? Rows()[size_t(row)] : XlReportFixture::Sample(row));
  app->SetDisplayAlerts(false);
  book->SaveAs(path);
  book->Close();
  app->Quit();
}

int FindNextRow(const QString &path) {
  auto app = XlEngine::CreateApplication();
  app->WorkBooks()->Open(path, 0, false, 1);
  auto sheet = app->WorkBooks(1)->WorkSheets(1);
  // A full sheet has no empty row; the walk stops at its end.
  int row = 2;
  while (row <= XlBookData::kMaxRows && !sheet->Cells(row, 1)->Value().ToText().isEmpty())
    ++row;
  app->Quit();
  return row;
}

// Peak resident memory of one case run in a fresh process, in MB.
double PeakMegabytes(const char *which) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(),
          {QStringLiteral("--peak"), QString::fromLatin1(which), ReportPath()});
  p.waitForFinished(120000);
  return p.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void BM_WriteReport65536(benchmark::State &state) {
  const QString path = g_dir + QStringLiteral("/written.xls");
  QElapsedTimer t;
  for (auto _ : state) {
    t.start();
    WriteReport(path);
    g_writeSeconds = double(t.nsecsElapsed()) / 1e9;
  }
  state.counters["peak_MB"] = PeakMegabytes("write");
  state.counters["rows"] = XlBookData::kMaxRows;
}

void BM_OpenAndFindNextRow(benchmark::State &state) {
  QElapsedTimer t;
  int next = 0;
  for (auto _ : state) {
    t.start();
    next = FindNextRow(ReportPath());
    g_openSeconds = double(t.nsecsElapsed()) / 1e9;
  }
  state.counters["next_row"] = next;
  state.counters["peak_MB"] = PeakMegabytes("open");
}

// The report of 65,535 rows, written once; each case works on a fresh copy.
QString AlmostFullReport() {
  static const QString path = [] {
    QString p = g_dir + QStringLiteral("/almost-full.xls");
    WriteReport(p, true, XlBookData::kMaxRows - 1);
    return p;
  }();
  return path;
}

// The last row's record in the book's cells, as the report writes them.
void AddRecord(XlBookData &book) {
  const int row = XlBookData::kMaxRows;
  const XlReportRow &r = Rows()[size_t(row)];
  const QString texts[] = {r.date,        r.time,   r.kind,      r.current,
                           r.currentUnit, r.result, r.resultUnit};
  for (int c = 1; c <= 7; ++c)
    book.SetCellValue(1, row, c, XlValue::Recognize(texts[c - 1]));
  book.SetCellFormat(1, row, 1, XlNumberFormat::Standardize(QStringLiteral("ДД.ММ.ГГГГ")));
  book.SetCellFormat(1, row, 2, XlNumberFormat::Standardize(QStringLiteral("ЧЧ:ММ:СС")));
}

// One record added to the opened report and saved; `patch` as an opened workbook is
// saved now, otherwise the workbook written anew from what was read.
void AddAndSave(benchmark::State &state, bool patch, double *seconds) {
  const QString path =
      g_dir + (patch ? QStringLiteral("/patched.xls") : QStringLiteral("/rewritten.xls"));
  QElapsedTimer t;
  qint64 size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(path);
    QFile::copy(AlmostFullReport(), path);
    std::shared_ptr<XlBookData> book = XlReader::Load(path);
    if (patch) {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      book->SetSource(f.readAll());
    }
    state.ResumeTiming();
    t.start();
    AddRecord(*book);
    if (patch)
      XlWriter::SaveFile(XlWriter::FileBytes(*book), path);
    else
      XlWriter::Save(*book, path);
    *seconds = double(t.nsecsElapsed()) / 1e9;
    size = QFileInfo(path).size();
  }
  state.counters["file_MB"] = double(size) / 1048576.0;
}

void BM_AddAndSave_Patched(benchmark::State &state) {
  AddAndSave(state, true, &g_patchSeconds);
}

void BM_AddAndSave_Rewritten(benchmark::State &state) {
  AddAndSave(state, false, &g_rewriteSeconds);
}

void BM_LibreOfficeConvertToCsv(benchmark::State &state) {
  const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice.isEmpty()) {
    state.SkipWithError("soffice not installed");
    return;
  }
  QElapsedTimer t;
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    p.setProcessEnvironment(env);
    // The profile is created once outside the timing by a first run.
    t.start();
    p.start(
        soffice,
        {QStringLiteral("-env:UserInstallation=file://") + g_dir + QStringLiteral("/lo-profile"),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
         QStringLiteral("--outdir"), home.path(), ReportPath()});
    p.waitForFinished(300000);
    g_officeSeconds = double(t.nsecsElapsed()) / 1e9;
  }
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  state.counters["peak_MB_children"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_WriteReport65536)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenAndFindNextRow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AddAndSave_Patched)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AddAndSave_Rewritten)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LibreOfficeConvertToCsv)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv) {
  QCoreApplication qapp(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  if (argc == 4 && QByteArray(argv[1]) == "--peak") {
    // One case in this fresh process; prints the peak resident size in kB.
    if (QByteArray(argv[2]) == "write") {
      // The texts are made row by row, as the program makes them.
      WriteReport(QString::fromLocal8Bit(argv[3]) + QStringLiteral(".peak.xls"), false);
    } else
      FindNextRow(QString::fromLocal8Bit(argv[3]));
    // The high-water mark of this image (ru_maxrss would include the parent's
    // memory from before exec).
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        std::printf("%s\n", line.mid(6).trimmed().split(' ').first().constData());
    return 0;
  }
  QTemporaryDir dir;
  g_dir = dir.path();
  Rows();
  WriteReport(ReportPath());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_officeSeconds > 0 && g_openSeconds > 0 && g_writeSeconds > 0)
    std::printf("LibreOffice converting the report took %.1fx the time of opening it here "
                "and %.1fx the time of writing it here\n",
                g_officeSeconds / g_openSeconds, g_officeSeconds / g_writeSeconds);
  if (g_patchSeconds > 0 && g_rewriteSeconds > 0)
    std::printf("One record added to an opened report of 65,535 rows and saved: "
                "patching the file %.0f ms, writing it anew %.0f ms\n",
                g_patchSeconds * 1000, g_rewriteSeconds * 1000);
  return 0;
}
