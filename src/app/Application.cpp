#include "app/Application.h"

#include "app/AppError.h"
#include "app/ModalUi.h"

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
