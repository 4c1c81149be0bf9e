#include "xls/XlSheetPatch.h"

#include "xls/XlPatchRecords.h"

#include <algorithm>
#include <array>

using namespace XlPatch;

namespace {
constexpr int kRowBlock = 32; // rows per block of the cell table, as the row index counts them
} // namespace

void XlSheetPatch::Read() {
  rowBody_.assign(XlBookData::kMaxRows, nullptr);
  int depth = 0;
  bool sawTable = false;
  for (size_t i = begin_; i < end_; ++i) {
    const XlBiffRecord &r = records_[i];
    if (r.type == BOF) {
      ++depth;
      continue;
    }
    if (r.type == EOF_) {
      --depth;
      continue;
    }
    if (depth != 1)
      continue;
    const bool table = r.type == ROW || r.type == DBCELL || IsCell(r.type) || IsFollower(r.type);
    if (table) {
      if (!sawTable)
        tableBegin_ = i;
      sawTable = true;
      tableEnd_ = i + 1;
    }
    switch (r.type) {
    case INDEX:
      r.Need(16, "INDEX");
      index_ = int(i);
      writeDbcells_ = true;
      break;
    case DIMENSIONS:
      r.Need(14, "DIMENSIONS");
      dimensions_ = int(i);
      dimRows_[0] = r.U32(0);
      dimRows_[1] = r.U32(4);
      dimColumns_[0] = r.U16(8);
      dimColumns_[1] = r.U16(10);
      break;
    case DEFCOLWIDTH:
      defColWidth_ = int(i);
      break;
    case COLINFO:
      r.Need(8, "COLINFO");
      columnXfs_.push_back({{r.U16(0), r.U16(2)}, r.U16(6)});
      break;
    case DBCELL:
      writeDbcells_ = true;
      break;
    case ROW:
      r.Need(16, "ROW");
      rowBody_[size_t(r.U16(0))] = reinterpret_cast<const char *>(r.body);
      break;
    default:
      if (IsCell(r.type)) {
        r.Need(6, "cell");
        int last = r.U16(2);
        if (r.type == MULRK || r.type == MULBLANK) {
          r.Need(6, "MULRK");
          last = r.U16(r.size - 2);
          const int each = r.type == MULRK ? 6 : 2;
          if (last < r.U16(2) || r.size != 6 + each * (last - r.U16(2) + 1))
            XlBiffDamaged(QStringLiteral("неверная запись ячеек"));
        }
        if (last >= XlBookData::kMaxColumns)
          XlBiffDamaged(QStringLiteral("ячейка вне листа"));
        units_.push_back(Unit{r.U16(0), r.U16(2), last, r.pos, kHeaderSize + r.size, false});
      } else if (IsFollower(r.type)) {
        if (units_.empty() || units_.back().pos + units_.back().len != r.pos)
          Refuse(XlErrorKind::Unsupported,
                 QStringLiteral("на листе запись формулы стоит отдельно от своей ячейки"));
        units_.back().len += kHeaderSize + r.size;
      }
      break;
    }
  }
  hadTable_ = sawTable;
  for (size_t i = tableBegin_; sawTable && i < tableEnd_; ++i) {
    const quint16 t = records_[i].type;
    if (!(t == ROW || t == DBCELL || IsCell(t) || IsFollower(t)))
      interleaved_.push_back(i);
  }
  if (!std::is_sorted(units_.begin(), units_.end(),
                      [](const Unit &a, const Unit &b) { return a.row < b.row; }))
    std::stable_sort(units_.begin(), units_.end(),
                     [](const Unit &a, const Unit &b) { return a.row < b.row; });
}

int XlSheetPatch::ColumnXf(int column) const {
  for (const auto &[range, xf] : columnXfs_)
    if (column >= range.first && column <= range.second)
      return xf;
  return -1;
}

void XlSheetPatch::Change(const XlBookData &book, int sheet, XlPatchFormats &formats,
                          XlPatchStrings &strings, bool dates1904) {
  std::map<int, std::vector<int>> changed; // row -> columns
  for (const quint32 key : book.ChangedCells(sheet)) {
    const int row = int(key >> 8);
    if (row >= XlBookData::kMaxRows)
      Refuse(XlErrorKind::Limit, QStringLiteral("лист больше 65536 строк"));
    changed[row].push_back(int(key & 0xFF));
  }
  if (changed.empty())
    return;
  // The changed rows' cells are made anew; the other rows' cells stay as they are.
  std::vector<Unit> result;
  result.reserve(units_.size() + changed.size() * 8);
  auto next = changed.begin();
  size_t u = 0;
  while (u < units_.size() || next != changed.end()) {
    if (next != changed.end() && (u == units_.size() || next->first <= units_[u].row)) {
      const int row = next->first;
      const size_t from = u;
      while (u < units_.size() && units_[u].row == row)
        ++u;
      std::vector<Unit> rowUnits(units_.begin() + qsizetype(from), units_.begin() + qsizetype(u));
      ChangeRow(row, next->second, book, sheet, formats, strings, dates1904, rowUnits);
      result.insert(result.end(), rowUnits.begin(), rowUnits.end());
      ++next;
    } else {
      result.push_back(units_[u++]);
    }
  }
  units_.swap(result);
}

void XlSheetPatch::ChangeRow(int row, const std::vector<int> &columns, const XlBookData &book,
                             int sheet, XlPatchFormats &formats, XlPatchStrings &strings,
                             bool dates1904, std::vector<Unit> &units) {
  std::vector<bool> isChanged(XlBookData::kMaxColumns, false);
  for (const int c : columns)
    isChanged[size_t(c)] = true;
  std::vector<int> oldXf(XlBookData::kMaxColumns, -1);
  std::vector<Unit> kept;
  for (const Unit &unit : units) {
    bool touched = false;
    for (int c = unit.first; c <= unit.last && !touched; ++c)
      touched = c < XlBookData::kMaxColumns && isChanged[size_t(c)];
    if (!touched) {
      kept.push_back(unit);
      continue;
    }
    const auto *rec = reinterpret_cast<const uchar *>(Bytes(unit));
    const int type = XlLittleEndian::Read16(rec);
    const int size = XlLittleEndian::Read16(rec + 2);
    const uchar *body = rec + kHeaderSize;
    if (type == MULRK || type == MULBLANK) {
      // Split around the changed cells: runs of two or more stay MULRK/MULBLANK.
      const int each = type == MULRK ? 6 : 2;
      for (int c = unit.first; c <= unit.last; ++c)
        if (isChanged[size_t(c)])
          oldXf[size_t(c)] = XlLittleEndian::Read16(body + 4 + qsizetype(each) * (c - unit.first));
      int c = unit.first;
      while (c <= unit.last) {
        if (isChanged[size_t(c)]) {
          ++c;
          continue;
        }
        int end = c;
        while (end < unit.last && !isChanged[size_t(end) + 1])
          ++end;
        QByteArray part;
        const auto *from =
            reinterpret_cast<const char *>(body + 4 + qsizetype(each) * (c - unit.first));
        if (end == c) {
          AppendRecordHeader(part, type == MULRK ? RK : BLANK, 4 + each);
          Append16(part, row);
          Append16(part, c);
          part.append(from, each);
        } else {
          AppendRecordHeader(part, quint16(type), 6 + each * (end - c + 1));
          Append16(part, row);
          Append16(part, c);
          part.append(from, qsizetype(each) * (end - c + 1));
          Append16(part, end);
        }
        AddMade(kept, row, c, end, part);
        c = end + 1;
      }
      continue;
    }
    if (type == FORMULA) {
      // A formula others depend on (a shared or array formula's first cell, a data
      // table) or one that is part of such a range cannot go alone.
      const int cce = size >= 22 ? XlLittleEndian::Read16(body + 20) : 0;
      const bool member = cce > 0 && size > 22 && (body[22] == 0x01 || body[22] == 0x02);
      bool anchors = false;
      for (int at = kHeaderSize + size; at < unit.len;) {
        const int t = XlLittleEndian::Read16(rec + at);
        anchors = anchors || t == SHRFMLA || t == ARRAY || t == TABLE;
        at += kHeaderSize + XlLittleEndian::Read16(rec + at + 2);
      }
      if (member || anchors)
        Refuse(XlErrorKind::Unsupported,
               QStringLiteral("ячейка (%1, %2) листа «%3» входит в общую формулу или "
                              "формулу массива")
                   .arg(row + 1)
                   .arg(unit.first + 1)
                   .arg(book.SheetName(sheet)));
    }
    oldXf[size_t(unit.first)] = XlLittleEndian::Read16(body + 4);
  }

  const auto *rowRecord = reinterpret_cast<const uchar *>(rowBody_[size_t(row)]);
  const int rowXf = rowRecord && (XlLittleEndian::Read16(rowRecord + 12) & 0x0080) != 0
                        ? XlLittleEndian::Read16(rowRecord + 14) & 0x0FFF
                        : -1;
  for (const int c : columns) {
    const XlValue value = book.CellValue(sheet, row + 1, c + 1);
    const QString code = book.CellFormat(sheet, row + 1, c + 1);
    int base = oldXf[size_t(c)];
    if (base < 0)
      base = rowXf;
    if (base < 0)
      base = ColumnXf(c);
    if (base < 0)
      base = formats.DefaultXf();
    const bool general = NormalCode(code) == QLatin1String("general");
    if (value.IsEmpty() && general && oldXf[size_t(c)] < 0)
      continue; // nothing there before, nothing now
    const int xf = formats.Xf(base, formats.FormatId(code));
    QByteArray rec;
    switch (value.GetKind()) {
    case XlValue::Kind::Text:
      AppendRecordHeader(rec, LABELSST, 10);
      Append16(rec, row);
      Append16(rec, c);
      Append16(rec, xf);
      Append32(rec, strings.Index(value.TextValue()));
      break;
    case XlValue::Kind::Number:
    case XlValue::Kind::DateTime: {
      double number = value.NumberValue();
      if (dates1904 && value.GetKind() == XlValue::Kind::DateTime && number >= 1462.0)
        number -= 1462.0; // the file counts days from 1904
      AppendRecordHeader(rec, NUMBER, 14);
      Append16(rec, row);
      Append16(rec, c);
      Append16(rec, xf);
      XlLittleEndian::AppendDouble(rec, number);
      break;
    }
    case XlValue::Kind::Empty:
      AppendRecordHeader(rec, BLANK, 6);
      Append16(rec, row);
      Append16(rec, c);
      Append16(rec, xf);
      break;
    }
    AddMade(kept, row, c, c, rec);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Unit &a, const Unit &b) { return a.first < b.first; });
  // The row's ROW record covers its cells; a row without one gets one.
  if (!kept.empty()) {
    QByteArray &body = rowMade_[row];
    const bool fresh = rowBody_[size_t(row)] == nullptr;
    if (!fresh)
      body = QByteArray(rowBody_[size_t(row)], 16);
    if (fresh) {
      body.fill('\0', 16);
      XlLittleEndian::Write16(body, 0, row);
      XlLittleEndian::Write16(body, 6, 0x00FF);
      XlLittleEndian::Write16(body, 12, 0x0100);
      XlLittleEndian::Write16(body, 14, 15);
    }
    int first = kept.front().first, last = kept.front().last;
    for (const Unit &k : kept) {
      first = std::min(first, k.first);
      last = std::max(last, k.last);
    }
    XlLittleEndian::Write16(body, 2,
                            fresh ? first : std::min(first, XlLittleEndian::Read16(body, 2)));
    XlLittleEndian::Write16(body, 4,
                            fresh ? last + 1 : std::max(last + 1, XlLittleEndian::Read16(body, 4)));
    // The sheet's size covers them too.
    if (dimRows_[1] <= dimRows_[0] || dimColumns_[1] <= dimColumns_[0]) {
      dimRows_[0] = quint32(row);
      dimRows_[1] = quint32(row + 1);
      dimColumns_[0] = first;
      dimColumns_[1] = last + 1;
    } else {
      dimRows_[0] = std::min(dimRows_[0], quint32(row));
      dimRows_[1] = std::max(dimRows_[1], quint32(row + 1));
      dimColumns_[0] = std::min(dimColumns_[0], first);
      dimColumns_[1] = std::max(dimColumns_[1], last + 1);
    }
  }
  const auto made = rowMade_.find(row);
  if (made != rowMade_.end())
    rowBody_[size_t(row)] = made->second.constData();
  units.swap(kept);
}

QByteArray XlSheetPatch::Emit(quint32 base) const {
  QByteArray out;
  out.reserve(stream_.size() > 0
                  ? qsizetype(records_[end_ - 1].pos) - records_[begin_].pos + made_.size() + 4096
                  : 0);
  // Rows in blocks of 32, as the file's index counts them.
  std::vector<int> blocks; // the blocks with rows or cells, in order
  int firstRow = -1, lastRow = -1;
  {
    size_t u = 0;
    for (int block = 0; block < XlBookData::kMaxRows / kRowBlock; ++block) {
      bool any = false;
      for (int r = block * kRowBlock; r < (block + 1) * kRowBlock; ++r) {
        if (rowBody_[size_t(r)]) {
          any = true;
          firstRow = firstRow < 0 ? r : firstRow;
          lastRow = r;
        }
      }
      for (; u < units_.size() && units_[u].row / kRowBlock == block; ++u) {
        any = true;
        firstRow = firstRow < 0 ? units_[u].row : std::min(firstRow, units_[u].row);
        lastRow = std::max(lastRow, units_[u].row);
      }
      if (any)
        blocks.push_back(block);
    }
  }

  int indexAt = -1, defColAt = -1;
  std::vector<quint32> dbcells;
  auto emitTable = [&] {
    size_t u = 0;
    for (const int block : blocks) {
      const qsizetype blockStart = out.size();
      std::array<qsizetype, kRowBlock> rowAt, cellAt; // where each row's ROW and first cell stand
      rowAt.fill(-1);
      cellAt.fill(-1);
      for (int r = 0; r < kRowBlock; ++r) {
        const char *body = rowBody_[size_t(block) * kRowBlock + size_t(r)];
        if (!body)
          continue;
        rowAt[size_t(r)] = out.size();
        AppendRecordHeader(out, ROW, 16);
        out.append(body, 16);
      }
      // Cells that follow each other in the file are copied in one go.
      const char *run = nullptr;
      qsizetype runLength = 0;
      for (; u < units_.size() && units_[u].row / kRowBlock == block; ++u) {
        const Unit &unit = units_[u];
        qsizetype &first = cellAt[size_t(unit.row % kRowBlock)];
        if (first < 0)
          first = out.size() + runLength;
        const char *bytes = Bytes(unit);
        if (run && run + runLength == bytes) {
          runLength += unit.len;
          continue;
        }
        if (run)
          out.append(run, runLength);
        run = bytes;
        runLength = unit.len;
      }
      if (run)
        out.append(run, runLength);
      if (!writeDbcells_)
        continue;
      const qsizetype at = out.size();
      dbcells.push_back(base + quint32(at));
      QByteArray body;
      Append32(body, quint32(at - blockStart));
      qsizetype ref = -1;
      for (int r = 0; r < kRowBlock; ++r) {
        if (rowAt[size_t(r)] < 0)
          continue;
        if (ref < 0)
          ref = rowAt[size_t(r)] + kHeaderSize + 16; // the first offset counts from the second ROW
        const qsizetype start = cellAt[size_t(r)] < 0 ? ref : cellAt[size_t(r)];
        Append16(body, int(std::max<qsizetype>(0, start - ref)));
        ref = start;
      }
      AppendRecord(out, DBCELL, body);
    }
    for (const size_t i : interleaved_) {
      const XlBiffRecord &rec = records_[i];
      out.append(stream_.constData() + rec.pos, kHeaderSize + rec.size);
    }
  };

  // Without a cell table before, it goes after the sheet's size (or before its window).
  size_t insertAt = tableBegin_;
  if (!hadTable_ && dimensions_ >= 0) {
    insertAt = size_t(dimensions_) + 1;
  } else if (!hadTable_) {
    insertAt = end_;
    int depth = 0;
    for (size_t i = begin_; i < end_; ++i) {
      const quint16 t = records_[i].type;
      depth += t == BOF ? 1 : 0;
      if (depth == 1 && (t == WINDOW2 || t == EOF_)) {
        insertAt = i;
        break;
      }
      depth -= t == EOF_ ? 1 : 0;
    }
  }
  for (size_t i = begin_; i < end_; ++i) {
    if (i == insertAt)
      emitTable();
    if (hadTable_ && i >= tableBegin_ && i < tableEnd_)
      continue;
    const XlBiffRecord &rec = records_[i];
    if (int(i) == index_) {
      indexAt = int(out.size());
      QByteArray body(16, '\0');
      out.append(char(INDEX & 0xFF)).append(char(INDEX >> 8));
      Append16(out, int(16 + 4 * blocks.size()));
      out.append(body);
      out.append(QByteArray(qsizetype(4 * blocks.size()), '\0'));
    } else if (int(i) == dimensions_) {
      QByteArray body;
      Append32(body, dimRows_[0]);
      Append32(body, dimRows_[1]);
      Append16(body, dimColumns_[0]);
      Append16(body, dimColumns_[1]);
      Append16(body, 0);
      AppendRecord(out, DIMENSIONS, body);
    } else {
      if (int(i) == defColWidth_)
        defColAt = int(out.size());
      out.append(stream_.constData() + rec.pos, kHeaderSize + rec.size);
    }
  }
  if (insertAt == end_)
    emitTable();
  if (indexAt >= 0) {
    const int body = indexAt + kHeaderSize;
    XlLittleEndian::Write32(out, body + 4, firstRow < 0 ? 0 : quint32(firstRow));
    XlLittleEndian::Write32(out, body + 8, firstRow < 0 ? 0 : quint32(lastRow + 1));
    XlLittleEndian::Write32(out, body + 12, defColAt < 0 ? 0 : base + quint32(defColAt));
    for (size_t b = 0; b < dbcells.size() && b < blocks.size(); ++b)
      XlLittleEndian::Write32(out, body + 16 + 4 * qsizetype(b), dbcells[b]);
  }
  return out;
}

void XlSheetPatch::Shift(QByteArray &sheet, const std::vector<XlBiffRecord> &records, size_t begin,
                         size_t end, qint64 delta) {
  if (delta == 0)
    return;
  const int origin = records[begin].pos;
  int depth = 0;
  for (size_t i = begin; i < end; ++i) {
    const XlBiffRecord &r = records[i];
    depth += r.type == BOF ? 1 : 0;
    depth -= r.type == EOF_ ? 1 : 0;
    if (depth != 1 || r.type != INDEX || r.size < 16)
      continue;
    const int body = r.pos - origin + kHeaderSize;
    auto shift = [&](int at) {
      const quint32 v = r.U32(at);
      if (v != 0)
        XlLittleEndian::Write32(sheet, body + at, quint32(qint64(v) + delta));
    };
    shift(12);
    for (int at = 16; at + 4 <= r.size; at += 4)
      shift(at);
  }
}
