#include "periodic/Periodic.h"

Periodic::Periodic(Clock &clock) : clock_(clock) {
  TimerPeriod.setSingleShot(false); // switched off by its own handler
  TimerFullPerIzm.setSingleShot(false);
  connect(&TimerPeriod, &QTimer::timeout, this, &Periodic::TimerPeriodTimer);
  connect(&TimerFullPerIzm, &QTimer::timeout, this, &Periodic::TimerFullPerIzmTimer);
}

Periodic::~Periodic() {
  TimerPeriod.stop();
  TimerFullPerIzm.stop();
}

bool Periodic::StartPeriodic(const PeriodicParams &params) {
  auto known = [](int unit) { return unit >= 0 && unit <= 2; };
  if (!known(params.IntervalUnit) || (!params.ByCount && !known(params.FullTimeUnit))) {
    Q_EMIT unitMissing();
    return false;
  }
  PerActive = true;
  PerInterval = TimeUnitToMs(params.Interval, params.IntervalUnit);
  // Set up afresh: a pause still running from a series before must not request
  // a start of its own.
  TimerPeriod.stop();
  if (params.ByCount) {
    PerModeKol = true;
    PerOstel = params.Count;
    TimerFullPerIzm.stop();
    return true;
  }
  PerModeKol = false;
  PerStartTick = clock_.TickCount();
  const quint32 total = TimeUnitToMs(params.FullTime, params.FullTimeUnit);
  // At most 100 hours, 360000000 ms: within a timer's int interval.
  TimerFullPerIzm.setInterval(static_cast<int>(total));
  TimerFullPerIzm.start();
  return true;
}

void Periodic::NextPeriodic() {
  if (!PerActive)
    return;
  if (PerModeKol) {
    --PerOstel;
    if (PerOstel <= 0) {
      StopPeriodic();
      return;
    }
  }
  TimerPeriod.setInterval(static_cast<int>(PerInterval));
  TimerPeriod.start();
}

void Periodic::MeasurementAbandoned() {
  if (!PerActive)
    return;
  TimerPeriod.setInterval(static_cast<int>(PerInterval));
  TimerPeriod.start();
}

QString Periodic::RemainingText(quint32 ms) {
  return QStringLiteral("%1:%2:%3")
      .arg(ms / 3600000u)
      .arg((ms / 60000u) % 60u)
      .arg((ms / 1000u) % 60u);
}

void Periodic::ShowPeriodicLeft() {
  if (PerModeKol) {
    Q_EMIT countLeft(PerOstel);
    return;
  }
  const auto total = static_cast<quint32>(TimerFullPerIzm.interval());
  // Unsigned difference: right across the wrap of the tick counter.
  const quint32 elapsed = clock_.TickCount() - PerStartTick;
  // Past the total time, until the timer ends the series: nothing is left.
  Q_EMIT timeLeft(elapsed < total ? total - elapsed : 0u);
}

void Periodic::StopPeriodic() {
  PerActive = false;
  TimerPeriod.stop();
  TimerFullPerIzm.stop();
  Q_EMIT stopped();
}

void Periodic::CheckPeriodClick() {
  if (PerActive)
    StopPeriodic();
}

void Periodic::TimerPeriodTimer() {
  TimerPeriod.stop();
  Q_EMIT startDue();
}

void Periodic::TimerFullPerIzmTimer() {
  StopPeriodic();
}
