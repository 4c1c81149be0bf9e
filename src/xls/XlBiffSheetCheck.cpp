#include "xls/XlBiffSheetCheck.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"

#include <algorithm>

using namespace XlBiff;

namespace {

bool IsCell(quint16 type) {
  switch (type) {
  case NUMBER:
  case RK:
  case MULRK:
  case LABEL:
  case RSTRING:
  case LABELSST:
  case BOOLERR:
    return true;
  default:
    return false;
  }
}

} // namespace

void XlBiffSheetCheck::Start(int worksheet) {
  worksheet_ = worksheet;
  dimensions_ = false;
  cellBits_.assign(size_t(65536) * 256 / 64, 0);
}

void XlBiffSheetCheck::Take(const XlBiffRecord &r, const XlBiffGlobals &globals, bool inSheet) {
  switch (r.type) {
  case DIMENSIONS:
    CheckSize(r, inSheet);
    break;
  case COLINFO:
    NoteColumns(r, globals);
    break;
  default:
    if (inSheet) {
      CheckCell(r, globals);
      NoteFormats(r, globals);
      // Cells only after the sheet's size is known: the cell reader sizes the sheet by it.
      if (!dimensions_ && IsCell(r.type))
        XlBiffDamaged(QStringLiteral("ячейки до размеров листа"));
    }
    break;
  }
}

// DIMENSIONS: first row, last row + 1 (32 bits each), first column, last column + 1.
void XlBiffSheetCheck::CheckSize(const XlBiffRecord &r, bool inSheet) {
  r.Need(14, "DIMENSIONS");
  // One per sheet: the cell reader sizes the sheet by it.
  if (dimensions_ || !inSheet)
    XlBiffDamaged(QStringLiteral("размеры листа заданы дважды"));
  dimensions_ = true;
  // The cell reader keeps every cell of every sheet's rectangle in memory at once:
  // altogether no more than one full sheet's worth.
  totalCells_ += quint64(r.U32(4)) * quint64(r.U16(10));
  if (totalCells_ > quint64(65536) * 256)
    throw XlError(XlErrorKind::Limit, QStringLiteral("Книга слишком велика для чтения"));
  if (r.U32(0) > r.U32(4) || r.U32(4) > 65536 || r.U16(8) > r.U16(10) || r.U16(10) > 256)
    XlBiffDamaged(QStringLiteral("неверные размеры листа"));
}

// COLINFO: first and last column, width, cell format, options.
void XlBiffSheetCheck::NoteColumns(const XlBiffRecord &r, const XlBiffGlobals &globals) {
  r.Need(10, "COLINFO");
  if (worksheet_ < 0)
    return;
  XlColumnLayout c;
  c.first = r.U16(0);
  c.last = std::min(r.U16(2), 255);
  c.storedWidth = r.U16(4);
  const int alc = globals.XfAlignment(r.U16(6));
  c.alignment = (alc >= 1 && alc <= 3) ? alc + 1 : 1;
  c.customWidth = r.size < 12 || (r.U16(8) & 0x0002) || c.storedWidth != 0;
  if (c.first <= c.last)
    layout_.sheetColumns[size_t(worksheet_)].push_back(c);
}

void XlBiffSheetCheck::CheckCell(const XlBiffRecord &r, const XlBiffGlobals &globals) {
  switch (r.type) {
  case NUMBER:
    r.Need(14, "NUMBER");
    break;
  case RK:
    r.Need(10, "RK");
    break;
  case BOOLERR:
    r.Need(8, "BOOLERR");
    break;
  case FORMULA:
    r.Need(20, "FORMULA");
    break;
  case LABELSST:
    r.Need(10, "LABELSST");
    if (r.U32(6) >= globals.StringCount())
      XlBiffDamaged(QStringLiteral("ссылка на несуществующую строку"));
    break;
  case LABEL:
  case RSTRING:
    r.NeedString(6, "LABEL");
    break;
  case MULRK: {
    // Row, first column, six bytes per cell, last column.
    r.Need(6, "MULRK");
    const int first = r.U16(2);
    const int last = r.U16(r.size - 2);
    if ((r.size - 6) % 6 != 0 || last < first || (last - first + 1) * 6 != r.size - 6)
      XlBiffDamaged(QStringLiteral("неверная запись MULRK"));
    for (int c = first; c <= last; ++c)
      MarkCell(r.U16(0), c);
    return;
  }
  default:
    return;
  }
  // A formula's cell is not marked: the cell reader reads no formulas (they come in empty).
  if (r.type != FORMULA)
    MarkCell(r.U16(0), r.U16(2));
}

// Notes the cells whose cell format has a number format other than "General".
void XlBiffSheetCheck::NoteFormats(const XlBiffRecord &r, const XlBiffGlobals &globals) {
  if (worksheet_ < 0)
    return;
  std::vector<XlCellFormat> &out = layout_.sheetCellFormats[size_t(worksheet_)];
  auto note = [&](int row, int column, int xf) {
    if (globals.XfHasNumberFormat(xf))
      out.push_back({quint16(row), quint16(column), quint16(xf)});
  };
  switch (r.type) {
  case NUMBER:
  case RK:
  case LABELSST:
  case LABEL:
  case BOOLERR:
    note(r.U16(0), r.U16(2), r.U16(4));
    break;
  case MULRK:
    for (int i = 0; 6 + 6 * i < r.size; ++i)
      note(r.U16(0), r.U16(2) + i, r.U16(4 + 6 * i));
    break;
  default:
    break;
  }
}

void XlBiffSheetCheck::MarkCell(int row, int column) {
  if (column > 255)
    XlBiffDamaged(QStringLiteral("столбец за пределами листа"));
  const size_t i = size_t(row) * 256 + size_t(column);
  if (cellBits_[i / 64] & (quint64(1) << (i % 64)))
    XlBiffDamaged(QStringLiteral("ячейка записана дважды"));
  cellBits_[i / 64] |= quint64(1) << (i % 64);
}
