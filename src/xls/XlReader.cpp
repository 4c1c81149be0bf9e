#include "xls/XlReader.h"

#include "xls/XlBiffCheck.h"
#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"
#include "xls/XlWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cmath>
#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <mutex>

namespace {

constexpr gsf_off_t kMaxStream = gsf_off_t(256) * 1024 * 1024;

[[noreturn]] void Fail(const QString &path, XlErrorKind kind, const QString &why) {
  throw XlError(kind, QStringLiteral("Невозможно открыть книгу «%1»: %2").arg(path, why));
}

template <typename T> struct GObjectPtr {
  T *p = nullptr;
  ~GObjectPtr() {
    if (p)
      g_object_unref(p);
  }
};

void IgnoreLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// The compound file reader's complaints about a damaged file stay quiet: the
// operator gets our message instead.
struct QuietCompoundReader {
  guint id =
      g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK), IgnoreLog, nullptr);
  ~QuietCompoundReader() { g_log_remove_handler("libgsf:msole", id); }
};

// The workbook stream out of the compound file, or a clear reason why there is none.
QByteArray WorkbookStream(const QString &path) {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
  const QuietCompoundReader quiet;
  GError *error = nullptr;
  GObjectPtr<GsfInput> input;
  input.p = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
  if (!input.p) {
    const QString why = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    Fail(path, XlErrorKind::Io, QStringLiteral("файл не читается (%1)").arg(why));
  }
  GObjectPtr<GsfInfile> ole;
  ole.p = gsf_infile_msole_new(input.p, &error);
  g_clear_error(&error);
  if (!ole.p) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(2) == "PK")
      Fail(path, XlErrorKind::Unsupported,
           QStringLiteral("это книга нового формата (.xlsx), а нужна книга Excel 97-2003 "
                          "(.xls)"));
    Fail(path, XlErrorKind::Format, QStringLiteral("файл не является книгой Excel 97-2003 (.xls)"));
  }
  GObjectPtr<GsfInput> stream;
  stream.p = gsf_infile_child_by_name(ole.p, "Workbook");
  if (!stream.p) {
    GObjectPtr<GsfInput> other;
    other.p = gsf_infile_child_by_name(ole.p, "EncryptedPackage");
    if (other.p)
      Fail(path, XlErrorKind::Encrypted, QStringLiteral("книга защищена паролем (зашифрована)"));
    other.p = gsf_infile_child_by_name(ole.p, "Book");
    if (other.p)
      Fail(path, XlErrorKind::Unsupported,
           QStringLiteral("формат книги старее Excel 97 и не поддерживается"));
    Fail(path, XlErrorKind::Format, QStringLiteral("в файле нет книги Excel"));
  }
  const gsf_off_t size = gsf_input_size(stream.p);
  if (size <= 0 || size > kMaxStream)
    Fail(path, XlErrorKind::Format, QStringLiteral("неверный размер книги в файле"));
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  if (!gsf_input_read(stream.p, size_t(size), reinterpret_cast<guint8 *>(bytes.data())))
    Fail(path, XlErrorKind::Format, QStringLiteral("файл обрезан или повреждён"));
  return bytes;
}

struct FreexlHandle {
  const void *h = nullptr;
  ~FreexlHandle() {
    if (h)
      freexl_close(h);
  }
};

XlValue CellValue(const FreeXL_CellValue &cell, QString *format) {
  switch (cell.type) {
  case FREEXL_CELL_INT:
    return XlValue::Number(cell.value.int_value);
  case FREEXL_CELL_DOUBLE:
    return XlValue::Number(cell.value.double_value);
  case FREEXL_CELL_TEXT:
  case FREEXL_CELL_SST_TEXT:
    return XlValue::Text(QString::fromUtf8(cell.value.text_value));
  case FREEXL_CELL_DATE: {
    *format = QStringLiteral("dd.mm.yyyy");
    const QDate d = QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
    return d.isValid() ? XlValue::FromDate(d) : XlValue();
  }
  case FREEXL_CELL_TIME: {
    *format = QStringLiteral("hh:mm:ss");
    const QTime t = QTime::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
    return t.isValid() ? XlValue::FromTime(t) : XlValue();
  }
  case FREEXL_CELL_DATETIME: {
    *format = QStringLiteral("dd.mm.yyyy hh:mm:ss");
    const QDateTime dt =
        QDateTime::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate);
    if (!dt.isValid())
      return XlValue();
    return XlValue::DateTime(XlValue::SerialFromDate(dt.date()) +
                             dt.time().msecsSinceStartOfDay() / 86400000.0);
  }
  default:
    return XlValue();
  }
}

double WidthInCharacters(int stored) {
  if (stored <= 0)
    return 0;
  const double chars = (stored / 256.0 * 7.0 - 5.0) / 7.0;
  return std::max(0.0, std::round(chars * 100.0) / 100.0);
}

// Number formats go back on their cells; numbers under a date or time format are
// dates and times.
void ApplyFormats(XlBookData &book, int sheet, const XlStreamLayout &layout,
                  const std::vector<XlCellFormat> &cells) {
  const double shift = layout.dates1904 ? 1462.0 : 0.0; // the 1904 date system counts from 1904
  for (const XlCellFormat &f : cells) {
    // (A 16-bit row number is always within the sheet's 65,536 rows.)
    if (f.xf >= layout.xfFormats.size() || f.column >= XlBookData::kMaxColumns)
      continue;
    const int row = f.row + 1, column = f.column + 1;
    const XlValue value = book.CellValue(sheet, row, column);
    const quint16 format = book.FormatIndex(XlNumberFormat::Standardize(layout.xfFormats[f.xf]));
    book.SetCellFormat(sheet, row, column, book.Formats()[format]);
    if (value.GetKind() == XlValue::Kind::Number && book.FormatShowsDate(format))
      book.SetCellValue(sheet, row, column, XlValue::DateTime(value.NumberValue() + shift));
  }
}

// The cell reader refused the checked stream: out of memory, or damage our check let pass.
[[noreturn]] void FailFreexl(const QString &path, int code) {
  switch (code) {
  case FREEXL_INSUFFICIENT_MEMORY:
    Fail(path, XlErrorKind::Limit, QStringLiteral("недостаточно памяти"));
  case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    Fail(path, XlErrorKind::Format, QStringLiteral("в файле нет книги Excel"));
  case FREEXL_CRAFTED_FILE:
    Fail(path, XlErrorKind::Format, QStringLiteral("файл повреждён"));
  default:
    Fail(path, XlErrorKind::Format, QStringLiteral("файл повреждён (код %1)").arg(code));
  }
}

} // namespace

namespace XlReader {

std::shared_ptr<XlBookData> Load(const QString &path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    Fail(path, XlErrorKind::NotFound, QStringLiteral("файл не найден"));
  if (!info.isFile())
    Fail(path, XlErrorKind::NotFound, QStringLiteral("это не файл"));
  // The checked stream goes to the cell reader in a fresh compound file of our own,
  // so the reader never meets the original file's container.
  QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/r7310-read-XXXXXX.xls"));
  XlStreamLayout layout;
  {
    QByteArray stream = WorkbookStream(path);
    layout = XlBiffCheck::Check(stream);
    XlBiffCheck::RemoveNumberFormats(stream, layout);
    bool written = temp.open();
    XlWriter::WithCompoundFile({stream}, [&](const char *data, qint64 size) {
      written = written && temp.write(data, size) == size && temp.flush();
    });
    if (!written)
      Fail(path, XlErrorKind::Io, QStringLiteral("нет места для временного файла"));
  }
  FreexlHandle xl;
  int rc = freexl_open(QFile::encodeName(temp.fileName()).constData(), &xl.h);
  if (rc != FREEXL_OK)
    FailFreexl(path, rc);
  unsigned int sheets = 0;
  rc = freexl_get_info(xl.h, FREEXL_BIFF_SHEET_COUNT, &sheets);
  if (rc != FREEXL_OK)
    FailFreexl(path, rc);
  if (sheets == 0)
    Fail(path, XlErrorKind::Format, QStringLiteral("в книге нет ни одного листа"));

  auto book = std::make_shared<XlBookData>();
  const bool layoutMatches = int(sheets) == layout.worksheetCount;
  for (unsigned int s = 0; s < sheets; ++s) {
    const char *name = nullptr;
    rc = freexl_get_worksheet_name(xl.h, static_cast<unsigned short>(s), &name);
    if (rc != FREEXL_OK)
      FailFreexl(path, rc);
    rc = freexl_select_active_worksheet(xl.h, static_cast<unsigned short>(s));
    if (rc != FREEXL_OK)
      FailFreexl(path, rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(xl.h, &rows, &columns);
    if (rc != FREEXL_OK)
      FailFreexl(path, rc);
    if (rows > unsigned(XlBookData::kMaxRows) || columns > XlBookData::kMaxColumns)
      Fail(path, XlErrorKind::Limit, QStringLiteral("лист больше допустимого"));
    book->AddSheet(name ? QString::fromUtf8(name) : QStringLiteral("Лист%1").arg(s + 1));
    const int sheet = int(s) + 1;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue cell;
        rc = freexl_get_cell_value(xl.h, r, c, &cell);
        if (rc != FREEXL_OK)
          FailFreexl(path, rc);
        QString format;
        const XlValue value = CellValue(cell, &format);
        if (value.IsEmpty())
          continue;
        if (!format.isEmpty())
          book->SetCellFormat(sheet, int(r) + 1, c + 1, format);
        book->SetCellValue(sheet, int(r) + 1, c + 1, value);
      }
    }
    if (layoutMatches) {
      ApplyFormats(*book, sheet, layout, layout.sheetCellFormats[s]);
      for (const XlColumnLayout &col : layout.sheetColumns[s]) {
        for (int c = col.first; c <= col.last && c < XlBookData::kMaxColumns; ++c) {
          if (col.customWidth)
            book->SetColumnWidth(sheet, c + 1, WidthInCharacters(col.storedWidth));
          if (col.alignment != 1)
            book->SetColumnAlignment(sheet, c + 1, col.alignment);
        }
      }
    }
  }
  return book;
}

} // namespace XlReader
