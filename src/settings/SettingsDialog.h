#pragma once
// The settings dialog's behaviour without widgets: loading its controls from the
// settings file at creation, the buttons that save the port and the periodic
// values or read the periodic values back, and the enabling of the periodic
// group. It works on the dialog's data (SettingsView); the dialog window
// (TFormSettings) only renders that data and routes its events here.
#include <QtGlobal>

class ModalUi;
class SettingsView;

class SettingsDialog {
public:
  SettingsDialog(SettingsView &dialog, ModalUi &ui) : d_(dialog), ui_(ui) {}

  // Runs once, when the dialog is created: LoadDialogSettings.
  void FormCreate();

  // The selected port (Connection/ComNumber), then the seven periodic values.
  void LoadDialogSettings();

  // "Сохранить настройку": the port's text and index. Nothing is reopened.
  void ButSaveClick();
  // "Сохранить": the seven periodic values, including both radio buttons.
  void ButSavePerClick();
  // "Сбросить изменения": the seven periodic values read back (or their defaults).
  void ButResetPerClick();

  // Enabling of the periodic group for the two bounds.
  void RadioKolIzmClick();
  void RadioFullTimeClick();

  // The operator clicked a radio button: it becomes the checked one.
  void ClickRadioKolIzm();
  void ClickRadioFullTime();

  // A value read from the file put into a radio button: set to checked when it
  // was not, it unchecks the other and runs its click handler; set to unchecked,
  // it only unchecks itself.
  void SetRadioKolIzm(bool checked);
  void SetRadioFullTime(bool checked);

  // A value in a time unit (0 seconds, 1 minutes, 2 hours) in milliseconds; any
  // other unit index (no item selected) gives 1 ms.
  static quint32 TimeUnitToMs(int value, int unitIndex);

private:
  void LoadPeriodSettings();
  // Runs one writing operation; a failure to write the file is told to the user.
  template <typename F> void Writing(F write);

  SettingsView &d_;
  ModalUi &ui_;
};
