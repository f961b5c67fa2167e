// The split definition and the split-off document on both engines: the share rule of the
// definition, a split-off moving the set out of stock and its parts in with the set's cost
// divided by their shares, the cancellation moving them back, and the refusals with their texts.

#include "core/ui/Messages.h"
#include "frontdesk/stock/SplitDefinition.h"
#include "frontdesk/stock/SplitOff.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/members/documents/MemberDocsFixture.h"
#include "tests/support/ApprovalCuts.h"
#include "tests/support/TcpProxy.h"

#include <memory>
#include <vector>

using namespace till;
using namespace till::frontdesk;

namespace {

class SplitOffTest : public till::test::GoodsDocsTest {
 protected:
  // The set's definition: rows of component, units per set and share.
  void define(const std::vector<std::tuple<const char*, double, double>>& rows) {
    for (const auto& [code, num, share] : rows)
      db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
                {"0901001", code, QString("部件") + code, num, share});
  }
  // A new split-off of the ticket department 0101 with the set as its item.
  void openWithSet(SplitOffDocument& d) {
    d.setTicketDept("0101");
    ASSERT_TRUE(d.newDocument());
    d.itemCode("0901001");
  }
};

TEST_P(SplitOffTest, EmptySharesAreFilledInTurnAndTheTotalMustBe100) {
  struct Case {
    std::vector<double> shares;  // 0 = empty
    std::vector<double> saved;
    QString refusal;
  };
  const std::vector<Case> cases{
      {{0, 0, 0}, {33.33, 33.33, 33.34}, {}},
      {{50, 0, 0}, {50, 33.33, 16.67}, {}},
      {{50, 49}, {}, "[分摊成本比例]的合计不等于100！"},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    db().exec("delete from SP_SPLIT");
    msgs.clear();
    SplitDefinition def("0901001");
    def.open();
    for (std::size_t i = 0; i < c.shares.size(); ++i) {
      const int r = def.rows().appendRow();
      def.rows().setText(r, "SPLIT_SPBM", i == 0 ? "0901002" : i == 1 ? "LHCDQ" : "0101001");
      if (c.shares[i] != 0) def.rows().setValue(r, "CBBL", c.shares[i]);
    }
    EXPECT_EQ(def.save(), c.refusal.isEmpty());
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(msgs.lastText(), c.refusal);
      continue;
    }
    EXPECT_EQ(msgs.lastText(), "保存成功！");
    const db::Rows rows = db().query("select SPLIT_SPBM,SPLIT_NUM,CBBL from SP_SPLIT where SPBM=? order by CBBL desc,SPLIT_SPBM",
                                     {"0901001"});
    ASSERT_EQ(rows.size(), int(c.saved.size()));
    std::vector<double> saved;
    for (int r = 0; r < rows.size(); ++r) {
      saved.push_back(rows.number(r, "CBBL"));
      EXPECT_EQ(rows.number(r, "SPLIT_NUM"), 1);  // a component taken from the goods counts 1
    }
    std::vector<double> expected = c.saved;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    EXPECT_EQ(saved, expected);
  }
}

TEST_P(SplitOffTest, DefinitionRowChecksAndUnknownComponent) {
  SplitDefinition def("0901001");
  def.open();
  EXPECT_EQ(def.caption(), "商品拆零定义 － 品名：礼盒套装 单位：个");
  const int r = def.rows().appendRow();
  int backTo = -1;
  def.setBackToCode([&](int row) { backTo = row; });
  def.rows().setText(r, "SPLIT_SPBM", "NOSUCH");
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
  EXPECT_EQ(backTo, r);
  EXPECT_FALSE(def.save());
  EXPECT_EQ(msgs.lastText(), "当前行的[商品编码]还没有填写呢！");
  def.rows().setText(r, "SPLIT_SPBM", "0901002");
  def.rows().setValue(r, "SPLIT_NUM", 0);
  EXPECT_FALSE(def.save());
  EXPECT_EQ(msgs.lastText(), "当前行的[数量]还没有填写呢！");
}

TEST_P(SplitOffTest, DefinitionQuantitiesAndSharesOutsideTheirRangeAreRefused) {
  struct Case {
    const char* what;
    bool typed;
    const char* field;
    double value;  // on the first row; the second row carries 100 less the first's share
    QString message;
  } cases[] = {
      {"a negative share typed", true, "CBBL", -50, "[分摊成本比例]不能小于零！"},
      {"a share above 100 typed", true, "CBBL", 150, "[分摊成本比例]不能大于100！"},
      {"a negative quantity typed", true, "SPLIT_NUM", -1, "[数量]不能小于零！"},
      {"a quantity of 0 typed", true, "SPLIT_NUM", 0, "[数量]不能为零！"},
      {"shares of 150 and -50", false, "CBBL", 150, "当前行的[分摊成本比例]不能大于100！"},
      {"shares of -50 and 150", false, "CBBL", -50, "当前行的[分摊成本比例]不能小于零！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplitDefinition def("0901001");
    def.open();
    for (const char* code : {"0901002", "0901003"}) def.rows().setText(def.rows().appendRow(), "SPLIT_SPBM", code);
    def.rows().setValue(1, "CBBL", c.field == QLatin1String("CBBL") ? 100 - c.value : 50);
    msgs.clear();
    if (c.typed) {
      const QVariant before = def.rows().value(0, c.field);
      def.rows().setText(0, c.field, QString::number(c.value));
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
      EXPECT_EQ(def.rows().value(0, c.field), before);
      continue;
    }
    def.rows().setValue(0, c.field, c.value);
    EXPECT_FALSE(def.save());
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(def.focusRow(), 0);
    EXPECT_EQ(db().scalar("select count(*) from SP_SPLIT where SPBM='0901001'").toInt(), 0);
  }
  // A component twice: the key of the definition names its fields.
  SplitDefinition def("0901001");
  def.open();
  for (int i = 0; i < 2; ++i) def.rows().setText(def.rows().appendRow(), "SPLIT_SPBM", "0901002");
  msgs.clear();
  EXPECT_FALSE(def.save());
  EXPECT_EQ(msgs.texts(), QStringList{"保存失败！原因：[拆零商品][拆零商品编码]已经存在，不能重复！"});
  EXPECT_EQ(db().scalar("select count(*) from SP_SPLIT where SPBM='0901001'").toInt(), 0);
}

TEST_P(SplitOffTest, AuditMovesTheSetOutAndThePartsInWithTheCostByShares) {
  define({{"0901002", 3, 60}, {"0901003", 1, 40}});
  SplitOffDocument d;
  openWithSet(d);
  // One stock row: colour and cost come from it and the parts appear at once.
  EXPECT_EQ(d.text("YSBM"), "001");
  EXPECT_EQ(d.value("DJ"), 100);
  ASSERT_EQ(d.lines().rowCount(), 2);
  ASSERT_TRUE(d.quantityText("2"));
  EXPECT_EQ(d.value("JE"), 200);
  const db::RowSet& l = d.lines();
  EXPECT_EQ(l.number(0, "SL"), 6);
  EXPECT_EQ(l.number(0, "JE"), 120);
  EXPECT_EQ(l.number(0, "DJ"), 20);
  EXPECT_EQ(l.number(1, "SL"), 2);
  EXPECT_EQ(l.number(1, "JE"), 80);
  EXPECT_EQ(l.number(1, "DJ"), 40);
  EXPECT_EQ(l.text(1, "YSBM"), "001");  // the parts take the set's colour
  EXPECT_EQ(d.componentQuantity(), 8);

  ASSERT_TRUE(d.Audit(true));
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  const QString id = d.number();
  const db::Rows h = stored("CLD_ZB", id);
  EXPECT_EQ(h.text(0, "SH"), "T");
  EXPECT_EQ(h.text(0, "SHR"), "李店长");
  EXPECT_EQ(h.text(0, "BMBM"), "0101");
  EXPECT_EQ(h.text(0, "ZY"), "拆零[礼盒套装]");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 3);
  EXPECT_EQ(stock("0901001").number(0, "KCJE"), 300);
  EXPECT_EQ(stock("0901002").number(0, "KCSL"), 6);
  EXPECT_EQ(stock("0901002").number(0, "CBJJ"), 20);
  EXPECT_EQ(stock("0901003").number(0, "KCJE"), 80);
  EXPECT_EQ(d.result().itemCode, "0901001");
  EXPECT_EQ(d.result().componentCode, "0901002");

  // Cancelled, everything goes back.
  ASSERT_TRUE(d.Audit(false));
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_EQ(stored("CLD_ZB", id).text(0, "SH"), "F");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 5);
  EXPECT_EQ(stock("0901001").number(0, "KCJE"), 500);
  EXPECT_EQ(stock("0901002").number(0, "KCSL"), 0);
}

TEST_P(SplitOffTest, CancellingAfterThePartsWereSoldIsRefusedWithTheirQuantity) {
  define({{"0901002", 3, 60}, {"0901003", 1, 40}});
  SplitOffDocument d;
  openWithSet(d);
  ASSERT_TRUE(d.quantityText("2"));
  ASSERT_TRUE(d.Audit(true));
  db().exec("update KC_KCDTB set KCSL=1,KCJE=20 where SPBM=?", {"0901002"});  // five of six sold
  EXPECT_FALSE(d.Audit(false));
  EXPECT_EQ(msgs.lastText(), "取消审核失败！原因：取消审核后，当前行商品的库存数量(1)将为负数！");
  EXPECT_EQ(stored("CLD_ZB", d.number()).text(0, "SH"), "T");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 3);
  EXPECT_EQ(stock("0901003").number(0, "KCSL"), 2);
}

TEST_P(SplitOffTest, AuditOfMoreThanTheStockHoldsIsRefusedAndNothingMoves) {
  define({{"0901002", 1, 100}});
  SplitOffDocument d;
  openWithSet(d);
  ASSERT_TRUE(d.quantityText("6"));
  EXPECT_FALSE(d.Audit(true));
  EXPECT_EQ(msgs.lastText(), "审核通过失败！原因：审核通过后，拆零商品的库存数量(5)将为负数！");
  EXPECT_EQ(stored("CLD_ZB", d.number()).text(0, "SH"), "F");  // saved, not audited
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 5);
  EXPECT_TRUE(stock("0901002").empty());
}

TEST_P(SplitOffTest, Refusals) {
  SplitOffDocument d;
  d.setTicketDept("0101");
  ASSERT_TRUE(d.newDocument());
  // No split definition: no component lines.
  d.itemCode("0901001");
  EXPECT_EQ(msgs.lastText(), "该商品无拆零信息！");
  EXPECT_EQ(d.lines().rowCount(), 0);
  EXPECT_EQ(d.focus(), DocFocus::Goods);
  // Goods without stock in the department: not found, unless negative stock is allowed.
  d.itemText("LHEJ");
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
  app().settings.ALLOW_FKC = true;
  d.itemText("LHEJ");
  EXPECT_EQ(msgs.lastText(), "该商品库存数量为零！");
  EXPECT_EQ(d.text("SPBM"), "0901002");
  app().settings.ALLOW_FKC = false;
  d.itemCode("0901001");
  EXPECT_FALSE(d.quantityText("0"));
  EXPECT_EQ(msgs.lastText(), "拆零数量必须大于零！");
  EXPECT_FALSE(d.Save(true));
  EXPECT_EQ(msgs.lastText(), "还没有填写拆零商品明细呢！");
  // Without the right to audit, nothing is saved.
  loginAs("'CLD1','CLD2'");
  define({{"0901002", 1, 100}});
  d.itemCode("0901001");
  EXPECT_FALSE(d.Audit(true));
  EXPECT_EQ(msgs.lastText(), "对不起，您没有该单据的[审核权]！\r\r请在[系统维护->权限设置->单据]中设置！");
  EXPECT_TRUE(stored("CLD_ZB", d.number()).empty());
}

TEST_P(SplitOffTest, AHandsetSplitsOneUnitAtATime) {
  // A handset of the shop split into a part that carries its serial too.
  db().exec("update BM_SP set SXBM='S' where BM='0901002'");
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values ('0101001','0901002','部件',1,100)");
  SplitOffDocument d;
  d.setTicketDept("0101");
  ASSERT_TRUE(d.newDocument());
  d.itemCode("0101001");
  d.colourText("001");
  d.serialText("860000000000011");
  ASSERT_EQ(d.lines().rowCount(), 1);
  EXPECT_EQ(d.lines().text(0, "CHKH"), "860000000000011");
  const QString refusal = "[拆零数量]只能为1，一个串号卡号只对应一件商品！";
  msgs.clear();
  EXPECT_FALSE(d.quantityText("2"));
  EXPECT_EQ(shown(), QStringList{refusal});
  EXPECT_DOUBLE_EQ(d.header().number(0, "SL"), 1);
  // However the quantities came in, the save (and with it the audit) refuses them.
  struct Case {
    double item, part;
    QString message;
  } cases[] = {{2, 1, refusal}, {1, 2, "当前行的[数量]只能为1，一个串号卡号只对应一件商品！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    d.header().setValue(0, "SL", c.item);
    d.lines().setValue(0, "SL", c.part);
    msgs.clear();
    EXPECT_FALSE(d.Audit(true));
    EXPECT_EQ(shown(), QStringList{c.message});
    EXPECT_TRUE(stored("CLD_ZB", d.number()).empty());
  }
  d.header().setValue(0, "SL", 1);
  d.lines().setValue(0, "SL", 1);
  EXPECT_TRUE(d.Audit(true)) << shown().join("\n").toStdString();
  EXPECT_EQ(db().scalar("select KCSL from KC_KCDTB where SPBM='0901002' and CHKH='860000000000011'").toInt(), 1);
}

TEST_P(SplitOffTest, AnAmountEditedOnALineIsMovedBackSoThePartsAddUpToTheSet) {
  define({{"0901002", 3, 60}, {"0901003", 1, 40}});
  SplitOffDocument d;
  openWithSet(d);
  d.lines().setText(1, "JE", "50");
  EXPECT_EQ(d.lines().number(1, "JE"), 40);
  d.lines().setText(0, "DJ", "30");
  EXPECT_EQ(d.lines().number(0, "DJ"), 30);
  EXPECT_EQ(d.lines().number(0, "JE") + d.lines().number(1, "JE"), d.value("JE"));
}

TEST_P(SplitOffTest, ASecondWindowOnTheSameDocumentCannotMoveTheStockAgain) {
  define({{"0901002", 1, 100}});
  SplitOffDocument first;
  openWithSet(first);
  ASSERT_TRUE(first.Save(true));
  SplitOffDocument second;  // another till opens the saved document
  second.setTicketDept("0101");
  ASSERT_TRUE(second.openNumber(first.number()));
  ASSERT_TRUE(first.Audit(true));
  EXPECT_FALSE(second.Audit(true));
  EXPECT_EQ(msgs.lastText(), "当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
  EXPECT_FALSE(second.remove());
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 4);
  EXPECT_EQ(stock("0901002").number(0, "KCSL"), 1);
}

TEST_P(SplitOffTest, TwoTillsAuditingTheSameSplitOffMoveItsStockOnce) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "row locks between two server connections";
  define({{"0901002", 1, 100}});
  SplitOffDocument d;
  openWithSet(d);
  ASSERT_TRUE(d.Save(true));
  const QString id = d.number();
  // The other till audits it and holds its transaction until this one waits.
  till::test::LockHolder other(testDb(), [&](db::Database& db2) {
    db2.execOne("update CLD_ZB set SH='T',SHR=? where ID=? and SH='F'", {"别人", id}, "x");
    db2.exec("update KC_KCDTB set KCSL=KCSL-1,KCJE=KCJE-100 where BMBM='0101' and SPBM='0901001'");
  });
  EXPECT_FALSE(d.Audit(true));
  other.join();
  EXPECT_EQ(other.error(), "");
  EXPECT_EQ(msgs.lastText(), "保存失败！原因：当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 4);
  EXPECT_TRUE(stock("0901002").empty());
}

// The line breaks at each message of a new split-off's audit (its first save, which claims the
// number, then the audit's transaction) and of the cancellation in turn, before the message
// reached the server or after the server answered it: the cashier reads the program's words,
// which say what the database holds; a split-off the database holds audited has moved its stock
// once and hands the ticket its parts, and one it does not holds is audited by doing it again,
// once.
TEST_P(SplitOffTest, ALineBrokenAtAnyMessageOfTheAuditIsToldAsTheDatabaseHoldsIt) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  define({{"0901002", 2, 100}});
  db().exec("update KC_KCDTB set KCSL=1000,KCJE=100000 where BMBM='0101' and SPBM='0901001'");
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  const auto sets = [&] { return stock("0901001").number(0, "KCSL"); };
  const auto parts = [&] {
    const db::Rows r = stock("0901002");
    return r.empty() ? 0.0 : r.number(0, "KCSL");
  };
  std::unique_ptr<SplitOffDocument> d;  // a new window each time
  int attempt = 0;
  QString mark;
  double setsBefore = 0, partsBefore = 0;
  const auto stored = [&] { return db().query("select ID,SH from CLD_ZB where BZ=?", {mark}); };
  test::ApprovalCuts a;
  a.prepare = [&](bool auditing) {
    mark = QStringLiteral("CUT%1").arg(++attempt);
    d = std::make_unique<SplitOffDocument>();
    openWithSet(*d);
    d->setRemark(mark);
    if (!auditing) {
      ASSERT_TRUE(d->Audit(true));
    }
    setsBefore = sets();
    partsBefore = parts();
  };
  a.act = [&](bool auditing) { return d->Audit(auditing); };
  a.storedState = [&] {
    const db::Rows h = stored();
    EXPECT_LE(h.size(), 1);
    return h.empty() ? QString() : h.text(0, "SH");
  };
  a.unchanged = [&](bool) {
    EXPECT_DOUBLE_EQ(sets(), setsBefore);
    EXPECT_DOUBLE_EQ(parts(), partsBefore);
  };
  a.done = [&](bool auditing) {
    const db::Rows h = stored();
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(d->number(), h.text(0, "ID"));
    EXPECT_EQ(d->audited(), auditing);
    EXPECT_DOUBLE_EQ(sets(), setsBefore + (auditing ? -1 : 1));
    EXPECT_DOUBLE_EQ(parts(), partsBefore + (auditing ? 2 : -2));
    EXPECT_EQ(d->result().itemCode, "0901001");
    EXPECT_EQ(d->result().componentCode, "0901002");
  };
  a.fewestCuts = 10;
  test::CutEachApprovalMessage(proxy, msgs, a);
}

INSTANTIATE_TEST_SUITE_P(Engines, SplitOffTest, TILL_ENGINES);

}  // namespace
