#pragma once
// The settings dialog "Настройка": the port choice with the device search and
// the connection check, and the parameters of periodic measurement. Created once
// at start, hidden; the menu item "Настройка" shows it modally.
#include "app/MainModel.h"

#include <QDialog>

class TFormSettings : public QDialog {
  Q_OBJECT
public:
  explicit TFormSettings(MainModel &model, QWidget *parent = nullptr);

  static constexpr int kClientWidth = 332;
  static constexpr int kClientHeight = 373;

public Q_SLOTS:
  void Render();

private:
  void FormCreate();

  MainModel &m_;
};
