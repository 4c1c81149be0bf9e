// Creating a new, empty report: the application, the workbook, the sheet layout.
#include "report/ReportLayout.h"
#include "report/Reports.h"

#include <QDateTime>

void Reports::CreateReport() {
  // Stage 1: the application.
  if (!StartApplication())
    return;
  // Stage 2: a workbook with a single sheet.
  try {
    ExcelApp->SetSheetsInNewWorkbook(1);
    ExcelApp->WorkBooks()->Add();
    RepBook = ExcelApp->WorkBooks(1);
  } catch (...) {
    ErrorBox(QStringLiteral("Ошибка открытия книги Microsoft Excel!"));
    return;
  }
  // Stage 3: the sheet's name, its columns and the headings.
  try {
    RepSheet = RepBook->WorkSheets(1);
    RepSheet->SetName(ReportLayout::SheetName());
    for (int c = 1; c <= ReportLayout::kColumns; ++c) {
      RepSheet->Columns()->Item(c)->SetColumnWidth(ReportLayout::Widths()[size_t(c - 1)]);
      RepSheet->Columns()->Item(c)->SetHorizontalAlignment(
          ReportLayout::Alignments()[size_t(c - 1)]);
    }
    for (int c = 1; c <= ReportLayout::kColumns; ++c) {
      RepCell = RepSheet->Cells(1, c);
      RepCell->SetValue(ReportLayout::Headings()[c - 1]);
    }
    RepNextRow = ReportLayout::kFirstRecordRow;
  } catch (...) {
    ErrorBox(QStringLiteral("Ошибка редактирования книги Excell"));
    return;
  }
  RepCreated = clock_.LocalTime();
  RepSaved = false;
  RepHasFile = false;
  RepFileName.clear();
  RepOpened = true;
  journal.Start(QString(), DateTimeOf(RepCreated));
  Q_EMIT created(RepCreated);
}
