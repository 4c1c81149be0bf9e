#pragma once
// What the parts of the patch (XlBiffPatch) share: the records only the patch needs
// to know, the number format codes as compared between files, and its refusal.
#include "xls/XlBiffRecords.h"
#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"

#include <QByteArray>
#include <QString>

namespace XlPatch {

using namespace XlBiff;
using XlLittleEndian::Append16;
using XlLittleEndian::Append32;
using XlLittleEndian::Append8;

constexpr int kFirstCustomFormat = 164;

[[noreturn]] inline void Refuse(XlErrorKind kind, const QString &why) {
  throw XlError(kind,
                QStringLiteral("Книгу нельзя сохранить без потерь: %1. Файл не изменён.").arg(why));
}

inline bool IsCell(quint16 type) {
  switch (type) {
  case FORMULA:
  case BLANK:
  case NUMBER:
  case LABEL:
  case BOOLERR:
  case RK:
  case LABELSST:
  case RSTRING:
  case MULRK:
  case MULBLANK:
    return true;
  default:
    return false;
  }
}

// Records that belong to the cell record before them.
inline bool IsFollower(quint16 type) {
  return type == STRING || type == SHRFMLA || type == ARRAY || type == TABLE;
}

// A number format code as compared between files: standard letters, lower case,
// without the escapes some writers put before separators ("DD\.MM\.YYYY").
inline QString NormalCode(const QString &code) {
  const QString standard = XlNumberFormat::Standardize(code);
  QString out;
  bool quoted = false;
  for (int i = 0; i < standard.size(); ++i) {
    const QChar c = standard[i];
    if (c == u'"')
      quoted = !quoted;
    if (!quoted && c == u'\\' && i + 1 < standard.size() && !standard[i + 1].isLetter())
      continue;
    out += quoted ? c : c.toLower();
  }
  return out;
}

// Built-in number formats whose look does not depend on the reader's locale. The
// built-in date and time formats (14 to 22) do: 14 is the short date of whoever
// opens the file ("12/12/2026" in an English one), so a date never refers to them.
inline QString FixedBuiltInCode(int id) {
  switch (id) {
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
  case 9:
  case 10:
  case 11:
  case 49:
    return NormalCode(XlNumberFormat::BuiltIn(id));
  default:
    return QString();
  }
}

} // namespace XlPatch
