/*
 * Implements ModalUi with Qt widgets. It covers blocking message boxes with Ok or Да/Нет, open and
 * save file dialogs whose filters are given as description|pattern pairs, and an error box titled
 * with the application name. It also shows non-blocking notices, which are tracked by QPointer so
 * that a text already on screen is not shown twice. Every window is parented to parent_.
 */
#include "app/WidgetModalUi.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::Icon BoxIcon(ModalUi::Icon icon) {
  switch (icon) {
  case ModalUi::Icon::Error:
    return QMessageBox::Critical;
  case ModalUi::Icon::Warning:
    return QMessageBox::Warning;
  case ModalUi::Icon::Information:
    break;
  }
  // Information, and any value the switch does not list, end here.
  return QMessageBox::Information;
}
} // namespace

ModalUi::Answer WidgetModalUi::MessageBox(const QString &text, const QString &caption, Icon icon,
                                          Buttons buttons) {
  QMessageBox box(parent_);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(BoxIcon(icon));
  if (buttons == Buttons::YesNo) {
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // Any way of closing other than "Да", such as "Нет" or the window's close button, gives No.
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
  }
  // Every Buttons value other than YesNo shows a single OK button and returns Ok.
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return Answer::Ok;
}

QStringList WidgetModalUi::DialogFilters(const QString &filter) {
  // Pairs of description and pattern; the description already names the patterns.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList result;
  // The condition i + 1 < size drops an unpaired last part. For example, "Excel|*.xls;*.xlsx"
  // gives "Excel (*.xls *.xlsx)", while "Excel (*.xls)|*.xls" is kept unchanged.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    if (!description.contains(QLatin1Char('(')))
      description += QStringLiteral(" (%1)").arg(QString(parts[i + 1]).replace(';', ' '));
    result << description;
  }
  return result;
}

QString WidgetModalUi::OpenFileDialog(const QString &filter) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile); // a missing file fails at the open itself
  dialog.setNameFilters(DialogFilters(filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return dialog.selectedFiles().constFirst();
}

QString WidgetModalUi::SaveFileDialog(const QString &filter, const QString &defaultExt) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog does not ask about replacing an existing file; an empty string means the dialog was
  // cancelled.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(defaultExt);
  dialog.setNameFilters(DialogFilters(filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return dialog.selectedFiles().constFirst();
}

void WidgetModalUi::ShowException(const QString &text) {
  QMessageBox box(parent_);
  box.setWindowTitle(QApplication::applicationName());
  box.setIcon(QMessageBox::Critical);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void WidgetModalUi::Notice(const QString &text, const QString &caption, Icon icon) {
  // Drops pointers to boxes that were already closed, since WA_DeleteOnClose deletes them and
  // QPointer then turns null.
  notices_.removeAll(nullptr);
  for (const QPointer<QMessageBox> &up : std::as_const(notices_))
    if (up->text() == text)
      return;
  auto *box = new QMessageBox(parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The box is window-modal over the parent, or application-modal when there is no parent.
  box->setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
  box->setWindowTitle(caption);
  box->setText(text);
  box->setIcon(BoxIcon(icon));
  box->setStandardButtons(QMessageBox::Ok);
  notices_ << box;
  // open returns at once, unlike exec, so the caller keeps running while the notice is shown.
  box->open();
}
