#pragma once
// Modal UI with real message boxes and file dialogs.
#include "base/ModalUi.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

class WidgetModalUi : public ModalUi {
public:
  void SetParent(QWidget *parent) { parent_ = parent; }

  Answer MessageBox(const QString &text, const QString &caption, Icon icon,
                    Buttons buttons) override;
  QString OpenFileDialog(const QString &filter) override;
  QString SaveFileDialog(const QString &filter, const QString &defaultExt) override;
  void ShowException(const QString &text) override;
  // A window-modal box opened with open(): it returns at once and deletes
  // itself when closed.
  void Notice(const QString &text, const QString &caption, Icon icon) override;

  // "Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*" -> the file dialog's filter list.
  static QStringList DialogFilters(const QString &filter);

private:
  QWidget *parent_ = nullptr;
  // The notices still up.
  QList<QPointer<QMessageBox>> notices_;
};
