#pragma once
// What the application's window and printing are to the engine. The GUI plugs in
// an implementation (the sheet window, the printer); without one, "Visible" and
// "PrintOut" fail. The workbooks are handed over read-only: the presenter reads
// names, cells as display text, widths and alignments, and follows
// XlBookData::CellChanged / LayoutChanged / Closed to stay current.
#include "xls/XlBookData.h"

#include <memory>
#include <vector>

class XlPresenter {
public:
  virtual ~XlPresenter() = default;
  // The application's window shown or hidden; `books` are its open workbooks in
  // order (the first is the one to show). Throws an exception derived from
  // std::exception, with the reason as its text, when it cannot.
  virtual void SetVisible(bool visible,
                          const std::vector<std::shared_ptr<const XlBookData>> &books) = 0;
  // Prints the workbook with default settings. Throws as above when it cannot.
  virtual void PrintOut(const std::shared_ptr<const XlBookData> &book) = 0;
};
