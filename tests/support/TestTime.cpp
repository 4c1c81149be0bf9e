#include "support/TestTime.h"

namespace TestTime {

// Fills a SystemTime from the given day, month and time, with the year fixed at 2026. No value is
// range-checked.
SystemTime At(int d, int mo, int h, int mi, int s) {
  SystemTime t;
  t.wYear = 2026;
  t.wMonth = quint16(mo);
  t.wDay = quint16(d);
  t.wHour = quint16(h);
  t.wMinute = quint16(mi);
  t.wSecond = quint16(s);
  return t;
}

} // namespace TestTime
