#pragma once
// What the stream pass collects besides the cells: the worksheets' column widths and
// alignments, and the date system.
#include <QtGlobal>
#include <vector>

struct XlColumnLayout {
  int first = 0; // columns from 0
  int last = 0;
  int storedWidth = 0; // 1/256 character, padding included
  int alignment = 1;   // 1 general, 2 left, 3 centre, 4 right
  bool customWidth = false;
};

struct XlStreamLayout {
  // Per worksheet, in the order of the workbook's sheet list (other kinds of sheets,
  // charts and macro sheets, are left out).
  std::vector<std::vector<XlColumnLayout>> sheetColumns;
  bool dates1904 = false;
  int worksheetCount = 0;
};
