#pragma once
// Saving a workbook that came from a file by patching that file: every record and
// every stream of it stays byte for byte, and only what the changes need is
// written anew: the changed cells in their rows (ROW records, DIMENSIONS, INDEX
// and DBCELL with them), new strings appended to the string table, number and cell
// formats appended when the file has none that fit, the sheet offsets. Whatever
// cannot be carried safely is refused with an XlError before anything is written.
#include "xls/XlBookData.h"

#include <QByteArray>
#include <vector>

namespace XlBiffPatch {

// The workbook stream `stream` with the cells `book` changed since its source was
// set, in pieces (the workbook's globals, then the sheets' substreams).
std::vector<QByteArray> Workbook(const QByteArray &stream, const XlBookData &book);

// The whole file: the book's source with its workbook stream patched; the source
// itself when nothing changed.
QByteArray File(const XlBookData &book);

} // namespace XlBiffPatch
