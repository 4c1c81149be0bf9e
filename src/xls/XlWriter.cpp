/*
 * Builds a BIFF8 workbook stream from an XlBookData and wraps it in a compound file through
 * libgsf. Sheet substreams are written first, and while their cells are written they fill the
 * shared XF and string tables. The globals built after them contain those tables, and the sheet
 * offsets in their BOUNDSHEET records are patched last. Save and SaveFile read the finished bytes
 * back before XlFileReplace touches the disk, and a book with a source file goes through
 * XlBiffPatch instead.
 */
#include "xls/XlWriter.h"

#include "xls/XlBiffPatch.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"
#include "xls/XlFileReplace.h"
#include "xls/XlNumberFormat.h"
#include "xls/XlReader.h"
#include "xls/XlStringTable.h"

#include <QHash>
#include <array>
#include <cmath>
#include <functional>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <mutex>

namespace {

// Format code i gets id 164 + i, so code 1 is 165.
constexpr quint16 kFirstCustomFormat = 164;
constexpr int kStyleXfs = 15; // XF 0..14 are styles, 15 the default cell format

using namespace XlBiff;
using XlLittleEndian::Write16;

// A record body, field by field.
class Body {
public:
  void U8(int v) { XlLittleEndian::Append8(data, v); }
  void U16(int v) { XlLittleEndian::Append16(data, v); }
  void U32(quint32 v) { XlLittleEndian::Append32(data, v); }
  void Raw(const QByteArray &bytes) { data.append(bytes); }
  QByteArray data;
};

QByteArray ShortString(const QString &s) { // 8-bit length
  const bool wide = XlStringTable::NeedsWideChars(s);
  Body b;
  b.U8(int(s.size()));
  b.U8(wide ? 1 : 0);
  b.Raw(XlStringTable::Chars(s, wide));
  return b.data;
}

QByteArray LongString(const QString &s) { // 16-bit length
  const bool wide = XlStringTable::NeedsWideChars(s);
  Body b;
  b.U16(int(s.size()));
  b.U8(wide ? 1 : 0);
  b.Raw(XlStringTable::Chars(s, wide));
  return b.data;
}

QByteArray XfBody(int font, int format, bool style, int alignment) {
  Body b;
  b.U16(font);
  b.U16(format);
  b.U16(style ? 0xFFF5 : 0x0001);
  b.U8(0x20 | (alignment - 1)); // bottom aligned; 0 general, 1 left, 2 centre, 3 right
  b.U8(0);
  b.U8(0);
  b.U8(style ? 0xF4 : 0x14); // cell XF: own number format and alignment
  b.U32(0);
  b.U32(0);
  b.U16(0x20C0);
  return b.data;
}

// Width in characters as the file keeps it: 1/256 of a character, padding included.
int StoredWidth(double chars) {
  if (chars <= 0)
    return 0;
  // 8 characters give (56 + 5) / 7 * 256 ≈ 2230.9, stored as 2231.
  return int(std::lround((chars * 7.0 + 5.0) / 7.0 * 256.0));
}

// The cell formats in use: (number format, alignment) pairs, numbered from XF 16.
class XfTable {
public:
  int Index(int format, int alignment) {
    // The format sits above 8 bits of alignment; the XF records at the end of WorkbookChunks
    // unpack the key with >> 8 and & 0xFF.
    const quint32 key = quint32(format) << 8 | quint32(alignment);
    // A few formats serve most cells: a small table of recent answers first.
    Recent &recent = recent_[(key * 2654435761u) >> 28];
    if (recent.key != key) {
      recent.key = key;
      recent.xf = Find(key);
    }
    return recent.xf;
  }
  const std::vector<quint32> &Keys() const { return keys_; }

private:
  int Find(quint32 key) {
    auto it = index_.find(key);
    if (it != index_.end())
      return *it;
    // Cell XFs are numbered from 16 in order of first use, the same order in which Keys() feeds
    // the XF records, so the numbers and the records agree.
    const int xf = kStyleXfs + 1 + int(keys_.size());
    if (xf >= 4000)
      throw XlError(XlErrorKind::Limit,
                    QStringLiteral("В книге слишком много разных форматов ячеек"));
    keys_.push_back(key);
    index_.insert(key, xf);
    return xf;
  }

  struct Recent {
    quint32 key = 0xFFFFFFFF;
    int xf = 0;
  };
  std::array<Recent, 16> recent_;
  QHash<quint32, int> index_;
  std::vector<quint32> keys_;
};

QByteArray Bof(int type) {
  Body b;
  b.U16(kBiff8Version);
  b.U16(type);
  b.U16(0x0DBB);
  b.U16(0x07CC);
  b.U32(0);
  b.U32(0x00000006);
  return b.data;
}

void CheckFits(const XlBookData &book) {
  // Checks that the book has at least one sheet and that every sheet is within the row and column
  // limits and has a name of 1 to 31 characters; it throws before any bytes are built.
  if (book.SheetCount() < 1)
    throw XlError(XlErrorKind::Format, QStringLiteral("В книге нет ни одного листа"));
  for (int s = 1; s <= book.SheetCount(); ++s) {
    if (book.RowCount(s) > XlBookData::kMaxRows || book.ColumnCount(s) > XlBookData::kMaxColumns)
      throw XlError(XlErrorKind::Limit,
                    QStringLiteral("Лист «%1» больше, чем допускает формат Excel 97-2003 "
                                   "(%2 строк, %3 столбцов)")
                        .arg(book.SheetName(s))
                        .arg(XlBookData::kMaxRows)
                        .arg(XlBookData::kMaxColumns));
    if (book.SheetName(s).isEmpty() || book.SheetName(s).size() > 31)
      throw XlError(XlErrorKind::Format,
                    QStringLiteral("Недопустимое имя листа: «%1»").arg(book.SheetName(s)));
  }
}

// One sheet's substream; cells get XF and SST indices from the tables.
QByteArray SheetStream(const XlBookData &book, int s, XfTable &xfs, XlStringTable &sst,
                       const std::vector<int> &formatIds, bool first) {
  QByteArray out;
  AppendRecord(out, BOF, Bof(kBofWorksheet));
  Body dcw;
  dcw.U16(8);
  AppendRecord(out, DEFCOLWIDTH, dcw.data);

  const XlBookData::Sheet &sheet = book.SheetAt(s);
  for (size_t c = 0; c < sheet.columns.size(); ++c) {
    const XlBookData::Column &col = sheet.columns[c];
    // Default width with general alignment gets no COLINFO, and that column's cells use XF 15.
    if (!col.customWidth && col.alignment == 1)
      continue;
    Body b;
    b.U16(int(c));
    b.U16(int(c));
    b.U16(StoredWidth(col.customWidth ? col.width : XlBookData::kDefaultWidth));
    // General alignment uses the default cell XF 15; other alignments get an XF with format 0 and
    // that alignment.
    b.U16(col.alignment == 1 ? 15 : xfs.Index(0, col.alignment));
    b.U16(col.customWidth ? 0x0002 : 0);
    b.U16(0);
    AppendRecord(out, COLINFO, b.data);
  }

  const int rows = book.RowCount(s);
  // Reserves room in advance on an estimate of about 150 bytes per row.
  out.reserve(out.size() + qsizetype(rows) * 150);
  int columns = 0;
  // The column count is the longest row's length, and it is written as 0 when the sheet has no
  // rows.
  for (const auto &row : sheet.rows)
    columns = std::max(columns, int(row.size()));
  Body dim;
  dim.U32(0);
  dim.U32(quint32(rows));
  dim.U16(0);
  dim.U16(rows ? columns : 0);
  dim.U16(0);
  AppendRecord(out, DIMENSIONS, dim.data);

  auto alignmentOf = [&](size_t c) {
    return c < sheet.columns.size() ? sheet.columns[c].alignment : 1;
  };
  // Rows in blocks of 32: the block's ROW records, then its cells. These records,
  // written once per row or cell, are built on the stack and appended at once.
  for (int blockStart = 0; blockStart < rows; blockStart += 32) {
    const int blockEnd = std::min(rows, blockStart + 32);
    for (int r = blockStart; r < blockEnd; ++r) {
      const auto &cells = sheet.rows[size_t(r)];
      // Rows without cells get no ROW record; this loop and the cell loop below both walk
      // sheet.rows over the same block.
      if (cells.empty())
        continue;
      // The ROW body covers columns 0 up to cells.size(), the column past the last one; 4 header
      // bytes and 16 body bytes make 20.
      char rec[20];
      Write16(rec, ROW);
      Write16(rec + 2, 16);
      Write16(rec + 4, r);
      Write16(rec + 6, 0);
      Write16(rec + 8, int(cells.size()));
      Write16(rec + 10, 0x00FF);
      Write16(rec + 12, 0);
      Write16(rec + 14, 0);
      Write16(rec + 16, 0x0100);
      Write16(rec + 18, 15);
      out.append(rec, 20);
    }
    for (int r = blockStart; r < blockEnd; ++r) {
      const auto &cells = sheet.rows[size_t(r)];
      for (size_t c = 0; c < cells.size(); ++c) {
        const XlBookData::Cell &cell = cells[c];
        const int align = alignmentOf(c);
        // A cell with no value and format index 0 writes no record at all.
        if (cell.value.IsEmpty() && cell.format == 0)
          continue;
        const int fmt = formatIds[cell.format];
        // General format in a general-aligned column needs no own XF, so the default 15 is used.
        const int xf = (fmt == 0 && align == 1) ? 15 : xfs.Index(fmt, align);
        const XlValue::Kind kind = cell.value.GetKind();
        const bool text = kind == XlValue::Kind::Text;
        const bool number = kind == XlValue::Kind::Number || kind == XlValue::Kind::DateTime;
        char rec[18];
        // Each body holds row, column and XF (6 bytes); LABELSST adds a 4-byte string index and
        // NUMBER an 8-byte double, so the 18-byte buffer fits the largest record with its header.
        // Dates go out as their serial number.
        const int size = text ? 10 : number ? 14 : 6;
        Write16(rec, text ? LABELSST : number ? NUMBER : BLANK);
        Write16(rec + 2, size);
        Write16(rec + 4, r);
        Write16(rec + 6, int(c));
        Write16(rec + 8, xf);
        if (text) {
          // The column is passed as the string cache hint, so repeated texts in a column hit the
          // cache.
          const quint32 isst = quint32(sst.Index(cell.value.TextValue(), c));
          XlLittleEndian::Write32(rec + 10, isst);
        } else if (number) {
          XlLittleEndian::WriteDouble(rec + 10, cell.value.NumberValue());
        }
        out.append(rec, kHeaderSize + size);
      }
    }
  }

  Body w2;
  // Only the first sheet gets the extra 0x0600 bits.
  w2.U16(0x00B6 | (first ? 0x0600 : 0));
  w2.U16(0);
  w2.U16(0);
  w2.U16(0x40);
  w2.U16(0);
  w2.U16(0);
  w2.U16(0);
  w2.U32(0);
  AppendRecord(out, WINDOW2, w2.data);
  AppendRecord(out, EOF_, QByteArray());
  return out;
}

} // namespace

namespace XlWriter {

QByteArray WorkbookStream(const XlBookData &book) {
  QByteArray stream;
  for (const QByteArray &chunk : WorkbookChunks(book))
    stream.append(chunk);
  return stream;
}

std::vector<QByteArray> WorkbookChunks(const XlBookData &book) {
  // Nothing is built for a book that breaks a limit.
  CheckFits(book);
  // Number formats: "General" is built in (0), every other code gets its own record.
  const QStringList &formats = book.Formats();
  // Index 0 stays 0, and other codes equal to "General" also map to 0; none of these get a FORMAT
  // record.
  std::vector<int> formatIds(size_t(formats.size()), 0);
  for (int i = 1; i < formats.size(); ++i)
    formatIds[size_t(i)] = formats[i] == QLatin1String("General") ? 0 : kFirstCustomFormat + i;

  XfTable xfs;
  XlStringTable sst;
  std::vector<QByteArray> sheets;
  // Sheets come first, since the globals need the XF and string tables that cell writing fills.
  for (int s = 1; s <= book.SheetCount(); ++s)
    sheets.push_back(SheetStream(book, s, xfs, sst, formatIds, s == 1));

  QByteArray globals;
  AppendRecord(globals, BOF, Bof(kBofGlobals));
  Body cp;
  cp.U16(1200); // UTF-16
  AppendRecord(globals, CODEPAGE, cp.data);
  Body w1;
  w1.U16(0);
  w1.U16(0);
  w1.U16(0x3A5C);
  w1.U16(0x23BE);
  w1.U16(0x0038);
  w1.U16(0);
  w1.U16(0);
  w1.U16(1);
  w1.U16(0x0258);
  AppendRecord(globals, WINDOW1, w1.data);
  Body dm;
  dm.U16(0); // 1900 date system
  AppendRecord(globals, DATEMODE, dm.data);
  for (int f = 0; f < 4; ++f) {
    Body b;
    b.U16(200); // 10 pt
    b.U16(0);
    b.U16(0x7FFF);
    b.U16(400);
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(204); // Cyrillic character set
    b.U8(0);
    b.Raw(ShortString(QStringLiteral("Arial")));
    AppendRecord(globals, FONT, b.data);
  }
  for (int i = 1; i < formats.size(); ++i) {
    if (formatIds[size_t(i)] == 0)
      continue;
    Body b;
    b.U16(formatIds[size_t(i)]);
    b.Raw(LongString(formats[i]));
    AppendRecord(globals, FORMAT, b.data);
  }
  // Style XF 0 uses font 0 and styles 1 to 14 use font 1. XF 15 is the default cell format, and
  // the used XFs follow from 16 in XfTable order.
  for (int x = 0; x < kStyleXfs; ++x)
    AppendRecord(globals, XF, XfBody(x == 0 ? 0 : 1, 0, true, 1));
  AppendRecord(globals, XF, XfBody(0, 0, false, 1));
  for (const quint32 key : xfs.Keys())
    AppendRecord(globals, XF, XfBody(0, int(key >> 8), false, int(key & 0xFF)));
  Body style;
  style.U16(0x8000);
  style.U8(0);
  style.U8(0xFF);
  AppendRecord(globals, STYLE, style.data);

  std::vector<int> boundsheetPos;
  for (int s = 1; s <= book.SheetCount(); ++s) {
    // Records where this sheet's 4-byte stream offset sits in the body, for the patch after the
    // globals are complete.
    boundsheetPos.push_back(int(globals.size()) + kHeaderSize);
    Body b;
    b.U32(0); // patched below
    b.U8(0);
    b.U8(0);
    b.Raw(ShortString(book.SheetName(s)));
    AppendRecord(globals, BOUNDSHEET, b.data);
  }
  // The globals start the stream at offset 0, so positions in `globals` are the absolute ones
  // EXTSST needs.
  sst.Write(globals);
  AppendRecord(globals, EOF_, QByteArray());

  // The first sheet starts right after the globals' EOF and each later sheet after the one before:
  // with globals of 3000 bytes and a first sheet of 5000, the second sheet starts at 8000.
  quint32 pos = quint32(globals.size());
  for (size_t s = 0; s < sheets.size(); ++s) {
    XlLittleEndian::Write32(globals, boundsheetPos[s], pos);
    pos += quint32(sheets[s].size());
  }
  // With the globals as chunk 0, the chunks in order are the stream.
  sheets.insert(sheets.begin(), std::move(globals));
  return sheets;
}

namespace {
// Writes the chunks as the "Workbook" stream of a compound file into `sink`,
// and closes the compound file (not the sink). False if any step failed.
bool WriteCompound(GsfOutput *sink, const std::vector<QByteArray> &chunks) {
  // Once a step fails, the && skips the remaining writes, but both closes and unrefs still run
  // because each close is called before `ok` is tested.
  GsfOutfile *ole = gsf_outfile_msole_new(sink);
  bool ok = ole != nullptr;
  if (ok) {
    GsfOutput *child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    ok = child != nullptr;
    for (const QByteArray &chunk : chunks)
      ok = ok && gsf_output_write(child, size_t(chunk.size()),
                                  reinterpret_cast<const guint8 *>(chunk.constData()));
    if (child) {
      ok = gsf_output_close(child) && ok;
      g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
  }
  return ok;
}
} // namespace

// The compound file with the stream in it, built in memory; calls `use` with its bytes.
void WithCompoundFile(const std::vector<QByteArray> &chunks,
                      const std::function<void(const char *, qint64)> &use) {
  static std::once_flag once;
  // gsf_init runs once per process, even with concurrent callers.
  std::call_once(once, [] { gsf_init(); });
  GsfOutput *memory = gsf_output_memory_new();
  const bool ok = WriteCompound(memory, chunks);
  // Closing the compound file has written everything into the memory sink.
  const auto *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
  const qint64 size = qint64(gsf_output_size(memory));
  // The memory sink is released both when `use` or the check throws and when it returns; the bytes
  // die with it, so `use` must copy what it keeps.
  try {
    if (!ok || !bytes || size <= 0)
      throw XlError(XlErrorKind::Io, QStringLiteral("Не удалось собрать файл книги"));
    use(reinterpret_cast<const char *>(bytes), size);
  } catch (...) {
    g_object_unref(memory);
    throw;
  }
  g_object_unref(memory);
}

QByteArray CompoundFile(const QByteArray &workbookStream) {
  QByteArray out;
  // The copy is needed, because the memory behind `data` is freed when WithCompoundFile returns.
  WithCompoundFile({workbookStream},
                   [&](const char *data, qint64 size) { out = QByteArray(data, qsizetype(size)); });
  return out;
}

namespace {
// What goes to disk must open again: the file is read back from memory first, and a
// file that does not read back (or with another number of sheets) is never written.
void ReadBack(const QByteArray &bytes, const QString &path, int sheets) {
  try {
    const auto back = XlReader::LoadCompound(bytes, path);
    // A negative `sheets` skips the sheet count check and only requires that the file loads.
    if (sheets >= 0 && back->SheetCount() != sheets)
      throw XlError(XlErrorKind::Format, QStringLiteral("листы не совпадают"));
  } catch (const XlError &e) {
    // Keeps the error's kind and adds the target path to its message.
    throw XlError(e.Kind(),
                  QStringLiteral("Книга не записана в файл «%1»: записанная книга не читается "
                                 "(%2)")
                      .arg(path, e.Message()));
  }
}
} // namespace

void Save(const XlBookData &book, const QString &path) {
  // The whole file is built in memory first; only then does anything touch the disk.
  WithCompoundFile(WorkbookChunks(book), [&](const char *data, qint64 size) {
    // fromRawData does not copy, so these bytes are valid only inside this callback.
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(size));
    ReadBack(bytes, path, book.SheetCount());
    // Reached only after the read-back passes.
    XlFileReplace::Write(path, bytes);
  });
}

QByteArray FileBytes(const XlBookData &book) {
  // A book loaded from a file is patched from its source rather than rebuilt; FileBytes itself
  // does no read-back, whereas SaveFile does one.
  if (book.HasSource())
    return XlBiffPatch::File(book);
  QByteArray out;
  WithCompoundFile(WorkbookChunks(book),
                   [&](const char *data, qint64 size) { out = QByteArray(data, qsizetype(size)); });
  return out;
}

void SaveFile(const QByteArray &fileBytes, const QString &path, int sheets) {
  // A failed read-back throws before XlFileReplace::Write, so the file on disk stays as it was.
  ReadBack(fileBytes, path, sheets);
  XlFileReplace::Write(path, fileBytes);
}

} // namespace XlWriter
