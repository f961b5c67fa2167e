#pragma once
// Driving forms offscreen as a person would: activating a window, keys to the focused control,
// typed text (text that is not Latin-1 arrives as key events that carry it), a double click on a
// grid row, and what a grid shows.

#include <QString>
#include <QStringList>
#include <Qt>

class QWidget;

namespace till {
namespace ui {
class DataGrid;
}

namespace test {

// Shows the window and waits until it is active (a failed wait fails the test).
void activate(QWidget* w);
// A key to the focused control (a test failure when none has the focus).
void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier);
void typeChar(char c);
void typeText(const char* latin);
void typeUnicode(const QString& text);
// A press and a double click on the second column of the row.
void doubleClick(ui::DataGrid* grid, int row);
// The values of a field in the rows the grid shows; the code of its current row.
QStringList shownCodes(ui::DataGrid* grid, const char* field = "BM");
QString currentCode(ui::DataGrid* grid);

}  // namespace test
}  // namespace till
