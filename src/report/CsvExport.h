#pragma once
// The report sheet as a CSV file that pandas, R or a spreadsheet in any locale
// reads the same: UTF-8 without a byte order mark, a header row, commas between
// fields (quoted as RFC 4180 says when they hold a comma, a quote or a line
// break), lines ending in CR LF, numbers with a decimal point and no group
// separators.
//
// Columns: "Дата и время" (the record's date and time as ISO 8601 local time,
// 2026-03-05T09:05:03), then the report's own columns from "Тип" on (the two
// units named apart: "Размерность тока", "Размерность результата"), then
// "Значение (Ом или В)": the result converted to ohms (R, R+L) or volts (U), then
// any further columns of the sheet under their own headings. A row that cannot be
// read (see ReportRows) keeps its texts; its date-time or value field is left
// empty. Rows with no cell at all are left out.
#include "xls/XlBookData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace CsvExport {

// The file dialog's filter and default extension.
const QString &FileFilter();       // "Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*"
const QString &DefaultExtension(); // "csv"

// The header row's fields, with the headings of any columns beyond the report's seven.
QStringList Headings(const XlBookData &book, int sheet);
// Writes the whole file to `out`; false if a write failed.
bool Write(const XlBookData &book, int sheet, QIODevice &out);
// The whole file in memory (for tests).
QByteArray Text(const XlBookData &book, int sheet);
// Writes the file all or nothing (ExportFile); throws AppError on failure.
void Save(const XlBookData &book, int sheet, const QString &path);

} // namespace CsvExport
