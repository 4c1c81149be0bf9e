// R7310: the program for the bench micro-ohmmeter 7310.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Version.h"
#include "app/WidgetModalUi.h"
#include "base/AppError.h"
#include "link/QtPortDevice.h"
#include "report/ReportPresenter.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsWindow.h"

#include <cstdio>

namespace {
void SetNames() {
  QCoreApplication::setApplicationName(QStringLiteral("r7310"));
  QCoreApplication::setApplicationVersion(QStringLiteral(R7310_VERSION));
}

// The command line is read with no window system at all: --help and --version
// need no display, and a wrong option ends the program before any window.
CommandLine ReadCommandLine(int argc, char *argv[]) {
  int n = argc;
  const QCoreApplication core(n, argv);
  SetNames();
  return CommandLine::Parse(QCoreApplication::arguments());
}
} // namespace

int main(int argc, char *argv[]) {
  const CommandLine cl = ReadCommandLine(argc, argv);
  if (!cl.run) {
    std::fputs(cl.out.toLocal8Bit().constData(), stdout);
    std::fputs(cl.err.toLocal8Bit().constData(), stderr);
    return cl.exitCode;
  }
  if (!cl.settings.isEmpty())
    SettingsFile::SetPath(cl.settings);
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
    model.PortOverride = cl.port;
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
