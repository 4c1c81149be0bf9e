#pragma once
// What a window shows, as plain data that says by itself when it changed.
//
// A window's data (MainView, SettingsView) derives from ViewData; each of its
// fields is a Watched value. Reading a field is free; every write goes through
// a setter that marks the data changed, and the data then emits changed() once,
// at the next turn of the event loop, however many fields were written. The
// window renders on changed(). A message box opened in the middle of a change
// runs the event loop, so the window shows the state reached before the box.
#include <QObject>
#include <QString>
#include <utility>

class ViewData : public QObject {
  Q_OBJECT
public:
  // Schedules one changed() for the next turn of the event loop.
  void MarkChanged();
  // A change is waiting to be announced.
  bool ChangePending() const { return pending_; }

Q_SIGNALS:
  // Once per event-loop turn in which something changed: time to render.
  void changed();
  // At once, on every change of a field (for those who follow each step).
  void written();

private:
  bool pending_ = false;
};

// A field of a window's data: read freely, written only through Set, which
// marks its owner changed when the value really changes.
template <typename T> class Watched {
public:
  Watched(ViewData *owner, T value) : owner_(owner), value_(std::move(value)) {}
  Watched(const Watched &) = delete;
  Watched &operator=(const Watched &) = delete;

  const T &operator*() const { return value_; }
  const T *operator->() const { return &value_; }
  operator const T &() const { return value_; } // NOLINT(google-explicit-constructor)

  void Set(T value) {
    if (value_ == value)
      return;
    value_ = std::move(value);
    owner_->MarkChanged();
  }

protected:
  // Changes a copy and stores it, so that every write marks the owner.
  template <typename F> void Edit(F change) {
    T copy = value_;
    change(copy);
    Set(std::move(copy));
  }

private:
  ViewData *owner_;
  T value_;
};

struct LabelState {
  QString text;
  bool visible = true;
  bool operator==(const LabelState &o) const { return text == o.text && visible == o.visible; }
};

struct ButtonState {
  QString caption;
  bool enabled = false;
  bool operator==(const ButtonState &o) const {
    return caption == o.caption && enabled == o.enabled;
  }
};

class LabelField : public Watched<LabelState> {
public:
  LabelField(ViewData *owner, const QString &text, bool visible = true)
      : Watched(owner, LabelState{text, visible}) {}
  void SetText(const QString &text) {
    Edit([&](LabelState &s) { s.text = text; });
  }
  void SetVisible(bool visible) {
    Edit([&](LabelState &s) { s.visible = visible; });
  }
  void Set(const QString &text, bool visible) { Watched::Set(LabelState{text, visible}); }
};

class ButtonField : public Watched<ButtonState> {
public:
  ButtonField(ViewData *owner, const QString &caption)
      : Watched(owner, ButtonState{caption, false}) {}
  void SetCaption(const QString &caption) {
    Edit([&](ButtonState &s) { s.caption = caption; });
  }
  void SetEnabled(bool enabled) {
    Edit([&](ButtonState &s) { s.enabled = enabled; });
  }
};

using FlagField = Watched<bool>;
using TextField = Watched<QString>;
