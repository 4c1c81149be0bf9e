// The sheet window with a full report (65,536 rows: the headings and 65,535
// records, mostly R with every tenth a U): how long its table model, its series
// and statistics, and its chart take to appear, and what one more record costs
// the series, the statistics and the chart once they are up. Run by hand:
//   build/bench/report_bench
#include "report/ReportChart.h"
#include "report/ReportSeries.h"
#include "report/ReportSheetModel.h"
#include "report/ReportStatsPanel.h"
#include "report/SheetWindow.h"
#include "support/ScriptedModalUi.h"

#include <QApplication>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

// Record `i` as the program types it: a reading every 10 s from 05.03.2026 08:00.
void WriteRecord(XlBookData &book, int row, int i) {
  const double day = XlValue::SerialFromDate(QDate(2026, 3, 5)) + 8.0 / 24 + i * 10.0 / 86400;
  const bool voltage = i % 10 == 9;
  const double value = voltage ? 11 + i % 3 : 12.5 + (i % 17) * 0.05;
  book.SetCellValue(1, row, 6, XlValue::Number(value));
  book.SetCellValue(1, row, 7,
                    XlValue::Text(voltage ? QStringLiteral("В") : QStringLiteral("мОм")));
  if (!voltage) {
    book.SetCellValue(1, row, 4, XlValue::Number(2));
    book.SetCellValue(1, row, 5, XlValue::Text(QStringLiteral("мА")));
  }
  book.SetCellValue(1, row, 3, XlValue::Text(voltage ? QStringLiteral("U") : QStringLiteral("R")));
  book.SetCellValue(1, row, 1, XlValue::DateTime(std::floor(day)));
  book.SetCellValue(1, row, 2, XlValue::DateTime(day - std::floor(day)));
}

std::shared_ptr<XlBookData> FullReport(int rows = XlBookData::kMaxRows) {
  auto book = std::make_shared<XlBookData>();
  book->AddSheet(QStringLiteral("Результат измерений"));
  for (int c = 1; c <= 7; ++c)
    book->SetCellValue(1, 1, c, XlValue::Text(QStringLiteral("Заголовок")));
  for (int row = 2; row <= rows; ++row)
    WriteRecord(*book, row, row - 2);
  return book;
}

// Paints a widget once, as the screen would.
void Paint(QWidget &w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  w.render(&painter);
}

// The table tab: the model over the sheet and the view's first paint.
void BM_TableModel65536(benchmark::State &state) {
  auto book = FullReport();
  for (auto _ : state) {
    ReportSheetModel model;
    QTableView view;
    view.resize(800, 400);
    model.SetBook(book);
    view.setModel(&model);
    view.scrollToBottom();
    Paint(view);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = book->RowCount(1);
}

// Every row read into points and statistics.
void BM_SeriesAndStats65536(benchmark::State &state) {
  auto book = FullReport();
  for (auto _ : state) {
    ReportSeries series;
    series.SetBook(book);
    benchmark::DoNotOptimize(series.Stats(ValueGroup::Resistance).StdDev());
  }
}

// The chart tab appearing: points, statistics panel, chart and its first paint.
void BM_ChartAndStats65536(benchmark::State &state) {
  auto book = FullReport();
  for (auto _ : state) {
    ReportSeries series;
    ReportChart chart;
    ReportStatsPanel stats;
    chart.resize(800, 450);
    chart.SetSeries(&series);
    stats.SetSeries(&series);
    series.SetBook(book);
    Paint(chart);
    Paint(stats);
    chart.SetSeries(nullptr);
    stats.SetSeries(nullptr);
  }
}

// The whole window with the report, the chart tab shown.
void BM_SheetWindow65536(benchmark::State &state) {
  auto book = FullReport();
  ScriptedModalUi ui;
  for (auto _ : state) {
    SheetWindow window(ui);
    window.SetBook(book);
    window.Tabs()->setCurrentIndex(1);
    window.show();
    Paint(window);
    window.hide();
  }
}

// One record more on a full report with the chart up: its cells written, the
// series updated, the chart and the statistics following, and a repaint.
void BM_AppendRecordTo65535(benchmark::State &state) {
  auto book = FullReport(XlBookData::kMaxRows - 1);
  ReportSeries series;
  ReportChart chart;
  ReportStatsPanel stats;
  chart.resize(800, 450);
  chart.SetSeries(&series);
  stats.SetSeries(&series);
  series.SetBook(book);
  Paint(chart);
  int i = XlBookData::kMaxRows - 2;
  for (auto _ : state) {
    WriteRecord(*book, XlBookData::kMaxRows, i++);
    series.Update();
    Paint(chart);
    state.PauseTiming();
    // The next round adds the same row again: take it back out unseen.
    book->blockSignals(true);
    for (int c = 1; c <= 7; ++c)
      book->SetCellValue(1, XlBookData::kMaxRows, c, XlValue());
    book->blockSignals(false);
    series.SetBook(book);
    state.ResumeTiming();
  }
  chart.SetSeries(nullptr);
  stats.SetSeries(nullptr);
}

} // namespace

BENCHMARK(BM_TableModel65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesAndStats65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartAndStats65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetWindow65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRecordTo65535)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
