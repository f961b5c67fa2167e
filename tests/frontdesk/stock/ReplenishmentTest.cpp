// The replenishment order on both engines: a new order for the operator's department filled
// through the entry box, saved, audited without any stock moving; the refusals of its checks and
// rights; the lines filled from a sales order's shortfall.

#include "frontdesk/stock/Replenishment.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/support/ApprovalCuts.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TemplateTexts.h"

#include <memory>

using namespace till;
using namespace till::frontdesk;

namespace {

class ReplenishmentTest : public till::test::GoodsDocsTest {};

TEST_P(ReplenishmentTest, AnOrderIsFilledSavedAndAuditedWithoutMovingStock) {
  ReplenishmentOrder d;
  d.openLists();
  ASSERT_TRUE(d.newDocument());
  EXPECT_EQ(d.text("BMBM"), "0101");
  EXPECT_EQ(d.text("JBRBM"), "0002");
  ASSERT_EQ(d.lines().rowCount(), 1);
  // A barcode in the entry box: the goods, the first active colour, the retail price.
  EXPECT_TRUE(d.entryText("690901001"));
  const db::RowSet& l = d.lines();
  EXPECT_EQ(l.text(0, "SPBM"), "0901001");
  EXPECT_EQ(l.text(0, "YSBM"), "001");
  EXPECT_EQ(l.number(0, "DJ"), 300);
  EXPECT_TRUE(d.entryText("+3"));
  EXPECT_TRUE(d.entryText("299.5"));
  EXPECT_EQ(l.number(0, "SL"), 3);
  EXPECT_EQ(l.number(0, "JE"), 898.5);
  // A second line through a line added below the last one, and an empty one left at the end.
  d.appendLine();
  d.lines().setText(1, "SPBM", "LHEJ");
  d.appendLine();
  EXPECT_EQ(d.value("ZSL"), 4);
  EXPECT_FALSE(d.entryText(""));

  ASSERT_TRUE(d.Save(false));
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  const QString id = d.number();
  const db::Rows h = stored("BHD_ZB", id);
  EXPECT_EQ(h.number(0, "ZSL"), 4);
  EXPECT_EQ(h.number(0, "ZJE"), 898.5);
  EXPECT_EQ(h.text(0, "ZY"), "补货[礼盒套装]");
  const db::Rows lines = db().query("select XH,SPBM,SL from BHD_MX where ID=? order by XH", {id});
  ASSERT_EQ(lines.size(), 2);  // the empty line was dropped
  EXPECT_EQ(lines.integer(1, "XH"), 2);

  ASSERT_TRUE(d.Audit(true));
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_EQ(stored("BHD_ZB", id).text(0, "SH"), "T");
  EXPECT_EQ(stored("BHD_ZB", id).text(0, "SHR"), "李店长");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 5);
  EXPECT_FALSE(d.remove());
  EXPECT_EQ(msgs.lastText(), "该单已审核通过，不能删除！");
  ASSERT_TRUE(d.Audit(false));
  EXPECT_EQ(stored("BHD_ZB", id).text(0, "SH"), "F");
  msgs.answers.push_back(ui::Answer::Yes);
  ASSERT_TRUE(d.remove());
  EXPECT_EQ(msgs.lastText(), "删除成功！");
  EXPECT_TRUE(stored("BHD_ZB", id).empty());
  EXPECT_TRUE(stored("BHD_MX", id).empty());
}

TEST_P(ReplenishmentTest, AScanKeepsTheGoodsAlreadyOnTheCurrentLine) {
  ReplenishmentOrder d;
  d.openLists();
  ASSERT_TRUE(d.newDocument());
  const db::RowSet& l = d.lines();
  // What each entry leaves: the goods code and quantity of every line, and the current line.
  struct Step {
    const char* entry;
    QStringList lines;
    int current;
    QString message;
  } steps[] = {
      {"690901001", {"0901001×1"}, 0, {}},  // the empty first line takes it
      {"+10", {"0901001×10"}, 0, {}},
      {"690901002", {"0901001×10", "0901002×1"}, 1, {}},  // the ten sets stay
      {"NOSUCH", {"0901001×10", "0901002×1"}, 1, "无符合条件的商品！"},
      {"LHCDQ", {"0901001×10", "0901002×1", "0901003×1"}, 2, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.entry);
    msgs.clear();
    EXPECT_TRUE(d.entryText(s.entry));
    QStringList got;
    for (int r = 0; r < l.rowCount(); ++r) got << l.text(r, "SPBM") + "×" + QString::number(l.number(r, "SL"));
    EXPECT_EQ(got, s.lines);
    EXPECT_EQ(l.currentRow(), s.current);
    EXPECT_EQ(msgs.texts(), s.message.isEmpty() ? QStringList() : QStringList{s.message});
  }
  // A line added below the last one is filled by the next scan, not passed over.
  d.appendLine();
  EXPECT_TRUE(d.entryText("690901001"));
  EXPECT_EQ(l.rowCount(), 4);
  EXPECT_EQ(l.text(3, "SPBM"), "0901001");
  EXPECT_EQ(d.value("ZSL"), 13);
  EXPECT_EQ(d.value("ZJE"), 3300);
  ASSERT_TRUE(d.Save(true));
  EXPECT_EQ(stored("BHD_MX", d.number()).size(), 4);
}

TEST_P(ReplenishmentTest, ChecksOfTheSave) {
  ReplenishmentOrder d;
  d.openLists();
  ASSERT_TRUE(d.newDocument());
  EXPECT_FALSE(d.Save(true));
  EXPECT_EQ(msgs.lastText(), "还没有填写商品明细呢！");
  ASSERT_TRUE(d.FindGoods("0901001", true));
  d.lines().setText(0, "SL", "0");
  EXPECT_FALSE(d.Save(true));
  EXPECT_EQ(msgs.lastText(), "当前行的[数量]还没有填写呢！");
  EXPECT_EQ(d.focus(), DocFocus::LineQuantity);
  d.lines().setText(0, "YSBM", "");
  EXPECT_FALSE(d.Save(true));
  EXPECT_EQ(msgs.lastText(), "当前行的[颜色]还没有填写呢！");  // the colour wins on the same line
  d.setHandler({});
  EXPECT_FALSE(d.Save(true));
  EXPECT_EQ(msgs.lastText(), "请先填写[经办人]！");
  EXPECT_TRUE(d.FindGoods("NOSUCH", false) == false);
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
}

TEST_P(ReplenishmentTest, AuditWithoutTheRightStillSavesTheOrder) {
  loginAs("'BHD1','BHD2'");
  ReplenishmentOrder d;
  d.openLists();
  ASSERT_TRUE(d.newDocument());
  ASSERT_TRUE(d.FindGoods("0901001", true));
  EXPECT_FALSE(d.Audit(true));
  EXPECT_EQ(msgs.lastText(), "对不起，您没有该单据的[审核权]！\r\r请在[系统维护->权限设置->单据]中设置！");
  const db::Rows h = stored("BHD_ZB", d.number());
  ASSERT_EQ(h.size(), 1);
  EXPECT_EQ(h.text(0, "SH"), "F");
}

TEST_P(ReplenishmentTest, ANewOrderTakesTheShortfallOfASalesOrder) {
  db().exec("insert into XDD_ZB (ID,BMBM) values (?,?)", {"XDD001", "0101"});
  const auto orderLine = [&](int xh, const char* goods, double sl, double kcsl) {
    db().exec("insert into XDD_MX (ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,SL,KCSL,DJ_LSJ) values (?,?,?,?,?,?,?,?,?,?)",
              {"XDD001", xh, goods, "x", "Q", "001", "黑色", sl, kcsl, 320});
  };
  orderLine(1, "0901001", 8, 1);   // 5 in stock now: 3 more
  orderLine(2, "0901002", 2, 2);   // the stock covered it
  orderLine(3, "0901003", 4, 0);   // none in stock: all 4
  orderLine(4, "0901001", 5, 6);   // the order recorded enough stock: no shortfall
  ReplenishmentOrder d;
  d.openLists();
  d.setSalesOrder("XDD001");
  ASSERT_TRUE(d.newDocument());
  EXPECT_EQ(d.text("ID_XDD"), "XDD001");
  const db::RowSet& l = d.lines();
  ASSERT_EQ(l.rowCount(), 2);
  EXPECT_EQ(l.text(0, "SPBM"), "0901001");
  EXPECT_EQ(l.number(0, "SL"), 3);
  EXPECT_EQ(l.number(0, "DJ"), 320);
  EXPECT_EQ(l.number(0, "JE"), 960);
  EXPECT_EQ(l.number(1, "SL"), 4);
  EXPECT_EQ(d.value("ZSL"), 7);
  // The sales order fills one order only.
  ASSERT_TRUE(d.newDocument());
  EXPECT_EQ(d.text("ID_XDD"), "");
  EXPECT_EQ(d.lines().rowCount(), 1);
}

TEST_P(ReplenishmentTest, AnOrderAuditedByAnotherTillIsNotRewritten) {
  ReplenishmentOrder first;
  ASSERT_TRUE(first.newDocument());
  ASSERT_TRUE(first.FindGoods("0901001", true));
  ASSERT_TRUE(first.Save(true));
  ReplenishmentOrder second;
  ASSERT_TRUE(second.openNumber(first.number()));
  ASSERT_TRUE(first.Audit(true));
  second.lines().setText(0, "SL", "9");
  EXPECT_FALSE(second.Save(false));
  EXPECT_EQ(msgs.lastText(),
            "保存失败！原因：当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
  EXPECT_EQ(db().scalar("select SL from BHD_MX where ID=?", {first.number()}).toDouble(), 1);
}

// Another till's order stored under the number this operator draws next (his sequence is behind
// it): a new order reads none of it, is saved under the next free number, and leaves it as it was.
TEST_P(ReplenishmentTest, ANewOrderTakesNothingStoredUnderItsDrawnNumber) {
  ReplenishmentOrder d;
  ASSERT_TRUE(d.newDocument());
  const QString taken = d.number();
  db().exec("insert into BHD_ZB (ID,ZDR,SH,BZ) values (?,?,?,?)", {taken, "李店长", "F", "另一收银台"});
  db().exec("insert into BHD_MX (ID,XH,SPBM,SL) values (?,1,?,7)", {taken, "0101001"});
  ASSERT_TRUE(d.newDocument());
  EXPECT_EQ(d.number(), taken);
  EXPECT_TRUE(d.isNew());
  EXPECT_EQ(d.text("BZ"), "");
  ASSERT_EQ(d.lines().rowCount(), 1);
  EXPECT_EQ(d.lines().text(0, "SPBM"), "");
  ASSERT_TRUE(d.FindGoods("0901001", true));
  ASSERT_TRUE(d.Save(true)) << msgs.lastText().toStdString();
  EXPECT_NE(d.number(), taken);
  EXPECT_EQ(db().scalar("select SPBM from BHD_MX where ID=?", {d.number()}).toString(), "0901001");
  EXPECT_EQ(stored("BHD_ZB", taken).text(0, "BZ"), "另一收银台");
  EXPECT_EQ(db().scalar("select SL from BHD_MX where ID=? and SPBM='0101001'", {taken}).toDouble(), 7);
}

TEST_P(ReplenishmentTest, TheTemplatesThatComeWithTheProgramShowHeaderAndLines) {
  struct Case {
    const char* kind;
    const char* fullName;
    const char* title;
    ReceiptRecord header;
    QStringList shown;
  } cases[] = {
      {"CLD", "拆零单", "拆零单", {{"ID", "240312020001"}, {"SPMC", "礼盒套装"}, {"JE", 200}},
       {"拆零单", "单号：240312020001", "拆零商品：礼盒套装", "成本：200.00", "礼盒耳机", "6"}},
      {"BHD", "补货单", "销售补货单", {{"ID", "240312020002"}, {"JBRMC", "李店长"}, {"ZJE", 600}},
       {"销售补货单", "单号：240312020002", "经办人：李店长", "礼盒耳机", "6"}},
  };
  for (const Case& c : cases) {
    ReceiptLines lines;
    lines.rows.push_back(ReceiptRecord{{"SPMC", "礼盒耳机"}, {"SL", 6}});
    DocumentReportData data(c.header, lines, c.title, 0);
    const QStringList texts = till::test::TemplateTexts(c.kind, c.fullName, data);
    for (const QString& want : c.shown) EXPECT_TRUE(texts.contains(want)) << c.kind << " " << want.toStdString();
  }
}

// The line breaks at each message of a new order's audit (its first save, which claims the
// number, then the audit's transaction) and of the cancellation in turn, before the message
// reached the server or after the server answered it: the cashier reads the program's words,
// which say what the database holds, and an order the database does not hold audited is audited
// by doing it again.
TEST_P(ReplenishmentTest, ALineBrokenAtAnyMessageOfTheAuditIsToldAsTheDatabaseHoldsIt) {
  if (engine() != db::Engine::PostgreSQL) GTEST_SKIP() << "a line to a server";
  test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
  db::ConnectParams p = testDb().params();
  p.port = proxy.port();
  ASSERT_TRUE(db().open(p));
  std::unique_ptr<ReplenishmentOrder> d;  // a new window each time
  int attempt = 0;
  QString mark;
  const auto stored = [&] { return db().query("select ID,SH from BHD_ZB where BZ=?", {mark}); };
  test::ApprovalCuts a;
  a.prepare = [&](bool auditing) {
    mark = QStringLiteral("CUT%1").arg(++attempt);
    d = std::make_unique<ReplenishmentOrder>();
    d->openLists();
    ASSERT_TRUE(d->newDocument());
    ASSERT_TRUE(d->entryText("690901001"));
    d->setRemark(mark);
    if (!auditing) {
      ASSERT_TRUE(d->Audit(true));
    }
  };
  a.act = [&](bool auditing) { return d->Audit(auditing); };
  a.storedState = [&] {
    const db::Rows h = stored();
    EXPECT_LE(h.size(), 1);
    return h.empty() ? QString() : h.text(0, "SH");
  };
  a.done = [&](bool auditing) {
    const db::Rows h = stored();
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(d->number(), h.text(0, "ID"));
    EXPECT_EQ(d->audited(), auditing);
    EXPECT_EQ(db().scalar("select count(*) from BHD_MX where ID=?", {h.text(0, "ID")}).toInt(), 1);
  };
  // The cancellation is two messages on the line (its begin goes with its first statement, then
  // the commit): each cut before it and after its answer.
  a.fewestCuts = 4;
  test::CutEachApprovalMessage(proxy, msgs, a);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplenishmentTest, TILL_ENGINES);

}  // namespace
