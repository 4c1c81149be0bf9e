#pragma once
// Number format codes of a workbook cell. The program may give them in the
// localized form of a Russian spreadsheet ("ДД.ММ.ГГГГ", "ЧЧ:ММ:СС"); the file
// always carries the standard codes (dd.mm.yyyy, hh:mm:ss).
#include "xls/XlValue.h"

#include <QString>

namespace XlNumberFormat {

// The standard code of a built-in number format, one a file refers to without a FORMAT
// record (14 and 22 in their Russian form); "General" for 0 and ids without a code.
QString BuiltIn(int id);
// The standard code for a code in localized or standard form; "" and "General" give "General".
QString Standardize(const QString &code);
// Whether a standard code shows a date, a time of day, or both.
bool ShowsDateOrTime(const QString &code);
// The text a sheet shows for a value under a standard code: date and time codes are
// applied to numbers and dates; any other code shows the value's own text.
QString Display(const XlValue &value, const QString &code);

} // namespace XlNumberFormat
