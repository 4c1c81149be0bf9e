#pragma once
// The texts of readings, as the main window and the report cells show them.
#include "link/MeasurementRecord.h"

#include <QString>
#include <QtGlobal>

namespace ValueText {

// The general decimal text of a value: the shortest form with at most 15
// significant digits, no trailing zeros, the default locale's decimal
// separator and minus sign, never group separators, always fixed notation.
QString General(double value);

// The cut value text: the first 4 characters of General (a shorter text whole).
QString Cut(double value);

// Unit texts, each with a leading blank.
QString ResistanceUnit(UnitScale unit); // " мкОм", " мОм", " Ом"
QString CurrentUnit(UnitScale unit);    // " мкА", " мА", " А"
QString VoltageUnit();                  // " В"

// A raw reading (microohms or microamperes) scaled to its display unit:
//   below 1000: as it is, micro-;
//   1000 up to 999999: a multiple of 10 gets 1 added (so that its three
//     decimals keep a trailing zero in the cut text), times 0.001, milli-;
//   1000000 and above: times 0.000001, the unit itself.
struct Scaled {
  qint32 raw = 0; // after the adjustment
  double value = 0.0;
  UnitScale unit = UnitScale::Micro;
};
Scaled Scale(qint32 raw);

// "R = 12.6 мОм", "I = 567 мкА": below 1000 the raw number, else the cut text.
QString ResistanceLabel(const Scaled &r);
QString CurrentLabel(const Scaled &i);
// "U = 12 В"
QString VoltageLabel(qint32 u);

} // namespace ValueText
