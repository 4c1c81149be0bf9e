/*
 * Keeps a workbook's sheets as rows of cells that grow on demand, with a table of number format
 * codes that cells refer to by index and a parallel table saying which codes show dates or times.
 * Readers go through the const members, which treat anything beyond the stored rows and cells as
 * empty. Writers go through CellAt and ColumnAt, which grow the vectors, and then emit CellChanged
 * or LayoutChanged. While a source file is set, each cell written through SetCellValue or
 * SetCellFormat is recorded in changed_, and unpatchable_ keeps the first change a patch cannot
 * carry.
 */
#include "xls/XlBookData.h"

#include "xls/XlNumberFormat.h"

// Index 0 must be "General" because a Cell's format defaults to 0, and formatShowsDate_ gets its
// matching entry so the two tables stay the same length.
XlBookData::XlBookData() {
  formats_ << QStringLiteral("General");
  formatShowsDate_.push_back(false);
}

QString XlBookData::SheetName(int sheet) const {
  return SheetAt(sheet).name;
}

int XlBookData::RowCount(int sheet) const {
  const auto &rows = SheetAt(sheet).rows;
  // CellAt grows rows up to the highest row written, so trailing rows can be empty vectors;
  // scanning from the end skips them. A row counts once it holds any cell, even one with an empty
  // value and only a format.
  for (size_t r = rows.size(); r > 0; --r)
    if (!rows[r - 1].empty())
      return int(r);
  return 0;
}

int XlBookData::ColumnCount(int sheet) const {
  const Sheet &s = SheetAt(sheet);
  size_t count = s.columns.size();
  for (const auto &row : s.rows)
    count = std::max(count, row.size());
  return int(count);
}

int XlBookData::UsedColumnCount(int sheet) const {
  int count = 0;
  // Each row only looks at columns beyond the best count so far and stops at its last non-empty
  // value; e.g. once a row has given 5, a row of 7 cells checks only columns 7 and 6.
  for (const auto &row : SheetAt(sheet).rows) {
    for (auto c = int(row.size()); c > count; --c) {
      if (!row[size_t(c - 1)].value.IsEmpty()) {
        count = c;
        break;
      }
    }
  }
  return count;
}

const XlBookData::Cell *XlBookData::FindCell(int sheet, int row, int column) const {
  const Sheet &s = SheetAt(sheet);
  if (row < 1 || size_t(row) > s.rows.size())
    return nullptr;
  const auto &cells = s.rows[size_t(row - 1)];
  if (column < 1 || size_t(column) > cells.size())
    return nullptr;
  return &cells[size_t(column - 1)];
}

XlValue XlBookData::CellValue(int sheet, int row, int column) const {
  const Cell *cell = FindCell(sheet, row, column);
  return cell ? cell->value : XlValue();
}

QString XlBookData::CellFormat(int sheet, int row, int column) const {
  const Cell *cell = FindCell(sheet, row, column);
  // A missing cell reads as format 0, "General".
  return formats_[cell ? cell->format : 0];
}

QString XlBookData::DisplayText(int sheet, int row, int column) const {
  const Cell *cell = FindCell(sheet, row, column);
  if (!cell)
    return QString();
  return XlNumberFormat::Display(cell->value, formats_[cell->format]);
}

double XlBookData::ColumnWidth(int sheet, int column) const {
  const Sheet &s = SheetAt(sheet);
  return size_t(column) <= s.columns.size() ? s.columns[size_t(column - 1)].width : kDefaultWidth;
}

int XlBookData::ColumnAlignment(int sheet, int column) const {
  const Sheet &s = SheetAt(sheet);
  return size_t(column) <= s.columns.size() ? s.columns[size_t(column - 1)].alignment : 1;
}

bool XlBookData::HasCustomWidth(int sheet, int column) const {
  const Sheet &s = SheetAt(sheet);
  return size_t(column) <= s.columns.size() && s.columns[size_t(column - 1)].customWidth;
}

void XlBookData::SetPath(const QString &path) {
  if (path == path_)
    return;
  path_ = path;
  // Every sheet gets LayoutChanged so that each window showing the book can update its title.
  for (int sheet = 1; sheet <= int(sheets_.size()); ++sheet)
    Q_EMIT LayoutChanged(sheet);
}

void XlBookData::AddSheet(const QString &name) {
  NoteUnpatchable(QStringLiteral("в книгу добавлен лист «%1»").arg(name));
  sheets_.push_back(Sheet{name, {}, {}});
  Q_EMIT LayoutChanged(int(sheets_.size()));
}

void XlBookData::SetSheetName(int sheet, const QString &name) {
  // Only a real rename is recorded as unpatchable, but the signal goes out either way.
  if (name != sheets_[size_t(sheet - 1)].name)
    NoteUnpatchable(QStringLiteral("лист «%1» переименован").arg(sheets_[size_t(sheet - 1)].name));
  sheets_[size_t(sheet - 1)].name = name;
  Q_EMIT LayoutChanged(sheet);
}

XlBookData::Cell *XlBookData::CellAt(int sheet, int row, int column) {
  Sheet &s = sheets_[size_t(sheet - 1)];
  if (s.rows.size() < size_t(row))
    s.rows.resize(size_t(row));
  auto &cells = s.rows[size_t(row - 1)];
  if (cells.size() < size_t(column)) {
    // Reserving at least eight stops a row that grows one cell at a time from reallocating on each
    // step.
    if (cells.capacity() < size_t(column))
      cells.reserve(std::max<size_t>(size_t(column), 8)); // a report row has seven cells
    cells.resize(size_t(column));
  }
  return &cells[size_t(column - 1)];
}

void XlBookData::SetCellValue(int sheet, int row, int column, const XlValue &value) {
  Cell *cell = CellAt(sheet, row, column);
  if (value.GetKind() == XlValue::Kind::Text) {
    // A column mostly repeats its texts (kinds, units): the text before is tried first.
    QString &recent = recentText_[size_t(column) % recentText_.size()];
    if (recent != value.TextValue())
      recent = Intern(value.TextValue());
    cell->value = XlValue::Text(recent);
  } else
    cell->value = value;
  // A date or time typed into a cell without a date format gets one, as in a spreadsheet.
  if (value.GetKind() == XlValue::Kind::DateTime && !formatShowsDate_[cell->format])
    cell->format = FormatIndex(value.NumberValue() < 1.0 ? QStringLiteral("h:mm:ss")
                                                         : QStringLiteral("dd.mm.yyyy"));
  NoteCell(sheet, row, column);
  Q_EMIT CellChanged(sheet, row, column);
}

void XlBookData::SetCellFormat(int sheet, int row, int column, const QString &standardCode) {
  CellAt(sheet, row, column)->format = FormatIndex(standardCode);
  NoteCell(sheet, row, column);
  Q_EMIT CellChanged(sheet, row, column);
}

void XlBookData::SetCellFormatIndex(int sheet, int row, int column, quint16 index) {
  CellAt(sheet, row, column)->format = index;
  Q_EMIT CellChanged(sheet, row, column);
}

XlBookData::Column &XlBookData::ColumnAt(int sheet, int column) {
  auto &columns = sheets_[size_t(sheet - 1)].columns;
  if (columns.size() < size_t(column))
    columns.resize(size_t(column));
  return columns[size_t(column - 1)];
}

void XlBookData::SetColumnWidth(int sheet, int column, double width) {
  Column &c = ColumnAt(sheet, column);
  c.width = width;
  c.customWidth = true;
  NoteUnpatchable(
      QStringLiteral("изменена ширина столбца %1 на листе «%2»").arg(column).arg(SheetName(sheet)));
  Q_EMIT LayoutChanged(sheet);
}

void XlBookData::SetColumnAlignment(int sheet, int column, int alignment) {
  ColumnAt(sheet, column).alignment = alignment;
  NoteUnpatchable(QStringLiteral("изменено выравнивание столбца %1 на листе «%2»")
                      .arg(column)
                      .arg(SheetName(sheet)));
  Q_EMIT LayoutChanged(sheet);
}

QString XlBookData::Intern(const QString &text) {
  // When an equal text is already in the set, insert returns that element, so equal texts end up
  // as copies of one QString.
  return *strings_.insert(text).first;
}

bool XlBookData::FormatShowsDate(int index) const {
  return formatShowsDate_[size_t(index)];
}

quint16 XlBookData::FormatIndex(const QString &standardCode) {
  // Linear search over the codes. A new code is appended together with its date flag, so an index,
  // once given, stays valid.
  qsizetype i = formats_.indexOf(standardCode);
  if (i < 0) {
    formats_ << standardCode;
    formatShowsDate_.push_back(XlNumberFormat::ShowsDateOrTime(standardCode));
    i = formats_.size() - 1;
  }
  return quint16(i);
}

void XlBookData::MarkClosed() {
  // Closed is emitted at most once.
  if (closed_)
    return;
  closed_ = true;
  Q_EMIT Closed();
}

void XlBookData::SetSource(const QByteArray &fileBytes) {
  source_ = fileBytes;
  // Changes are tracked only for a workbook with a source, and only for the sheets it has now;
  // NoteCell ignores sheets outside this vector.
  changed_.assign(source_.isEmpty() ? 0 : sheets_.size(), {});
  unpatchable_.clear();
}

const std::set<quint32> &XlBookData::ChangedCells(int sheet) const {
  static const std::set<quint32> none;
  // Sheets without tracking share one static empty set.
  return size_t(sheet) <= changed_.size() ? changed_[size_t(sheet - 1)] : none;
}

void XlBookData::NoteCell(int sheet, int row, int column) {
  if (size_t(sheet) <= changed_.size())
    changed_[size_t(sheet - 1)].insert(quint32(row - 1) << 8 | quint32(column - 1));
}

void XlBookData::NoteUnpatchable(const QString &what) {
  // Only the first unpatchable change is kept, and nothing is kept for a workbook without a
  // source.
  if (!source_.isEmpty() && unpatchable_.isEmpty())
    unpatchable_ = what;
}
