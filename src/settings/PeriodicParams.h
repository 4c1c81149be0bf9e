#pragma once
// The parameters of a periodic series, as the settings dialog holds them: a
// value struct handed to the series when it starts, saved or not.
#include <QtGlobal>

struct PeriodicParams {
  // The pause between one completion and the next start, in TimeUnit.
  int Interval = 1;
  int IntervalUnit = 1;
  // Bounded by a number of measurements (else by a total time).
  bool ByCount = true;
  int Count = 10;
  // The total time of the series, in TimeUnit.
  int FullTime = 1;
  int FullTimeUnit = 1;
};

// Time units as the dialog's lists index them.
enum class TimeUnit { Seconds = 0, Minutes = 1, Hours = 2 };

// A value in a time unit (0 seconds, 1 minutes, 2 hours) in milliseconds; any
// other unit index (no item selected) gives 1 ms.
quint32 TimeUnitToMs(int value, int unitIndex);
