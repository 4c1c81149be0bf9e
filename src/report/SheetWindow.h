#pragma once
// The report's own window: its sheet as a read-only table with the sheet's
// column widths and alignments, dates and times as formatted, rows appearing
// as they are added. Shown and hidden by the report group's "Просмотреть" /
// "Спрятать". Its own close box hides it and says so (closedByOperator), so the
// report group's button can follow.
#include "xls/XlBookData.h"

#include <QWidget>
#include <memory>

class QTableView;
class ReportSheetModel;

class SheetWindow : public QWidget {
  Q_OBJECT
public:
  explicit SheetWindow(QWidget *parent = nullptr);
  ~SheetWindow() override;

  // The workbook shown (its first sheet); null shows an empty window.
  void SetBook(std::shared_ptr<const XlBookData> book);
  QTableView *Table() const { return table_; }
  ReportSheetModel *Model() const { return model_; }

Q_SIGNALS:
  void closedByOperator();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ApplyLayout();

  QTableView *table_;
  ReportSheetModel *model_;
};
