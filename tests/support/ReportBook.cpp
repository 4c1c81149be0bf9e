/*
 * New makes sheet 1 with seven headings in row 1. Type fills one row in a fixed order: result and
 * its unit, current and its unit, kind, then date and time. Date and time get their formats before
 * their values.
 */
#include "support/ReportBook.h"

namespace ReportBook {

std::shared_ptr<XlBookData> New() {
  auto book = std::make_shared<XlBookData>();
  book->AddSheet(XlReportFixture::SheetName());
  for (int c = 1; c <= 7; ++c)
    book->SetCellValue(1, 1, c, XlValue::Text(XlReportFixture::Headings()[c - 1]));
  return book;
}

void Type(XlBookData &book, int row, const QStringList &texts) {
  // Exactly seven texts are required, in column order 1..7; an empty one leaves its cell
  // untouched.
  Q_ASSERT(texts.size() == 7);
  // The program's order: result and unit, current and unit, kind, date, time.
  for (int c : {6, 7, 4, 5, 3}) {
    if (!texts[c - 1].isEmpty())
      book.SetCellValue(1, row, c, XlValue::Recognize(texts[c - 1]));
  }
  if (!texts[0].isEmpty()) {
    book.SetCellFormat(1, row, 1, QStringLiteral("dd.mm.yyyy"));
    book.SetCellValue(1, row, 1, XlValue::Recognize(texts[0]));
  }
  if (!texts[1].isEmpty()) {
    book.SetCellFormat(1, row, 2, QStringLiteral("hh:mm:ss"));
    book.SetCellValue(1, row, 2, XlValue::Recognize(texts[1]));
  }
}

void TypeSample(XlBookData &book, int row, const XlReportRow &r) {
  Type(book, row, {r.date, r.time, r.kind, r.current, r.currentUnit, r.result, r.resultUnit});
}

int NextRow(const XlBookData &book) {
  // The next row comes from sheet 1's row count, so after New it is 2.
  return book.RowCount(1) + 1;
}

} // namespace ReportBook
