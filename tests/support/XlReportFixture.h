#pragma once
// The report sheet as the program lays it out, written through the spreadsheet
// host: headings, widths and alignments, and R, R+L and U record rows. Shared by
// the workbook tests and the benchmarks.
#include "xls/XlHost.h"

#include <QString>
#include <QStringList>

struct XlReportRow {
  QString date; // 5.3.2026
  QString time; // 9:5:3
  QString kind; // "R", "R+L", "U"
  QString current, currentUnit, result, resultUnit;
};

namespace XlReportFixture {

const QString &SheetName();
const QStringList &Headings();
const int *Widths();     // 7 columns
const int *Alignments(); // 7 columns

// A new application with one workbook laid out as a fresh report; returns its sheet.
std::shared_ptr<XlWorksheet> LayOut(XlApplication &app, std::shared_ptr<XlWorkbook> *book);
// One record row as the program writes it: value cells, then date and time with their formats.
void WriteRow(XlWorksheet &sheet, int row, const XlReportRow &r);
// Sample rows of the three kinds, with the locale's decimal separator in the values.
XlReportRow Sample(int i);

} // namespace XlReportFixture
