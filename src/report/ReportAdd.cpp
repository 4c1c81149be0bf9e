// Adding a measurement record as the next row of the open report.
#include "app/AppError.h"
#include "app/MainModel.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"

void Reports::AddRecord(int source) {
  if (!RepOpened)
    return;
  RepSaved = false; // also when the writing below fails
  try {
    const MeasurementRecord rec = source == 1 ? m_.cycle.TekRec : m_.cycle.PrevRec;
    MainView &v = m_.view;
    const LabelState &labI = source == 1 ? v.LabTekI : v.LabPrevI;
    const LabelState &labR = source == 1 ? v.LabTekR : v.LabPrevR;
    const LabelState &labTime = source == 1 ? v.LabTekTime : v.LabPrevTime;
    v.LabRepRecType.text = ReportLayout::RecordTypeText(rec.Kind);
    v.LabRepRecI.text = labI.text;
    v.LabRepRecR.text = labR.text;
    v.LabRepRecTime.text = labTime.text;
    v.LabRepRecI.visible = labI.visible;
    v.LabRepRecR.visible = labR.visible;
    v.LabRepRecDate.text = DateText(rec.Time);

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
    if (rec.Kind != KindU) {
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
  m_.view.Changed();
}
