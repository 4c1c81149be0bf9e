#include "report/ReportLayout.h"

#include "app/Clock.h"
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
  if (rec.Kind == KindU) {
    t[2] = QStringLiteral("U");
    t[5] = QString::number(rec.U);
    t[6] = QStringLiteral("В");
  } else {
    t[2] = rec.Kind == KindR ? QStringLiteral("R") : QStringLiteral("R+L");
    t[3] = ValueText::Cut(rec.I);
    t[4] = CurrentUnitText(rec.IUnit);
    t[5] = ValueText::Cut(rec.R);
    t[6] = ResistanceUnitText(rec.RUnit);
  }
  return t;
}

QString RecordTypeText(quint8 kind) {
  switch (kind) {
  case KindR:
    return QStringLiteral("Измерение R");
  case KindU:
    return QStringLiteral("Измерение U");
  default:
    return QStringLiteral("Измерение R+L");
  }
}

QString BareFileName(const QString &path) {
  const qsizetype cut =
      std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

} // namespace ReportLayout

QString ResistanceUnitText(quint8 unit) {
  switch (unit) {
  case 0:
    return QStringLiteral("мкОм");
  case 1:
    return QStringLiteral("мОм");
  case 2:
    return QStringLiteral("Ом");
  default:
    return QStringLiteral("Error");
  }
}

QString CurrentUnitText(quint8 unit) {
  switch (unit) {
  case 0:
    return QStringLiteral("мкА");
  case 1:
    return QStringLiteral("мА");
  case 2:
    return QStringLiteral("А");
  default:
    return QStringLiteral("Error");
  }
}
