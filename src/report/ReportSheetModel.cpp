/*
 * Presents one sheet as a read-only Qt table, with 0-based indexes over the book's 1-based rows
 * and columns. Recount caches the row and column counts, and the book's signals keep them in step.
 * A cell written past the current edge inserts rows or columns; a cell inside announces
 * dataChanged; a layout change resets the whole model.
 */
#include "report/ReportSheetModel.h"

#include <cmath>

ReportSheetModel::ReportSheetModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReportSheetModel::SetBook(std::shared_ptr<const XlBookData> book, int sheet) {
  // The reset begins before the old book is dropped, so views stop asking for its data during the
  // change.
  beginResetModel();
  if (book_)
    disconnect(book_.get(), nullptr, this, nullptr);
  book_ = std::move(book);
  sheet_ = sheet;
  if (book_) {
    connect(book_.get(), &XlBookData::CellChanged, this, &ReportSheetModel::OnCellChanged);
    connect(book_.get(), &XlBookData::LayoutChanged, this, &ReportSheetModel::OnLayoutChanged);
    connect(book_.get(), &XlBookData::Closed, this, [this] { SetBook(nullptr); });
  }
  Recount();
  endResetModel();
  Q_EMIT layoutChangedForSheet();
}

void ReportSheetModel::Recount() {
  const bool has = book_ && sheet_ >= 1 && sheet_ <= book_->SheetCount();
  rows_ = has ? book_->RowCount(sheet_) : 0;
  columns_ = has ? book_->ColumnCount(sheet_) : 0;
}

void ReportSheetModel::OnCellChanged(int sheet, int row, int column) {
  if (sheet != sheet_)
    return;
  // Example: with 5 columns, a cell in column 7 inserts 0-based columns 5 and 6, and columns_
  // becomes 7.
  if (column > columns_) {
    beginInsertColumns(QModelIndex(), columns_, column - 1);
    columns_ = column;
    endInsertColumns();
  }
  // A cell below the last row inserts rows up to it. The new row is announced by that insertion,
  // not by dataChanged.
  if (row > rows_) {
    beginInsertRows(QModelIndex(), rows_, row - 1);
    rows_ = row;
    endInsertRows();
  } else {
    const QModelIndex cell = index(row - 1, column - 1);
    Q_EMIT dataChanged(cell, cell);
  }
}

void ReportSheetModel::OnLayoutChanged(int sheet) {
  if (sheet != sheet_)
    return;
  beginResetModel();
  Recount();
  endResetModel();
  Q_EMIT layoutChangedForSheet();
}

int ReportSheetModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ReportSheetModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant ReportSheetModel::data(const QModelIndex &index, int role) const {
  if (!book_ || !index.isValid())
    return {};
  const int row = index.row() + 1, column = index.column() + 1;
  switch (role) {
  case Qt::DisplayRole:
    return book_->DisplayText(sheet_, row, column);
  case Qt::TextAlignmentRole:
    return int(CellAlignment(book_->ColumnAlignment(sheet_, column),
                             book_->CellValue(sheet_, row, column)));
  default:
    return {};
  }
}

QVariant ReportSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  return orientation == Qt::Horizontal ? QVariant(ColumnLetters(section + 1))
                                       : QVariant(section + 1);
}

Qt::ItemFlags ReportSheetModel::flags(const QModelIndex &index) const {
  return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

int ReportSheetModel::ColumnPixels(double characters, int digitWidth) {
  // Example: 8.43 characters at a digit width of 7 gives round(9.43 × 7) = 66, plus 4 = 70 pixels.
  return int(std::lround((characters + 1.0) * digitWidth)) + 4;
}

QString ReportSheetModel::ColumnLetters(int column) {
  QString letters;
  // Base 26 without a zero digit. Example 28: (27 % 26) gives B, then n = 27 / 26 = 1 gives A, so
  // "AB".
  for (int n = column; n > 0; n = (n - 1) / 26)
    letters.prepend(QChar(u'A' + (n - 1) % 26));
  return letters;
}

Qt::Alignment ReportSheetModel::CellAlignment(int columnAlignment, const XlValue &value) {
  switch (columnAlignment) {
  case 2:
    return Qt::AlignLeft | Qt::AlignVCenter;
  case 3:
    return Qt::AlignHCenter | Qt::AlignVCenter;
  case 4:
    return Qt::AlignRight | Qt::AlignVCenter;
  default:
    // Any other alignment value, the general one included, aligns by the value's kind.
    return (value.GetKind() == XlValue::Kind::Number || value.GetKind() == XlValue::Kind::DateTime
                ? Qt::AlignRight
                : Qt::AlignLeft) |
           Qt::AlignVCenter;
  }
}
