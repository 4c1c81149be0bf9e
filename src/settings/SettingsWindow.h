#pragma once
// The settings dialog "Настройка": the port choice with the device search and
// the connection check, and the parameters of periodic measurement. Created once
// at start, hidden; the menu item "Настройка" shows it modally, and its close box
// hides it again. It renders the dialog's data (SettingsView) and routes its
// control events to the dialog's logic (SettingsDialog) and to the two commands
// of the connection group, which the program wires to the device search.
#include "settings/SettingsDialog.h"
#include "settings/SettingsView.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SpinEdit;

class TFormSettings : public QDialog {
  Q_OBJECT
public:
  // What the dialog drives.
  struct Model {
    SettingsView &dialog;
    SettingsDialog &settings;
    std::function<void()> ButFindDevClick;
    std::function<void()> ButCheckConnectClick;
  };
  explicit TFormSettings(Model model, QWidget *parent = nullptr);

  static constexpr int kClientWidth = 332;
  static constexpr int kClientHeight = 373;

public Q_SLOTS:
  void Render();

  // Control events.
  void ButFindDevClick();
  void ButCheckConnectClick();
  void ButSaveClick();
  void ButSavePerClick();
  void ButResetPerClick();
  void RadioKolIzmClick();
  void RadioFullTimeClick();

private:
  void FormCreate();
  void BuildConnectionGroup();
  void BuildPeriodGroup();
  QPushButton *MakeButton(QWidget *parent, const char *name, int left, int top, int width,
                          int height, const QString &caption);
  QComboBox *MakeCombo(QWidget *parent, const char *name, int left, int top, int width,
                       const QStringList &items);
  SpinEdit *MakeSpin(QWidget *parent, const char *name, int left, int top, const SpinState &s);

  Model m_;

  QComboBox *ComboCom, *ComboTimeInt, *ComboFullTime;
  QPushButton *ButFindDev, *ButCheckConnect, *ButSave, *ButSavePer, *ButResetPer;
  QLabel *LabInformCon, *LabSerNum, *LabSerLet;
  SpinEdit *CSpinTimeInter, *CSpinNumIzm, *CSpinFullTime;
  QRadioButton *RadioKolIzm, *RadioFullTime;
};
