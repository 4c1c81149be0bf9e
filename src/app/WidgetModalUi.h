#pragma once
// Modal UI with real message boxes and file dialogs.
#include "base/ModalUi.h"

#include <QStringList>

class QWidget;

class WidgetModalUi : public ModalUi {
public:
  void SetParent(QWidget *parent) { parent_ = parent; }

  Answer MessageBox(const QString &text, const QString &caption, Icon icon,
                    Buttons buttons) override;
  QString OpenFileDialog(const QString &filter) override;
  QString SaveFileDialog(const QString &filter, const QString &defaultExt) override;
  void ShowException(const QString &text) override;

  // "Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*" -> the file dialog's filter list.
  static QStringList DialogFilters(const QString &filter);

private:
  QWidget *parent_ = nullptr;
};
