#include "report/SheetWindow.h"

#include "report/ReportLayout.h"
#include "report/ReportSheetModel.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

SheetWindow::SheetWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("SheetWindow"));
  setAttribute(Qt::WA_QuitOnClose, false); // the program ends with its main window
  model_ = new ReportSheetModel(this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("SheetTable"));
  table_->setModel(model_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  connect(model_, &ReportSheetModel::layoutChangedForSheet, this, &SheetWindow::ApplyLayout);
  // New rows come into view as they are added.
  connect(model_, &QAbstractItemModel::rowsInserted, table_, &QTableView::scrollToBottom);
  resize(760, 420);
  ApplyLayout();
}

SheetWindow::~SheetWindow() = default;

void SheetWindow::SetBook(std::shared_ptr<const XlBookData> book) {
  model_->SetBook(std::move(book));
}

void SheetWindow::ApplyLayout() {
  const std::shared_ptr<const XlBookData> &book = model_->Book();
  QString title = QStringLiteral("Отчет");
  if (book && book->SheetCount() > 0) {
    const QString file = book->Path().isEmpty() ? QStringLiteral("новый отчет")
                                                : ReportLayout::BareFileName(book->Path());
    title = QStringLiteral("Отчет: %1 — %2").arg(file, book->SheetName(model_->Sheet()));
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 1; c <= model_->columnCount(); ++c)
      table_->setColumnWidth(
          c - 1, ReportSheetModel::ColumnPixels(book->ColumnWidth(model_->Sheet(), c), digit));
  }
  setWindowTitle(title);
}

void SheetWindow::closeEvent(QCloseEvent *event) {
  event->accept(); // hidden, not destroyed: showing it again brings it back
  Q_EMIT closedByOperator();
}
