#pragma once
// The stream check's second step: the records that describe the workbook as a
// whole, checked and collected: the date system, the sheet list (BOUNDSHEET), the
// number formats (FORMAT), the cell formats (XF) and the shared string table (SST
// and its CONTINUE records). They count wherever they stand: a damaged stream may
// carry one inside a sheet, and it is checked there just the same.
#include "xls/XlBiffRecord.h"
#include "xls/XlStreamLayout.h"

#include <QHash>
#include <QString>
#include <vector>

class XlBiffGlobals {
public:
  // Fills the date system, the worksheet count (with an empty column and format list
  // per worksheet) and where the cell formats stand into `layout`.
  explicit XlBiffGlobals(XlStreamLayout &layout) : layout_(layout) {}

  // Checks and collects records[i] when it is one of the workbook's records (an
  // encrypted workbook is refused here); false for any other record.
  // `globalsDone`: the workbook's own substream has ended.
  bool Take(const std::vector<XlBiffRecord> &records, size_t i, bool globalsDone);

  // Where each sheet entry says its sheet's substream starts, in the sheet list's order.
  const std::vector<quint32> &SheetOffsets() const { return sheetOffsets_; }
  // The worksheet number of the (last) sheet entry that leads to `pos`; -1 when there
  // is none or it is another kind of sheet (a chart, a macro sheet).
  int WorksheetAt(quint32 pos) const;
  // The strings in the shared string table.
  quint32 StringCount() const { return sstCount_; }
  // The horizontal alignment field of cell format `xf`, 0 when there is no such XF yet.
  int XfAlignment(int xf) const;
  // Whether cell format `xf` has a number format other than "General".
  bool XfHasNumberFormat(int xf) const;
  // The number format code of each cell format (XF), built-in ones included.
  std::vector<QString> XfFormatCodes() const;

private:
  void CheckStringTable(const std::vector<XlBiffRecord> &records, size_t first) const;

  XlStreamLayout &layout_;
  std::vector<quint32> sheetOffsets_;
  std::vector<int> worksheetOf_; // per sheet entry: its worksheet number, -1 for other sheets
  std::vector<int> xfAlignment_;
  std::vector<int> xfFormatIds_;
  QHash<int, QString> formatCodes_; // FORMAT records: number format id -> code
  quint32 sstCount_ = 0;
  bool sstSeen_ = false;
};
