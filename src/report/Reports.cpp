// Closing, saving, showing and printing the report, and the menu commands.
#include "report/Reports.h"

#include "base/AppError.h"
#include "base/ModalUi.h"
#include "report/ReportLayout.h"
#include "xls/XlFileReplace.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
QString ReasonOf(const std::exception_ptr &error) {
  const QString text = ExceptionText(error);
  return text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
}
} // namespace

void Reports::ErrorBox(const QString &text) {
  ui_.Error(text);
}

bool Reports::StartApplication() {
  try {
    if (!ExcelFactory)
      throw AppError(QStringLiteral("Приложение не создано"));
    auto app = ExcelFactory();
    if (!app)
      throw AppError(QStringLiteral("Приложение не создано"));
    ExcelApp = std::move(app);
  } catch (...) {
    ErrorBox(QStringLiteral("Невозможно открыть Microsoft Excel! Возможно этого приложения на "
                            "компьютере не установлено."));
    return false;
  }
  return true;
}

void Reports::Excel1Click() {
  if (RepOpened && !CloseReport())
    return; // the operator kept the report open
  CreateReport();
}

void Reports::SaveClick() {
  SaveElsewhereIfReadOnly(RepHasFile ? SaveReport() : SaveReportAs());
}

void Reports::SaveaSClick() {
  SaveElsewhereIfReadOnly(SaveReportAs());
}

void Reports::SaveElsewhereIfReadOnly(SaveResult result) {
  // A read-only file is refused (and said so): the save dialog lets the operator
  // pick another, until saved or cancelled.
  while (result == SaveResult::Failed && lastSaveReadOnly_)
    result = SaveReportAs();
}

void Reports::CloseClick() {
  if (RepOpened)
    CloseReport();
}

bool Reports::CloseReport() {
  if (closing_)
    return true; // a close is already under way; it finishes the job
  closing_ = true;
  bool keepAside = false;
  if (!RepSaved) {
    const ModalUi::Answer answer = ui_.MessageBox(QStringLiteral("Отчет не сохранен \n Сохранить?"),
                                                  QStringLiteral("Предупреждение"),
                                                  ModalUi::Icon::Warning, ModalUi::Buttons::YesNo);
    if (answer == ModalUi::Answer::Yes) {
      // A save that fails has shown why; the operator gets the save dialog again
      // until the report is saved or the dialog is cancelled.
      SaveResult result = RepHasFile ? SaveReport() : SaveReportAs();
      while (result == SaveResult::Failed)
        result = SaveReportAs();
      if (result == SaveResult::Cancelled) {
        // The operator wanted the records kept and then cancelled the save
        // dialog: the close is cancelled, the report stays open and unsaved.
        closing_ = false;
        return false;
      }
    }
    // "Нет": the records were not wanted now, but are kept aside for a while.
    keepAside = !RepSaved;
  }
  if (keepAside || !unsheeted_.isEmpty())
    journal.SetAside();
  else
    journal.Clear();
  unsheeted_.clear();
  fullSaid_ = false;
  ShutDown();
  RepOpened = false;
  RepShown = false;
  closing_ = false;
  Q_EMIT closed();
  return true;
}

void Reports::ShutDown() {
  try {
    if (!ExcelApp || !RepBook)
      throw AppError(QStringLiteral("Нет открытой книги"));
    ExcelApp->SetDisplayAlerts(false);
    RepBook->Close();
    ExcelApp->Quit();
    RepCell.reset();
    RepSheet.reset();
    RepBook.reset();
    ExcelApp.reset();
  } catch (...) {
    // Absorbed: the report group is reset all the same. A sheet window left
    // showing by the failed step is hidden, so that it matches the button.
    if (RepShown && ExcelApp) {
      try {
        ExcelApp->SetVisible(false);
      } catch (...) {
      }
    }
  }
}

Reports::SaveResult Reports::SaveReport() {
  if (!RepOpened) {
    Q_EMIT notOpen();
    return SaveResult::NotOpen;
  }
  try {
    if (!ExcelApp || !RepBook)
      throw AppError(QStringLiteral("Нет открытой книги"));
    ExcelApp->SetDisplayAlerts(false);
    RepBook->Save();
    RepSaved = true;
    JournalSaved();
    Q_EMIT saved(RepFileName, false);
    return SaveResult::Saved;
  } catch (...) {
    SaveFailed(RepFileName, ReasonOf(std::current_exception()));
    return SaveResult::Failed;
  }
}

Reports::SaveResult Reports::SaveReportAs() {
  if (!RepOpened) {
    Q_EMIT notOpen();
    return SaveResult::NotOpen;
  }
  const QString path =
      ui_.SaveFileDialog(ReportLayout::FileFilter(), ReportLayout::DefaultExtension());
  if (path.isEmpty())
    return SaveResult::Cancelled;
  if (!RepOpened)
    return SaveResult::NotOpen; // closed meanwhile (a failed automatic add)
  try {
    if (!ExcelApp || !RepBook)
      throw AppError(QStringLiteral("Нет открытой книги"));
    ExcelApp->SetDisplayAlerts(false);
    RepBook->SaveAs(path);
    RepHasFile = true;
    RepSaved = true;
    RepFileName = path;
    JournalSaved();
    Q_EMIT saved(path, true);
    return SaveResult::Saved;
  } catch (...) {
    SaveFailed(path, ReasonOf(std::current_exception()));
    return SaveResult::Failed;
  }
}

void Reports::JournalSaved() {
  journal.Start(QFileInfo(RepFileName).absoluteFilePath(), QDateTime::currentDateTime());
  for (const MeasurementRecord &rec : unsheeted_)
    journal.Append(rec);
}

void Reports::SaveFailed(const QString &path, const QString &reason) {
  lastSaveReadOnly_ = XlFileReplace::IsReadOnly(path);
  // The status must not keep reading "Отчет сохранен" from an earlier save.
  Q_EMIT saveFailed();
  ErrorBox(QStringLiteral("Невозможно сохранить отчет в файл\n%1\n%2").arg(path, reason));
}

void Reports::ButShowClick() {
  if (!RepOpened) {
    Q_EMIT notOpen();
    return;
  }
  if (!ExcelApp)
    throw AppError(QStringLiteral("Нет открытой книги"));
  // Not guarded: a failure leaves the caption and RepShown as they were.
  const bool show = !RepShown;
  ExcelApp->SetVisible(show);
  RepShown = show;
  Q_EMIT shownChanged(show);
}

void Reports::ButtonPrintClick() {
  if (!RepBook)
    throw AppError(QStringLiteral("Нет открытого отчета"));
  RepBook->PrintOut();
}

void Reports::SheetWindowClosed() {
  if (!RepShown)
    return;
  try {
    if (ExcelApp)
      ExcelApp->SetVisible(false);
  } catch (...) {
    // The window is gone already; only the button has to follow.
  }
  RepShown = false;
  Q_EMIT shownChanged(false);
}
