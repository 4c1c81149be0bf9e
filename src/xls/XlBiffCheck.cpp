#include "xls/XlBiffCheck.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

using namespace XlBiff;
using XlLittleEndian::Read16;
using XlLittleEndian::Read32;

struct Rec {
  quint16 type;
  int size;
  int pos; // of the header
  const uchar *body;
};

[[noreturn]] void Damaged(const QString &what) {
  throw XlError(
      XlErrorKind::Format,
      QStringLiteral("Файл книги повреждён или имеет неподдерживаемое строение (%1)").arg(what));
}

void Need(const Rec &r, int size, const char *name) {
  if (r.size < size)
    Damaged(QStringLiteral("слишком короткая запись %1").arg(QLatin1String(name)));
}

// A string with a 16-bit length and a flags byte must lie inside its record.
void NeedString(const Rec &r, int at, const char *name) {
  Need(r, at + 3, name);
  const int cch = Read16(r.body + at);
  const int flags = r.body[at + 2];
  if (flags & 0x0C)
    Damaged(QStringLiteral("форматированный текст в записи %1").arg(QLatin1String(name)));
  Need(r, at + 3 + cch * ((flags & 1) ? 2 : 1), name);
}

// The shared string table: the SST record and the CONTINUE records right after it.
// A string may go on in the next record only with its characters, and only into
// that one record; its header and any formatting runs stay in one record.
void CheckStrings(const std::vector<Rec> &records, size_t first) {
  const Rec &sst = records[first];
  Need(sst, 8, "SST");
  const quint32 unique = Read32(sst.body + 4);
  size_t index = first;
  int pos = 8;
  for (quint32 i = 0; i < unique; ++i) {
    const Rec *rec = &records[index];
    if (pos == rec->size) { // the next string starts in the next record
      ++index;
      if (index >= records.size() || records[index].type != CONTINUE)
        Damaged(QStringLiteral("таблица строк короче объявленной"));
      rec = &records[index];
      pos = 0;
    }
    if (rec->size - pos < 3)
      Damaged(QStringLiteral("разорванный заголовок строки"));
    int cch = Read16(rec->body + pos);
    const int flags = rec->body[pos + 2];
    pos += 3;
    int extra = 0;
    if (flags & 0x08) { // formatting runs
      if (rec->size - pos < 2)
        Damaged(QStringLiteral("разорванный заголовок строки"));
      extra += 4 * Read16(rec->body + pos);
      pos += 2;
    }
    if (flags & 0x04) { // extended data
      if (rec->size - pos < 4)
        Damaged(QStringLiteral("разорванный заголовок строки"));
      const quint32 ext = Read32(rec->body + pos);
      if (ext > quint32(kMaxRecordData))
        Damaged(QStringLiteral("неверная длина строки"));
      extra += int(ext);
      pos += 4;
    }
    int width = (flags & 1) ? 2 : 1;
    const int room = (rec->size - pos) / width;
    if (cch > room) {
      if ((rec->size - pos) % width != 0)
        Damaged(QStringLiteral("символ разорван между записями"));
      cch -= room;
      ++index;
      if (index >= records.size() || records[index].type != CONTINUE)
        Damaged(QStringLiteral("таблица строк короче объявленной"));
      rec = &records[index];
      if (rec->size < 1)
        Damaged(QStringLiteral("пустое продолжение таблицы строк"));
      width = (rec->body[0] & 1) ? 2 : 1;
      pos = 1;
    }
    if (rec->size - pos < cch * width + extra)
      Damaged(QStringLiteral("строка выходит за пределы записи"));
    pos += cch * width + extra;
  }
}

// Which cells of the current sheet already have a value: a cell given twice is damage
// (and would make the cell reader lose memory).
class CellMap {
public:
  void Reset() { bits_.assign(size_t(65536) * 256 / 64, 0); }
  void Mark(int row, int column) {
    if (column > 255)
      Damaged(QStringLiteral("столбец за пределами листа"));
    const size_t i = size_t(row) * 256 + size_t(column);
    if (bits_[i / 64] & (quint64(1) << (i % 64)))
      Damaged(QStringLiteral("ячейка записана дважды"));
    bits_[i / 64] |= quint64(1) << (i % 64);
  }

private:
  std::vector<quint64> bits_;
};

// Notes the cells whose cell format has a number format other than "General".
void NoteFormats(const Rec &r, const std::vector<int> &xfFormatIds,
                 std::vector<XlCellFormat> &out) {
  auto note = [&](int row, int column, int xf) {
    if (xf < int(xfFormatIds.size()) && xfFormatIds[size_t(xf)] != 0)
      out.push_back({quint16(row), quint16(column), quint16(xf)});
  };
  switch (r.type) {
  case NUMBER:
  case RK:
  case LABELSST:
  case LABEL:
  case BOOLERR:
    note(Read16(r.body), Read16(r.body + 2), Read16(r.body + 4));
    break;
  case MULRK:
    for (int i = 0; 6 + 6 * i < r.size; ++i)
      note(Read16(r.body), Read16(r.body + 2) + i, Read16(r.body + 4 + 6 * i));
    break;
  default:
    break;
  }
}

bool IsCell(quint16 type) {
  switch (type) {
  case NUMBER:
  case RK:
  case MULRK:
  case LABEL:
  case RSTRING:
  case LABELSST:
  case BOOLERR:
    return true;
  default:
    return false;
  }
}

// The built-in number formats a file may refer to without a FORMAT record.
QString BuiltInFormat(int id) {
  switch (id) {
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
    return QStringLiteral("0.00E+00");
  case 14:
    return QStringLiteral("dd.mm.yyyy");
  case 15:
    return QStringLiteral("d-mmm-yy");
  case 16:
    return QStringLiteral("d-mmm");
  case 17:
    return QStringLiteral("mmm-yy");
  case 18:
    return QStringLiteral("h:mm AM/PM");
  case 19:
    return QStringLiteral("h:mm:ss AM/PM");
  case 20:
    return QStringLiteral("h:mm");
  case 21:
    return QStringLiteral("h:mm:ss");
  case 22:
    return QStringLiteral("dd.mm.yyyy h:mm");
  case 45:
    return QStringLiteral("mm:ss");
  case 46:
    return QStringLiteral("[h]:mm:ss");
  case 47:
    return QStringLiteral("mm:ss.0");
  case 49:
    return QStringLiteral("@");
  default:
    return QStringLiteral("General");
  }
}

QString ReadString(const Rec &r, int at) {
  const int cch = Read16(r.body + at);
  const bool wide = r.body[at + 2] & 1;
  QString s;
  s.reserve(cch);
  const uchar *p = r.body + at + 3;
  for (int i = 0; i < cch; ++i)
    s += wide ? QChar(char16_t(p[2 * i] | p[2 * i + 1] << 8)) : QChar(char16_t(p[i]));
  return s;
}

void CheckCell(const Rec &r, quint32 sstCount, CellMap &cells) {
  switch (r.type) {
  case NUMBER:
    Need(r, 14, "NUMBER");
    break;
  case RK:
    Need(r, 10, "RK");
    break;
  case BOOLERR:
    Need(r, 8, "BOOLERR");
    break;
  case FORMULA:
    Need(r, 20, "FORMULA");
    break;
  case LABELSST:
    Need(r, 10, "LABELSST");
    if (Read32(r.body + 6) >= sstCount)
      Damaged(QStringLiteral("ссылка на несуществующую строку"));
    break;
  case LABEL:
  case RSTRING:
    NeedString(r, 6, "LABEL");
    break;
  case MULRK: {
    Need(r, 6, "MULRK");
    const int first = Read16(r.body + 2);
    const int last = Read16(r.body + r.size - 2);
    if ((r.size - 6) % 6 != 0 || last < first || (last - first + 1) * 6 != r.size - 6)
      Damaged(QStringLiteral("неверная запись MULRK"));
    for (int c = first; c <= last; ++c)
      cells.Mark(Read16(r.body), c);
    return;
  }
  default:
    return;
  }
  if (r.type != FORMULA)
    cells.Mark(Read16(r.body), Read16(r.body + 2));
}

} // namespace

namespace XlBiffCheck {

XlStreamLayout Check(const QByteArray &stream) {
  const auto *data = reinterpret_cast<const uchar *>(stream.constData());
  const int size = int(stream.size());
  std::vector<Rec> records;
  for (int pos = 0; pos < size;) {
    // Some writers pad the stream with zeros after its last record.
    if (std::all_of(data + pos, data + size, [](uchar b) { return b == 0; }))
      break;
    if (size - pos < 4)
      Damaged(QStringLiteral("обрывок записи в конце"));
    const Rec r{quint16(Read16(data + pos)), Read16(data + pos + 2), pos, data + pos + 4};
    if (r.size > kMaxRecordData)
      Damaged(QStringLiteral("запись длиннее допустимого"));
    // Type 0 is no record of this format (the cell reader takes it for an older one).
    if (r.type == 0)
      Damaged(QStringLiteral("запись неизвестного типа"));
    if (size - pos - 4 < r.size)
      Damaged(QStringLiteral("файл обрезан"));
    records.push_back(r);
    pos += 4 + r.size;
  }
  if (records.empty() || records[0].type != BOF || records[0].size < 8)
    Damaged(QStringLiteral("нет начала книги"));
  const int version = Read16(records[0].body);
  if (version != kBiff8Version)
    throw XlError(XlErrorKind::Unsupported,
                  QStringLiteral("Формат книги старее Excel 97 и не поддерживается"));
  if (Read16(records[0].body + 2) != kBofGlobals)
    Damaged(QStringLiteral("поток не является книгой"));

  XlStreamLayout layout;
  std::vector<int> xfAlignment;
  std::vector<int> xfFormatIds;
  QHash<int, QString> formatCodes;
  std::vector<quint32> sheetOffsets;
  std::vector<int> worksheetOf; // sheet entry -> worksheet number, -1 for other sheets
  quint32 sstCount = 0;
  bool sstSeen = false;
  int depth = 0;
  int sheet = -1; // index into sheetOffsets of the substream being read
  bool globalsDone = false;
  CellMap cells;
  std::vector<quint32> substreams; // where each sheet's records begin
  bool dimensions = false;         // seen in the current sheet
  quint64 totalCells = 0;          // of all sheets' rectangles
  for (size_t i = 0; i < records.size(); ++i) {
    const Rec &r = records[i];
    if (r.type == BOF) {
      Need(r, 8, "BOF");
      if (Read16(r.body) != kBiff8Version)
        Damaged(QStringLiteral("смешение версий формата"));
      if (depth == 0 && globalsDone) {
        substreams.push_back(quint32(r.pos));
        cells.Reset();
        dimensions = false;
        sheet = -1;
        for (size_t s = 0; s < sheetOffsets.size(); ++s)
          if (sheetOffsets[s] == quint32(r.pos))
            sheet = int(s);
      }
      ++depth;
      continue;
    }
    if (r.type == EOF_) {
      if (depth == 0)
        Damaged(QStringLiteral("лишний конец потока"));
      if (--depth == 0) {
        globalsDone = true;
        sheet = -1;
      }
      continue;
    }
    if (depth == 0)
      Damaged(QStringLiteral("запись вне потока листа"));
    switch (r.type) {
    case FILEPASS:
      throw XlError(XlErrorKind::Encrypted,
                    QStringLiteral("Книга защищена паролем (зашифрована) и не может быть открыта"));
    case CODEPAGE:
      Need(r, 2, "CODEPAGE");
      break;
    case DATEMODE:
      Need(r, 2, "DATEMODE");
      layout.dates1904 = Read16(r.body) == 1;
      break;
    case BOUNDSHEET:
      Need(r, 8, "BOUNDSHEET");
      Need(r, 8 + r.body[6] * ((r.body[7] & 1) ? 2 : 1), "BOUNDSHEET");
      sheetOffsets.push_back(Read32(r.body));
      worksheetOf.push_back(r.body[5] == 0 ? layout.worksheetCount : -1);
      if (r.body[5] == 0) {
        ++layout.worksheetCount;
        layout.sheetColumns.emplace_back();
        layout.sheetCellFormats.emplace_back();
      }
      break;
    case FORMAT:
      NeedString(r, 2, "FORMAT");
      formatCodes.insert(Read16(r.body), ReadString(r, 2));
      break;
    case XF:
      Need(r, 20, "XF");
      xfAlignment.push_back(r.body[6] & 0x07);
      xfFormatIds.push_back(Read16(r.body + 2));
      layout.xfRecords.push_back(r.pos + 4);
      break;
    case SST:
      if (sstSeen || globalsDone)
        Damaged(QStringLiteral("вторая таблица строк"));
      sstSeen = true;
      CheckStrings(records, i);
      sstCount = Read32(records[i].body + 4);
      break;
    case DIMENSIONS:
      Need(r, 14, "DIMENSIONS");
      // One per sheet: the cell reader sizes the sheet by it.
      if (dimensions || !globalsDone)
        Damaged(QStringLiteral("размеры листа заданы дважды"));
      dimensions = true;
      // The cell reader keeps every cell of every sheet's rectangle in memory at once:
      // altogether no more than one full sheet's worth.
      totalCells += quint64(Read32(r.body + 4)) * Read16(r.body + 10);
      if (totalCells > quint64(65536) * 256)
        throw XlError(XlErrorKind::Limit, QStringLiteral("Книга слишком велика для чтения"));
      if (Read32(r.body) > Read32(r.body + 4) || Read32(r.body + 4) > 65536 ||
          Read16(r.body + 8) > Read16(r.body + 10) || Read16(r.body + 10) > 256)
        Damaged(QStringLiteral("неверные размеры листа"));
      break;
    case COLINFO:
      Need(r, 10, "COLINFO");
      if (sheet >= 0 && sheet < int(sheetOffsets.size())) {
        XlColumnLayout c;
        c.first = Read16(r.body);
        c.last = std::min(Read16(r.body + 2), 255);
        c.storedWidth = Read16(r.body + 4);
        const int xf = Read16(r.body + 6);
        const int alc = xf < int(xfAlignment.size()) ? xfAlignment[size_t(xf)] : 0;
        c.alignment = (alc >= 1 && alc <= 3) ? alc + 1 : 1;
        c.customWidth = r.size < 12 || (Read16(r.body + 8) & 0x0002) || c.storedWidth != 0;
        const int worksheet = worksheetOf[size_t(sheet)];
        if (worksheet >= 0 && c.first <= c.last)
          layout.sheetColumns[size_t(worksheet)].push_back(c);
      }
      break;
    default:
      if (globalsDone) {
        CheckCell(r, sstCount, cells);
        if (sheet >= 0 && worksheetOf[size_t(sheet)] >= 0)
          NoteFormats(r, xfFormatIds, layout.sheetCellFormats[size_t(worksheetOf[size_t(sheet)])]);
        // Cells only after the sheet's size is known: the cell reader sizes the sheet by it.
        if (!dimensions && IsCell(r.type))
          Damaged(QStringLiteral("ячейки до размеров листа"));
      }
      break;
    }
  }
  // Each sheet entry leads to its own sheet, in order, and every sheet has an entry.
  if (sheetOffsets != substreams)
    Damaged(QStringLiteral("неверная ссылка на лист"));
  if (layout.worksheetCount == 0)
    throw XlError(XlErrorKind::Format, QStringLiteral("В книге нет ни одного листа"));
  for (const int id : xfFormatIds)
    layout.xfFormats.push_back(formatCodes.contains(id) ? formatCodes.value(id)
                                                        : BuiltInFormat(id));
  return layout;
}

void RemoveNumberFormats(QByteArray &stream, const XlStreamLayout &layout) {
  for (const int at : layout.xfRecords) {
    XlLittleEndian::Write16(stream, at + 2, 0); // the XF's number format
  }
}

} // namespace XlBiffCheck
