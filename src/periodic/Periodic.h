#pragma once
// Periodic measurement and automatic adding. (Being built; this is the frame the
// rest of the program calls.)
class MainModel;

class Periodic {
public:
  explicit Periodic(MainModel &m) : m_(m) {}

  bool PerActive = false;

  void StartPeriodic() {}
  void NextPeriodic() {}
  void ShowPeriodicLeft() {}
  void StopPeriodic() {}
  void CheckPeriodClick() {}
  void CheckAutoAddClick() {}
  void TimerPeriodTimer() {}
  void TimerFullPerIzmTimer() {}

private:
  MainModel &m_;
};
