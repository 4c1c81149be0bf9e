/*
 * Gives the real clock's local time and a 32-bit wrapping millisecond tick, converts between
 * QDateTime and the field-by-field SystemTime, and writes time and date text without zero padding.
 */
#include "base/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
qint64 MonotonicMs() {
  // The timer starts on the first call, so ticks count from then, not from program start.
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}
} // namespace

SystemTime SystemClock::LocalTime() {
  return SystemTimeOf(QDateTime::currentDateTime());
}

SystemTime SystemTimeOf(const QDateTime &local) {
  const QDate d = local.date();
  const QTime t = local.time();
  SystemTime st;
  st.wYear = static_cast<quint16>(d.year());
  st.wMonth = static_cast<quint16>(d.month());
  // Qt gives Sunday as 7, and 7 % 7 is 0; Monday to Saturday keep 1 to 6.
  st.wDayOfWeek = static_cast<quint16>(d.dayOfWeek() % 7); // Sunday is 0
  st.wDay = static_cast<quint16>(d.day());
  st.wHour = static_cast<quint16>(t.hour());
  st.wMinute = static_cast<quint16>(t.minute());
  st.wSecond = static_cast<quint16>(t.second());
  st.wMilliseconds = static_cast<quint16>(t.msec());
  return st;
}

QDateTime DateTimeOf(const SystemTime &t) {
  return QDateTime(QDate(t.wYear, t.wMonth, t.wDay),
                   QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
}

// At 2^32 + 100 ms since the timer started, the tick reads 100.
quint32 SystemClock::TickCount() {
  // Truncation to 32 bits is the point: the counter wraps like the system's.
  return static_cast<quint32>(static_cast<quint64>(MonotonicMs()) & 0xFFFFFFFFu);
}

QString TimeText(const SystemTime &t) {
  return QStringLiteral("%1:%2:%3").arg(t.wHour).arg(t.wMinute).arg(t.wSecond);
}

QString DateText(const SystemTime &t) {
  return QStringLiteral("%1.%2.%3").arg(t.wDay).arg(t.wMonth).arg(t.wYear);
}
