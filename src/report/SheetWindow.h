#pragma once
// The report's own window. Tab "Таблица": its sheet as a read-only table with
// the sheet's column widths and alignments, dates and times as formatted, rows
// appearing as they are added. Tab "График": the readings against time
// (ReportChart). Under both, the statistics of the resistances and of the
// voltages (ReportStatsPanel) and the exports: "Сохранить график..." (PNG, SVG)
// and "Экспорт CSV..." through the modal UI's file dialog; a failed export says
// why in an error box. Shown and hidden by the report group's "Просмотреть" /
// "Спрятать". Its own close box hides it and says so (closedByOperator), so the
// report group's button can follow.
#include "xls/XlBookData.h"

#include <QWidget>
#include <memory>

class ModalUi;
class QPushButton;
class QTabWidget;
class QTableView;
class ReportChart;
class ReportSeries;
class ReportSheetModel;
class ReportStatsPanel;

class SheetWindow : public QWidget {
  Q_OBJECT
public:
  explicit SheetWindow(ModalUi &ui, QWidget *parent = nullptr);
  ~SheetWindow() override;

  // The workbook shown (its first sheet); null shows an empty window.
  void SetBook(std::shared_ptr<const XlBookData> book);
  QTableView *Table() const { return table_; }
  ReportSheetModel *Model() const { return model_; }
  QTabWidget *Tabs() const { return tabs_; }
  ReportChart *Chart() const { return chart_; }
  ReportSeries *Series() const { return series_; }
  ReportStatsPanel *Stats() const { return stats_; }

  // The export buttons' handlers.
  void SaveChartClick();
  void ExportCsvClick();

Q_SIGNALS:
  void closedByOperator();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ApplyLayout();

  ModalUi &ui_;
  QTabWidget *tabs_;
  QTableView *table_;
  ReportSheetModel *model_;
  ReportSeries *series_;
  ReportChart *chart_;
  ReportStatsPanel *stats_;
  QPushButton *resetZoom_;
  QPushButton *saveChart_;
  QPushButton *exportCsv_;
};
