#pragma once
// A presenter for report tests without widgets: remembers whether the sheet
// window would be shown and what was printed, and fails on demand.
#include "xls/XlPresenter.h"

#include <QString>
#include <QStringList>

class RepFakePresenter : public XlPresenter {
public:
  bool visible = false;
  int prints = 0;
  // "Visible=true", "Visible=false", "PrintOut" in order.
  QStringList calls;
  // The rows of the first sheet at the last print, cells as shown, tab-separated.
  QStringList printedRows;
  bool failVisible = false;
  bool failPrint = false;

  void SetVisible(bool show, const std::vector<std::shared_ptr<const XlBookData>> &books) override;
  void PrintOut(const std::shared_ptr<const XlBookData> &book) override;
};
