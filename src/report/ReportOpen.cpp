// Opening a saved report: the file, the format check, the row after the last
// record and that record shown in the report group.
#include "base/AppError.h"
#include "base/ModalUi.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

void Reports::OpenClick() {
  const QString path = ui_.OpenFileDialog(ReportLayout::FileFilter());
  if (path.isEmpty())
    return;
  if (RepOpened)
    CloseReport();
  OpenReport(path);
}

void Reports::OpenReport(const QString &path) {
  // Stage 1: a fresh application.
  if (!StartApplication())
    return;
  // Stage 2: the file.
  try {
    const QFileInfo info(path);
    const QDateTime age = info.exists() ? info.lastModified() : QDateTime();
    if (!age.isValid())
      throw AppError(QStringLiteral("Нет файла %1").arg(path));
    ExcelApp->WorkBooks()->Open(path, 0, false, 1);
    RepBook = ExcelApp->WorkBooks(1);
    Q_EMIT fileOpened(path, age.date());
  } catch (...) {
    RepSaved = true;
    CloseReport();
    ErrorBox(QStringLiteral("Невозможно открыть Файл"));
    return;
  }
  // Stage 3: the format check is that the workbook has a first sheet.
  try {
    RepSheet = RepBook->WorkSheets(1);
  } catch (...) {
    RepSaved = true;
    CloseReport();
    ErrorBox(QStringLiteral("Неправильный формат файла "));
    return;
  }
  // Not guarded: a failure from here on reaches the standard error box.
  RepNextRow = FindNextRow(*RepSheet);
  RepOpened = true;
  RestoreLastRecord();
  RepHasFile = true;
  RepSaved = true;
  RepFileName = QFileInfo(path).absoluteFilePath();
  Q_EMIT opened();
}

qint32 Reports::FindNextRow(XlWorksheet &sheet) {
  // Column 1 decides: the first empty cell below the headings.
  for (qint32 row = ReportLayout::kFirstRecordRow;; ++row) {
    RepCell = sheet.Cells(row, 1);
    if (RepCell->Value().ToText().isEmpty())
      return row;
  }
}

void Reports::RestoreLastRecord() {
  if (RepNextRow <= ReportLayout::kFirstRecordRow)
    return;
  const qint32 row = RepNextRow - 1;
  auto text = [&](int column) {
    RepCell = RepSheet->Cells(row, column);
    return RepCell->Value().ToText();
  };
  const QLocale locale;
  const QString dateText = text(1);
  const QDate date = locale.toDate(dateText, QLocale::ShortFormat);
  if (!date.isValid())
    throw AppError(QStringLiteral("Строка %1: «%2» не является датой").arg(row).arg(dateText));
  RepCell = RepSheet->Cells(row, 2);
  const double dayFraction = RepCell->Value().ToNumber();
  if (!std::isfinite(dayFraction) || std::fabs(dayFraction) > 1e7)
    throw AppError(QStringLiteral("Строка %1: недопустимое время").arg(row));
  const QDateTime stamp = QDateTime(date, QTime(0, 0), Qt::UTC)
                              .addMSecs(qint64(std::llround(dayFraction * 86400000.0)));

  LastReportRecord last;
  last.kind = text(3);
  if (last.kind == QLatin1String("U")) {
    // A voltage row: the voltage in column 6, "В" in column 7.
    last.value = text(6);
    last.unit = text(7);
  } else {
    last.current = text(4);
    last.currentUnit = text(5);
    last.value = text(6);
    last.unit = text(7);
  }
  last.date = stamp.date();
  last.time = stamp.time();
  Q_EMIT lastRecordRead(last);
}
