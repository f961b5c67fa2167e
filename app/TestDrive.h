#pragma once
// A scripted run for the tests that start the real program (--test-drive only): when the login
// form appears the driver types the login name and the password given in TILL_DRIVE_LOGIN and
// TILL_DRIVE_PASSWORD into it and presses "登录"; when the main menu appears it presses Esc.
// Messages are printed and answered with their default instead of being shown. The driver only
// does what a cashier at the keyboard does: the login is checked as always.

#include <QObject>
#include <QStringList>

#include <memory>

namespace till {

class TestDrive : public QObject {
  Q_OBJECT
 public:
  static bool requested(const QStringList& args) { return args.contains(QStringLiteral("--test-drive")); }
  TestDrive();
  ~TestDrive() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void driveLogin(QWidget* form);
  void driveMenu(QWidget* form);

  class Messages;
  std::unique_ptr<Messages> messages_;
  QString login_;
  QString password_;
  bool loginDriven_ = false;
  bool menuDriven_ = false;
};

}  // namespace till
