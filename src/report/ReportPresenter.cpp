/*
 * Shows, hides and prints workbooks for the spreadsheet engine. One sheet window is made with the
 * presenter and kept for its whole life; printing skips the window and goes straight to the
 * default printer.
 */
#include "report/ReportPresenter.h"

#include "base/AppError.h"
#include "report/ReportPrinter.h"
#include "report/SheetWindow.h"

ReportPresenter::ReportPresenter(ModalUi &ui) : window_(std::make_unique<SheetWindow>(ui)) {
  connect(window_.get(), &SheetWindow::closedByOperator, this, &ReportPresenter::sheetWindowClosed);
}

ReportPresenter::~ReportPresenter() = default;

void ReportPresenter::SetVisible(bool visible,
                                 const std::vector<std::shared_ptr<const XlBookData>> &books) {
  if (!visible) {
    window_->hide();
    window_->SetBook(nullptr);
    return;
  }
  // With several books only the first is shown. An empty list still shows the window, with no book
  // in it.
  window_->SetBook(books.empty() ? nullptr : books.front());
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void ReportPresenter::PrintOut(const std::shared_ptr<const XlBookData> &book) {
  if (!book)
    throw AppError(QStringLiteral("Нет книги для печати"));
  ReportPrinter::PrintOnDefaultPrinter(*book);
}
