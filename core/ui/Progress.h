#pragma once
// Long steps that keep the window answering: once a step takes longer than a moment, a progress
// window shows how far it got, with "取消" to stop it at its next report. Without a widget
// application (tests of the logic) the steps just run.

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace till::ui {

// How long a step runs before its progress window shows.
inline constexpr int kProgressShowAfterMs = 400;

// Tells how far a step got (`done` of `total`) and hears whether to go on: false once cancelled.
using ProgressReport = std::function<bool(qint64 done, qint64 total)>;

// Runs `work` on a thread of its own and returns when it has ended, rethrowing its exception here;
// meanwhile this thread's events go on (user input only to the progress window, once it shows).
// `work` touches no widget and no database connection of this thread.
void RunInBackground(QWidget* parent, const QString& label, const std::function<void(const ProgressReport&)>& work);

// A step on the window's own thread, piece by piece (rows appended to a grid): step() shows how far
// it got, lets the window's events through now and then and says whether to go on.
class ProgressSteps {
 public:
  ProgressSteps(QWidget* parent, const QString& label, qint64 total);
  ~ProgressSteps();
  ProgressSteps(const ProgressSteps&) = delete;
  ProgressSteps& operator=(const ProgressSteps&) = delete;

  // False once the cashier cancelled.
  bool step(qint64 done);

 private:
  std::unique_ptr<QProgressDialog> dialog_;
  qint64 total_;
  QElapsedTimer sinceEvents_;
};

}  // namespace till::ui
