#pragma once
// One sheet's substream as a patch changes it: every record as it was except the
// cell table, which is rebuilt in blocks of 32 rows (ROW records, the cells, DBCELL)
// with the changed cells in their rows; DIMENSIONS and INDEX follow it. Unchanged
// cells keep their records byte for byte; a written cell replaces just its record.
#include "xls/XlBiffRecord.h"
#include "xls/XlBookData.h"
#include "xls/XlPatchFormats.h"
#include "xls/XlPatchStrings.h"

#include <QByteArray>
#include <map>
#include <vector>

class XlSheetPatch {
public:
  // The sheet's substream: records [begin, end) of `stream`.
  XlSheetPatch(const QByteArray &stream, const std::vector<XlBiffRecord> &records, size_t begin,
               size_t end)
      : stream_(stream), records_(records), begin_(begin), end_(end) {
    Read();
  }

  // Takes the book's changed cells of this sheet into the new cell table.
  void Change(const XlBookData &book, int sheet, XlPatchFormats &formats, XlPatchStrings &strings,
              bool dates1904);
  // The substream as it goes into the file at `base`.
  QByteArray Emit(quint32 base) const;

  // An unchanged sheet's substream (`sheet`, records [begin, end)) moved by `delta`
  // bytes: only the absolute positions in its INDEX records change.
  static void Shift(QByteArray &sheet, const std::vector<XlBiffRecord> &records, size_t begin,
                    size_t end, qint64 delta);

private:
  // A cell record with the records that belong to it, from the file (`made` false:
  // `pos` into the stream) or made by the patch (`pos` into the made bytes).
  struct Unit {
    int row = 0, first = 0, last = 0;
    int pos = 0, len = 0;
    bool made = false;
  };

  void Read();
  void ChangeRow(int row, const std::vector<int> &columns, const XlBookData &book, int sheet,
                 XlPatchFormats &formats, XlPatchStrings &strings, bool dates1904,
                 std::vector<Unit> &units);
  int ColumnXf(int column) const;
  const char *Bytes(const Unit &u) const {
    return u.made ? made_.constData() + u.pos : stream_.constData() + u.pos;
  }
  void AddMade(std::vector<Unit> &out, int row, int first, int last, const QByteArray &record) {
    out.push_back(Unit{row, first, last, int(made_.size()), int(record.size()), true});
    made_.append(record);
  }

  const QByteArray &stream_;
  const std::vector<XlBiffRecord> &records_;
  size_t begin_, end_;
  int index_ = -1, dimensions_ = -1, defColWidth_ = -1;
  size_t tableBegin_ = 0, tableEnd_ = 0; // records [tableBegin_, tableEnd_) hold the cell table
  bool hadTable_ = false, writeDbcells_ = false;
  std::vector<size_t> interleaved_;   // other records standing inside the cell table
  std::vector<Unit> units_;           // in row order
  std::vector<const char *> rowBody_; // ROW record bodies by row, in the stream or rowMade_
  std::map<int, QByteArray> rowMade_; // those of changed rows
  std::vector<std::pair<std::pair<int, int>, int>> columnXfs_; // COLINFO ranges
  quint32 dimRows_[2] = {0, 0};
  int dimColumns_[2] = {0, 0};
  QByteArray made_;
};
