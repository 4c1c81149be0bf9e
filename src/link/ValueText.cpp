/*
 * Turns raw readings into display text. Scale picks micro, milli or the base unit from a raw
 * integer. General renders a double in fixed notation through the default QLocale, and Cut keeps
 * the first four characters of that. The label functions join a prefix, the number and the unit
 * text. They expect a Scaled from Scale, because Number reads the adjusted raw count and the unit
 * that Scale chose.
 */
#include "link/ValueText.h"

#include <QLocale>
#include <cmath>

namespace ValueText {

QString General(double value) {
  // NaN and infinities would make log10 meaningless, so they go to QString::number unchanged.
  if (!std::isfinite(value))
    return QString::number(value);
  // log10(0) is minus infinity, so zero cannot reach the digit count below.
  if (value == 0.0)
    return QStringLiteral("0");
  // Decimals that leave 15 significant digits; then the trailing zeros go.
  const int intDigits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
  // For 12.6: log10 is about 1.1, floor 1, intDigits 2, decimals 13; the formatted
  // "12.6000000000000" is then trimmed to "12.6". Values with 15 or more integer digits get 0
  // decimals.
  const int decimals = qBound(0, 15 - intDigits, 340);
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(value, 'f', decimals);
  const QString point = locale.decimalPoint();
  const QString zero = locale.zeroDigit();
  // Trimming needs a separator in the text, otherwise 100 would lose its own zeros.
  if (decimals > 0 && text.contains(point)) {
    while (text.endsWith(zero))
      text.chop(zero.size());
    if (text.endsWith(point))
      text.chop(point.size());
  }
  return text;
}

QString Cut(double value) {
  // For example, 1.2345 gives "1.23".
  return General(value).left(4);
}

QString ResistanceUnit(UnitScale unit) {
  switch (unit) {
  case UnitScale::Micro:
    return QStringLiteral(" мкОм");
  case UnitScale::Milli:
    return QStringLiteral(" мОм");
  default:
    return QStringLiteral(" Ом");
  }
}

QString CurrentUnit(UnitScale unit) {
  switch (unit) {
  case UnitScale::Micro:
    return QStringLiteral(" мкА");
  case UnitScale::Milli:
    return QStringLiteral(" мА");
  default:
    return QStringLiteral(" А");
  }
}

QString VoltageUnit() {
  return QStringLiteral(" В");
}

Scaled Scale(qint32 raw) {
  Scaled s;
  s.raw = raw;
  if (raw < 1000) {
    s.value = raw;
    s.unit = UnitScale::Micro;
  } else if (raw < 1000000) {
    // 12000 becomes 12001, 12.001, General "12.001", Cut "12.0"; left alone it would give only
    // "12".
    if (raw % 10 == 0)
      s.raw = raw + 1;
    s.value = s.raw * 0.001;
    s.unit = UnitScale::Milli;
  } else {
    s.value = raw * 0.000001;
    s.unit = UnitScale::Base;
  }
  return s;
}

namespace {
QString Number(const Scaled &s) {
  // In micro the value equals the raw count, so the integer is shown without any cutting.
  return s.unit == UnitScale::Micro ? QString::number(s.raw) : Cut(s.value);
}
} // namespace

QString ResistanceLabel(const Scaled &r) {
  return QStringLiteral("R = ") + Number(r) + ResistanceUnit(r.unit);
}

QString CurrentLabel(const Scaled &i) {
  return QStringLiteral("I = ") + Number(i) + CurrentUnit(i.unit);
}

QString VoltageLabel(qint32 u) {
  return QStringLiteral("U = ") + QString::number(u) + VoltageUnit();
}

} // namespace ValueText
