// A return by reference gives back exactly what an audited sale sold and took, on both engines.
// Each row of the table makes a sale through the sales ticket and returns it in parts, each
// return copying what the sale has left: the refund of every return, the stock of each serial and
// goods item afterwards, and the refunds adding up to what the ticket took, never more. Then the
// guards of a return line: a handset goes one unit to a line, a price of 0 and a gift of
// quantity 0 are taken.

#include "frontdesk/returns/ReturnSettlement.h"
#include "tests/frontdesk/returns/ReturnFixture.h"

#include <map>

using namespace till;
using namespace till::frontdesk;
using till::test::ReturnFixture;

namespace {

const char* const kCable = "6900000000024";     // 0201001 at 29, 50 in stock
const char* const kCase = "6900000000031";      // 0301001 at 25, 40 in stock
const char* const kPhoneA = "860000000000011";  // 0101001 at 2399, in stock
const char* const kPhoneB = "860000000000029";
const QString kSerialRefusal = QStringLiteral("[数量]只能为1，一个串号卡号只对应一件商品！");

class ReturnByReferenceTest : public ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The cashier sells, takes back and deletes the lines that stay with the customer.
    app().login.RightsDoc += u',' + QLatin1String(test::kCashierDocRights);
    app().login.RightsOther += QStringLiteral(",'POS_DeleteSP'");
  }
  // A cash-off promotion on a goods item: `off` for each `units` bought.
  void cashOff(const char* goods, double units, double off) {
    db().exec("insert into BM_ZPCX (BM,LX,MZSL,ZSJE,QSSJ,JZSJ,QY_FLAG) values ('P27','0',?,?,?,?,'T')",
              {units, off, QDateTime(today.addDays(-1), QTime()), QDateTime(today.addDays(1), QTime())});
    db().exec("update BM_SP set ZPCX='P27' where BM=?", {QString::fromLatin1(goods)});
  }
  static QString cash(double amount) { return QString::number(amount, 'f', 2); }

  // A sale of what is typed into the entry box, with a whole-ticket discount and a reduction
  // when given, paid in cash: its number.
  QString sell(const QStringList& entries, const QString& discount, const QString& reduction) {
    SalesTicket& tk = open();
    for (const QString& e : entries) tk.entry().EntryBoxEnter(e);
    if (!discount.isEmpty()) {
      ui.inputs = {discount};
      tk.totals().AskWholeTicketDiscount();
    }
    if (!reduction.isEmpty()) tk.header().setText(0, "TJE", reduction);
    const QString id = tk.TicketId;
    ui.pay = paying({{"01", cash(head("YJS"))}});
    EXPECT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
    msgs.clear();
    return id;
  }
  // A return of what the sale has left, `edit` run on the copied lines, approved with the whole
  // due paid back in cash: its refund.
  double giveBack(const QString& sale, const std::function<void()>& edit) {
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    dialogs.reference = sale;
    r.Reference();
    if (edit) edit();
    dialogs.settleWith = [this](ReturnSettlement& s) {
      if (s.AmountDue == 0) msgs.answers = {ui::Answer::Yes};  // nothing to pay back
      s.Reset();  // the sale's own split made way for cash
      s.lines().setText(s.lines().find("BM", "01"), "JSJE", cash(s.AmountDue));
      return s.Confirm();
    };
    EXPECT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    msgs.clear();
    return stored("select YJS from XTD_ZB where ID=?", {id});
  }
  // The copied line of a goods item (its cash-off line when asked), -1 when there is none.
  int row(const char* goods, bool cashOffLine = false) {
    for (int r = 0; r < rlines().rowCount(); ++r)
      if (rline("SPBM", r) == QLatin1String(goods) && IsCashOffLine(rlines(), r) == cashOffLine) return r;
    return -1;
  }
  void remove(const char* goods) { EXPECT_TRUE(ret->DeleteLine(row(goods))) << goods; }
  // The member 1001 buys two cables and pays 9.50 with his 950 points, `card` from his card and the
  // rest in cash: the sale's number ("" when it failed) and its amount due.
  QString sellTwoCablesToTheMember(double card, double& due) {
    SalesTicket& tk = open();
    tk.SetCustomerText("1001", false);
    EXPECT_TRUE(tk.IsMember);
    tk.entry().EntryBoxEnter(kCable);
    tk.entry().EntryBoxEnter("+2");
    const QString sale = tk.TicketId;
    due = head("YJS");
    ui.pay = [due, card](SalesPayment& p) {
      p.PayWithPoints();
      if (card != 0) p.lines().setText(p.lines().find("BM", "03"), "SK", cash(card));
      p.lines().setText(p.lines().find("BM", "01"), "SK", cash(due - 9.5 - card));
      return p.Confirm();
    };
    const bool sold = tk.saving().Finalize(false);
    EXPECT_TRUE(sold) << msgs.texts().join("\n").toStdString();
    msgs.clear();
    return sold ? sale : QString();
  }
};

// What a sale stored: what it took (YJS) of its total (ZHJ), and by goods item the amount of its
// lines and of its cash-off line.
struct Sold {
  double took = 0, total = 0;
  std::map<QString, double> goods, cashOff;
};
double m(double v) { return RoundMoney(QString(), v); }

TEST_P(ReturnByReferenceTest, EachReturnGivesBackItsShareAndAllOfThemWhatTheTicketTook) {
  QString sale;
  // Each refund as the ticket's own figures give it: its line amounts, a cash-off's share of the
  // units of its goods, the reduction's share of what the ticket took. The last return of a row
  // takes what is left.
  struct Return {
    std::function<void()> edit;                 // on the copied lines
    std::function<double(const Sold&)> refund;  // empty: what is left of what the ticket took
  };
  const auto copied = [&](int lines) { return [&, lines] { ASSERT_EQ(rlines().rowCount(), lines); }; };
  struct Case {
    const char* what;
    std::function<void()> promote;
    QStringList entries;
    QString discount, reduction;
    std::vector<Return> returns;
    QStringList serials;  // handsets sold, back in stock afterwards
  } cases[] = {
      {"a handset line takes one unit and keeps its price", {}, {kPhoneA}, {}, {},
       {{[&] {
           ASSERT_EQ(rlines().rowCount(), 1);
           ret->EntryBoxEnter("+2");
           EXPECT_EQ(msgs.texts(), QStringList{kSerialRefusal});
           msgs.clear();
           rlines().setText(0, TypedPriceColumn(), "1");
           EXPECT_EQ(msgs.texts(),
                     QStringList{"该行商品参考销售单[" + sale + "]退货，不能修改[" +
                                 (TypedPriceColumn() == u"DJ_HS" ? "含税单价" : "单价") + "]！"});
           msgs.clear();
           EXPECT_DOUBLE_EQ(rlineNumber("SL", 0), 1);
         },
         [](const Sold& s) { return s.goods.at("0101001"); }}},
       {kPhoneA}},
      {"a serial that came back is not offered again", [] { app().settings.ALLOW_Repeat = true; },
       {kPhoneA, kPhoneB}, {}, {},
       {{[&] {
           ASSERT_EQ(rlines().rowCount(), 2);
           EXPECT_TRUE(ret->DeleteLine(rline("CHKH", 0) == kPhoneB ? 0 : 1));
         },
         [](const Sold& s) { return m(s.goods.at("0101001") / 2); }},
        {[&] {
           ASSERT_EQ(rlines().rowCount(), 1);
           EXPECT_EQ(rline("CHKH", 0), kPhoneB);
         },
         {}}},
       {kPhoneA, kPhoneB}},
      {"a cash-off goes back once, with its goods", [&] { cashOff("0301001", 1, 5); },
       {kCable, "+2", kCase}, {}, {},
       {{[&] {
           ASSERT_EQ(rlines().rowCount(), 3);
           msgs.clear();
           EXPECT_FALSE(ret->DeleteLine(row("0301001", true)));
           EXPECT_EQ(msgs.texts(), QStringList{"促销减现随商品一起退回，不能单独删除！"});
           msgs.clear();
           remove("0201001");
         },
         [](const Sold& s) { return s.goods.at("0301001") + s.cashOff.at("0301001"); }},
        {copied(1), {}}},  // the cables alone
       {}},
      {"a cash-off shared over the units of its goods", [&] { cashOff("0201001", 2, 10); }, {kCable, "+3"}, {}, {},
       {{[&] { rlines().setText(row("0201001"), "SL", "1"); },
         [](const Sold& s) { return m(s.goods.at("0201001") / 3) + m(s.cashOff.at("0201001") / 3); }},
        {copied(2), {}}},  // the two cables and the rest of the cash-off
       {}},
      {"a reduction shared over two returns, whatever discount the return is given", {}, {kCable, "+2"}, {}, "8",
       {{[&] {
           rlines().setText(0, "SL", "1");
           ui.inputs = {"50"};
           rt().totals().AskWholeTicketDiscount();
         },
         [](const Sold& s) { return m(s.took / 2); }},
        {{}, {}}},
       {}},
      {"a reduction shared over three returns, the last taking the rest", {}, {kCable, "+3"}, {}, "10",
       {{[&] { rlines().setText(0, "SL", "1"); }, [](const Sold& s) { return m(s.took / 3); }},
        {[&] { rlines().setText(0, "SL", "1"); }, [](const Sold& s) { return m(s.took * 2 / 3) - m(s.took / 3); }},
        {{}, {}}},
       {}},
      {"a ticket with a whole-ticket discount, a cash-off and a reduction", [&] { cashOff("0301001", 1, 5); },
       {kCable, "+2", kCase}, "90", "3",
       {{[&] { remove("0201001"); },
         [](const Sold& s) { return m(s.took * (s.goods.at("0301001") + s.cashOff.at("0301001")) / s.total); }},
        {{}, {}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.promote) c.promote();
    const double cables = stock("0201001"), cases_ = stock("0301001");
    sale = sell(c.entries, c.discount, c.reduction);
    Sold sold;
    sold.took = stored("select YJS from XSD_ZB where ID=?", {sale});
    sold.total = stored("select ZHJ from XSD_ZB where ID=?", {sale});
    const db::Rows soldLines = db().query("select SPBM,SL,ZP,HJ from XSD_MX where ID=?", {sale});
    for (int r = 0; r < soldLines.size(); ++r) {
      const bool off = soldLines.text(r, "ZP") == "T" && soldLines.number(r, "SL") == 0;
      (off ? sold.cashOff : sold.goods)[soldLines.text(r, "SPBM")] += soldLines.number(r, "HJ");
    }
    ASSERT_GT(sold.took, 0);
    double sum = 0;
    for (size_t i = 0; i < c.returns.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const double refund = giveBack(sale, c.returns[i].edit);
      EXPECT_DOUBLE_EQ(refund, c.returns[i].refund ? c.returns[i].refund(sold) : m(sold.took - sum));
      EXPECT_GE(refund, 0);
      sum = m(sum + refund);
      EXPECT_LE(sum, sold.took);
    }
    EXPECT_DOUBLE_EQ(sum, sold.took);
    // Nothing is left to copy.
    openReturn();
    dialogs.reference = sale;
    ret->Reference();
    EXPECT_EQ(msgs.texts(), QStringList{"销售单[" + sale + "]的商品已经全部退货！"});
    EXPECT_EQ(rline("SPBM", 0), QString());
    msgs.clear();
    EXPECT_DOUBLE_EQ(stock("0201001"), cables);
    EXPECT_DOUBLE_EQ(stock("0301001"), cases_);
    for (const QString& serial : c.serials) EXPECT_DOUBLE_EQ(stock("0101001", serial), 1) << serial.toStdString();
    db().exec("delete from BM_ZPCX where BM='P27'");
    db().exec("update BM_SP set ZPCX=null");
    app().settings.ALLOW_Repeat = false;
  }
}

TEST_P(ReturnByReferenceTest, TwoReturnsOfOneReducedTicketSavedAtOnceGiveBackNoMoreThanItTook) {
  const QString sale = sell({kCable, "+3"}, {}, "10");
  // Each cable's share of what the ticket took, rounded: the first, the second and the rest.
  const double took = stored("select YJS from XSD_ZB where ID=?", {sale});
  const double first = m(took / 3), second = m(took * 2 / 3) - first;
  ASSERT_NE(first, second);
  // Two tills copy one cable each while nothing has come back yet: each is due the first share.
  std::vector<std::unique_ptr<ReturnTicket>> tills;
  std::vector<ReturnBooking> bookings;
  for (int i = 0; i < 2; ++i) {
    ReturnTicket& r = openReturn();
    dialogs.reference = sale;
    r.Reference();
    rlines().setText(0, "SL", "1");
    EXPECT_DOUBLE_EQ(rhead("YJS"), first);
    dialogs.settleWith = settling({{"01", cash(first)}});
    ASSERT_TRUE(rt().saving().CheckHeader() && rt().saving().CheckLines() && r.Settle() &&
                rt().saving().SaveTicket(true));
    bookings.push_back(r.Booking());
    tills.push_back(std::move(ret));
  }
  BookReturn(db(), bookings[0]);
  // The second finds the first approved: its share of the reduction is not what it was.
  try {
    BookReturn(db(), bookings[1]);
    FAIL() << "the ticket gave back more than it took";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "销售单[" + sale + "]的可退金额已经变化，请重新审核！");
  }
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {bookings[1].ticketId}), "F");
  EXPECT_DOUBLE_EQ(stock("0201001"), 48);
  // Approved again on its till, it pays back what is its share now; the last cable the rest.
  ret = std::move(tills[1]);
  dialogs.settleWith = [](ReturnSettlement& s) {
    s.lines().setText(s.lines().find("BM", "01"), "JSJE", QString::number(s.AmountDue, 'f', 2));
    return s.Confirm();
  };
  msgs.clear();
  ASSERT_TRUE(ret->Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stored("select YJS from XTD_ZB where ID=?", {bookings[1].ticketId}), second);
  EXPECT_DOUBLE_EQ(giveBack(sale, {}), m(took - first - second));
  EXPECT_DOUBLE_EQ(stored("select sum(YJS) from XTD_ZB where SH='T' and ID in (select ID from XTD_MX where ID_XSD=?)",
                          {sale}),
                   took);
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
}

TEST_P(ReturnByReferenceTest, AHandsetGoesOneUnitToALineOnTheSaleAndTheReturn) {
  // The sale: the handset found by its serial.
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(kPhoneA);
  ASSERT_EQ(lines().text(0, "CHKH"), kPhoneA);
  tk.entry().EntryBoxEnter("+2");
  EXPECT_EQ(msgs.texts(), QStringList{kSerialRefusal});
  EXPECT_DOUBLE_EQ(lines().number(0, "SL"), 1);
  {
    GuardOff off(tk.RecalcOn);  // as a line read from elsewhere holds it
    lines().setValue(0, "SL", 2);
  }
  msgs.clear();
  ui.pay = paying({{"01", "99999"}});
  EXPECT_FALSE(tk.saving().Finalize(false));
  EXPECT_EQ(msgs.texts(), QStringList{"当前行的" + kSerialRefusal});
  EXPECT_EQ(ui.payments, 0);
  EXPECT_DOUBLE_EQ(stock("0101001", kPhoneA), 1);

  // The return: the handset scanned, its serial typed, then "+2".
  msgs.clear();
  ReturnTicket& r = openReturn();
  const QString id = rt().TicketId;
  r.EntryBoxEnter("6900000000017");
  rlines().setText(0, "CHKH", "S-X");
  r.EntryBoxEnter("+2");
  EXPECT_EQ(msgs.texts(), QStringList{kSerialRefusal});
  EXPECT_DOUBLE_EQ(rlineNumber("SL", 0), 1);
  {
    GuardOff off(rt().RecalcOn);
    rlines().setValue(0, "SL", 2);
  }
  msgs.clear();
  dialogs.settleWith = settling({{"01", "4798"}});
  EXPECT_FALSE(r.Approve());
  EXPECT_EQ(msgs.texts(), QStringList{"当前行的" + kSerialRefusal});
  EXPECT_EQ(dialogs.settlements, 0);
  EXPECT_DOUBLE_EQ(stored("select count(*) from XTD_ZB where ID=?", {id}), 0);
  EXPECT_DOUBLE_EQ(stored("select count(*) from KC_KCDTB where CHKH='S-X'"), 0);
}

TEST_P(ReturnByReferenceTest, APriceOfZeroAndAGiftOfNoUnitsAreTakenOnAReturnLine) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    double stockAfter;
  } cases[] = {
      // The price the cashier types; the discount the line engine then gives it is not asked.
      {"a price of 0", [&] { rlines().setText(0, TypedPriceColumn(), "0"); }, 51},
      // A gift line may hand nothing out.
      {"a gift of quantity 0",
       [&] {
         rlines().setText(0, "ZP", "T");
         rlines().setText(0, "SL", "0");
       },
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().exec("update KC_KCDTB set KCSL=50, KCJE=400 where BMBM='0101' and SPBM='0201001'");
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    r.EntryBoxEnter(kCable);
    msgs.clear();
    c.edit();
    EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(rhead("YJS"), 0);
    dialogs.settleWith = settling({});
    msgs.answers = {ui::Answer::Yes};  // nothing paid back
    ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "T");
    EXPECT_DOUBLE_EQ(stored("select YJS from XTD_ZB where ID=?", {id}), 0);
    EXPECT_DOUBLE_EQ(stock("0201001"), c.stockAfter);
    msgs.clear();
  }
}

TEST_P(ReturnByReferenceTest, AReturnTakesBackNoMorePointsThanItsSaleEarned) {
  // The member 1001 pays 9.50 of two cables with his 950 points and earns the rest at 10 a point.
  // The cables come back in cash, at once or one by one: the returns take back what the sale
  // earned and no more, and the member ends at 0 points, never below. On both price bases.
  app().settings.PointsDecimals = 2;
  for (const char* basis : {"DJ_HS", "DJ"}) {
    for (const bool oneByOne : {false, true}) {
      SCOPED_TRACE(std::string(basis) + (oneByOne ? " one by one" : " at once"));
      app().settings.SJ_GZFS = basis;
      db().exec("update BM_WLDW set LJJF=950, DXJF=0, SYJF=950 where BM='1001'");
      db().exec("update KC_KCDTB set KCSL=50 where BMBM='0101' and SPBM='0201001'");
      double due = 0;
      const QString sale = sellTwoCablesToTheMember(0, due);
      ASSERT_FALSE(sale.isEmpty());
      const double earned = stored("select BCJF from XSD_ZB where ID=?", {sale});
      EXPECT_DOUBLE_EQ(earned, RoundDecimals(2, {}, (due - 9.5) / 10));
      ASSERT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), earned);
      if (oneByOne) {
        giveBack(sale, [&] { rlines().setText(row("0201001"), "SL", "1"); });
        EXPECT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), RoundDecimals(2, {}, earned - due / 20));
      }
      giveBack(sale, {});
      EXPECT_DOUBLE_EQ(stored("select sum(BCJF) from XTD_ZB where SH='T' and ID in (select ID from XTD_MX where "
                              "ID_XSD=?)",
                              {sale}),
                       earned);
      EXPECT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), 0);
      ret.reset();
      ticket.reset();
    }
  }
}

TEST_P(ReturnByReferenceTest, AReductionTypedBelowTheReturnsShareIsRaisedWhenTyped) {
  const QString sale = sell({kCable, "+3"}, {}, "4");
  const double took = stored("select YJS from XSD_ZB where ID=?", {sale});
  const double total = stored("select ZHJ from XSD_ZB where ID=?", {sale});
  ReturnTicket& r = openReturn();
  const QString id = rt().TicketId;
  dialogs.reference = sale;
  r.Reference();
  rlines().setText(row("0201001"), "SL", "1");
  const double gross = rhead("ZHJ");
  const double share = m(gross - m(took * gross / total));
  ASSERT_GT(share, 0.5);
  msgs.clear();
  rt().header().setText(0, "TJE", "0.5");
  ASSERT_DOUBLE_EQ(rhead("TJE"), 0.5);
  r.ReductionEntered();
  EXPECT_EQ(msgs.texts(),
            QStringList{"[调减]不能少于参考销售单分摊到本单的调减(" + cash(share) + ")，已改为" + cash(share) + "！"});
  EXPECT_DOUBLE_EQ(rhead("TJE"), share);
  EXPECT_DOUBLE_EQ(rhead("YJS"), m(gross - share));
  // A reduction at or above the share stands as typed.
  msgs.clear();
  rt().header().setText(0, "TJE", cash(share + 1));
  r.ReductionEntered();
  EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(rhead("TJE"), share + 1);
  rt().header().setText(0, "TJE", cash(share));
  r.ReductionEntered();
  EXPECT_TRUE(msgs.shown.empty());
  // What the cashier was shown is what the approval pays back.
  const double shown = rhead("YJS");
  dialogs.settleWith = settling({{"01", cash(shown)}});
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stored("select YJS from XTD_ZB where ID=?", {id}), shown);
  EXPECT_DOUBLE_EQ(stored("select TJE from XTD_ZB where ID=?", {id}), share);
}

// The member 1001 (card balance 500) buys two cables and pays with his 950 points (9.50), 30 from
// his card and the rest in cash. What comes back is paid back as the sale was paid, in its share.
class ReturnPaidAsSoldTest : public ReturnByReferenceTest {
 protected:
  void SetUp() override {
    ReturnByReferenceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().settings.PointsDecimals = 2;
    db().exec("update BM_WLDW set LJJF=950, DXJF=0, SYJF=950 where BM='1001'");
    db().exec("update HY_CARD set YXQZ=?, MM='' where KHBM='1001'", {QDateTime(today.addDays(30), QTime())});
  }
  QString sellToTheMember(std::map<QString, double>& paid) {
    double due = 0;
    const QString sale = sellTwoCablesToTheMember(30, due);
    paid = {{"01", m(due - 39.5)}, {"03", 30}, {"08", 9.5}};
    return sale;
  }
  std::map<QString, double> settlementOf(const QString& returnId) {
    std::map<QString, double> out;
    const db::Rows js = db().query("select BM,JSJE from XTD_JS where ID=? order by XH", {returnId});
    for (int i = 0; i < js.size(); ++i) out[js.text(i, "BM")] = js.number(i, "JSJE");
    return out;
  }
};

TEST_P(ReturnPaidAsSoldTest, TheSettlementStartsWithTheSalesOwnSplit) {
  for (const char* basis : {"DJ_HS", "DJ"}) {
    for (const bool both : {true, false}) {
      SCOPED_TRACE(std::string(basis) + (both ? " both cables" : " one cable"));
      app().settings.SJ_GZFS = basis;
      db().exec("update BM_WLDW set LJJF=950, DXJF=0, SYJF=950, CARD_CZ=500, CARD_XF=0, CARD_YE=500, YUSYE=500 "
                "where BM='1001'");
      std::map<QString, double> paid;
      const QString sale = sellToTheMember(paid);
      ASSERT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), stored("select BCJF from XSD_ZB where ID=?", {sale}));
      ReturnTicket& r = openReturn();
      const QString id = rt().TicketId;
      dialogs.reference = sale;
      r.Reference();
      if (!both) rlines().setText(row("0201001"), "SL", "1");
      // What the dialog opens with, as the cashier sees it; he takes it as it is.
      std::map<QString, double> offered;
      dialogs.settleWith = [&](ReturnSettlement& s) {
        for (int i = 0; i < s.lines().rowCount(); ++i)
          if (s.lines().number(i, "JSJE") != 0) offered[s.lines().text(i, "BM")] = s.lines().number(i, "JSJE");
        EXPECT_DOUBLE_EQ(s.Remainder, 0);
        return s.Confirm();
      };
      ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
      EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
      std::map<QString, double> expected = paid;
      if (!both) expected = {{"01", m(paid["01"] / 2)}, {"03", 15}, {"08", 4.75}};
      EXPECT_EQ(offered, expected);
      EXPECT_EQ(settlementOf(id), expected);
      // The card has its money back, the member his points (950 spent, those of the sale taken back).
      EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), both ? 500 : 485);
      EXPECT_DOUBLE_EQ(stored("select YUSYE from BM_WLDW where BM='1001'"), both ? 500 : 485);
      const double left = stored("select SYJF from BM_WLDW where BM='1001'");
      EXPECT_GE(left, 0);
      if (both) {
        EXPECT_DOUBLE_EQ(left, 950);
      }
      msgs.clear();
      ret.reset();
      ticket.reset();
    }
  }
}

TEST_P(ReturnPaidAsSoldTest, TheCashierChangesTheSplitAndTheRestStaysOwed) {
  std::map<QString, double> paid;
  const QString sale = sellToTheMember(paid);
  ReturnTicket& r = openReturn();
  const QString id = rt().TicketId;
  dialogs.reference = sale;
  r.Reference();
  // The points back as cash instead; the card's share is owed to the member. The reset empties
  // the methods as before.
  dialogs.settleWith = [&](ReturnSettlement& s) {
    EXPECT_DOUBLE_EQ(s.Sum, s.AmountDue);
    s.Reset();
    EXPECT_DOUBLE_EQ(s.Sum, 0);
    s.lines().setText(s.lines().find("BM", "01"), "JSJE", cash(paid["01"] + 9.5));
    EXPECT_DOUBLE_EQ(s.Remainder, 30);
    return s.Confirm();
  };
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(settlementOf(id), (std::map<QString, double>{{"01", m(paid["01"] + 9.5)}}));
  EXPECT_DOUBLE_EQ(stored("select WJS from XTD_ZB where ID=?", {id}), 30);
}

// A member's points never go below zero through a return: it takes back what he still holds and
// says what it could not, on both price bases; one whose points went elsewhere after it was saved
// is refused.
TEST_P(ReturnByReferenceTest, AReturnTakesBackNoMorePointsThanTheMemberHolds) {
  app().settings.PointsDecimals = 2;
  const QString title = "会员的[剩余积分]不足：本单应扣回积分";
  for (const char* basis : {"DJ_HS", "DJ"}) {
    app().settings.SJ_GZFS = basis;
    struct Case {
      const char* name;
      bool byReference;
      double spent;  // of the points the sale earned, redeemed before the return
    } cases[] = {{"returned after most of its points were redeemed", true, 2},
                 {"typed by a member without points", false, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(basis) + " " + c.name);
      db().exec("update BM_WLDW set LJJF=0, DXJF=0, SYJF=0 where BM='1001'");
      ReturnTicket* r = nullptr;
      if (c.byReference) {
        SalesTicket& tk = open();
        tk.SetCustomerText("1001", false);
        tk.entry().EntryBoxEnter(kCable);
        const QString sale = tk.TicketId;
        ui.pay = paying({{"01", cash(head("YJS"))}});
        ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
        db().exec("update BM_WLDW set DXJF=?, SYJF=LJJF-? where BM='1001'", {c.spent, c.spent});
        r = &openReturn();
        dialogs.reference = sale;
        r->Reference();
      } else {
        r = &openReturn();
        rt().SetCustomerText("1001", true);
        r->EntryBoxEnter(kCable);
      }
      msgs.clear();
      const QString id = rt().TicketId;
      const double held = stored("select SYJF from BM_WLDW where BM='1001'");
      dialogs.settleWith = [this](ReturnSettlement& s) {
        s.Reset();
        s.lines().setText(s.lines().find("BM", "01"), "JSJE", cash(s.AmountDue));
        return s.Confirm();
      };
      ASSERT_TRUE(r->Approve()) << msgs.texts().join("\n").toStdString();
      // The points the return's amount earns, 10 to a point.
      const double wanted = m(stored("select ZHJ from XTD_ZB where ID=?", {id}) / 10);
      EXPECT_EQ(msgs.texts(), QStringList({title + cash(wanted) + "，只扣回" + cash(held) + "，其余" + cash(wanted - held) +
                                               "积分不能扣回！",
                                           "审核成功！"}));
      EXPECT_DOUBLE_EQ(stored("select coalesce(BCJF,0) from XTD_ZB where ID=?", {id}), held);
      EXPECT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), 0);
      msgs.clear();
      ret.reset();
      ticket.reset();
    }
  }
  // Saved with the points he held, then he spends them on another till: the approval is refused.
  db().exec("update BM_WLDW set LJJF=5, DXJF=0, SYJF=5 where BM='1001'");
  ReturnTicket& r = openReturn();
  rt().SetCustomerText("1001", true);
  r.EntryBoxEnter(kCable);
  dialogs.settleWith = settling({{"01", cash(rhead("YJS"))}});
  ASSERT_TRUE(rt().saving().CheckHeader() && rt().saving().CheckLines());
  ASSERT_TRUE(r.Settle());
  ASSERT_TRUE(rt().saving().SaveTicket(true));
  ASSERT_GT(rhead("BCJF"), 0);
  const ReturnBooking booking = r.Booking();
  db().exec("update BM_WLDW set DXJF=5, SYJF=0 where BM='1001'");
  try {
    BookReturn(db(), booking);
    ADD_FAILURE() << "booked";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "陈会员(1001)的[剩余积分]不足以扣回本单积分(" + cash(booking.member.BCJF) + ")！");
  }
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {rt().TicketId}), "F");
  EXPECT_DOUBLE_EQ(stored("select SYJF from BM_WLDW where BM='1001'"), 0);
}

// In a return copied from a sale, what is typed of the sale's goods counts against what the sale
// has left, at the sale's price; goods it did not sell are refused; on both price bases.
TEST_P(ReturnByReferenceTest, TypedGoodsOfAReferencedReturnComeFromTheSale) {
  const QString speaker = storedText("select MC from BM_SP where BM='0601001'");
  const QString cable = storedText("select MC from BM_SP where BM='0201001'");
  for (const char* basis : {"DJ_HS", "DJ"}) {
    SCOPED_TRACE(basis);
    app().settings.SJ_GZFS = basis;
    db().exec("update KC_KCDTB set KCSL=50 where BMBM='0101' and SPBM='0201001'");
    db().exec("update KC_KCDTB set KCSL=1 where CHKH=?", {QString::fromLatin1(kPhoneA)});
    const QString sale = sell({kCable, "+3", kPhoneA}, "95", {});
    const double handsetSold = stored("select HJ from XSD_MX where ID=? and SPBM='0101001'", {sale});
    ASSERT_LT(handsetSold, 2399);
    const double cableSold = stored("select HJ from XSD_MX where ID=? and SPBM='0201001'", {sale}) / 3;
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    dialogs.reference = sale;
    r.Reference();
    ASSERT_EQ(rlines().rowCount(), 2);
    const QString allBack = "销售单[" + sale + "]的商品[" + cable + "]已经全部退货！";
    struct Step {
      const char* what;
      std::function<void()> act;
      QString message;
      int lines;
      double due;  // the return's amount due afterwards
    } steps[] = {
        {"a 4th cable", [&] { r.EntryBoxEnter(kCable); }, allBack, 2, m(3 * cableSold + handsetSold)},
        {"a speaker the sale did not sell", [&] { r.EntryBoxEnter("6900000000062"); },
         "商品[" + speaker + "]不是参考的销售单[" + sale + "]中的商品，不能退货！", 2, m(3 * cableSold + handsetSold)},
        {"one cable fewer", [&] { rlines().setText(row("0201001"), "SL", "2"); }, {}, 2, m(2 * cableSold + handsetSold)},
        {"the cable typed again", [&] { r.EntryBoxEnter(kCable); }, {}, 3, m(3 * cableSold + handsetSold)},
        {"and once more", [&] { r.EntryBoxEnter(kCable); }, allBack, 3, m(3 * cableSold + handsetSold)},
        {"the handset taken off", [&] { ASSERT_TRUE(ret->DeleteLine(row("0101001"))); }, {}, 2, m(3 * cableSold)},
        {"its goods code typed", [&] { r.EntryBoxEnter("6900000000017"); }, {}, 3, m(3 * cableSold + handsetSold)},
    };
    for (const Step& st : steps) {
      SCOPED_TRACE(st.what);
      msgs.clear();
      st.act();
      EXPECT_EQ(msgs.texts(), st.message.isEmpty() ? QStringList() : QStringList{st.message});
      EXPECT_EQ(rlines().rowCount(), st.lines);
      EXPECT_NEAR(rhead("YJS"), st.due, 0.011);
    }
    // The handset came back at the sale's price with its serial, marked as the sale's.
    const int handset = row("0101001");
    ASSERT_GE(handset, 0);
    EXPECT_EQ(rline("CHKH", handset), QString::fromLatin1(kPhoneA));
    EXPECT_EQ(rline("ID_XSD", handset), sale);
    EXPECT_DOUBLE_EQ(rlineNumber("HJ", handset), handsetSold);
    msgs.clear();
    dialogs.settleWith = [](ReturnSettlement& s) { return s.Confirm(); };
    ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(stored("select sum(SL) from XTD_MX where ID=? and SPBM='0201001'", {id}), 3);
    EXPECT_EQ(stock("0101001", kPhoneA), 1);
    ret.reset();
    ticket.reset();
    msgs.clear();
  }
}

TEST_P(ReturnByReferenceTest, ASerialBackInStockIsRefusedAtTheCopy) {
  const QString sale = sell({kCable, kPhoneA, kPhoneB}, {}, {});
  // Another till took one handset back without the sale.
  db().exec("update KC_KCDTB set KCSL=1 where CHKH=?", {QString::fromLatin1(kPhoneB)});
  ReturnTicket& r = openReturn();
  dialogs.reference = sale;
  r.Reference();
  EXPECT_EQ(msgs.texts(), QStringList{"串号卡号[" + QString::fromLatin1(kPhoneB) + "]已在库存中，不能退货！"});
  ASSERT_EQ(rlines().rowCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(rline("CHKH", i), QString::fromLatin1(kPhoneB));
  EXPECT_EQ(rline("CHKH", row("0101001")), QString::fromLatin1(kPhoneA));
  // Both handsets back: the cable alone is copied.
  msgs.clear();
  openReturn();
  db().exec("update KC_KCDTB set KCSL=1 where CHKH=?", {QString::fromLatin1(kPhoneA)});
  dialogs.reference = sale;
  ret->Reference();
  EXPECT_EQ(msgs.texts(), QStringList{"串号卡号[" + QString::fromLatin1(kPhoneA) + "," + QString::fromLatin1(kPhoneB) +
                                      "]已在库存中，不能退货！"});
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("SPBM", 0), "0201001");
}

INSTANTIATE_TEST_SUITE_P(Engines, ReturnByReferenceTest, TILL_ENGINES);
INSTANTIATE_TEST_SUITE_P(Engines, ReturnPaidAsSoldTest, TILL_ENGINES);

}  // namespace
