#pragma once
// What the main window shows, as plain data. The subsystems write it; the main
// window (TFormMain) only renders it and routes control events back. So the
// whole behaviour runs, and is tested, without a display.
#include <QObject>
#include <QString>
#include <array>

struct LabelState {
  QString text;
  bool visible = true;
};

struct ButtonState {
  QString caption;
  bool enabled = false;
};

class MainView : public QObject {
  Q_OBJECT
public:
  // Group "Последнее измерение"
  LabelState LabTekType{QStringLiteral("нет")};
  LabelState LabTekR{QString(), false};
  LabelState LabTekI{QString(), false};
  LabelState LabTekTime{QStringLiteral("нет")};
  ButtonState ButAddTek{QStringLiteral("Добавить в отчет")};

  // Group "Предыдущий измерение"
  LabelState LabPrevType{QStringLiteral("нет")};
  LabelState LabPrevR{QString(), false};
  LabelState LabPrevI{QString(), false};
  LabelState LabPrevTime{QStringLiteral("нет")};
  ButtonState ButAddPrev{QStringLiteral("Добавить в отчет")};

  // Group "Отчет"
  LabelState LabRepName{QStringLiteral("нет")};
  LabelState LabReportDate{QStringLiteral("нет")};
  LabelState LabRepRecType{QStringLiteral("нет")};
  LabelState LabRepRecR{QString(), false};
  LabelState LabRepRecI{QString(), false};
  LabelState LabRepRecDate{QStringLiteral("нет")};
  LabelState LabRepRecTime{QStringLiteral("нет")};
  ButtonState ButShow{QStringLiteral("Просмотреть")};
  ButtonState ButtonPrint{QStringLiteral("Распечатать")};

  // Group "Выбор измерения". The three kinds are one radio group; the group
  // can also show no choice (settings file with all three keys false).
  bool RadIzmR = true;
  bool RadIzmInd = false;
  bool RadIzmU = false;
  bool CheckAutoAdd = false;
  bool CheckPeriod = false;
  ButtonState ButtonStart{QStringLiteral("ИЗМЕРИТЬ")};
  LabelState LabPerOstel{QString(), false};

  // Status bar: 0 the last event, 1 the connection, 2 never written, 3 the serial number.
  std::array<QString, 4> StatusPanel{QStringLiteral("Подключите прибор"),
                                     QStringLiteral("Отключ"), QString(), QString()};

  void SetStatus(int panel, const QString &text) {
    StatusPanel[static_cast<size_t>(panel)] = text;
    Changed();
  }
  // Sets one kind as checked the way a radio button does: the others go off.
  // Setting a kind unchecked only unchecks that one.
  enum Kind { KindR, KindInd, KindU };
  void SetKindChecked(Kind kind, bool checked);

  // Tells the window to render. Called after every change that should show.
  void Changed() { Q_EMIT changed(); }

Q_SIGNALS:
  void changed();
};
