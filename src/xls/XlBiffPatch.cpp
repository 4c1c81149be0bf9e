/*
 * Rewrites a workbook stream so that only what the book's changed cells need is new. Workbook
 * reads the globals' record indexes, finds each sheet entry's substream by its stored offset, lets
 * an XlSheetPatch rebuild each substream that holds a changed sheet, and copies the other
 * substreams with their offsets shifted. The globals are copied record by record, with new
 * formats, XFs and a remade string table spliced in, and the sheet entries' offsets are written
 * last, once every substream's new start is known. File runs Workbook only when some sheet has
 * changed cells.
 */
#include "xls/XlBiffPatch.h"

#include "xls/XlBiffRecord.h"
#include "xls/XlCompound.h"
#include "xls/XlPatchFormats.h"
#include "xls/XlPatchRecords.h"
#include "xls/XlPatchStrings.h"
#include "xls/XlSheetPatch.h"

#include <algorithm>
#include <map>

using namespace XlPatch;

namespace XlBiffPatch {

std::vector<QByteArray> Workbook(const QByteArray &stream, const XlBookData &book) {
  if (!book.UnpatchableChange().isEmpty())
    Refuse(XlErrorKind::Unsupported, book.UnpatchableChange());
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(stream);
  if (records.empty())
    XlBiffDamaged(QStringLiteral("пустая книга"));
  XlPatchGlobals g = XlPatchGlobals::Read(records);

  // Sheets' substreams in the order they stand in the stream.
  std::vector<size_t> starts;
  // Binary search by stream position among the records after the globals' EOF; the entry's offset
  // must land exactly on a BOF record.
  for (const size_t s : g.sheets) {
    const quint32 pos = records[s].U32(0);
    const auto it =
        std::lower_bound(records.begin() + qsizetype(g.eof + 1), records.end(), pos,
                         [](const XlBiffRecord &r, quint32 p) { return quint32(r.pos) < p; });
    if (it == records.end() || quint32(it->pos) != pos || it->type != BOF)
      XlBiffDamaged(QStringLiteral("лист не найден по ссылке"));
    starts.push_back(size_t(it - records.begin()));
  }
  // Distinct substream starts, sorted: each substream runs up to the next one. With starts {10,
  // 50, 90}, segmentEnd(50) is 90 and segmentEnd(90) is the record count.
  std::vector<size_t> order = starts;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  auto segmentEnd = [&](size_t start) {
    const auto it = std::upper_bound(order.begin(), order.end(), start);
    return it == order.end() ? records.size() : *it;
  };

  // Which substream holds each of the book's sheets: the sheet list's worksheets in
  // order, or all its entries when the book counts chart and macro sheets too.
  std::vector<size_t> bookSheetStart;
  std::vector<bool> isWorksheet;
  for (size_t k = 0; k < g.sheets.size(); ++k) {
    // Byte 5 of a BOUNDSHEET body is read as the sheet's kind; only 0 counts as a worksheet here.
    const bool worksheet = records[g.sheets[k]].U8(5) == 0;
    // When the book counts as many sheets as the list has entries, every entry maps to a book
    // sheet, charts and macro sheets included.
    if (worksheet || book.SheetCount() == int(g.sheets.size())) {
      bookSheetStart.push_back(starts[k]);
      isWorksheet.push_back(worksheet);
    }
  }
  std::map<size_t, int> changedAt; // substream start -> book sheet
  for (int s = 1; s <= book.SheetCount(); ++s) {
    if (book.ChangedCells(s).empty())
      continue;
    // A changed sheet is refused when the book's sheets cannot be matched one to one with the
    // entries, or when its entry is not a worksheet.
    if (book.SheetCount() != int(bookSheetStart.size()) || !isWorksheet[size_t(s - 1)])
      Refuse(XlErrorKind::Unsupported,
             QStringLiteral("лист «%1» не найден в файле").arg(book.SheetName(s)));
    changedAt[bookSheetStart[size_t(s - 1)]] = s;
  }

  XlPatchFormats formats(records, g);
  XlPatchStrings strings(records, g.sst, g.sstEnd);
  std::map<size_t, XlSheetPatch> patches;
  for (const auto &[start, s] : changedAt) {
    // Keys of changedAt are distinct, so each substream gets exactly one patch.
    auto [it, added] = patches.try_emplace(start, stream, records, start, segmentEnd(start));
    it->second.Change(book, s, formats, strings, g.dates1904);
  }

  // The globals: every record as it was, with new formats after the file's own,
  // the string table remade when it grew, the sheet offsets set below.
  QByteArray globals;
  globals.reserve(records[g.eof].pos + 4096);
  std::vector<int> sheetEntryAt;
  qint64 sstShift = 0;
  const bool remakeSst = strings.Added();
  for (size_t i = 0; i <= g.eof; ++i) {
    const XlBiffRecord &r = records[i];
    // A file with no FORMAT records gets its new formats just before its first XF.
    if (int(i) == g.firstXf && g.lastFormat < 0)
      globals.append(formats.NewFormats());
    // A file with no SST at all gets the new table just before the globals' EOF.
    if (remakeSst && g.sst < 0 && i == g.eof)
      strings.Write(globals);
    // How far the SST moves in the new globals, e.g. from 1000 in the stream to 1040 here gives
    // 40, added below to each EXTSST offset.
    if (int(i) == g.sst)
      sstShift = qint64(globals.size()) - r.pos;
    // The old SST, its CONTINUE records and EXTSST are dropped; the rewritten table takes the
    // SST's place.
    if (remakeSst && ((int(i) >= g.sst && int(i) < g.sstEnd) || int(i) == g.extsst)) {
      if (int(i) == g.sst)
        strings.Write(globals);
      continue;
    }
    // A BOUNDSHEET's substream offset is the body's first field, so it lies just past the header.
    if (r.type == BOUNDSHEET)
      sheetEntryAt.push_back(int(globals.size()) + kHeaderSize);
    const int at = int(globals.size());
    globals.append(stream.constData() + r.pos, kHeaderSize + r.size);
    if (int(i) == g.extsst && sstShift != 0) {
      // EXTSST: a 2-byte field, then 8-byte entries whose first 4 bytes are a stream offset.
      for (int e = 2; e + 8 <= r.size; e += 8)
        XlLittleEndian::Write32(globals, at + kHeaderSize + e,
                                quint32(qint64(r.U32(e)) + sstShift));
    }
    if (int(i) == g.lastFormat)
      globals.append(formats.NewFormats());
    if (int(i) == g.lastXf)
      globals.append(formats.NewXfs());
  }

  std::vector<QByteArray> pieces;
  pieces.push_back(std::move(globals));
  // Bytes between the globals' EOF and the first substream are carried over unchanged.
  const int afterGlobals = records[g.eof].pos + kHeaderSize + records[g.eof].size;
  const int firstSheet = order.empty() ? int(stream.size()) : records[order.front()].pos;
  if (firstSheet < afterGlobals)
    XlBiffDamaged(QStringLiteral("лист внутри общей части книги"));
  quint32 pos = quint32(pieces.front().size());
  if (firstSheet > afterGlobals) {
    pieces.push_back(stream.mid(afterGlobals, firstSheet - afterGlobals));
    pos += quint32(pieces.back().size());
  }
  std::map<size_t, quint32> newStart;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t start = order[k];
    const size_t end = segmentEnd(start);
    newStart[start] = pos;
    const auto patch = patches.find(start);
    if (patch != patches.end()) {
      pieces.push_back(patch->second.Emit(pos));
    } else {
      const int from = records[start].pos;
      // The last substream runs to the end of the stream, so trailing padding is kept.
      const int to = k + 1 < order.size() ? records[end].pos : int(stream.size());
      QByteArray sheet = stream.mid(from, to - from);
      XlSheetPatch::Shift(sheet, records, start, end, qint64(pos) - from);
      pieces.push_back(std::move(sheet));
    }
    pos += quint32(pieces.back().size());
  }
  // The offsets are written only now, when every substream's new start is known.
  for (size_t k = 0; k < g.sheets.size(); ++k)
    XlLittleEndian::Write32(pieces.front(), sheetEntryAt[k], newStart[starts[k]]);
  return pieces;
}

QByteArray File(const XlBookData &book) {
  if (!book.UnpatchableChange().isEmpty())
    Refuse(XlErrorKind::Unsupported, book.UnpatchableChange());
  bool changed = false;
  for (int s = 1; s <= book.SheetCount() && !changed; ++s)
    changed = !book.ChangedCells(s).empty();
  // Nothing changed: the source bytes are returned as they are.
  if (!changed)
    return book.Source();
  const QByteArray stream = XlCompound::WorkbookStream(book.Source());
  return XlCompound::ReplaceWorkbook(book.Source(), Workbook(stream, book));
}

} // namespace XlBiffPatch
