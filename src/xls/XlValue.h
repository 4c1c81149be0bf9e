#pragma once
// The value a workbook cell holds: nothing, a text, a number, or a date/time
// (a day count in the workbook's 1900 date system, the time of day as its fraction).
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <initializer_list>

class XlValue {
public:
  enum class Kind : quint8 { Empty, Text, Number, DateTime };

  XlValue() = default;
  static XlValue Text(const QString &text);
  static XlValue Number(double value);
  static XlValue DateTime(double serial);
  static XlValue FromDate(const QDate &date);
  static XlValue FromTime(const QTime &time);

  // What a spreadsheet makes of typed text: a number with the default locale's
  // decimal separator (no group separators), a date d.m.yyyy, a time h:m[:s];
  // anything else stays text. Surrounding blanks are ignored for the checks.
  static XlValue Recognize(const QString &text);

  Kind GetKind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  const QString &TextValue() const { return text_; }
  double NumberValue() const { return number_; }

  // The value as text: numbers in general form with the locale's separator, a
  // date in the locale's short date format, a time of day in its long time
  // format; an empty cell gives an empty text.
  QString ToText() const;
  // The value as a number: dates and times as their day count (a time of day is a
  // fraction of a day), texts parsed in the locale. Throws XlError otherwise.
  double ToNumber() const;

  bool operator==(const XlValue &other) const;
  bool operator!=(const XlValue &other) const { return !(*this == other); }

  // Conversions between day counts of the 1900 date system and dates.
  static double SerialFromDate(const QDate &date);
  static QDate DateFromSerial(double serial);
  static QTime TimeFromSerial(double serial);
  // The number in general form (up to 15 significant digits) with the locale's separator.
  static QString GeneralText(double value);
  // Digits with an optional sign, at most one decimal separator (any of
  // `points`), an optional exponent; nothing else, not even blanks.
  static bool ParseNumber(QStringView text, std::initializer_list<QStringView> points, double *out);

private:
  QString text_;
  double number_ = 0.0;
  Kind kind_ = Kind::Empty;
};
