#include "core/ui/ScreenFit.h"

#include "core/ui/DataGrid.h"
#include "core/ui/ProgramImages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace till::ui {

namespace {

int times(int v, double f) { return int(std::lround(v * f)); }

QFont grown(QFont font, double f) {
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * f);
  else if (font.pixelSize() > 0) font.setPixelSize(times(font.pixelSize(), f));
  return font;
}

// On a window that grew: its factor. On each of its widgets whose font grew with it: true.
constexpr const char* kWindowScale = "tillWindowScale";
constexpr const char* kFontGrown = "tillFontGrown";

// The window that gives a widget its size: its own, or for a pop-up (a combo's list) the window
// it pops up from. Null when that window did not grow.
const QWidget* grownWindow(const QWidget* w) {
  for (const QWidget* win = w->window(); win;) {
    if (win->property(kWindowScale).isValid()) return win;
    const Qt::WindowType type = win->windowType();
    if ((type != Qt::Popup && type != Qt::ToolTip) || !win->parentWidget()) return nullptr;
    win = win->parentWidget()->window();
  }
  return nullptr;
}

// Widgets made after their window grew (a grid's cell editor, a combo's list) take the font of
// the widget they belong to when they are first polished: the application's style sheet keeps a
// widget from taking its parent's font by itself. A widget whose font was set for it keeps it.
class LateWidgetFonts : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Polish || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    QWidget* parent = w->parentWidget();
    if (!parent || w->testAttribute(Qt::WA_SetFont) || w->property(kFontGrown).toBool() || !grownWindow(w))
      return false;
    w->setProperty(kFontGrown, true);
    w->setFont(parent->font());
    return false;
  }
};

// The first showing of each window: grown with a wide screen unless it grew already, and kept
// on the screen's free area.
class WindowsOnTheirScreens : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    const Qt::WindowType type = w->windowType();
    if (!w->isWindow() || (type != Qt::Window && type != Qt::Dialog) || w->property(kWindowFitted).toBool())
      return false;
    w->setProperty(kWindowFitted, true);
    fit(w);
    return false;
  }

 private:
  static constexpr const char* kWindowFitted = "tillWindowFitted";

  static void fit(QWidget* w) {
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (!owner && QApplication::activeWindow() != w) owner = QApplication::activeWindow();
    QScreen* screen = owner ? ScreenFor(owner) : w->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const bool whole = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    QSize size = w->size();
    bool grown = false;
    if (!w->property(kWindowScale).isValid()) {
      const double factor = FormScale(screen);
      if (factor != 1.0) {
        // A shown window's layout has set its smallest size already: left to the layout again,
        // it follows the grown texts instead of growing by the factor alone.
        QLayout* top = w->layout();
        if (top && top->sizeConstraint() == QLayout::SetDefaultConstraint && w->minimumSize() != w->maximumSize() &&
            w->minimumSize() == top->totalMinimumSize())
          w->setMinimumSize(0, 0);
        ScaleForm(w, factor);
        size = QSize(times(size.width(), factor), times(size.height(), factor));
        grown = true;
      }
    }
    if (whole) return;
    // The layouts as the grown fonts have them.
    for (QLayout* l : w->findChildren<QLayout*>()) l->invalidate();
    if (w->layout()) w->layout()->activate();
    // Grown here, the window is as large as its texts ask at least: they do not grow quite in
    // proportion to the factor.
    size = size.expandedTo(grown ? w->sizeHint() : w->minimumSizeHint()).expandedTo(w->minimumSize());
    size = size.boundedTo(free.size());
    if (size != w->size()) w->resize(size);
    // A window without an owner opens on the screen the cashier works on, inside its free area;
    // a dialog is placed over its owner (and kept inside that screen) when it shows.
    if (w->parentWidget()) return;
    QRect g(w->pos(), size);
    if (w->screen() != screen) {
      w->setScreen(screen);
      g.moveCenter(free.center());
    }
    g.moveLeft(std::clamp(g.left(), free.left(), std::max(free.left(), free.right() - g.width() + 1)));
    g.moveTop(std::clamp(g.top(), free.top(), std::max(free.top(), free.bottom() - g.height() + 1)));
    if (g.topLeft() != w->pos()) w->move(g.topLeft());
  }
};

void followLateWidgets() {
  static LateWidgetFonts* filter = nullptr;
  if (filter || !qApp) return;
  filter = new LateWidgetFonts;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

void scaleSizes(QWidget* w, double f) {
  const QSize min = w->minimumSize(), max = w->maximumSize();
  if (min.width() > 0 || min.height() > 0) w->setMinimumSize(times(min.width(), f), times(min.height(), f));
  if (max.width() < QWIDGETSIZE_MAX) w->setMaximumWidth(times(max.width(), f));
  if (max.height() < QWIDGETSIZE_MAX) w->setMaximumHeight(times(max.height(), f));
}

void scaleLayout(QLayout* l, double f) {
  int left = 0, top = 0, right = 0, bottom = 0;
  l->getContentsMargins(&left, &top, &right, &bottom);
  l->setContentsMargins(times(left, f), times(top, f), times(right, f), times(bottom, f));
  if (auto* g = qobject_cast<QGridLayout*>(l)) {
    if (g->horizontalSpacing() > 0) g->setHorizontalSpacing(times(g->horizontalSpacing(), f));
    if (g->verticalSpacing() > 0) g->setVerticalSpacing(times(g->verticalSpacing(), f));
  } else if (l->spacing() > 0) {
    l->setSpacing(times(l->spacing(), f));
  }
}

// A check box's (or radio button's) square, and the check cells of the grids, times the factor:
// the style draws them at its own size whatever the font.
void growIndicators(QWidget* w, double f) {
  const char* type = qobject_cast<QCheckBox*>(w)      ? "QCheckBox"
                     : qobject_cast<QRadioButton*>(w) ? "QRadioButton"
                     : qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w) ? "QAbstractItemView"
                                                                                             : nullptr;
  if (!type) return;
  const int side = times(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth), f);
  w->setStyleSheet(QStringLiteral("%1::indicator { width: %2px; height: %2px; }").arg(QLatin1String(type)).arg(side));
}

// A program picture on a label, drawn again at the grown size.
void growPicture(QWidget* w, double f) {
  auto* l = qobject_cast<QLabel*>(w);
  const QVariant name = l ? l->property(kProgramImageProperty) : QVariant();
  if (name.isValid()) l->setPixmap(ProgramImage(name.toString(), f));
}

}  // namespace

QScreen* ScreenFor(const QWidget* owner) {
  if (!owner) owner = QApplication::activeWindow();
  if (owner)
    if (QScreen* s = owner->screen()) return s;
  return QGuiApplication::primaryScreen();
}

void HoldText(QLineEdit* box, QStringView sample) {
  // The text, the box's inner margins and frame, and a cursor's room at either end.
  const QFontMetrics fm(box->font());
  box->setMinimumWidth(std::max(box->minimumWidth(), fm.horizontalAdvance(sample.toString()) + 2 * fm.averageCharWidth() + 12));
}

bool IsNarrowScreen(const QScreen* screen) { return screen && screen->geometry().width() < kDesignScreenWidth; }

double FormScale(const QScreen* screen) {
  if (!screen || screen->geometry().width() <= kDesignScreenWidth) return 1.0;
  return double(screen->geometry().width()) / kDesignScreenWidth;
}

void ScaleForm(QWidget* form, double factor) {
  if (!form || std::abs(factor - 1.0) < 1e-6) return;
  const QList<QWidget*> widgets = form->findChildren<QWidget*>();
  // Every widget of the window takes its own grown font, each from its font as it is now: the
  // application's style sheet keeps a widget from taking its parent's font, so a grown window
  // font alone would leave the grid, the boxes, the labels and the buttons as they were.
  QList<QWidget*> own{form};
  for (QWidget* w : widgets)
    if (w->window() == form) own << w;
  std::vector<QFont> fonts;
  for (QWidget* w : own) fonts.push_back(grown(w->font(), factor));
  // The squares first: a style sheet set on a grid polishes its titles again, which would take
  // their grown font away.
  for (QWidget* w : own) growIndicators(w, factor);
  for (qsizetype i = 0; i < own.size(); ++i) {
    own[i]->setFont(fonts[size_t(i)]);
    own[i]->setProperty(kFontGrown, true);
  }
  form->setProperty(kWindowScale, factor);
  followLateWidgets();
  scaleSizes(form, factor);
  for (QWidget* w : widgets) {
    scaleSizes(w, factor);
    if (w->window() == form) growPicture(w, factor);
  }
  for (QLayout* l : form->findChildren<QLayout*>()) scaleLayout(l, factor);
  for (DataGrid* g : form->findChildren<DataGrid*>()) g->setScale(g->scale() * factor);
}

double FitToScreen(QWidget* form, const QScreen* screen, const QList<QWidget*>& leftOutWhenNarrow) {
  if (IsNarrowScreen(screen))
    for (QWidget* w : leftOutWhenNarrow) w->hide();
  const double factor = FormScale(screen);
  ScaleForm(form, factor);
  return factor;
}

void ResizeOnScreen(QWidget* form, QSize design, const QScreen* screen, double factor) {
  QSize size(times(design.width(), factor), times(design.height(), factor));
  if (screen) size = size.boundedTo(screen->availableGeometry().size());
  form->resize(size);
}

void FitDialogToScreen(QDialog* dialog, QSize design) {
  QWidget* owner = dialog->parentWidget();
  QScreen* screen = ScreenFor(owner);
  const double factor = FormScale(screen);
  ScaleForm(dialog, factor);
  if (design.isValid()) ResizeOnScreen(dialog, design, screen, factor);
  if (owner || !screen) return;  // over its owner, where the dialog places itself
  // No owner: centred on the cashier's screen, rather than on the one the pointer is on.
  dialog->setScreen(screen);
  const QRect free = screen->availableGeometry();
  const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint()).boundedTo(free.size());
  dialog->move(free.x() + (free.width() - size.width()) / 2, free.y() + (free.height() - size.height()) / 2);
}

void FitEveryWindowToItsScreen() {
  static WindowsOnTheirScreens* filter = nullptr;
  if (filter || !qApp) return;
  filter = new WindowsOnTheirScreens;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

void OpenMaximized(QWidget* window, const QScreen* screen) {
  // The free area first: a window manager maximises the window, and without one it is as large.
  if (screen) window->setGeometry(screen->availableGeometry());
  window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SetupListWindow(QDialog* window, DataGrid* grid, int rows) {
  grid->setMinimumRows(rows);
  window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  window->setSizeGripEnabled(true);
}

}  // namespace till::ui
