#include "settings/SettingsDialog.h"

#include "app/AppError.h"
#include "app/MainModel.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

namespace {
const QString kConnection = QStringLiteral("Connection");
const QString kPeriod = QStringLiteral("Period");
} // namespace

void SettingsDialog::FormCreate() {
  LoadDialogSettings();
}

void SettingsDialog::LoadDialogSettings() {
  {
    const IniFile ini(SettingsFile::Path());
    m_.dialog.ComboCom.Select(ini.ReadInteger(kConnection, QStringLiteral("ComNumber"), 0));
  }
  LoadPeriodSettings();
}

void SettingsDialog::LoadPeriodSettings() {
  const IniFile ini(SettingsFile::Path());
  SettingsView &d = m_.dialog;
  d.CSpinTimeInter.Set(ini.ReadInteger(kPeriod, QStringLiteral("TimeInterval"), 1));
  d.ComboTimeInt.Select(ini.ReadInteger(kPeriod, QStringLiteral("TimeIntervalType"), 1));
  SetRadioKolIzm(ini.ReadBool(kPeriod, QStringLiteral("TypeNumberIzm"), true));
  d.CSpinNumIzm.Set(ini.ReadInteger(kPeriod, QStringLiteral("NumberIzm"), 10));
  SetRadioFullTime(ini.ReadBool(kPeriod, QStringLiteral("TypeTimeIzm"), false));
  d.CSpinFullTime.Set(ini.ReadInteger(kPeriod, QStringLiteral("TimeIzm"), 1));
  d.ComboFullTime.Select(ini.ReadInteger(kPeriod, QStringLiteral("TimeIzmType"), 1));
  d.Changed();
}

template <typename F> void SettingsDialog::Writing(F write) {
  try {
    IniFile ini(SettingsFile::Path());
    write(ini);
  } catch (const AppError &e) {
    // Nothing in the dialog changes; the operator may try again.
    m_.ui.Error(e.Message());
  }
}

void SettingsDialog::ButSaveClick() {
  Writing([this](IniFile &ini) {
    ini.WriteString(kConnection, QStringLiteral("ComPort"), m_.dialog.ComboCom.Text());
    ini.WriteInteger(kConnection, QStringLiteral("ComNumber"), m_.dialog.ComboCom.index);
  });
}

void SettingsDialog::ButSavePerClick() {
  Writing([this](IniFile &ini) {
    const SettingsView &d = m_.dialog;
    ini.WriteInteger(kPeriod, QStringLiteral("TimeInterval"), d.CSpinTimeInter.value);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIntervalType"), d.ComboTimeInt.index);
    ini.WriteBool(kPeriod, QStringLiteral("TypeNumberIzm"), d.RadioKolIzm);
    ini.WriteInteger(kPeriod, QStringLiteral("NumberIzm"), d.CSpinNumIzm.value);
    ini.WriteBool(kPeriod, QStringLiteral("TypeTimeIzm"), d.RadioFullTime);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIzm"), d.CSpinFullTime.value);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIzmType"), d.ComboFullTime.index);
  });
}

void SettingsDialog::ButResetPerClick() {
  LoadPeriodSettings();
}

void SettingsDialog::RadioKolIzmClick() {
  m_.dialog.CSpinNumIzm.enabled = true;
  m_.dialog.CSpinFullTime.enabled = false;
  m_.dialog.ComboFullTime.enabled = false;
  m_.dialog.Changed();
}

void SettingsDialog::RadioFullTimeClick() {
  m_.dialog.CSpinNumIzm.enabled = false;
  m_.dialog.CSpinFullTime.enabled = true;
  m_.dialog.ComboFullTime.enabled = true;
  m_.dialog.Changed();
}

void SettingsDialog::ClickRadioKolIzm() {
  m_.dialog.RadioKolIzm = true;
  m_.dialog.RadioFullTime = false;
  RadioKolIzmClick();
}

void SettingsDialog::ClickRadioFullTime() {
  m_.dialog.RadioFullTime = true;
  m_.dialog.RadioKolIzm = false;
  RadioFullTimeClick();
}

void SettingsDialog::SetRadioKolIzm(bool checked) {
  if (!checked) {
    m_.dialog.RadioKolIzm = false;
  } else if (!m_.dialog.RadioKolIzm) {
    ClickRadioKolIzm();
  }
}

void SettingsDialog::SetRadioFullTime(bool checked) {
  if (!checked) {
    m_.dialog.RadioFullTime = false;
  } else if (!m_.dialog.RadioFullTime) {
    ClickRadioFullTime();
  }
}

quint32 SettingsDialog::TimeUnitToMs(int value, int unitIndex) {
  static const quint32 factors[] = {1000u, 60000u, 3600000u};
  if (unitIndex < 0 || unitIndex > 2)
    return 1;
  return static_cast<quint32>(value) * factors[unitIndex];
}
