#pragma once
// The OLE2 compound file around a workbook stream, read and rewritten in memory:
// the "Workbook" stream taken out, or replaced while every other stream and
// storage (document properties, macros, their class ids) is copied as it was.
#include <QByteArray>
#include <vector>

namespace XlCompound {

// The "Workbook" stream of a compound file, read by XlCompoundFile as the reader reads
// it (names compare without regard to case). Throws XlError (Format, Encrypted,
// Unsupported) when the bytes hold no workbook stream of Excel 97 or later.
QByteArray WorkbookStream(const QByteArray &file);

// The same compound file with its "Workbook" stream replaced by `workbook` (given in
// pieces) and everything else copied. Throws XlError when the file cannot be read or
// the new one cannot be built.
QByteArray ReplaceWorkbook(const QByteArray &file, const std::vector<QByteArray> &workbook);

} // namespace XlCompound
