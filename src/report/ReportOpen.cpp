// Opening a saved report: the file, the format check, the row after the last
// record and that record shown in the report group.
#include "app/AppError.h"
#include "app/MainModel.h"
#include "report/ReportLayout.h"
#include "report/Reports.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {
// The locale's long time format without its time zone part.
QString LongTimeFormat() {
  QString format = QLocale().timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
  return format.trimmed();
}
} // namespace

void Reports::OpenClick() {
  m_.view.Changed();
  const QString path = m_.ui.OpenFileDialog(ReportLayout::FileFilter());
  if (path.isEmpty())
    return;
  if (RepOpened)
    CloseReport();
  try {
    OpenReport(path);
  } catch (...) {
    m_.view.Changed(); // what the open set before it failed shows
    throw;
  }
  m_.view.Changed();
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
    m_.view.LabReportDate.text = QLocale().toString(age.date(), QLocale::ShortFormat);
    ExcelApp->WorkBooks()->Open(path, 0, false, 1);
    RepBook = ExcelApp->WorkBooks(1);
    m_.view.LabRepName.text = ReportLayout::BareFileName(path);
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
  Status(QStringLiteral("Отчет открыт"));
  RepHasFile = true;
  RepSaved = true;
  RepFileName = QFileInfo(path).absoluteFilePath();
  EnableAfterOpening();
  m_.view.Changed();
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

  const QString kind = text(3);
  MainView &v = m_.view;
  if (kind == QLatin1String("R+L"))
    v.LabRepRecType.text = QStringLiteral("Измерение R+L");
  else if (kind == QLatin1String("U"))
    v.LabRepRecType.text = QStringLiteral("Измерение U");
  else
    v.LabRepRecType.text = QStringLiteral("Измерение R");
  if (kind == QLatin1String("U")) {
    // A voltage row: the voltage in column 6, "В" in column 7, as the live display shows it.
    const QString value = text(6), unit = text(7);
    v.LabRepRecI.text.clear();
    v.LabRepRecI.visible = false;
    v.LabRepRecR.text = QStringLiteral("U = %1 %2").arg(value, unit);
    v.LabRepRecR.visible = true;
  } else {
    const QString current = text(4), currentUnit = text(5);
    v.LabRepRecI.text = QStringLiteral("I = %1 %2").arg(current, currentUnit);
    v.LabRepRecI.visible = true;
    const QString result = text(6), resultUnit = text(7);
    v.LabRepRecR.text = QStringLiteral("R = %1 %2").arg(result, resultUnit);
    v.LabRepRecR.visible = true;
  }
  v.LabRepRecDate.text = locale.toString(stamp.date(), QLocale::ShortFormat);
  v.LabRepRecTime.text = locale.toString(stamp.time(), LongTimeFormat());
}
