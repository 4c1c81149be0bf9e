/*
 * Holds the main view's radio logic: SetKindChecked writes the three kind flags and CheckedKind
 * reads them back, while the constructor seeds the four status panels.
 */
#include "app/MainView.h"

MainView::MainView()
    : StatusPanel{TextField{this, QStringLiteral("Подключите прибор")},
                  TextField{this, QStringLiteral("Отключ")}, TextField{this, QString()},
                  TextField{this, QString()}} {}

void MainView::SetKindChecked(MeasureKind kind, bool checked) {
  FlagField *buttons[] = {&RadIzmR, &RadIzmInd, &RadIzmU};
  if (checked) {
    for (FlagField *b : buttons)
      b->Set(false);
  }
  // The kind is used as an index, so R, RL and U must be 0, 1 and 2 in MeasureKind.
  buttons[static_cast<int>(kind)]->Set(checked);
}

bool MainView::CheckedKind(MeasureKind *kind) const {
  bool any = false;
  // Asked in this order, so with several checked the last one asked wins.
  if (*RadIzmInd) {
    *kind = MeasureKind::RL;
    any = true;
  }
  if (*RadIzmR) {
    *kind = MeasureKind::R;
    any = true;
  }
  if (*RadIzmU) {
    *kind = MeasureKind::U;
    any = true;
  }
  return any;
}
