#pragma once
// Record types of the BIFF8 workbook stream that the writer writes and the
// reader's check looks at.
#include <QtGlobal>

namespace XlBiff {
enum : quint16 {
  FORMULA = 0x0006,
  EOF_ = 0x000A,
  DATEMODE = 0x0022,
  FILEPASS = 0x002F,
  FONT = 0x0031,
  CONTINUE = 0x003C,
  WINDOW1 = 0x003D,
  CODEPAGE = 0x0042,
  DEFCOLWIDTH = 0x0055,
  COLINFO = 0x007D,
  BOUNDSHEET = 0x0085,
  MULRK = 0x00BD,
  RSTRING = 0x00D6,
  XF = 0x00E0,
  SST = 0x00FC,
  LABELSST = 0x00FD,
  EXTSST = 0x00FF,
  DIMENSIONS = 0x0200,
  BLANK = 0x0201,
  NUMBER = 0x0203,
  LABEL = 0x0204,
  BOOLERR = 0x0205,
  ROW = 0x0208,
  WINDOW2 = 0x023E,
  RK = 0x027E,
  STYLE = 0x0293,
  FORMAT = 0x041E,
  BOF = 0x0809,
};
} // namespace XlBiff
