#pragma once
// The report operations of the main window. (Being built; this is the frame the
// rest of the program calls.)
class MainModel;

class Reports {
public:
  explicit Reports(MainModel &m) : m_(m) {}

  bool RepOpened = false;
  bool RepSaved = false;

  void AddRecord(int /*source*/) {}
  void CloseReport() {}

private:
  MainModel &m_;
};
