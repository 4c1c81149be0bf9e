/*
 * Converts cell number formats between their localized and standard forms and renders date and
 * time values through a format. Format codes set by the caller pass through Standardize, which
 * maps Cyrillic date and time letters to d, m, y, h and s outside quoted text. Display uses
 * ShowsDateOrTime, and through it CodeLetters, to decide whether a number is shown as a date or
 * time at all; other values fall back to the value's own text.
 */
#include "xls/XlNumberFormat.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Case is dropped: both upper and lower Cyrillic letters become the lower Latin one, and any other
// character is returned unchanged.
QChar StandardLetter(QChar c) {
  switch (c.toLower().unicode()) {
  case u'д':
    return u'd';
  case u'м':
    return u'm';
  case u'г':
    return u'y';
  case u'ч':
    return u'h';
  case u'с':
    return u's';
  default:
    return c;
  }
}

// Date and time letters outside quoted text and brackets.
QString CodeLetters(const QString &code) {
  QString out;
  bool quoted = false;
  bool bracket = false;
  // A backslash escapes the next character, so that character is skipped and never counted as a
  // format letter.
  for (int i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'"')
      quoted = !quoted;
    else if (!quoted && c == u'[')
      bracket = true;
    else if (!quoted && c == u']')
      bracket = false;
    else if (!quoted && !bracket && c == u'\\')
      ++i;
    else if (!quoted && !bracket)
      out += c.toLower();
  }
  return out;
}

QString Padded(int value, int width) {
  return QString::number(value).rightJustified(width, u'0');
}

} // namespace

namespace XlNumberFormat {

QString StandardizeUncached(const QString &code);

// Ids not listed here, including 0, give "General".
QString BuiltIn(int id) {
  switch (id) {
  case 1:
    return QStringLiteral("0");
  case 2:
    return QStringLiteral("0.00");
  case 3:
    return QStringLiteral("#,##0");
  case 4:
    return QStringLiteral("#,##0.00");
  case 9:
    return QStringLiteral("0%");
  case 10:
    return QStringLiteral("0.00%");
  case 11:
    return QStringLiteral("0.00E+00");
  case 14:
    return QStringLiteral("dd.mm.yyyy");
  case 15:
    return QStringLiteral("d-mmm-yy");
  case 16:
    return QStringLiteral("d-mmm");
  case 17:
    return QStringLiteral("mmm-yy");
  case 18:
    return QStringLiteral("h:mm AM/PM");
  case 19:
    return QStringLiteral("h:mm:ss AM/PM");
  case 20:
    return QStringLiteral("h:mm");
  case 21:
    return QStringLiteral("h:mm:ss");
  case 22:
    return QStringLiteral("dd.mm.yyyy h:mm");
  case 45:
    return QStringLiteral("mm:ss");
  case 46:
    return QStringLiteral("[h]:mm:ss");
  case 47:
    return QStringLiteral("mm:ss.0");
  case 49:
    return QStringLiteral("@");
  default:
    return QStringLiteral("General");
  }
}

QString Standardize(const QString &code) {
  // The program sets the same two codes row after row.
  static thread_local QString recentCode[2], recentStandard[2];
  // Slot to overwrite on the next miss; it alternates 0, 1, 0, so the two most recently
  // standardized codes stay cached.
  static thread_local int next = 0;
  // A slot is only used once filled, and a filled slot is never empty because the uncached form of
  // any code is non-empty.
  for (int i = 0; i < 2; ++i)
    if (!recentStandard[i].isEmpty() && code == recentCode[i])
      return recentStandard[i];
  recentCode[next] = code;
  recentStandard[next] = StandardizeUncached(code);
  const QString &result = recentStandard[next];
  next = 1 - next;
  return result;
}

QString StandardizeUncached(const QString &code) {
  // An empty code and both the English and the localized name of the general format give the same
  // "General".
  if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
      code.compare(QStringLiteral("Основной"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("General");
  QString out;
  out.reserve(code.size());
  bool quoted = false;
  for (const QChar c : code) {
    if (c == u'"')
      quoted = !quoted;
    // Letters inside quotes are literal text and are kept as typed.
    out += quoted ? c : StandardLetter(c);
  }
  return out;
}

bool ShowsDateOrTime(const QString &code) {
  const QString letters = CodeLetters(code);
  if (letters == QLatin1String("general"))
    return false;
  for (const QChar c : letters)
    if (c == u'd' || c == u'y' || c == u'h' || c == u's' || c == u'm')
      return true;
  return false;
}

QString Display(const XlValue &value, const QString &code) {
  const bool numeric =
      value.GetKind() == XlValue::Kind::Number || value.GetKind() == XlValue::Kind::DateTime;
  // Negative serials, text and non-date formats are shown as the value's own text.
  if (!numeric || !ShowsDateOrTime(code) || value.NumberValue() < 0)
    return value.ToText();
  const double serial = value.NumberValue();
  const QDate date = XlValue::DateFromSerial(serial);
  const QTime time = XlValue::TimeFromSerial(serial);
  QString out;
  bool quoted = false;
  bool lastWasHour = false;
  // Each step consumes either one character or a run of the same letter, regardless of case, and
  // the run's length picks the width: "d" gives 5, "dd" gives 05.
  for (int i = 0; i < code.size();) {
    const QChar c = code[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted) {
      out += c;
      ++i;
      continue;
    }
    if (c == u'\\' && i + 1 < code.size()) {
      out += code[i + 1];
      i += 2;
      continue;
    }
    if (c == u'[') {
      const int end = int(code.indexOf(u']', i));
      // Bracketed sections such as "[h]" are skipped whole; an unclosed bracket ends the output.
      i = end < 0 ? int(code.size()) : end + 1;
      continue;
    }
    const QChar lower = c.toLower();
    int run = 1;
    while (i + run < code.size() && code[i + run].toLower() == lower)
      ++run;
    if (lower == u'd' || lower == u'y')
      lastWasHour = false;
    if (lower == u'd') {
      out += run >= 2 ? Padded(date.day(), 2) : QString::number(date.day());
    } else if (lower == u'y') {
      // Three or more y's give the full year padded to 4 digits; one or two give its last two
      // digits, so 2024 shows as 24.
      out += run >= 3 ? Padded(date.year(), 4) : Padded(date.year() % 100, 2);
    } else if (lower == u'h') {
      out += run >= 2 ? Padded(time.hour(), 2) : QString::number(time.hour());
      lastWasHour = true;
    } else if (lower == u's') {
      out += run >= 2 ? Padded(time.second(), 2) : QString::number(time.second());
    } else if (lower == u'm') {
      // Minutes right after hours or right before seconds, months otherwise.
      const QString rest = CodeLetters(code.mid(i + run));
      static const QRegularExpression secondsNext(QStringLiteral("^[^a-z]*s"));
      // For "h:mm" the hour run sets lastWasHour, so minutes are shown; for "mm:ss" the remaining
      // letters ":ss" match, so minutes again; for "dd.mm.yyyy" neither holds, so the month is
      // shown.
      const bool minutes = lastWasHour || rest.contains(secondsNext);
      const int v = minutes ? time.minute() : date.month();
      out += run >= 2 ? Padded(v, 2) : QString::number(v);
      lastWasHour = false;
    } else {
      out += QString(run, c);
    }
    i += run;
  }
  return out;
}

} // namespace XlNumberFormat
