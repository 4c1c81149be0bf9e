#pragma once
// Periodic measurement and automatic adding. With "Периодические измерения"
// ticked, one press of "ИЗМЕРИТЬ" starts a series: after each completed
// measurement the next one is requested once the pause has passed, until the
// number of measurements or the total time is reached, or the box is unticked.
// The parameters are read from the settings dialog's controls when the series
// starts, saved or not. The measurement cycle calls StartPeriodic, NextPeriodic
// and ShowPeriodicLeft; TimerPeriod and TimerFullPerIzm call their handlers.
#include <QString>
#include <QtGlobal>

class MainModel;

class Periodic {
public:
  explicit Periodic(MainModel &m) : m_(m) {}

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

  // "ИЗМЕРИТЬ" with the box ticked: sets the series up (afresh, if one runs).
  void StartPeriodic();
  // A measurement has completed: count it and arm the pause, or end the series.
  void NextPeriodic();
  // Every poll tick while a series runs: the remaining count or time.
  void ShowPeriodicLeft();
  void StopPeriodic();

  void CheckPeriodClick();
  void CheckAutoAddClick();
  void TimerPeriodTimer();
  void TimerFullPerIzmTimer();

  // Milliseconds as hours:minutes:seconds without leading zeros (3725400 -> 1:2:5).
  static QString RemainingText(quint32 ms);

private:
  MainModel &m_;
};
