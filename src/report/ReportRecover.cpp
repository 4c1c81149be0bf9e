// Start-up: reports whose added records were never saved, recovered from their journals.
#include "base/AppError.h"
#include "base/ModalUi.h"
#include "report/Reports.h"
#include "xls/XlBookData.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
QString ReportName(const ReportJournal::Found &found) {
  if (!found.reportPath.isEmpty())
    return QFileInfo(found.reportPath).fileName();
  return QStringLiteral("новый отчет от %1")
      .arg(found.created.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}
} // namespace

void Reports::RecoverJournals() {
  const QList<ReportJournal::Found> pending = journal.Pending(QDateTime::currentDateTime());
  for (const ReportJournal::Found &found : pending) {
    // Runs before the window exists: what an open lets escape is shown here, and the
    // start goes on (the journal stays for the next start).
    try {
      Recover(found);
    } catch (...) {
      ui_.ShowException(ExceptionText(std::current_exception()));
    }
  }
}

void Reports::Recover(const ReportJournal::Found &found) {
  const ModalUi::Answer answer =
      ui_.MessageBox(QStringLiteral("Отчет «%1» не был сохранен. Восстановить добавленные записи "
                                    "(%2)?")
                         .arg(ReportName(found))
                         .arg(found.records.size()),
                     QStringLiteral("R7310"), ModalUi::Icon::Warning, ModalUi::Buttons::YesNo);
  if (answer != ModalUi::Answer::Yes) {
    ReportJournal::SetAsideFile(found.file);
    return;
  }
  // A report recovered before this one is closed first (asking to save it).
  if (RepOpened && !CloseReport())
    return; // kept open by the operator: this journal waits for the next start
  if (!found.reportPath.isEmpty() && QFileInfo(found.reportPath).isFile()) {
    OpenReport(found.reportPath);
    // A full report cannot take them: they go into a new one.
    if (RepOpened && RepNextRow > XlBookData::kMaxRows)
      CloseReport();
  }
  if (!RepOpened)
    CreateReport(); // it was new, or its file is gone or unreadable
  if (!RepOpened)
    return; // no workbook at all: the journal waits for the next start
  // Each record goes into the new journal before the old one goes.
  for (const MeasurementRecord &rec : found.records) {
    AddRecord(rec, RecordSource::Current, true);
    if (!RepOpened)
      break;
  }
  ReportJournal::RemoveFile(found.file);
  if (found.damagedLines > 0)
    ui_.MessageBox(QStringLiteral("В журнале отчета «%1» пропущены поврежденные строки (%2).")
                       .arg(ReportName(found))
                       .arg(found.damagedLines),
                   QStringLiteral("R7310"), ModalUi::Icon::Information, ModalUi::Buttons::Ok);
  if (RepOpened) {
    // The report group shows the last record as the sheet now holds it.
    try {
      RestoreLastRecord();
    } catch (...) {
    }
    Q_EMIT recovered();
  }
}
