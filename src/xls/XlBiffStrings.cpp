#include "xls/XlBiffStrings.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"

#include <algorithm>

using namespace XlBiff;

namespace {

// Reads a record and the CONTINUE records right after it as one run of bytes, except
// for characters: those are read with the flags byte each continuation starts with.
class Continued {
public:
  Continued(const std::vector<XlBiffRecord> &records, size_t first, const char *shortText)
      : records_(records), index_(first), shortText_(shortText) {}

  // Moves to the next CONTINUE record; there must be one.
  void Next() {
    ++index_;
    if (index_ >= records_.size() || records_[index_].type != CONTINUE)
      XlBiffDamaged(QString::fromUtf8(shortText_));
    pos_ = 0;
  }
  const XlBiffRecord &Rec() const { return records_[index_]; }
  int Left() const { return Rec().size - pos_; }

  int U8() {
    while (Left() < 1)
      Next();
    return Rec().U8(pos_++);
  }
  int U16() {
    const int lo = U8();
    return lo | U8() << 8;
  }
  quint32 U32() {
    const quint32 lo = quint32(U16());
    return lo | quint32(U16()) << 16;
  }
  // Skips bytes that go on over records without a flags byte (runs, phonetic data).
  void Skip(quint32 bytes) {
    while (bytes > 0) {
      if (Left() == 0)
        Next();
      const quint32 step = std::min(bytes, quint32(Left()));
      pos_ += int(step);
      bytes -= step;
    }
  }
  // `count` characters, starting one or two bytes wide; each continuation record
  // they run into starts with a flags byte of its own.
  QString Chars(int count, bool wide) {
    QString s(count, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    while (count > 0) {
      if (Left() == 0) {
        Next();
        if (Left() < 1)
          XlBiffDamaged(QStringLiteral("пустое продолжение строки"));
        wide = Rec().U8(pos_++) & 1;
      }
      const int width = wide ? 2 : 1;
      const int room = Left() / width;
      if (room == 0)
        XlBiffDamaged(QStringLiteral("символ разорван между записями"));
      const int n = std::min(count, room);
      const uchar *p = Rec().body + pos_;
      if (wide)
        for (int i = 0; i < n; ++i)
          *out++ = char16_t(p[2 * qsizetype(i)] | p[2 * qsizetype(i) + 1] << 8);
      else
        for (int i = 0; i < n; ++i)
          *out++ = char16_t(p[i]);
      pos_ += n * width;
      count -= n;
    }
    return s;
  }
  // A string: 16-bit length, flags, the run and phonetic counts the flags announce,
  // the characters, then the runs and phonetic data (skipped).
  QString String() {
    const int cch = U16();
    const int flags = U8();
    const int runs = (flags & 0x08) ? U16() : 0;
    const quint32 phonetic = (flags & 0x04) ? U32() : 0;
    QString s = Chars(cch, flags & 1);
    Skip(4 * quint32(runs));
    Skip(phonetic);
    return s;
  }
  void Seek(int pos) { pos_ = pos; }

private:
  const std::vector<XlBiffRecord> &records_;
  size_t index_;
  int pos_ = 0;
  const char *shortText_;
};

} // namespace

namespace XlBiffStrings {

std::vector<QString> StringTable(const std::vector<XlBiffRecord> &records, size_t first) {
  const XlBiffRecord &sst = records[first];
  sst.Need(8, "SST");
  const quint32 unique = sst.U32(4);
  Continued in(records, first, "таблица строк короче объявленной");
  in.Seek(8);
  std::vector<QString> strings;
  // Each string takes at least three bytes: a damaged count cannot make this list huge.
  strings.reserve(std::min<size_t>(unique, size_t(sst.size) / 3 + 1));
  for (quint32 i = 0; i < unique; ++i)
    strings.push_back(in.String());
  return strings;
}

QString ContinuedString(const std::vector<XlBiffRecord> &records, size_t first) {
  Continued in(records, first, "текст формулы короче объявленного");
  return in.String();
}

QString RecordString(const XlBiffRecord &r, int at, const char *name) {
  r.Need(at + 3, name);
  const int cch = r.U16(at);
  const int flags = r.U8(at + 2);
  int pos = at + 3;
  if (flags & 0x08)
    pos += 2;
  if (flags & 0x04)
    pos += 4;
  const int width = (flags & 1) ? 2 : 1;
  r.Need(pos + cch * width, name);
  QString s(cch, Qt::Uninitialized);
  char16_t *out = reinterpret_cast<char16_t *>(s.data());
  const uchar *p = r.body + pos;
  for (int i = 0; i < cch; ++i)
    out[i] =
        width == 2 ? char16_t(p[2 * qsizetype(i)] | p[2 * qsizetype(i) + 1] << 8) : char16_t(p[i]);
  return s;
}

} // namespace XlBiffStrings
