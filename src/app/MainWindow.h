#pragma once
// The main window: the measurement groups, the report group, the choice of
// measurement, the menu and the status bar. It builds the controls, renders
// what MainModel's view holds, and binds every control event to its handler.
#include "app/MainModel.h"
#include "settings/SettingsWindow.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QDialog;

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  // Creating the window runs FormCreate: settings read, port opened, poll started.
  explicit TFormMain(MainModel &model, QWidget *parent = nullptr);

  void SetSettingsForm(QDialog *form) { FormSettings = form; }
  MainModel &Model() { return m_; }

  // Refuses every new size: the window is not resizable.
  bool FormCanResize(int newWidth, int newHeight) const;

  static constexpr int kClientWidth = 675;
  static constexpr int kClientHeight = 495;

public Q_SLOTS:
  void Render();

  // Control events.
  void Excel1Click();
  void OpenClick();
  void SaveClick();
  void SaveaSClick();
  void CloseClick();
  void NatroykaClick();
  void ButAddTekClick();
  void ButAddPrevClick();
  void ButShowClick();
  void ButtonPrintClick();
  void ButtonStartClick();
  void CheckAutoAddClick();
  void CheckPeriodClick();
  void N11Click();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void FormCreate();
  bool FormClose();
  void BuildControls();
  void BuildMenu();
  QPushButton *MakeButton(QWidget *parent, const char *name, int left, int top, int width,
                          int height, const QString &caption);

  MainModel &m_;
  QDialog *FormSettings = nullptr;

  QWidget *client_ = nullptr;
  QLabel *LabTekType, *LabTekR, *LabTekI, *LabTekTime;
  QLabel *LabPrevType, *LabPrevR, *LabPrevI, *LabPrevTime;
  QLabel *LabRepName, *LabReportDate, *LabRepRecType, *LabRepRecR, *LabRepRecI, *LabRepRecDate,
      *LabRepRecTime;
  QLabel *LabPerOstel;
  QPushButton *ButAddTek, *ButAddPrev, *ButShow, *ButtonPrint, *ButtonStart;
  QRadioButton *RadIzmR, *RadIzmInd, *RadIzmU;
  QCheckBox *CheckAutoAdd, *CheckPeriod;
  QLabel *StatusPanels[4];
};

// The settings dialog's part of the program.
TFormSettings::Model SettingsWindowModel(MainModel &model);
