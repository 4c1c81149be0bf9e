/*
 * Assembles the report's window: a read-only table fed by a ReportSheetModel, a chart page and a
 * statistics panel that both follow one ReportSeries, and the export buttons. SetBook gives the
 * same workbook to the series and the model. The model's layoutChangedForSheet signal then drives
 * ApplyLayout, which sets the title, the column widths and whether CSV export is enabled. The
 * export handlers ask the modal UI for a path and turn an AppError into an error box. The close
 * box accepts the close and emits closedByOperator.
 */
#include "report/SheetWindow.h"

#include "base/AppError.h"
#include "base/ModalUi.h"
#include "report/CsvExport.h"
#include "report/ReportChart.h"
#include "report/ReportLayout.h"
#include "report/ReportSeries.h"
#include "report/ReportSheetModel.h"
#include "report/ReportStatsPanel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

SheetWindow::SheetWindow(ModalUi &ui, QWidget *parent) : QWidget(parent, Qt::Window), ui_(ui) {
  setObjectName(QStringLiteral("SheetWindow"));
  setAttribute(Qt::WA_QuitOnClose, false); // the program ends with its main window
  model_ = new ReportSheetModel(this);
  series_ = new ReportSeries(this);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("SheetTable"));
  table_->setModel(model_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->setWordWrap(false);
  // Each row is the font height plus 6 pixels, so the row height follows the font in use.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

  auto *chartPage = new QWidget(this);
  chart_ = new ReportChart(chartPage);
  chart_->SetSeries(series_);
  resetZoom_ = new QPushButton(QStringLiteral("Исходный масштаб"), chartPage);
  resetZoom_->setObjectName(QStringLiteral("ButResetZoom"));
  // The button stays disabled until the chart reports a zoom through zoomedChanged, connected
  // below.
  resetZoom_->setEnabled(false);
  saveChart_ = new QPushButton(QStringLiteral("Сохранить график..."), chartPage);
  saveChart_->setObjectName(QStringLiteral("ButSaveChart"));
  auto *chartButtons = new QHBoxLayout;
  chartButtons->addWidget(resetZoom_);
  chartButtons->addWidget(saveChart_);
  chartButtons->addStretch(1);
  auto *chartLayout = new QVBoxLayout(chartPage);
  chartLayout->setContentsMargins(4, 4, 4, 0);
  chartLayout->addLayout(chartButtons);
  chartLayout->addWidget(chart_, 1);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("SheetTabs"));
  tabs_->setDocumentMode(true);
  tabs_->addTab(table_, QStringLiteral("Таблица"));
  tabs_->addTab(chartPage, QStringLiteral("График"));

  stats_ = new ReportStatsPanel(this);
  stats_->SetSeries(series_);
  exportCsv_ = new QPushButton(QStringLiteral("Экспорт CSV..."), this);
  exportCsv_->setObjectName(QStringLiteral("ButExportCsv"));
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 6, 6);
  bottom->addWidget(stats_, 1);
  bottom->addWidget(exportCsv_, 0, Qt::AlignTop);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_, 1);
  layout->addLayout(bottom);

  // ApplyLayout runs again each time the model reports a new sheet layout, for example after
  // SetBook.
  connect(model_, &ReportSheetModel::layoutChangedForSheet, this, &SheetWindow::ApplyLayout);
  // New rows come into view as they are added.
  connect(model_, &QAbstractItemModel::rowsInserted, table_, &QTableView::scrollToBottom);
  connect(chart_, &ReportChart::zoomedChanged, resetZoom_, &QPushButton::setEnabled);
  connect(resetZoom_, &QPushButton::clicked, chart_, &ReportChart::ResetZoom);
  connect(saveChart_, &QPushButton::clicked, this, &SheetWindow::SaveChartClick);
  connect(exportCsv_, &QPushButton::clicked, this, &SheetWindow::ExportCsvClick);
  resize(820, 560);
  // The first call runs with no book: the title reads "Отчет" and CSV export is disabled.
  ApplyLayout();
}

SheetWindow::~SheetWindow() {
  // Both views stop following the series before the window's children are deleted. Children go in
  // creation order, so series_, created first, would otherwise be deleted while still set in them.
  chart_->SetSeries(nullptr);
  stats_->SetSeries(nullptr);
}

void SheetWindow::SetBook(std::shared_ptr<const XlBookData> book) {
  series_->SetBook(book);
  // The book pointer is moved only here, on its last use; the series has already been given its
  // copy.
  model_->SetBook(std::move(book));
}

void SheetWindow::ApplyLayout() {
  const std::shared_ptr<const XlBookData> &book = model_->Book();
  QString title = QStringLiteral("Отчет");
  // With no book, or a book without sheets, only the plain title and the disabled export are
  // applied, and the column widths are left as they were.
  const bool has = book && book->SheetCount() > 0;
  if (has) {
    const QString file = book->Path().isEmpty() ? QStringLiteral("новый отчет")
                                                : ReportLayout::BareFileName(book->Path());
    title = QStringLiteral("Отчет: %1 — %2").arg(file, book->SheetName(model_->Sheet()));
    // The pixel width of a "0" in the table's font is what ColumnPixels uses to convert the
    // sheet's column widths.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Sheet columns are counted from 1 and view columns from 0, hence c - 1.
    for (int c = 1; c <= model_->columnCount(); ++c)
      table_->setColumnWidth(
          c - 1, ReportSheetModel::ColumnPixels(book->ColumnWidth(model_->Sheet(), c), digit));
  }
  exportCsv_->setEnabled(has);
  setWindowTitle(title);
}

void SheetWindow::SaveChartClick() {
  const QString path =
      ui_.SaveFileDialog(ReportChart::ImageFilter(), ReportChart::ImageExtension());
  if (path.isEmpty())
    return;
  // Only an AppError is shown in a box; any other exception leaves the handler.
  try {
    chart_->SaveImage(path);
  } catch (const AppError &e) {
    ui_.Error(e.Message());
  }
}

void SheetWindow::ExportCsvClick() {
  const std::shared_ptr<const XlBookData> book = model_->Book();
  // With no book, or a sheet number above the book's sheet count, the dialog is never opened.
  if (!book || book->SheetCount() < model_->Sheet())
    return;
  const QString path = ui_.SaveFileDialog(CsvExport::FileFilter(), CsvExport::DefaultExtension());
  if (path.isEmpty())
    return;
  try {
    // book is a local copy of the shared pointer taken before the modal dialog, so it stays alive
    // through the save even if SetBook replaces the model's book meanwhile.
    CsvExport::Save(*book, model_->Sheet(), path);
  } catch (const AppError &e) {
    ui_.Error(e.Message());
  }
}

void SheetWindow::closeEvent(QCloseEvent *event) {
  event->accept(); // hidden, not destroyed: showing it again brings it back
  Q_EMIT closedByOperator();
}
