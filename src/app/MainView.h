#pragma once
// What the main window shows, as plain data. The presenter (MainPresenter)
// writes it from the subsystems' facts; the main window (TFormMain) renders it
// when it says it changed, and routes control events back. So the whole
// behaviour runs, and is tested, without a display.
#include "base/ViewData.h"
#include "link/MeasurementRecord.h"

#include <QString>
#include <array>

class MainView : public ViewData {
  Q_OBJECT
public:
  MainView();

  // Group "Последнее измерение"
  LabelField LabTekType{this, QStringLiteral("нет")};
  LabelField LabTekR{this, QString(), false};
  LabelField LabTekI{this, QString(), false};
  LabelField LabTekTime{this, QStringLiteral("нет")};
  ButtonField ButAddTek{this, QStringLiteral("Добавить в отчет")};

  // Group "Предыдущий измерение"
  LabelField LabPrevType{this, QStringLiteral("нет")};
  LabelField LabPrevR{this, QString(), false};
  LabelField LabPrevI{this, QString(), false};
  LabelField LabPrevTime{this, QStringLiteral("нет")};
  ButtonField ButAddPrev{this, QStringLiteral("Добавить в отчет")};

  // Group "Отчет"
  LabelField LabRepName{this, QStringLiteral("нет")};
  LabelField LabReportDate{this, QStringLiteral("нет")};
  LabelField LabRepRecType{this, QStringLiteral("нет")};
  LabelField LabRepRecR{this, QString(), false};
  LabelField LabRepRecI{this, QString(), false};
  LabelField LabRepRecDate{this, QStringLiteral("нет")};
  LabelField LabRepRecTime{this, QStringLiteral("нет")};
  ButtonField ButShow{this, QStringLiteral("Просмотреть")};
  ButtonField ButtonPrint{this, QStringLiteral("Распечатать")};

  // Group "Выбор измерения". The three kinds are one radio group; the group
  // can also show no choice (settings file with all three keys false).
  FlagField RadIzmR{this, true};
  FlagField RadIzmInd{this, false};
  FlagField RadIzmU{this, false};
  FlagField CheckAutoAdd{this, false};
  FlagField CheckPeriod{this, false};
  ButtonField ButtonStart{this, QStringLiteral("ИЗМЕРИТЬ")};
  LabelField LabPerOstel{this, QString(), false};

  // Status bar: 0 the last event, 1 the connection, 2 never written, 3 the serial number.
  std::array<TextField, 4> StatusPanel;

  const QString &Status(int panel) const { return *StatusPanel[static_cast<size_t>(panel)]; }
  void SetStatus(int panel, const QString &text) {
    StatusPanel[static_cast<size_t>(panel)].Set(text);
  }
  // Sets one kind as checked the way a radio button does: the others go off.
  // Setting a kind unchecked only unchecks that one.
  void SetKindChecked(MeasureKind kind, bool checked);
  // The checked kind, if any: R+L, then R, then U are asked in this order.
  bool CheckedKind(MeasureKind *kind) const;
};
