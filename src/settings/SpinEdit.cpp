#include "settings/SpinEdit.h"

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent) {
  // Commit on leaving the field (or Enter), not at every keystroke.
  setKeyboardTracking(false);
}

QValidator::State SpinEdit::validate(QString &input, int &) const {
  const QString t = input.trimmed();
  if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
    return QValidator::Intermediate;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  if (!ok || t.size() > 12)
    return QValidator::Invalid;
  // Any number may be typed; one beyond the limits is corrected on leaving.
  return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void SpinEdit::fixup(QString &input) const {
  bool ok = false;
  const qlonglong v = input.trimmed().toLongLong(&ok);
  if (!ok) {
    input = QString::number(value());
    return;
  }
  const qlonglong lo = minimum(), hi = maximum();
  input = QString::number(v < lo ? lo : (v > hi ? hi : v));
}
