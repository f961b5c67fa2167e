// The card entry without widgets, on both engines: the checks of a typed or swiped number, the
// member's balances, the reader (magnetic and the time clock), the card password and the buttons'
// rights.

#include "members/cards/MemberCardEntry.h"
#include "core/FormLinks.h"
#include "members/MemberForms.h"
#include "tests/members/cards/CardFixture.h"

#include <QJsonArray>

using namespace till;
using namespace till::members;

namespace {

class InputCardTest : public test::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    entry.setWindow(&window);
    addCard("6600001", "1002", QDate(2024, 6, 18));  // valid through the business day itself
    addCard("6600002", "1002", QDate(2024, 6, 17));
    addCard("6600003", "1002", QDate(2025, 1, 1), "挂失");
    addCard("6600004", "1002", QDate(2025, 1, 1), "停用");
    addCard("6600005", "GONE01", QDate(2025, 1, 1));
    addCard("6600006", "3010001", QDate(2025, 1, 1), "在用", "8888");
    db().exec("update HY_CARD set YXQZ=null where CARD='6600004'");
    addCard("6600007", "3020001", QDate(2025, 1, 1));
    db().exec("update HY_CARD set YXQZ=null where CARD='6600007'");
  }
  CardEntry::Outcome typeCard(const QString& text) {
    entry.cardEdited(text);
    return entry.leaveCard();
  }
  CardEntry entry;
};

TEST_P(InputCardTest, TypedNumbersAreChecked) {
  using O = CardEntry::Outcome;
  const struct {
    const char* typed;
    O outcome;
    const char* message;  // "" none
    const char* box;      // the card box afterwards
    const char* member;   // the result's member code
  } cases[] = {
      {"6600001", O::MemberFound, "", "6600001", "1002"},
      {";6600001?", O::MemberFound, "", "6600001", "1002"},  // a swipe through the keyboard
      {"6609999", O::NotFound, "该会员卡号不存在！", "", ""},
      {"6600002", O::Refused, "该会员卡号已过期！\r\r有效期至：2024-06-17", "", ""},
      {"6600003", O::Refused, "该会员卡号已挂失！", "", ""},
      {"6600007", O::Refused, "该会员卡号已过期！\r\r有效期至：", "", ""},  // no valid-until date
      {"6600005", O::MemberMissing, "该会员卡号对应的会员不存在！", "6600005", ""},
      {";6600001", O::NotFound, "该会员卡号不存在！", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    msgs.clear();
    EXPECT_EQ(typeCard(c.typed), c.outcome);
    EXPECT_EQ(entry.cardText(), c.box);
    EXPECT_EQ(entry.resultCode(), c.member);
    if (*c.message) {
      ASSERT_EQ(msgs.shown.size(), 1u);
      EXPECT_EQ(msgs.shown[0].text, c.message);
      EXPECT_EQ(msgs.shown[0].title, "提示：");
      EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::Ok);
    } else {
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
    }
  }
  // A card stopped without a valid-until date says it is expired first, as the check goes.
  msgs.clear();
  EXPECT_EQ(typeCard("6600004"), CardEntry::Outcome::Refused);
  EXPECT_EQ(msgs.lastText(), "该会员卡号已过期！\r\r有效期至：");
  db().exec("update HY_CARD set YXQZ=? where CARD='6600004'", {QDateTime(QDate(2025, 1, 1), QTime(0, 0))});
  EXPECT_EQ(typeCard("6600004"), CardEntry::Outcome::Refused);
  EXPECT_EQ(msgs.lastText(), "该会员卡号已停用！");
}

TEST_P(InputCardTest, TheMembersBalancesAndTheResult) {
  ASSERT_EQ(typeCard("6600001"), CardEntry::Outcome::MemberFound);
  EXPECT_EQ(entry.memberCode(), "1002");
  EXPECT_EQ(entry.memberName(), "林会员");
  // 累计充值 300, 累计消费 220, 当前余额 80, 累计积分 1500, 兑现积分 200, 剩余积分 1300.
  const char* shown[] = {"300.00", "220.00", "80.00", "1500.00", "200.00", "1300.00"};
  for (int i = 0; i < CardEntry::kAmounts; ++i) EXPECT_EQ(entry.amount(i), shown[i]) << i;
  EXPECT_EQ(entry.resultCode(), "1002");
  EXPECT_EQ(entry.resultCard(), "6600001");
  // Zero shows as an empty box.
  ASSERT_EQ(typeCard("6600006"), CardEntry::Outcome::MemberFound);
  EXPECT_EQ(entry.amount(0), "");
  EXPECT_EQ(entry.resultCard(), "6600006");
  // Typing into the box drops the result's member and the code and name.
  entry.cardEdited("66");
  EXPECT_EQ(entry.resultCode(), "");
  EXPECT_EQ(entry.memberCode(), "");
  EXPECT_EQ(entry.memberName(), "");
  EXPECT_TRUE(entry.cardChanged());
  // Leaving it unchanged checks nothing again.
  ASSERT_NE(entry.leaveCard(), CardEntry::Outcome::Nothing);
  msgs.clear();
  EXPECT_EQ(entry.leaveCard(), CardEntry::Outcome::Nothing);
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_P(InputCardTest, TheReaderGivesTheNumber) {
  // No reader: nothing read, nothing said.
  EXPECT_EQ(entry.readCard(), CardEntry::Outcome::Nothing);
  EXPECT_TRUE(msgs.shown.empty());
  magneticReader(";6600001?");
  EXPECT_EQ(entry.readCard(), CardEntry::Outcome::MemberFound);
  EXPECT_EQ(entry.cardText(), "6600001");
  EXPECT_EQ(entry.resultCode(), "1002");
  magneticReader("6600003");
  EXPECT_EQ(entry.readCard(), CardEntry::Outcome::Refused);
  EXPECT_EQ(msgs.lastText(), "该会员卡号已挂失！");
}

TEST_P(InputCardTest, TheTimeClockGivesTheMemberCode) {
  app().settings.CardType = "JBC2900";
  app().settings.CardPort = "COM2";
  QDir().mkpath(cardFolder());
  // A record holds the member code at characters 20 to 25.
  const QString record = QStringLiteral("2024061810300012345") + QStringLiteral("101000") + QStringLiteral("1");
  const QJsonObject clock{{"records", QJsonArray{record}}};
  ASSERT_TRUE(test::writeFileBytes(cardFolder() + "/clock.json", QJsonDocument(clock).toJson()));
  db().exec("insert into BM_WLDW (BM,MC,LB,DWLX,QY_FLAG) values ('101000','钟会员','301',3,'T')");
  addCard("6600102", "101000", QDate(2025, 1, 1), "在用", "1357");
  addCard("6600101", "101000", QDate(2025, 1, 1), "挂失");
  EXPECT_EQ(entry.readCard(), CardEntry::Outcome::MemberFound) << msgs.lastText().toStdString();
  EXPECT_EQ(entry.memberCode(), "101000");
  EXPECT_EQ(entry.memberName(), "钟会员");
  EXPECT_EQ(entry.cardText(), "6600102");  // the member's card in use
  EXPECT_EQ(entry.resultCard(), "6600102");
  // Its password is that card's.
  EXPECT_FALSE(entry.changePassword("", "1", "1"));
  EXPECT_EQ(msgs.lastText(), "[原密码]错，请重新填写！");
  EXPECT_TRUE(entry.changePassword("1357", "2468", "2468"));
  EXPECT_EQ(cardText("6600102", "MM"), "2468");
}

TEST_P(InputCardTest, ChangingTheCardPassword) {
  using F = CardEntry::Field;
  // Nothing in the box.
  EXPECT_FALSE(entry.changePassword("", "1", "1"));
  EXPECT_EQ(msgs.lastText(), "[会员卡号]还没有填写！");
  EXPECT_EQ(entry.failedField(), F::Card);
  ASSERT_EQ(typeCard("6600006"), CardEntry::Outcome::MemberFound);
  const struct {
    const char* old;
    const char* fresh;
    const char* verify;
    const char* message;
    F field;
  } refusals[] = {{"", "1", "1", "[原密码]错，请重新填写！", F::OldPassword},
                  {"8889", "1", "1", "[原密码]错，请重新填写！", F::OldPassword},
                  {"8888", "1234", "1243", "[新密码]与[验证密码]不一致！，请重新填写！", F::NewPassword}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    msgs.clear();
    EXPECT_FALSE(entry.changePassword(r.old, r.fresh, r.verify));
    EXPECT_EQ(msgs.texts(), QStringList({r.message}));
    EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    EXPECT_EQ(entry.failedField(), r.field);
    EXPECT_EQ(cardText("6600006", "MM"), "8888");
  }
  // Changed twice in one opening: the first new password is the old one the second time.
  msgs.clear();
  EXPECT_TRUE(entry.changePassword("8888", "1234", "1234"));
  EXPECT_EQ(msgs.texts(), QStringList({"修改密码成功！"}));
  EXPECT_EQ(cardText("6600006", "MM"), "1234");
  EXPECT_FALSE(entry.changePassword("8888", "5678", "5678"));
  EXPECT_TRUE(entry.changePassword("1234", "5678", "5678"));
  EXPECT_EQ(cardText("6600006", "MM"), "5678");
  // No message names the password.
  for (const QString& t : msgs.texts()) EXPECT_FALSE(t.contains("5678") || t.contains("1234")) << t.toStdString();
  // A card deleted meanwhile is no success.
  db().exec("delete from HY_CARD where CARD='6600006'");
  msgs.clear();
  EXPECT_FALSE(entry.changePassword("5678", "0000", "0000"));
  EXPECT_EQ(msgs.lastText(), "修改密码失败！原因：该会员卡号不存在！");
}

TEST_P(InputCardTest, APasswordBelongsToTheCardThatWasChecked) {
  ASSERT_EQ(typeCard("6600001"), CardEntry::Outcome::MemberFound);  // no password
  // Another number typed and not yet checked: it is checked first, so its password counts.
  entry.cardEdited("6600006");
  msgs.clear();
  EXPECT_FALSE(entry.changePassword("", "1", "1"));
  EXPECT_EQ(msgs.lastText(), "[原密码]错，请重新填写！");
  EXPECT_EQ(cardText("6600006", "MM"), "8888");
  // A number that is refused changes no password.
  entry.cardEdited("6600003");
  msgs.clear();
  EXPECT_FALSE(entry.clearPassword());
  EXPECT_EQ(msgs.texts(), QStringList({"该会员卡号已挂失！"}));
  EXPECT_EQ(entry.failedField(), CardEntry::Field::Card);
}

TEST_P(InputCardTest, ClearingThePasswordNeedsTheIssueRight) {
  ASSERT_EQ(typeCard("6600006"), CardEntry::Outcome::MemberFound);
  grant({"HY_SG"});
  EXPECT_FALSE(entry.clearPassword());
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[会员发卡]！")) << msgs.lastText().toStdString();
  EXPECT_EQ(cardText("6600006", "MM"), "8888");
  grant({"HY_FK"});
  msgs.clear();
  EXPECT_TRUE(entry.clearPassword());
  EXPECT_EQ(msgs.texts(), QStringList({"清空密码成功！"}));
  EXPECT_EQ(cardText("6600006", "MM"), "");
  // The remembered password is empty now.
  EXPECT_TRUE(entry.changePassword("", "4321", "4321"));
  EXPECT_EQ(cardText("6600006", "MM"), "4321");
  // An empty box.
  entry.cardEdited("");
  msgs.clear();
  EXPECT_FALSE(entry.clearPassword());
  EXPECT_EQ(msgs.lastText(), "[会员卡号]还没有填写！");
}

TEST_P(InputCardTest, TheButtonsRightsAndTheBalancesAfterwards) {
  QStringList opened;
  formLinks().topUpForMember = [this, &opened](QWidget*, const QString& code) {
    opened << "CZ:" + code;
    db().exec("update BM_WLDW set CARD_CZ=CARD_CZ+100, CARD_YE=CARD_YE+100 where BM=?", {code});
  };
  formLinks().redemptionForMember = [&opened](QWidget*, const QString& code) { opened << "DF:" + code; };
  ASSERT_EQ(typeCard("6600001"), CardEntry::Outcome::MemberFound);
  const struct {
    const char* right;
    const char* refusal;
    bool (CardEntry::*action)();
  } buttons[] = {{"HY_CZ", "对不起，您没有[会员充值]！", &CardEntry::topUp},
                 {"HY_DXJF", "对不起，您没有[积分兑现]！", &CardEntry::redeemPoints},
                 {"HY_FK", "对不起，您没有[会员发卡]！", &CardEntry::issueCard}};
  grant({"HY_SG"});
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.right);
    msgs.clear();
    EXPECT_FALSE((entry.*b.action)());
    EXPECT_TRUE(msgs.lastText().startsWith(b.refusal)) << msgs.lastText().toStdString();
  }
  EXPECT_TRUE(opened.isEmpty());
  grant({"HY_CZ", "HY_DXJF"});
  EXPECT_TRUE(entry.topUp());
  EXPECT_EQ(entry.amount(2), "180.00");  // looked up again
  EXPECT_TRUE(entry.redeemPoints());
  EXPECT_EQ(opened, QStringList({"CZ:1002", "DF:1002"}));
  formLinks().topUpForMember = nullptr;
  formLinks().redemptionForMember = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Engines, InputCardTest, TILL_ENGINES);

}  // namespace
