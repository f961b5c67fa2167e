#pragma once
// Messages that behave as the program's message boxes do while they are up: a window of their
// own takes the focus, the rest of the program's events run (posted calls, objects deleted
// later), and the window below becomes active again only a moment after the box went, as the
// window manager hands it back. Texts and answers are recorded and scripted as with
// ScopedRecordingMessages. With `handBack` false the window below is never made active again (a
// window manager that leaves the keyboard to the window under the pointer): it gets the keys, but
// the application names no active window and no focused control.

#include "core/ui/Messages.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace till::test {

class ModalLikeMessages : public ui::ScopedRecordingMessages {
 public:
  ui::Answer show(const ui::Message& m, QWidget* parent) override {
    const QPointer<QWidget> below = QApplication::activeWindow();
    {
      QWidget box;
      box.setFocusPolicy(Qt::StrongFocus);
      box.show();
      QApplication::setActiveWindow(&box);
      box.setFocus();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (handBack)
      QTimer::singleShot(0, [below] {
        if (below) QApplication::setActiveWindow(below);
      });
    return ui::ScopedRecordingMessages::show(m, parent);
  }

  bool handBack = true;
};

}  // namespace till::test
