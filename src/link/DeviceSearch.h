#pragma once
// The connection group of the settings dialog: "Проверить подключение" opens the
// chosen port at once; "Найти прибор" tries COM1 to COM8 in turn, giving each
// port that opens 2000 ms for the instrument to answer a poll, and selects the
// first port on which it answered. Both open ports through the main window's
// link; the measurement cycle sets DevConnected and writes "Прибор подключен"
// and the serial number when the instrument answers.
#include <QObject>
#include <QString>
#include <QTimer>

class MainModel;

class DeviceSearch : public QObject {
  Q_OBJECT
public:
  explicit DeviceSearch(MainModel &m);

  // The port being tried by the search: 1 to 8 while it runs, 9 when all were
  // tried, 0 before the first search.
  int FindPort = 0;
  // The wait for an answer on the port just opened by the search.
  QTimer TimerFind;

  void ButCheckConnectClick();
  void ButFindDevClick();
  void TimerFindTimer();

  // "COM1" for 1 ... "COM8" for 8.
  static QString PortNameFor(int n);

private:
  // Opens the search's port FindPort, or the next one that opens; false when
  // none of the ports left could be opened.
  bool OpenNextFrom();
  bool Open(const QString &name);

  MainModel &m_;
};
