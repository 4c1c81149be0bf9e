/*
 * Assembles a BIFF8 workbook stream from records queued by the builder's methods. Stream writes
 * the globals part first: fonts, formats, cell formats, extra globals records, one BOUNDSHEET per
 * sheet and the shared string table. Each sheet's BOF, queued records and EOF follow. A
 * BOUNDSHEET's stream offset is known only once the globals are complete, so its position is
 * remembered and patched later. Texts become Pieces, so Continued can split long records into
 * CONTINUE records at limit_: raw bytes split anywhere, characters only between characters, with a
 * new flags byte after each split.
 */
#include "support/XlStreamBuilder.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlWriter.h"

#include <cstring>

using namespace XlBiff;
using namespace XlLittleEndian;

namespace {

// Row, column and cell format: the six bytes every cell record here starts with.
QByteArray Cell(int row, int column, int xf) {
  QByteArray b;
  Append16(b, row);
  Append16(b, column);
  Append16(b, xf);
  return b;
}

// Writes one byte per character, or two with the low byte first. In narrow mode only the low byte
// of each character is kept.
QByteArray CharBytes(const QString &s, bool wide) {
  QByteArray out;
  for (const QChar c : s) {
    Append8(out, c.unicode() & 0xFF);
    if (wide)
      Append8(out, c.unicode() >> 8);
  }
  return out;
}

// kind picks the substream type; the other fields are the same in every BOF written here.
QByteArray Bof(int kind) {
  QByteArray b;
  Append16(b, kBiff8Version);
  Append16(b, kind);
  Append16(b, 0x0DBB);
  Append16(b, 0x07CC);
  Append32(b, 0);
  Append32(b, 6);
  return b;
}

} // namespace

QByteArray XlStreamBuilder::MakeRecord(quint16 type, const QByteArray &body) {
  QByteArray r;
  AppendRecord(r, type, body);
  return r;
}

void XlStreamBuilder::AddFormat(int id, const QString &code) {
  formats_.emplace_back(id, code);
}

// Returns 15 + count, because Stream writes 15 style XFs and the default cell XF (number 15)
// before these. The first added XF is therefore number 16.
int XlStreamBuilder::AddXf(int formatId, int alignment) {
  xfs_.emplace_back(formatId, alignment);
  return 15 + int(xfs_.size());
}

// Strings are numbered from 0 in the order added; adding the same text twice gives two entries.
int XlStreamBuilder::AddString(const Text &text) {
  strings_.push_back(text);
  return int(strings_.size()) - 1;
}

int XlStreamBuilder::AddSheet(const QString &name, SheetKind kind, bool hidden) {
  sheets_.push_back({name, kind, hidden, {}});
  return int(sheets_.size()) - 1;
}

void XlStreamBuilder::Record(int sheet, quint16 type, const QByteArray &body) {
  sheets_[size_t(sheet)].records += MakeRecord(type, body);
}

void XlStreamBuilder::Number(int sheet, int row, int column, double value, int xf) {
  QByteArray b = Cell(row, column, xf);
  AppendDouble(b, value);
  Record(sheet, NUMBER, b);
}

void XlStreamBuilder::Rk(int sheet, int row, int column, quint32 rk, int xf) {
  QByteArray b = Cell(row, column, xf);
  Append32(b, rk);
  Record(sheet, RK, b);
}

// stringUses_ counts every LABELSST and goes into the SST header as the total number of uses.
void XlStreamBuilder::LabelSst(int sheet, int row, int column, int string, int xf) {
  QByteArray b = Cell(row, column, xf);
  Append32(b, quint32(string));
  ++stringUses_;
  Record(sheet, LABELSST, b);
}

// The text is written unsplit, with the pieces concatenated. The record type is RSTRING when the
// text has runs and LABEL otherwise.
void XlStreamBuilder::Label(int sheet, int row, int column, const Text &text, int xf) {
  QByteArray b = Cell(row, column, xf);
  for (const Piece &p : Pieces(text, false))
    b += p.bytes;
  Record(sheet, text.runs > 0 ? RSTRING : LABEL, b);
}

void XlStreamBuilder::BoolErr(int sheet, int row, int column, int value, bool error, int xf) {
  QByteArray b = Cell(row, column, xf);
  Append8(b, value);
  Append8(b, error ? 1 : 0);
  Record(sheet, BOOLERR, b);
}

// The result is stored both as the cell's cached value and as the formula's one token. The token
// bytes follow their own length.
void XlStreamBuilder::FormulaNumber(int sheet, int row, int column, double value, int xf) {
  QByteArray b = Cell(row, column, xf);
  AppendDouble(b, value);
  Append16(b, 0);
  Append32(b, 0);
  QByteArray rgce;
  Append8(rgce, 0x1F); // a number constant
  AppendDouble(rgce, value);
  Append16(b, int(rgce.size()));
  Record(sheet, FORMULA, b + rgce);
}

// The text result goes in a separate STRING record placed right after this FORMULA in the sheet's
// records. That record is split by Continued like the shared strings.
void XlStreamBuilder::FormulaText(int sheet, int row, int column, const Text &text, int xf) {
  QByteArray b = Cell(row, column, xf);
  Append8(b, 0); // a text result, in the STRING record that follows
  Append8(b, 0);
  Append32(b, 0);
  Append16(b, 0xFFFF);
  Append16(b, 0);
  Append32(b, 0);
  Append16(b, 1);
  Append8(b, 0x16); // an empty text constant
  Record(sheet, FORMULA, b);
  // The STRING record holds plain text, so runs and phonetic data are dropped from the copy.
  Text plain = text;
  plain.runs = 0;
  plain.phoneticBytes = 0;
  sheets_[size_t(sheet)].records += Continued(STRING, {}, Pieces(plain, false));
}

// storedWidth is in 1/256 of a character, so 10 characters is 2560.
void XlStreamBuilder::ColumnInfo(int sheet, int first, int last, int storedWidth, int xf) {
  QByteArray b;
  Append16(b, first);
  Append16(b, last);
  Append16(b, storedWidth);
  Append16(b, xf);
  Append16(b, 0x0002); // a width of its own
  Append16(b, 0);
  Record(sheet, COLINFO, b);
}

// Produces three pieces: a head (character count, flags byte, then an optional run count and
// phonetic size), the characters, and a tail of run and phonetic bytes. In the flags, bit 0 means
// wide, 0x04 phonetic and 0x08 runs. With withRuns false the run flag and count stay out of the
// head, but the tail still carries run bytes when runs > 0. Example: "ab", narrow, one run,
// withRuns true gives head 02 00 08 01 00, chars 61 62 and tail 00 00 05 00.
std::vector<XlStreamBuilder::Piece> XlStreamBuilder::Pieces(const Text &text, bool withRuns) {
  std::vector<Piece> out;
  QByteArray head;
  Append16(head, int(text.text.size()));
  const bool runs = withRuns ? text.runs > 0 : false;
  Append8(head, (text.wide ? 1 : 0) | (runs ? 0x08 : 0) | (text.phoneticBytes > 0 ? 0x04 : 0));
  if (runs)
    Append16(head, text.runs);
  if (text.phoneticBytes > 0)
    Append32(head, quint32(text.phoneticBytes));
  out.push_back({false, head, false, false, {}});
  out.push_back({true, CharBytes(text.text, text.wide), text.wide, text.wideAfterSplit, text.text});
  QByteArray tail;
  for (int r = 0; r < text.runs; ++r) {
    Append16(tail, r * 2); // from character 2r on, font 5 (bold)
    Append16(tail, r % 2 ? 0 : 5);
  }
  for (int p = 0; p < text.phoneticBytes; ++p)
    Append8(tail, 0xA5);
  if (!tail.isEmpty())
    out.push_back({false, tail, false, false, {}});
  return out;
}

// A record of `type` holding `head` and the pieces, going on in CONTINUE records
// wherever the record limit falls.
QByteArray XlStreamBuilder::Continued(quint16 type, const QByteArray &head,
                                      const std::vector<Piece> &pieces) const {
  QByteArray out;
  QByteArray record = head;
  quint16 recordType = type;
  // flush writes what has been gathered under the current type; every record after the first is a
  // CONTINUE.
  auto flush = [&] {
    AppendRecord(out, recordType, record);
    record.clear();
    recordType = CONTINUE;
  };
  for (const Piece &p : pieces) {
    if (!p.chars) {
      // Raw bytes split exactly at limit_: a byte starts a new record only once the current one
      // has reached limit_.
      for (const char byte : p.bytes) {
        if (record.size() >= limit_)
          flush();
        record.append(byte);
      }
      continue;
    }
    bool wide = p.wide;
    for (qsizetype c = 0; c < p.text.size(); ++c) {
      const int width = wide ? 2 : 1;
      // A character that would overflow goes into a fresh record that begins with a flags byte for
      // the characters that follow. wideAfterSplit switches to two bytes from then on. Example:
      // limit 4, a 3-byte head and narrow "abc" give [head, 'a'], then a CONTINUE holding [00,
      // 'b', 'c'].
      if (record.size() + width > limit_) {
        flush();
        if (p.wideAfterSplit)
          wide = true;
        Append8(record, wide ? 1 : 0);
      }
      record += CharBytes(p.text.mid(c, 1), wide);
    }
  }
  // The final flush always emits the last part, so every call yields at least one record of type.
  flush();
  return out;
}

QByteArray XlStreamBuilder::Stream() const {
  QByteArray globals = MakeRecord(BOF, Bof(kBofGlobals));
  QByteArray b;
  Append16(b, 1200);
  globals += MakeRecord(CODEPAGE, b);
  b.clear();
  Append16(b, dates1904_ ? 1 : 0);
  globals += MakeRecord(DATEMODE, b);
  for (int f = 0; f < 5; ++f) { // font 4 does not exist in the format: five make font 5
    b.clear();
    Append16(b, 200);
    Append16(b, f == 4 ? 1 : 0);
    Append16(b, 0x7FFF);
    Append16(b, f == 4 ? 700 : 400);
    Append16(b, 0);
    Append8(b, 0);
    Append8(b, 0);
    Append8(b, 204);
    Append8(b, 0);
    Append8(b, 5);
    Append8(b, 0);
    b += QByteArray("Arial");
    globals += MakeRecord(FONT, b);
  }
  // Format codes are stored as two-byte characters, with flags byte 1.
  for (const auto &f : formats_) {
    b.clear();
    Append16(b, f.first);
    Append16(b, int(f.second.size()));
    Append8(b, 1);
    b += CharBytes(f.second, true);
    globals += MakeRecord(FORMAT, b);
  }
  // style selects the style-XF field values instead of the cell-XF ones; the alignment from AddXf
  // goes into the low bits of the alignment byte.
  auto xf = [&](int format, int alignment, bool style) {
    QByteArray x;
    Append16(x, 0);
    Append16(x, format);
    Append16(x, style ? 0xFFF5 : 0x0001);
    Append8(x, 0x20 | alignment);
    Append8(x, 0);
    Append8(x, 0);
    Append8(x, style ? 0xF4 : 0x14);
    Append32(x, 0);
    Append32(x, 0);
    Append16(x, 0x20C0);
    return MakeRecord(XF, x);
  };
  // Writes 15 style XFs, then the default cell XF at number 15. That is why the cell methods
  // default to xf 15 and AddXf numbers from 16.
  for (int x = 0; x < 15; ++x)
    globals += xf(0, 0, true);
  globals += xf(0, 0, false);
  for (const auto &x : xfs_)
    globals += xf(x.first, x.second, false);
  globals += globalsRecords_;
  std::vector<int> entryAt;
  for (const Sheet &s : sheets_) {
    // Remembers where this BOUNDSHEET body starts (record start plus header): its first four bytes
    // are the sheet's stream offset, patched once the offset is known.
    entryAt.push_back(int(globals.size()) + kHeaderSize);
    b.clear();
    Append32(b, 0);
    Append8(b, s.hidden ? 1 : 0);
    Append8(b, s.kind == SheetKind::Worksheet ? 0 : s.kind == SheetKind::Chart ? 2 : 1);
    Append8(b, int(s.name.size()));
    Append8(b, 1);
    b += CharBytes(s.name, true);
    globals += MakeRecord(BOUNDSHEET, b);
  }
  // The SST is written only when there are strings. Its head holds the total uses, then the number
  // of strings. All strings' pieces form one sequence, so a string may begin in one record and end
  // in a CONTINUE.
  if (!strings_.empty()) {
    QByteArray head;
    Append32(head, quint32(stringUses_));
    Append32(head, quint32(strings_.size()));
    std::vector<Piece> pieces;
    for (const Text &t : strings_)
      for (Piece &p : Pieces(t, true))
        pieces.push_back(std::move(p));
    globals += Continued(SST, head, pieces);
  }
  globals += MakeRecord(EOF_, {});
  QByteArray stream = globals;
  for (size_t s = 0; s < sheets_.size(); ++s) {
    // stream begins with an unchanged copy of globals, so the remembered positions still hold. The
    // current size is where this sheet's BOF begins.
    Write32(stream, entryAt[s], quint32(stream.size()));
    const SheetKind kind = sheets_[s].kind;
    stream += MakeRecord(BOF, Bof(kind == SheetKind::Worksheet ? kBofWorksheet
                                  : kind == SheetKind::Chart   ? 0x0020
                                                               : 0x0040));
    stream += sheets_[s].records;
    stream += MakeRecord(EOF_, {});
  }
  return stream;
}

// Wraps the stream with XlWriter::CompoundFile, so the bytes can be written out and opened as an
// .xls file.
QByteArray XlStreamBuilder::File() const {
  return XlWriter::CompoundFile(Stream());
}
