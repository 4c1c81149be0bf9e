// R7310: the program for the bench micro-ohmmeter 7310.
#include "app/AppError.h"
#include "app/Application.h"
#include "app/Conpc.h"
#include "app/WidgetModalUi.h"
#include "link/QtPortDevice.h"
#include "settings/Setting.h"

int main(int argc, char *argv[]) {
  TApplication app(argc, argv);
  WidgetModalUi ui;
  app.SetModalUi(&ui);
  try {
    // The title shown on the task bar; no display name, so the window caption stays as it is.
    QApplication::setApplicationName(QStringLiteral("R7310"));
    SystemClock clock;
    MainModel model(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    TFormMain FormMain(model);
    ui.SetParent(&FormMain);
    TFormSettings FormSettings(model, &FormMain);
    FormMain.SetSettingsForm(&FormSettings);
    FormMain.show();
    QApplication::exec();
    ui.SetParent(nullptr);
  } catch (...) {
    app.ShowException(ExceptionText(std::current_exception()));
  }
  return 0;
}
