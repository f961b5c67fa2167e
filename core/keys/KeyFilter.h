#pragma once
// Key handling every form shares: the form sees each key of its controls first (as a key
// preview does), and Enter moves to the next control in tab order except in a data grid and in
// a control whose `tag` is 8, which keep Enter for themselves.

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace till::ui {

// Control tags (the dynamic property "tag" of a widget, grid columns carry their own).
inline constexpr int kTagKeepsEnter = 8;
int tagOf(const QObject* o);
void setTag(QObject* o, int tag);

// True for the Enter key of the main keyboard or the keypad.
bool isEnterKey(const QKeyEvent* e);
// True when the control keeps Enter: it is a data grid or lies in one (a cell editor), or it,
// or the combo or spin box it belongs to, has tag 8.
bool keepsEnter(const QWidget* control);

// Moves the focus from `from` to the next (or previous) control of its window in tab order that
// takes the focus by Tab, is enabled and visible. Returns the control, null when there is none.
QWidget* focusNextControl(QWidget* from, bool backwards = false);

// The shared key-press rule. A blocking value above 0 swallows the key; otherwise Enter in an
// active control that does not keep Enter moves the focus on and is swallowed; anything else is
// left alone. Returns true when the key was swallowed.
bool EnterToNextControl(QWidget* form, QWidget* activeControl, const QKeyEvent* key, int blockingValue);

// The button that Alt+letter presses in the window `form`: a button or check box of that window
// (not of a dialog opened from it), shown, whose text marks the letter with "&"; an enabled one
// before a disabled one, and the first made among several. Null for any other key. Every window
// of the program presses it so (it clicks a moment later), whichever control has the focus, when
// the window's own key handling leaves the key alone (a filter the application installs when it
// starts).
QAbstractButton* MnemonicButton(QWidget* form, const QKeyEvent* e);

// Gives a form every key of its controls before the control sees it. Subclasses decide in
// previewKey; returning true swallows the key. Esc in an open cell editor of a grid only cancels
// that edit unless the form says otherwise. A filter of the application, acting only on
// widgets of the form's own window (pop-ups and dialogs opened from the form are their own).
// The control a key rule asks about is the form's own focused control, which gets the keys also
// while the window manager has not yet made the window active again after a message.
class KeyPreview : public QObject {
  Q_OBJECT
 public:
  explicit KeyPreview(QWidget* form);
  QWidget* form() const { return form_; }

 protected:
  // `receiver` is the widget the key is delivered to: the focused control first, then, when it
  // did not take the key, its parents up to the form.
  virtual bool previewKey(QKeyEvent* e, QWidget* receiver) = 0;
  // Keys that must reach previewKey even when a shortcut (a button's mnemonic) is bound to them.
  virtual bool claimsShortcut(const QKeyEvent*) { return false; }
  // False: Esc in a cell editor reaches previewKey as anywhere else.
  virtual bool escEndsCellEdit() const { return true; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> form_;
};

// Enter moves on (blocking value 0), for the forms that have no hot keys.
class EnterToNextFilter : public KeyPreview {
  Q_OBJECT
 public:
  using KeyPreview::KeyPreview;

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override;
};

// Installs the Enter filter on a form (owned by the form).
EnterToNextFilter* installEnterToNext(QWidget* form);

// What a key preview does with Enter that a control kept for itself once that control passed it
// on: it is not handed to the form (no default button is pressed behind a grid or an entry box).
bool swallowKeptEnter(const QKeyEvent* e, QWidget* form, QWidget* receiver);

}  // namespace till::ui
