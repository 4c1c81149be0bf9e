#include "periodic/Periodic.h"

#include "app/MainModel.h"
#include "settings/SettingsDialog.h"

void Periodic::StartPeriodic() {
  const SettingsView &d = m_.dialog;
  PerActive = true;
  PerInterval = SettingsDialog::TimeUnitToMs(d.CSpinTimeInter.value, d.ComboTimeInt.index);
  // Set up afresh: a pause still running from a series before must not request
  // a start of its own.
  m_.TimerPeriod.stop();
  if (d.RadioKolIzm) {
    PerModeKol = true;
    PerOstel = d.CSpinNumIzm.value;
    m_.TimerFullPerIzm.stop();
    return;
  }
  PerModeKol = false;
  PerStartTick = m_.clock.TickCount();
  const quint32 total = SettingsDialog::TimeUnitToMs(d.CSpinFullTime.value, d.ComboFullTime.index);
  // At most 100 hours, 360000000 ms: within a timer's int interval.
  m_.TimerFullPerIzm.setInterval(static_cast<int>(total));
  m_.TimerFullPerIzm.start();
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
  m_.TimerPeriod.setInterval(static_cast<int>(PerInterval));
  m_.TimerPeriod.start();
}

QString Periodic::RemainingText(quint32 ms) {
  return QStringLiteral("%1:%2:%3")
      .arg(ms / 3600000u)
      .arg((ms / 60000u) % 60u)
      .arg((ms / 1000u) % 60u);
}

void Periodic::ShowPeriodicLeft() {
  LabelState &label = m_.view.LabPerOstel;
  if (PerModeKol) {
    label.text = QStringLiteral("Осталось провести : ") + QString::number(PerOstel) +
                 QStringLiteral(" измерений");
  } else {
    const auto total = static_cast<quint32>(m_.TimerFullPerIzm.interval());
    // Unsigned difference: right across the wrap of the tick counter.
    const quint32 elapsed = m_.clock.TickCount() - PerStartTick;
    // Past the total time, until the timer ends the series: nothing is left.
    const quint32 remaining = elapsed < total ? total - elapsed : 0u;
    label.text =
        QStringLiteral("Окончание периодических измерений через : ") + RemainingText(remaining);
  }
  label.visible = true;
  m_.view.Changed();
}

void Periodic::StopPeriodic() {
  PerActive = false;
  m_.TimerPeriod.stop();
  m_.TimerFullPerIzm.stop();
  m_.view.ButtonStart.enabled = true;
  m_.view.LabPerOstel.visible = false;
  m_.view.Changed();
}

void Periodic::CheckPeriodClick() {
  if (PerActive)
    StopPeriodic();
}

void Periodic::CheckAutoAddClick() {
  if (m_.view.CheckAutoAdd && !m_.reports.RepOpened)
    m_.view.SetStatus(0, QStringLiteral("Сначала откройте или создайте новый отчет"));
}

void Periodic::TimerPeriodTimer() {
  m_.TimerPeriod.stop();
  m_.cycle.StartRequested = true;
}

void Periodic::TimerFullPerIzmTimer() {
  StopPeriodic();
}
