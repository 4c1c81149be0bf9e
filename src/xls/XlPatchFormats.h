#pragma once
// The workbook's globals as a patch reads them (the sheet list, the number formats,
// the cell formats, the string table's place, the date system) and the number and
// cell formats the changed cells need: looked up in the file, appended when it has
// none that fit, so that no existing index moves.
#include "xls/XlBiffRecord.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

struct XlPatchGlobals {
  size_t eof = 0;             // the globals' EOF record
  std::vector<size_t> sheets; // BOUNDSHEET records
  int lastFormat = -1, firstXf = -1, lastXf = -1, sst = -1, sstEnd = -1, extsst = -1;
  std::vector<size_t> xfs;
  QHash<int, QString> formats; // FORMAT id -> code as compared (XlPatch::NormalCode)
  int maxFormatId = 163;       // a file's own formats are numbered from 164
  bool dates1904 = false;

  // Refuses (XlError) an encrypted or pre-BIFF8 workbook and damaged globals.
  static XlPatchGlobals Read(const std::vector<XlBiffRecord> &records);
};

class XlPatchFormats {
public:
  XlPatchFormats(const std::vector<XlBiffRecord> &records, XlPatchGlobals &g);

  // The number format id for a code: a built-in one that looks the same in every
  // locale, a FORMAT record of the file, or a new FORMAT record.
  int FormatId(const QString &code);
  // The cell format that looks like `base` with number format `formatId`.
  int Xf(int base, int formatId);
  int DefaultXf() const { return XfCount() > 15 && !IsStyle(15) ? 15 : firstCellXf_; }
  int XfCount() const { return int(g_.xfs.size() + newXfBodies_.size()); }
  // The records to append after the file's last FORMAT and last XF record.
  const QByteArray &NewFormats() const { return newFormats_; }
  const QByteArray &NewXfs() const { return newXfs_; }

private:
  QByteArray Body(int xf) const;
  bool IsStyle(int xf) const { return (XlLittleEndian::Read16(Body(xf), 4) & 0x0004) != 0; }

  const std::vector<XlBiffRecord> &records_;
  XlPatchGlobals &g_;
  int firstCellXf_ = -1;
  QByteArray newFormats_, newXfs_;
  std::vector<QByteArray> newXfBodies_;
  QHash<quint32, int> derived_;
};
