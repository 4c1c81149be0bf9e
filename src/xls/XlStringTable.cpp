/*
 * Numbers each distinct text once, in order of first use, through a hash map from text to index
 * and a vector in index order. Index counts every call, and a 16-slot cache chosen by column
 * answers repeats before the map is asked. Write then emits the SST and its CONTINUE records,
 * followed by EXTSST. Call Write only after the last Index, because its totals and bucket
 * positions come from the finished table.
 */
#include "xls/XlStringTable.h"

#include "xls/XlBiffRecords.h"

#include <algorithm>

using namespace XlBiff;
using namespace XlLittleEndian;

int XlStringTable::Index(const QString &s, size_t column) {
  ++total_;
  // Equal texts in a workbook share their data: the column's text before is a cheap first try.
  Recent &recent = recent_[column % recent_.size()];
  // This is a hit only when `s` shares its character data with the cached text. An equal text in
  // separate storage falls through to Find, which still returns the same number.
  if (s.constData() == recent.text.constData() && s.size() == recent.text.size())
    return recent.index;
  recent.text = s;
  recent.index = Find(s);
  return recent.index;
}

int XlStringTable::Find(const QString &s) {
  // emplace inserts only when the text is absent, so the new number is the current count: first
  // use sets the order.
  const auto [it, added] = index_.emplace(s, int(strings_.size()));
  if (added)
    strings_.push_back(s);
  return it->second;
}

void XlStringTable::Write(QByteArray &out) const {
  const int n = int(strings_.size());
  // Sets the number of strings per EXTSST bucket, never fewer than 8, so that there are at most
  // 128 buckets. For example, 2000 strings give (2000+127)/128 = 16 per bucket, which makes 125
  // buckets.
  const int perBucket = std::max(8, (n + 127) / 128);
  struct Bucket {
    quint32 streamPos;
    quint16 offsetInRecord;
  };
  std::vector<Bucket> buckets;

  // The uses of all strings, then the distinct ones.
  QByteArray record;
  Append32(record, quint32(total_));
  Append32(record, quint32(n));
  quint16 type = SST;
  auto flush = [&](quint16 nextType) {
    AppendRecord(out, type, record);
    record.clear();
    type = nextType;
  };
  for (int i = 0; i < n; ++i) {
    const QString &s = strings_[size_t(i)];
    const bool wide = NeedsWideChars(s);
    const int charBytes = wide ? 2 : 1;
    // The string's header (length and flags) and its first character stay together.
    if (kMaxRecordData - record.size() < 3 + (s.isEmpty() ? 0 : charBytes))
      flush(CONTINUE);
    // A bucket holds the header's absolute offset in `out` and its offset from the start of the
    // current record, record header included.
    if (i % perBucket == 0)
      buckets.push_back({quint32(out.size() + kHeaderSize + record.size()),
                         quint16(kHeaderSize + record.size())});
    Append16(record, int(s.size()));
    Append8(record, wide ? 1 : 0);
    const QByteArray chars = Chars(s, wide);
    int done = 0;
    while (done < chars.size()) {
      // Rounds down to whole characters so that a two-byte character never straddles records: 5
      // free bytes with wide characters leave room for 4.
      const int room = (kMaxRecordData - int(record.size())) / charBytes * charBytes;
      const int take = std::min(room, int(chars.size()) - done);
      record.append(chars.constData() + done, take);
      done += take;
      if (done < chars.size()) {
        // A string continued in the next record repeats its flags byte there.
        flush(CONTINUE);
        record.append(char(wide ? 1 : 0));
      }
    }
  }
  // Writes the last, partly filled record; the next type passed here is not used again.
  flush(CONTINUE);

  QByteArray ext;
  Append16(ext, perBucket);
  for (const Bucket &b : buckets) {
    Append32(ext, b.streamPos);
    Append16(ext, b.offsetInRecord);
    Append16(ext, 0);
  }
  AppendRecord(out, EXTSST, ext);
}

bool XlStringTable::NeedsWideChars(const QString &s) {
  // Any UTF-16 code unit above 0xFF forces two bytes per character for the whole text.
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

QByteArray XlStringTable::Chars(const QString &s, bool wide) {
  QByteArray out;
  out.reserve(s.size() * (wide ? 2 : 1));
  for (const QChar c : s) {
    // Low byte first, so wide texts come out as UTF-16LE code units.
    out.append(char(c.unicode() & 0xFF));
    if (wide)
      out.append(char(c.unicode() >> 8));
  }
  return out;
}
