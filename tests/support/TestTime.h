#pragma once
// Clock readings for tests: a local time in 2026.
#include "base/Clock.h"

namespace TestTime {

// Day d of month mo of 2026, h:mi:s.
SystemTime At(int d, int mo, int h, int mi, int s);

} // namespace TestTime
