#pragma once
// What the settings dialog shows, as plain data. Its controls are the live store
// of the port choice and of the periodic parameters: the periodic series reads
// them when it starts, saved or not. TFormSettings renders this and routes
// control events back.
#include "app/MainView.h"

#include <QObject>
#include <QStringList>

// An integer field with limits: whatever sets it, the value stays within them.
struct SpinState {
  int value = 1;
  int min = 1;
  int max = 1;
  bool enabled = true;
  void Set(int v) { value = v < min ? min : (v > max ? max : v); }
};

// A drop-down list; index -1 means no item is selected (its text is then empty).
struct ComboState {
  QStringList items;
  int index = 0;
  bool enabled = true;
  void Select(int i) { index = (i >= 0 && i < items.size()) ? i : -1; }
  QString Text() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
};

class SettingsView : public QObject {
  Q_OBJECT
public:
  // Group "Настройка соединения"
  ComboState ComboCom{{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                       QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                       QStringLiteral("COM7"), QStringLiteral("COM8")},
                      0};
  LabelState LabInformCon{QStringLiteral("Выберите порт")};
  LabelState LabSerNum{QString()};

  // Group "Периодические измерения"
  SpinState CSpinTimeInter{1, 1, 100};
  ComboState ComboTimeInt{TimeUnits(), 1};
  bool RadioKolIzm = true;
  SpinState CSpinNumIzm{1, 1, 1000};
  bool RadioFullTime = false;
  SpinState CSpinFullTime{1, 1, 100, false};
  ComboState ComboFullTime{TimeUnits(), 1, false};

  static QStringList TimeUnits() {
    return {QStringLiteral("Секунд"), QStringLiteral("Минут"), QStringLiteral("Часов")};
  }

  void Changed() { Q_EMIT changed(); }

Q_SIGNALS:
  void changed();
};
