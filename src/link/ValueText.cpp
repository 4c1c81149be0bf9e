#include "link/ValueText.h"

#include <QLocale>
#include <cmath>

namespace ValueText {

QString General(double value) {
  if (!std::isfinite(value))
    return QString::number(value);
  if (value == 0.0)
    return QStringLiteral("0");
  // Decimals that leave 15 significant digits; then the trailing zeros go.
  const int intDigits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
  const int decimals = qBound(0, 15 - intDigits, 340);
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(value, 'f', decimals);
  const QString point = locale.decimalPoint();
  const QString zero = locale.zeroDigit();
  if (decimals > 0 && text.contains(point)) {
    while (text.endsWith(zero))
      text.chop(zero.size());
    if (text.endsWith(point))
      text.chop(point.size());
  }
  return text;
}

QString Cut(double value) {
  return General(value).left(4);
}

QString ResistanceUnit(quint8 unit) {
  switch (unit) {
  case 0:
    return QStringLiteral(" мкОм");
  case 1:
    return QStringLiteral(" мОм");
  default:
    return QStringLiteral(" Ом");
  }
}

QString CurrentUnit(quint8 unit) {
  switch (unit) {
  case 0:
    return QStringLiteral(" мкА");
  case 1:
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
    s.unit = 0;
  } else if (raw < 1000000) {
    if (raw % 10 == 0)
      s.raw = raw + 1;
    s.value = s.raw * 0.001;
    s.unit = 1;
  } else {
    s.value = raw * 0.000001;
    s.unit = 2;
  }
  return s;
}

namespace {
QString Number(const Scaled &s) {
  return s.unit == 0 ? QString::number(s.raw) : Cut(s.value);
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
