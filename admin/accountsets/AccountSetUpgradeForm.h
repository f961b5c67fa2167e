#pragma once
// The upgrade dialog "升级数据库(账套升级)": the upgrade script in a memo (hidden at first), a
// script file chosen in its place, and the run over the account set's database (MainConnection)
// and the local account-set file (ZTConnection). The decisions live in admin/accountsets/AccountSetUpgrade.h.
// The window's class TFormZT_UpdateDB keeps the form's code, the name the back office knows it by.

#include "admin/accountsets/AccountSetUpgrade.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace till::admin {

class TFormZT_UpdateDB : public QDialog {
  Q_OBJECT
 public:
  explicit TFormZT_UpdateDB(QWidget* owner = nullptr);
  ~TFormZT_UpdateDB() override;

  QPlainTextEdit* memo() const { return Memo1; }
  const UpgradeResult& lastResult() const { return result_; }

  void btStartClick();
  void btOpenClick();

 private:
  void showScript(bool show);

  UpgradeResult result_;
  QPlainTextEdit* Memo1;
  QCheckBox* CheckBox_Show;
  QPushButton* btStart;
  QPushButton* btOpen;
  QPushButton* btExit;
  int memoHeight_ = 0;
};

}  // namespace till::admin
