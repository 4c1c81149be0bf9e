#pragma once
// The stream check's third step: one sheet's substream. The records that carry
// cells are long enough for what they claim; every cell lies within the sheet's
// columns and is given once (a cell given twice makes the cell reader lose memory);
// the sheet's size (DIMENSIONS) is given once and before its cells, since the cell
// reader sizes the sheet by it; and the cells all sheets claim are no more than the
// cell reader holds. It also collects a worksheet's column widths and alignments
// and its cells with number formats.
#include "xls/XlBiffGlobals.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlStreamLayout.h"

#include <vector>

class XlBiffSheetCheck {
public:
  // Fills the per-worksheet column and cell format lists of `layout`.
  explicit XlBiffSheetCheck(XlStreamLayout &layout) : layout_(layout) {}

  // A sheet's substream begins: `worksheet` is its number among the worksheets, -1
  // for another kind of sheet or one that no sheet entry leads to.
  void Start(int worksheet);
  // Checks a record that is none of the workbook's (see XlBiffGlobals). `inSheet` is
  // false while the workbook's own substream lasts: cells there are not looked at,
  // and a sheet size there is damage.
  void Take(const XlBiffRecord &r, const XlBiffGlobals &globals, bool inSheet);

private:
  void CheckSize(const XlBiffRecord &r, bool inSheet);
  void NoteColumns(const XlBiffRecord &r, const XlBiffGlobals &globals);
  void CheckCell(const XlBiffRecord &r, const XlBiffGlobals &globals);
  void NoteFormats(const XlBiffRecord &r, const XlBiffGlobals &globals);
  void MarkCell(int row, int column);

  XlStreamLayout &layout_;
  int worksheet_ = -1;
  bool dimensions_ = false;       // the sheet's size seen
  std::vector<quint64> cellBits_; // which cells of the sheet have a value, a bit each
  quint64 totalCells_ = 0;        // of all sheets' sizes so far
};
