#pragma once
// The stream pass's third step: one sheet's substream. The records that carry cells
// are checked to be long enough for what they claim and to lie within the sheet's
// columns; a worksheet's cells go into the workbook with their values and number
// formats, its column widths and alignments into the layout. Charts, macro sheets
// and the charts embedded in a worksheet are checked but give no cells.
#include "xls/XlBiffGlobals.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlBookData.h"
#include "xls/XlStreamLayout.h"

#include <QHash>
#include <vector>

class XlBiffSheetCheck {
public:
  // The rows and cells the workbook may hold for the reader, all sheets together (a
  // full report needs about 600,000): a crafted file cannot make it take gigabytes.
  static constexpr qint64 kMaxCellSlots = qint64(65536) * 64;

  // Cells go into `book` (none when it is null: a check only).
  XlBiffSheetCheck(XlStreamLayout &layout, const XlBiffGlobals &globals, XlBookData *book)
      : layout_(layout), globals_(globals), book_(book) {}

  // A sheet's substream begins: `worksheet` tells whether it is a worksheet (its sheet
  // entry and its BOF both say so), `name` its name.
  void Start(bool worksheet, const QString &name);
  // Checks (and reads) a record that is none of the workbook's (see XlBiffGlobals).
  // `inSheet` is false while the workbook's own substream lasts and inside a chart
  // embedded in a sheet: cells there are checked but not read.
  void Take(const std::vector<XlBiffRecord> &records, size_t i, bool inSheet);

private:
  void NoteColumns(const XlBiffRecord &r);
  void ReadCell(const std::vector<XlBiffRecord> &records, size_t i);
  void Put(int row, int column, int xf, const XlValue &value);
  int BookFormat(int xf);

  XlStreamLayout &layout_;
  const XlBiffGlobals &globals_;
  XlBookData *book_;
  int worksheet_ = -1;   // among the worksheets, from 0; -1 for another kind of sheet
  int sheet_ = 0;        // the book's sheet number, 0 for another kind of sheet
  bool reading_ = false; // the record stands in the sheet itself
  int lastColumn_ = -1;  // the last column the sheet's column ranges described
  // A formula whose text result follows in a STRING record.
  bool pendingText_ = false;
  int pendingRow_ = 0, pendingColumn_ = 0, pendingXf_ = 0;
  std::vector<int> xfBookFormat_;  // per cell format: the book's format index, -1 not yet known
  QHash<int, int> bookFormatOfId_; // number format id -> the book's format index
  qint64 slots_ = 0;               // rows and cells the book holds
};
