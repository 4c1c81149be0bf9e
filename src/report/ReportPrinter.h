#pragma once
// Printing a workbook: each sheet that holds cells as a table with grid lines,
// its first row (the headings) repeated at the top of every page, the columns
// in the sheet's widths (narrowed together when they do not fit the page) and
// alignments, over as many pages as it needs.
#include "xls/XlBookData.h"

class QPrinter;

namespace ReportPrinter {

// Prints on the system's default printer with its default settings, without a
// dialog. Throws AppError when there is no printer or it cannot be used.
void PrintOnDefaultPrinter(const XlBookData &book);

// Prints on the given printer (a PDF file for tests). Returns the number of pages.
int Print(const XlBookData &book, QPrinter &printer);

} // namespace ReportPrinter
