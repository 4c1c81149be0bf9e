#pragma once
// What the stream check collects for the reader besides its verdict: what the cell
// reader does not hand over (column widths and alignments, the cells' number
// formats, the date system) and where the cell formats stand in the stream.
#include <QString>
#include <QtGlobal>
#include <vector>

struct XlColumnLayout {
  int first = 0; // columns from 0
  int last = 0;
  int storedWidth = 0; // 1/256 character, padding included
  int alignment = 1;   // 1 general, 2 left, 3 centre, 4 right
  bool customWidth = false;
};

// A cell whose cell format (XF) has a number format other than "General".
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
