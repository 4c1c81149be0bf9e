/*
 * Picks a power of ten for a value that is a multiple of 3 within kLowest..kHighest, maps it to
 * its Russian prefix, and formats numbers scaled by it. Text chains ExponentFor, Scale and Unit
 * for a single value, while Decimals and Number let a caller share one exponent across many
 * values.
 */
#include "report/SiPrefix.h"

#include <array>
#include <cmath>

namespace SiPrefix {

namespace {
constexpr int kLowest = -12;
constexpr int kHighest = 9;
} // namespace

int ExponentFor(double magnitude) {
  magnitude = std::fabs(magnitude);
  if (!std::isfinite(magnitude) || magnitude == 0.0)
    return 0;
  // For example, 0.0126: log10 is about -1.9, divided by 3 that is -0.63, floored to -1, times 3
  // gives -3, and 0.0126 / 1e-3 = 12.6 already lies in [1, 1000).
  int exponent = int(std::floor(std::log10(magnitude) / 3.0)) * 3;
  // log10 may land a hair beside an exact power of ten: settle it by the scaled value.
  while (exponent < kHighest && magnitude / Scale(exponent) >= 1000.0)
    exponent += 3;
  while (exponent > kLowest && magnitude / Scale(exponent) < 1.0)
    exponent -= 3;
  // Values outside the range stay at the end prefix: 5e13 keeps exponent 9 and shows 50000 of that
  // unit.
  return std::min(kHighest, std::max(kLowest, exponent));
}

QString Prefix(int exponent) {
  static const std::array<const char16_t *, 8> prefixes{u"п", u"н", u"мк", u"м",
                                                        u"",  u"к", u"М",  u"Г"};
  // Exponents are clamped, then mapped -12→0 through 9→7. One that is not a multiple of 3
  // truncates, so -4 gives (8)/3 = 2, "мк".
  const int i = (std::min(kHighest, std::max(kLowest, exponent)) - kLowest) / 3;
  return QString::fromUtf16(prefixes[size_t(i)]);
}

QString Unit(int exponent, const QString &baseUnit) {
  return Prefix(exponent) + baseUnit;
}

double Scale(int exponent) {
  return std::pow(10.0, exponent);
}

int Decimals(double magnitude, int exponent) {
  const double scaled = std::fabs(magnitude) / Scale(exponent);
  // Zero, a value too small to matter, or one that is not finite gets 3 decimals.
  if (!std::isfinite(scaled) || scaled < 1e-12)
    return 3;
  // For example, 12.6 has 2 digits, giving 2 decimals; 1234 gives 0; 0.05 gives -1, so 5 decimals.
  const int digits = int(std::floor(std::log10(scaled))) + 1; // before the separator
  return std::min(6, std::max(0, 4 - digits));
}

QString Number(double value, int exponent, int decimals, const QLocale &locale) {
  QLocale l = locale;
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l.toString(value / Scale(exponent), 'f', decimals);
}

QString Text(double value, const QString &baseUnit, int significant, const QLocale &locale) {
  const int exponent = ExponentFor(value);
  QLocale l = locale;
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  // The 'g' format drops trailing zeros, so 12.600 prints as "12,6" in a Russian locale.
  return l.toString(value / Scale(exponent), 'g', significant) + u' ' + Unit(exponent, baseUnit);
}

} // namespace SiPrefix
