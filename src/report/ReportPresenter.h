#pragma once
// What the spreadsheet engine shows and prints through: the sheet window for
// "Visible" and the default printer for "PrintOut". MainModel::ExcelPresenter
// holds it in the program. The modal UI serves the sheet window's export dialogs.
#include "xls/XlPresenter.h"

#include <QObject>
#include <memory>

class ModalUi;
class SheetWindow;

class ReportPresenter : public QObject, public XlPresenter {
  Q_OBJECT
public:
  explicit ReportPresenter(ModalUi &ui);
  ~ReportPresenter() override;

  void SetVisible(bool visible,
                  const std::vector<std::shared_ptr<const XlBookData>> &books) override;
  void PrintOut(const std::shared_ptr<const XlBookData> &book) override;

  // The window (created with the presenter, hidden until shown).
  SheetWindow *Window() const { return window_.get(); }

Q_SIGNALS:
  // The operator closed the sheet window with its own close box.
  void sheetWindowClosed();

private:
  std::unique_ptr<SheetWindow> window_;
};
