/*
 * Drives forms offscreen: activate shows a window and waits for it to be active, and the key and
 * typing helpers send events to whatever widget has the focus at that moment. Because of this,
 * activate or a focused control must come first. The grid helpers read values through DataGrid's
 * row set, using the view's hidden rows and current index.
 */
#include "tests/support/FormKeys.h"

#include "core/ui/DataGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace till::test {

void activate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  // EXPECT rather than ASSERT, so a failed wait is recorded but the test goes on.
  EXPECT_TRUE(QTest::qWaitForWindowActive(w));
}

void key(int k, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  // ASSERT in a void helper returns only from this helper: with no focus, the key is not sent but
  // the caller continues.
  ASSERT_NE(f, nullptr);
  QTest::keyClick(f, Qt::Key(k), mods);
}

void typeChar(char c) {
  QWidget* f = QApplication::focusWidget();
  ASSERT_NE(f, nullptr);
  QTest::keyClick(f, c);
}

void typeText(const char* latin) {
  // Focus is looked up again for each character, so text follows the focus if a key moves it.
  for (const char* p = latin; *p; ++p) typeChar(*p);
}

void typeUnicode(const QString& text) {
  for (const QChar c : text) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    // Key code 0 with the character as the event's text: the widget reads the text, so characters
    // outside Latin-1 arrive too.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(f, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(f, &release);
  }
}

void doubleClick(ui::DataGrid* grid, int row) {
  QTableView* v = grid->view();
  const QModelIndex i = v->model()->index(row, 1);
  // A double click is a press followed by the double-click event on the same cell.
  QTest::mousePress(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
  QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
}

QStringList shownCodes(ui::DataGrid* grid, const char* field) {
  QStringList out;
  db::RowSet* rows = grid->rowSet();
  for (int r = 0; r < rows->rowCount(); ++r)
    if (!grid->view()->isRowHidden(r)) out << rows->text(r, QString::fromLatin1(field));
  return out;
}

QString currentCode(ui::DataGrid* grid) {
  const QModelIndex i = grid->view()->currentIndex();
  // With no current index, the result is an empty string.
  return i.isValid() ? grid->rowSet()->text(i.row(), QStringLiteral("BM")) : QString();
}

}  // namespace till::test
