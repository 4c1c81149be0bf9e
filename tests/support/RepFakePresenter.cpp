/*
 * Each call is added to calls before it may throw AppError, so a failed call is still logged but
 * changes neither visible nor prints. PrintOut copies the displayed text of the first sheet, row
 * by row, with cells joined by tabs.
 */
#include "support/RepFakePresenter.h"

#include "base/AppError.h"

void RepFakePresenter::SetVisible(bool show,
                                  const std::vector<std::shared_ptr<const XlBookData>> &) {
  calls << (show ? QStringLiteral("Visible=true") : QStringLiteral("Visible=false"));
  if (failVisible)
    throw AppError(QStringLiteral("Окно просмотра недоступно (проверочный сбой)"));
  visible = show;
}

void RepFakePresenter::PrintOut(const std::shared_ptr<const XlBookData> &book) {
  calls << QStringLiteral("PrintOut");
  if (failPrint)
    throw AppError(QStringLiteral("Нет принтера (проверочный сбой)"));
  ++prints;
  printedRows.clear();
  for (int r = 1; r <= book->RowCount(1); ++r) {
    QStringList cells;
    for (int c = 1; c <= book->ColumnCount(1); ++c)
      cells << book->DisplayText(1, r, c);
    printedRows << cells.join(QLatin1Char('\t'));
  }
}
