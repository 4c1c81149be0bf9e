#pragma once
// A clock the tests set by hand.
#include "app/Clock.h"

class ManualClock : public Clock {
public:
  SystemTime now;
  quint32 tick = 0;
  SystemTime LocalTime() override { return now; }
  quint32 TickCount() override { return tick; }
};
