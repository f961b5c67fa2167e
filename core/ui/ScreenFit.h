#pragma once
// How the windows fit the till's screen. The document forms and their settlement dialogs are laid
// out for a screen of 1024×768: on a narrower screen they leave out what has no room, on a wider
// one they grow by the screen's width / 1024 (fonts, fixed sizes, spacing, grid columns and the
// window itself) as far as the screen's height lets the whole window show. List windows show at
// least ten rows, can be resized and maximised, and a window opened maximised fills the screen
// also where no window manager maximises it.

#include <QRect>
#include <QSize>

class QDialog;
class QScreen;
class QWidget;

namespace till::ui {

class DataGrid;

inline constexpr int kDesignScreenWidth = 1024;
inline constexpr int kDesignScreenHeight = 768;

// The screen a window of this owner opens on (the primary screen without an owner).
QScreen* ScreenFor(const QWidget* owner);
// Narrower than 1024 pixels.
bool IsNarrowScreen(const QScreen* screen);
// 1 up to 1024 pixels of width; above, width / 1024, but never more than height / 768, so that a
// wide screen that is not as tall still shows the whole window.
double FormScale(const QScreen* screen);
// Fonts (the window's and those set on its widgets), fixed sizes, layout margins and spacing and
// the grids' column widths times the factor. Run once, after the widgets are made.
void ScaleForm(QWidget* form, double factor);
// A dialog designed at `design` pixels: that size times the factor, never larger than the
// screen's free area, centred on it.
void ResizeScaled(QWidget* form, QSize design, double factor, const QScreen* screen);
// Opens the window maximised on the screen of its owner.
void OpenMaximized(QWidget* window, const QWidget* owner = nullptr);
// A window whose work is the list in `grid`: the grid asks for room for `rows` rows, and the
// window has the maximise button and can be resized.
void SetupListWindow(QDialog* window, DataGrid* grid, int rows = 10);

}  // namespace till::ui
