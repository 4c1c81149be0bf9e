#pragma once
// Modal UI for tests: answers from a script and records everything asked.
#include "base/ModalUi.h"

#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

class ScriptedModalUi : public ModalUi {
public:
  struct Box {
    QString text;
    QString caption;
    Icon icon;
    Buttons buttons;
  };

  // Answers to questions (Yes/No boxes), in order; Yes when the script runs out.
  QQueue<Answer> answers;
  // File names the dialogs return, in order; empty (cancelled) when it runs out.
  QQueue<QString> files;
  // Runs inside each box, while it is "open" (e.g. to let timers fire meanwhile).
  std::function<void(const Box &)> whileOpen;

  QList<Box> boxes;
  QStringList openFilters;
  QStringList saveFilters;
  QStringList saveDefaultExts;
  QStringList exceptions;

  Answer MessageBox(const QString &text, const QString &caption, Icon icon,
                    Buttons buttons) override;
  QString OpenFileDialog(const QString &filter) override;
  QString SaveFileDialog(const QString &filter, const QString &defaultExt) override;
  void ShowException(const QString &text) override { exceptions << text; }
  // Recorded in boxes as an OK box (whileOpen does not run: nothing waits for
  // it). It stays "up" until CloseNotices(); the same text meanwhile is not shown again.
  void Notice(const QString &text, const QString &caption, Icon icon) override;
  void CloseNotices() { openNotices.clear(); }
  QStringList openNotices;

  QStringList Texts() const;
};
