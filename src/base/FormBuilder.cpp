#include "base/FormBuilder.h"

#include "base/ViewData.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace FormBuilder {

QLabel *Label(QWidget *parent, const char *name, int left, int top, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

QPushButton *Button(QWidget *parent, const char *name, int left, int top, int width, int height,
                    const QString &caption) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(left, top, width, height);
  return button;
}

QGroupBox *Group(QWidget *parent, const char *name, const QString &title, int left, int top,
                 int width, int height) {
  auto *group = new QGroupBox(title, parent);
  group->setObjectName(QLatin1String(name));
  group->setGeometry(left, top, width, height);
  return group;
}

QRadioButton *Radio(QWidget *parent, const char *name, int left, int top, int width,
                    const QString &caption) {
  auto *radio = new QRadioButton(caption, parent);
  radio->setObjectName(QLatin1String(name));
  radio->setGeometry(left, top, width, 17);
  return radio;
}

void RenderRadio(QRadioButton *radio, bool checked) {
  if (radio->isChecked() == checked)
    return;
  if (checked) {
    radio->setChecked(true);
    return;
  }
  // An auto-exclusive button cannot be unchecked by itself: for a group that
  // shows no choice, it lets go of its exclusivity for the moment. (It stays
  // auto-exclusive otherwise, so that it is a radio button to a screen reader.)
  radio->setAutoExclusive(false);
  radio->setChecked(false);
  radio->setAutoExclusive(true);
}

void RenderLabel(QLabel *label, const LabelState &state) {
  label->setText(state.text);
  label->adjustSize();
  label->setVisible(state.visible);
}

void CenterOnScreen(QWidget *window, const QSize &size) {
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->availableGeometry();
    window->move(desk.center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

} // namespace FormBuilder
