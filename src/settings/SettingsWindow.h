#pragma once
// The settings dialog "Настройка": the port choice with the device search and
// the connection check, and the parameters of periodic measurement. Created once
// at start, hidden; the menu item "Настройка" shows it modally, and its close box
// hides it again. It renders MainModel::dialog and routes its control events to
// MainModel::settings and MainModel::search.
#include "app/MainModel.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SpinEdit;

class TFormSettings : public QDialog {
  Q_OBJECT
public:
  explicit TFormSettings(MainModel &model, QWidget *parent = nullptr);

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

  MainModel &m_;

  QComboBox *ComboCom, *ComboTimeInt, *ComboFullTime;
  QPushButton *ButFindDev, *ButCheckConnect, *ButSave, *ButSavePer, *ButResetPer;
  QLabel *LabInformCon, *LabSerNum, *LabSerLet;
  SpinEdit *CSpinTimeInter, *CSpinNumIzm, *CSpinFullTime;
  QRadioButton *RadioKolIzm, *RadioFullTime;
};
