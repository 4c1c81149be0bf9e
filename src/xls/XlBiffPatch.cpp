#include "xls/XlBiffPatch.h"

#include "xls/XlBiffRecord.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlCompound.h"
#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"
#include "xls/XlStringTable.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <map>

namespace {

using namespace XlBiff;
using XlLittleEndian::Append16;
using XlLittleEndian::Append32;
using XlLittleEndian::Append8;

// Records only the patch needs to know.
enum : quint16 {
  MULBLANK = 0x00BE,
  DBCELL = 0x00D7,
  INDEX = 0x020B,
  STRING = 0x0207,
  ARRAY = 0x0221,
  TABLE = 0x0236,
  SHRFMLA = 0x04BC,
};

constexpr int kFirstCustomFormat = 164;
constexpr int kMaxXfs = 4050;
constexpr int kRowBlock = 32;

[[noreturn]] void Refuse(XlErrorKind kind, const QString &why) {
  throw XlError(kind,
                QStringLiteral("Книгу нельзя сохранить без потерь: %1. Файл не изменён.").arg(why));
}

bool IsCell(quint16 type) {
  switch (type) {
  case FORMULA:
  case BLANK:
  case NUMBER:
  case LABEL:
  case BOOLERR:
  case RK:
  case LABELSST:
  case RSTRING:
  case MULRK:
  case MULBLANK:
    return true;
  default:
    return false;
  }
}

// Records that belong to the cell record before them.
bool IsFollower(quint16 type) {
  return type == STRING || type == SHRFMLA || type == ARRAY || type == TABLE;
}

// A number format code as compared between files: standard letters, lower case,
// without the escapes some writers put before separators ("DD\.MM\.YYYY").
QString NormalCode(const QString &code) {
  const QString standard = XlNumberFormat::Standardize(code);
  QString out;
  bool quoted = false;
  for (int i = 0; i < standard.size(); ++i) {
    const QChar c = standard[i];
    if (c == u'"')
      quoted = !quoted;
    if (!quoted && c == u'\\' && i + 1 < standard.size() && !standard[i + 1].isLetter())
      continue;
    out += quoted ? c : c.toLower();
  }
  return out;
}

// Built-in number formats whose look does not depend on the reader's locale. The
// built-in date and time formats (14 to 22) do: 14 is the short date of whoever
// opens the file ("12/12/2026" in an English one), so a date never refers to them.
QString FixedBuiltInCode(int id) {
  switch (id) {
  case 0:
    return QStringLiteral("general");
  case 1:
    return QStringLiteral("0");
  case 2:
    return QStringLiteral("0.00");
  case 3:
    return QStringLiteral("#,##0");
  case 4:
    return QStringLiteral("#,##0.00");
  case 9:
    return QStringLiteral("0%");
  case 10:
    return QStringLiteral("0.00%");
  case 11:
    return QStringLiteral("0.00e+00");
  case 49:
    return QStringLiteral("@");
  default:
    return QString();
  }
}

void AppendRecordHeader(QByteArray &out, quint16 type, int size) {
  Append16(out, type);
  Append16(out, size);
}

// The shared string table: the file's strings stay at their numbers, new ones are
// appended. Read from the file only when a text is written.
class Strings {
public:
  Strings(const std::vector<XlBiffRecord> &records, int sst, int sstEnd)
      : records_(records), sst_(sst), sstEnd_(sstEnd) {}

  quint32 Index(const QString &text) {
    Load();
    ++uses_;
    const auto it = index_.constFind(text);
    if (it != index_.constEnd())
      return *it;
    const auto n = quint32(entries_.size());
    const bool wide = XlStringTable::NeedsWideChars(text);
    Entry e;
    Append16(e.bytes, int(text.size()));
    Append8(e.bytes, wide ? 1 : 0);
    e.header = 3;
    e.wide = wide;
    e.bytes.append(XlStringTable::Chars(text, wide));
    entries_.push_back(e);
    index_.insert(text, n);
    added_ = true;
    return n;
  }
  bool Added() const { return added_; }

  // The SST, its CONTINUE records and EXTSST, appended to `out` (the stream from its
  // start, which EXTSST points into).
  void Write(QByteArray &out) const {
    const int n = int(entries_.size());
    const int perBucket = std::max(8, (n + 127) / 128);
    QByteArray ext;
    Append16(ext, perBucket);
    QByteArray record;
    Append32(record, total_ + uses_);
    Append32(record, quint32(n));
    quint16 type = SST;
    auto flush = [&] {
      AppendRecord(out, type, record);
      record.clear();
      type = CONTINUE;
    };
    for (int i = 0; i < n; ++i) {
      const Entry &e = entries_[size_t(i)];
      const int room = kMaxRecordData - int(record.size());
      const int charBytes = e.wide ? 2 : 1;
      const int chars = int(e.bytes.size()) - e.header - e.tail;
      if (int(e.bytes.size()) > room) {
        // A string with formatting runs or extra data goes whole into the next record
        // when it fits there; a plain one goes on there with its characters.
        const bool whole = e.tail > 0 || room < e.header + std::min(chars, charBytes);
        if (whole && !record.isEmpty())
          flush();
        if (e.tail > 0 && e.bytes.size() > kMaxRecordData)
          Refuse(XlErrorKind::Limit,
                 QStringLiteral("в книге слишком длинный форматированный текст"));
      }
      if (i % perBucket == 0) {
        Append32(ext, quint32(out.size() + kHeaderSize + record.size()));
        Append16(ext, int(kHeaderSize + record.size()));
        Append16(ext, 0);
      }
      if (int(e.bytes.size()) <= kMaxRecordData - int(record.size())) {
        record.append(e.bytes);
        continue;
      }
      record.append(e.bytes.constData(), e.header);
      int done = e.header;
      while (done < e.bytes.size()) {
        const int space = (kMaxRecordData - int(record.size())) / charBytes * charBytes;
        const int take = std::min(space, int(e.bytes.size()) - done);
        record.append(e.bytes.constData() + done, take);
        done += take;
        if (done < e.bytes.size()) {
          flush();
          record.append(char(e.wide ? 1 : 0)); // the continued characters' flags
        }
      }
    }
    flush();
    AppendRecord(out, EXTSST, ext);
  }

private:
  struct Entry {
    QByteArray bytes; // as if in one record: header, characters, runs and extra data
    int header = 3;
    int tail = 0;
    bool wide = false;
  };

  void Load() {
    if (loaded_)
      return;
    loaded_ = true;
    if (sst_ < 0)
      return;
    size_t index = size_t(sst_);
    const XlBiffRecord *rec = &records_[index];
    rec->Need(8, "SST");
    total_ = rec->U32(0);
    const quint32 unique = rec->U32(4);
    int pos = 8;
    auto next = [&] {
      ++index;
      if (int(index) >= sstEnd_)
        XlBiffDamaged(QStringLiteral("таблица строк короче объявленной"));
      rec = &records_[index];
      pos = 0;
    };
    auto need = [&](int bytes) {
      if (rec->size - pos < bytes)
        XlBiffDamaged(QStringLiteral("разорванный заголовок строки"));
    };
    entries_.reserve(std::min<quint32>(unique, 1u << 16)); // (a damaged count is found out below)
    for (quint32 i = 0; i < unique; ++i) {
      if (pos == rec->size)
        next();
      need(3);
      int left = rec->U16(pos);
      const int cch = left;
      const int flags = rec->U8(pos + 2);
      pos += 3;
      int runs = 0;
      quint32 extra = 0;
      if (flags & 0x08) {
        need(2);
        runs = rec->U16(pos);
        pos += 2;
      }
      if (flags & 0x04) {
        need(4);
        extra = rec->U32(pos);
        pos += 4;
        if (extra > quint32(kMaxRecordData))
          XlBiffDamaged(QStringLiteral("неверная длина строки"));
      }
      QString text;
      text.reserve(cch);
      int width = (flags & 1) ? 2 : 1;
      while (left > 0) {
        if (pos == rec->size) {
          next();
          need(1);
          width = (rec->U8(0) & 1) ? 2 : 1;
          pos = 1;
        }
        const int take = std::min(left, (rec->size - pos) / width);
        if (take == 0)
          XlBiffDamaged(QStringLiteral("символ разорван между записями"));
        const uchar *p = rec->body + pos;
        for (int k = 0; k < take; ++k)
          text += QChar(
              char16_t(width == 2 ? p[2 * qsizetype(k)] | p[2 * qsizetype(k) + 1] << 8 : p[k]));
        pos += take * width;
        left -= take;
      }
      QByteArray tail;
      int tailLeft = 4 * runs + int(extra);
      while (tailLeft > 0) {
        if (pos == rec->size)
          next();
        const int take = std::min(tailLeft, rec->size - pos);
        tail.append(reinterpret_cast<const char *>(rec->body + pos), take);
        pos += take;
        tailLeft -= take;
      }
      const bool wide = XlStringTable::NeedsWideChars(text);
      Entry e;
      Append16(e.bytes, cch);
      Append8(e.bytes, (wide ? 1 : 0) | (flags & 0x0C));
      if (flags & 0x08)
        Append16(e.bytes, runs);
      if (flags & 0x04)
        Append32(e.bytes, extra);
      e.header = int(e.bytes.size());
      e.wide = wide;
      e.tail = int(tail.size());
      e.bytes.append(XlStringTable::Chars(text, wide));
      e.bytes.append(tail);
      entries_.push_back(std::move(e));
      if (!index_.contains(text))
        index_.insert(text, i);
    }
  }

  const std::vector<XlBiffRecord> &records_;
  int sst_, sstEnd_;
  bool loaded_ = false;
  bool added_ = false;
  quint32 total_ = 0, uses_ = 0;
  std::vector<Entry> entries_;
  QHash<QString, quint32> index_;
};

// The workbook's records before its first sheet.
struct Globals {
  size_t eof = 0;
  std::vector<size_t> sheets; // BOUNDSHEET records
  int lastFormat = -1, firstXf = -1, lastXf = -1, sst = -1, sstEnd = -1, extsst = -1;
  std::vector<size_t> xfs;
  QHash<int, QString> formats; // FORMAT id -> normal code
  int maxFormatId = kFirstCustomFormat - 1;
  bool dates1904 = false;
};

Globals ReadGlobals(const std::vector<XlBiffRecord> &records) {
  const XlBiffRecord &bof = records.front();
  if (bof.type != BOF || bof.size < 4 || bof.U16(0) != kBiff8Version || bof.U16(2) != kBofGlobals)
    Refuse(XlErrorKind::Unsupported,
           QStringLiteral("формат книги старее Excel 97 (нужна книга Excel 97-2003)"));
  Globals g;
  size_t i = 1;
  for (; i < records.size() && records[i].type != EOF_; ++i) {
    const XlBiffRecord &r = records[i];
    switch (r.type) {
    case FILEPASS:
      Refuse(XlErrorKind::Encrypted, QStringLiteral("книга защищена паролем (зашифрована)"));
    case DATEMODE:
      r.Need(2, "DATEMODE");
      g.dates1904 = r.U16(0) == 1;
      break;
    case BOUNDSHEET:
      r.Need(8, "BOUNDSHEET");
      g.sheets.push_back(i);
      break;
    case FORMAT:
      r.NeedString(2, "FORMAT");
      g.formats.insert(r.U16(0), NormalCode(r.String(2)));
      g.maxFormatId = std::max(g.maxFormatId, r.U16(0));
      g.lastFormat = int(i);
      break;
    case XF:
      r.Need(20, "XF");
      if (g.firstXf < 0)
        g.firstXf = int(i);
      g.lastXf = int(i);
      g.xfs.push_back(i);
      break;
    case SST:
      g.sst = int(i);
      g.sstEnd = int(i) + 1;
      while (size_t(g.sstEnd) < records.size() && records[size_t(g.sstEnd)].type == CONTINUE)
        ++g.sstEnd;
      break;
    case EXTSST:
      g.extsst = int(i);
      break;
    default:
      break;
    }
  }
  if (i == records.size())
    XlBiffDamaged(QStringLiteral("нет конца общей части книги"));
  if (g.xfs.empty())
    XlBiffDamaged(QStringLiteral("нет форматов ячеек"));
  g.eof = i;
  return g;
}

// Number formats and cell formats (XF) the changed cells need, looked up in the
// file and appended when it has none: existing indices never move.
class Styles {
public:
  Styles(const std::vector<XlBiffRecord> &records, Globals &g) : records_(records), g_(g) {
    for (size_t x = 0; x < g_.xfs.size(); ++x) {
      if (!IsStyle(int(x))) {
        firstCellXf_ = int(x);
        break;
      }
    }
    if (firstCellXf_ < 0)
      XlBiffDamaged(QStringLiteral("нет форматов ячеек"));
  }

  int FormatId(const QString &code) {
    const QString normal = NormalCode(code);
    for (int id : {0, 1, 2, 3, 4, 9, 10, 11, 49})
      if (FixedBuiltInCode(id) == normal)
        return id;
    for (auto it = g_.formats.constBegin(); it != g_.formats.constEnd(); ++it)
      if (it.key() >= kFirstCustomFormat && it.value() == normal)
        return it.key();
    const int id = ++g_.maxFormatId;
    if (id > 0xFFFF)
      Refuse(XlErrorKind::Limit, QStringLiteral("в книге слишком много числовых форматов"));
    g_.formats.insert(id, normal);
    QByteArray body;
    Append16(body, id);
    const QString standard = XlNumberFormat::Standardize(code);
    const bool wide = XlStringTable::NeedsWideChars(standard);
    Append16(body, int(standard.size()));
    Append8(body, wide ? 1 : 0);
    body.append(XlStringTable::Chars(standard, wide));
    AppendRecord(newFormats_, FORMAT, body);
    return id;
  }

  // The cell format that looks like `base` with number format `formatId`.
  int Xf(int base, int formatId) {
    if (base < 0 || base >= XfCount() || IsStyle(base))
      base = firstCellXf_;
    const QByteArray body = Body(base);
    const int has = XlLittleEndian::Read16(body, 2);
    if (has == formatId ||
        (has >= kFirstCustomFormat &&
         g_.formats.value(has, QStringLiteral("-")) == g_.formats.value(formatId)))
      return base;
    const quint32 key = quint32(base) << 16 | quint32(formatId);
    const auto it = derived_.constFind(key);
    if (it != derived_.constEnd())
      return *it;
    QByteArray made = body;
    XlLittleEndian::Write16(made, 2, formatId);
    made[9] = char(made[9] | 0x04); // the cell's own number format, not its style's
    // A cell format of the file that looks just like it serves.
    for (int x = 0; x < XfCount(); ++x) {
      if (Body(x) == made) {
        derived_.insert(key, x);
        return x;
      }
    }
    const int xf = XfCount();
    if (xf >= kMaxXfs)
      Refuse(XlErrorKind::Limit, QStringLiteral("в книге слишком много разных форматов ячеек"));
    newXfBodies_.push_back(made);
    AppendRecord(newXfs_, XF, made);
    derived_.insert(key, xf);
    return xf;
  }

  int DefaultXf() const { return XfCount() > 15 && !IsStyle(15) ? 15 : firstCellXf_; }
  int XfCount() const { return int(g_.xfs.size() + newXfBodies_.size()); }
  const QByteArray &NewFormats() const { return newFormats_; }
  const QByteArray &NewXfs() const { return newXfs_; }

private:
  QByteArray Body(int xf) const {
    if (size_t(xf) < g_.xfs.size()) {
      const XlBiffRecord &r = records_[g_.xfs[size_t(xf)]];
      return QByteArray(reinterpret_cast<const char *>(r.body), 20);
    }
    return newXfBodies_[size_t(xf) - g_.xfs.size()];
  }
  bool IsStyle(int xf) const { return (XlLittleEndian::Read16(Body(xf), 4) & 0x0004) != 0; }

  const std::vector<XlBiffRecord> &records_;
  Globals &g_;
  int firstCellXf_ = -1;
  QByteArray newFormats_, newXfs_;
  std::vector<QByteArray> newXfBodies_;
  QHash<quint32, int> derived_;
};

// A cell record with the records that belong to it, from the file (`made` false:
// `pos` into the stream) or made by the patch (`pos` into the made bytes).
struct Unit {
  int row = 0, first = 0, last = 0;
  int pos = 0, len = 0;
  bool made = false;
};

// One sheet's substream, cells changed: the records [begin, end) of the stream.
class SheetPatch {
public:
  SheetPatch(const QByteArray &stream, const std::vector<XlBiffRecord> &records, size_t begin,
             size_t end)
      : stream_(stream), records_(records), begin_(begin), end_(end) {
    Read();
  }

  // Takes the book's changed cells of this sheet into the new cell table.
  void Change(const XlBookData &book, int sheet, Styles &styles, Strings &strings, bool dates1904);
  // The substream as it goes into the file at `base`.
  QByteArray Emit(quint32 base) const;

private:
  void Read();
  void ChangeRow(int row, const std::vector<int> &columns, const XlBookData &book, int sheet,
                 Styles &styles, Strings &strings, bool dates1904, std::vector<Unit> &out);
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

void SheetPatch::Read() {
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

int SheetPatch::ColumnXf(int column) const {
  for (const auto &[range, xf] : columnXfs_)
    if (column >= range.first && column <= range.second)
      return xf;
  return -1;
}

void SheetPatch::Change(const XlBookData &book, int sheet, Styles &styles, Strings &strings,
                        bool dates1904) {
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
      ChangeRow(row, next->second, book, sheet, styles, strings, dates1904, rowUnits);
      result.insert(result.end(), rowUnits.begin(), rowUnits.end());
      ++next;
    } else {
      result.push_back(units_[u++]);
    }
  }
  units_.swap(result);
}

void SheetPatch::ChangeRow(int row, const std::vector<int> &columns, const XlBookData &book,
                           int sheet, Styles &styles, Strings &strings, bool dates1904,
                           std::vector<Unit> &units) {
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
      base = styles.DefaultXf();
    const bool general = NormalCode(code) == QLatin1String("general");
    if (value.IsEmpty() && general && oldXf[size_t(c)] < 0)
      continue; // nothing there before, nothing now
    const int xf = styles.Xf(base, styles.FormatId(code));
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

QByteArray SheetPatch::Emit(quint32 base) const {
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

// An unchanged sheet moved by `delta` bytes: only the absolute positions in its
// INDEX records change.
void ShiftIndex(QByteArray &sheet, const std::vector<XlBiffRecord> &records, size_t begin,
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

} // namespace

namespace XlBiffPatch {

std::vector<QByteArray> Workbook(const QByteArray &stream, const XlBookData &book) {
  if (!book.UnpatchableChange().isEmpty())
    Refuse(XlErrorKind::Unsupported, book.UnpatchableChange());
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(stream);
  if (records.empty())
    XlBiffDamaged(QStringLiteral("пустая книга"));
  Globals g = ReadGlobals(records);

  // Sheets' substreams in the order they stand in the stream.
  std::vector<size_t> starts;
  for (const size_t s : g.sheets) {
    const quint32 pos = records[s].U32(0);
    const auto it =
        std::lower_bound(records.begin() + qsizetype(g.eof + 1), records.end(), pos,
                         [](const XlBiffRecord &r, quint32 p) { return quint32(r.pos) < p; });
    if (it == records.end() || quint32(it->pos) != pos || it->type != BOF)
      XlBiffDamaged(QStringLiteral("лист не найден по ссылке"));
    starts.push_back(size_t(it - records.begin()));
  }
  std::vector<size_t> order = starts;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  auto segmentEnd = [&](size_t start) {
    const auto it = std::upper_bound(order.begin(), order.end(), start);
    return it == order.end() ? records.size() : *it;
  };

  // Which substream holds each of the book's sheets: the sheet list's worksheets in
  // order, or all its entries when the book counts chart and macro sheets too.
  std::vector<size_t> bookSheetStart;
  std::vector<bool> isWorksheet;
  for (size_t k = 0; k < g.sheets.size(); ++k) {
    const bool worksheet = records[g.sheets[k]].U8(5) == 0;
    if (worksheet || book.SheetCount() == int(g.sheets.size())) {
      bookSheetStart.push_back(starts[k]);
      isWorksheet.push_back(worksheet);
    }
  }
  std::map<size_t, int> changedAt; // substream start -> book sheet
  for (int s = 1; s <= book.SheetCount(); ++s) {
    if (book.ChangedCells(s).empty())
      continue;
    if (book.SheetCount() != int(bookSheetStart.size()) || !isWorksheet[size_t(s - 1)])
      Refuse(XlErrorKind::Unsupported,
             QStringLiteral("лист «%1» не найден в файле").arg(book.SheetName(s)));
    changedAt[bookSheetStart[size_t(s - 1)]] = s;
  }

  Styles styles(records, g);
  Strings strings(records, g.sst, g.sstEnd);
  std::map<size_t, SheetPatch> patches;
  for (const auto &[start, s] : changedAt) {
    auto [it, added] = patches.try_emplace(start, stream, records, start, segmentEnd(start));
    it->second.Change(book, s, styles, strings, g.dates1904);
  }

  // The globals: every record as it was, with new formats after the file's own,
  // the string table remade when it grew, the sheet offsets set below.
  QByteArray globals;
  globals.reserve(records[g.eof].pos + 4096);
  std::vector<int> sheetEntryAt;
  qint64 sstShift = 0;
  const bool remakeSst = strings.Added();
  for (size_t i = 0; i <= g.eof; ++i) {
    const XlBiffRecord &r = records[i];
    if (int(i) == g.firstXf && g.lastFormat < 0)
      globals.append(styles.NewFormats());
    if (remakeSst && g.sst < 0 && i == g.eof)
      strings.Write(globals);
    if (int(i) == g.sst)
      sstShift = qint64(globals.size()) - r.pos;
    if (remakeSst && ((int(i) >= g.sst && int(i) < g.sstEnd) || int(i) == g.extsst)) {
      if (int(i) == g.sst)
        strings.Write(globals);
      continue;
    }
    if (r.type == BOUNDSHEET)
      sheetEntryAt.push_back(int(globals.size()) + kHeaderSize);
    const int at = int(globals.size());
    globals.append(stream.constData() + r.pos, kHeaderSize + r.size);
    if (int(i) == g.extsst && sstShift != 0) {
      for (int e = 2; e + 8 <= r.size; e += 8)
        XlLittleEndian::Write32(globals, at + kHeaderSize + e,
                                quint32(qint64(r.U32(e)) + sstShift));
    }
    if (int(i) == g.lastFormat)
      globals.append(styles.NewFormats());
    if (int(i) == g.lastXf)
      globals.append(styles.NewXfs());
  }

  std::vector<QByteArray> pieces;
  pieces.push_back(std::move(globals));
  const int afterGlobals = records[g.eof].pos + kHeaderSize + records[g.eof].size;
  const int firstSheet = order.empty() ? int(stream.size()) : records[order.front()].pos;
  if (firstSheet < afterGlobals)
    XlBiffDamaged(QStringLiteral("лист внутри общей части книги"));
  quint32 pos = quint32(pieces.front().size());
  if (firstSheet > afterGlobals) {
    pieces.push_back(stream.mid(afterGlobals, firstSheet - afterGlobals));
    pos += quint32(pieces.back().size());
  }
  std::map<size_t, quint32> newStart;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t start = order[k];
    const size_t end = segmentEnd(start);
    newStart[start] = pos;
    const auto patch = patches.find(start);
    if (patch != patches.end()) {
      pieces.push_back(patch->second.Emit(pos));
    } else {
      const int from = records[start].pos;
      const int to = k + 1 < order.size() ? records[end].pos : int(stream.size());
      QByteArray sheet = stream.mid(from, to - from);
      ShiftIndex(sheet, records, start, end, qint64(pos) - from);
      pieces.push_back(std::move(sheet));
    }
    pos += quint32(pieces.back().size());
  }
  for (size_t k = 0; k < g.sheets.size(); ++k)
    XlLittleEndian::Write32(pieces.front(), sheetEntryAt[k], newStart[starts[k]]);
  return pieces;
}

QByteArray File(const XlBookData &book) {
  if (!book.UnpatchableChange().isEmpty())
    Refuse(XlErrorKind::Unsupported, book.UnpatchableChange());
  bool changed = false;
  for (int s = 1; s <= book.SheetCount() && !changed; ++s)
    changed = !book.ChangedCells(s).empty();
  if (!changed)
    return book.Source();
  const QByteArray stream = XlCompound::WorkbookStream(book.Source());
  return XlCompound::ReplaceWorkbook(book.Source(), Workbook(stream, book));
}

} // namespace XlBiffPatch
