#pragma once
// Reads an Excel 97-2003 workbook (.xls) into a new XlBookData. The file is
// checked first (compound file, workbook stream, record structure, strings),
// then read with FreeXL. Throws XlError with a clear message for a missing,
// foreign, damaged, encrypted or sheetless file.
#include "xls/XlBookData.h"

#include <QString>
#include <memory>

namespace XlReader {

std::shared_ptr<XlBookData> Load(const QString &path);

} // namespace XlReader
