#include "core/keys/KeyFilter.h"

#include "core/text/TextGuard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTableView>
#include <QVariant>

namespace till::ui {

int tagOf(const QObject* o) { return o ? o->property("tag").toInt() : 0; }
void setTag(QObject* o, int tag) { o->setProperty("tag", tag); }

bool isEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

bool keepsEnter(const QWidget* control) {
  if (!control) return false;
  if (tagOf(control) == kTagKeepsEnter) return true;
  for (const QWidget* p = control; p; p = p->parentWidget()) {
    if (qobject_cast<const QTableView*>(p)) return true;  // a data grid, or a cell editor in one
    // The inner line edit of a combo or spin box belongs to it, and so does its tag.
    if (p != control && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) &&
        tagOf(p) == kTagKeepsEnter)
      return true;
    if (p->isWindow()) break;
  }
  return false;
}

QWidget* focusNextControl(QWidget* from, bool backwards) {
  if (!from) return nullptr;
  QWidget* window = from->window();
  for (QWidget* w = backwards ? from->previousInFocusChain() : from->nextInFocusChain(); w && w != from;
       w = backwards ? w->previousInFocusChain() : w->nextInFocusChain()) {
    if (w->window() != window || w->focusProxy()) continue;
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible()) {
      w->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      return w;
    }
  }
  return nullptr;
}

bool EnterToNextControl(QWidget* form, QWidget* activeControl, const QKeyEvent* key, int blockingValue) {
  Q_UNUSED(form);
  if (blockingValue > 0) return true;
  if (!isEnterKey(key) || !activeControl || keepsEnter(activeControl)) return false;
  focusNextControl(activeControl);
  return true;
}

bool swallowKeptEnter(const QKeyEvent* e, QWidget* form, QWidget* receiver) {
  QWidget* focus = form ? form->focusWidget() : nullptr;
  return isEnterKey(e) && receiver == form && focus && focus != form && keepsEnter(focus);
}

QAbstractButton* MnemonicButton(QWidget* form, const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (!form || mods != Qt::AltModifier || e->key() < Qt::Key_0 || e->key() > Qt::Key_Z) return nullptr;
  const QKeyCombination pressed(Qt::AltModifier, Qt::Key(e->key()));
  QAbstractButton* disabled = nullptr;
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
    if (b->window() != form || !b->isVisible() || !b->text().contains(u'&')) continue;
    const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
    if (mnemonic.isEmpty() || mnemonic[0] != pressed) continue;
    if (b->isEnabled()) return b;
    if (!disabled) disabled = b;
  }
  return disabled;
}

// ---------------------------------------------------------------- KeyPreview

namespace {

// An open cell editor of a grid.
bool isCellEditor(const QWidget* w) {
  const QWidget* viewport = w->parentWidget();
  const auto* view = viewport ? qobject_cast<const QAbstractItemView*>(viewport->parentWidget()) : nullptr;
  return view && view->viewport() == viewport && view->indexWidget(view->currentIndex()) == w;
}

}  // namespace

KeyPreview::KeyPreview(QWidget* form) : QObject(form), form_(form) {
  qApp->installEventFilter(this);
  GuardTextBoxes();
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride) return false;
  if (!form_ || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w->window() != form_) return false;
  auto* e = static_cast<QKeyEvent*>(event);
  // Esc in a cell editor cancels the edit; the form does not see it.
  if (e->key() == Qt::Key_Escape && escEndsCellEdit() && isCellEditor(w)) return false;
  if (t == QEvent::ShortcutOverride) {
    // Accepting the override hands the key to the control as a key press instead of firing a
    // shortcut, so the preview below gets it.
    if (claimsShortcut(e)) {
      e->accept();
      return true;
    }
    return false;
  }
  return previewKey(e, w);
}

// ---------------------------------------------------------------- buttons' Alt+letters

namespace {

// One filter for every window, installed with the application, so it sees a key after the
// windows' own previews (filters installed later act first): a button's Alt+letter that the
// window did not take clicks the button as soon as the key has been handled (as a button's own
// shortcut, a moment later), whichever control has the focus, and the key reaches no control.
// As a shortcut of Qt's own, a letter that two buttons share would only move the focus.
class ButtonLetters : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if ((t != QEvent::KeyPress && t != QEvent::ShortcutOverride) || !watched->isWidgetType()) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    QAbstractButton* b = MnemonicButton(static_cast<QWidget*>(watched)->window(), e);
    if (!b) return false;
    if (t == QEvent::ShortcutOverride) e->accept();
    else if (b->isEnabled()) QMetaObject::invokeMethod(b, [b] { b->click(); }, Qt::QueuedConnection);
    return true;
  }
};

void installButtonLetters() {
  QCoreApplication* app = QCoreApplication::instance();
  auto* filter = new ButtonLetters;
  filter->setParent(app);
  app->installEventFilter(filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installButtonLetters)

bool EnterToNextFilter::previewKey(QKeyEvent* e, QWidget* receiver) {
  if (swallowKeptEnter(e, form(), receiver)) return true;
  return EnterToNextControl(form(), form()->focusWidget(), e, 0);
}

EnterToNextFilter* installEnterToNext(QWidget* form) { return new EnterToNextFilter(form); }

}  // namespace till::ui
