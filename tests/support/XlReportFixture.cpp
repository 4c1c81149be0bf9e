/*
 * Reproduces the report sheet through the host interface: a fixed sheet name and seven columns of
 * headings, widths and alignments, then rows written in the program's order. Function-local
 * statics give each table one instance, built on first use. Sample derives a whole row from an
 * index, so a test can write row i and later rebuild the same row to compare with what it reads
 * back.
 */
#include "support/XlReportFixture.h"

#include <QLocale>

namespace XlReportFixture {

const QString &SheetName() {
  static const QString name = QStringLiteral("Результат измерений");
  return name;
}

const QStringList &Headings() {
  static const QStringList h{QStringLiteral("Дата"),        QStringLiteral("Время"),
                             QStringLiteral("Тип"),         QStringLiteral("Ток"),
                             QStringLiteral("Размерность"), QStringLiteral("Результат"),
                             QStringLiteral("Размерность")};
  return h;
}

// Indexed 0 to 6 by column number minus one; callers stay within the seven columns.
const int *Widths() {
  static const int w[7] = {10, 8, 5, 15, 12, 15, 12};
  return w;
}

const int *Alignments() {
  static const int a[7] = {3, 3, 3, 4, 2, 4, 2};
  return a;
}

// book must point to a shared_ptr. It receives WorkBooks(1) rather than Add's result, so it is the
// first open workbook.
std::shared_ptr<XlWorksheet> LayOut(XlApplication &app, std::shared_ptr<XlWorkbook> *book) {
  app.SetSheetsInNewWorkbook(1);
  app.WorkBooks()->Add();
  *book = app.WorkBooks(1);
  auto sheet = (*book)->WorkSheets(1);
  sheet->SetName(SheetName());
  // Columns()->Item(c) is called twice per column, once for the width and once for the alignment.
  for (int c = 1; c <= 7; ++c) {
    sheet->Columns()->Item(c)->SetColumnWidth(Widths()[c - 1]);
    sheet->Columns()->Item(c)->SetHorizontalAlignment(Alignments()[c - 1]);
  }
  for (int c = 1; c <= 7; ++c)
    sheet->Cells(1, c)->SetValue(Headings()[c - 1]);
  return sheet;
}

void WriteRow(XlWorksheet &sheet, int row, const XlReportRow &r) {
  sheet.Cells(row, 6)->SetValue(r.result);
  sheet.Cells(row, 7)->SetValue(r.resultUnit);
  // U rows leave columns 4 and 5 unwritten, so they read back empty.
  if (r.kind != QLatin1String("U")) {
    sheet.Cells(row, 4)->SetValue(r.current);
    sheet.Cells(row, 5)->SetValue(r.currentUnit);
  }
  sheet.Cells(row, 3)->SetValue(r.kind);
  sheet.Cells(row, 1)->SetNumberFormat(QStringLiteral("ДД.ММ.ГГГГ"));
  sheet.Cells(row, 1)->SetValue(r.date);
  sheet.Cells(row, 2)->SetNumberFormat(QStringLiteral("ЧЧ:ММ:СС"));
  sheet.Cells(row, 2)->SetValue(r.time);
}

XlReportRow Sample(int i) {
  // Read from the default locale at each call, so i = 0 gives current "12,0" under ru_RU and
  // "12.0" under en_US.
  const QString sep = QLocale().decimalPoint();
  XlReportRow r;
  // i = 5 gives date 6.6.2026 and time 5:5:35, and since 5 % 3 = 2 it is a U row with result "5".
  r.date = QStringLiteral("%1.%2.2026").arg(1 + i % 28).arg(1 + i % 12);
  r.time = QStringLiteral("%1:%2:%3").arg(i % 24).arg(i % 60).arg((i * 7) % 60);
  switch (i % 3) {
  case 0:
    r.kind = QStringLiteral("R");
    r.current = QStringLiteral("12") + sep + QString::number(i % 10);
    r.currentUnit = QStringLiteral("мА");
    r.result = QStringLiteral("0") + sep + QString::number(1 + i % 9);
    r.resultUnit = QStringLiteral("мкОм");
    break;
  case 1:
    r.kind = QStringLiteral("R+L");
    r.current = QString::number(100 + i % 900);
    r.currentUnit = QStringLiteral("А");
    r.result = QStringLiteral("123") + sep; // a cut value text may end in the separator
    r.resultUnit = QStringLiteral("Ом");
    break;
  default:
    r.kind = QStringLiteral("U");
    r.result = QString::number(i % 1000);
    r.resultUnit = QStringLiteral("В");
    break;
  }
  return r;
}

} // namespace XlReportFixture
