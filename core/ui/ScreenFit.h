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
class QLineEdit;
class QScreen;
class QWidget;

namespace till::ui {

class DataGrid;

inline constexpr int kDesignScreenWidth = 1024;

// What the code columns hold, for their widths (textCellWidth).
inline constexpr QStringView kBarcodeSample = u"6900000000000";   // 13 digits
inline constexpr QStringView kSerialSample = u"351234560000987";  // a handset's 15 digits
inline constexpr QStringView kDateSample = u"2000-12-31";
inline constexpr QStringView kConfigSample = u"12G+512G";           // a handset's memory
inline constexpr QStringView kDocumentNumberSample = u"2403120000000001";  // 16 digits, the most a number has
inline constexpr QStringView kMobileSample = u"13912345678";          // what a search box is typed with

// The screen a window of this owner opens on; without an owner, the screen of the window the
// cashier works in (the active one), else the primary screen.
QScreen* ScreenFor(const QWidget* owner);
// A box at least as wide as it needs to show the sample whole in its font.
void HoldText(QLineEdit* box, QStringView sample);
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
// A dialog opened over the cashier's window (a picker, a list to choose from, a message box), run
// once its widgets are made: on the screen of its owner, or of the active window when it has
// none, and centred there; grown with that screen as the ticket forms are; `design` (when given)
// times the factor at most the screen's free area.
void FitDialogToScreen(QDialog* dialog, QSize design = {});
// Every window of the program fits the screen it opens on, as the ticket forms do: when a window
// (not a pop-up) is first shown, one that has not grown yet grows with a screen wider than 1024
// pixels (ScaleForm, and its size times the factor), and any window not maximised is made no
// larger than the screen's free area and kept inside it. Installed once, at the program's start.
void FitEveryWindowToItsScreen();
// Opens the window maximised on the screen.
void OpenMaximized(QWidget* window, const QScreen* screen);
// A window whose work is the list in `grid`: the grid asks for room for `rows` rows, and the
// window has the maximise button and can be resized.
void SetupListWindow(QDialog* window, DataGrid* grid, int rows = 10);

}  // namespace till::ui
