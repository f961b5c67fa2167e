#pragma once
// The card entry dialog "会员卡号输入" of the sales and return tickets: the card from the reader (read
// at once when the dialog shows) or typed, checked, with its member's balances; it also opens the
// card issue, the top-up and the points redemption, and changes or clears the card password.
// The window's class TFormInputCard keeps the form's code, the name the back office knows it by.

#include "members/cards/MemberCardEntry.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace till::members {

class TFormInputCard : public QDialog {
  Q_OBJECT
 public:
  explicit TFormInputCard(QWidget* owner = nullptr);
  ~TFormInputCard() override;

  CardEntry& logic() { return logic_; }

  QLineEdit* cardEdit() const { return cardNo_; }
  QLineEdit* codeEdit() const { return code_; }
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* amountEdit(int i) const { return amounts_[i]; }  // 累计充值 … 剩余积分
  QLineEdit* oldPasswordEdit() const { return oldPassword_; }
  QLineEdit* newPasswordEdit() const { return newPassword_; }
  QLineEdit* verifyEdit() const { return verify_; }
  QPushButton* okButton() const { return btOk_; }
  QPushButton* exitButton() const { return btExit_; }
  QPushButton* readButton() const { return btRead_; }
  QPushButton* issueButton() const { return btIssue_; }
  QPushButton* topUpButton() const { return btTopUp_; }
  QPushButton* redeemButton() const { return btRedeem_; }
  QPushButton* changePasswordButton() const { return btChange_; }
  QPushButton* clearPasswordButton() const { return btClear_; }
  QGroupBox* passwordGroup() const { return passwordGroup_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void readCard();
  void cardLeft();
  void outcome(CardEntry::Outcome o);
  void showState();
  void focusLater(QWidget* w);
  void passwordRefused();
  void action(const std::function<void()>& work);

  CardEntry logic_;
  QLineEdit* cardNo_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* amounts_[CardEntry::kAmounts] = {};
  QLineEdit* oldPassword_ = nullptr;
  QLineEdit* newPassword_ = nullptr;
  QLineEdit* verify_ = nullptr;
  QPushButton* btOk_ = nullptr;
  QPushButton* btExit_ = nullptr;
  QPushButton* btRead_ = nullptr;
  QPushButton* btIssue_ = nullptr;
  QPushButton* btTopUp_ = nullptr;
  QPushButton* btRedeem_ = nullptr;
  QPushButton* btChange_ = nullptr;
  QPushButton* btClear_ = nullptr;
  QGroupBox* passwordGroup_ = nullptr;
  bool readOnShow_ = true;
};

// The card entry dialog shown modally: true on OK, with the result's member code and card number.
bool ShowInputCard(QWidget* owner, QString& memberCode, QString& cardNo);

}  // namespace till::members
