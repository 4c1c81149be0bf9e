// R7310: the program for the bench micro-ohmmeter 7310.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Version.h"
#include "app/WidgetModalUi.h"
#include "base/AppError.h"
#include "link/QtPortDevice.h"
#include "report/ReportPresenter.h"
#include "settings/SettingsWindow.h"

int main(int argc, char *argv[]) {
  TApplication app(argc, argv);
  WidgetModalUi ui;
  app.SetModalUi(&ui);
  try {
    // The title shown on the task bar; no display name, so the window caption stays as it is.
    QApplication::setApplicationName(QStringLiteral("R7310"));
    QApplication::setApplicationVersion(QStringLiteral(R7310_VERSION));
    SystemClock clock;
    // The report's sheet window and printer; it outlives the model that shows through it.
    auto presenter = std::make_shared<ReportPresenter>(ui);
    MainModel model(ui, clock, [] { return std::make_unique<QtPortDevice>(); });
    model.ExcelPresenter = presenter;
    // Reports a crash left unsaved are offered back before anything else.
    model.reports.journal.SetFolder(ReportJournal::DefaultFolder());
    model.reports.RecoverJournals();
    QObject::connect(presenter.get(), &ReportPresenter::sheetWindowClosed, &model,
                     [&model] { model.reports.SheetWindowClosed(); });
    TFormMain FormMain(model);
    ui.SetParent(&FormMain);
    TFormSettings FormSettings(SettingsWindowModel(model), &FormMain);
    FormMain.SetSettingsForm(&FormSettings);
    FormMain.show();
    QApplication::exec();
    ui.SetParent(nullptr);
  } catch (...) {
    app.ShowException(ExceptionText(std::current_exception()));
  }
  return 0;
}
