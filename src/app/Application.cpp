/*
 * Catches any exception thrown while an event is delivered and shows its text through the ModalUi
 * set by SetModalUi. The event is then reported as unhandled; with no ModalUi set, nothing is
 * shown.
 */
#include "app/Application.h"

#include "base/AppError.h"
#include "base/ModalUi.h"

#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(ExceptionText(std::current_exception()));
  }
  return false;
}

void TApplication::ShowException(const QString &text) {
  if (ui_)
    ui_->ShowException(text);
}
