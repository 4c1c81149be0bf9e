#include "xls/XlPatchStrings.h"

#include "xls/XlPatchRecords.h"
#include "xls/XlStringTable.h"

#include <algorithm>

using namespace XlPatch;

quint32 XlPatchStrings::Index(const QString &text) {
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

void XlPatchStrings::Write(QByteArray &out) const {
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
        Refuse(XlErrorKind::Limit, QStringLiteral("в книге слишком длинный форматированный текст"));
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

void XlPatchStrings::Load() {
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
        text +=
            QChar(char16_t(width == 2 ? p[2 * qsizetype(k)] | p[2 * qsizetype(k) + 1] << 8 : p[k]));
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
