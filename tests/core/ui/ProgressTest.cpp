// Long steps with their progress window: a step on a thread of its own lets the window's events
// go on and stops when "取消" is pressed, its exception comes back to the caller; a step on the
// window's thread hears the cancel at its next report.

#include "core/ui/Progress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace till;

namespace {

QProgressDialog* progressWindowOf(const QWidget& window) { return window.findChild<QProgressDialog*>(); }

TEST(Progress, AStepInTheBackgroundLetsTheWindowAnswerAndStopsOnCancel) {
  QWidget window;
  window.show();
  std::atomic<bool> stopped{false};
  bool answered = false;
  QTimer ticking;
  QObject::connect(&ticking, &QTimer::timeout, [&] { answered = true; });
  ticking.start(10);
  bool shown = false;
  // The cashier presses "取消" once the window shows how far the step got.
  QTimer cashier;
  QObject::connect(&cashier, &QTimer::timeout, [&] {
    if (QProgressDialog* d = progressWindowOf(window); d && d->isVisible()) {
      shown = true;
      EXPECT_EQ(d->labelText(), "正在读取...");
      QPushButton* cancel = d->findChild<QPushButton*>();
      ASSERT_TRUE(cancel);
      EXPECT_EQ(cancel->text(), "取消");
      cancel->click();
    }
  });
  cashier.start(20);
  const Qt::HANDLE caller = QThread::currentThreadId();
  ui::RunInBackground(&window, "正在读取...", [&](const ui::ProgressReport& report) {
    EXPECT_NE(QThread::currentThreadId(), caller);
    for (qint64 i = 0; report(i % 1000, 1000); ++i) QThread::msleep(1);
    stopped = true;
  });
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(progressWindowOf(window));  // gone with the step

  // A quick step shows nothing; an exception comes back to the caller.
  ui::RunInBackground(&window, "快", [](const ui::ProgressReport& report) { EXPECT_TRUE(report(1, 1)); });
  EXPECT_THROW(ui::RunInBackground(&window, "坏", [](const ui::ProgressReport&) { throw std::runtime_error("坏"); }),
               std::runtime_error);
}

TEST(Progress, AStepOnTheWindowsThreadHearsTheCancelAtItsNextReport) {
  QWidget window;
  ui::ProgressSteps steps(&window, "正在导入...", 10);
  EXPECT_TRUE(steps.step(1));
  progressWindowOf(window)->cancel();
  EXPECT_FALSE(steps.step(2));
}

}  // namespace
