#include "xls/XlBiffGlobals.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"

using namespace XlBiff;

namespace {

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

} // namespace

bool XlBiffGlobals::Take(const std::vector<XlBiffRecord> &records, size_t i, bool globalsDone) {
  const XlBiffRecord &r = records[i];
  switch (r.type) {
  case FILEPASS:
    throw XlError(XlErrorKind::Encrypted,
                  QStringLiteral("Книга защищена паролем (зашифрована) и не может быть открыта"));
  case CODEPAGE:
    r.Need(2, "CODEPAGE");
    return true;
  case DATEMODE:
    r.Need(2, "DATEMODE");
    layout_.dates1904 = r.U16(0) == 1;
    return true;
  case BOUNDSHEET: {
    // Where the sheet's BOF stands, its visibility, its kind, its name.
    r.Need(8, "BOUNDSHEET");
    r.Need(8 + r.U8(6) * ((r.U8(7) & 1) ? 2 : 1), "BOUNDSHEET");
    sheetOffsets_.push_back(r.U32(0));
    const bool worksheet = r.U8(5) == 0;
    worksheetOf_.push_back(worksheet ? layout_.worksheetCount : -1);
    if (worksheet) {
      ++layout_.worksheetCount;
      layout_.sheetColumns.emplace_back();
      layout_.sheetCellFormats.emplace_back();
    }
    return true;
  }
  case FORMAT:
    r.NeedString(2, "FORMAT");
    formatCodes_.insert(r.U16(0), r.String(2));
    return true;
  case XF:
    r.Need(20, "XF");
    xfAlignment_.push_back(r.U8(6) & 0x07);
    xfFormatIds_.push_back(r.U16(2));
    layout_.xfRecords.push_back(r.pos + kHeaderSize);
    return true;
  case SST:
    if (sstSeen_ || globalsDone)
      XlBiffDamaged(QStringLiteral("вторая таблица строк"));
    sstSeen_ = true;
    CheckStringTable(records, i);
    sstCount_ = r.U32(4);
    return true;
  default:
    return false;
  }
}

// The SST record and the CONTINUE records right after it. A string may go on in the
// next record only with its characters, and only into that one record; its header
// and any formatting runs stay in one record.
void XlBiffGlobals::CheckStringTable(const std::vector<XlBiffRecord> &records, size_t first) const {
  const XlBiffRecord &sst = records[first];
  sst.Need(8, "SST");
  const quint32 unique = sst.U32(4);
  size_t index = first;
  int pos = 8;
  for (quint32 i = 0; i < unique; ++i) {
    const XlBiffRecord *rec = &records[index];
    if (pos == rec->size) { // the next string starts in the next record
      ++index;
      if (index >= records.size() || records[index].type != CONTINUE)
        XlBiffDamaged(QStringLiteral("таблица строк короче объявленной"));
      rec = &records[index];
      pos = 0;
    }
    if (rec->size - pos < 3)
      XlBiffDamaged(QStringLiteral("разорванный заголовок строки"));
    int cch = rec->U16(pos);
    const int flags = rec->U8(pos + 2);
    pos += 3;
    int extra = 0;
    if (flags & 0x08) { // formatting runs
      if (rec->size - pos < 2)
        XlBiffDamaged(QStringLiteral("разорванный заголовок строки"));
      extra += 4 * rec->U16(pos);
      pos += 2;
    }
    if (flags & 0x04) { // extended data
      if (rec->size - pos < 4)
        XlBiffDamaged(QStringLiteral("разорванный заголовок строки"));
      const quint32 ext = rec->U32(pos);
      if (ext > quint32(kMaxRecordData))
        XlBiffDamaged(QStringLiteral("неверная длина строки"));
      extra += int(ext);
      pos += 4;
    }
    int width = (flags & 1) ? 2 : 1;
    const int room = (rec->size - pos) / width;
    if (cch > room) {
      if ((rec->size - pos) % width != 0)
        XlBiffDamaged(QStringLiteral("символ разорван между записями"));
      cch -= room;
      ++index;
      if (index >= records.size() || records[index].type != CONTINUE)
        XlBiffDamaged(QStringLiteral("таблица строк короче объявленной"));
      rec = &records[index];
      if (rec->size < 1)
        XlBiffDamaged(QStringLiteral("пустое продолжение таблицы строк"));
      width = (rec->U8(0) & 1) ? 2 : 1; // the continued characters' own flags byte
      pos = 1;
    }
    if (rec->size - pos < cch * width + extra)
      XlBiffDamaged(QStringLiteral("строка выходит за пределы записи"));
    pos += cch * width + extra;
  }
}

int XlBiffGlobals::WorksheetAt(quint32 pos) const {
  int entry = -1;
  for (size_t s = 0; s < sheetOffsets_.size(); ++s)
    if (sheetOffsets_[s] == pos)
      entry = int(s);
  return entry < 0 ? -1 : worksheetOf_[size_t(entry)];
}

int XlBiffGlobals::XfAlignment(int xf) const {
  return xf < int(xfAlignment_.size()) ? xfAlignment_[size_t(xf)] : 0;
}

bool XlBiffGlobals::XfHasNumberFormat(int xf) const {
  return xf < int(xfFormatIds_.size()) && xfFormatIds_[size_t(xf)] != 0;
}

std::vector<QString> XlBiffGlobals::XfFormatCodes() const {
  std::vector<QString> codes;
  for (const int id : xfFormatIds_)
    codes.push_back(formatCodes_.contains(id) ? formatCodes_.value(id) : BuiltInFormat(id));
  return codes;
}
