#include "app/MainView.h"

void MainView::SetKindChecked(Kind kind, bool checked) {
  bool *buttons[] = {&RadIzmR, &RadIzmInd, &RadIzmU};
  if (checked) {
    for (bool *b : buttons)
      *b = false;
  }
  *buttons[kind] = checked;
  Changed();
}
