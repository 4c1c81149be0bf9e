#pragma once
// Periodic measurement. With "Периодические измерения" ticked, one press of
// "ИЗМЕРИТЬ" starts a series: after each completed measurement the next one is
// requested once the pause has passed, until the number of measurements or the
// total time is reached, or the box is unticked. The parameters come as a value
// struct when the series starts. The series takes only the clock and says what
// happened as signals.
#include "base/Clock.h"
#include "settings/PeriodicParams.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

class Periodic : public QObject {
  Q_OBJECT
public:
  explicit Periodic(Clock &clock);
  ~Periodic() override;

  // A series is running.
  bool PerActive = false;
  // Bounded by a number of measurements (else by a total time).
  bool PerModeKol = false;
  // Measurements still to complete, the one in progress included.
  qint32 PerOstel = 0;
  // The pause between one completion and the next start request, in ms.
  quint32 PerInterval = 0;
  // Tick count when a total-time series was set up.
  quint32 PerStartTick = 0;

  // The pause between periodic measurements (stopped by its own handler).
  QTimer TimerPeriod;
  // The end of a total-time series.
  QTimer TimerFullPerIzm;

  // "ИЗМЕРИТЬ" with the box ticked: sets the series up (afresh, if one runs).
  // A series whose pause, or whose total time, has no time unit does not start
  // (false): it would mean milliseconds nobody chose.
  bool StartPeriodic(const PeriodicParams &params);
  // A measurement has completed: count it and arm the pause, or end the series.
  void NextPeriodic();
  // A measurement ended without a result: it does not count, and the series
  // goes on with its next measurement after the pause.
  void MeasurementAbandoned();
  // Every poll tick while a series runs: the remaining count or time.
  void ShowPeriodicLeft();
  void StopPeriodic();

  // "Периодические измерения" ticked or unticked: unticking ends a series.
  void CheckPeriodClick();
  void TimerPeriodTimer();
  void TimerFullPerIzmTimer();

  // Milliseconds as hours:minutes:seconds without leading zeros (3725400 -> 1:2:5).
  static QString RemainingText(quint32 ms);

Q_SIGNALS:
  // The pause has passed: the next measurement is to be started.
  void startDue();
  // The series has ended.
  void stopped();
  // A series could not start: a time unit is not chosen.
  void unitMissing();
  // What is left of the series: a number of measurements, or a time in ms.
  void countLeft(qint32 measurements);
  void timeLeft(quint32 ms);

private:
  Clock &clock_;
};
