#pragma once
// Local date and time and the millisecond tick counter, behind a seam so that
// tests can set them.
#include <QtGlobal>

// Local date and time, field for field as the instrument program keeps it.
struct SystemTime {
  quint16 wYear = 0;
  quint16 wMonth = 0;
  quint16 wDayOfWeek = 0;
  quint16 wDay = 0;
  quint16 wHour = 0;
  quint16 wMinute = 0;
  quint16 wSecond = 0;
  quint16 wMilliseconds = 0;
};

class Clock {
public:
  virtual ~Clock() = default;
  virtual SystemTime LocalTime() = 0;
  // Milliseconds since some start; wraps after 2^32 ms like the system tick counter.
  virtual quint32 TickCount() = 0;
};

// The real clock.
class SystemClock : public Clock {
public:
  SystemTime LocalTime() override;
  quint32 TickCount() override;
};

// Text forms used on screen and in reports: no leading zeros.
#include <QString>
QString TimeText(const SystemTime &t); // 9:5:3
QString DateText(const SystemTime &t); // 5.3.2026

// A local date and time, field for field, and back.
class QDateTime;
SystemTime SystemTimeOf(const QDateTime &local);
QDateTime DateTimeOf(const SystemTime &t);
