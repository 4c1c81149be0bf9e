/*
 * Writes a report sheet as CSV text. Write walks the rows from the first record row to the sheet's
 * row count through ReportRows, skipping blank ones. Each line gets the merged date-time, the
 * cells from column 3 to the report's last column, the converted value, and any further used
 * columns. Lines are collected as UTF-8 and written in chunks. Headings and the rows both take
 * their width from Columns, so the header and each line have the same number of fields. Text and
 * Save both go through Write, one into a QBuffer in memory and the other through ExportFile.
 */
#include "report/CsvExport.h"

#include "report/ExportFile.h"
#include "report/ReportLayout.h"
#include "report/ReportSeries.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace CsvExport {

namespace {

// Sheet columns, counted from 1, whose texts are parsed back into numbers by CellField.
constexpr int kCurrentColumn = 4;
constexpr int kResultColumn = 6;

// Local date and time as ISO 8601, without a zone: as the report has it.
QString IsoText(const QDate &date, const QTime &time) {
  return date.toString(Qt::ISODate) + u'T' + time.toString(Qt::ISODate);
}

// Numbers as a program reads them in any locale: a point, no group separators,
// 15 significant digits (what the sheet's cells carry).
QString PlainNumber(double value) {
  // Very large or very small values come out in exponent form, for example 1e-07, which the usual
  // CSV readers also accept.
  return QString::number(value, 'g', 15);
}

// Only fields holding a separator, quote or line break are quoted; inner quotes are doubled, so
// a,b"c becomes "a,b""c".
QString Quoted(const QString &field) {
  if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') &&
      !field.contains(u'\r'))
    return field;
  QString q = field;
  q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

QString CellField(const XlValue &v, int column) {
  switch (v.GetKind()) {
  case XlValue::Kind::Empty:
    return {};
  case XlValue::Kind::Number:
    return PlainNumber(v.NumberValue());
  case XlValue::Kind::DateTime: {
    const double serial = v.NumberValue();
    // A serial below 1 holds a time of day alone, a whole serial holds a date alone, and anything
    // else holds both.
    if (serial < 1.0)
      return XlValue::TimeFromSerial(serial).toString(Qt::ISODate);
    const QDate date = XlValue::DateFromSerial(serial);
    if (serial == std::floor(serial))
      return date.toString(Qt::ISODate);
    return IsoText(date, XlValue::TimeFromSerial(serial));
  }
  case XlValue::Kind::Text:
    break;
  }
  // The value columns of a report written in another locale hold texts such as "12,6".
  double number = 0;
  // In column 4 or 6, a text such as "12,6" that ParseNumber reads comes out as 12.6; texts it
  // cannot read are kept as they are.
  if ((column == kCurrentColumn || column == kResultColumn) &&
      ReportRows::ParseNumber(v.TextValue(), &number))
    return PlainNumber(number);
  return v.TextValue();
}

// The report's columns and any further column that holds a value (not one that
// only has a width: other programs set widths for every column of the sheet).
int Columns(const XlBookData &book, int sheet) {
  // Never fewer than the report's own columns, even on an empty sheet.
  return std::max(ReportLayout::kColumns, book.UsedColumnCount(sheet));
}

QByteArray Line(const QStringList &fields) {
  QString line;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0)
      line += u',';
    line += Quoted(fields[i]);
  }
  line += QStringLiteral("\r\n");
  return line.toUtf8();
}

} // namespace

const QString &FileFilter() {
  static const QString filter = QStringLiteral("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*");
  return filter;
}

const QString &DefaultExtension() {
  static const QString ext = QStringLiteral("csv");
  return ext;
}

QStringList Headings(const XlBookData &book, int sheet) {
  QStringList h{QStringLiteral("Дата и время"),
                QStringLiteral("Тип"),
                QStringLiteral("Ток"),
                QStringLiteral("Размерность тока"),
                QStringLiteral("Результат"),
                QStringLiteral("Размерность результата"),
                QStringLiteral("Значение (Ом или В)")};
  // Extra columns take their heading from row 1; an empty one is named by its number, for example
  // "Столбец 8".
  for (int c = ReportLayout::kColumns + 1; c <= Columns(book, sheet); ++c) {
    const QString own = book.DisplayText(sheet, 1, c).trimmed();
    h << (own.isEmpty() ? QStringLiteral("Столбец %1").arg(c) : own);
  }
  return h;
}

bool Write(const XlBookData &book, int sheet, QIODevice &out) {
  if (sheet < 1 || sheet > book.SheetCount())
    return false;
  const int columns = Columns(book, sheet);
  QByteArray chunk = Line(Headings(book, sheet));
  const int rows = book.RowCount(sheet);
  QStringList fields;
  for (int row = ReportLayout::kFirstRecordRow; row <= rows; ++row) {
    const ReportRow read = ReportRows::Read(book, sheet, row);
    if (read.state == ReportRow::State::Blank)
      continue;
    fields.clear();
    fields << (read.hasTime ? IsoText(read.date, read.time) : QString());
    // Columns 1 and 2, the date and the time, are already in the single ISO field, so the copy
    // starts at 3.
    for (int c = 3; c <= ReportLayout::kColumns; ++c)
      fields << CellField(book.CellValue(sheet, row, c), c);
    fields << (read.hasValue ? PlainNumber(read.value) : QString());
    for (int c = ReportLayout::kColumns + 1; c <= columns; ++c)
      fields << CellField(book.CellValue(sheet, row, c), c);
    chunk += Line(fields);
    // Flushing at 64 KiB keeps memory bounded on large sheets; a short write stops the export at
    // once with false.
    if (chunk.size() >= 1 << 16) {
      if (out.write(chunk) != chunk.size())
        return false;
      chunk.clear();
    }
  }
  // The remainder, which is the header alone when no row was written.
  return out.write(chunk) == chunk.size();
}

QByteArray Text(const XlBookData &book, int sheet) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The QBuffer writes straight into bytes, so the text is whatever Write produced.
  Write(book, sheet, buffer);
  return bytes;
}

void Save(const XlBookData &book, int sheet, const QString &path) {
  // A false from Write becomes a failed write in ExportFile, which throws AppError.
  ExportFile::Write(path, [&](QIODevice &out) { return Write(book, sheet, out); });
}

} // namespace CsvExport
