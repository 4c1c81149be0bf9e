#pragma once
// The records of the BIFF8 workbook stream as the writer writes them and the
// reader's check takes them apart: the record types, the limits of a record, the
// BOF record's version and substream types, and a record's header.
#include "xls/XlLittleEndian.h"

#include <QByteArray>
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
  MULBLANK = 0x00BE,
  RSTRING = 0x00D6,
  DBCELL = 0x00D7,
  XF = 0x00E0,
  SST = 0x00FC,
  LABELSST = 0x00FD,
  EXTSST = 0x00FF,
  DIMENSIONS = 0x0200,
  BLANK = 0x0201,
  NUMBER = 0x0203,
  LABEL = 0x0204,
  BOOLERR = 0x0205,
  STRING = 0x0207,
  ROW = 0x0208,
  INDEX = 0x020B,
  ARRAY = 0x0221,
  TABLE = 0x0236,
  WINDOW2 = 0x023E,
  RK = 0x027E,
  STYLE = 0x0293,
  FORMAT = 0x041E,
  SHRFMLA = 0x04BC,
  BOF = 0x0809,
};

// A record is a 16-bit type and a 16-bit body size, then the body.
constexpr int kHeaderSize = 4;
// The most a record's body may hold; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
// The most records a stream may hold for the reader (a full report has about 530,000).
constexpr int kMaxRecords = 4000000;

// The BOF record: the format's version (BIFF8) and the kind of substream it opens.
constexpr int kBiff8Version = 0x0600;
constexpr int kBofGlobals = 0x0005;
constexpr int kBofWorksheet = 0x0010;

// A record's header, for a body the caller appends.
inline void AppendRecordHeader(QByteArray &out, quint16 type, int size) {
  XlLittleEndian::Append16(out, type);
  XlLittleEndian::Append16(out, size);
}

inline void AppendRecord(QByteArray &out, quint16 type, const QByteArray &body) {
  AppendRecordHeader(out, type, int(body.size()));
  out.append(body);
}

} // namespace XlBiff
