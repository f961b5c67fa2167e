#pragma once
// Driving modal forms offscreen: run keys and clicks on a dialog once its exec() has shown it,
// and type text of any script as key events that carry it (QTest::keyClicks types Latin-1 only).

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace till::test {

// Runs `drive` on the modal dialog of type Form once it is shown, active and has the focus (a
// button's mnemonic opens its dialog a moment after the key, so it is looked for a few seconds).
// A dialog that is still open a few seconds after `drive` is rejected with a failure, so a case
// whose keys did not close it ends instead of waiting (that check goes with the dialog).
template <class Form>
void whenShown(std::function<void(Form*)> drive) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, drive] {
    auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
    if (!form && ++*tries <= 250) return;
    timer->stop();
    timer->deleteLater();
    if (!form) {
      ADD_FAILURE() << "no modal dialog";
      return;
    }
    QApplication::setActiveWindow(form);
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    // Keys go to the dialog's own control, not to one of the window below.
    (void)QTest::qWaitFor([form] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == form; }, 2000);
    drive(form);
    QTimer::singleShot(3000, form, [form] {
      if (!form->isVisible()) return;
      ADD_FAILURE() << "the dialog stayed open";
      form->reject();
    });
  });
  timer->start(20);
}

// Fails the test when a modal dialog is shown while it lives, and closes that dialog. Its check
// goes with it, so a test in which no dialog came leaves nothing queued behind.
class FailOnModalDialog {
 public:
  FailOnModalDialog() {
    QTimer::singleShot(0, &context_, [] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a dialog was shown";
        w->close();
      }
    });
  }

 private:
  QObject context_;
};

// Types the text into the widget as key presses that carry it.
inline void typeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace till::test
