#pragma once
// How the windows fit the till's screen. The ticket forms and their settlement dialogs are laid
// out for a screen 1024 pixels wide: on a narrower screen they leave out what has no room, on a
// wider one they grow by the screen's width / 1024 (fonts, fixed sizes, spacing, grid columns).
// List windows show at least ten rows, can be resized and maximised, and a window opened
// maximised fills the screen also where no window manager maximises it.

#include <QList>
#include <QSize>
#include <QStringView>

class QDialog;
class QScreen;
class QWidget;

namespace till::ui {

class DataGrid;

inline constexpr int kDesignScreenWidth = 1024;

// What the code columns hold, for their widths (textCellWidth).
inline constexpr QStringView kBarcodeSample = u"6900000000000";   // 13 digits
inline constexpr QStringView kSerialSample = u"351234560000987";  // a handset's 15 digits
inline constexpr QStringView kDateSample = u"2000-12-31";

// The screen a window of this owner opens on (the primary screen without an owner).
QScreen* ScreenFor(const QWidget* owner);
// Narrower than 1024 pixels.
bool IsNarrowScreen(const QScreen* screen);
// 1 up to 1024 pixels of width; above, width / 1024.
double FormScale(const QScreen* screen);
// Fonts (the window's and those set on its widgets), fixed sizes, layout margins and spacing and
// the grids' columns times the factor. Run once, after the widgets are made.
void ScaleForm(QWidget* form, double factor);
// A ticket form or settlement dialog on the screen of its owner: the widgets in `leftOutWhenNarrow`
// are hidden on a narrow screen, and the form is scaled on a wide one. Returns the factor.
double FitToScreen(QWidget* form, const QScreen* screen, const QList<QWidget*>& leftOutWhenNarrow = {});
// A window designed at `design` pixels: that size times the factor, never larger than the
// screen's free area.
void ResizeOnScreen(QWidget* form, QSize design, const QScreen* screen, double factor = 1.0);
// Opens the window maximised on the screen.
void OpenMaximized(QWidget* window, const QScreen* screen);
// A window whose work is the list in `grid`: the grid asks for room for `rows` rows, and the
// window has the maximise button and can be resized.
void SetupListWindow(QDialog* window, DataGrid* grid, int rows = 10);

}  // namespace till::ui
