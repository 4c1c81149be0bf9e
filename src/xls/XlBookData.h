#pragma once
// One workbook's content: its sheets with their cells, number formats, column
// widths and alignments. The engine's handles write it; a sheet window and the
// printer read it through the const members and follow the change signals.
#include "xls/XlValue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

class XlBookData : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxRows = 65536;
  static constexpr int kMaxColumns = 256;
  static constexpr double kDefaultWidth = 8.43;

  // Texts by their UTF-16 units: a plain byte hash is much cheaper than QString's own.
  struct TextHash {
    size_t operator()(const QString &s) const noexcept {
      return std::hash<std::u16string_view>{}(
          std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())));
    }
  };

  struct Cell {
    XlValue value;
    quint16 format = 0; // index into Formats(); 0 is "General"
  };
  struct Column {
    double width = kDefaultWidth;
    int alignment = 1; // 1 general, 2 left, 3 centre, 4 right
    bool customWidth = false;
  };
  struct Sheet {
    QString name;
    std::vector<std::vector<Cell>> rows; // rows[r][c], both from 0
    std::vector<Column> columns;         // only as many as were touched
  };

  XlBookData();

  // Read access (rows and columns from 1, as on the sheet).
  int SheetCount() const { return int(sheets_.size()); }
  QString SheetName(int sheet) const;
  int RowCount(int sheet) const;        // last row holding a cell, 0 if none
  int ColumnCount(int sheet) const;     // last column holding a cell or a column setting
  int UsedColumnCount(int sheet) const; // last column holding a value, 0 if none
  XlValue CellValue(int sheet, int row, int column) const;
  QString CellFormat(int sheet, int row, int column) const;
  // The text the sheet shows in that cell, dates and times in their number format.
  QString DisplayText(int sheet, int row, int column) const;
  double ColumnWidth(int sheet, int column) const;
  int ColumnAlignment(int sheet, int column) const;
  bool HasCustomWidth(int sheet, int column) const;
  const QString &Path() const { return path_; }
  const Sheet &SheetAt(int sheet) const { return sheets_[size_t(sheet - 1)]; }
  const QStringList &Formats() const { return formats_; }

  // Changes; the caller has checked the ranges.
  void AddSheet(const QString &name);
  void SetSheetName(int sheet, const QString &name);
  void SetCellValue(int sheet, int row, int column, const XlValue &value);
  void SetCellFormat(int sheet, int row, int column, const QString &standardCode);
  // The same by the format's index in Formats() (as FormatIndex gives it).
  void SetCellFormatIndex(int sheet, int row, int column, quint16 index);
  void SetColumnWidth(int sheet, int column, double width);
  void SetColumnAlignment(int sheet, int column, int alignment);
  // A new file name; windows showing the book follow (their title names the file).
  void SetPath(const QString &path);
  // Shares the text with equal texts already in the workbook.
  QString Intern(const QString &text);
  quint16 FormatIndex(const QString &standardCode);
  bool FormatShowsDate(int index) const;
  void MarkClosed();
  bool IsClosed() const { return closed_; }

  // The file the workbook came from, as its bytes: saving patches it instead of
  // writing the workbook anew, so whatever this model does not hold (formulas,
  // fonts, merged cells, charts, other streams) stays. Setting it starts a fresh
  // record of changes; an empty source means a new workbook.
  void SetSource(const QByteArray &fileBytes);
  const QByteArray &Source() const { return source_; }
  bool HasSource() const { return !source_.isEmpty(); }
  // The cells written since the source was set, per sheet as row << 8 | column,
  // both from 0, in order.
  const std::set<quint32> &ChangedCells(int sheet) const;
  // The first change since then that a patch cannot carry (a sheet added or
  // renamed, a column's width or alignment); empty when there is none.
  const QString &UnpatchableChange() const { return unpatchable_; }

Q_SIGNALS:
  void CellChanged(int sheet, int row, int column);
  void LayoutChanged(int sheet); // name, widths, alignments, sheets added
  void Closed();

private:
  Cell *CellAt(int sheet, int row, int column); // creates it
  const Cell *FindCell(int sheet, int row, int column) const;
  Column &ColumnAt(int sheet, int column);
  void NoteCell(int sheet, int row, int column);
  void NoteUnpatchable(const QString &what);

  std::vector<Sheet> sheets_;
  QStringList formats_;
  std::vector<bool> formatShowsDate_; // per entry of formats_
  std::unordered_set<QString, TextHash> strings_;
  std::array<QString, 16> recentText_;
  QString path_;
  bool closed_ = false;
  QByteArray source_;
  std::vector<std::set<quint32>> changed_; // per sheet, while there is a source
  QString unpatchable_;
};
