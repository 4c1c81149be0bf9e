#include "xls/XlPatchFormats.h"

#include "xls/XlPatchRecords.h"
#include "xls/XlStringTable.h"

using namespace XlPatch;

namespace {
constexpr int kMaxXfs = 4050;
} // namespace

XlPatchGlobals XlPatchGlobals::Read(const std::vector<XlBiffRecord> &records) {
  const XlBiffRecord &bof = records.front();
  if (bof.type != BOF || bof.size < 4 || bof.U16(0) != kBiff8Version || bof.U16(2) != kBofGlobals)
    Refuse(XlErrorKind::Unsupported,
           QStringLiteral("формат книги старее Excel 97 (нужна книга Excel 97-2003)"));
  XlPatchGlobals g;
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

XlPatchFormats::XlPatchFormats(const std::vector<XlBiffRecord> &records, XlPatchGlobals &g)
    : records_(records), g_(g) {
  for (size_t x = 0; x < g_.xfs.size(); ++x) {
    if (!IsStyle(int(x))) {
      firstCellXf_ = int(x);
      break;
    }
  }
  if (firstCellXf_ < 0)
    XlBiffDamaged(QStringLiteral("нет форматов ячеек"));
}

int XlPatchFormats::FormatId(const QString &code) {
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

int XlPatchFormats::Xf(int base, int formatId) {
  if (base < 0 || base >= XfCount() || IsStyle(base))
    base = firstCellXf_;
  const QByteArray body = Body(base);
  const int has = XlLittleEndian::Read16(body, 2);
  if (has == formatId || (has >= kFirstCustomFormat &&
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

QByteArray XlPatchFormats::Body(int xf) const {
  if (size_t(xf) < g_.xfs.size()) {
    const XlBiffRecord &r = records_[g_.xfs[size_t(xf)]];
    return QByteArray(reinterpret_cast<const char *>(r.body), 20);
  }
  return newXfBodies_[size_t(xf) - g_.xfs.size()];
}
