#include "app/MainModel.h"

#include "base/AppError.h"
#include "link/PortNames.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "xls/XlEngine.h"

MainModel::MainModel(ModalUi &ui_, Clock &clock_, PortFactory makePort)
    : ui(ui_), clock(clock_), link(std::move(makePort)), cycle(link, clock_), reports(ui_, clock_),
      periodic(clock_), settings(dialog, ui_), search(link),
      presenter_(view, dialog, ui_, {link, cycle, reports, periodic, search}) {
  reports.ExcelFactory = [this] { return XlEngine::CreateApplication(ExcelPresenter); };
  ReadTimer.setInterval(500);
  // The presenter subscribed first: the display follows a fact before the
  // report and the series act on it.
  Wire();
}

void MainModel::Wire() {
  connect(&ReadTimer, &QTimer::timeout, &cycle, &MeasurementCycle::ReadTimerTimer);
  // A finished measurement counts for the series; a whole result is added to
  // the report when automatic adding is ticked.
  connect(&cycle, &MeasurementCycle::measurementCompleted, &periodic, &Periodic::NextPeriodic);
  connect(&cycle, &MeasurementCycle::measurementAbandoned, &periodic,
          &Periodic::MeasurementAbandoned);
  connect(&cycle, &MeasurementCycle::resultReady, this, [this](const MeasurementRecord &rec) {
    if (view.CheckAutoAdd)
      reports.AddRecord(rec, RecordSource::Current, true);
  });
  connect(&cycle, &MeasurementCycle::ticked, this, [this] {
    if (periodic.PerActive)
      periodic.ShowPeriodicLeft();
  });
  connect(&periodic, &Periodic::startDue, this, [this] { cycle.RequestStart(); });
  connect(&cycle, &MeasurementCycle::contacted, this,
          [this] { LastSeenDevice = link.OpenedDevice; });
  // The instrument is only heard through the poll. When the port could not be
  // opened at start-up the poll never started: a port opened by the dialog
  // starts it.
  connect(&search, &DeviceSearch::portOpened, this, [this] {
    if (!ReadTimer.isActive())
      ReadTimer.start();
  });
}

MainModel::~MainModel() {
  ReadTimer.stop();
  search.TimerFind.stop();
}

void MainModel::FormCreate() {
  link.DevConnected = false;
  LoadMainSettings();
  link.PortOpened = link.OpenPort(link.PortName);
  if (link.PortOpened)
    ReadTimer.start();
}

bool MainModel::FormClose() {
  // The operator may keep an unsaved report open: the program then goes on.
  if (reports.RepOpened && !reports.CloseReport())
    return false;
  try {
    SaveMainSettings();
  } catch (const AppError &e) {
    // The port is still closed below: nothing else is lost.
    ui.Error(e.Message());
  }
  link.ClosePort();
  return true;
}

void MainModel::DescribePorts() {
  dialog.ComboComCaptions.Set(PortNames::DescribeForDialog(dialog.ComboCom->items, LastSeenDevice));
}

void MainModel::LoadMainSettings() {
  const IniFile ini(SettingsFile::Path());
  const QString main = QStringLiteral("Main");
  view.SetKindChecked(MeasureKind::R, ini.ReadBool(main, QStringLiteral("IzmR"), true));
  view.SetKindChecked(MeasureKind::RL, ini.ReadBool(main, QStringLiteral("IzmInd"), false));
  view.SetKindChecked(MeasureKind::U, ini.ReadBool(main, QStringLiteral("IzmU"), false));
  SetCheckPeriod(ini.ReadBool(main, QStringLiteral("Period"), false));
  link.PortName = ini.ReadString(QStringLiteral("Connection"), QStringLiteral("ComPort"),
                                 QStringLiteral("COM1"));
  if (!PortOverride.isEmpty())
    link.PortName = PortOverride;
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

void MainModel::ButtonStartClick() {
  if (view.CheckPeriod && !periodic.StartPeriodic(dialog.Params()))
    return; // no series without its time units; the status says so
  // With no kind checked the kind chosen last is started again.
  MeasureKind kind = cycle.StartKind;
  view.CheckedKind(&kind);
  cycle.RequestStart(kind);
}

void MainModel::RadioClicked(MeasureKind kind) {
  view.SetKindChecked(kind, true);
}

void MainModel::SetCheckAutoAdd(bool checked) {
  if (*view.CheckAutoAdd == checked)
    return;
  view.CheckAutoAdd.Set(checked);
  if (checked && !reports.RepOpened)
    view.SetStatus(0, QStringLiteral("Сначала откройте или создайте новый отчет"));
}

void MainModel::SetCheckPeriod(bool checked) {
  if (*view.CheckPeriod == checked)
    return;
  view.CheckPeriod.Set(checked);
  periodic.CheckPeriodClick();
}
