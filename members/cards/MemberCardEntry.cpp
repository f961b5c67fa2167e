/*
 * Implements CardEntry. A card number, typed or read, has a keyboard swipe's marks stripped, then
 * is checked against HY_CARD in one batch that also reads the card's member. A card that passes
 * leaves its password and member code behind; lookupMember then fills the name and the six
 * balances and sets the result. Any edit of the box clears the member shown and the result's code,
 * so a number that was not checked brings no member. Password changes first make sure the box
 * holds the checked number, then update HY_CARD.MM. Issue, top-up and redemption check a right,
 * open another window for code_'s member, and, except for issue, re-read the balances afterwards.
 */
#include "members/cards/MemberCardEntry.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SmallServices.h"
#include "core/print/TextReceipt.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "members/readers/CardReader.h"
#include "members/cards/CardIssueForm.h"
#include "members/MemberForms.h"

namespace till::members {

namespace {

const QString kInputTitle = QStringLiteral("提示：");
const QString kCardInUse = QStringLiteral("在用");
// These are the member columns read into amounts_, in the order of the captions that amount()
// documents.
const char* const kBalanceFields[CardEntry::kAmounts] = {"CARD_CZ", "CARD_XF", "CARD_YE", "LJJF", "DXJF", "SYJF"};

}  // namespace

bool CardEntry::mayTypeCard() { return !LacksRight(nullptr, QStringLiteral("HY_SG")); }

// The edited text is marked for checking when the box is left; until then there is no member and
// no result code.
void CardEntry::cardEdited(const QString& text) {
  card_ = text;
  changed_ = true;
  resultCode_.clear();
  code_.clear();
  name_.clear();
}

// Only a changed, non-empty number is checked, so leaving the box twice checks it once. For
// example, ";12345?" becomes mid(1, 5), which is "12345".
CardEntry::Outcome CardEntry::leaveCard() {
  if (!changed_ || card_.isEmpty()) return Outcome::Nothing;
  changed_ = false;
  QString text = card_;
  // A magnetic card swiped through a keyboard reader brings its track's start and end marks.
  if (text.size() >= 2 && text.startsWith(u';') && text.endsWith(u'?')) text = text.mid(1, text.size() - 2);
  card_ = text;
  return check(text);
}

CardEntry::Outcome CardEntry::check(const QString& text) {
  // The card and its member in one round trip.
  const std::vector<db::Rows> read = mainDb().queryTogether(
      {{QStringLiteral("select * from HY_CARD where CARD=?"), {text}},
       {QStringLiteral("select * from BM_WLDW where BM in (select KHBM from HY_CARD where CARD=?)"), {text}}});
  const db::Rows& card = read[0];
  // Each refusal empties card_, and showState then empties the box. checkedCard_ and password_
  // keep the previous card, so a later password action sees card_ != checkedCard_ and stops.
  if (card.empty()) {
    ui::warning(QStringLiteral("该会员卡号不存在！"), kInputTitle, window_);
    card_.clear();
    return Outcome::NotFound;
  }
  const QVariant until = card.value(0, QStringLiteral("YXQZ"));
  const QDate lastDay = db::toDate(until);
  // Valid through its last day; a card without a valid-until date counts as expired.
  if (!lastDay.isValid() || lastDay < app().BusinessDate) {
    ui::warning(QStringLiteral("该会员卡号已过期！\r\r有效期至：") + FieldText(until), kInputTitle, window_);
    card_.clear();
    return Outcome::Refused;
  }
  const QString state = card.text(0, QStringLiteral("STATE"));
  // Any state other than 在用 is refused, and the message names the state as stored.
  if (state != kCardInUse) {
    ui::warning(QStringLiteral("该会员卡号已") + state + QStringLiteral("！"), kInputTitle, window_);
    card_.clear();
    return Outcome::Refused;
  }
  // The password and member code are remembered only after all three checks pass.
  checkedCard_ = text;
  password_ = card.text(0, QStringLiteral("MM"));
  code_ = card.text(0, QStringLiteral("KHBM"));
  return lookupMember(&read[1]);
}

// With read, the rows fetched together with the card are used; otherwise BM_WLDW is queried by
// code_. The result code is cleared first, so a missing member leaves no result.
CardEntry::Outcome CardEntry::lookupMember(const db::Rows* read) {
  resultCode_.clear();
  const db::Rows m = read ? *read : mainDb().query(QStringLiteral("select * from BM_WLDW where BM=?"), {code_});
  if (m.empty()) {
    ui::warning(QStringLiteral("该会员卡号对应的会员不存在！"), kInputTitle, window_);
    return Outcome::MemberMissing;
  }
  name_ = m.text(0, QStringLiteral("MC"));
  for (int i = 0; i < kAmounts; ++i)
    amounts_[i] = FormatAmount(12, 2, false, m.number(0, QString::fromLatin1(kBalanceFields[i])));
  // This is the only place the result is set. It pairs code_ with card_ as they stand at that
  // moment.
  resultCode_ = code_;
  resultCard_ = card_;
  return Outcome::MemberFound;
}

CardEntry::Outcome CardEntry::readCard() {
  const QString text = ReadMemberCardNo();
  if (text.isEmpty()) return Outcome::Nothing;
  // For any other reader, the number goes through leaveCard as if it had been typed and left.
  if (app().settings.CardType != u"JBC2900") {
    card_ = text;
    changed_ = true;
    return leaveCard();
  }
  // The time clock gives the member code.
  code_ = text;
  const Outcome found = lookupMember();
  if (found != Outcome::MemberFound) return found;
  // The member's in-use cards come in card order and the first is taken. If there is none, the
  // card and the result card are empty. changed_ is false, so leaving the box does not check it
  // again.
  const db::Rows card =
      mainDb().query(QStringLiteral("select CARD,MM from HY_CARD where KHBM=? and STATE=? order by CARD"), {code_, kCardInUse});
  card_ = card.empty() ? QString() : card.text(0, QStringLiteral("CARD"));
  changed_ = false;
  checkedCard_ = card_;
  password_ = card.empty() ? QString() : card.text(0, QStringLiteral("MM"));
  resultCard_ = card_;
  return found;
}

// Example: "777" is typed and the box not yet left. leaveCard checks it now; if HY_CARD lacks it,
// card_ becomes empty and this returns false with failed_ set to Card.
bool CardEntry::passwordCardReady() {
  failed_ = Field::None;
  if (card_.isEmpty()) {
    ui::warning(QStringLiteral("[会员卡号]还没有填写！"), kInputTitle, window_);
    failed_ = Field::Card;
    return false;
  }
  if (changed_) leaveCard();
  if (card_.isEmpty() || card_ != checkedCard_) {
    failed_ = Field::Card;
    return false;
  }
  return true;
}

bool CardEntry::changePassword(const QString& oldPassword, const QString& newPassword, const QString& verify) {
  if (!passwordCardReady()) return false;
  // The old password is compared with the one remembered at check time. The table is not read
  // again.
  if (oldPassword != password_) {
    ui::warning(QStringLiteral("[原密码]错，请重新填写！"), kInputTitle, window_);
    failed_ = Field::OldPassword;
    return false;
  }
  if (newPassword != verify) {
    ui::warning(QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"), kInputTitle, window_);
    failed_ = Field::NewPassword;
    return false;
  }
  return setPassword(newPassword, QStringLiteral("修改密码失败！原因："), QStringLiteral("修改密码成功！"));
}

bool CardEntry::clearPassword() {
  // This is reset before the right is asked for, so a missing HY_FK leaves failed_ at None and no
  // box takes the focus.
  failed_ = Field::None;
  if (LacksRight(window_, QStringLiteral("HY_FK"))) return false;
  if (!passwordCardReady()) return false;
  return setPassword(QString(), QStringLiteral("清空密码失败！原因："), QStringLiteral("清空密码成功！"));
}

// Any DbError from the update is shown after the failure prefix. password_ changes only once the
// update has returned.
bool CardEntry::setPassword(const QString& password, const QString& failure, const QString& success) {
  try {
    mainDb().execOne(QStringLiteral("update HY_CARD set MM=? where CARD=?"), {password, card_},
                     QStringLiteral("该会员卡号不存在！"));
  } catch (const db::DbError& e) {
    ui::warning(failure + e.text(), kInputTitle, window_);
    return false;
  }
  password_ = password;
  ui::info(success, kInputTitle, window_);
  return true;
}

// code_ may be empty here, in which case the issue window starts a new member. The balances are
// not read again afterwards.
bool CardEntry::issueCard() {
  if (LacksRight(window_, QStringLiteral("HY_FK"))) return false;
  ShowCardIssue(nullptr, code_);
  return true;
}

bool CardEntry::topUp() {
  if (LacksRight(window_, QStringLiteral("HY_CZ"))) return false;
  OpenTopUpForMember(nullptr, code_);
  // The re-read shows the new totals and resets the result to code_ with the current card_.
  if (!code_.isEmpty()) lookupMember();
  return true;
}

bool CardEntry::redeemPoints() {
  if (LacksRight(window_, QStringLiteral("HY_DXJF"))) return false;
  OpenRedemptionForMember(nullptr, code_);
  if (!code_.isEmpty()) lookupMember();
  return true;
}

}  // namespace till::members
