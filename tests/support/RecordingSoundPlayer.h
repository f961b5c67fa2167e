#pragma once
// A sound player for tests: records when each file begins and ends playing instead of playing it,
// and can hold the next file until the test lets it go (to queue announcements behind it).

#include "core/AmountSound.h"

#include <QFileInfo>
#include <QStringList>

#include <condition_variable>
#include <mutex>

namespace till::test {

class RecordingSoundPlayer : public SoundPlayer {
 public:
  void playToEnd(const QStringList& paths) override {
    for (const QString& path : paths) {
      std::unique_lock lock(mutex_);
      events_ << QStringLiteral("begin ") + QFileInfo(path).completeBaseName();
      ++begun_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holding_; });
      events_ << QStringLiteral("end ") + QFileInfo(path).completeBaseName();
    }
  }

  // The next file that begins waits until release().
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  // Waits until `n` files have begun.
  void waitForBegun(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return begun_ >= n; });
  }
  QStringList events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  QStringList events_;
  int begun_ = 0;
  bool holding_ = false;
};

}  // namespace till::test
