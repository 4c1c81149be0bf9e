/*
 * Implements the application, workbooks, workbook, worksheet, columns, column and cell handles of
 * the automation interface on top of XlBookData. All handles made by one application share an
 * AppState. Each handle also holds its book and its sheet, row or column numbers, but no copy of
 * the data, so every call works on the live model. Each call first checks that the application has
 * not quit and, for handles on a book, that the book is still open. It then checks its arguments
 * and throws XlError on a bad one. After Quit, or after the application is destroyed, every handle
 * throws Usage.
 */
#include "xls/XlEngine.h"

#include "xls/XlError.h"
#include "xls/XlNumberFormat.h"
#include "xls/XlReader.h"
#include "xls/XlWriter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int kMaxCellText = 32767; // the most a cell of the format holds

// What the handles of one application instance share.
struct AppState {
  // May be null; printing and showing then throw Usage.
  std::shared_ptr<XlPresenter> presenter;
  std::vector<std::shared_ptr<XlBookData>> books;
  int sheetsInNewWorkbook = 3;
  bool displayAlerts = true;
  bool visible = false;
  bool quit = false;

  void CheckRunning() const {
    if (quit)
      throw XlError(XlErrorKind::Usage,
                    QStringLiteral("Приложение электронных таблиц уже завершено"));
  }
  // The presenter gets read-only pointers to the same books.
  std::vector<std::shared_ptr<const XlBookData>> Books() const {
    return {books.begin(), books.end()};
  }
  // NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, it may be the last holder
  void CloseBook(std::shared_ptr<XlBookData> book) {
    // book is a copy, so it stays alive after erase even when End passes books.back(), which is a
    // reference into this vector.
    books.erase(std::remove(books.begin(), books.end(), book), books.end());
    book->MarkClosed();
  }
};
using State = std::shared_ptr<AppState>;

// A workbook that came from a file is saved by patching that file; the patched
// file is then its source for the next save. A new workbook is written whole.
void SaveBook(XlBookData &book, const QString &path) {
  if (!book.HasSource()) {
    XlWriter::Save(book, path);
    return;
  }
  // FileBytes runs before anything touches the disk, so a change the patch cannot carry fails
  // without a partial file.
  const QByteArray bytes = XlWriter::FileBytes(book); // any refusal comes before the write
  XlWriter::SaveFile(bytes, path, book.SheetCount());
  // The saved bytes become the new source, which also clears ChangedCells and the unpatchable
  // change, so the next save patches only later changes.
  book.SetSource(bytes);
}

void CheckBook(const State &state, const std::shared_ptr<XlBookData> &book) {
  // The application is checked before the book, so after Quit every handle throws the
  // application's error.
  state->CheckRunning();
  if (book->IsClosed())
    throw XlError(XlErrorKind::Usage, QStringLiteral("Книга закрыта"));
}

class EngineCell : public XlCell {
public:
  EngineCell(State s, std::shared_ptr<XlBookData> b, int sheet, int row, int column)
      : state_(std::move(s)), book_(std::move(b)), sheet_(sheet), row_(row), column_(column) {}
  void SetValue(const QString &text) override {
    CheckBook(state_, book_);
    // The limit counts UTF-16 units, as QString::size does.
    if (text.size() > kMaxCellText)
      throw XlError(
          XlErrorKind::Limit,
          QStringLiteral("Текст длиннее %1 знаков не помещается в ячейку").arg(kMaxCellText));
    book_->SetCellValue(sheet_, row_, column_, XlValue::Recognize(text));
  }
  XlValue Value() override {
    CheckBook(state_, book_);
    return book_->CellValue(sheet_, row_, column_);
  }
  void SetNumberFormat(const QString &code) override {
    CheckBook(state_, book_);
    // Standardizing first lets codes that are written differently but mean the same share one
    // format index.
    book_->SetCellFormat(sheet_, row_, column_, XlNumberFormat::Standardize(code));
  }
  QString NumberFormat() override {
    CheckBook(state_, book_);
    return book_->CellFormat(sheet_, row_, column_);
  }

private:
  State state_;
  std::shared_ptr<XlBookData> book_;
  int sheet_, row_, column_;
};

class EngineColumn : public XlColumn {
public:
  EngineColumn(State s, std::shared_ptr<XlBookData> b, int sheet, int column)
      : state_(std::move(s)), book_(std::move(b)), sheet_(sheet), column_(column) {}
  void SetColumnWidth(double width) override {
    CheckBook(state_, book_);
    // The range is written negated so that NaN, which fails every comparison, is refused too.
    if (!(width >= 0 && width <= 255))
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Недопустимая ширина столбца: %1").arg(width));
    book_->SetColumnWidth(sheet_, column_, width);
  }
  double ColumnWidth() override {
    CheckBook(state_, book_);
    return book_->ColumnWidth(sheet_, column_);
  }
  void SetHorizontalAlignment(int alignment) override {
    CheckBook(state_, book_);
    // The named constants of the automation interface mean the same as 2, 3, 4.
    switch (alignment) {
    case -4131:
      alignment = 2;
      break;
    case -4108:
      alignment = 3;
      break;
    case -4152:
      alignment = 4;
      break;
    default:
      break;
    }
    // After the mapping, only 1 (general) and 2 to 4 pass; any other value, including other
    // constants, is refused.
    if (alignment < 1 || alignment > 4)
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Недопустимое выравнивание: %1").arg(alignment));
    book_->SetColumnAlignment(sheet_, column_, alignment);
  }
  int HorizontalAlignment() override {
    CheckBook(state_, book_);
    return book_->ColumnAlignment(sheet_, column_);
  }

private:
  State state_;
  std::shared_ptr<XlBookData> book_;
  int sheet_, column_;
};

class EngineColumns : public XlColumns {
public:
  EngineColumns(State s, std::shared_ptr<XlBookData> b, int sheet)
      : state_(std::move(s)), book_(std::move(b)), sheet_(sheet) {}
  std::shared_ptr<XlColumn> Item(int column) override {
    CheckBook(state_, book_);
    if (column < 1 || column > XlBookData::kMaxColumns)
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Нет столбца с номером %1 (допустимо 1..%2)")
                        .arg(column)
                        .arg(XlBookData::kMaxColumns));
    return std::make_shared<EngineColumn>(state_, book_, sheet_, column);
  }

private:
  State state_;
  std::shared_ptr<XlBookData> book_;
  int sheet_;
};

class EngineSheet : public XlWorksheet {
public:
  EngineSheet(State s, std::shared_ptr<XlBookData> b, int sheet)
      : state_(std::move(s)), book_(std::move(b)), sheet_(sheet) {}
  void SetName(const QString &name) override {
    CheckBook(state_, book_);
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31 ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Недопустимое имя листа: «%1»").arg(name));
    // Other sheets' names are compared ignoring case. The sheet itself is skipped, so changing
    // only the case of its own name is allowed.
    for (int i = 1; i <= book_->SheetCount(); ++i)
      if (i != sheet_ && book_->SheetName(i).compare(name, Qt::CaseInsensitive) == 0)
        throw XlError(XlErrorKind::Argument,
                      QStringLiteral("Лист с именем «%1» уже есть в книге").arg(name));
    book_->SetSheetName(sheet_, name);
  }
  QString Name() override {
    CheckBook(state_, book_);
    return book_->SheetName(sheet_);
  }
  std::shared_ptr<XlColumns> Columns() override {
    CheckBook(state_, book_);
    return std::make_shared<EngineColumns>(state_, book_, sheet_);
  }
  std::shared_ptr<XlCell> Cells(int row, int column) override {
    CheckBook(state_, book_);
    if (row < 1 || row > XlBookData::kMaxRows || column < 1 || column > XlBookData::kMaxColumns)
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Ячейка (%1, %2) вне листа: допустимо строк 1..%3, "
                                   "столбцов 1..%4")
                        .arg(row)
                        .arg(column)
                        .arg(XlBookData::kMaxRows)
                        .arg(XlBookData::kMaxColumns));
    return std::make_shared<EngineCell>(state_, book_, sheet_, row, column);
  }
  int LastRow(int firstColumn, int lastColumn) override {
    CheckBook(state_, book_);
    const XlBookData::Sheet &sheet = book_->SheetAt(sheet_);
    // Scans rows from the bottom. In each row it checks only the columns from firstColumn (at
    // least 1) to lastColumn that the row holds, and an empty text counts as no value. E.g. with a
    // value only in row 4, column 5, LastRow(1, 3) returns 0.
    for (auto r = int(sheet.rows.size()); r >= 1; --r) {
      const std::vector<XlBookData::Cell> &cells = sheet.rows[size_t(r - 1)];
      for (int c = std::max(firstColumn, 1); c <= lastColumn && c <= int(cells.size()); ++c) {
        const XlValue &v = cells[size_t(c - 1)].value;
        if (!v.IsEmpty() && !(v.GetKind() == XlValue::Kind::Text && v.TextValue().isEmpty()))
          return r;
      }
    }
    return 0;
  }

private:
  State state_;
  std::shared_ptr<XlBookData> book_;
  int sheet_;
};

class EngineBook : public XlWorkbook {
public:
  EngineBook(State s, std::shared_ptr<XlBookData> b) : state_(std::move(s)), book_(std::move(b)) {}
  std::shared_ptr<XlWorksheet> WorkSheets(int index) override {
    CheckBook(state_, book_);
    if (index < 1 || index > book_->SheetCount())
      throw XlError(XlErrorKind::NotFound,
                    book_->SheetCount() == 0
                        ? QStringLiteral("В книге нет ни одного листа")
                        : QStringLiteral("В книге нет листа с номером %1").arg(index));
    return std::make_shared<EngineSheet>(state_, book_, index);
  }
  int WorkSheetsCount() override {
    CheckBook(state_, book_);
    return book_->SheetCount();
  }
  void Save() override {
    CheckBook(state_, book_);
    // A workbook made by Add has no path until SaveAs gives it one.
    if (book_->Path().isEmpty())
      throw XlError(XlErrorKind::Usage,
                    QStringLiteral("У книги ещё нет файла: сохраните её под именем"));
    SaveBook(*book_, book_->Path());
  }
  void SaveAs(const QString &path) override {
    CheckBook(state_, book_);
    if (path.isEmpty())
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Не задано имя файла для сохранения книги"));
    // A relative path is resolved against the current directory here, so the stored path stays
    // valid if that directory changes later.
    const QString full = QFileInfo(path).absoluteFilePath();
    SaveBook(*book_, full);
    // The path changes only after the save succeeds; a save that throws leaves the old path.
    book_->SetPath(full);
  }
  void Close() override {
    CheckBook(state_, book_);
    // The handle stays, but every later call on it throws Usage through CheckBook.
    state_->CloseBook(book_);
  }
  void PrintOut() override {
    CheckBook(state_, book_);
    if (!state_->presenter)
      throw XlError(XlErrorKind::Usage,
                    QStringLiteral("Печать недоступна: нет окна просмотра книги"));
    state_->presenter->PrintOut(book_);
  }

private:
  State state_;
  std::shared_ptr<XlBookData> book_;
};

class EngineBooks : public XlWorkbooks {
public:
  explicit EngineBooks(State s) : state_(std::move(s)) {}
  std::shared_ptr<XlWorkbook> Add() override {
    state_->CheckRunning();
    auto book = std::make_shared<XlBookData>();
    // AddSheet records nothing as unpatchable here, since the new book has no source.
    for (int i = 1; i <= state_->sheetsInNewWorkbook; ++i)
      book->AddSheet(QStringLiteral("Лист%1").arg(i));
    state_->books.push_back(book);
    return std::make_shared<EngineBook>(state_, book);
  }
  std::shared_ptr<XlWorkbook> Open(const QString &path, int, bool, int) override {
    state_->CheckRunning();
    // The file is read once: its bytes are both what the reader reads and what a save
    // patches.
    const QByteArray bytes = XlReader::ReadFile(path);
    auto book = XlReader::LoadCompound(bytes, path);
    // SetSource must follow LoadCompound. It sizes the change record by the sheets the book has,
    // and it leaves the cells the reader wrote out of ChangedCells.
    book->SetSource(bytes);
    book->SetPath(QFileInfo(path).absoluteFilePath());
    state_->books.push_back(book);
    return std::make_shared<EngineBook>(state_, book);
  }
  int Count() override {
    state_->CheckRunning();
    return int(state_->books.size());
  }

private:
  State state_;
};

class EngineApplication : public XlApplication {
public:
  explicit EngineApplication(std::shared_ptr<XlPresenter> presenter)
      : state_(std::make_shared<AppState>()) {
    state_->presenter = std::move(presenter);
  }
  ~EngineApplication() override {
    // An instance nobody holds any more ends like one told to quit.
    if (!state_->quit)
      End();
  }
  void SetSheetsInNewWorkbook(int count) override {
    state_->CheckRunning();
    // A new workbook gets between 1 and 255 sheets.
    if (count < 1 || count > 255)
      throw XlError(XlErrorKind::Argument,
                    QStringLiteral("Недопустимое число листов новой книги: %1").arg(count));
    state_->sheetsInNewWorkbook = count;
  }
  std::shared_ptr<XlWorkbooks> WorkBooks() override {
    state_->CheckRunning();
    return std::make_shared<EngineBooks>(state_);
  }
  std::shared_ptr<XlWorkbook> WorkBooks(int index) override {
    state_->CheckRunning();
    if (index < 1 || size_t(index) > state_->books.size())
      throw XlError(XlErrorKind::NotFound,
                    state_->books.empty() ? QStringLiteral("Нет открытых книг")
                                          : QStringLiteral("Нет книги с номером %1").arg(index));
    // Each call gives a new handle on the same book.
    return std::make_shared<EngineBook>(state_, state_->books[size_t(index - 1)]);
  }
  void SetDisplayAlerts(bool on) override {
    state_->CheckRunning();
    state_->displayAlerts = on;
  }
  void Quit() override {
    state_->CheckRunning();
    End();
  }
  void SetVisible(bool visible) override {
    state_->CheckRunning();
    if (!state_->presenter)
      throw XlError(XlErrorKind::Usage,
                    QStringLiteral("Показ книги недоступен: нет окна просмотра"));
    state_->presenter->SetVisible(visible, state_->Books());
    // The flag is set only after the presenter accepts the call, so a presenter that throws leaves
    // it unchanged.
    state_->visible = visible;
  }

private:
  void End() {
    // quit is set first, so any call reaching the state during or after End throws.
    state_->quit = true;
    if (state_->visible && state_->presenter) {
      try {
        // Hiding is attempted only when the window was shown.
        state_->presenter->SetVisible(false, {});
      } catch (const std::exception &) {
        // The window goes with the instance in any case (the presenter's own error).
      }
    }
    state_->visible = false;
    // Books close from the last one, and each emits Closed.
    while (!state_->books.empty())
      state_->CloseBook(state_->books.back());
  }
  State state_;
};

} // namespace

namespace XlEngine {

std::shared_ptr<XlApplication> CreateApplication(std::shared_ptr<XlPresenter> presenter) {
  return std::make_shared<EngineApplication>(std::move(presenter));
}

XlApplicationFactory Factory(const std::shared_ptr<XlPresenter> &presenter) {
  // The presenter is captured by value. Each call builds a new, independent application with its
  // own AppState, sharing only that presenter.
  return [presenter] { return CreateApplication(presenter); };
}

} // namespace XlEngine
