#pragma once
// The report operations of the main window: create, add a record, open, save,
// save as, close, show or hide, print; and the report state they share.
//
// Every workbook call goes through the spreadsheet host (XlHost.h), created by
// MainModel::ExcelFactory. Failures of host calls are caught stage by stage as
// each operation says; what an operation does not catch (the rest of an open
// after its guarded stages, showing and printing) leaves the event handler as the
// host's XlError (or an AppError) and reaches the standard error box.
//
// The operations live in several files: Reports.cpp (close, save, show, print),
// ReportCreate.cpp, ReportAdd.cpp and ReportOpen.cpp.
#include "app/Clock.h"
#include "xls/XlHost.h"

#include <QString>
#include <memory>

class MainModel;

class Reports {
public:
  explicit Reports(MainModel &m) : m_(m) {}

  // A report workbook is open.
  bool RepOpened = false;
  // The open report has no change since it was last written to or read from its file.
  bool RepSaved = false;
  // The report has a file of its own, so a plain save saves in place.
  bool RepHasFile = false;
  // The sheet window is visible.
  bool RepShown = false;
  // The spreadsheet application, the report workbook, its first sheet and the
  // cell last addressed.
  std::shared_ptr<XlApplication> ExcelApp;
  std::shared_ptr<XlWorkbook> RepBook;
  std::shared_ptr<XlWorksheet> RepSheet;
  std::shared_ptr<XlCell> RepCell;
  // Sheet row (from 1) of the next record; 2 for an empty report.
  qint32 RepNextRow = 0;
  // When the open report was created (only its date is shown).
  SystemTime RepCreated;
  // The report's file (full name), once it has one: the file a plain save writes.
  QString RepFileName;

  // Menu "Отчет" and the report group.
  void Excel1Click();  // "Создать"
  void OpenClick();    // "Открыть"
  void SaveClick();    // "Сохранить"
  void SaveaSClick();  // "Сохранить как ..."
  void CloseClick();   // "Закрыть"
  void ButShowClick(); // "Просмотреть" / "Спрятать"
  void ButtonPrintClick();
  void ButAddTekClick() { AddRecord(1); }
  void ButAddPrevClick() { AddRecord(2); }

  void CreateReport();
  // Source 1 the current record, 2 the previous one. Does nothing without an open report.
  void AddRecord(int source);
  void OpenReport(const QString &path);
  qint32 FindNextRow(XlWorksheet &sheet);
  void RestoreLastRecord();

  enum class SaveResult { Saved, Failed, Cancelled, NotOpen };
  SaveResult SaveReport();
  SaveResult SaveReportAs();
  // Closes the open report, asking first whether to save unsaved changes. Never
  // fails and cannot be cancelled.
  void CloseReport();

  // The sheet window was closed with its own close box: the report counts as
  // hidden again, so "Просмотреть" shows it.
  void SheetWindowClosed();

private:
  void Status(const QString &text);
  // A failure that ends an operation: "Ошибка", error icon, OK.
  void ErrorBox(const QString &text);
  // Stage 1 of a create or an open: a fresh spreadsheet application in
  // ExcelApp. On failure shows the error box and returns false.
  bool StartApplication();
  void ShutDown();
  void ResetReportGroup();
  void EnableAfterOpening();
  void SaveFailed(const QString &path, const QString &reason);

  MainModel &m_;
  // A close is under way (its question or save dialog may be open): adds wait for it.
  bool closing_ = false;
};
