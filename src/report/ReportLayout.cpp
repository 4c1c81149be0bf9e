/*
 * Holds the report sheet's fixed layout as function-local statics, built on first use, whose
 * references stay valid to the end of the program. RowTexts turns a MeasurementRecord into the
 * seven cell texts. The unit functions map the three UnitScale codes to their texts.
 */
#include "report/ReportLayout.h"

#include "base/Clock.h"
#include "link/ValueText.h"

namespace ReportLayout {

const QString &SheetName() {
  static const QString name = QStringLiteral("Результат измерений");
  return name;
}

const QStringList &Headings() {
  static const QStringList headings{QStringLiteral("Дата"),        QStringLiteral("Время"),
                                    QStringLiteral("Тип"),         QStringLiteral("Ток"),
                                    QStringLiteral("Размерность"), QStringLiteral("Результат"),
                                    QStringLiteral("Размерность")};
  return headings;
}

const std::array<int, kColumns> &Widths() {
  // The widths and alignments are indexed by column number minus one, as the sheet set-up in
  // CreateReport does.
  static const std::array<int, kColumns> widths{10, 8, 5, 15, 12, 15, 12};
  return widths;
}

const std::array<int, kColumns> &Alignments() {
  static const std::array<int, kColumns> alignments{3, 3, 3, 4, 2, 4, 2};
  return alignments;
}

const QString &DateFormat() {
  static const QString format = QStringLiteral("ДД.ММ.ГГГГ");
  return format;
}

const QString &TimeFormat() {
  static const QString format = QStringLiteral("ЧЧ:ММ:СС");
  return format;
}

const QString &FileFilter() {
  static const QString filter = QStringLiteral("Файлы Excel (*.xls)|*.xls|Все файлы (*.*)|*.*");
  return filter;
}

const QString &DefaultExtension() {
  static const QString ext = QStringLiteral("xls");
  return ext;
}

std::array<QString, kColumns> RowTexts(const MeasurementRecord &rec) {
  std::array<QString, kColumns> t;
  t[0] = DateText(rec.Time);
  t[1] = TimeText(rec.Time);
  // The voltage is shown as an integer, and columns 4 and 5 stay empty.
  if (rec.Kind == MeasureKind::U) {
    t[2] = QStringLiteral("U");
    t[5] = QString::number(rec.U);
    t[6] = QStringLiteral("В");
  } else {
    // Any kind other than R or U is shown as "R+L", the same choice RecordTypeText makes.
    t[2] = rec.Kind == MeasureKind::R ? QStringLiteral("R") : QStringLiteral("R+L");
    t[3] = ValueText::Cut(rec.I);
    t[4] = CurrentUnitText(rec.IUnit);
    t[5] = ValueText::Cut(rec.R);
    t[6] = ResistanceUnitText(rec.RUnit);
  }
  return t;
}

QString RecordTypeText(MeasureKind kind) {
  switch (kind) {
  case MeasureKind::R:
    return QStringLiteral("Измерение R");
  case MeasureKind::U:
    return QStringLiteral("Измерение U");
  default:
    return QStringLiteral("Измерение R+L");
  }
}

QString BareFileName(const QString &path) {
  // When neither separator is present, lastIndexOf gives -1 and mid(0) returns the whole text. For
  // example, "C:\dir/b.xls" gives "b.xls".
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

} // namespace ReportLayout

QString ResistanceUnitText(UnitScale unit) {
  switch (unit) {
  case UnitScale::Micro:
    return QStringLiteral("мкОм");
  case UnitScale::Milli:
    return QStringLiteral("мОм");
  case UnitScale::Base:
    return QStringLiteral("Ом");
  // UnitScale codes other than Micro, Milli and Base fall through to "Error", as they do in
  // CurrentUnitText.
  default:
    return QStringLiteral("Error");
  }
}

QString CurrentUnitText(UnitScale unit) {
  switch (unit) {
  case UnitScale::Micro:
    return QStringLiteral("мкА");
  case UnitScale::Milli:
    return QStringLiteral("мА");
  case UnitScale::Base:
    return QStringLiteral("А");
  default:
    return QStringLiteral("Error");
  }
}
