#pragma once
// Real key events for the forms under test: keys go to the widget that has the focus, as a
// keyboard sends them, and the window is shown and active first.

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace till::test {

// One key (with modifiers) to the focused widget.
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  QTest::keyClick(w, Qt::Key(key), mods);
}

// Latin-1 text, key by key, to the focused widget.
inline void type(const QString& text) {
  for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

inline void showActive(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

}  // namespace till::test
