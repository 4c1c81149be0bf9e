/*
 * Prints a workbook through QPainter in two passes. The first pass measures every printable sheet
 * into a SheetPages, so the total page count is known before any drawing. The second pass draws
 * each page: a title line with the file, the sheet and "page n of m", then the heading row, then
 * that page's share of data rows, each drawn cell by cell by DrawRow. A failure to start or finish
 * the job throws AppError.
 */
#include "report/ReportPrinter.h"

#include "base/AppError.h"
#include "report/ReportLayout.h"
#include "report/ReportSheetModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <vector>

namespace {

// The fallback families keep a sans-serif face where Arial is missing. Print rebuilds the font for
// the printer's device, so 10 pt keeps its size at high resolution.
QFont PrintFont() {
  QFont font(QStringLiteral("Arial"));
  font.setFamilies(
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setPointSize(10);
  return font;
}

struct SheetPages {
  int sheet = 1;
  int rows = 0; // rows of the sheet, the first is the heading row
  int columns = 0;
  std::vector<int> widths; // pixels on the page
  int rowHeight = 0;
  int rowsPerPage = 0; // data rows below the repeated heading row
  int pages = 1;
};

void DrawRow(QPainter &p, const XlBookData &book, const SheetPages &s, int row, int top,
             bool heading) {
  int left = 0;
  // Text is kept a third of a digit's width inside each border, on both sides.
  const int pad = p.fontMetrics().horizontalAdvance(QLatin1Char('0')) / 3;
  for (int c = 1; c <= s.columns; ++c) {
    const QRect cell(left, top, s.widths[size_t(c - 1)], s.rowHeight);
    if (heading)
      p.fillRect(cell, QColor(230, 230, 230));
    p.drawRect(cell);
    const QRect text = cell.adjusted(pad, 0, -pad, 0);
    const Qt::Alignment align =
        heading ? Qt::AlignCenter
                : ReportSheetModel::CellAlignment(book.ColumnAlignment(s.sheet, c),
                                                  book.CellValue(s.sheet, row, c));
    // Text too long for its cell is cut with an ellipsis rather than running into the next column.
    p.drawText(text, int(align | Qt::TextSingleLine),
               p.fontMetrics().elidedText(book.DisplayText(s.sheet, row, c), Qt::ElideRight,
                                          text.width()));
    left += cell.width();
  }
}

} // namespace

namespace ReportPrinter {

void PrintOnDefaultPrinter(const XlBookData &book) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull())
    throw AppError(QStringLiteral("Нет принтера по умолчанию: отчет не напечатан. "
                                  "Установите принтер и выберите его принтером по умолчанию."));
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(book.Path().isEmpty() ? QStringLiteral("Отчет")
                                           : ReportLayout::BareFileName(book.Path()));
  Print(book, printer);
}

int Print(const XlBookData &book, QPrinter &printer) {
  QPainter p;
  if (!p.begin(&printer))
    throw AppError(QStringLiteral("Принтер «%1» недоступен: отчет не напечатан")
                       .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                            : printer.printerName()));
  p.setFont(QFont(PrintFont(), p.device()));
  const QFontMetrics fm = p.fontMetrics();
  // Without a valid viewport the page is empty. The max() calls below still give one row per page
  // and one page per sheet.
  const QRect page = p.viewport().isValid() ? QRect(QPoint(0, 0), p.viewport().size()) : QRect();
  const int titleHeight = fm.height() * 2;
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));

  std::vector<SheetPages> sheets;
  for (int s = 1; s <= book.SheetCount(); ++s) {
    SheetPages sp;
    sp.sheet = s;
    sp.rows = book.RowCount(s);
    // Columns that hold values: a width alone (other programs set one for every
    // column) prints no empty pages.
    sp.columns = std::max(book.UsedColumnCount(s), 1);
    if (sp.rows == 0 && book.SheetCount() > 1)
      continue; // an empty sheet among others is not printed
    int total = 0;
    for (int c = 1; c <= sp.columns; ++c) {
      sp.widths.push_back(ReportSheetModel::ColumnPixels(book.ColumnWidth(s, c), digit));
      total += sp.widths.back();
    }
    // Example: widths 300 and 500 on a 400-pixel page (total 800) become 150 and 250. Integer
    // division can leave the row a few pixels short of the page, never over it.
    if (total > page.width() && total > 0)
      for (int &w : sp.widths)
        w = w * page.width() / total;
    sp.rowHeight = fm.height() * 3 / 2;
    // One row height under the title goes to the repeated heading. Example: page 1000, title 40,
    // row height 30 gives 960 / 30 - 1 = 31 data rows per page.
    sp.rowsPerPage = std::max(1, (page.height() - titleHeight) / sp.rowHeight - 1);
    const int dataRows = std::max(sp.rows - 1, 0);
    // Ceiling division, and never less than one page. Example: 100 data rows at 31 per page gives
    // 130 / 31 = 4 pages.
    sp.pages = std::max(1, (dataRows + sp.rowsPerPage - 1) / sp.rowsPerPage);
    sheets.push_back(sp);
  }
  int allPages = 0;
  for (const SheetPages &sp : sheets)
    allPages += sp.pages;

  const QString file =
      book.Path().isEmpty() ? QStringLiteral("Отчет") : ReportLayout::BareFileName(book.Path());
  int pageNo = 0;
  for (const SheetPages &sp : sheets) {
    for (int n = 0; n < sp.pages; ++n) {
      // The first page is open once begin() succeeds, so newPage() comes only between pages.
      if (pageNo > 0)
        printer.newPage();
      ++pageNo;
      p.drawText(QRect(0, 0, page.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("%1 — %2").arg(file, book.SheetName(sp.sheet)));
      p.drawText(QRect(0, 0, page.width(), fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("Страница %1 из %2").arg(pageNo).arg(allPages));
      int top = titleHeight;
      if (sp.rows >= 1) {
        DrawRow(p, book, sp, 1, top, true);
        top += sp.rowHeight;
      }
      // Data starts at sheet row 2. With 31 rows per page, page n = 1 holds rows 33 to 63; the
      // last page stops at the sheet's last row.
      const int first = 2 + n * sp.rowsPerPage;
      const int last = std::min(sp.rows, first + sp.rowsPerPage - 1);
      for (int row = first; row <= last; ++row, top += sp.rowHeight)
        DrawRow(p, book, sp, row, top, false);
    }
  }
  // Every page has been drawn by now, yet a false from end() still means no report was printed.
  if (!p.end())
    throw AppError(QStringLiteral("Отчет не напечатан: принтер не принял задание"));
  return pageNo;
}

} // namespace ReportPrinter
