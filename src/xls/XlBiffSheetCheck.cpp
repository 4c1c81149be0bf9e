#include "xls/XlBiffSheetCheck.h"

#include "xls/XlBiffRecords.h"
#include "xls/XlBiffStrings.h"
#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"

#include <algorithm>
#include <cstring>

using namespace XlBiff;

namespace {

double DoubleAt(const XlBiffRecord &r, int at) {
  quint64 bits = quint64(r.U32(at)) | quint64(r.U32(at + 4)) << 32;
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An RK number: 30 bits of a double's top or of an integer, perhaps a hundredth.
double RkValue(quint32 rk) {
  double v = 0;
  if (rk & 0x02) {
    v = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100.0 : v;
}

// The text a spreadsheet shows for an error value.
QString ErrorText(int code) {
  switch (code) {
  case 0x00:
    return QStringLiteral("#NULL!");
  case 0x07:
    return QStringLiteral("#DIV/0!");
  case 0x0F:
    return QStringLiteral("#VALUE!");
  case 0x17:
    return QStringLiteral("#REF!");
  case 0x1D:
    return QStringLiteral("#NAME?");
  case 0x24:
    return QStringLiteral("#NUM!");
  default:
    return QStringLiteral("#N/A");
  }
}

} // namespace

void XlBiffSheetCheck::Start(bool worksheet, const QString &name) {
  pendingText_ = false;
  worksheet_ = -1;
  sheet_ = 0;
  lastColumn_ = -1;
  if (!worksheet)
    return;
  worksheet_ = layout_.worksheetCount++;
  layout_.sheetColumns.emplace_back();
  if (book_) {
    book_->AddSheet(name);
    sheet_ = book_->SheetCount();
  }
}

void XlBiffSheetCheck::Take(const std::vector<XlBiffRecord> &records, size_t i, bool inSheet) {
  const XlBiffRecord &r = records[i];
  if (r.type == COLINFO) {
    r.Need(10, "COLINFO");
    if (inSheet)
      NoteColumns(r);
    return;
  }
  // Cells outside a sheet are not read; they are checked all the same.
  reading_ = inSheet;
  ReadCell(records, i);
}

// COLINFO: first and last column, width, cell format, options.
void XlBiffSheetCheck::NoteColumns(const XlBiffRecord &r) {
  if (worksheet_ < 0)
    return;
  XlColumnLayout c;
  c.first = r.U16(0);
  c.last = std::min(r.U16(2), 255);
  c.storedWidth = r.U16(4);
  const int alc = globals_.XfAlignment(r.U16(6));
  c.alignment = (alc >= 1 && alc <= 3) ? alc + 1 : 1;
  c.customWidth = r.size < 12 || (r.U16(8) & 0x0002) || c.storedWidth != 0;
  // The ranges follow each other from left to right; one that goes back over columns
  // already described is left out (so a sheet never describes more than 256 columns).
  if (c.first <= c.last && c.first > lastColumn_) {
    layout_.sheetColumns[size_t(worksheet_)].push_back(c);
    lastColumn_ = c.last;
  }
}

void XlBiffSheetCheck::ReadCell(const std::vector<XlBiffRecord> &records, size_t i) {
  const XlBiffRecord &r = records[i];
  switch (r.type) {
  case NUMBER:
    r.Need(14, "NUMBER");
    Put(r.U16(0), r.U16(2), r.U16(4), XlValue::Number(DoubleAt(r, 6)));
    break;
  case RK:
    r.Need(10, "RK");
    Put(r.U16(0), r.U16(2), r.U16(4), XlValue::Number(RkValue(r.U32(6))));
    break;
  case MULRK: {
    // Row, first column, six bytes per cell (format, number), last column.
    r.Need(6, "MULRK");
    const int first = r.U16(2);
    const int last = r.U16(r.size - 2);
    if ((r.size - 6) % 6 != 0 || last < first || (last - first + 1) * 6 != r.size - 6)
      XlBiffDamaged(QStringLiteral("неверная запись MULRK"));
    for (int c = first; c <= last; ++c) {
      const int at = 4 + 6 * (c - first);
      Put(r.U16(0), c, r.U16(at), XlValue::Number(RkValue(r.U32(at + 2))));
    }
    break;
  }
  case LABELSST: {
    r.Need(10, "LABELSST");
    const quint32 index = r.U32(6);
    if (index >= globals_.Strings().size())
      XlBiffDamaged(QStringLiteral("ссылка на несуществующую строку"));
    Put(r.U16(0), r.U16(2), r.U16(4), XlValue::Text(globals_.Strings()[index]));
    break;
  }
  case LABEL:
  case RSTRING:
    r.Need(6, "LABEL");
    Put(r.U16(0), r.U16(2), r.U16(4), XlValue::Text(XlBiffStrings::RecordString(r, 6, "LABEL")));
    break;
  case BOOLERR:
    // A boolean comes in as 0 or 1, an error as the text a spreadsheet shows for it.
    r.Need(8, "BOOLERR");
    Put(r.U16(0), r.U16(2), r.U16(4),
        r.U8(7) ? XlValue::Text(ErrorText(r.U8(6))) : XlValue::Number(r.U8(6) ? 1 : 0));
    break;
  case FORMULA: {
    // The formula's last result stands in its cell: a number, or (marked by 0xFFFF
    // in its top bytes) a kind: a text in the STRING record that follows, a boolean,
    // an error, an empty text.
    r.Need(20, "FORMULA");
    const int row = r.U16(0), column = r.U16(2), xf = r.U16(4);
    if (column > 255)
      XlBiffDamaged(QStringLiteral("столбец за пределами листа"));
    if (r.U16(12) != 0xFFFF) {
      Put(row, column, xf, XlValue::Number(DoubleAt(r, 6)));
      break;
    }
    switch (r.U8(6)) {
    case 0:
      pendingText_ = true;
      pendingRow_ = row;
      pendingColumn_ = column;
      pendingXf_ = xf;
      return;
    case 1:
      Put(row, column, xf, XlValue::Number(r.U8(8) ? 1 : 0));
      break;
    case 2:
      Put(row, column, xf, XlValue::Text(ErrorText(r.U8(8))));
      break;
    default:
      break;
    }
    break;
  }
  case STRING:
    if (pendingText_) {
      pendingText_ = false;
      Put(pendingRow_, pendingColumn_, pendingXf_,
          XlValue::Text(XlBiffStrings::ContinuedString(records, i)));
    }
    return;
  case BLANK:
  case MULBLANK:
    break;
  default:
    return; // records between a formula and its text (shared formulas, arrays) keep it
  }
  pendingText_ = false;
}

void XlBiffSheetCheck::Put(int row, int column, int xf, const XlValue &value) {
  if (column > 255)
    XlBiffDamaged(QStringLiteral("столбец за пределами листа"));
  if (sheet_ == 0 || !reading_ || value.IsEmpty())
    return;
  // What the book holds afterwards: the rows up to this one, the cells up to this one in it.
  const auto &rows = book_->SheetAt(sheet_).rows;
  const size_t haveRows = rows.size();
  const size_t haveCells = size_t(row) < haveRows ? rows[size_t(row)].size() : 0;
  slots_ += qint64(std::max(haveRows, size_t(row) + 1) - haveRows) +
            qint64(std::max(haveCells, size_t(column) + 1) - haveCells);
  if (slots_ > kMaxCellSlots)
    throw XlError(XlErrorKind::Limit, QStringLiteral("Книга слишком велика для чтения"));
  const int format = BookFormat(xf);
  if (format > 0)
    book_->SetCellFormatIndex(sheet_, row + 1, column + 1, quint16(format));
  if (format > 0 && value.GetKind() == XlValue::Kind::Number && book_->FormatShowsDate(format)) {
    const double shift = layout_.dates1904 ? 1462.0 : 0.0; // the 1904 system counts from 1904
    book_->SetCellValue(sheet_, row + 1, column + 1,
                        XlValue::DateTime(value.NumberValue() + shift));
  } else {
    book_->SetCellValue(sheet_, row + 1, column + 1, value);
  }
}

// The book's number format for cell format `xf`: worked out once per cell format, and
// once per number format.
int XlBiffSheetCheck::BookFormat(int xf) {
  if (size_t(xf) >= xfBookFormat_.size())
    xfBookFormat_.resize(size_t(xf) + 1, -1);
  int &known = xfBookFormat_[size_t(xf)];
  if (known < 0) {
    const int id = globals_.XfFormatId(xf);
    if (id == 0) {
      known = 0;
    } else {
      auto it = bookFormatOfId_.constFind(id);
      if (it == bookFormatOfId_.constEnd())
        it = bookFormatOfId_.insert(
            id, book_->FormatIndex(XlNumberFormat::Standardize(globals_.FormatCode(id))));
      known = *it;
    }
  }
  return known;
}
