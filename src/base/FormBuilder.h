#pragma once
// The controls of the fixed-layout windows (main window, settings dialog):
// each named for the tests and placed at an absolute position in its parent.
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSize;
class QWidget;
struct LabelState;

namespace FormBuilder {

// A label sized to its text.
QLabel *Label(QWidget *parent, const char *name, int left, int top, const QString &text = {});
QPushButton *Button(QWidget *parent, const char *name, int left, int top, int width, int height,
                    const QString &caption);
QGroupBox *Group(QWidget *parent, const char *name, const QString &title, int left, int top,
                 int width, int height);
// A radio button 17 pixels high. Its group may show no choice at all, so the
// model keeps the exclusivity and the window renders it with RenderRadio.
QRadioButton *Radio(QWidget *parent, const char *name, int left, int top, int width,
                    const QString &caption);
// Shows a radio button checked or not, also unchecked when it is the checked
// one of its group.
void RenderRadio(QRadioButton *radio, bool checked);

// Shows a label's text, resized to fit, and its visibility.
void RenderLabel(QLabel *label, const LabelState &state);

// Moves a window of the given size to the middle of the primary screen's free area.
void CenterOnScreen(QWidget *window, const QSize &size);

} // namespace FormBuilder
