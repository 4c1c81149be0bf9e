#pragma once
// The application object. Errors that escape an event handler (a window, menu,
// button or timer event) end up here, in notify(), and are shown in the standard
// error box with their text; the program goes on with the next event.
#include <QApplication>

class ModalUi;

class TApplication : public QApplication {
public:
  TApplication(int &argc, char **argv);
  void SetModalUi(ModalUi *ui) { ui_ = ui; }
  bool notify(QObject *receiver, QEvent *event) override;

  // The standard error box for an error's text.
  void ShowException(const QString &text);

private:
  ModalUi *ui_ = nullptr;
};
