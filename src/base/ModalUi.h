#pragma once
// The one seam for modal UI: message boxes, the save question, file dialogs and
// the standard error box. The program's windows use the widget implementation;
// tests plug in one that answers from a script and records what was asked.
// Nothing else in the program shows a modal box.
#include <QString>

class ModalUi {
public:
  enum class Icon { Error, Warning, Information };
  enum class Buttons { Ok, YesNo };
  enum class Answer { Ok, Yes, No };

  virtual ~ModalUi() = default;

  // A message box; returns the button pressed.
  virtual Answer MessageBox(const QString &text, const QString &caption, Icon icon,
                            Buttons buttons) = 0;
  // File dialogs. The filter is in the program's own form
  // ("Описание (*.xls)|*.xls|Все файлы (*.*)|*.*"). An empty result means cancelled.
  virtual QString OpenFileDialog(const QString &filter) = 0;
  virtual QString SaveFileDialog(const QString &filter, const QString &defaultExt) = 0;
  // The standard error box for an error that escaped an event handler.
  virtual void ShowException(const QString &text) = 0;
  // A box with an OK button that does not wait: the program goes on behind it
  // (the polls, a series, a reconnection) and the operator finds it on coming
  // back. While a box with the same text is still up, no second one opens.
  virtual void Notice(const QString &text, const QString &caption, Icon icon) = 0;

  // The common case: a failure that ends an operation ("Ошибка", error icon, OK).
  void Error(const QString &text) {
    MessageBox(text, QStringLiteral("Ошибка"), Icon::Error, Buttons::Ok);
  }
};
