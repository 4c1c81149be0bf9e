#pragma once
// One record of a BIFF8 workbook stream as the stream check reads it, and the
// check's first step: the stream cut into records, each inside the stream and
// within the format's size limit.
#include "xls/XlLittleEndian.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Damage found in the stream: throws XlError (Format) with the message that names
// `what` is wrong.
[[noreturn]] void XlBiffDamaged(const QString &what);

struct XlBiffRecord {
  quint16 type = 0;
  int size = 0; // of the body
  int pos = 0;  // where the record (its header) starts in the stream
  const uchar *body = nullptr;

  // The stream's records in order. Zeros after the last record (some writers pad the
  // stream) are no records. The records point into `stream`.
  static std::vector<XlBiffRecord> Split(const QByteArray &stream);

  // Fields of the body, little-endian; the caller has made sure they are inside it.
  int U8(int at) const { return body[at]; }
  int U16(int at) const { return XlLittleEndian::Read16(body + at); }
  quint32 U32(int at) const { return XlLittleEndian::Read32(body + at); }

  // The body holds at least `bytes`; otherwise the record named `name` is too short.
  void Need(int bytes, const char *name) const;
  // An unformatted string with a 16-bit length and a flags byte at `at` lies inside
  // the body.
  void NeedString(int at, const char *name) const;
  // That string (checked by NeedString first).
  QString String(int at) const;
};
