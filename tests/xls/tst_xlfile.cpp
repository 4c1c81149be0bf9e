// Opening files that are not good workbooks: missing, foreign, truncated,
// damaged, encrypted, without sheets; and a bounded run of randomly damaged
// copies of real workbooks through the reader (no crash, no hang, no leak:
// this suite also runs in the sanitizer build).
#include "support/XlErrorText.h"
#include "support/XlReportFixture.h"
#include "support/XlStreamBuilder.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlEngine.h"
#include "xls/XlReader.h"
#include "xls/XlWriter.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <limits>

class TestXlFile : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase();
  void brokenFiles_data();
  void brokenFiles();
  void largeSectors();
  void randomDamage();

private:
  QString Write(const QString &name, const QByteArray &bytes);
  QString WriteCompound(const QString &name, const char *stream, const QByteArray &bytes);
  QTemporaryDir dir_;
  QByteArray file_;        // a small report as a file
  QByteArray stream_;      // its workbook stream
  QByteArray bigStream_;   // three sheets, a string table over several records
  QByteArray otherStream_; // as other writers write: split texts, formulas, chart sheet
};

namespace {

using XlLittleEndian::Write16;
using XlLittleEndian::Write32;

constexpr int kBody = XlBiff::kHeaderSize; // a record's body, from where the record starts
constexpr int kBofRecord = kBody + 16;     // the BOF record that opens the stream

QByteArray Record(quint16 type, const QByteArray &body) {
  QByteArray r;
  XlBiff::AppendRecord(r, type, body);
  return r;
}

// The (intact) stream with the record of `type` (first occurrence) changed by `edit`,
// which gets where the record starts.
QByteArray EditRecord(QByteArray stream, quint16 type,
                      const std::function<void(QByteArray &, int)> &edit) {
  int at = -1;
  for (const XlBiffRecord &r : XlBiffRecord::Split(stream)) {
    if (r.type == type) {
      at = r.pos;
      break;
    }
  }
  if (at < 0)
    qFatal("no record of type 0x%04X in the stream", type);
  edit(stream, at);
  return stream;
}

// The stream with `records` added at the end of its last sheet (no sheet moves).
QByteArray BeforeLastEof(const QByteArray &stream, const QByteArray &records) {
  const std::vector<XlBiffRecord> all = XlBiffRecord::Split(stream);
  QByteArray out = stream;
  out.insert(all.back().pos, records);
  return out;
}

// A setting of the random damage run from the environment, or `otherwise`; `ok` turns
// false when it is set to anything but a whole number that fits 32 bits.
quint32 FuzzSetting(const char *name, quint32 otherwise, bool &ok) {
  if (!qEnvironmentVariableIsSet(name))
    return otherwise;
  bool valid = false;
  const quint32 value = qEnvironmentVariable(name).toUInt(&valid);
  ok = ok && valid;
  return value;
}

} // namespace

QString TestXlFile::Write(const QString &name, const QByteArray &bytes) {
  const QString path = dir_.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

QString TestXlFile::WriteCompound(const QString &name, const char *stream,
                                  const QByteArray &bytes) {
  const QString path = dir_.filePath(name);
  GsfOutput *out = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
  GsfOutfile *ole = gsf_outfile_msole_new(out);
  GsfOutput *child = gsf_outfile_new_child(ole, stream, FALSE);
  gsf_output_write(child, size_t(bytes.size()),
                   reinterpret_cast<const guint8 *>(bytes.constData()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(out);
  return path;
}

void TestXlFile::initTestCase() {
  QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
  const QString path = dir_.filePath(QStringLiteral("report.xls"));
  auto app = XlEngine::CreateApplication();
  std::shared_ptr<XlWorkbook> book;
  auto sheet = XlReportFixture::LayOut(*app, &book);
  for (int row = 2; row < 40; ++row)
    XlReportFixture::WriteRow(*sheet, row, XlReportFixture::Sample(row));
  book->SaveAs(path);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  file_ = f.readAll();
  stream_ = XlWriter::WorkbookStream(*XlReader::Load(path));

  app->SetSheetsInNewWorkbook(3);
  auto big = app->WorkBooks()->Add();
  for (int i = 0; i < 900; ++i)
    big->WorkSheets(1 + i % 3)
        ->Cells(1 + i / 3, 1 + i % 2)
        ->SetValue(QStringLiteral("Строка %1 ").arg(i).repeated(1 + i % 4));
  const QString bigPath = dir_.filePath(QStringLiteral("big.xls"));
  big->SaveAs(bigPath);
  bigStream_ = XlWriter::WorkbookStream(*XlReader::Load(bigPath));

  XlStreamBuilder other;
  other.SetRecordLimit(61); // texts split in their headers, characters, runs and phonetic data
  other.SetDates1904(true);
  other.AddFormat(170, QStringLiteral("yyyy-mm-dd hh:mm"));
  const int date = other.AddXf(170, 2);
  const int hidden =
      other.AddSheet(QStringLiteral("Скрытый"), XlStreamBuilder::SheetKind::Worksheet, true);
  const int chart = other.AddSheet(QStringLiteral("Диаграмма"), XlStreamBuilder::SheetKind::Chart);
  const int cells = other.AddSheet(QStringLiteral("Данные"));
  other.Number(hidden, 0, 0, 45000.5, date);
  other.Record(chart, 0x1002, QByteArray(16, '\0'));
  other.ColumnInfo(cells, 0, 3, 15 * 256, date);
  for (int i = 0; i < 12; ++i) {
    XlStreamBuilder::Text t{QStringLiteral("Текст %1 ").arg(i).repeated(1 + i * 3), i % 3 != 0,
                            i % 4, i % 5 * 3, i % 2 == 0};
    other.LabelSst(cells, i, 0, other.AddString(t));
    other.FormulaText(cells, i, 1, t);
    other.Rk(cells, i, 2, quint32(i) << 2 | 2);
    other.BoolErr(cells, i, 3, i % 2, i % 3 == 0);
  }
  other.Label(cells, 12, 0, {QStringLiteral("rich"), false, 2});
  other.Number(cells, 65535, 255, 1);
  otherStream_ = other.Stream();
  QCOMPARE(XlReader::LoadCompound(other.File(), QStringLiteral("other.xls"))->SheetCount(), 2);
}

void TestXlFile::brokenFiles_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("message"); // a part of the message
  QTest::addColumn<XlErrorKind>("kind");
  const QByteArray bof = stream_.left(kBofRecord);
  const QByteArray eof = Record(XlBiff::EOF_, {});
  QTest::newRow("missing") << dir_.filePath(QStringLiteral("none.xls")) << "не найден"
                           << XlErrorKind::NotFound;
  QTest::newRow("folder") << dir_.path() << "не файл" << XlErrorKind::NotFound;
  QTest::newRow("empty") << Write(QStringLiteral("empty.xls"), {}) << "не является книгой"
                         << XlErrorKind::Format;
  QTest::newRow("text") << Write(QStringLiteral("text.xls"), "Дата;Время\n1;2\n")
                        << "не является книгой" << XlErrorKind::Format;
  QTest::newRow("xlsx") << Write(QStringLiteral("new.xls"), QByteArray("PK\x03\x04", 4) + file_)
                        << ".xlsx" << XlErrorKind::Unsupported;
  QTest::newRow("truncated at half")
      << Write(QStringLiteral("half.xls"), file_.left(file_.size() / 2))
      << "Невозможно открыть книгу" << XlErrorKind::Format;
  QTest::newRow("header only") << Write(QStringLiteral("head.xls"), file_.left(512))
                               << "Невозможно открыть книгу" << XlErrorKind::Format;
  QTest::newRow("stream cut short")
      << WriteCompound(QStringLiteral("cut.xls"), "Workbook", stream_.left(stream_.size() - 7))
      << "обрезан" << XlErrorKind::Format;
  auto recordTooLong = [](QByteArray &b, int at) {
    Write16(b, at + 2, XlBiff::kMaxRecordData + 1); // the size in the header
  };
  QTest::newRow("record too long") << WriteCompound(QStringLiteral("long.xls"), "Workbook",
                                                    EditRecord(stream_, XlBiff::SST, recordTooLong))
                                   << "длиннее допустимого" << XlErrorKind::Format;
  auto moreStrings = [](QByteArray &b, int at) {
    Write32(b, at + kBody + 4, 60000); // the count of distinct strings
  };
  QTest::newRow("string table claims more")
      << WriteCompound(QStringLiteral("sst.xls"), "Workbook",
                       EditRecord(stream_, XlBiff::SST, moreStrings))
      << "таблица строк" << XlErrorKind::Format;
  auto sheetAt3 = [](QByteArray &b, int at) {
    Write32(b, at + kBody, 3); // where the sheet's BOF record stands in the stream
  };
  QTest::newRow("sheet offset wrong")
      << WriteCompound(QStringLiteral("bs.xls"), "Workbook",
                       EditRecord(stream_, XlBiff::BOUNDSHEET, sheetAt3))
      << "ссылка на лист" << XlErrorKind::Format;
  {
    // A number in the last column of every row: each row then holds the whole width
    // of the sheet, far more than the reader takes for a workbook.
    QByteArray cells;
    for (int row = 0; row < 65536; ++row) {
      QByteArray body(14, '\0');
      Write16(body, 0, row);
      Write16(body, 2, 255);
      Write16(body, 4, 15);
      cells += Record(XlBiff::NUMBER, body);
    }
    QTest::newRow("too big") << WriteCompound(QStringLiteral("big.xls"), "Workbook",
                                              BeforeLastEof(stream_, cells))
                             << "слишком велика" << XlErrorKind::Limit;
  }
  {
    // The compound file's own damage: a directory whose chain runs in a circle, a
    // workbook stream whose sectors lie beyond the end of the file.
    const auto *data = reinterpret_cast<const uchar *>(file_.constData());
    const quint32 directory = XlLittleEndian::Read32(data + 48);
    const quint32 firstFat = XlLittleEndian::Read32(data + 76);
    QByteArray circle = file_;
    Write32(circle, 512 + firstFat * 512 + directory * 4, directory);
    QTest::newRow("directory in a circle")
        << Write(QStringLiteral("circle.xls"), circle) << "повреждён" << XlErrorKind::Format;
    QByteArray beyond = file_;
    const qsizetype entry = beyond.indexOf(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    QVERIFY(entry > 0);
    Write32(beyond, entry + 116, 0x00FFFFFF);
    QTest::newRow("stream beyond the file")
        << Write(QStringLiteral("beyond.xls"), beyond) << "повреждён" << XlErrorKind::Format;
  }
  QTest::newRow("encrypted") << WriteCompound(QStringLiteral("pw.xls"), "Workbook",
                                              bof +
                                                  Record(XlBiff::FILEPASS, QByteArray(54, '\x01')) +
                                                  stream_.mid(kBofRecord))
                             << "паролем" << XlErrorKind::Encrypted;
  QTest::newRow("no sheets") << WriteCompound(QStringLiteral("nosheet.xls"), "Workbook", bof + eof)
                             << "нет ни одного листа" << XlErrorKind::Format;
  QTest::newRow("older format") << WriteCompound(QStringLiteral("biff5.xls"), "Book", stream_)
                                << "старее Excel 97" << XlErrorKind::Unsupported;
  QTest::newRow("other document") << WriteCompound(QStringLiteral("doc.xls"), "WordDocument",
                                                   stream_)
                                  << "нет книги Excel" << XlErrorKind::Format;
}

void TestXlFile::brokenFiles() {
  QFETCH(QString, path);
  QFETCH(QString, message);
  QFETCH(XlErrorKind, kind);
  auto app = XlEngine::CreateApplication();
  try {
    app->WorkBooks()->Open(path, 0, false, 1);
    QFAIL("opened");
  } catch (const XlError &e) {
    QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    QCOMPARE(e.Kind(), kind);
  }
  QCOMPARE(app->WorkBooks()->Count(), 0);
}

void TestXlFile::largeSectors() {
  // Compound files of the format's later version keep their streams in 4,096-byte
  // sectors; the workbook opens the same from one as from the usual 512-byte kind.
  const QString path = dir_.filePath(QStringLiteral("large-sectors.xls"));
  GsfOutput *out = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
  GsfOutfile *ole = gsf_outfile_msole_new_full(out, 4096, 64);
  GsfOutput *child = gsf_outfile_new_child(ole, "Workbook", FALSE);
  gsf_output_write(child, size_t(bigStream_.size()),
                   reinterpret_cast<const guint8 *>(bigStream_.constData()));
  gsf_output_close(child);
  g_object_unref(child);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  g_object_unref(out);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(XlLittleEndian::Read16(reinterpret_cast<const uchar *>(f.read(32).constData()) + 30),
           12); // 2^12 bytes a sector
  QCOMPARE(XlWriter::WorkbookStream(*XlReader::Load(path)), bigStream_);
}

void TestXlFile::randomDamage() {
  // Damage both the whole file and the workbook stream inside an intact compound
  // file (which reaches deeper into the record reader). Bounded by count and time.
  // A fresh seed each run, printed; R7310_FUZZ_SEED replays a run with its seed.
  // R7310_FUZZ_COUNT sets the number of damaged copies (then without the time bound,
  // for a longer session by hand or a replay up to the copy that failed).
  bool settingsOk = true;
  const quint32 seed =
      FuzzSetting("R7310_FUZZ_SEED", QRandomGenerator::global()->generate(), settingsOk);
  const quint32 count = FuzzSetting("R7310_FUZZ_COUNT", 3000, settingsOk);
  QVERIFY2(settingsOk, "R7310_FUZZ_SEED and R7310_FUZZ_COUNT take whole numbers below 2^32");
  const qint64 timeBound =
      qEnvironmentVariableIsSet("R7310_FUZZ_COUNT") ? std::numeric_limits<qint64>::max() : 90000;
  qInfo("seed %u (R7310_FUZZ_SEED=%u replays this run), %u damaged copies", seed, seed, count);
  QRandomGenerator random(seed);
  QElapsedTimer clock;
  clock.start();
  int opened = 0, refused = 0;
  for (quint32 i = 0; i < count && clock.elapsed() < timeBound; ++i) {
    const QByteArray where = QStringLiteral("damaged copy %1 of the run with R7310_FUZZ_SEED=%2")
                                 .arg(i)
                                 .arg(seed)
                                 .toUtf8();
    const bool whole = i % 4 == 0;
    QByteArray bytes = whole        ? file_
                       : i % 4 == 1 ? stream_
                       : i % 4 == 2 ? bigStream_
                                    : otherStream_;
    switch (random.bounded(whole ? 5 : 4)) {
    case 0: // truncate
      bytes.truncate(random.bounded(int(bytes.size())));
      break;
    case 1: // a few random bytes
      for (int k = random.bounded(1, 12); k > 0; --k)
        bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
      break;
    case 2: { // a record length or a count set to an extreme
      const int at = random.bounded(int(bytes.size()) - 2);
      Write16(bytes, at, random.bounded(2) ? 0xFFFF : 0);
      break;
    }
    case 4: { // a few random bytes in the compound file's header or its directory
      const quint32 directory = XlLittleEndian::Read32(
          reinterpret_cast<const uchar *>(bytes.constData()) + 48); // its first sector
      const int from = random.bounded(2) ? 0 : 512 + int(qMin<quint32>(directory, 1000)) * 512;
      for (int k = random.bounded(1, 6); k > 0; --k)
        bytes[qMin(int(bytes.size()) - 1, from + random.bounded(512))] = char(random.bounded(256));
      break;
    }
    default: // a slice duplicated somewhere else
      const int from = random.bounded(int(bytes.size()));
      bytes.insert(random.bounded(int(bytes.size())), bytes.mid(from, random.bounded(1, 64)));
      break;
    }
    const QString path = whole ? Write(QStringLiteral("fuzz.xls"), bytes)
                               : WriteCompound(QStringLiteral("fuzz.xls"), "Workbook", bytes);
    try {
      auto book = XlReader::Load(path);
      QVERIFY2(book->SheetCount() >= 1, where.constData());
      ++opened;
    } catch (const XlError &e) {
      QVERIFY2(!e.Message().isEmpty(), where.constData());
      ++refused;
    } catch (const std::exception &e) {
      QFAIL(QByteArray(where + ": " + e.what()).constData());
    }
  }
  qInfo("%d opened, %d refused in %lld ms", opened, refused, qint64(clock.elapsed()));
  QVERIFY(opened + refused > 0);
}

QTEST_GUILESS_MAIN(TestXlFile)
#include "tst_xlfile.moc"
