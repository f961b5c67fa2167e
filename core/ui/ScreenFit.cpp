#include "core/ui/ScreenFit.h"

#include "core/ui/DataGrid.h"

#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace till::ui {

namespace {

int times(int v, double f) { return int(std::lround(v * f)); }

void scaleFont(QWidget* w, double f) {
  QFont font = w->font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * f);
  else if (font.pixelSize() > 0) font.setPixelSize(times(font.pixelSize(), f));
  w->setFont(font);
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

}  // namespace

QScreen* ScreenFor(const QWidget* owner) {
  if (owner)
    if (QScreen* s = owner->screen()) return s;
  return QGuiApplication::primaryScreen();
}

bool IsNarrowScreen(const QScreen* screen) { return screen && screen->geometry().width() < kDesignScreenWidth; }

double FormScale(const QScreen* screen) {
  if (!screen || screen->geometry().width() <= kDesignScreenWidth) return 1.0;
  return double(screen->geometry().width()) / kDesignScreenWidth;
}

void ScaleForm(QWidget* form, double factor) {
  if (!form || std::abs(factor - 1.0) < 1e-6) return;
  const QList<QWidget*> widgets = form->findChildren<QWidget*>();
  // Widgets with fonts of their own keep them when the form's font changes: they grow first.
  for (QWidget* w : widgets)
    if (w->testAttribute(Qt::WA_SetFont)) scaleFont(w, factor);
  scaleFont(form, factor);
  scaleSizes(form, factor);
  for (QWidget* w : widgets) scaleSizes(w, factor);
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
