// Finalizing a sales ticket when something stands in the way: a second till selling the same last
// handset at the same moment, a card that cannot pay, stock that would go negative, prices below
// the minimum or the cost, a voucher another till used; and the stock-move rule itself. Whatever
// fails, the ticket stays saved and not audited and nothing of the second transaction is written.

#include "core/db/Dialect.h"
#include "tests/frontdesk/sales/SalesFixture.h"

#include <atomic>
#include <thread>

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;

namespace {

const QString kLastHandset = QStringLiteral("860000000000037");

class SalesFinalizeTest : public SalesFixture {
 protected:
  // What the ticket's finalize may not leave behind when it fails.
  struct Snapshot {
    double accessory, handset, speaker, receivable, card, points;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot(const QString& customer) {
    return {stock("0201001"), stock("0101001", kLastHandset), stock("0601001"),
            stored("select YINSYE from BM_WLDW where BM=?", {customer}),
            stored("select CARD_YE from BM_WLDW where BM=?", {customer}),
            stored("select LJJF from BM_WLDW where BM=?", {customer})};
  }
};

TEST_P(SalesFinalizeTest, TwoTillsSellTheLastUnitOfOneHandsetAtOnce) {
  struct Case {
    bool negativeStockAllowed;
    int successes;
    double handsetLeft;
  } cases[] = {{false, 1, 0}, {true, 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.negativeStockAllowed);
    db().exec("update KC_KCDTB set KCSL=1,KCJE=1800,CBJJ=1800 where CHKH=?", {kLastHandset});
    db().exec("update KC_KCDTB set KCSL=50,KCJE=400 where SPBM='0201001'");
    db().exec("update BM_WLDW set YINSYE=0,WLYE=0 where BM='0001'");
    app().settings.ALLOW_FKC = c.negativeStockAllowed;

    // The other till's ticket: the handset and an accessory, saved and unpaid.
    test::FakeTicketUi otherUi;
    SalesTicket other(&otherUi, nullptr, db());
    other.Create();
    other.entry().EntryBoxEnter(kLastHandset);
    other.entry().EntryBoxEnter("6900000000024");
    ASSERT_TRUE(other.saving().CheckHeader() && other.saving().CheckLines());
    ASSERT_TRUE(other.saving().SaveTicket(true));
    const SaleBooking otherBooking = other.saving().Booking();
    ASSERT_EQ(otherBooking.lines.size(), 2u);
    EXPECT_EQ(otherBooking.lines.front().stock.SPBM, "0201001");  // walked from the last line

    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(kLastHandset);
    ui.pay = paying({{"01", "2399"}});
    std::atomic<int> ok{0};
    std::atomic<bool> otherDone{false};
    QString otherError;
    std::thread second;
    tk.saving().bookingHook = [&](db::Database&) {
      // This till holds the handset's row; the other one starts its booking now.
      second = std::thread([&] {
        try {
          auto d = testDb().connect();
          BookSale(*d, otherBooking);
          ++ok;
        } catch (const db::DbError& e) {
          otherError = e.text();
        }
        otherDone = true;
      });
      if (engine() == db::Engine::PostgreSQL) {
        EXPECT_TRUE(testDb().waitForLockWaiter()) << "the other till never waited for the handset";
        EXPECT_FALSE(otherDone.load());
      }
    };
    const QString id = tk.TicketId;
    const bool first = tk.saving().Finalize(false);
    if (second.joinable()) second.join();
    ASSERT_TRUE(first) << msgs.texts().join("\n").toStdString();
    ++ok;

    EXPECT_EQ(ok.load(), c.successes) << otherError.toStdString();
    EXPECT_DOUBLE_EQ(stock("0101001", kLastHandset), c.handsetLeft);
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    const QString otherSh = storedText("select SH from XSD_ZB where ID=?", {otherBooking.ticketId});
    if (c.successes == 1) {
      EXPECT_EQ(otherError, "落单后，当前行商品的库存数量(0)将为负数！");
      // Nothing of the other till's booking stayed: its accessory, its receivable, its audit.
      EXPECT_EQ(otherSh, "F");
      EXPECT_DOUBLE_EQ(stock("0201001"), 50);
      EXPECT_DOUBLE_EQ(stored("select YINSYE from BM_WLDW where BM='0001'"), 0);
    } else {
      EXPECT_EQ(otherSh, "T");
      EXPECT_DOUBLE_EQ(stock("0201001"), 49);
      EXPECT_DOUBLE_EQ(stored("select YINSYE from BM_WLDW where BM='0001'"), 2399 + 27);
    }
    ticket.reset();
    msgs.clear();
  }
}

TEST_P(SalesFinalizeTest, AFailureInTheSecondTransactionLeavesTheTicketSavedAndNotAudited) {
  db().exec("update KC_KCDTB set KCSL=1,KCJE=60 where SPBM='0601001'");
  db().exec("update BM_SP set ZDJ=0 where BM='0101001'");
  db().exec("insert into DJQ_ZB (PH,MZ,QQ,ZQ) values ('B1',20,?,?)",
            {QDateTime(today.addDays(-10), QTime()), QDateTime(today.addDays(10), QTime())});
  db().exec("insert into DJQ_MX (HM,PH,ZT) values ('V001','B1',0)");
  db().exec("update GG_XTBL set DJQ_QY='T', DJQ_MZJE=10, DJQ_DKJE=20");
  struct Case {
    const char* name;
    QString customer;
    std::vector<QString> entries;
    std::function<bool(SalesPayment&)> pay;
    std::function<void()> meanwhile;  // what happens elsewhere before the finalize
    QString reason;
  };
  const std::vector<Case> cases = {
      {"card cannot pay", "1002", {"6900000000024", "+4"}, paying({{"03", "96"}}), {},
       "林会员(1002)的卡中没有足够的金额支付！"},
      {"stock would go negative", "0001", {"6900000000024", "6900000000062", "+2"}, paying({{"01", "300"}}), {},
       "落单后，当前行商品的库存数量(1)将为负数！"},
      {"below the minimum price", "0001", {"6900000000024", "9.50"}, paying({{"01", "9.5"}}), {},
       "当前行商品的售价低于最低售价(10)！"},
      {"below the cost", "0001", {"6900000000024", kLastHandset, "1500.00"}, paying({{"01", "1527"}}), {},
       "当前行商品的售价低于成本均价！"},
      {"a voucher another till used", "0001", {"6900000000024"},
       [](SalesPayment& p) {
         p.AddVoucher();
         p.lines().setText(p.lines().find("BM", "01"), "SK", "7");
         return p.Confirm();
       },
       [this] { db().exec("update DJQ_MX set ZT=1, ID='ELSEWHERE' where HM='V001'"); },
       "代金券编号(V001)已使用！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesTicket& tk = open();
    tk.SetCustomerText(c.customer, false);
    for (const QString& e : c.entries) tk.entry().EntryBoxEnter(e);
    ui.pay = c.pay;
    ui.inputs = {"V001"};
    const Snapshot before = snapshot(c.customer);
    const QString id = tk.TicketId;
    if (c.meanwhile) {
      // The voucher is taken between the payment and the booking.
      ui.pay = [&](SalesPayment& p) {
        const bool confirmed = c.pay(p);
        c.meanwhile();
        return confirmed;
      };
    }
    displayed.clear();
    EXPECT_FALSE(tk.saving().Finalize(false));
    EXPECT_EQ(msgs.texts(), QStringList{"落单失败！原因：" + c.reason});
    ASSERT_FALSE(displayed.empty());
    EXPECT_EQ(displayed.back(), std::make_pair(int(kDisplayTotal), tk.headerNumber("YJS")));
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "F");  // saved by transaction 1
    EXPECT_EQ(storedText("select SHR from XSD_ZB where ID=?", {id}), "");
    EXPECT_EQ(snapshot(c.customer), before);
    EXPECT_EQ(tk.TicketId, id);  // the ticket stays open for the cashier
    EXPECT_FALSE(tk.IsNewTicket);
    EXPECT_EQ(tk.headerText("SH"), "F");
    msgs.clear();
    ticket.reset();
    db().exec("update DJQ_MX set ZT=0, ID=null where HM='V001'");
  }
}

TEST_P(SalesFinalizeTest, StopsBeforeTheBookingLeaveTheTicketSaved) {
  // Arrears without the right, arrears declined, an expired card, a card not in use, a wrong card
  // password, a price below cost declined: the ticket is saved by the first transaction only.
  db().exec("insert into HY_CARD (CARD,KHBM,YXQZ,STATE,MM) values ('C1','1001',?,'在用','')",
            {QDateTime(today.addDays(-1), QTime())});
  db().exec("insert into HY_CARD (CARD,KHBM,YXQZ,STATE,MM) values ('C2','1001',?,'挂失','')",
            {QDateTime(today.addDays(30), QTime())});
  db().exec("insert into HY_CARD (CARD,KHBM,YXQZ,STATE,MM) values ('C3','1001',?,'在用','8888')",
            {QDateTime(today.addDays(30), QTime())});
  db().exec("update BM_SP set ZDJ=0 where BM='0101001'");
  struct Case {
    const char* name;
    QString rights;  // added to the cashier's
    QString card;
    QString payCash;
    std::vector<QString> entries;
    std::deque<ui::Answer> answers;
    std::deque<QString> inputs;
    QStringList messages;
  };
  const QString arrears = "'POS_AllowArrears'";
  const std::vector<Case> cases = {
      {"arrears without the right", "", "", "20", {"6900000000024"}, {}, {}, {"有欠款，不能销售！！"}},
      {"arrears declined", arrears, "", "20", {"6900000000024"}, {ui::Answer::No}, {}, {"有欠款，您确信要落单吗？"}},
      {"expired card", "", "C1", "24", {"6900000000024"}, {}, {},
       {"该会员卡号已过期！\r\r有效期至：" + today.addDays(-1).toString("yyyy-MM-dd")}},
      {"card not in use", "", "C2", "24", {"6900000000024"}, {}, {}, {"该会员卡号已挂失！"}},
      {"wrong card password", "", "C3", "24", {"6900000000024"}, {}, {"1234"}, {"密码错!"}},
      {"card password cancelled", "", "C3", "24", {"6900000000024"}, {}, {QString()}, {}},
      {"below cost declined", "'CanLowPrice'", "", "1500", {kLastHandset, "1500.00"}, {ui::Answer::No}, {},
       {"当前行商品的售价低于成本均价，您确信要落单吗？"}},
  };
  app().settings.TS_Auto = true;
  const QString base = app().login.RightsOther;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().login.RightsOther = base + (c.rights.isEmpty() ? QString() : "," + c.rights);
    SalesTicket& tk = open();
    tk.SetCustomerText("1001", false);
    tk.CardNo = c.card;
    for (const QString& e : c.entries) tk.entry().EntryBoxEnter(e);
    ui.pay = paying({{"01", c.payCash}});
    msgs.answers = c.answers;
    ui.inputs = c.inputs;
    const Snapshot before = snapshot("1001");
    const QString id = tk.TicketId;
    displayed.clear();
    EXPECT_FALSE(tk.saving().Finalize(false));
    EXPECT_EQ(msgs.texts(), c.messages);
    // The customer saw the money received; the ticket still asks its amount due, and so does the display.
    ASSERT_FALSE(displayed.empty());
    EXPECT_EQ(displayed.back(), std::make_pair(int(kDisplayTotal), tk.headerNumber("YJS")));
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "F");
    EXPECT_EQ(snapshot("1001"), before);
    msgs.clear();
    ticket.reset();
  }
}

TEST_P(SalesFinalizeTest, TheCheckedCardPasswordLetsTheSaleThrough) {
  db().exec("update HY_CARD set YXQZ=?, MM='8888' where KHBM='1001'", {QDateTime(today.addDays(30), QTime())});
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  tk.entry().EntryBoxEnter("6900000000024");
  ui.pay = paying({{"03", "24"}});  // paid by the card: the member's card row in use is checked
  ui.inputs = {"8888"};
  const QString id = tk.TicketId;
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(ui.queries, QStringList{"密码验证|请输入会员卡密码：|1"});
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 476);
}

TEST_P(SalesFinalizeTest, StockMoveRule) {
  db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values ('0101','G1','001','',1,1000,1000)");
  struct Case {
    const char* name;
    bool negativeAllowed;
    StockDirection direction;
    QString colour;
    double quantity, amount;
    double kcsl, kcje, cbjj;  // the row afterwards
    QString error;
  } cases[] = {
      {"the last unit out: the cost stays", false, StockDirection::Out, "001", 1, 1000, 0, 0, 1000, {}},
      {"more than there is", false, StockDirection::Out, "001", 2, 2000, 1, 1000, 1000,
       "落单后，当前行商品的库存数量(1)将为负数！"},
      {"negative stock allowed", true, StockDirection::Out, "001", 2, 2000, -1, -1000, 1000, {}},
      {"in: a new average cost", false, StockDirection::In, "001", 2, 300, 3, 1300, 433.33, {}},
      {"a missing row is created", false, StockDirection::In, "002", 2, 50, 2, 50, 25, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().exec("update KC_KCDTB set KCSL=1,KCJE=1000,CBJJ=1000 where SPBM='G1' and YSBM='001'");
    db().exec("delete from KC_KCDTB where SPBM='G1' and YSBM='002'");
    app().settings.ALLOW_FKC = c.negativeAllowed;
    app().settings.PriceDecimals = 2;
    QString error;
    try {
      db::Database::Transaction tx(db());
      MoveStock(db(), "0101", {"G1", c.colour, "", "白色", "P"}, c.quantity, c.amount, c.direction, "落单");
      tx.commit();
    } catch (const StockMoveError& e) {
      error = e.text();
    }
    EXPECT_EQ(error, c.error);
    const db::Rows r = db().query("select KCSL,KCJE,CBJJ,SXBM,YSMC from KC_KCDTB where SPBM='G1' and YSBM=?", {c.colour});
    ASSERT_EQ(r.size(), 1);
    EXPECT_DOUBLE_EQ(r.number(0, "KCSL"), c.kcsl);
    EXPECT_DOUBLE_EQ(r.number(0, "KCJE"), c.kcje);
    EXPECT_DOUBLE_EQ(r.number(0, "CBJJ"), c.cbjj);
    if (c.error.isEmpty()) {
      EXPECT_EQ(r.text(0, "SXBM"), "P");
    }
    if (c.colour == "002") {
      EXPECT_EQ(r.text(0, "YSMC"), "白色");
    }
  }
  // Outside a document's transaction nothing moves.
  EXPECT_THROW(MoveStock(db(), "0101", {"G1", "001", "", "", "P"}, 1, 1, StockDirection::Out, "落单"), db::DbError);
  // The value is written as rounded, not as the sum of its binary figures (1000 + 155.58 is a
  // neighbour of 1155.58), one line at a time and a document's lines at once.
  for (const bool lineByLine : {true, false}) {
    SCOPED_TRACE(lineByLine);
    db().exec("update KC_KCDTB set KCSL=1,KCJE=1000,CBJJ=1000 where SPBM='G1' and YSBM='001'");
    db::Database::Transaction tx(db());
    if (lineByLine)
      MoveStock(db(), "0101", {"G1", "001", "", "", "P"}, 2, 155.58, StockDirection::In, "审核");
    else
      MoveStockLines(db(), "0101", {{{"G1", "001", "", "", "P"}, 2, 155.58}}, StockDirection::In, "审核");
    tx.commit();
    EXPECT_EQ(stored("select KCJE from KC_KCDTB where SPBM='G1' and YSBM='001'"), 1155.58);
    EXPECT_EQ(stored("select CBJJ from KC_KCDTB where SPBM='G1' and YSBM='001'"), 385.19);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesFinalizeTest, TILL_ENGINES);

}  // namespace
