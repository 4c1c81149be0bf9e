#include "app/MainModel.h"

#include "app/AppError.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "xls/XlEngine.h"

MainModel::MainModel(ModalUi &ui_, Clock &clock_, PortFactory makePort)
    : ui(ui_), clock(clock_), link(*this, std::move(makePort)), cycle(*this), reports(*this),
      periodic(*this), settings(*this), search(*this) {
  ExcelFactory = [this] { return XlEngine::CreateApplication(ExcelPresenter); };
  ReadTimer.setInterval(500);
  TimerPeriod.setSingleShot(false); // switched off by its own handler
  TimerFullPerIzm.setSingleShot(false);
  connect(&ReadTimer, &QTimer::timeout, this, [this] { cycle.ReadTimerTimer(); });
  connect(&TimerPeriod, &QTimer::timeout, this, [this] { periodic.TimerPeriodTimer(); });
  connect(&TimerFullPerIzm, &QTimer::timeout, this, [this] { periodic.TimerFullPerIzmTimer(); });
}

MainModel::~MainModel() {
  ReadTimer.stop();
  TimerPeriod.stop();
  TimerFullPerIzm.stop();
  search.TimerFind.stop();
}

void MainModel::FormCreate() {
  link.DevConnected = false;
  LoadMainSettings();
  link.PortOpened = link.OpenPort(link.PortName);
  if (link.PortOpened)
    ReadTimer.start();
  view.Changed();
}

void MainModel::FormClose() {
  if (reports.RepOpened)
    reports.CloseReport();
  try {
    SaveMainSettings();
  } catch (const AppError &e) {
    // The port is still closed below: nothing else is lost.
    ui.Error(e.Message());
  }
  link.ClosePort();
}

void MainModel::LoadMainSettings() {
  const IniFile ini(SettingsFile::Path());
  const QString main = QStringLiteral("Main");
  view.SetKindChecked(MainView::KindR, ini.ReadBool(main, QStringLiteral("IzmR"), true));
  view.SetKindChecked(MainView::KindInd, ini.ReadBool(main, QStringLiteral("IzmInd"), false));
  view.SetKindChecked(MainView::KindU, ini.ReadBool(main, QStringLiteral("IzmU"), false));
  SetCheckPeriod(ini.ReadBool(main, QStringLiteral("Period"), false));
  link.PortName = ini.ReadString(QStringLiteral("Connection"), QStringLiteral("ComPort"),
                                 QStringLiteral("COM1"));
}

void MainModel::SaveMainSettings() {
  IniFile ini(SettingsFile::Path());
  const QString main = QStringLiteral("Main");
  ini.WriteBool(main, QStringLiteral("IzmInd"), view.RadIzmInd);
  ini.WriteBool(main, QStringLiteral("IzmR"), view.RadIzmR);
  ini.WriteBool(main, QStringLiteral("IzmU"), view.RadIzmU);
  ini.WriteBool(main, QStringLiteral("AutoAdd"), view.CheckAutoAdd);
  ini.WriteBool(main, QStringLiteral("Period"), view.CheckPeriod);
}

void MainModel::RadioClicked(MainView::Kind kind) { view.SetKindChecked(kind, true); }

void MainModel::SetCheckAutoAdd(bool checked) {
  if (view.CheckAutoAdd == checked)
    return;
  view.CheckAutoAdd = checked;
  periodic.CheckAutoAddClick();
  view.Changed();
}

void MainModel::SetCheckPeriod(bool checked) {
  if (view.CheckPeriod == checked)
    return;
  view.CheckPeriod = checked;
  periodic.CheckPeriodClick();
  view.Changed();
}
