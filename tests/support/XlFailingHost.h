#pragma once
// A spreadsheet host double: wraps a real host (the embedded engine by default)
// and fails at a chosen operation, so that each guarded stage of the report
// operations can be driven into its failure path. It also records every call.
//
//   auto plan = std::make_shared<XlFailPlan>();
//   plan->FailAt("WorkSheets");        // the first "WorkSheets" call throws XlError
//   plan->FailAt("Value=", 3);         // the third "Value" set throws
//   plan->FailAt("Cells", 0);          // every "Cells" call throws
//   XlApplicationFactory factory = XlFailingHost::Factory(plan);
//
// Operation names are the members as the program spells them: "Excel.Application"
// (creating the application), "SheetsInNewWorkbook", "WorkBooks", "add", "Open",
// "WorkSheets", "Name", "Columns", "Item", "ColumnWidth", "HorizontalAlignment",
// "Cells", "Value", "NumberFormat", "DisplayAlerts", "Save", "SaveAs", "Close",
// "Quit", "Visible", "PrintOut". A trailing "=" picks only sets, a trailing "?"
// only gets ("Value?"). The log holds entries like "Cells(2,1)", "Value=9:5:3",
// "Value?", "WorkBooks(1)", "Open(/tmp/a.xls,0,false,1)".
#include "xls/XlEngine.h"
#include "xls/XlHost.h"

#include <QString>
#include <QStringList>
#include <memory>

class XlFailPlan {
public:
  // Fail the nth matching call (counted from 1 since the last FailAt); 0 fails every one.
  void FailAt(const QString &operation, int nth = 1);
  void Clear();
  // Calls made so far, in order.
  const QStringList &Calls() const { return calls_; }
  int Count(const QString &operation) const;
  // Called by the wrappers: records the call and throws when it is the chosen one.
  // `kind` is '=' for a set, '?' for a get, 0 for a call.
  void Hit(const QString &name, char kind, const QString &detail = QString());

private:
  static bool Matches(const QString &operation, const QString &name, char kind);
  QStringList calls_;
  QString operation_;
  int nth_ = -1;
  int seen_ = 0;
};

namespace XlFailingHost {

// Wraps what `inner` creates; creating the application is itself the operation
// "Excel.Application".
XlApplicationFactory Factory(std::shared_ptr<XlFailPlan> plan,
                             XlApplicationFactory inner = XlEngine::Factory());

} // namespace XlFailingHost
