#pragma once
// A check of a BIFF8 workbook stream before it is handed to the cell reader:
// every record within the stream and within the format's size limit, the records
// that carry cells, strings, formats and sheets long enough for what they claim,
// the shared string table consistent and split only where readers cope with it.
// It also collects what the cell reader does not give: column widths and
// alignments per sheet.
#include <QByteArray>
#include <QString>
#include <vector>

struct XlColumnLayout {
  int first = 0; // columns from 0
  int last = 0;
  int storedWidth = 0; // 1/256 character, padding included
  int alignment = 1;   // 1 general, 2 left, 3 centre, 4 right
  bool customWidth = false;
};

// A cell with a number format other than "General".
struct XlCellFormat {
  quint16 row = 0; // from 0
  quint16 column = 0;
  quint16 xf = 0;
};

struct XlStreamLayout {
  // Per worksheet in the order of the workbook's sheet list.
  std::vector<std::vector<XlColumnLayout>> sheetColumns;
  std::vector<std::vector<XlCellFormat>> sheetCellFormats;
  std::vector<QString> xfFormats; // number format code of each cell format (XF)
  std::vector<int> xfRecords;     // where each XF record's body starts in the stream
  bool dates1904 = false;
  int worksheetCount = 0;
};

namespace XlBiffCheck {

// Throws XlError naming what is wrong: encrypted, older format, damaged.
XlStreamLayout Check(const QByteArray &stream);
// The stream with every cell format set to "General", so that the cell reader hands
// over plain numbers (and does not spend its time turning day counts into dates).
void RemoveNumberFormats(QByteArray &stream, const XlStreamLayout &layout);

} // namespace XlBiffCheck
