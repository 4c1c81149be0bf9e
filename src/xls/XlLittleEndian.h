#pragma once
// Little-endian fields, as the workbook stream stores every number: read from
// bytes, written into bytes, appended to a record body.
#include <QByteArray>
#include <QtGlobal>
#include <cstring>

namespace XlLittleEndian {

inline int Read16(const uchar *p) {
  return p[0] | p[1] << 8;
}
inline quint32 Read32(const uchar *p) {
  return quint32(Read16(p)) | quint32(Read16(p + 2)) << 16;
}
inline int Read16(const QByteArray &bytes, qsizetype at) {
  return Read16(reinterpret_cast<const uchar *>(bytes.constData() + at));
}

inline void Write16(char *at, int v) {
  at[0] = char(v & 0xFF);
  at[1] = char((v >> 8) & 0xFF);
}
inline void Write32(char *at, quint32 v) {
  Write16(at, int(v & 0xFFFF));
  Write16(at + 2, int(v >> 16));
}
inline void WriteDouble(char *at, double v) {
  std::memcpy(at, &v, 8); // IEEE 754, little-endian on every machine the program runs on
}
// Into bytes already there (patching a stream).
inline void Write16(QByteArray &bytes, qsizetype at, int v) {
  Write16(bytes.data() + at, v);
}
inline void Write32(QByteArray &bytes, qsizetype at, quint32 v) {
  Write32(bytes.data() + at, v);
}

inline void Append8(QByteArray &out, int v) {
  out.append(char(v & 0xFF));
}
inline void Append16(QByteArray &out, int v) {
  char b[2];
  Write16(b, v);
  out.append(b, 2);
}
inline void Append32(QByteArray &out, quint32 v) {
  char b[4];
  Write32(b, v);
  out.append(b, 4);
}
inline void AppendDouble(QByteArray &out, double v) {
  char b[8];
  WriteDouble(b, v);
  out.append(b, 8);
}

} // namespace XlLittleEndian
