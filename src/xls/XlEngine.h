#pragma once
// The embedded workbook engine: the spreadsheet host without a spreadsheet
// application. Workbooks live in memory and are read from and written to
// Excel 97-2003 files (.xls).
#include "xls/XlHost.h"
#include "xls/XlPresenter.h"

namespace XlEngine {

// A new, hidden application instance; `presenter` may be null.
std::shared_ptr<XlApplication> CreateApplication(std::shared_ptr<XlPresenter> presenter = {});
// The factory the report code is given for "Excel.Application".
XlApplicationFactory Factory(const std::shared_ptr<XlPresenter> &presenter = {});

} // namespace XlEngine
