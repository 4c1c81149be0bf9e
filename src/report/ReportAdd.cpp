// Adding a measurement record as the next row of the open report.
#include "base/AppError.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"

void Reports::AddRecord(const MeasurementRecord &rec, RecordSource source) {
  if (!RepOpened)
    return;
  RepSaved = false; // also when the writing below fails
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
