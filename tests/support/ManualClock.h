#pragma once
// A clock the tests set by hand.
#include "base/Clock.h"

class ManualClock : public Clock {
public:
  SystemTime now;
  quint32 tick = 0;
  SystemTime LocalTime() override { return now; }
  quint32 TickCount() override { return tick; }
};
