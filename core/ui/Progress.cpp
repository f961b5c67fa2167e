/*
 * Runs long work either on a worker thread (RunInBackground) or piece by piece on the GUI thread
 * (ProgressSteps), both with a QProgressDialog counting 0–1000. The worker writes progress into
 * atomics, a 100 ms GUI timer copies them into the dialog, and cancellation reaches the worker
 * through the report's return value. Without a QApplication neither shows a window, and every
 * report says go on.
 */
#include "core/ui/Progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>

namespace till::ui {

namespace {

bool widgetApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The progress window of a step, shown by Qt once the step has run for a moment.
std::unique_ptr<QProgressDialog> progressWindow(QWidget* parent, const QString& label) {
  auto d = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, 1000, parent);
  d->setWindowTitle(QStringLiteral("提示："));
  d->setWindowModality(Qt::WindowModal);
  d->setMinimumDuration(kProgressShowAfterMs);
  // Reaching 1000 neither hides nor resets the dialog; it stays until its owner destroys it.
  d->setAutoClose(false);
  d->setAutoReset(false);
  d->setValue(0);
  return d;
}

int permille(qint64 done, qint64 total) {
  // For example 250 of 1000 gives 250, 3 of 2 clamps to 1000, and a total of 0 or less shows 0.
  return total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 1000)) : 0;
}

}  // namespace

void RunInBackground(QWidget* parent, const QString& label, const std::function<void(const ProgressReport&)>& work) {
  if (!widgetApplication()) {
    work([](qint64, qint64) { return true; });
    return;
  }
  std::atomic<qint64> done{0}, total{0};
  std::atomic<bool> cancelled{false};
  std::exception_ptr failure;
  const ProgressReport report = [&](qint64 d, qint64 t) {
    done = d;
    total = t;
    return !cancelled.load();
  };
  // The thread captures locals by reference; they outlive it because wait() below runs before they
  // go out of scope.
  std::unique_ptr<QThread> thread(QThread::create([&] {
    try {
      work(report);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  {
    // A moment without user input: a quick step ends before anything shows, and no click reaches
    // the window underneath while it runs.
    QTimer moment;
    moment.setSingleShot(true);
    QObject::connect(&moment, &QTimer::timeout, &loop, &QEventLoop::quit);
    moment.start(kProgressShowAfterMs);
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!thread->isFinished()) {
    const std::unique_ptr<QProgressDialog> dialog = progressWindow(parent, label);
    QObject::connect(dialog.get(), &QProgressDialog::canceled, [&] { cancelled = true; });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // Polls wasCanceled as well as the canceled signal; once cancelled, the bar stops moving.
      if (dialog->wasCanceled()) cancelled = true;
      else dialog->setValue(permille(done, total));
    });
    tick.start(100);
    dialog->show();
    // A full loop with user input, ended by the thread's finished signal; the dialog and timer are
    // destroyed at the end of this block, before wait().
    if (!thread->isFinished()) loop.exec();
  }
  thread->wait();
  if (failure) std::rethrow_exception(failure);
}

ProgressSteps::ProgressSteps(QWidget* parent, const QString& label, qint64 total) : total_(total) {
  if (widgetApplication()) dialog_ = progressWindow(parent, label);
  sinceEvents_.start();
}

ProgressSteps::~ProgressSteps() = default;

bool ProgressSteps::step(qint64 done) {
  if (!dialog_) return true;
  // Events pass at most every 50 ms, so a loop calling step for each row does not spend its time
  // on them.
  if (sinceEvents_.elapsed() >= 50) {
    // A modal progress window lets the events through as it takes the value.
    dialog_->setValue(permille(done, total_));
    QCoreApplication::processEvents();
    sinceEvents_.restart();
  }
  return !dialog_->wasCanceled();
}

}  // namespace till::ui
