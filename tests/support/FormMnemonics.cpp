#include "tests/support/FormMnemonics.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>
#include <vector>

#include "tests/support/FormKeys.h"

namespace till::test {

namespace {

// The shown buttons of the window (not of a dialog opened from it) that mark a letter, in the
// order they were made.
std::vector<std::pair<QChar, QAbstractButton*>> markedButtons(QWidget* window) {
  std::vector<std::pair<QChar, QAbstractButton*>> out;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (b->window() != window || !b->isVisible()) continue;
    const QKeySequence m = QKeySequence::mnemonic(b->text());
    if (m.isEmpty()) continue;
    const int key = m[0].key();
    if (key >= Qt::Key_0 && key <= Qt::Key_Z) out.emplace_back(QChar(key), b);
  }
  return out;
}

// The controls a cashier can put the focus on by Tab, in the order they were made.
QList<QWidget*> focusTargets(QWidget* window) {
  QList<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->window() == window && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
        (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      out << w;
  return out;
}

QString textOf(const QWidget* w) {
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  return {};
}

}  // namespace

QStringList MnemonicLetters(QWidget* window) {
  QStringList out;
  for (const auto& [letter, b] : markedButtons(window))
    if (!out.contains(QString(letter))) out << QString(letter);
  return out;
}

QStringList PressEveryMnemonic(const std::function<std::unique_ptr<QDialog>()>& make) {
  QStringList clicked;
  QStringList letters;
  {
    std::unique_ptr<QDialog> first = make();
    if (!first) {
      ADD_FAILURE() << "no window";
      return clicked;
    }
    activate(first.get());
    letters = MnemonicLetters(first.get());
    // One letter, one button: a second button with the letter could only be reached by the mouse.
    std::map<QChar, QStringList> owners;
    for (const auto& [letter, b] : markedButtons(first.get())) owners[letter] << b->text();
    for (const auto& [letter, captions] : owners)
      EXPECT_EQ(captions.size(), 1) << "Alt+" << QString(letter).toStdString() << " marks "
                                    << captions.join(QStringLiteral(", ")).toStdString();
    first->hide();
  }
  int turn = 0;
  for (const QString& letter : letters) {
    std::unique_ptr<QDialog> w = make();
    activate(w.get());
    const QList<QWidget*> targets = focusTargets(w.get());
    QPointer<QWidget> focus =
        targets.isEmpty() ? QPointer<QWidget>(w.get()) : QPointer<QWidget>(targets.at(turn++ % targets.size()));
    focus->setFocus(Qt::TabFocusReason);
    (void)QTest::qWaitFor(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == w.get(); }, 2000);
    QPointer<QWidget> focused = QApplication::focusWidget();
    SCOPED_TRACE(testing::Message() << "Alt+" << letter.toStdString() << " with the focus on "
                                    << (focused ? focused->metaObject()->className() : "nothing") << " "
                                    << (focused ? focused->objectName().toStdString() : std::string()));
    const QString textBefore = textOf(focused);

    // Whom the letter belongs to: the first enabled button that marks it, else the first.
    std::vector<std::pair<QAbstractButton*, std::unique_ptr<QSignalSpy>>> spies;
    QAbstractButton* expected = nullptr;
    for (const auto& [l, b] : markedButtons(w.get())) {
      if (QString(l) != letter) continue;
      if (!expected || (!expected->isEnabled() && b->isEnabled())) expected = b;
      spies.emplace_back(b, std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
    }
    if (!expected) {
      ADD_FAILURE() << "no button marks the letter";
      continue;
    }
    const QString caption = expected->text();
    const bool enabled = expected->isEnabled();

    // What the button opens is closed again.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&w] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal != w.get()) {
        // A window that asks before it closes is answered No by the recorded messages: it is
        // hidden, which ends its modal loop all the same.
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        if (modal->isVisible()) modal->hide();
      }
    });
    closer.start(20);
    const auto key = Qt::Key(letter.at(0).unicode());  // Qt's key codes of digits and letters are their characters
    QTest::keyClick(focused ? focused.data() : static_cast<QWidget*>(w.get()), key, Qt::AltModifier);
    // The button clicks once the key has been handled.
    const QSignalSpy* mine = nullptr;
    for (const auto& [b, spy] : spies)
      if (b == expected) mine = spy.get();
    if (enabled)
      (void)QTest::qWaitFor([mine] { return mine->count() > 0; }, 2000);
    else
      QTest::qWait(20);
    closer.stop();

    for (const auto& [b, spy] : spies) {
      const int want = b == expected && enabled ? 1 : 0;
      EXPECT_EQ(spy->count(), want) << b->text().toStdString()
                                    << (b == expected ? " (the one the letter presses)" : "");
    }
    if (focused) {
      const QString after = textOf(focused);
      EXPECT_FALSE(after == textBefore + letter || after == textBefore + letter.toLower())
          << "the letter reached the focused control";
    }
    if (enabled) clicked << caption;
  }
  return clicked;
}

void ExpectLettersPress(const std::vector<LetteredWindow>& windows) {
  for (const LetteredWindow& w : windows) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(PressEveryMnemonic(w.make), w.pressed);
  }
}

}  // namespace till::test
