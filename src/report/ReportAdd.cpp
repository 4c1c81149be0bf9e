// Adding a measurement record as the next row of the open report.
#include "base/AppError.h"
#include "base/ModalUi.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"
#include "xls/XlBookData.h"

void Reports::AddRecord(const MeasurementRecord &rec, RecordSource source, bool automatic) {
  if (!RepOpened)
    return;
  RepSaved = false; // also when the writing below fails
  // On the disk before anything else, so that no failure below can lose it.
  JournalRecord(rec);
  if (RepNextRow > XlBookData::kMaxRows) {
    SheetFull(rec, automatic);
    return;
  }
  try {
    Q_EMIT recordAdding(rec, source);
    const qint32 row = RepNextRow;
    RepNextRow = row + 1;
    if (!RepSheet)
      throw AppError(QStringLiteral("Нет листа отчета"));
    const auto texts = ReportLayout::RowTexts(rec);
    auto set = [&](int column) {
      RepSheet->Cells(row, column)->SetValue(texts[size_t(column - 1)]);
    };
    set(6);
    set(7);
    if (rec.Kind != MeasureKind::U) {
      set(4);
      set(5);
    }
    set(3);
    RepSheet->Cells(row, 1)->SetNumberFormat(ReportLayout::DateFormat());
    set(1);
    RepSheet->Cells(row, 2)->SetNumberFormat(ReportLayout::TimeFormat());
    set(2);
  } catch (...) {
    // The report is closed, but like any close of an unsaved report it asks
    // first, so the rows added so far can still be saved. A close already
    // under way (an add from the poll while its question is open) closes it.
    CloseReport();
    ErrorBox(QStringLiteral("Невозможно добавить запись в отчет"));
  }
}

void Reports::JournalRecord(const MeasurementRecord &rec) {
  if (journal.Append(rec) || journalFailSaid_)
    return;
  journalFailSaid_ = true;
  ui_.MessageBox(QStringLiteral("Журнал восстановления не записан: %1\nЗаписи добавляются в "
                                "отчет, но до его сохранения не защищены от сбоя.")
                     .arg(journal.Error()),
                 QStringLiteral("Предупреждение"), ModalUi::Icon::Warning, ModalUi::Buttons::Ok);
}

void Reports::SheetFull(const MeasurementRecord &rec, bool automatic) {
  // The report stays open and the reading on screen; the journal keeps the record.
  unsheeted_.append(rec);
  if (automatic && fullSaid_)
    return; // a series is told once, not at every measurement
  fullSaid_ = true;
  ErrorBox(
      QStringLiteral("Отчет заполнен: на листе нет места для новой записи. Создайте новый отчет."));
}
