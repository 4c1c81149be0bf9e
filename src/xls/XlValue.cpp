/*
 * Makes cell values, turns typed text into numbers, dates or times, and turns values back into
 * locale text. Recognize tries, in order, a locale number through ParseNumber, then dotted and
 * colon fields through SplitFields; whatever fails stays text. Dates are day counts from a 30
 * December 1899 epoch that keep the 1900 system's nonexistent 29 February, and SerialFromDate and
 * DateFromSerial mirror each other on that day.
 */
#include "xls/XlValue.h"

#include "xls/XlError.h"

#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace {

// From this epoch, 1 March 1900 is day 61, so daysTo gives serials directly from that date on.
const QDate kEpoch(1899, 12, 30);
const QDate kFirstMarch1900(1900, 3, 1);

// Digits with one optional decimal separator and an optional exponent, as typed in the locale.
bool ParseLocaleNumber(const QString &text, double *out) {
  // Most texts that are no numbers show it at once.
  const QChar first = text.isEmpty() ? QChar() : text[0];
  // A prefilter on the first character; ParseNumber still checks the whole text.
  const bool digit = first.unicode() >= u'0' && first.unicode() <= u'9';
  if (!digit && first != u'+' && first != u'-' && first != u'.' && first != u',' &&
      first != QChar(0x066B)) // the decimal separators in use
    return false;
  const QString point = QLocale().decimalPoint();
  return XlValue::ParseNumber(text, {point}, out);
}

// Up to three runs of ASCII digits joined by `sep` ("5.3.2026", "9:5:3"): their values
// and digit counts; returns the number of fields, or 0 when the text is not so made.
int SplitFields(const QString &text, char16_t sep, int value[3], int digits[3]) {
  // Each field keeps at most 4 digits, since a fifth digit fails the digit test and returns 0. An
  // empty field, a trailing separator or a fourth field also give 0; "5.3.2026" gives values 5, 3,
  // 2026 with digit counts 1, 1, 4 and returns 3.
  int field = 0;
  value[0] = value[1] = value[2] = 0;
  digits[0] = digits[1] = digits[2] = 0;
  for (const QChar c : text) {
    if (c == sep) {
      if (digits[field] == 0 || ++field > 2)
        return 0;
    } else if (c.unicode() >= u'0' && c.unicode() <= u'9' && digits[field] < 4) {
      value[field] = value[field] * 10 + (c.unicode() - u'0');
      ++digits[field];
    } else {
      return 0;
    }
  }
  return digits[field] == 0 ? 0 : field + 1;
}

QString LongTimeFormat() {
  // The locale's long time format without the time zone part.
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  // Strips "t" runs, with any parentheses and the blanks before them, so that "HH:mm:ss t" becomes
  // "HH:mm:ss".
  format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
  return format.trimmed();
}

} // namespace

bool XlValue::ParseNumber(QStringView text, std::initializer_list<QStringView> points,
                          double *out) {
  // The number in the plain form std::from_chars reads (which takes no "+").
  char plain[400];
  int len = 0;
  int i = 0;
  const int n = int(text.size());
  // Each input character adds at most one byte to `plain`, so a text this short always fits.
  if (n >= int(sizeof plain) - 2)
    return false;
  const auto isDigit = [&](int at) {
    return at < n && text[at].unicode() >= u'0' && text[at].unicode() <= u'9';
  };
  // A "-" is kept and a "+" dropped, because from_chars rejects a leading "+".
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-')
      plain[len++] = '-';
    ++i;
  }
  bool digits = false;
  while (isDigit(i)) {
    plain[len++] = char(text[i++].unicode());
    digits = true;
  }
  // Only the first separator in `points` that matches is taken, and at most once; a second
  // separator is left over and fails the check that the whole text was read.
  for (const QStringView point : points) {
    if (i < n && !point.isEmpty() && text.mid(i, point.size()) == point) {
      i += int(point.size());
      plain[len++] = '.';
      while (isDigit(i)) {
        plain[len++] = char(text[i++].unicode());
        digits = true;
      }
      break;
    }
  }
  // There must be at least one digit on either side of the point: ".5" and "5." pass, while "."
  // and "-" fail.
  if (!digits)
    return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    plain[len++] = 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
      plain[len++] = char(text[i++].unicode());
    bool expDigits = false;
    while (isDigit(i)) {
      plain[len++] = char(text[i++].unicode());
      expDigits = true;
    }
    if (!expDigits)
      return false;
  }
  if (i != n)
    return false;
  double value = 0;
  const auto result = std::from_chars(plain, plain + len, value);
  // This rejects values out of double's range and infinities.
  if (result.ec != std::errc() || result.ptr != plain + len || !std::isfinite(value))
    return false;
  *out = value;
  return true;
}

XlValue XlValue::Text(const QString &text) {
  XlValue v;
  // An empty text makes an Empty value, which ToText and ToNumber treat as no text and 0.
  v.kind_ = text.isEmpty() ? Kind::Empty : Kind::Text;
  v.text_ = text;
  return v;
}

XlValue XlValue::Number(double value) {
  XlValue v;
  v.kind_ = Kind::Number;
  v.number_ = value;
  return v;
}

XlValue XlValue::DateTime(double serial) {
  XlValue v;
  v.kind_ = Kind::DateTime;
  v.number_ = serial;
  return v;
}

XlValue XlValue::FromDate(const QDate &date) {
  return DateTime(SerialFromDate(date));
}

XlValue XlValue::FromTime(const QTime &time) {
  return DateTime(time.msecsSinceStartOfDay() / 86400000.0);
}

XlValue XlValue::Recognize(const QString &text) {
  const QString t = text.trimmed();
  // A text that trims to nothing is kept as it came: empty gives an Empty value, and only blanks
  // give a Text.
  if (t.isEmpty())
    return Text(text);
  double number = 0;
  if (ParseLocaleNumber(t, &number))
    return Number(number);
  int f[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  const int dateFields = SplitFields(t, u'.', f, digits);
  // The number test runs first, so with a "." decimal point "5.3" is a number. A three-field
  // dotted text that fails here becomes text without trying a time.
  if (dateFields == 3 && digits[0] <= 2 && digits[1] <= 2 && digits[2] == 4) {
    const QDate d(f[2], f[1], f[0]);
    if (d.isValid() && d.year() >= 1900)
      return FromDate(d);
    return Text(text);
  }
  const int timeFields = SplitFields(t, u':', f, digits);
  // With two fields digits[2] stays 0, so the seconds test passes; QTime's validity check rejects
  // 24:00 or 9:60.
  if ((timeFields == 2 || timeFields == 3) && digits[0] <= 2 && digits[1] <= 2 && digits[2] <= 2) {
    const QTime tm(f[0], f[1], timeFields == 3 ? f[2] : 0);
    if (tm.isValid())
      return FromTime(tm);
  }
  return Text(text);
}

QString XlValue::GeneralText(double value) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', 15);
}

QString XlValue::ToText() const {
  switch (kind_) {
  case Kind::Empty:
    return QString();
  case Kind::Text:
    return text_;
  case Kind::Number:
    return GeneralText(number_);
  case Kind::DateTime:
    break;
  }
  const double days = std::floor(number_);
  // A fraction of no more than half a second counts as no time: serial 45000.000001, about 0.09 s,
  // shows only the date.
  const bool hasTime = number_ - days > 0.5 / 86400.0;
  const QLocale locale;
  QString out;
  // A serial from 0 up to 1 with a time part shows the time alone; day 0 with no time still shows
  // its date.
  if (days != 0.0 || !hasTime)
    out = locale.toString(DateFromSerial(number_), locale.dateFormat(QLocale::ShortFormat));
  if (hasTime) {
    if (!out.isEmpty())
      out += u' ';
    out += locale.toString(TimeFromSerial(number_), LongTimeFormat());
  }
  return out;
}

double XlValue::ToNumber() const {
  switch (kind_) {
  case Kind::Empty:
    return 0.0;
  case Kind::Number:
  case Kind::DateTime:
    return number_;
  case Kind::Text:
    break;
  }
  double value = 0;
  if (ParseLocaleNumber(text_.trimmed(), &value))
    return value;
  throw XlError(XlErrorKind::Conversion,
                QStringLiteral("Значение ячейки «%1» не является числом").arg(text_));
}

bool XlValue::operator==(const XlValue &other) const {
  if (kind_ != other.kind_)
    return false;
  if (kind_ == Kind::Text)
    return text_ == other.text_;
  // Two Empty values are equal whatever their number fields hold.
  return kind_ == Kind::Empty || number_ == other.number_;
}

double XlValue::SerialFromDate(const QDate &date) {
  // Day 60 is the 29th of February 1900 that the format counts although it never was.
  const qint64 days = kEpoch.daysTo(date);
  // 1 January 1900 is 2 days from the epoch and becomes serial 1; from 1 March on, no day is
  // subtracted, which leaves serial 60 free for the nonexistent day.
  return double(date < kFirstMarch1900 ? days - 1 : days);
}

QDate XlValue::DateFromSerial(double serial) {
  const qint64 days = qint64(std::floor(serial));
  // Serial 1 gives epoch + 2 = 1 January 1900. Serial 60, which has no real date, gives epoch + 60
  // = 28 February, the same as serial 59.
  if (days < 61)
    return kEpoch.addDays(days + (days == 60 ? 0 : 1));
  return kEpoch.addDays(days);
}

QTime XlValue::TimeFromSerial(double serial) {
  const double fraction = serial - std::floor(serial);
  qint64 ms = qint64(std::llround(fraction * 86400000.0));
  // Seconds are what the sheet shows; round to whole seconds.
  ms = (ms + 500) / 1000 * 1000;
  if (ms >= 86400000)
    ms = 86399000;
  return QTime::fromMSecsSinceStartOfDay(int(ms));
}
