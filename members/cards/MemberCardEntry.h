#pragma once
// The card entry of the tickets without widgets: a card number from the reader or typed (a
// magnetic swipe through the keyboard comes as ";number?"), checked against HY_CARD (on file,
// valid until the business date or later, in use), then the card's member with its balances. The
// result is the member code and card number of the last member found. The card password is
// changed or cleared here; it is kept in HY_CARD.MM as the back office reads it, never shown.

#include <QString>

class QWidget;

namespace till::db {
class Rows;
}

namespace till::members {

class CardEntry {
 public:
  // What the dialog does after a check or a lookup.
  enum class Outcome {
    Nothing,        // nothing was checked
    Refused,        // the card was refused and the card box emptied
    NotFound,       // no such card: the box emptied, the focus back in it
    MemberMissing,  // the card's member is not on file: the focus to the card box
    MemberFound     // the focus to OK
  };
  // The box that gets the focus after a refused password change.
  enum class Field { None, Card, OldPassword, NewPassword };

  void setWindow(QWidget* w) { window_ = w; }

  // Without HY_SG (asked silently) the card can only come from the reader.
  static bool mayTypeCard();

  // What the boxes show.
  const QString& cardText() const { return card_; }
  const QString& memberCode() const { return code_; }
  const QString& memberName() const { return name_; }
  // "累计充值", "累计消费", "当前余额", "累计积分", "兑现积分", "剩余积分" as shown (zero: empty).
  const QString& amount(int i) const { return amounts_[i]; }
  static constexpr int kAmounts = 6;

  // The operator changed the card box: the result's member code and the code and name go.
  void cardEdited(const QString& text);
  bool cardChanged() const { return changed_; }
  // Leaving the card box: a changed, non-empty number is checked and its member looked up.
  Outcome leaveCard();
  // "读卡[&R]": the reader's card number, checked; with the time clock "JBC2900" the member code
  // it gives, with the member's card in use. A failed read changes nothing.
  Outcome readCard();
  // The member of the code box; a found member becomes the result with the card box's number.
  // The member of code_, read now or, with `read`, as read already.
  Outcome lookupMember(const db::Rows* read = nullptr);

  // The result: the member code and card number of the last member found.
  const QString& resultCode() const { return resultCode_; }
  const QString& resultCard() const { return resultCard_; }

  // "修改密码[&X]" and "清空密码[&Q]" (HY_FK) of the card in the card box. A number typed and not
  // yet checked is checked first; the password of a card that was refused is not touched.
  bool changePassword(const QString& oldPassword, const QString& newPassword, const QString& verify);
  bool clearPassword();
  Field failedField() const { return failed_; }

  // "发卡[&F]" (HY_FK), "充值[&C]" (HY_CZ), "兑分[&D]" (HY_DXJF) for the code box's member; after the
  // last two a member in the code box is looked up again. False when the right is missing.
  bool issueCard();
  bool topUp();
  bool redeemPoints();

 private:
  Outcome check(const QString& text);
  // A card number is in the box (else the message) and has been checked, so its password is the
  // one remembered; a number typed and not yet checked is checked now.
  bool passwordCardReady();
  bool setPassword(const QString& password, const QString& failure, const QString& success);

  QWidget* window_ = nullptr;
  QString card_;
  QString code_;
  QString name_;
  QString amounts_[kAmounts];
  bool changed_ = false;
  QString checkedCard_;  // the card whose password is remembered
  QString password_;     // HY_CARD.MM of that card
  QString resultCode_;
  QString resultCard_;
  Field failed_ = Field::None;
};

}  // namespace till::members
