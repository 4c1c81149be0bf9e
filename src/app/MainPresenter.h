#pragma once
// Turns the subsystems' facts into what the windows show: the labels, buttons
// and status panels of the main window (MainView) and the connection labels of
// the settings dialog (SettingsView). It is the only writer of those texts;
// the link, the cycle, the report, the series and the search only say what
// happened.
#include <QObject>

class DeviceSearch;
class MainView;
class MeasurementCycle;
class ModalUi;
class Periodic;
class Reports;
class SerialLink;
class SettingsView;

class MainPresenter : public QObject {
  Q_OBJECT
public:
  struct Sources {
    SerialLink &link;
    MeasurementCycle &cycle;
    Reports &reports;
    Periodic &periodic;
    DeviceSearch &search;
  };
  MainPresenter(MainView &view, SettingsView &dialog, ModalUi &ui, const Sources &sources);

private:
  void ConnectLink();
  void ConnectCycle();
  void ConnectReports();
  void ConnectPeriodic();
  void ConnectSearch();
  // The report buttons once a report is open (created or read from a file).
  void EnableAfterOpening();
  void ResetReportGroup();

  // No instrument any more (the port closed, lost or silent): says why in panel 0
  // and the dialog, "Откл", and empties the serial number panels.
  void Disconnected(const QString &why);

  MainView &v_;
  SettingsView &d_;
  ModalUi &ui_;
  Sources s_;
  // Panel 0 says why there is no port (an open that failed, a lost device):
  // the polls that go out meanwhile do not write "Порт закрыт" over it.
  bool holdNoPortText_ = false;
  // The serial number of the instrument last heard in this run (0: none yet).
  qint32 lastSerial_ = 0;
};
