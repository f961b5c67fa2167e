#pragma once
// The hourglass while a long action runs: set when created, restored when it goes out of scope.
// Without a widget application (tests of the logic) it does nothing.

#include <QApplication>
#include <QCoreApplication>

namespace till::ui {

class WaitCursor {
 public:
  WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      on_ = true;
    }
  }
  ~WaitCursor() {
    if (on_) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool on_ = false;
};

}  // namespace till::ui
