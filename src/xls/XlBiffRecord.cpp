/*
 * Cuts a workbook stream into records and checks each header against the stream's length and the
 * format's limits; every damage found throws an XlError. Need and NeedString guard the field reads
 * a record's caller makes, and String reads a string once NeedString has passed.
 */
#include "xls/XlBiffRecord.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"

#include <algorithm>

void XlBiffDamaged(const QString &what) {
  throw XlError(
      XlErrorKind::Format,
      QStringLiteral("Файл книги повреждён или имеет неподдерживаемое строение (%1)").arg(what));
}

std::vector<XlBiffRecord> XlBiffRecord::Split(const QByteArray &stream) {
  const auto *data = reinterpret_cast<const uchar *>(stream.constData());
  const int size = int(stream.size());
  std::vector<XlBiffRecord> records;
  for (int pos = 0; pos < size;) {
    // Stops where only zeros remain: in a 100-byte stream whose records end at 80 and whose last
    // 20 bytes are zero, the records end at 80.
    if (std::all_of(data + pos, data + size, [](uchar b) { return b == 0; }))
      break;
    // Fewer than 4 bytes left cannot hold a header.
    if (size - pos < XlBiff::kHeaderSize)
      XlBiffDamaged(QStringLiteral("обрывок записи в конце"));
    const XlBiffRecord r{quint16(XlLittleEndian::Read16(data + pos)),
                         XlLittleEndian::Read16(data + pos + 2), pos,
                         data + pos + XlBiff::kHeaderSize};
    if (r.size > XlBiff::kMaxRecordData)
      XlBiffDamaged(QStringLiteral("запись длиннее допустимого"));
    // Type 0 is no record of this format (the cell reader takes it for an older one).
    if (r.type == 0)
      XlBiffDamaged(QStringLiteral("запись неизвестного типа"));
    // The body must fit in what remains after the header.
    if (size - pos - XlBiff::kHeaderSize < r.size)
      XlBiffDamaged(QStringLiteral("файл обрезан"));
    // Far more records than any report holds: a crafted stream is refused before its
    // list of records grows past a few tens of megabytes.
    if (records.size() >= size_t(XlBiff::kMaxRecords))
      throw XlError(XlErrorKind::Limit, QStringLiteral("Книга слишком велика для чтения"));
    records.push_back(r);
    // The next record starts right after this body.
    pos += XlBiff::kHeaderSize + r.size;
  }
  return records;
}

void XlBiffRecord::Need(int bytes, const char *name) const {
  if (size < bytes)
    XlBiffDamaged(QStringLiteral("слишком короткая запись %1").arg(QLatin1String(name)));
}

void XlBiffRecord::NeedString(int at, const char *name) const {
  // The 2-byte length and the flags byte come first.
  Need(at + 3, name);
  const int cch = U16(at);
  const int flags = U8(at + 2);
  // Flag bits 0x0C announce rich-text runs or phonetic data, which are refused here.
  if (flags & 0x0C)
    XlBiffDamaged(QStringLiteral("форматированный текст в записи %1").arg(QLatin1String(name)));
  // Bit 0 marks two bytes per character: 5 wide characters at 0 need 3 + 10 = 13 bytes.
  Need(at + 3 + cch * ((flags & 1) ? 2 : 1), name);
}

QString XlBiffRecord::String(int at) const {
  const int cch = U16(at);
  const bool wide = U8(at + 2) & 1;
  QString s;
  s.reserve(cch);
  const uchar *p = body + at + 3;
  for (int i = 0; i < cch; ++i)
    s += wide ? QChar(char16_t(p[2 * qsizetype(i)] | p[2 * qsizetype(i) + 1] << 8))
              : QChar(char16_t(p[i]));
  return s;
}
