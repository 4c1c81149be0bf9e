#pragma once
// Values in ohms or volts shown with a fitting SI prefix ("12,6 мОм", "1,5 кОм"),
// the prefixes in their Russian form. One prefix serves a whole group of values
// (an axis, a line of statistics), chosen for the largest of them.
#include <QLocale>
#include <QString>

namespace SiPrefix {

// The power of ten, a multiple of 3 from -12 to 9, that shows `magnitude` with
// one to three digits before the decimal separator; 0 for zero or a value that is
// not finite.
int ExponentFor(double magnitude);
// "п", "н", "мк", "м", "", "к", "М", "Г" for -12 .. 9.
QString Prefix(int exponent);
// The unit with the prefix: Unit(-3, "Ом") is "мОм".
QString Unit(int exponent, const QString &baseUnit);
// 10 to the power `exponent`.
double Scale(int exponent);
// Decimals that give a value of `magnitude` four significant digits in the unit of
// `exponent` (none above 1000 of that unit, at most 6).
int Decimals(double magnitude, int exponent);
// The value (in the base unit) as a number in the unit of `exponent`, with
// `decimals` digits after the locale's separator and no group separators.
QString Number(double value, int exponent, int decimals, const QLocale &locale = QLocale());
// The value with its own fitting prefix and up to `significant` digits, trailing
// zeros dropped: "12,6 мОм".
QString Text(double value, const QString &baseUnit, int significant = 6,
             const QLocale &locale = QLocale());

} // namespace SiPrefix
