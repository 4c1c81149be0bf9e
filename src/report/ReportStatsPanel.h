#pragma once
// The statistics under the sheet window's tabs: for the resistances (R, R+L) and
// for the voltages (U), "Записей", "мин", "макс", "среднее", "СКО" and the spread
// in percent of the mean, each group in its own SI-prefixed unit; and the rows
// that could not be read, "пропущено N". Follows a ReportSeries live.
#include "report/ReportSeries.h"

#include <QStringList>
#include <QWidget>
#include <array>

class QLabel;

class ReportStatsPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kColumns = 6; // count, min, max, mean, standard deviation, spread

  explicit ReportStatsPanel(QWidget *parent = nullptr);

  // The series followed (null: none); it must outlive the panel or be unset first.
  void SetSeries(const ReportSeries *series);

  // What a group's line shows, column by column, and the skipped count's text.
  QStringList Texts(ValueGroup group) const;
  QString SkippedText() const;

private:
  void Render();

  const ReportSeries *series_ = nullptr;
  std::array<std::array<QLabel *, kColumns>, kValueGroups> cells_{};
  QLabel *skipped_;
};
