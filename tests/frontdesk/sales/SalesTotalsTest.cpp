// The figures of the sales ticket: discount amounts, tax, the cash-off and gift-goods promotions
// with their lines, the spend tiers, the points rules and the settlement check that computes the
// points a member earns and redeems.

#include "tests/frontdesk/sales/SalesFixture.h"

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;

namespace {

class SalesTotalsTest : public SalesFixture {
 protected:
  void promotion(const QString& code, const QString& kind, const QString& columns, const QVariantList& values) {
    db().exec("insert into BM_ZPCX (BM,LX,QSSJ,JZSJ," + columns + ") values (?,?,?,?" +
                  QString(",?").repeated(int(values.size())) + ")",
              QVariantList{code, kind, QDateTime(today.addDays(-3), QTime()), QDateTime(today.addDays(3), QTime())} +
                  values);
  }
  int settlementLine(int kind, double amount, const QString& numbers = {}) {
    db::RowSet& js = t().settlement();
    const int r = js.appendRow();
    js.setValue(r, "XH", r + 1);
    js.setValue(r, "LX", kind);
    js.setValue(r, "JSJE", amount);
    js.setValue(r, "PH", numbers);
    return r;
  }
  int giftLines() const {
    int n = 0;
    for (int r = 0; r < ticket->lines().rowCount(); ++r) n += ticket->lines().text(r, "ZP") == "T";
    return n;
  }
  int giftLine() const {
    for (int r = 0; r < ticket->lines().rowCount(); ++r)
      if (ticket->lines().text(r, "ZP") == "T") return r;
    return -1;
  }
};

TEST_P(SalesTotalsTest, DiscountAmountOfALine) {
  struct Case {
    const char* name;
    double yj, sl, zk;
    bool gift;
    QVariant zkje;
  } cases[] = {
      {"discounted", 100, 2, 90, false, 20.0},
      {"no discount", 100, 2, 100, false, QVariant()},
      {"a gift", 100, 2, 90, true, QVariant()},
      {"a price above the list price", 100, 2, 110, false, QVariant()},
  };
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("0501001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines().setValue(line(), "ZP", c.gift ? "T" : "F");
    lines().setValue(line(), "YJ", c.yj);
    lines().setValue(line(), "SL", c.sl);
    lines().setValue(line(), "ZK", c.zk);
    EXPECT_EQ(lines().value(line(), "ZKJE").isNull(), c.zkje.isNull());
    if (!c.zkje.isNull()) {
      EXPECT_DOUBLE_EQ(lineNumber("ZKJE"), c.zkje.toDouble());
      EXPECT_DOUBLE_EQ(lineNumber("JE"), 180);
      EXPECT_DOUBLE_EQ(head("ZZK"), 20);
    }
  }
}

TEST_P(SalesTotalsTest, TaxFromTheSystemRate) {
  app().settings.RT = 17;
  app().settings.SJ_GZFS = "DJ";  // prices without tax: the tax comes on top
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  EXPECT_DOUBLE_EQ(lineNumber("RT"), 17);
  EXPECT_DOUBLE_EQ(lineNumber("JE"), 27);
  EXPECT_DOUBLE_EQ(lineNumber("HJ"), 31.59);
  EXPECT_DOUBLE_EQ(lineNumber("SE"), 4.59);
  EXPECT_DOUBLE_EQ(head("ZSE"), 4.59);
  EXPECT_DOUBLE_EQ(head("YJS"), 31.59);
}

TEST_P(SalesTotalsTest, CashOffPromotion) {
  promotion("P02", "0", "MZSL,ZSJE", {2, 10});
  db().exec("update BM_SP set ZPCX='P02' where BM='0201001'");
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  struct Case {
    QString quantity;
    int giftLines;
    double cashOff, total;
  } cases[] = {{"+3", 1, -10, 71}, {"+5", 1, -20, 115}, {"+1", 0, 0, 27}, {"+4", 1, -20, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity.toStdString());
    lines().setCurrentRow(0);
    tk.entry().EntryBoxEnter(c.quantity);
    EXPECT_EQ(giftLines(), c.giftLines);
    EXPECT_EQ(line(), 0);  // the current line stays the promoted one
    if (c.giftLines) {
      const int g = giftLine();
      EXPECT_EQ(lines().text(g, "SPBM"), "0201001");
      EXPECT_DOUBLE_EQ(lines().number(g, "SL"), 0);
      EXPECT_DOUBLE_EQ(lines().number(g, "JE"), c.cashOff);
      EXPECT_DOUBLE_EQ(lines().number(g, "HJ"), c.cashOff);
    }
    EXPECT_DOUBLE_EQ(head("ZJE"), c.total);
    EXPECT_DOUBLE_EQ(head("YJS"), c.total);
  }
  // Re-pricing for another customer and a whole-ticket discount keep the cash-off line.
  tk.SetCustomerText("0002", false);
  EXPECT_DOUBLE_EQ(lines().number(giftLine(), "JE"), -20);
  EXPECT_DOUBLE_EQ(head("ZJE"), 88);
  ui.inputs = {"90"};
  tk.totals().AskWholeTicketDiscount();
  EXPECT_DOUBLE_EQ(lines().number(giftLine(), "JE"), -20);
  EXPECT_DOUBLE_EQ(lines().number(0, "JE"), 104.4);  // 4 at 26.10
  EXPECT_DOUBLE_EQ(head("ZJE"), 84.4);
  // Deleting the promoted line takes its cash-off line with it.
  app().login.RightsOther += ",'POS_DeleteSP'";
  tk.rights.lacksDeleteLine = false;
  EXPECT_TRUE(tk.entry().DeleteLine(0));
  EXPECT_EQ(lines().rowCount(), 0);
  EXPECT_DOUBLE_EQ(head("ZJE"), 0);
}

TEST_P(SalesTotalsTest, AWholeTicketDiscountKeepsTheCashOffThePurchaseStillEarns) {
  // Two cables earn 5 off. The whole-ticket discount reprices the cables and leaves the cash-off
  // line as it is, so the next recompute with promotions (the cables' quantity typed again) finds
  // the ticket as the discount left it.
  promotion("P02", "0", "MZSL,ZSJE", {2, 5});
  db().exec("update BM_SP set ZPCX='P02' where BM='0201001'");
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("+2");
  ASSERT_EQ(giftLines(), 1);
  EXPECT_DOUBLE_EQ(head("YJS"), 49);  // 2 at 27, less 5
  ui.inputs = {"90"};
  tk.totals().AskWholeTicketDiscount();
  EXPECT_DOUBLE_EQ(lines().number(0, "JE"), 52.2);  // 2 at 90 % of the list price 29
  EXPECT_DOUBLE_EQ(lines().number(giftLine(), "JE"), -5);
  EXPECT_DOUBLE_EQ(head("YJS"), 47.2);
  lines().setCurrentRow(0);
  tk.entry().EntryBoxEnter("+2");
  EXPECT_DOUBLE_EQ(lines().number(giftLine(), "JE"), -5);
  EXPECT_DOUBLE_EQ(head("YJS"), 47.2);
  // 95 % of the list price would be dearer than the shelf price 27: the cables keep it.
  ui.inputs = {"95"};
  tk.totals().AskWholeTicketDiscount();
  EXPECT_DOUBLE_EQ(lines().number(0, "JE"), 54);
  EXPECT_DOUBLE_EQ(head("YJS"), 49);
}

TEST_P(SalesTotalsTest, GiftGoodsPromotion) {
  promotion("P03", "0", "MZJE,ZPBM,ZPSL", {500, "0301001", 1});
  db().exec("update BM_SP set ZPCX='P03', BXQX=6 where BM='0501001'");
  db().exec("update BM_SP set BXQX=3 where BM='0301001'");
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("0501001");
  tk.entry().EntryBoxEnter("1200.00");
  ASSERT_EQ(giftLines(), 1);
  const int g = giftLine();
  EXPECT_EQ(lines().text(g, "SPBM"), "0301001");
  EXPECT_EQ(lines().text(g, "SPMC"), "手机保护套");
  EXPECT_EQ(lines().text(g, "SSSP"), "0501001");
  EXPECT_DOUBLE_EQ(lines().number(g, "SL"), 2);
  EXPECT_DOUBLE_EQ(lines().number(g, "JE"), 0);
  EXPECT_EQ(lines().text(g, "JF"), "F");
  EXPECT_EQ(lines().text(g, "DZ"), "F");
  EXPECT_DOUBLE_EQ(lines().number(g, "ZK"), 100);
  EXPECT_DOUBLE_EQ(lines().number(g, "DJ"), 25);  // at its price level, but free
  EXPECT_EQ(lines().text(g, "YSBM"), "001");      // its one stock row
  EXPECT_DOUBLE_EQ(lines().number(g, "CBJJ"), 5);
  EXPECT_EQ(lines().dateTime(g, "BXQZ").date(), today.addDays(90));
  EXPECT_DOUBLE_EQ(head("ZJE"), 1200);
  EXPECT_DOUBLE_EQ(head("ZCB"), 10);  // the gifts leave the stock at their cost
  // More spend, more gifts on the same line.
  lines().setCurrentRow(0);
  tk.entry().EntryBoxEnter("1600.00");
  EXPECT_EQ(giftLines(), 1);
  EXPECT_DOUBLE_EQ(lines().number(giftLine(), "SL"), 3);
  // The finalize moves the gifts out of stock.
  ui.pay = paying({{"01", "1600"}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stock("0301001"), 37);
}

TEST_P(SalesTotalsTest, GiftGoodsLeaveWhenThePurchaseNoLongerEarnsThem) {
  promotion("P03", "0", "MZJE,ZPBM,ZPSL", {500, "0301001", 1});
  db().exec("update BM_SP set ZPCX='P03' where BM='0501001'");
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("0501001");
  tk.entry().EntryBoxEnter("1200.00");
  ASSERT_EQ(giftLines(), 1);
  // Spending less than the threshold takes the free goods off the ticket.
  lines().setCurrentRow(0);
  tk.entry().EntryBoxEnter("400.00");
  EXPECT_EQ(giftLines(), 0);
  EXPECT_EQ(lines().rowCount(), 1);
  // Deleting the promoted line takes its gift goods with it.
  lines().setCurrentRow(0);
  tk.entry().EntryBoxEnter("1200.00");
  ASSERT_EQ(giftLines(), 1);
  app().login.RightsOther += ",'POS_DeleteSP'";
  tk.rights.lacksDeleteLine = false;
  EXPECT_TRUE(tk.entry().DeleteLine(0));
  EXPECT_EQ(lines().rowCount(), 0);
  EXPECT_DOUBLE_EQ(head("ZSL"), 0);
}

TEST_P(SalesTotalsTest, SpendTiers) {
  promotion("P04", "1", "JE1,ZS1,JE2,ZS2,JE3,ZS3", {100, 5, 300, 20, 0, 50});
  db().exec("update BM_SP set ZPCX='P04' where BM='0501001'");
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("0501001");
  struct Case {
    QString price;
    double reduction;
  } cases[] = {{"350.00", 20}, {"99.00", 0}, {"100.00", 5}, {"1000.00", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price.toStdString());
    tk.entry().EntryBoxEnter(c.price);
    EXPECT_DOUBLE_EQ(head("TJE"), c.reduction);
    EXPECT_DOUBLE_EQ(head("YJS"), c.price.toDouble() - c.reduction);
    EXPECT_DOUBLE_EQ(head("WJS"), c.price.toDouble() - c.reduction);
  }
  // A reduction typed by the cashier stands until the totals are next computed with promotions.
  tk.header().setText(0, "TJE", "30");
  EXPECT_DOUBLE_EQ(head("YJS"), 970);
  tk.entry().EntryBoxEnter("+1");
  EXPECT_DOUBLE_EQ(head("TJE"), 20);
}

TEST_P(SalesTotalsTest, ATypedReductionStaysUntilChangedOrAboveTheTotal) {
  // Tiers on the fee 0501001 (typed prices); the cable 6900000000024 at 27 takes no promotion.
  promotion("P04", "1", "JE1,ZS1,JE2,ZS2", {100, 5, 300, 20});
  db().exec("update BM_SP set ZPCX='P04' where BM='0501001'");
  SalesTicket& first = open();
  const QString id = first.TicketId;
  enum Way { Scan, Reduction, Retrieve, Row };
  struct Step {
    Way way;
    const char* text;  // scanned or typed into the entry box, or the reduction typed
    double reduction;  // TJE afterwards
    const char* message = nullptr;
  } steps[] = {
      {Scan, "6900000000024", 0},
      {Reduction, "3", 3},
      {Scan, "6900000000024", 3},  // no tier in force: the cashier's reduction stays
      {Scan, "+2", 3},
      {Scan, "0501001", 3},        // promoted goods of 10: below every tier
      {Scan, "350.00", 20},        // a tier applies: its reduction
      {Scan, "99.00", 0},          // none applies any more: the tier's reduction goes
      {Reduction, "6", 6},
      {Scan, "120.00", 5},
      {Scan, "99.00", 0},
      {Reduction, "170", 170},     // of 27 + 54 + 99
      {Retrieve, "", 170},         // held and retrieved on another till, it is still the cashier's
      {Row, "2", 170},
      {Scan, "10.00", 0, "总合计[91.00]已低于调减[170.00]，调减已取消，请重新输入！"},
      {Scan, "6900000000024", 0},
  };
  int n = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << ++n << ": " << st.text);
    msgs.clear();
    SalesTicket& tk = t();
    switch (st.way) {
      case Scan: tk.entry().EntryBoxEnter(st.text); break;
      case Reduction: tk.header().setText(0, "TJE", st.text); break;
      case Row: lines().setCurrentRow(QString::fromLatin1(st.text).toInt()); break;
      case Retrieve: ASSERT_EQ(holdAndRetrieveElsewhere().TicketId, id); break;
    }
    EXPECT_DOUBLE_EQ(head("TJE"), st.reduction);
    EXPECT_DOUBLE_EQ(head("YJS"), RoundMoney(head("ZHJ") - st.reduction));
    EXPECT_EQ(msgs.texts(), st.message ? QStringList{QString::fromUtf8(st.message)} : QStringList());
  }
  EXPECT_DOUBLE_EQ(head("ZHJ"), 118);
}

TEST_P(SalesTotalsTest, PointsRules) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("1000.00");
  lines().setValue(line(), "CBJJ", 800);  // a margin of 200
  struct Case {
    QString rule;
    double rulePoints, base;
  } cases[] = {{"1-50", 20, 0}, {"2-3", 3, 0},      {"3-5", 50, 0}, {"4-10", 20, 0},
               {"5-10", 0, 0},  {"3-abc", 0, 0},    {"", 0, 1000},  {"4-10.5", 21, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule.toStdString());
    lines().setValue(line(), "JFGZ", c.rule);
    tk.totals().RecalcTotals(false);
    EXPECT_DOUBLE_EQ(tk.totals().rulePoints(), c.rulePoints);
    EXPECT_DOUBLE_EQ(tk.totals().pointsBase(), c.base);
  }
  lines().setValue(line(), "JF", "F");  // a line that earns nothing
  EXPECT_DOUBLE_EQ(tk.totals().pointsBase(), 0);
}

TEST_P(SalesTotalsTest, TheSettlementCheckComputesThePoints) {
  app().settings.JF = 10;
  app().settings.DX = 100;
  app().settings.PointsDecimals = 0;
  struct Case {
    const char* name;
    QString customer;
    bool doublePoints;
    QVariant earned;
  } cases[] = {{"member", "1001", false, 92.0}, {"double points", "1001", true, 184.0}, {"not a member", "0001", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().exec("update BM_WLDW set SB_FLAG=? where BM='1001'", {c.doublePoints ? "T" : "F"});
    SalesTicket& tk = open();
    tk.SetCustomerText(c.customer, false);
    tk.entry().EntryBoxEnter("6900000000024");
    tk.entry().EntryBoxEnter("1000.00");
    if (tk.IsMember) settlementLine(8, 50);
    settlementLine(4, 30, "A1, A2");
    settlementLine(2, 0);  // a line without an amount is not looked at
    ASSERT_TRUE(tk.totals().CheckSettlement()) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(tk.VoucherList, QStringList({"A1", "A2"}));
    EXPECT_EQ(tk.headerValue("BCJF").isNull(), c.earned.isNull());
    EXPECT_DOUBLE_EQ(head("BCJF"), c.earned.toDouble());
    EXPECT_DOUBLE_EQ(head("DXJF"), tk.IsMember ? 5000 : 0);
    if (tk.IsMember) {
      EXPECT_DOUBLE_EQ(t().settlement().number(0, "DXJF"), 5000);
    }
    ticket.reset();
  }
  // Vouchers count towards the points when DJQ_JF is set.
  app().settings.DJQ_JF = true;
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("1000.00");
  settlementLine(4, 30);
  ASSERT_TRUE(tk.totals().CheckSettlement());
  EXPECT_DOUBLE_EQ(head("BCJF"), 100);
}

TEST_P(SalesTotalsTest, TheSettlementCheckRefuses) {
  struct Case {
    const char* name;
    QString customer;
    int kind;
    double dx;
    QString message;
  } cases[] = {
      {"card for an ordinary customer", "0001", 2, 100, "普通客户不能使用[储值卡]结算方式！"},
      {"points for an ordinary customer", "0001", 8, 100, "普通客户不能使用[积分兑现金]结算方式！"},
      {"points without a ratio", "1001", 8, 0, "系统中没有设置积分兑现金的比例，不能使用[积分兑现金]结算方式！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().settings.DX = c.dx;
    SalesTicket& tk = open();
    tk.SetCustomerText(c.customer, false);
    tk.entry().EntryBoxEnter("6900000000024");
    settlementLine(c.kind, 10);
    EXPECT_FALSE(tk.totals().CheckSettlement());
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    // The save stops there too, and nothing is written.
    msgs.clear();
    tk.saving().Hold();
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_TRUE(tk.IsNewTicket);
    msgs.clear();
    ticket.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesTotalsTest, TILL_ENGINES);

}  // namespace
