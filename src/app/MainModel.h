#pragma once
// All run-time state of the program and the operations on it, without widgets:
// the serial port, the measurement cycle, the report, the periodic series, and
// the data that the main window and the settings dialog show. TFormMain and
// TFormSettings render it and route their control events into it.
//
// Everything runs on the one GUI thread, driven by control events and the timers
// below. The subsystems reach each other through this object.
#include "app/Clock.h"
#include "app/MainView.h"
#include "app/ModalUi.h"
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
  // The settings dialog's file operations and enabling, and its connection
  // check and device search (with TimerFind).
  SettingsDialog settings;
  DeviceSearch search;

  // The instrument poll, every 500 ms; runs from start-up on, or never.
  QTimer ReadTimer;
  // The pause between periodic measurements (one-shot).
  QTimer TimerPeriod;
  // The end of a total-time series (one-shot).
  QTimer TimerFullPerIzm;

  // The spreadsheet host the report operations create ("Excel.Application"):
  // the embedded engine with ExcelPresenter by default; tests put a double here.
  XlApplicationFactory ExcelFactory;
  // The sheet window and the printer, plugged in by the GUI; null without widgets
  // (then showing and printing a report fail with a clear message).
  std::shared_ptr<XlPresenter> ExcelPresenter;

  // The main window's creation and close.
  void FormCreate();
  void FormClose();

  // The main window's keys of the settings file.
  void LoadMainSettings();
  void SaveMainSettings();

  // Control events of the main window that only change what it shows.
  void RadioClicked(MainView::Kind kind);
  void SetCheckAutoAdd(bool checked);
  void SetCheckPeriod(bool checked);
};
