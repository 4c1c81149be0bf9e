#pragma once
// The report sheet's layout: its name, its seven columns with widths, alignments
// and headings, the texts a record row holds, and the file dialogs' filter.
// Plain functions, no spreadsheet calls.
#include "link/MeasurementRecord.h"

#include <QString>
#include <QStringList>
#include <array>

namespace ReportLayout {

constexpr int kColumns = 7;
// Row 1 holds the headings; records start at row 2.
constexpr int kFirstRecordRow = 2;

const QString &SheetName(); // "Результат измерений"
const QStringList &Headings();
// Widths in the spreadsheet's character units, alignments as 2 left, 3 centre, 4 right.
const std::array<int, kColumns> &Widths();
const std::array<int, kColumns> &Alignments();

// Number formats of the date and time cells, in the localized form.
const QString &DateFormat(); // "ДД.ММ.ГГГГ"
const QString &TimeFormat(); // "ЧЧ:ММ:СС"

// "Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*" and the default extension "xls".
const QString &FileFilter();
const QString &DefaultExtension();

// The texts of one record row, columns 1 to 7; an empty text is a cell left untouched
// (columns 4 and 5 of a voltage row).
std::array<QString, kColumns> RowTexts(const MeasurementRecord &rec);

// The caption of the report group's last-record kind: "Измерение R", "Измерение R+L",
// "Измерение U".
QString RecordTypeText(MeasureKind kind);

// A full file name without its folder: everything up to the last "\" or "/" removed.
QString BareFileName(const QString &path);

} // namespace ReportLayout

// Unit texts of report cells (no leading blank): "мкОм"/"мкА", "мОм"/"мА",
// "Ом"/"А"; a code that is none of the three (a damaged record) "Error".
QString ResistanceUnitText(UnitScale unit);
QString CurrentUnitText(UnitScale unit);
