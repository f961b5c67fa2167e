// The card list without widgets, on both engines: cards with their members' data, the filter
// items with the card number and state, the member register's condition, pages in card order,
// the page size with ForcePage, deleting and writing a card.

#include "members/cards/CardList.h"
#include "tests/members/cards/CardFixture.h"

using namespace till;
using namespace till::members;

namespace {

class CardListTest : public test::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    addCard("6600001", "3010001", QDate(2025, 1, 1));
    addCard("6600002", "3020001", QDate(2025, 1, 1), "挂失");
    addCard("6600003", "1002", QDate(2025, 1, 1));
    addCard("6600004", "GONE01", QDate(2025, 1, 1));  // a card whose member is gone is not listed
  }
  static QStringList cards(CardList& list) {
    QStringList out;
    for (int r = 0; r < list.rows().rowCount(); ++r) out << list.rows().text(r, "CARD");
    return out;
  }
};

TEST_P(CardListTest, CardsWithTheirMembersData) {
  CardList list;
  list.setWindow(&window);
  list.loadPage();
  EXPECT_EQ(cards(list), QStringList({"6600001", "6600002", "6600003"}));
  db::RowSet& r = list.rows();
  EXPECT_EQ(r.text(0, "BM"), "3010001");
  EXPECT_EQ(r.text(0, "MC"), "王小明");
  EXPECT_EQ(r.text(0, "SJ"), "13900000011");
  EXPECT_EQ(r.text(0, "SR"), "1990-05-12");
  EXPECT_EQ(r.text(1, "STATE"), "挂失");
  EXPECT_EQ(r.dateTime(1, "YXQZ").date(), QDate(2025, 1, 1));
  EXPECT_FALSE(r.hasField("MM"));
  for (const char* f : {"CARD", "BM", "MC", "DZ", "DH", "SJ", "CZ", "XB", "SR", "XQAH", "DWZY", "ZJXFRQ", "JP", "FKRQ", "YXQZ",
                        "STATE", "CZY", "BZ"})
    EXPECT_TRUE(r.hasField(f)) << f;
}

TEST_P(CardListTest, TheFilterAndTheRegistersCondition) {
  const struct {
    const char* item;
    const char* text;
    QStringList expected;
  } cases[] = {
      {"卡号", "0002", {"6600002"}},
      {"状态", "挂失", {"6600002"}},
      {"名称", "王", {"6600001"}},
      {"编码", "30", {"6600001", "6600002"}},
      {"全部", "挂失", {"6600002"}},          // 全部 searches the state too
      {"全部", "6600003", {"6600003"}},       // and the card number
      {"全部", "13900000012", {"6600002"}},  // and the member's columns
      {"简拼", "lhy", {"6600003"}},
      {"全部", "", {"6600001", "6600002", "6600003"}},
      {"全部", "没有这个", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.text);
    CardList list;
    list.setFilter(c.item, c.text);
    list.loadPage();
    EXPECT_EQ(cards(list), c.expected);
  }
  // The register's condition narrows the list further; its values stay bound.
  CardList members(db::SqlCondition(QStringLiteral("SJ like ?"), {QStringLiteral("139%")}));
  members.loadPage();
  EXPECT_EQ(cards(members), QStringList({"6600001", "6600002"}));
  members.setFilter("状态", "在用");
  members.loadPage();
  EXPECT_EQ(cards(members), QStringList({"6600001"}));
  // A column both tables have is the member's.
  db().exec("update BM_WLDW set BZ='老客户' where BM='1002'");
  db().exec("update HY_CARD set BZ='老客户' where CARD='6600001'");
  CardList remark(db::SqlCondition(QStringLiteral("BZ=?"), {QStringLiteral("老客户")}));
  remark.loadPage();
  EXPECT_EQ(cards(remark), QStringList({"6600003"}));
  CardList quoted(db::SqlCondition(QStringLiteral("MC=?"), {QStringLiteral("x' or '1'='1")}));
  quoted.loadPage();
  EXPECT_TRUE(cards(quoted).isEmpty());
}

TEST_P(CardListTest, PagesFollowTheCardNumber) {
  db().exec("delete from HY_CARD");
  db::Database::Transaction tx(db());
  // 45 cards, inserted out of order, of two members.
  for (int i = 45; i >= 1; --i)
    addCard(QStringLiteral("77%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? "3010001" : "3020001", QDate(2025, 1, 1));
  tx.commit();
  CardList list;
  list.setPageSize(20);
  list.setPage(3);
  list.loadPage();  // a cold jump: after the largest number of the first 40 cards
  EXPECT_EQ(list.records(), 45);
  EXPECT_EQ(list.pages(), 3);
  EXPECT_EQ(cards(list), QStringList({"77041", "77042", "77043", "77044", "77045"}));
  list.setPage(2);
  list.loadPage();
  ASSERT_EQ(list.rows().rowCount(), 20);
  EXPECT_EQ(list.rows().text(0, "CARD"), "77021");
  EXPECT_EQ(list.rows().text(19, "CARD"), "77040");
  list.setPage(1);
  list.loadPage();
  EXPECT_EQ(list.rows().text(0, "CARD"), "77001");
  // Filtered pages count the filtered cards.
  list.setFilter("编码", "3020001");
  list.setPage(2);
  list.loadPage();
  EXPECT_EQ(list.records(), 22);
  EXPECT_EQ(list.pages(), 2);
  EXPECT_EQ(cards(list), QStringList({"77042", "77044"}));
  // An empty page counts nothing.
  list.setFilter("编码", "没有");
  list.setPage(1);
  list.loadPage();
  EXPECT_EQ(list.records(), 0);
  EXPECT_EQ(list.pages(), 0);
  // Without paging every card is on the one page.
  CardList all;
  all.loadPage();
  EXPECT_EQ(all.rows().rowCount(), 45);
}

TEST_P(CardListTest, ThePageSizeWithForcePage) {
  const struct {
    bool force;
    const char* stored;  // "" none
    int expected;
  } cases[] = {{false, "", 0}, {false, "80", 80}, {true, "", 50}, {true, "0", 50}, {true, "80", 50}, {true, "30", 30}};
  app().settings.PageSize6 = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.force ? " forced" : ""));
    app().settings.ForcePage = c.force;
    if (*c.stored)
      app().DefaultIni->writeString("FormHY_Card_List", "PageSize", c.stored);
    else
      app().DefaultIni->deleteKey("FormHY_Card_List", "PageSize");
    CardList list;
    EXPECT_EQ(list.pageSize(), c.expected);
  }
  CardList list;
  list.setPageSize(25);
  list.writePageSize();
  EXPECT_EQ(app().DefaultIni->readInteger("FormHY_Card_List", "PageSize"), 25);
}

TEST_P(CardListTest, DeletingACardNeedsTheRightAndTheSave) {
  CardList list;
  list.setWindow(&window);
  list.loadPage();
  grant({"HY_SEE", "HY_FK"});
  EXPECT_FALSE(list.deleteRow(0));
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[删除会员]！")) << msgs.lastText().toStdString();
  EXPECT_EQ(list.rows().rowCount(), 3);
  grant({"HY_Delete"});
  msgs.clear();
  EXPECT_TRUE(list.deleteRow(1));
  EXPECT_EQ(cards(list), QStringList({"6600001", "6600003"}));
  EXPECT_EQ(cardCount("CARD=?", {"6600002"}), 1);  // not before the save
  EXPECT_TRUE(list.save());
  EXPECT_EQ(msgs.texts(), QStringList({"保存成功！"}));
  EXPECT_EQ(cardCount("CARD=?", {"6600002"}), 0);
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM='3020001'").toInt(), 1);  // the member stays

  // A card another till deleted meanwhile: the save fails and keeps the deletion pending.
  EXPECT_TRUE(list.deleteRow(0));
  db().exec("delete from HY_CARD where CARD='6600001'");
  msgs.clear();
  EXPECT_FALSE(list.save());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(list.rows().hasPendingChanges());
}

TEST_P(CardListTest, WritingTheCurrentCard) {
  magneticReader("");
  CardList list;
  list.setWindow(&window);
  list.loadPage();
  EXPECT_TRUE(list.writeCard(2));
  EXPECT_EQ(cardOnReader(), "6600003");
  EXPECT_EQ(msgs.texts(), QStringList({"写卡成功！"}));
  EXPECT_FALSE(list.writeCard(5));
}

INSTANTIATE_TEST_SUITE_P(Engines, CardListTest, TILL_ENGINES);

}  // namespace
