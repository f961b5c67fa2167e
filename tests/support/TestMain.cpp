// The main of every test program: an offscreen application, so widget tests run without a display,
// and a check after each test that it left nothing behind for the tests after it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Swallows and counts the queued calls delivered while it is installed on the application: a
// zero-time single shot or a queued connection that nothing ran yet.
class QueuedCallCatcher : public QObject {
 public:
  int caught = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MetaCall) return false;
    ++caught;
    return true;
  }
};

// A test fails when it leaves a window (a top-level widget that was not there before it) or a
// queued call behind: either would act in a later test of the same program (a pending single
// shot closing that test's dialog). What is left is removed, so the next test starts clean:
// queued calls are dropped unrun, windows are deleted.
class LeftBehindCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    before_.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) before_ << w;
  }

  void OnTestEnd(const testing::TestInfo&) override {
    QueuedCallCatcher catcher;
    qApp->installEventFilter(&catcher);
    QCoreApplication::sendPostedEvents();  // also what deleteLater() freed
    qApp->removeEventFilter(&catcher);
    if (catcher.caught > 0)
      ADD_FAILURE() << "the test left " << catcher.caught << " queued call(s) behind (a single shot or queued "
                    << "signal that never ran); give it a context object that ends with the test";

    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!before_.contains(w)) left << w;
    for (const QPointer<QWidget>& w : left) {
      if (!w) continue;  // went with another one
      ADD_FAILURE() << "the test left a window behind: " << w->metaObject()->className() << " \""
                    << w->windowTitle().toStdString() << "\"" << (w->isVisible() ? " (shown)" : "");
      delete w.data();
    }
  }

 private:
  QList<QPointer<QWidget>> before_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Secrets and lock files of the tests never touch the user's own folders.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
  QDir().mkpath(home.path() + "/run");
  QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Nothing a test prints reaches a printer of this computer: the print system is one that is not
  // there, and a test that wants the pages installs a printer of its own (report::setPrinterFactory).
  qputenv("CUPS_SERVER", (home.path() + "/run/no-print-system").toUtf8());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  // Appended last, so it sees each test's end before the result is printed.
  testing::UnitTest::GetInstance()->listeners().Append(new LeftBehindCheck);
  return RUN_ALL_TESTS();
}
