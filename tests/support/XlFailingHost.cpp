/*
 * Wraps every object of a spreadsheet host in a decorator that reports each member call to one
 * shared XlFailPlan before forwarding it to the wrapped object. The plan appends the call to its
 * log and throws XlError of kind Io when the call is the chosen one; the wrapped member then never
 * runs. Objects returned by the wrapped host are wrapped again with the same plan, so the whole
 * tree reached from one application feeds one log and one failure counter.
 */
#include "support/XlFailingHost.h"

#include "xls/XlError.h"

#include <QRegularExpression>

// Resets only the counter, not the log: calls made earlier still show in Calls() but do not count
// toward nth.
void XlFailPlan::FailAt(const QString &operation, int nth) {
  operation_ = operation;
  nth_ = nth;
  seen_ = 0;
}

void XlFailPlan::Clear() {
  operation_.clear();
  // nth_ = -1 disarms the plan, so Hit then only logs.
  nth_ = -1;
  seen_ = 0;
  calls_.clear();
}

// A bare name matches calls of any kind; a name ending in '=' or '?' matches only that kind.
// Example: operation "Value=" against name "Value" with kind '=' gives 6 == 5 + 1, a matching
// prefix and a last char '=', so true; with kind '?' it is false. Kind 0 never matches a suffixed
// operation.
bool XlFailPlan::Matches(const QString &operation, const QString &name, char kind) {
  if (operation == name)
    return true;
  return kind && operation.size() == name.size() + 1 && operation.startsWith(name) &&
         operation.back() == QLatin1Char(kind);
}

// Recovers name and kind from each logged entry. The name ends at the first '(', '=' or '?', and
// that character is the kind only if it is '=' or '?'. So "Cells(2,1)" gives Cells with no kind
// and "Value=9:5:3" gives Value and '='. As a result, Count("Value") counts sets and gets alike.
int XlFailPlan::Count(const QString &operation) const {
  int n = 0;
  for (const QString &call : calls_) {
    // The first of the three characters wins, so a '(' inside a set's text does not cut the name
    // short.
    const qsizetype end = call.indexOf(QRegularExpression(QStringLiteral("[(=?]")));
    const QString name = end < 0 ? call : call.left(end);
    const char kind = end < 0 ? '\0' : call[end] == u'=' ? '=' : call[end] == u'?' ? '?' : '\0';
    n += Matches(operation, name, kind) ? 1 : 0;
  }
  return n;
}

// The call is logged before the decision, so a failing call is always the last entry in Calls().
// seen_ counts only matching calls. With nth 0 every match throws; otherwise only the match whose
// count equals nth throws, and later ones pass again. For example, FailAt("Value=", 3) lets two
// sets through, throws on the third and passes the fourth.
void XlFailPlan::Hit(const QString &name, char kind, const QString &detail) {
  QString entry = name;
  if (kind)
    entry += QLatin1Char(kind);
  entry += detail;
  calls_ << entry;
  if (nth_ < 0 || !Matches(operation_, name, kind))
    return;
  ++seen_;
  if (nth_ == 0 || seen_ == nth_)
    throw XlError(XlErrorKind::Io, QStringLiteral("Сбой вызова «%1» (проверочный)").arg(name));
}

namespace {

using Plan = std::shared_ptr<XlFailPlan>;

// Each wrapper asks the plan first and forwards only if Hit did not throw, so a failed set leaves
// the wrapped object unchanged.
class FailingCell : public XlCell {
public:
  FailingCell(Plan p, std::shared_ptr<XlCell> c) : p_(std::move(p)), c_(std::move(c)) {}
  void SetValue(const QString &text) override {
    p_->Hit(QStringLiteral("Value"), '=', text);
    c_->SetValue(text);
  }
  // A get logs with empty detail, as "Value?".
  XlValue Value() override {
    p_->Hit(QStringLiteral("Value"), '?');
    return c_->Value();
  }
  void SetNumberFormat(const QString &code) override {
    p_->Hit(QStringLiteral("NumberFormat"), '=', code);
    c_->SetNumberFormat(code);
  }
  QString NumberFormat() override {
    p_->Hit(QStringLiteral("NumberFormat"), '?');
    return c_->NumberFormat();
  }

private:
  Plan p_;
  std::shared_ptr<XlCell> c_;
};

class FailingColumn : public XlColumn {
public:
  FailingColumn(Plan p, std::shared_ptr<XlColumn> c) : p_(std::move(p)), c_(std::move(c)) {}
  void SetColumnWidth(double width) override {
    // Widths are logged through QString::number, so a width of 10 appears as "ColumnWidth=10".
    p_->Hit(QStringLiteral("ColumnWidth"), '=', QString::number(width));
    c_->SetColumnWidth(width);
  }
  double ColumnWidth() override {
    p_->Hit(QStringLiteral("ColumnWidth"), '?');
    return c_->ColumnWidth();
  }
  void SetHorizontalAlignment(int alignment) override {
    p_->Hit(QStringLiteral("HorizontalAlignment"), '=', QString::number(alignment));
    c_->SetHorizontalAlignment(alignment);
  }
  int HorizontalAlignment() override {
    p_->Hit(QStringLiteral("HorizontalAlignment"), '?');
    return c_->HorizontalAlignment();
  }

private:
  Plan p_;
  std::shared_ptr<XlColumn> c_;
};

class FailingColumns : public XlColumns {
public:
  FailingColumns(Plan p, std::shared_ptr<XlColumns> c) : p_(std::move(p)), c_(std::move(c)) {}
  // Logged as a plain call "Item(c)". The returned column is wrapped too, so its width and
  // alignment calls are seen.
  std::shared_ptr<XlColumn> Item(int column) override {
    p_->Hit(QStringLiteral("Item"), 0, QStringLiteral("(%1)").arg(column));
    return std::make_shared<FailingColumn>(p_, c_->Item(column));
  }

private:
  Plan p_;
  std::shared_ptr<XlColumns> c_;
};

class FailingSheet : public XlWorksheet {
public:
  FailingSheet(Plan p, std::shared_ptr<XlWorksheet> s) : p_(std::move(p)), s_(std::move(s)) {}
  void SetName(const QString &name) override {
    p_->Hit(QStringLiteral("Name"), '=', name);
    s_->SetName(name);
  }
  QString Name() override {
    p_->Hit(QStringLiteral("Name"), '?');
    return s_->Name();
  }
  std::shared_ptr<XlColumns> Columns() override {
    // Each Columns() call is logged and returns a new wrapper, so Columns()->Item(c) logs two
    // entries.
    p_->Hit(QStringLiteral("Columns"), 0);
    return std::make_shared<FailingColumns>(p_, s_->Columns());
  }
  std::shared_ptr<XlCell> Cells(int row, int column) override {
    p_->Hit(QStringLiteral("Cells"), 0, QStringLiteral("(%1,%2)").arg(row).arg(column));
    return std::make_shared<FailingCell>(p_, s_->Cells(row, column));
  }
  int LastRow(int firstColumn, int lastColumn) override {
    p_->Hit(QStringLiteral("LastRow"), 0,
            QStringLiteral("(%1,%2)").arg(firstColumn).arg(lastColumn));
    return s_->LastRow(firstColumn, lastColumn);
  }

private:
  Plan p_;
  std::shared_ptr<XlWorksheet> s_;
};

class FailingBook : public XlWorkbook {
public:
  FailingBook(Plan p, std::shared_ptr<XlWorkbook> b) : p_(std::move(p)), b_(std::move(b)) {}
  // WorkSheets(index) and WorkSheetsCount share the name "WorkSheets", with the count logged as a
  // get. FailAt("WorkSheets") therefore hits both, while "WorkSheets?" picks only the count.
  std::shared_ptr<XlWorksheet> WorkSheets(int index) override {
    p_->Hit(QStringLiteral("WorkSheets"), 0, QStringLiteral("(%1)").arg(index));
    return std::make_shared<FailingSheet>(p_, b_->WorkSheets(index));
  }
  int WorkSheetsCount() override {
    p_->Hit(QStringLiteral("WorkSheets"), '?');
    return b_->WorkSheetsCount();
  }
  void Save() override {
    p_->Hit(QStringLiteral("Save"), 0);
    b_->Save();
  }
  void SaveAs(const QString &path) override {
    p_->Hit(QStringLiteral("SaveAs"), 0, QStringLiteral("(%1)").arg(path));
    b_->SaveAs(path);
  }
  void Close() override {
    p_->Hit(QStringLiteral("Close"), 0);
    b_->Close();
  }
  void PrintOut() override {
    p_->Hit(QStringLiteral("PrintOut"), 0);
    b_->PrintOut();
  }

private:
  Plan p_;
  std::shared_ptr<XlWorkbook> b_;
};

class FailingBooks : public XlWorkbooks {
public:
  FailingBooks(Plan p, std::shared_ptr<XlWorkbooks> b) : p_(std::move(p)), b_(std::move(b)) {}
  std::shared_ptr<XlWorkbook> Add() override {
    // Logged in lower case as "add", the spelling the operation list uses.
    p_->Hit(QStringLiteral("add"), 0);
    return std::make_shared<FailingBook>(p_, b_->Add());
  }
  std::shared_ptr<XlWorkbook> Open(const QString &path, int updateLinks, bool readOnly,
                                   int format) override {
    // Logs all four arguments with booleans as true/false, e.g. "Open(/tmp/a.xls,0,false,1)".
    p_->Hit(QStringLiteral("Open"), 0,
            QStringLiteral("(%1,%2,%3,%4)")
                .arg(path)
                .arg(updateLinks)
                .arg(readOnly ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(format));
    return std::make_shared<FailingBook>(p_, b_->Open(path, updateLinks, readOnly, format));
  }
  // Logged as the get "Count?", so FailAt("Count") and FailAt("Count?") both reach it.
  int Count() override {
    p_->Hit(QStringLiteral("Count"), '?');
    return b_->Count();
  }

private:
  Plan p_;
  std::shared_ptr<XlWorkbooks> b_;
};

class FailingApplication : public XlApplication {
public:
  FailingApplication(Plan p, std::shared_ptr<XlApplication> a)
      : p_(std::move(p)), a_(std::move(a)) {}
  void SetSheetsInNewWorkbook(int count) override {
    p_->Hit(QStringLiteral("SheetsInNewWorkbook"), '=', QString::number(count));
    a_->SetSheetsInNewWorkbook(count);
  }
  std::shared_ptr<XlWorkbooks> WorkBooks() override {
    p_->Hit(QStringLiteral("WorkBooks"), 0);
    return std::make_shared<FailingBooks>(p_, a_->WorkBooks());
  }
  // Both overloads log under "WorkBooks"; only the indexed one carries "(index)".
  std::shared_ptr<XlWorkbook> WorkBooks(int index) override {
    p_->Hit(QStringLiteral("WorkBooks"), 0, QStringLiteral("(%1)").arg(index));
    return std::make_shared<FailingBook>(p_, a_->WorkBooks(index));
  }
  void SetDisplayAlerts(bool on) override {
    // Logged as "DisplayAlerts=true" or "DisplayAlerts=false".
    p_->Hit(QStringLiteral("DisplayAlerts"), '=',
            on ? QStringLiteral("true") : QStringLiteral("false"));
    a_->SetDisplayAlerts(on);
  }
  void Quit() override {
    p_->Hit(QStringLiteral("Quit"), 0);
    a_->Quit();
  }
  void SetVisible(bool visible) override {
    p_->Hit(QStringLiteral("Visible"), '=',
            visible ? QStringLiteral("true") : QStringLiteral("false"));
    a_->SetVisible(visible);
  }

private:
  Plan p_;
  std::shared_ptr<XlApplication> a_;
};

} // namespace

namespace XlFailingHost {

// The creation is checked before inner() runs, so failing "Excel.Application" throws before any
// application exists. The plan is captured by shared pointer, so the factory and every wrapper it
// produces share one plan and keep it alive.
XlApplicationFactory Factory(std::shared_ptr<XlFailPlan> plan, XlApplicationFactory inner) {
  return [plan = std::move(plan), inner = std::move(inner)]() -> std::shared_ptr<XlApplication> {
    plan->Hit(QStringLiteral("Excel.Application"), 0);
    return std::make_shared<FailingApplication>(plan, inner());
  };
}

} // namespace XlFailingHost
