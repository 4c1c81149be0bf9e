#pragma once
// The program without its windows: creates the subsystems, connects their
// facts to each other and to the presenter, and holds the control handlers of
// both windows. TFormMain and TFormSettings render the views and route their
// control events here.
//
// Everything runs on the one GUI thread, driven by control events and timers.
// Nothing below this object knows it: each subsystem takes the narrow things
// it uses and announces what happened as signals.
#include "app/MainPresenter.h"
#include "app/MainView.h"
#include "base/Clock.h"
#include "base/ModalUi.h"
#include "link/DeviceSearch.h"
#include "link/MeasurementCycle.h"
#include "link/SerialLink.h"
#include "periodic/Periodic.h"
#include "report/Reports.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsView.h"
#include "xls/XlHost.h"
#include "xls/XlPresenter.h"

#include <QObject>
#include <QTimer>

class MainModel : public QObject {
  Q_OBJECT
public:
  MainModel(ModalUi &ui, Clock &clock, PortFactory makePort);
  ~MainModel() override;

  ModalUi &ui;
  Clock &clock;

  MainView view;
  SettingsView dialog;

  SerialLink link;
  MeasurementCycle cycle;
  Reports reports;
  Periodic periodic;
  // The settings dialog's file operations and enabling.
  SettingsDialog settings;
  // The dialog's connection check and device search (with TimerFind).
  DeviceSearch search;

  // The instrument poll, every 500 ms; runs once a port has opened.
  QTimer ReadTimer;

  // The sheet window and the printer, plugged in by the GUI; null without widgets
  // (then showing and printing a report fail with a clear message). The default
  // spreadsheet host (reports.ExcelFactory) hands them to the workbooks it makes.
  std::shared_ptr<XlPresenter> ExcelPresenter;

  // The main window's creation and close; the close is refused (false) when
  // the operator keeps an unsaved report open.
  void FormCreate();
  bool FormClose();

  // The port for this run given on the command line; it wins over the
  // settings file's and is never written to it. Empty: the file's.
  QString PortOverride;

  // The device the instrument last answered on in this run.
  QString LastSeenDevice;
  // Fills the settings dialog's port list with what each port is now.
  void DescribePorts();

  // The main window's keys of the settings file.
  void LoadMainSettings();
  void SaveMainSettings();

  // Control events of the main window.
  void ButtonStartClick();
  void RadioClicked(MeasureKind kind);
  void SetCheckAutoAdd(bool checked);
  void SetCheckPeriod(bool checked);
  // Only a whole result is ever added (its button is disabled otherwise).
  void ButAddTekClick() {
    if (cycle.TekRec.Valid)
      reports.AddRecord(cycle.TekRec, RecordSource::Current);
  }
  void ButAddPrevClick() {
    if (cycle.PrevRec.Valid)
      reports.AddRecord(cycle.PrevRec, RecordSource::Previous);
  }

  // Control events of the settings dialog's connection group.
  void ButCheckConnectClick() { search.ButCheckConnectClick(dialog.ComboCom.Text()); }
  void ButFindDevClick() { search.ButFindDevClick(); }

private:
  MainPresenter presenter_;
  void Wire();
};
