#pragma once
// The measurement cycle: the poll tick, the answers of the instrument and the
// display of results. (Being built; this is the frame the main window calls.)
class MainModel;

class MeasurementCycle {
public:
  explicit MeasurementCycle(MainModel &m) : m_(m) {}

  bool StartRequested = false;
  bool Measuring = false;

  void ButtonStartClick() {}
  void ReadTimerTimer() {}

private:
  MainModel &m_;
};
