#pragma once
// The front-desk main menu: the program's main loop. Ten numbered buttons (also the digit keys of
// the main keyboard and the keypad; Esc closes), the vendor labels, the status bar with the
// birthday notice and the pop-up of the cashier's reports. Every way of closing it runs the exit
// sequence once. The decisions live in admin/menu/MainMenu.h.
// The window's class TFormPosMain keeps the form's code, the name the back office knows it by.

#include <QDialog>

class QLabel;
class QMenu;
class QPushButton;

namespace till::admin {

class TFormPosMain : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPosMain(QWidget* parent = nullptr);
  ~TFormPosMain() override;

  // Runs the button of that number (1..9, 0) with its right check.
  void runButton(int number);
  // Vendor labels, status bar, birthday notice and the log row "进入系统(前台)".
  void ShowMenuStatus();

  QPushButton* button(int number) const;
  QString statusText(int panel) const;
  QMenu* reportMenu() const { return PopupMenu_Reports; }
  bool exited() const { return exited_; }

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormClose();

  QPushButton* buttons_[10] = {};
  QLabel* vendorLabels_[4] = {};
  QLabel* panels_[4] = {};
  QMenu* PopupMenu_Reports;
  bool exited_ = false;
};

}  // namespace till::admin
