// The return ticket without its form: a return copied from an audited sale and approved, serials
// entered by hand and refused when they are still in stock, the settlement, the card check, the
// confirmation of an unsettled return, a second till approving the same handset, and printing.

#include "core/db/Dialect.h"
#include "frontdesk/returns/ReferencePicker.h"
#include "tests/frontdesk/returns/ReturnFixture.h"

#include <atomic>
#include <thread>

using namespace till;
using namespace till::frontdesk;
using till::test::ReturnFixture;

namespace {

// The audited sale of the demo shop: two handsets sold to the dealer 0002.
const QString kSale = QStringLiteral("240210020001");
// The serial on the sale's first line; it has no stock row before a return brings it back.
const QString kSoldHandset = QStringLiteral("860000000000201");
// A serial with a stock row of quantity 1 at cost 1600 (see the cases of the repeat test).
const QString kHandsetInStock = QStringLiteral("860000000000011");

class ReturnTicketTest : public ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    // The fixture's own setup may skip the test; the data below is then left alone.
    if (IsSkipped() || HasFatalFailure()) return;
    // The sold handsets carry their colour, as every handset line must.
    db().exec("update XSD_MX set YSBM='001', YSMC='黑色' where ID=?", {kSale});
    // Zeroing the dealer's payable and running balance lets the approval's amounts be compared as
    // they are.
    db().exec("update BM_WLDW set YINFYE=0, WLYE=0 where BM='0002'");
  }
  // Reads one column of the stock row of goods 0101001 in department 0101 held under the given
  // serial.
  double stockOf(const QString& serial, const char* column = "KCSL") {
    return stored(QStringLiteral("select %1 from KC_KCDTB where BMBM='0101' and SPBM='0101001' and CHKH=?").arg(column),
                  {serial});
  }
  // A handset typed into the entry box and its serials entered through the serial list.
  void enterHandset(const QStringList& serials) {
    // The handset's bar code adds one line with no serial yet.
    ret->EntryBoxEnter("6900000000017");
    dialogs.serials = serials;
    // The fake serial dialog returns false when `serials` is empty, so the list must be set before
    // this call.
    ret->EnterSerials();
  }
};

TEST_P(ReturnTicketTest, AReturnCopiedFromASaleByItsSerialsPutsTheHandsetsBackAndOwesTheRest) {
  ReturnTicket& r = openReturn();
  const QString id = rt().TicketId;
  // The new return's number starts with today's date in yyMMdd form.
  ASSERT_TRUE(id.startsWith(today.toString("yyMMdd") + "01")) << id.toStdString();
  dialogs.reference = kSale;
  r.Reference();
  // The picker is asked with the return's department and default customer, before the sale's
  // dealer is copied in.
  EXPECT_EQ(dialogs.referenceAsked, QStringList{"0101|0001"});
  EXPECT_EQ(rheadText("DWBM"), "0002");
  EXPECT_EQ(rheadText("BMBM"), "0101");
  EXPECT_EQ(rheadText("JBRBM"), "0002");
  EXPECT_EQ(rheadText("JBRMC"), "李店长");
  ASSERT_EQ(rlines().rowCount(), 2);
  EXPECT_EQ(rline("CHKH", 0), kSoldHandset);
  EXPECT_EQ(rline("DWBM", 1), QString());
  // The sale's line amount is copied as it was sold, not priced again.
  EXPECT_DOUBLE_EQ(rlineNumber("HJ", 1), 2340);  // copied as sold, not repriced
  // 4680 is 2 × 2340. The cost total of 3600 is 2 × 1800, the stock cost each handset gets below.
  EXPECT_DOUBLE_EQ(rhead("ZHJ"), 4680);
  EXPECT_DOUBLE_EQ(rhead("YJS"), 4680);
  EXPECT_DOUBLE_EQ(rhead("ZCB"), 3600);

  // One handset is given back in cash, the other one is owed to the dealer.
  dialogs.settleWith = settling({{"01", "2340"}});
  // Approve runs the settlement through dialogs.settleWith. Cash 2340 of the 4680 due leaves WJS
  // 2340, booked as 2340 owed to the dealer and a running balance of −2340.
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
  // After a successful approval a fresh return with a new number replaces the old one.
  EXPECT_NE(rt().TicketId, id);  // the next return is open

  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "T");
  EXPECT_EQ(storedText("select SHR from XTD_ZB where ID=?", {id}), "张收银");
  EXPECT_DOUBLE_EQ(stored("select WJS from XTD_ZB where ID=?", {id}), 2340);
  EXPECT_DOUBLE_EQ(stored("select count(*) from XTD_MX where ID=?", {id}), 2);
  // Only the cash line is stored; settlement lines left at zero are dropped.
  EXPECT_EQ(storedText("select BM from XTD_JS where ID=?", {id}), "01");
  EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0002'"), 2340);
  EXPECT_DOUBLE_EQ(stored("select WLYE from BM_WLDW where BM='0002'"), -2340);
  // The sold handsets had no stock row here: each gets one, dated with the return.
  for (const char* serial : {"860000000000201", "860000000000202"}) {
    SCOPED_TRACE(serial);
    EXPECT_DOUBLE_EQ(stockOf(serial), 1);
    EXPECT_DOUBLE_EQ(stockOf(serial, "KCJE"), 1800);
    EXPECT_DOUBLE_EQ(stockOf(serial, "CBJJ"), 1800);
    EXPECT_EQ(storedText("select YSMC from KC_KCDTB where CHKH=?", {QString::fromLatin1(serial)}), "黑色");
    // The new stock row's entry date is the return's own date.
    EXPECT_EQ(db::toDateTime(db().scalar("select RKRQ from KC_KCDTB where CHKH=?", {QString::fromLatin1(serial)})),
              db::toDateTime(db().scalar("select RQ from XTD_ZB where ID=?", {id})));
  }
}

TEST_P(ReturnTicketTest, SerialsEnteredForOneLineGiveOneLineEach) {
  openReturn();
  enterHandset({"S1", "S2", "S3"});
  // The serial dialog gets an empty first serial because the new handset line holds none yet.
  EXPECT_EQ(dialogs.serialFirsts, QStringList{QString()});
  ASSERT_EQ(rlines().rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(rline("CHKH", row), QStringLiteral("S%1").arg(row + 1));
    EXPECT_EQ(rline("XH", row), QString::number(row + 1));
    EXPECT_DOUBLE_EQ(rlineNumber("SL", row), 1);
    EXPECT_EQ(rline("SPBM", row), "0101001");
    // Each line takes the first active colour, its price 2399 and the purchase price 1600 as cost.
    EXPECT_EQ(rline("YSBM", row), "001");  // the first active colour
    EXPECT_DOUBLE_EQ(rlineNumber("DJ", row), 2399);
    EXPECT_DOUBLE_EQ(rlineNumber("CBJJ", row), 1600);  // the purchase price
  }
  EXPECT_DOUBLE_EQ(rhead("ZSL"), 3);
  // 3 × 2399 = 7197.
  EXPECT_DOUBLE_EQ(rhead("ZHJ"), 3 * 2399);
}

TEST_P(ReturnTicketTest, ASerialStillInStockRefusesTheApprovalUnlessRepeatsAreAllowed) {
  // Refused where it is entered (below); one that reached the stock after it was entered (another
  // till's return) is refused by the approval.
  const QString laterInStock = QStringLiteral("860000000000999");
  struct Case {
    bool allowRepeat;
    bool approved;
    double stockAfter, costAfter;
  } cases[] = {{false, false, 1, 1600}, {true, true, 2, 1600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowRepeat);
    app().settings.ALLOW_Repeat = c.allowRepeat;
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    const QString serial = c.allowRepeat ? kHandsetInStock : laterInStock;
    enterHandset({serial});
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
    // Renaming the one stock row keeps its quantity 1 and cost 1600, so stockAfter and costAfter
    // hold in both cases.
    if (!c.allowRepeat) db().exec("update KC_KCDTB set CHKH=? where CHKH=?", {laterInStock, kHandsetInStock});
    dialogs.settleWith = settling({{"01", "2399"}});
    EXPECT_EQ(r.Approve(), c.approved);
    if (c.approved) {
      EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
    } else {
      // A refusal still leaves the return saved with its settlement (XJS 2399), but not audited.
      EXPECT_EQ(msgs.texts(), QStringList{"审核失败！原因：当前行商品的串号卡号重复！"});
      // Saved by the approval, not audited, nothing moved.
      EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "F");
      EXPECT_DOUBLE_EQ(stored("select XJS from XTD_ZB where ID=?", {id}), 2399);
    }
    EXPECT_DOUBLE_EQ(stockOf(serial), c.stockAfter);
    EXPECT_DOUBLE_EQ(stockOf(serial, "CBJJ"), c.costAfter);
    // The stock row gets its serial back for the next case.
    if (!c.allowRepeat) db().exec("update KC_KCDTB set CHKH=? where CHKH=?", {kHandsetInStock, laterInStock});
    msgs.clear();
  }
}

TEST_P(ReturnTicketTest, ASerialStillInStockIsRefusedWhereItIsEntered) {
  const QString refusal = "串号卡号[" + kHandsetInStock + "]已在库存中，不能退货！";
  // Through the serial list: the one in stock is refused, the others are taken.
  openReturn();
  const QString id = rt().TicketId;
  // Each refused serial gets its own message; S1 alone makes a line.
  enterHandset({kHandsetInStock, "S1"});
  EXPECT_EQ(msgs.texts(), QStringList{refusal});
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("CHKH", 0), "S1");
  // Typed into the grid: refused, the line keeps its serial and the cursor goes back to it.
  msgs.clear();
  rlines().setText(0, "CHKH", kHandsetInStock);
  EXPECT_EQ(msgs.texts(), QStringList{refusal});
  EXPECT_EQ(rline("CHKH", 0), "S1");
  // A refused grid entry leaves the old serial and sends the cursor back to the cell.
  EXPECT_TRUE(focusedOn(SalesTicketUi::Focus::StepBack));
  // A serial not in stock is taken.
  msgs.clear();
  rlines().setText(0, "CHKH", kSoldHandset);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(rline("CHKH", 0), kSoldHandset);
  // Checking serials where they are entered saves nothing.
  EXPECT_DOUBLE_EQ(stored("select count(*) from XTD_ZB where ID=?", {id}), 0);
  // With repeats allowed the serial in stock is taken where it is entered too.
  app().settings.ALLOW_Repeat = true;
  rlines().setText(0, "CHKH", kHandsetInStock);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(rline("CHKH", 0), kHandsetInStock);
}

// The stock row starts at −3 pieces worth −24 at cost 8. Two pieces back give −1 and −24 + 2 × 8 =
// −8, and the cost stays 8 because the row is not above 0. The fee line never gets a stock row.
TEST_P(ReturnTicketTest, FeesNeverTouchTheStockAndANonPositiveRowKeepsItsCost) {
  db().exec("update KC_KCDTB set KCSL=-3, KCJE=-24, CBJJ=8 where SPBM='0201001'");
  ReturnTicket& r = openReturn();
  r.EntryBoxEnter("0501001");  // a fee
  r.EntryBoxEnter("6900000000024");
  r.EntryBoxEnter("+2");
  dialogs.settleWith = settling({{"01", "64"}});  // 10 + 2 x 27
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stored("select count(*) from KC_KCDTB where SPBM='0501001'"), 0);
  EXPECT_DOUBLE_EQ(stock("0201001", {}, "KCSL"), -1);
  EXPECT_DOUBLE_EQ(stock("0201001", {}, "KCJE"), -8);
  EXPECT_DOUBLE_EQ(stock("0201001", {}, "CBJJ"), 8);
}

TEST_P(ReturnTicketTest, NothingPaidBackAsksAndYesOwesTheWholeDue) {
  // The No case runs first. Its return is saved unaudited and owes nothing, so the Yes case's 27
  // owed to customer 0001 comes from that return alone.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    r.EntryBoxEnter("6900000000024");
    dialogs.settleWith = settling({});
    msgs.answers = {yes ? ui::Answer::Yes : ui::Answer::No};
    EXPECT_EQ(r.Approve(), yes);
    ASSERT_FALSE(msgs.shown.empty());
    // An empty settlement asks first, with No as the default answer.
    EXPECT_EQ(msgs.shown.front().text, "您确信[本次现付]为零吗？");
    EXPECT_EQ(msgs.shown.front().defaultAnswer, ui::Answer::No);
    EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), yes ? "T" : "F");
    EXPECT_DOUBLE_EQ(stored("select count(*) from XTD_JS where ID=?", {id}), 0);
    // With no settlement line the header keeps the default method 01.
    EXPECT_EQ(storedText("select JSFSBM from XTD_ZB where ID=?", {id}), "01");  // the default method
    EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0001'"), yes ? 27 : 0);
    msgs.clear();
  }
}

TEST_P(ReturnTicketTest, AMembersReturnReversesHisAccountAndAnExpiredCardStopsIt) {
  // The member 1001 bought a case with 20 from his card.
  db().exec("update BM_WLDW set LJXF=3200, LJJF=950, SYJF=950, CARD_XF=20, CARD_YE=480, YUSYE=480, WLYE=-480 "
            "where BM='1001'");
  // The card expired yesterday; the approval must fail before any balance moves.
  db().exec("update HY_CARD set YXQZ=? where KHBM='1001'", {QDateTime(today.addDays(-1), QTime(0, 0))});  // his card
  ReturnTicket& r = openReturn();
  rt().SetCustomerText("1001", true);
  r.EntryBoxEnter("6900000000031");
  const double due = rhead("YJS");
  ASSERT_GT(due, 0);
  // The whole refund goes back to the card (a refund is never below 0 on any method).
  dialogs.settleWith = settling({{"03", QString::number(due)}});
  EXPECT_FALSE(r.Approve());
  EXPECT_EQ(msgs.texts(),
            QStringList{"该会员卡号已过期！\r\r有效期至：" + today.addDays(-1).toString("yyyy-MM-dd")});
  EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 480);
  msgs.clear();

  // Expiry at today's midnight passes, so the last day still counts as valid.
  db().exec("update HY_CARD set YXQZ=? where KHBM='1001'", {QDateTime(today, QTime(0, 0))});
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  // The refund goes back onto the card: the balance and prepaid rise by `due`, and card spending
  // and total spending fall by it.
  EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 480 + due);
  EXPECT_DOUBLE_EQ(stored("select CARD_XF from BM_WLDW where BM='1001'"), 20 - due);
  EXPECT_DOUBLE_EQ(stored("select YUSYE from BM_WLDW where BM='1001'"), 480 + due);
  EXPECT_DOUBLE_EQ(stored("select LJXF from BM_WLDW where BM='1001'"), 3200 - due);
  EXPECT_LT(stored("select LJJF from BM_WLDW where BM='1001'"), 950);  // the return's points taken back
}

TEST_P(ReturnTicketTest, ASettlementTheCustomerCannotUseIsRefusedAtTheSave) {
  struct Case {
    const char* method;
    QString message;
  } cases[] = {{"03", "普通客户不能使用[储值卡]结算方式！"}, {"08", "普通客户不能使用[积分兑现金]结算方式！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ReturnTicket& r = openReturn();
    const QString id = rt().TicketId;
    r.EntryBoxEnter("6900000000024");
    dialogs.settleWith = settling({{c.method, "10"}});
    EXPECT_FALSE(r.Approve());
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_DOUBLE_EQ(stored("select count(*) from XTD_ZB where ID=?", {id}), 0);
    msgs.clear();
  }
}

// Points-to-cash converts at settings.DX points per unit: 10.5 × 10 = 105. At DX 3, 10.5 × 3 =
// 31.5 and 31 is kept.
TEST_P(ReturnTicketTest, PointsToCashTakeTheWholePointsOfTheAmount) {
  db().exec("update BM_WLDW set LJJF=950, SYJF=950 where BM='1001'");
  struct Case {
    double dx, points;
  } cases[] = {{10, 105}, {3, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    app().settings.DX = c.dx;
    openReturn();
    rt().SetCustomerText("1001", true);
    ret->EntryBoxEnter("6900000000024");
    ReturnSettlement s(rt().header(), rt().settlement(), rt().paymentMethods(), "XTD_POS");
    // Show builds the settlement lines; Confirm and Close must follow before CheckSettlement reads
    // them.
    s.Show();
    s.lines().setText(s.lines().find("BM", "08"), "JSJE", "10.5");
    ASSERT_TRUE(s.Confirm());
    s.Close();
    ASSERT_TRUE(rt().totals().CheckSettlement());
    EXPECT_DOUBLE_EQ(rhead("DXJF"), c.points);
  }
}

TEST_P(ReturnTicketTest, TheSettlementSpreadsTheDueOverTheMethods) {
  openReturn();
  ret->EntryBoxEnter("6900000000024");
  // A plain number typed into the entry box sets the amount due to 100.
  ret->EntryBoxEnter("100.00");
  ASSERT_DOUBLE_EQ(rhead("YJS"), 100);
  db::RowSet& js = rt().settlement();
  {
    ReturnSettlement s(rt().header(), js, rt().paymentMethods(), "XTD_POS");
    s.Show();
    // Seven lines open, with the cursor on cash. Locked is set while the dialog is open.
    EXPECT_EQ(js.rowCount(), 7);  // every active method but the multi-account one
    EXPECT_EQ(js.text(js.currentRow(), "BM"), "01");
    EXPECT_TRUE(s.Locked);
    js.setText(js.find("BM", "01"), "JSJE", "60");
    js.setText(js.find("BM", "02"), "JSJE", "50");
    // 60 + 50 = 110 against 100 due shows −10.00; Confirm refuses it.
    EXPECT_EQ(s.RemainderText().trimmed(), "-10.00");  // shown while typing, refused at OK
    EXPECT_FALSE(s.Confirm());
    EXPECT_EQ(msgs.texts(), QStringList{"[结算金额]合计不能大于[应付]！"});
    js.setText(js.find("BM", "02"), "JSJE", "40");
    ASSERT_TRUE(s.Confirm());
    s.Close();
  }
  // After 60 + 40 the zero lines are dropped and the two left are numbered 1 and 2.
  ASSERT_EQ(js.rowCount(), 2);
  EXPECT_EQ(js.text(1, "BM"), "02");
  EXPECT_EQ(js.integer(1, "XH"), 2);
  EXPECT_DOUBLE_EQ(rhead("XJS"), 100);
  EXPECT_DOUBLE_EQ(rhead("EJS"), 100);
  EXPECT_DOUBLE_EQ(rhead("WJS"), 0);
  // More than one method used turns the header's method into 09.
  EXPECT_EQ(rheadText("JSFSBM"), "09");
  EXPECT_EQ(rheadText("JSFSMC"), "多账户");

  // Reopened it keeps its lines; the reset builds them again, empty; a cancel leaves none.
  {
    ReturnSettlement s(rt().header(), js, rt().paymentMethods(), "XTD_POS");
    s.Show();
    EXPECT_EQ(js.rowCount(), 2);
    s.Reset();
    EXPECT_EQ(js.rowCount(), 7);
    EXPECT_DOUBLE_EQ(rhead("XJS"), 0);
  }
  // Leaving the second dialog without Confirm leaves no settlement line, and the whole 100 is
  // unpaid again.
  EXPECT_EQ(js.rowCount(), 0);
  EXPECT_DOUBLE_EQ(rhead("WJS"), 100);
}

TEST_P(ReturnTicketTest, AReferenceWhoseCustomerIsGoneCopiesNoLine) {
  db().exec("delete from BM_WLDW where BM='0002'");
  ReturnTicket& r = openReturn();
  dialogs.reference = kSale;
  r.Reference();
  EXPECT_EQ(msgs.texts(), QStringList{"参考单据中的客户不存在！"});
  // The sale's customer code is written before the check fails, and no line is copied.
  EXPECT_EQ(rheadText("DWBM"), "0002");
  // The return keeps its single empty line.
  EXPECT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("SPBM", 0), QString());
}

TEST_P(ReturnTicketTest, AnApprovalFindsTheReturnNotYetAudited) {
  ReturnTicket& r = openReturn();
  r.EntryBoxEnter("6900000000024");
  dialogs.settleWith = settling({{"01", "27"}});
  ASSERT_TRUE(rt().saving().CheckHeader() && rt().saving().CheckLines() && r.Settle() &&
              rt().saving().SaveTicket(true));
  // Booking captures the saved return before the audit flag is changed behind it.
  const ReturnBooking booking = r.Booking();
  db().exec("update XTD_ZB set SH='T' where ID=?", {booking.ticketId});
  try {
    // BookReturn checks the audit flag and throws rather than book the return twice; the stock
    // stays at 50.
    BookReturn(db(), booking);
    FAIL() << "audited twice";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
  }
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
}

TEST_P(ReturnTicketTest, TwoTillsReturningTheSameHandsetAtOnceTakeItBackOnce) {
  // The other till's return of the sold handset, saved and settled.
  test::FakeTicketUi otherUi;
  test::FakeReturnDialogs otherDialogs;
  ReturnTicket other(&otherUi, &otherDialogs, nullptr, db());
  other.Create();
  other.EntryBoxEnter("6900000000017");
  otherDialogs.serials = {kSoldHandset};
  other.EnterSerials();
  // The other return settles with nothing paid, so its due would be owed to customer 0001 if it
  // were booked.
  otherDialogs.settleWith = settling({});
  ASSERT_TRUE(other.ticket().saving().CheckHeader() && other.ticket().saving().CheckLines() && other.Settle() &&
              other.ticket().saving().SaveTicket(true));
  const ReturnBooking otherBooking = other.Booking();

  ReturnTicket& r = openReturn();
  enterHandset({kSoldHandset});
  dialogs.settleWith = settling({{"01", "2399"}});
  std::atomic<bool> otherDone{false};
  QString otherError;
  std::thread second;
  // bookingHook runs inside this return's booking. It starts the other till's booking on its own
  // connection while the first still holds the handset.
  r.bookingHook = [&](db::Database&) {
    second = std::thread([&] {
      try {
        auto d = testDb().connect();
        BookReturn(*d, otherBooking);
      } catch (const db::DbError& e) {
        otherError = e.text();
      }
      otherDone = true;
    });
    // Only on PostgreSQL does the test check that the second booking waits on the lock before
    // finishing.
    if (engine() == db::Engine::PostgreSQL) {
      EXPECT_TRUE(testDb().waitForLockWaiter()) << "the other till never waited for the handset";
      EXPECT_FALSE(otherDone.load());
    }
  };
  const bool first = r.Approve();
  // The thread is started by the hook, so it is joined only after Approve returns.
  if (second.joinable()) second.join();
  ASSERT_TRUE(first) << msgs.texts().join("\n").toStdString();
  // The second booking fails on the repeated serial: one stock piece only, the other return
  // unaudited, and nothing owed to 0001.
  EXPECT_EQ(otherError, "当前行商品的串号卡号重复！");
  EXPECT_DOUBLE_EQ(stockOf(kSoldHandset), 1);
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {otherBooking.ticketId}), "F");
  EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0001'"), 0);
}

TEST_P(ReturnTicketTest, PrintingAnUnauditedReturnSavesItFirst) {
  app().login.RightsDoc += ",'XTD5'";
  ReturnTicket& r = openReturn();
  const QString id = rt().TicketId;
  // Printing saves first, so an empty return is refused by the save and nothing reaches the
  // printer.
  r.Print();  // nothing entered: the save asks for the lines and nothing prints
  EXPECT_EQ(msgs.texts(), QStringList{"还没有填写商品明细呢！"});
  EXPECT_TRUE(printer.printed.isEmpty());
  msgs.clear();
  r.EntryBoxEnter("6900000000024");
  r.Print();
  EXPECT_EQ(printer.printed, QStringList{id});
  EXPECT_EQ(msgs.texts(), QStringList{"打印完成！"});
  // Printing saves the return but does not audit it.
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "F");
}

TEST_P(ReturnTicketTest, TheReferencePickerListsAuditedSalesOfTheDayOrEveryAuditedNumberByItsPrefix) {
  ReferencePicker p("0101", "0001", "XSD_ZB", "销售出库单", 2, db());
  EXPECT_EQ(p.caption(), "参考单据 - 销售出库单");
  EXPECT_EQ(p.list().rowCount(), 0);  // no sale today
  p.SetNumberText("240308");
  p.LeaveNumberBox();
  // Both sales numbered 240308… are unaudited, so the list is empty and Choose fails.
  EXPECT_EQ(p.list().rowCount(), 0);  // both held: nothing was sold that could come back
  EXPECT_FALSE(p.Choose());
  db().exec("update XSD_ZB set SH='T' where ID='240308020002'");
  p.SetNumberText("240308");
  p.LeaveNumberBox();
  ASSERT_EQ(p.list().rowCount(), 1);
  ASSERT_TRUE(p.Choose());
  EXPECT_EQ(p.Result, "240308020002");
  // No audited sale begins with 9, so nothing can be chosen.
  p.SetNumberText("9");
  p.LeaveNumberBox();
  EXPECT_FALSE(p.Choose());
  // Building a picker on the table BM_YG with an empty customer throws DbError.
  EXPECT_THROW(ReferencePicker("0101", "", "BM_YG", "x", 2, db()), db::DbError);
}

TEST_P(ReturnTicketTest, TheReturnPrintsAsASalesReturnWithTheCardTakenOrTheMembers) {
  openReturn();
  rt().SetCustomerText("1001", true);
  ret->EntryBoxEnter("6900000000024");
  app().login.CompanyShortName = "人民路";
  {
    const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(rt());
    // The title is the company's short name followed by the fixed return title.
    EXPECT_EQ(data->variable("TITLE"), "人民路销售退货单");
    EXPECT_EQ(data->variable("HYKH"), "8800001001");  // the member's card
  }
  rt().CardNo = "C1";
  // A card number set on the ticket replaces the member's own card on the report.
  EXPECT_EQ(SalesTicketReportData(rt())->variable("HYKH"), "C1");
}

// Each test runs once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ReturnTicketTest, TILL_ENGINES);

}  // namespace
