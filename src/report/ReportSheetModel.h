#pragma once
// One sheet of a workbook as a read-only table for the sheet window: cells as
// the sheet shows them (dates and times in their number formats), the columns'
// alignments, letters over the columns and numbers beside the rows. Follows the
// workbook's change signals, so added rows appear as they are written.
#include "xls/XlBookData.h"

#include <QAbstractTableModel>
#include <memory>

class ReportSheetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit ReportSheetModel(QObject *parent = nullptr);

  // The workbook to show (null: nothing) and which of its sheets, from 1.
  void SetBook(std::shared_ptr<const XlBookData> book, int sheet = 1);
  const std::shared_ptr<const XlBookData> &Book() const { return book_; }
  int Sheet() const { return sheet_; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // A column width in characters as pixels, for a font whose digits are
  // `digitWidth` wide, with a digit's width and a few pixels of margin, so that
  // a column as wide as its text shows the whole text.
  static int ColumnPixels(double characters, int digitWidth);
  // "A".."Z", "AA".. for a column from 1.
  static QString ColumnLetters(int column);
  // The alignment a cell is shown with: the column's (2 left, 3 centre, 4 right);
  // with the general alignment numbers, dates and times go right, texts left.
  static Qt::Alignment CellAlignment(int columnAlignment, const XlValue &value);

Q_SIGNALS:
  // Column widths or the sheet's name changed.
  void layoutChangedForSheet();

private:
  void OnCellChanged(int sheet, int row, int column);
  void OnLayoutChanged(int sheet);
  void Recount();

  std::shared_ptr<const XlBookData> book_;
  int sheet_ = 1;
  int rows_ = 0;
  int columns_ = 0;
};
