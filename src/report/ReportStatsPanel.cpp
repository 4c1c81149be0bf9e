/*
 * Lays out a grid of labels giving the count, min, max, mean, standard deviation and spread for
 * each value group, and refills it from a followed ReportSeries. The constructor builds a heading
 * row, one row per group with its caption in column 0, and a label for the skipped count.
 * SetSeries routes the series' updated signal to Render. Render formats each group's Stats into
 * the cells, and Texts and SkippedText read back what the labels last received.
 */
#include "report/ReportStatsPanel.h"

#include <QGridLayout>
#include <QLabel>

ReportStatsPanel::ReportStatsPanel(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ReportStats"));
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(2);
  const QStringList headings{QStringLiteral("Записей"), QStringLiteral("мин"),
                             QStringLiteral("макс"),    QStringLiteral("среднее"),
                             QStringLiteral("СКО"),     QStringLiteral("разброс")};
  for (int c = 0; c < kColumns; ++c) {
    auto *h = new QLabel(headings[c], this);
    h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(h, 0, c + 1);
  }
  const QStringList groups{QStringLiteral("Сопротивление (R, R+L)"),
                           QStringLiteral("Напряжение (U)")};
  for (int g = 0; g < kValueGroups; ++g) {
    grid->addWidget(new QLabel(groups[g], this), g + 1, 0);
    for (int c = 0; c < kColumns; ++c) {
      auto *cell = new QLabel(this);
      cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
      grid->addWidget(cell, g + 1, c + 1);
      // cells_ is indexed [group][column], and grid row g+1 holds group g; the captions only match
      // Render's rows while Resistance is 0 and Voltage is 1.
      cells_[size_t(g)][size_t(c)] = cell;
    }
  }
  skipped_ = new QLabel(this);
  skipped_->setObjectName(QStringLiteral("StatsSkipped"));
  // The skipped count sits in row 1, right of the last column. The stretch on the column after it
  // takes the spare width, so the number columns stay narrow.
  grid->addWidget(skipped_, 1, kColumns + 1);
  grid->setColumnStretch(kColumns + 2, 1);
  // With no series yet, every cell is filled from an empty ReportStats and the skipped label reads
  // 0.
  Render();
}

void ReportStatsPanel::SetSeries(const ReportSeries *series) {
  // The earlier series is disconnected first; otherwise its updated signal would keep refreshing
  // the panel alongside the new one.
  if (series_)
    disconnect(series_, nullptr, this, nullptr);
  series_ = series;
  if (series_)
    connect(series_, &ReportSeries::updated, this, &ReportStatsPanel::Render);
  Render();
}

void ReportStatsPanel::Render() {
  for (ValueGroup group : {ValueGroup::Resistance, ValueGroup::Voltage}) {
    // Without a series, a default ReportStats is formatted, so the cells are overwritten rather
    // than keeping the old series' figures.
    const ReportStats::Texts t =
        (series_ ? series_->Stats(group) : ReportStats()).Format(ReportRows::BaseUnit(group));
    // A value shown as "—" takes no unit; any other gets a space and the group's unit, so "12,6"
    // with unit "мОм" becomes "12,6 мОм".
    const auto withUnit = [&](const QString &v) {
      return v == QStringLiteral("—") ? v : v + u' ' + t.unit;
    };
    // Count and spread are shown without the unit.
    const std::array<QString, kColumns> texts{t.count,          withUnit(t.min),    withUnit(t.max),
                                              withUnit(t.mean), withUnit(t.stdDev), t.spread};
    for (int c = 0; c < kColumns; ++c)
      cells_[size_t(group)][size_t(c)]->setText(texts[size_t(c)]);
  }
  skipped_->setText(QStringLiteral("пропущено %1").arg(series_ ? series_->Skipped() : 0));
}

QStringList ReportStatsPanel::Texts(ValueGroup group) const {
  QStringList out;
  for (const QLabel *cell : cells_[size_t(group)])
    out << cell->text();
  return out;
}

QString ReportStatsPanel::SkippedText() const {
  return skipped_->text();
}
