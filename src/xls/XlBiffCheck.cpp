#include "xls/XlBiffCheck.h"

#include "xls/XlBiffGlobals.h"
#include "xls/XlBiffRecord.h"
#include "xls/XlBiffRecords.h"
#include "xls/XlBiffSheetCheck.h"
#include "xls/XlError.h"

using namespace XlBiff;

namespace {

// The stream opens with the BOF record of a BIFF8 workbook's own substream.
void CheckStart(const std::vector<XlBiffRecord> &records) {
  if (records.empty() || records[0].type != BOF || records[0].size < 8)
    XlBiffDamaged(QStringLiteral("нет начала книги"));
  if (records[0].U16(0) != kBiff8Version)
    throw XlError(XlErrorKind::Unsupported,
                  QStringLiteral("Формат книги старее Excel 97 и не поддерживается"));
  if (records[0].U16(2) != kBofGlobals)
    XlBiffDamaged(QStringLiteral("поток не является книгой"));
}

} // namespace

namespace XlBiffCheck {

XlStreamLayout Check(const QByteArray &stream, XlBookData *book) {
  const std::vector<XlBiffRecord> records = XlBiffRecord::Split(stream);
  CheckStart(records);

  XlStreamLayout layout;
  XlBiffGlobals globals(layout);
  XlBiffSheetCheck sheet(layout, globals, book);
  std::vector<quint32> substreams; // where each sheet's substream begins
  int depth = 0;                   // substreams open: a sheet may hold another (a chart)
  bool globalsDone = false;        // the workbook's own substream has ended
  for (size_t i = 0; i < records.size(); ++i) {
    const XlBiffRecord &r = records[i];
    if (r.type == BOF) {
      r.Need(8, "BOF");
      if (r.U16(0) != kBiff8Version)
        XlBiffDamaged(QStringLiteral("смешение версий формата"));
      if (depth == 0 && globalsDone) {
        substreams.push_back(quint32(r.pos));
        const int entry = globals.EntryAt(quint32(r.pos));
        const bool worksheet =
            entry >= 0 && globals.EntryIsWorksheet(entry) && r.U16(2) == kBofWorksheet;
        sheet.Start(worksheet, entry >= 0 ? globals.EntryName(entry) : QString());
      }
      ++depth;
      continue;
    }
    if (r.type == EOF_) {
      if (depth == 0)
        XlBiffDamaged(QStringLiteral("лишний конец потока"));
      if (--depth == 0)
        globalsDone = true;
      continue;
    }
    if (depth == 0)
      XlBiffDamaged(QStringLiteral("запись вне потока листа"));
    if (!globals.Take(records, i, globalsDone))
      sheet.Take(records, i, globalsDone && depth == 1);
  }
  // Each sheet entry leads to its own sheet, in order, and every sheet has an entry.
  if (globals.SheetOffsets() != substreams)
    XlBiffDamaged(QStringLiteral("неверная ссылка на лист"));
  if (layout.worksheetCount == 0)
    throw XlError(XlErrorKind::Format, QStringLiteral("В книге нет ни одного листа"));
  return layout;
}

} // namespace XlBiffCheck
