// A full report through the spreadsheet host: 65,536 rows written and saved; the
// file opened and column 1 walked to the first empty row, as opening a report
// does. Each case also runs once in a fresh process of its own to measure its
// peak memory. LibreOffice headless converting the same file is measured in the
// same run, and the ratio printed at the end. One more record added to an opened
// report of 65,535 rows and saved: by patching the file, and by writing it anew
// (as opened workbooks were saved before), printed side by side.
// Then the worst files we can craft below 10 MB, each opened (or refused) by the
// reader: every one must answer in well under a second.
#include "support/XlReportFixture.h"
#include "support/XlStreamBuilder.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlEngine.h"
#include "xls/XlError.h"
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
#include <functional>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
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

// Crafted files, each just under 10 MB.
constexpr int kCraftedBytes = 9 * 1024 * 1024 + 512 * 1024;

QByteArray Rec(quint16 type, const QByteArray &body) {
  return XlStreamBuilder::MakeRecord(type, body);
}

QByteArray CellBody(int row, int column, int xf) {
  QByteArray b;
  XlLittleEndian::Append16(b, row);
  XlLittleEndian::Append16(b, column);
  XlLittleEndian::Append16(b, xf);
  return b;
}

// A one-sheet stream whose sheet is filled with `unit` repeated up to the size.
QByteArray FilledSheet(const QByteArray &unit, const std::function<QByteArray(int)> &make = {}) {
  XlStreamBuilder b;
  const int s = b.AddSheet(QStringLiteral("Лист1"));
  QByteArray records;
  for (int i = 0; records.size() < kCraftedBytes; ++i)
    records += make ? make(i) : unit;
  QByteArray stream = b.Stream();
  stream.insert(stream.size() - XlBiff::kHeaderSize, records); // before the sheet's EOF
  Q_UNUSED(s);
  return stream;
}

struct Crafted {
  const char *name;
  std::function<QByteArray()> stream;
  bool whole = false; // the function makes the whole file, not only the stream
};

// A compound file with `streams` small streams beside a small workbook: a directory of
// tens of thousands of entries.
QByteArray CrowdedDirectory(int streams) {
  gsf_init();
  GsfOutput *memory = gsf_output_memory_new();
  GsfOutfile *ole = gsf_outfile_msole_new(memory);
  auto add = [&](const char *name, const QByteArray &bytes) {
    GsfOutput *child = gsf_outfile_new_child(ole, name, FALSE);
    gsf_output_write(child, size_t(bytes.size()),
                     reinterpret_cast<const guint8 *>(bytes.constData()));
    gsf_output_close(child);
    g_object_unref(child);
  };
  for (int i = 0; i < streams; ++i)
    add(QByteArray("s" + QByteArray::number(i)).constData(), "x");
  XlStreamBuilder b;
  b.Number(b.AddSheet(QStringLiteral("Лист1")), 0, 0, 1);
  add("Workbook", b.Stream());
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  QByteArray file(
      reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory))),
      qsizetype(gsf_output_size(memory)));
  g_object_unref(memory);
  return file;
}

const std::vector<Crafted> &CraftedFiles() {
  static const std::vector<Crafted> files = {
      {"sheets_without_end",
       [] {
         // Sheet entries past the limit, each with a substream of its own.
         XlStreamBuilder b;
         for (int s = 0; s < 60000; ++s)
           b.AddSheet(QStringLiteral("S%1").arg(s));
         return b.Stream();
       }},
      {"sheets_at_the_limit",
       [] {
         // As many sheets as the reader takes, each holding a cell in its last row.
         XlStreamBuilder b;
         for (int s = 0; s < 4096; ++s)
           b.Number(b.AddSheet(QStringLiteral("S%1").arg(s)), s < 40 ? 65535 : 0, 0, s);
         return b.Stream();
       }},
      {"empty_sections",
       [] {
         // Hundreds of thousands of empty substreams no sheet entry leads to.
         XlStreamBuilder b;
         b.Number(b.AddSheet(QStringLiteral("Лист1")), 0, 0, 1);
         QByteArray stream = b.Stream();
         QByteArray bof;
         XlLittleEndian::Append16(bof, XlBiff::kBiff8Version);
         XlLittleEndian::Append16(bof, XlBiff::kBofWorksheet);
         bof += QByteArray(12, '\0');
         const QByteArray pair = Rec(XlBiff::BOF, bof) + Rec(XlBiff::EOF_, {});
         while (stream.size() < kCraftedBytes)
           stream += pair;
         return stream;
       }},
      {"last_column_of_every_row",
       [] {
         return FilledSheet({}, [](int i) {
           QByteArray body = CellBody(i % 65536, 255, 15);
           XlLittleEndian::AppendDouble(body, i);
           return Rec(XlBiff::NUMBER, body);
         });
       }},
      {"dense_cells",
       [] {
         // Rows of 64 numbers (MULRK) up to the size: about 1.6 million cells.
         return FilledSheet({}, [](int i) {
           QByteArray body;
           XlLittleEndian::Append16(body, i % 65536);
           XlLittleEndian::Append16(body, 64 * (i / 65536));
           for (int c = 0; c < 64; ++c) {
             XlLittleEndian::Append16(body, 15);
             XlLittleEndian::Append32(body, quint32(c) << 2 | 2);
           }
           XlLittleEndian::Append16(body, 64 * (i / 65536) + 63);
           return Rec(XlBiff::MULRK, body);
         });
       }},
      {"same_cell_again_and_again",
       [] {
         QByteArray body = CellBody(7, 7, 15);
         XlLittleEndian::AppendDouble(body, 1);
         return FilledSheet(Rec(XlBiff::NUMBER, body));
       }},
      {"column_ranges",
       [] {
         QByteArray body;
         for (const int v : {0, 255, 5000, 15, 2, 0})
           XlLittleEndian::Append16(body, v);
         return FilledSheet(Rec(XlBiff::COLINFO, body));
       }},
      {"tiny_records", [] { return FilledSheet(Rec(0x7777, {})); }},
      {"many_strings",
       [] {
         // Half a million one-character strings, each in a cell.
         XlStreamBuilder b;
         b.SetRecordLimit(8224);
         const int s = b.AddSheet(QStringLiteral("Лист1"));
         for (int i = 0; i < 500000; ++i)
           b.LabelSst(s, i % 65536, i / 65536,
                      b.AddString({QString(QChar(char16_t('a' + i % 26))), false}));
         return b.Stream();
       }},
      {"formats_and_cell_formats",
       [] {
         // Every number format the reader takes, 60,000 cell formats, each used.
         XlStreamBuilder b;
         for (int f = 0; f < 4096; ++f)
           b.AddFormat(164 + f, QStringLiteral("0.%1").arg(QString(f % 30 + 1, QChar('0'))) +
                                    QString::number(f));
         std::vector<int> xfs;
         xfs.reserve(60000);
         for (int x = 0; x < 60000; ++x)
           xfs.push_back(b.AddXf(164 + x % 4096));
         const int s = b.AddSheet(QStringLiteral("Лист1"));
         for (int i = 0; i < 300000; ++i)
           b.Number(s, i % 65536, i / 65536, i, xfs[size_t(i) % xfs.size()]);
         return b.Stream();
       }},
      {"crowded_directory", [] { return CrowdedDirectory(30000); }, true},
      {"formula_texts_split",
       [] {
         XlStreamBuilder b;
         b.SetRecordLimit(9);
         const int s = b.AddSheet(QStringLiteral("Лист1"));
         for (int i = 0; i < 30000; ++i)
           b.FormulaText(s, i % 65536, i / 65536,
                         {QStringLiteral("формула %1").arg(i).repeated(3), true});
         return b.Stream();
       }},
  };
  return files;
}

void BM_OpenCraftedFile(benchmark::State &state) {
  const Crafted &c = CraftedFiles()[size_t(state.range(0))];
  state.SetLabel(c.name);
  const QString path = g_dir + QStringLiteral("/crafted-%1.xls").arg(state.range(0));
  {
    const QByteArray file = c.whole ? c.stream() : XlWriter::CompoundFile(c.stream());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size()) {
      state.SkipWithError("cannot write the crafted file");
      return;
    }
    state.counters["file_MB"] = double(file.size()) / (1024.0 * 1024.0);
  }
  bool opened = false;
  for (auto _ : state) {
    try {
      opened = XlReader::Load(path)->SheetCount() > 0;
    } catch (const XlError &) {
      opened = false;
    }
  }
  state.counters["opened"] = opened ? 1 : 0;
  QFile::remove(path);
}

} // namespace

BENCHMARK(BM_OpenCraftedFile)
    ->DenseRange(0, 11)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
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
