#pragma once
// The report operations: create, add a record, open, save,
// save as, close, show or hide, print; and the report state they share.
//
// Every workbook call goes through the spreadsheet host (XlHost.h), created by
// ExcelFactory. Failures of host calls are caught stage by stage as
// each operation says; what an operation does not catch (the rest of an open
// after its guarded stages, showing and printing) leaves the event handler as the
// host's XlError (or an AppError) and reaches the standard error box.
//
// The report takes the modal UI (its questions, file dialogs and error boxes)
// and the clock; what happened to the report is announced as signals, from
// which the presenter writes the report group of the main window.
//
// The operations live in several files: Reports.cpp (close, save, show, print),
// ReportCreate.cpp, ReportAdd.cpp, ReportOpen.cpp and ReportRecover.cpp.
#include "base/Clock.h"
#include "link/MeasurementRecord.h"
#include "report/ReportJournal.h"
#include "xls/XlHost.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>
#include <memory>

class ModalUi;

// The last record of an opened report, as its cells read.
struct LastReportRecord {
  QString kind;                 // column 3: "R", "R+L", "U" or what the cell holds
  QString current, currentUnit; // columns 4 and 5
  QString value, unit;          // columns 6 and 7: resistance or voltage
  QDate date;                   // invalid when column 1 holds no date
  QTime time;                   // invalid when column 2 holds no time
  QString dateText;             // columns 1 and 2 as the cells show them
  QString timeText;
};

class Reports : public QObject {
  Q_OBJECT
public:
  Reports(ModalUi &ui, Clock &clock) : ui_(ui), clock_(clock) {}

  // The spreadsheet host the report operations create ("Excel.Application"):
  // the embedded engine by default; tests put a double here.
  XlApplicationFactory ExcelFactory;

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
  // Every record added is kept here, on the disk, until the report is saved
  // (no journal until the wiring gives it a folder).
  ReportJournal journal;

  // Menu "Отчет" and the report group.
  void Excel1Click();  // "Создать"
  void OpenClick();    // "Открыть"
  void SaveClick();    // "Сохранить"
  void SaveaSClick();  // "Сохранить как ..."
  void CloseClick();   // "Закрыть"
  void ButShowClick(); // "Просмотреть" / "Спрятать"
  void ButtonPrintClick();

  void CreateReport();
  // Writes the record as the next row. Does nothing without an open report. An
  // automatic add (of a series, or a recovery) says a full sheet only once.
  void AddRecord(const MeasurementRecord &record, RecordSource source, bool automatic = false);
  void OpenReport(const QString &path);
  qint32 FindNextRow(XlWorksheet &sheet);
  void RestoreLastRecord();

  enum class SaveResult { Saved, Failed, Cancelled, NotOpen };
  SaveResult SaveReport();
  SaveResult SaveReportAs();
  // Closes the open report, asking first whether to save unsaved changes. A
  // failing workbook never stops it; only the operator can: "Да" to saving,
  // then cancelling the save dialog, keeps the report open (false).
  bool CloseReport();

  // Start-up: for each journal of a program that ended without saving its report,
  // asks whether to recover; "Да" opens that report again (or a new one) and adds
  // the records again with their own dates and times, "Нет" sets the journal aside.
  void RecoverJournals();

  // The sheet window was closed with its own close box: the report counts as
  // hidden again, so "Просмотреть" shows it.
  void SheetWindowClosed();

Q_SIGNALS:
  // A new report was created (at this time).
  void created(const SystemTime &when);
  // A file was opened: its full name and when it was last modified.
  void fileOpened(const QString &path, const QDate &modified);
  // The last record of the opened report, as far as it could be read.
  void lastRecordRead(const LastReportRecord &record);
  // An open completed: the report is open.
  void opened();
  // A record is being written as the next row.
  void recordAdding(const MeasurementRecord &record, RecordSource source);
  // The report was saved; under a new name when asNew.
  void saved(const QString &path, bool asNew);
  void saveFailed();
  // A command that needs an open report came without one.
  void notOpen();
  // The report was closed (whatever its workbook said).
  void closed();
  // The sheet window was shown or hidden.
  void shownChanged(bool shown);
  // A report was recovered from a journal (it is open and unsaved).
  void recovered();

private:
  // A failure that ends an operation: "Ошибка", error icon, OK.
  void ErrorBox(const QString &text);
  // Stage 1 of a create or an open: a fresh spreadsheet application in
  // ExcelApp. On failure shows the error box and returns false.
  bool StartApplication();
  void ShutDown();
  void SaveFailed(const QString &path, const QString &reason);
  // After a save refused for a read-only file, the save dialog again.
  void SaveElsewhereIfReadOnly(SaveResult result);
  // The record into the journal; a journal that cannot be written is said once.
  void JournalRecord(const MeasurementRecord &rec);
  // After a save the journal starts again, keeping only what the sheet could not take.
  void JournalSaved();
  // The sheet is full: the record stays in the journal, the operator is told.
  void SheetFull(const MeasurementRecord &rec, bool automatic);
  // One journal's question and recovery.
  void Recover(const ReportJournal::Found &found);

  ModalUi &ui_;
  Clock &clock_;
  // A close is under way (its question or save dialog may be open): adds wait for it.
  bool closing_ = false;
  // The last failed save was refused because its file is read-only.
  bool lastSaveReadOnly_ = false;
  // The journal's failure was said.
  bool journalFailSaid_ = false;
  // The full sheet was said to an automatic add (once per report).
  bool fullSaid_ = false;
  // Records a full sheet could not take: only the journal holds them.
  QList<MeasurementRecord> unsheeted_;
};
