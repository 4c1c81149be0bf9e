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
  if (RepOpened && !CloseReport())
    return; // the operator kept the report open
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
  journal.Start(QFileInfo(path).absoluteFilePath(), QDateTime::currentDateTime());
  RepOpened = true;
  RestoreLastRecord();
  RepHasFile = true;
  RepSaved = true;
  RepFileName = QFileInfo(path).absoluteFilePath();
  Q_EMIT opened();
}

qint32 Reports::FindNextRow(XlWorksheet &sheet) {
  // The row below the last one that holds anything in the report's columns:
  // a cell a user cleared in the middle of the records (column 1 included)
  // never makes the next records overwrite the ones after it.
  const int last = sheet.LastRow(1, ReportLayout::kColumns);
  return std::max(last + 1, ReportLayout::kFirstRecordRow);
}

void Reports::RestoreLastRecord() {
  if (RepNextRow <= ReportLayout::kFirstRecordRow)
    return;
  const qint32 row = RepNextRow - 1;
  auto cell = [&](int column) {
    RepCell = RepSheet->Cells(row, column);
    return RepCell->Value();
  };
  // Whatever the last row holds is shown as far as it can be read: a date or
  // a time that is none (a total line a user typed) shows as the cell's text.
  LastReportRecord last;
  const XlValue dateCell = cell(1);
  last.dateText = dateCell.ToText();
  last.date = QLocale().toDate(last.dateText, QLocale::ShortFormat);
  const XlValue timeCell = cell(2);
  last.timeText = timeCell.ToText();
  if (timeCell.GetKind() == XlValue::Kind::Number ||
      timeCell.GetKind() == XlValue::Kind::DateTime) {
    const double dayFraction = timeCell.NumberValue();
    if (std::isfinite(dayFraction) && std::fabs(dayFraction) <= 1e7) {
      const QDateTime stamp =
          QDateTime(last.date.isValid() ? last.date : QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
              .addMSecs(qint64(std::llround(dayFraction * 86400000.0)));
      last.time = stamp.time();
      if (last.date.isValid())
        last.date = stamp.date();
    }
  }
  last.kind = cell(3).ToText();
  if (last.kind == QLatin1String("U")) {
    // A voltage row: the voltage in column 6, "В" in column 7.
    last.value = cell(6).ToText();
    last.unit = cell(7).ToText();
  } else {
    last.current = cell(4).ToText();
    last.currentUnit = cell(5).ToText();
    last.value = cell(6).ToText();
    last.unit = cell(7).ToText();
  }
  Q_EMIT lastRecordRead(last);
}
