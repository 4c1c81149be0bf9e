#pragma once
// An integer field with up and down buttons that keeps its value within its
// limits: a number typed beyond a limit becomes that limit when the field is
// left (a plain QSpinBox would refuse the keystroke or restore the last value).
#include <QSpinBox>

class SpinEdit : public QSpinBox {
  Q_OBJECT
public:
  explicit SpinEdit(QWidget *parent = nullptr);

protected:
  QValidator::State validate(QString &input, int &pos) const override;
  void fixup(QString &input) const override;
};
