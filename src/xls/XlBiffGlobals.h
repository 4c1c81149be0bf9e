#pragma once
// The stream pass's second step: the records that describe the workbook as a whole,
// checked and collected: the date system, the sheet list (BOUNDSHEET), the number
// formats (FORMAT), the cell formats (XF) and the shared string table (SST and its
// CONTINUE records). They are collected in the workbook's own substream; a damaged
// stream may carry one inside a sheet, where it is checked but not used.
#include "xls/XlBiffRecord.h"
#include "xls/XlStreamLayout.h"

#include <QHash>
#include <QString>
#include <vector>

class XlBiffGlobals {
public:
  // The most sheets (of any kind) a workbook may list for the reader; a report has one.
  static constexpr int kMaxSheets = 4096;
  // The most number formats (FORMAT records) it may have; a file rarely has more than 50.
  static constexpr int kMaxFormats = 4096;

  // Fills the date system into `layout`.
  explicit XlBiffGlobals(XlStreamLayout &layout) : layout_(layout) {}

  // Checks and collects records[i] when it is one of the workbook's records (an
  // encrypted workbook is refused here); false for any other record.
  // `globalsDone`: the workbook's own substream has ended.
  bool Take(const std::vector<XlBiffRecord> &records, size_t i, bool globalsDone);

  // Where each sheet entry says its sheet's substream starts, in the sheet list's order.
  const std::vector<quint32> &SheetOffsets() const { return sheetOffsets_; }
  // The (last) sheet entry that leads to `pos`, -1 when there is none.
  int EntryAt(quint32 pos) const { return entryAt_.value(pos, -1); }
  // Whether sheet entry `entry` is a worksheet (not a chart, macro or module sheet).
  bool EntryIsWorksheet(int entry) const { return entries_[size_t(entry)].worksheet; }
  const QString &EntryName(int entry) const { return entries_[size_t(entry)].name; }
  // The strings of the shared string table.
  const std::vector<QString> &Strings() const { return strings_; }
  // The horizontal alignment field of cell format `xf`, 0 when there is no such XF.
  int XfAlignment(int xf) const;
  // The number format id of cell format `xf`, 0 ("General") when there is no such XF.
  int XfFormatId(int xf) const;
  // The code of number format `id`: the file's own, or the built-in one.
  QString FormatCode(int id) const;

private:
  struct Entry {
    QString name;
    bool worksheet = false;
  };

  XlStreamLayout &layout_;
  std::vector<quint32> sheetOffsets_;
  std::vector<Entry> entries_;
  QHash<quint32, int> entryAt_;
  std::vector<int> xfAlignment_;
  std::vector<int> xfFormatIds_;
  QHash<int, QString> formatCodes_; // FORMAT records: number format id -> code
  std::vector<QString> strings_;
  bool sstSeen_ = false;
};
