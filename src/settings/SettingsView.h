#pragma once
// What the settings dialog shows, as plain data. Its controls are the live
// store of the port choice and of the periodic parameters: the periodic series
// takes them (Params) when it starts, saved or not. TFormSettings renders this
// and routes control events back.
#include "base/ViewData.h"
#include "settings/PeriodicParams.h"

#include <QStringList>

// An integer field with limits: whatever sets it, the value stays within them.
struct SpinState {
  int value = 1;
  int min = 1;
  int max = 1;
  bool enabled = true;
  bool operator==(const SpinState &o) const {
    return value == o.value && min == o.min && max == o.max && enabled == o.enabled;
  }
};

class SpinField : public Watched<SpinState> {
public:
  SpinField(ViewData *owner, int value, int min, int max, bool enabled = true)
      : Watched(owner, SpinState{value, min, max, enabled}) {}
  void Set(int v) {
    Edit([v](SpinState &s) { s.value = v < s.min ? s.min : (v > s.max ? s.max : v); });
  }
  void SetEnabled(bool enabled) {
    Edit([enabled](SpinState &s) { s.enabled = enabled; });
  }
};

// A drop-down list; index -1 means no item is selected (its text is then empty).
struct ComboState {
  QStringList items;
  int index = 0;
  bool enabled = true;
  bool operator==(const ComboState &o) const {
    return items == o.items && index == o.index && enabled == o.enabled;
  }
  QString Text() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
};

class ComboField : public Watched<ComboState> {
public:
  ComboField(ViewData *owner, const QStringList &items, int index, bool enabled = true)
      : Watched(owner, ComboState{items, index, enabled}) {}
  void Select(int i) {
    Edit([i](ComboState &s) { s.index = (i >= 0 && i < s.items.size()) ? i : -1; });
  }
  void SetEnabled(bool enabled) {
    Edit([enabled](ComboState &s) { s.enabled = enabled; });
  }
  void SetItems(const QStringList &items) {
    Edit([&items](ComboState &s) { s.items = items; });
  }
  QString Text() const { return (*this)->Text(); }
};

class SettingsView : public ViewData {
  Q_OBJECT
public:
  // Group "Настройка соединения"
  ComboField ComboCom{this,
                      {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                       QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                       QStringLiteral("COM7"), QStringLiteral("COM8")},
                      0};
  // What each port name is on this machine, one line per item of ComboCom,
  // for its list (empty: the names alone). The names are what is stored.
  Watched<QStringList> ComboComCaptions{this, {}};
  LabelField LabInformCon{this, QStringLiteral("Выберите порт")};
  LabelField LabSerNum{this, QString()};

  // Group "Периодические измерения"
  SpinField CSpinTimeInter{this, 1, 1, 100};
  ComboField ComboTimeInt{this, TimeUnits(), 1};
  FlagField RadioKolIzm{this, true};
  SpinField CSpinNumIzm{this, 1, 1, 1000};
  FlagField RadioFullTime{this, false};
  SpinField CSpinFullTime{this, 1, 1, 100, false};
  ComboField ComboFullTime{this, TimeUnits(), 1, false};

  static QStringList TimeUnits() {
    return {QStringLiteral("Секунд"), QStringLiteral("Минут"), QStringLiteral("Часов")};
  }

  // The periodic parameters as the controls hold them now.
  PeriodicParams Params() const {
    PeriodicParams p;
    p.Interval = CSpinTimeInter->value;
    p.IntervalUnit = ComboTimeInt->index;
    p.ByCount = RadioKolIzm;
    p.Count = CSpinNumIzm->value;
    p.FullTime = CSpinFullTime->value;
    p.FullTimeUnit = ComboFullTime->index;
    return p;
  }
};
