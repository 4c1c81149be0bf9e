/*
 * Moves the dialog's values between SettingsView and the settings file. Each load and each save
 * makes its own IniFile, which reads the file when made, so every operation starts from what is on
 * disk at that moment. Loading goes through the view's setters, which clamp numbers and
 * range-check indexes, and the radio setters keep one bound checked with its fields enabled. Saves
 * run inside Writing, which turns an AppError into a message to the user.
 */
#include "settings/SettingsDialog.h"

#include "base/AppError.h"
#include "base/ModalUi.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsView.h"

namespace {
// The section names used by both the load and the save paths, so what the save buttons write is
// what loading reads back.
const QString kConnection = QStringLiteral("Connection");
const QString kPeriod = QStringLiteral("Period");
} // namespace

void SettingsDialog::FormCreate() {
  LoadDialogSettings();
}

void SettingsDialog::LoadDialogSettings() {
  {
    // The braces end this accessor before LoadPeriodSettings makes its own, which reads the file
    // again.
    const IniFile ini(SettingsFile::Path());
    // Select turns an index outside the eight items into -1, so a stored 9 shows no port, while a
    // missing or non-numeric value gives the default 0, COM1.
    d_.ComboCom.Select(ini.ReadInteger(kConnection, QStringLiteral("ComNumber"), 0));
  }
  LoadPeriodSettings();
}

void SettingsDialog::LoadPeriodSettings() {
  const IniFile ini(SettingsFile::Path());
  SettingsView &d = d_;
  // Set clamps to the spin's limits: a stored 500 shows as 100, a stored 0 as 1.
  d.CSpinTimeInter.Set(ini.ReadInteger(kPeriod, QStringLiteral("TimeInterval"), 1));
  d.ComboTimeInt.Select(ini.ReadInteger(kPeriod, QStringLiteral("TimeIntervalType"), 1));
  // With both keys true, the later TypeTimeIzm line wins, because ClickRadioFullTime unchecks
  // RadioKolIzm. With both false, both buttons end unchecked and the fields keep whatever enabling
  // they had.
  SetRadioKolIzm(ini.ReadBool(kPeriod, QStringLiteral("TypeNumberIzm"), true));
  d.CSpinNumIzm.Set(ini.ReadInteger(kPeriod, QStringLiteral("NumberIzm"), 10));
  SetRadioFullTime(ini.ReadBool(kPeriod, QStringLiteral("TypeTimeIzm"), false));
  d.CSpinFullTime.Set(ini.ReadInteger(kPeriod, QStringLiteral("TimeIzm"), 1));
  // An index outside 0..2 becomes -1, which TimeUnitToMs turns into 1 ms.
  d.ComboFullTime.Select(ini.ReadInteger(kPeriod, QStringLiteral("TimeIzmType"), 1));
}

// Each Write call is on disk when it returns, so if the third write of a click fails, the first
// two stay saved.
template <typename F> void SettingsDialog::Writing(F write) {
  try {
    IniFile ini(SettingsFile::Path());
    write(ini);
  } catch (const AppError &e) {
    // Nothing in the dialog changes; the operator may try again.
    ui_.Error(e.Message());
  }
}

void SettingsDialog::ButSaveClick() {
  Writing([this](IniFile &ini) {
    // With no port selected the text is empty and the index -1, which on the next load again
    // selects nothing.
    ini.WriteString(kConnection, QStringLiteral("ComPort"), d_.ComboCom.Text());
    ini.WriteInteger(kConnection, QStringLiteral("ComNumber"), d_.ComboCom->index);
  });
}

void SettingsDialog::ButSavePerClick() {
  Writing([this](IniFile &ini) {
    const SettingsView &d = d_;
    ini.WriteInteger(kPeriod, QStringLiteral("TimeInterval"), d.CSpinTimeInter->value);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIntervalType"), d.ComboTimeInt->index);
    // The FlagFields are written as their bool values, the same way Params reads them.
    ini.WriteBool(kPeriod, QStringLiteral("TypeNumberIzm"), d.RadioKolIzm);
    ini.WriteInteger(kPeriod, QStringLiteral("NumberIzm"), d.CSpinNumIzm->value);
    ini.WriteBool(kPeriod, QStringLiteral("TypeTimeIzm"), d.RadioFullTime);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIzm"), d.CSpinFullTime->value);
    ini.WriteInteger(kPeriod, QStringLiteral("TimeIzmType"), d.ComboFullTime->index);
  });
}

void SettingsDialog::ButResetPerClick() {
  // Only the Period section is read back; the port choice stays as the operator left it.
  LoadPeriodSettings();
}

void SettingsDialog::RadioKolIzmClick() {
  d_.CSpinNumIzm.SetEnabled(true);
  d_.CSpinFullTime.SetEnabled(false);
  d_.ComboFullTime.SetEnabled(false);
}

void SettingsDialog::RadioFullTimeClick() {
  d_.CSpinNumIzm.SetEnabled(false);
  d_.CSpinFullTime.SetEnabled(true);
  d_.ComboFullTime.SetEnabled(true);
}

void SettingsDialog::ClickRadioKolIzm() {
  d_.RadioKolIzm.Set(true);
  d_.RadioFullTime.Set(false);
  RadioKolIzmClick();
}

void SettingsDialog::ClickRadioFullTime() {
  d_.RadioFullTime.Set(true);
  d_.RadioKolIzm.Set(false);
  RadioFullTimeClick();
}

// Only a change from unchecked to checked runs the click handler; a button already checked leaves
// the enabling as it is.
void SettingsDialog::SetRadioKolIzm(bool checked) {
  if (!checked) {
    d_.RadioKolIzm.Set(false);
  } else if (!d_.RadioKolIzm) {
    ClickRadioKolIzm();
  }
}

void SettingsDialog::SetRadioFullTime(bool checked) {
  if (!checked) {
    d_.RadioFullTime.Set(false);
  } else if (!d_.RadioFullTime) {
    ClickRadioFullTime();
  }
}

quint32 SettingsDialog::TimeUnitToMs(int value, int unitIndex) {
  return ::TimeUnitToMs(value, unitIndex);
}

quint32 TimeUnitToMs(int value, int unitIndex) {
  // Indexed by TimeUnit. For example, 5 with unit 1 gives 5 * 60000 = 300000 ms; 100 hours, the
  // spins' largest, gives 360000000, which fits in quint32.
  static const quint32 factors[] = {1000u, 60000u, 3600000u};
  if (unitIndex < 0 || unitIndex > 2)
    return 1;
  return static_cast<quint32>(value) * factors[unitIndex];
}
