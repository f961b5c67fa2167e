#pragma once
// "短信帐户设置": the SMS account, the provider and the gateways' addresses, the request time-out,
// the two templates with their sending modes, and a test text to a number typed here.
// Opening reads section SMS of Default.ini (an empty template box gets the default text);
// closing, however it happens, writes every key back, the password sealed.
// The window's class TFormSendSMS_Option keeps the form's code, the name the back office knows it by.

#include "members/notices/Notices.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace till::members {

class TFormSendSMS_Option : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSendSMS_Option(QWidget* owner = nullptr);
  ~TFormSendSMS_Option() override;

  // What the fields hold now.
  SmsOptions options() const;

  QLineEdit* Edit_UserId = nullptr;
  QLineEdit* Edit_UserName = nullptr;
  QLineEdit* Edit_Pwd = nullptr;
  QButtonGroup* ProviderGroup = nullptr;  // ids 0 "A类", 1 "B类"
  QLineEdit* Edit_UrlA = nullptr;         // the gateways' base addresses
  QLineEdit* Edit_UrlB = nullptr;
  QLineEdit* Edit_Timeout = nullptr;      // milliseconds a request may take
  QLineEdit* Edit_TestMobile = nullptr;   // where "测试" sends its text
  QPushButton* btTest = nullptr;
  QPlainTextEdit* Memo_Content1 = nullptr;
  QButtonGroup* SendWay1Group = nullptr;  // ids 0 never, 1 send, 2 ask
  QPlainTextEdit* Memo_Content2 = nullptr;
  QButtonGroup* SendWay2Group = nullptr;
  QListWidget* List_Placeholders = nullptr;
  QPlainTextEdit* Memo_Notes = nullptr;
  QPushButton* btExit = nullptr;

  void done(int result) override;

 private:
  void insertPlaceholder(QListWidgetItem* item);
  QPlainTextEdit* lastTemplate_ = nullptr;  // the template box that had the focus last
};

}  // namespace till::members
