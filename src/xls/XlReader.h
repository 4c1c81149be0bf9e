#pragma once
// Reads an Excel 97-2003 workbook (.xls) into a new XlBookData: the compound file,
// its workbook stream, then one pass over the stream's records (XlBiffCheck) that
// checks them and reads the cells. Throws XlError with a clear message for a
// missing, foreign, damaged, encrypted or sheetless file.
#include "xls/XlBookData.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace XlReader {

std::shared_ptr<XlBookData> Load(const QString &path);
// The file's bytes, read whole (refused when missing, not a file, unreadable or too big).
QByteArray ReadFile(const QString &path);
// The same for a file's bytes in memory; `nameForMessages` names it in the messages.
std::shared_ptr<XlBookData> LoadCompound(const QByteArray &fileBytes,
                                         const QString &nameForMessages);

} // namespace XlReader
