// Closing, saving, showing and printing the report, and the menu commands.
#include "report/Reports.h"

#include "app/AppError.h"
#include "app/MainModel.h"
#include "report/ReportLayout.h"

namespace {
QString ReasonOf(std::exception_ptr error) {
  const QString text = ExceptionText(error);
  return text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
}
} // namespace

void Reports::Status(const QString &text) {
  m_.view.StatusPanel[0] = text;
}

void Reports::ErrorBox(const QString &text) {
  m_.view.Changed();
  m_.ui.Error(text);
}

bool Reports::StartApplication() {
  try {
    auto app = m_.ExcelFactory();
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
  if (RepOpened)
    CloseReport();
  CreateReport();
  m_.view.Changed();
}

void Reports::SaveClick() {
  if (RepHasFile)
    SaveReport();
  else
    SaveReportAs();
  m_.view.Changed();
}

void Reports::SaveaSClick() {
  SaveReportAs();
  m_.view.Changed();
}

void Reports::CloseClick() {
  if (RepOpened)
    CloseReport();
  m_.view.Changed();
}

void Reports::CloseReport() {
  if (closing_)
    return; // a close is already under way; it finishes the job
  closing_ = true;
  if (!RepSaved) {
    m_.view.Changed();
    const ModalUi::Answer answer = m_.ui.MessageBox(
        QStringLiteral("Отчет не сохранен \n Сохранить?"), QStringLiteral("Предупреждение"),
        ModalUi::Icon::Warning, ModalUi::Buttons::YesNo);
    if (answer == ModalUi::Answer::Yes) {
      // A save that fails has shown why; the operator gets the save dialog again
      // until the report is saved or the dialog is cancelled.
      SaveResult result = RepHasFile ? SaveReport() : SaveReportAs();
      while (result == SaveResult::Failed)
        result = SaveReportAs();
    }
  }
  ShutDown();
  RepOpened = false;
  Status(QStringLiteral("Отчет закрыт"));
  ResetReportGroup();
  closing_ = false;
  m_.view.Changed();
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

void Reports::ResetReportGroup() {
  MainView &v = m_.view;
  const QString none = QStringLiteral("нет");
  v.LabRepName.text = none;
  v.LabReportDate.text = none;
  v.LabRepRecType.text = none;
  v.LabRepRecDate.text = none;
  v.LabRepRecTime.text = none;
  v.LabRepRecI.visible = false;
  v.LabRepRecR.visible = false;
  v.ButAddTek.enabled = false;
  v.ButAddPrev.enabled = false;
  v.ButShow.enabled = false;
  v.ButtonPrint.enabled = false;
  v.ButShow.caption = QStringLiteral("Просмотреть");
  RepShown = false;
}

void Reports::EnableAfterOpening() {
  MainView &v = m_.view;
  if (m_.cycle.TekRec.Valid)
    v.ButAddTek.enabled = true;
  if (m_.cycle.PrevRec.Valid)
    v.ButAddPrev.enabled = true;
  v.ButShow.enabled = true;
  v.ButtonPrint.enabled = true;
}

Reports::SaveResult Reports::SaveReport() {
  if (!RepOpened) {
    Status(QStringLiteral("Сначала откройте отчет"));
    return SaveResult::NotOpen;
  }
  try {
    if (!ExcelApp || !RepBook)
      throw AppError(QStringLiteral("Нет открытой книги"));
    ExcelApp->SetDisplayAlerts(false);
    RepBook->Save();
    Status(QStringLiteral("Отчет сохранен"));
    RepSaved = true;
    return SaveResult::Saved;
  } catch (...) {
    SaveFailed(RepFileName, ReasonOf(std::current_exception()));
    return SaveResult::Failed;
  }
}

Reports::SaveResult Reports::SaveReportAs() {
  if (!RepOpened) {
    Status(QStringLiteral("Сначала откройте отчет"));
    return SaveResult::NotOpen;
  }
  m_.view.Changed();
  const QString path =
      m_.ui.SaveFileDialog(ReportLayout::FileFilter(), ReportLayout::DefaultExtension());
  if (path.isEmpty())
    return SaveResult::Cancelled;
  if (!RepOpened)
    return SaveResult::NotOpen; // closed meanwhile (a failed automatic add)
  try {
    if (!ExcelApp || !RepBook)
      throw AppError(QStringLiteral("Нет открытой книги"));
    ExcelApp->SetDisplayAlerts(false);
    RepBook->SaveAs(path);
    Status(QStringLiteral("Отчет сохранен"));
    m_.view.LabRepName.text = ReportLayout::BareFileName(path);
    RepHasFile = true;
    RepSaved = true;
    RepFileName = path;
    return SaveResult::Saved;
  } catch (...) {
    SaveFailed(path, ReasonOf(std::current_exception()));
    return SaveResult::Failed;
  }
}

void Reports::SaveFailed(const QString &path, const QString &reason) {
  // The status must not keep reading "Отчет сохранен" from an earlier save.
  Status(QStringLiteral("Отчет не сохранен"));
  ErrorBox(QStringLiteral("Невозможно сохранить отчет в файл\n%1\n%2").arg(path, reason));
}

void Reports::ButShowClick() {
  if (!RepOpened) {
    Status(QStringLiteral("Сначала откройте отчет"));
    m_.view.Changed();
    return;
  }
  if (!ExcelApp)
    throw AppError(QStringLiteral("Нет открытой книги"));
  // Not guarded: a failure leaves the caption and RepShown as they were.
  const bool show = !RepShown;
  ExcelApp->SetVisible(show);
  m_.view.ButShow.caption = show ? QStringLiteral("Спрятать") : QStringLiteral("Просмотреть");
  RepShown = show;
  m_.view.Changed();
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
  m_.view.ButShow.caption = QStringLiteral("Просмотреть");
  m_.view.Changed();
}
