#pragma once
// Report workbooks made straight in memory, for the chart, statistics and export
// tests: the sheet with its headings, and record rows typed as the spreadsheet
// host types them (XlValue::Recognize in the default locale), cell by cell in the
// order the program writes a record, so a follower sees what it sees live.
#include "support/XlReportFixture.h"
#include "xls/XlBookData.h"

#include <QStringList>
#include <memory>

namespace ReportBook {

// A workbook with the report sheet and its headings in row 1.
std::shared_ptr<XlBookData> New();
// Row `row` from seven texts (date, time, kind, current, its unit, result, its
// unit); an empty text leaves the cell untouched.
void Type(XlBookData &book, int row, const QStringList &texts);
void TypeSample(XlBookData &book, int row, const XlReportRow &r);
// The next free row (after the last one holding a cell).
int NextRow(const XlBookData &book);

} // namespace ReportBook
