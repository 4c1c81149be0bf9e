#pragma once
// Writes a workbook as an Excel 97-2003 file: a BIFF8 workbook stream in an OLE2
// compound file, built in memory and put on the disk by XlFileReplace (beside the
// target, renamed over it when complete; on failure the old file stays as it was).
#include "xls/XlBookData.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace XlWriter {

// The BIFF8 workbook stream. Throws XlError when the workbook does not fit the format.
QByteArray WorkbookStream(const XlBookData &book);
// The same in pieces (the workbook globals, then each sheet), without one big copy.
std::vector<QByteArray> WorkbookChunks(const XlBookData &book);
// The stream wrapped in a compound file.
QByteArray CompoundFile(const QByteArray &workbookStream);
// The same for a stream in pieces, handing the file's bytes to `use` without a copy.
void WithCompoundFile(const std::vector<QByteArray> &chunks,
                      const std::function<void(const char *, qint64)> &use);
// Both, saved to `path` (written anew, whatever the workbook's source): read back from
// memory first, then put on the disk by XlFileReplace. Throws XlError with the reason.
void Save(const XlBookData &book, const QString &path);
// The file's bytes as saving makes them: a workbook that came from a file is that
// file patched (XlBiffPatch: refused with an XlError when it cannot be done without
// loss); a new one is written whole.
QByteArray FileBytes(const XlBookData &book);
// Those bytes saved to `path` in the same way as Save; `sheets`, when not -1, is the
// number of sheets they must read back with.
void SaveFile(const QByteArray &fileBytes, const QString &path, int sheets = -1);

} // namespace XlWriter
