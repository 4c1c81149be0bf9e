/*
 * Takes the workbook's own records during the single pass over the stream. Take returns true when
 * it used a record and false so that the caller hands it to the sheet reader. It collects the
 * sheet entries with their BOF offsets, the number-format codes, each XF's alignment and format
 * id, and the shared string table. Once globalsDone is set, records found inside sheets are still
 * size-checked but no longer stored. The lookup methods answer by XF index or format id and fall
 * back when nothing was read.
 */
#include "xls/XlBiffGlobals.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlBiffStrings.h"
#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"

using namespace XlBiff;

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
    if (!globalsDone)
      layout_.dates1904 = r.U16(0) == 1;
    return true;
  case BOUNDSHEET: {
    // Where the sheet's BOF stands, its visibility, its kind, its name (8-bit length).
    r.Need(8, "BOUNDSHEET");
    // Bit 0 of the option byte marks 16-bit characters. A 5-character wide name therefore needs 8
    // + 10 = 18 bytes.
    const bool wide = r.U8(7) & 1;
    r.Need(8 + r.U8(6) * (wide ? 2 : 1), "BOUNDSHEET");
    if (sheetOffsets_.size() >= size_t(kMaxSheets))
      throw XlError(XlErrorKind::Limit, QStringLiteral("В книге слишком много листов"));
    sheetOffsets_.push_back(r.U32(0));
    Entry e;
    // Only a kind byte of 0 counts as a worksheet.
    e.worksheet = r.U8(5) == 0;
    const int cch = r.U8(6);
    e.name.resize(cch);
    for (int c = 0; c < cch; ++c)
      e.name[c] = wide ? QChar(char16_t(r.U16(8 + 2 * c))) : QChar(char16_t(r.U8(8 + c)));
    entryAt_.insert(r.U32(0), int(entries_.size()));
    entries_.push_back(e);
    return true;
  }
  case FORMAT: {
    r.Need(2, "FORMAT");
    const QString code = XlBiffStrings::RecordString(r, 2, "FORMAT");
    // A FORMAT record that comes after the globals is still parsed, which checks its string, but
    // it is not kept.
    if (!globalsDone) {
      if (formatCodes_.size() >= kMaxFormats)
        throw XlError(XlErrorKind::Limit,
                      QStringLiteral("В книге слишком много разных числовых форматов"));
      formatCodes_.insert(r.U16(0), code);
    }
    return true;
  }
  case XF:
    r.Need(20, "XF");
    if (!globalsDone) {
      // The low three bits of byte 6 give the horizontal alignment. Both vectors are indexed by XF
      // number, in record order.
      xfAlignment_.push_back(r.U8(6) & 0x07);
      xfFormatIds_.push_back(r.U16(2));
    }
    return true;
  case SST:
    // A second table, or one found after the globals, counts as damage.
    if (sstSeen_ || globalsDone)
      XlBiffDamaged(QStringLiteral("вторая таблица строк"));
    sstSeen_ = true;
    strings_ = XlBiffStrings::StringTable(records, i);
    return true;
  default:
    return false;
  }
}

// An XF index beyond the XF records that were read gives 0.
int XlBiffGlobals::XfAlignment(int xf) const {
  return xf < int(xfAlignment_.size()) ? xfAlignment_[size_t(xf)] : 0;
}

int XlBiffGlobals::XfFormatId(int xf) const {
  return xf < int(xfFormatIds_.size()) ? xfFormatIds_[size_t(xf)] : 0;
}

QString XlBiffGlobals::FormatCode(int id) const {
  const auto it = formatCodes_.constFind(id);
  // An id with no FORMAT record of its own falls back to the built-in code for that id.
  return it != formatCodes_.constEnd() ? *it : XlNumberFormat::BuiltIn(id);
}
