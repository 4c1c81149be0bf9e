#pragma once
// The connection check and the device search of the settings dialog:
// "Проверить подключение" opens the chosen port at once; "Найти прибор" tries
// COM1 to COM8 in turn, giving each port that opens 2000 ms for the instrument
// to answer a poll, and reports the first port on which it answered. Both open
// ports through the link; the measurement cycle sets DevConnected when the
// instrument answers. A search that finds nothing opens the port that was open
// before it again. What happened is announced as signals.
#include <QObject>
#include <QString>
#include <QTimer>

class SerialLink;

class DeviceSearch : public QObject {
  Q_OBJECT
public:
  explicit DeviceSearch(SerialLink &link);

  // The port being tried by the search: 1 to 8 while it runs, 9 when all were
  // tried, 0 before the first search.
  int FindPort = 0;
  // The wait for an answer on the port just opened by the search.
  QTimer TimerFind;

  // Opens the named port (the one chosen in the dialog).
  void ButCheckConnectClick(const QString &portName);
  void ButFindDevClick();
  void TimerFindTimer();

  // "COM1" for 1 ... "COM8" for 8.
  static QString PortNameFor(int n);

Q_SIGNALS:
  // A check or a search begins: what the dialog said before no longer holds.
  void started();
  // The check opened its port, or could not.
  void checked(bool opened);
  // The port tried first gave no answer; the search goes on with the next one.
  void searching();
  // No port left to try.
  void notFound();
  // The instrument answered on COM<port> (1..8).
  void found(int port);
  // A port was opened by the check or the search (the poll must run to hear
  // the instrument).
  void portOpened();

private:
  // Opens the search's port FindPort, or the next one that opens; false when
  // none of the ports left could be opened.
  bool OpenNextFrom();
  bool Open(const QString &name);
  // No port left: the port open before the search is opened again.
  void NothingFound();

  SerialLink &link_;
  // The port that was open when the search began ("" if none).
  QString before_;
};
