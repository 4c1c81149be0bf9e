/*
 * Builds record i of a test run with kind, values and time all derived from i, so two calls with
 * the same i give equal records.
 */
#include "support/TestRecords.h"

#include "support/TestTime.h"

#include <QDateTime>

namespace TestRecords {

MeasurementRecord Numbered(int i) {
  MeasurementRecord rec;
  rec.Kind = MeasureKind(i % 3);
  rec.R = 1.25 + i;
  rec.RUnit = UnitScale::Milli;
  rec.I = 2.5;
  rec.IUnit = UnitScale::Base;
  rec.U = 100 + i;
  rec.Valid = true;
  // addSecs rolls the date over: i = 10 gives 00:00:00 on 1.1.2027.
  const QDateTime t = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 50)).addSecs(i);
  rec.Time = TestTime::At(t.date().day(), t.date().month(), t.time().hour(), t.time().minute(),
                          t.time().second());
  // TestTime::At always writes 2026, so the year is replaced with the rolled date's year.
  rec.Time.wYear = quint16(t.date().year());
  return rec;
}

} // namespace TestRecords
