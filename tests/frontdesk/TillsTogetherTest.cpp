// Several tills on one database: a drawn number is only a proposal (a new ticket reads nothing
// stored under it); the cashier is told what the database holds, in the program's words, when the
// line breaks at any statement of a finalize or while a return is being booked; a till frozen in
// its booking stops no other till's cash sales; two tills selling the same goods in the other
// order both get through; and the next ticket failing to open after a booked sale is not shown as
// a failed sale.

#include "core/db/Dialect.h"
#include "core/keys/DocumentKeys.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/DocNumbers.h"
#include "frontdesk/checkout/PriceSignOff.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/TcpProxy.h"

#include <QProcess>

#include <atomic>
#include <barrier>
#include <future>
#include <map>
#include <set>
#include <thread>

using namespace till;
using namespace till::frontdesk;
using till::test::TcpProxy;

namespace {

const QString kAccessory = QStringLiteral("0201001");  // barcode 6900000000024
const QString kSpeaker = QStringLiteral("0601001");    // barcode 6900000000062

class TillsTogetherTest : public till::test::ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.RightsDoc = QStringLiteral("'XSD1','XSD2','XSD5','XSD6','XTD1','XTD2','XTD5','XTD6'");
    db().exec("update KC_KCDTB set KCSL=100,KCJE=800,CBJJ=8 where BMBM='0101' and SPBM in (?,?)", {kAccessory, kSpeaker});
    // The cashier in the payment dialog: what is due, in cash.
    ui.pay = [this](SalesPayment& p) {
      p.lines().setText(p.lines().find("BM", "01"), "SK", QString::number(head("YJS"), 'f', 2));
      return p.Confirm();
    };
  }

  // The return's settlement: what is due, in cash.
  void settleExactly() { dialogs.settleWith = settling({{"01", QString::number(rhead("YJS"), 'f', 2)}}); }
};

TEST_P(TillsTogetherTest, ANewTicketTakesNothingStoredUnderItsDrawnNumber) {
  // Another till's ticket, saved under the number this operator draws next (saved under a typed
  // number, so the operator's sequence is behind it), and lines stored under the number after it.
  QString taken;
  ASSERT_TRUE(NewDocumentNumber("XSD", taken));
  const QString orphan = taken.left(taken.size() - 4) + QString::number(taken.right(4).toInt() + 2).rightJustified(4, '0');
  db().exec("insert into XSD_ZB (ID,ZDR,BMBM,DWBM,SH,BZ) values (?,?,?,?,?,?)",
            {taken, "张收银", "0101", "0001", "F", "另一收银台"});
  for (const QString& id : {taken, orphan}) {
    db().exec("insert into XSD_MX (ID,XH,SPBM,SL) values (?,1,?,5)", {id, kSpeaker});
    db().exec("insert into XSD_JS (ID,XH,BM,JSJE) values (?,1,'01',99)", {id});
  }
  const auto rowsOf = [&](const QString& id) {
    return db().scalar("select count(*) from XSD_MX where ID=? and SPBM=? and SL=5", {id, kSpeaker}).toInt() +
           db().scalar("select count(*) from XSD_JS where ID=? and JSJE=99", {id}).toInt();
  };

  SalesTicket& tk = open();
  EXPECT_EQ(tk.TicketId, taken);  // the proposal
  EXPECT_TRUE(tk.IsNewTicket);
  EXPECT_EQ(headText("BZ"), "");
  EXPECT_EQ(lines().rowCount(), 1);  // the empty line of a new ticket
  EXPECT_EQ(tk.settlement().rowCount(), 0);
  tk.entry().EntryBoxEnter("6900000000024");
  ASSERT_TRUE(tk.saving().SaveTicket(false)) << msgs.texts().join("\n").toStdString();
  // Saved under the next free number, with its own line only.
  const QString own = tk.TicketId;
  EXPECT_NE(own, taken);
  EXPECT_EQ(storedText("select ZDR from XSD_ZB where ID=?", {own}), "张收银");
  EXPECT_EQ(db().query("select SPBM from XSD_MX where ID=? order by XH", {own}).size(), 1);
  EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=?", {own}), kAccessory);
  // The other till's rows are as they were.
  EXPECT_EQ(storedText("select BZ from XSD_ZB where ID=?", {taken}), "另一收银台");
  EXPECT_EQ(rowsOf(taken), 2);
  EXPECT_EQ(rowsOf(orphan), 2);

  // The next new ticket is drawn under the number of the stored lines: it does not take them.
  tk.NewTicket();
  EXPECT_EQ(tk.TicketId, orphan);
  EXPECT_EQ(lines().rowCount(), 1);
  EXPECT_EQ(lineText("SPBM", 0), "");
  EXPECT_EQ(tk.settlement().rowCount(), 0);
  EXPECT_EQ(rowsOf(orphan), 2);

  // A new return the same.
  QString returned;
  ASSERT_TRUE(NewDocumentNumber("XTD", returned));
  db().exec("insert into XTD_ZB (ID,ZDR,BMBM,DWBM,SH,BZ) values (?,?,?,?,?,?)",
            {returned, "张收银", "0101", "0001", "F", "另一收银台"});
  db().exec("insert into XTD_MX (ID,XH,SPBM,SL) values (?,1,?,5)", {returned, kSpeaker});
  openReturn();
  EXPECT_EQ(rt().TicketId, returned);
  EXPECT_TRUE(rt().IsNewTicket);
  EXPECT_EQ(rheadText("BZ"), "");
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("SPBM", 0), "");
}

TEST_P(TillsTogetherTest, TheNextTicketFailingToOpenIsNoFailedSale) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  QString id;
  // The sequences go with the sale's commit: the next number cannot be drawn.
  tk.saving().bookingHook = [&](db::Database& d) {
    id = tk.TicketId;
    d.exec("drop table GG_LSH");
  };
  EXPECT_TRUE(tk.saving().Finalize(true));
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  ASSERT_EQ(msgs.shown.size(), 1u) << msgs.texts().join("\n").toStdString();
  EXPECT_TRUE(msgs.shown[0].text.startsWith("本单已经落单成功，新单据没有打开！原因：")) << msgs.shown[0].text.toStdString();
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  // The booked ticket stays shown, audited.
  EXPECT_EQ(tk.TicketId, id);
  EXPECT_TRUE(tk.isAudited());
  EXPECT_EQ(printer.printed.size(), 0u);
}

// ---------------------------------------------------------------- on a server

// The line to the server runs through a proxy of the test's own that breaks it at a chosen moment.
class TillsOnServerTest : public TillsTogetherTest {
 protected:
  void SetUp() override {
    TillsTogetherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    proxy = std::make_unique<TcpProxy>(testDb().params().host, quint16(testDb().params().port));
    db::ConnectParams p = testDb().params();
    p.port = proxy->port();
    QString err;
    ASSERT_TRUE(db().open(p, &err)) << err.toStdString();
  }
  void TearDown() override {
    TillsTogetherTest::TearDown();
    proxy.reset();
  }
  std::unique_ptr<TcpProxy> proxy;
};

// The line breaks at the booking's commit, before the commit reached the server or after the
// server answered it: the message says what the database holds, and an unbooked ticket can be
// finalized again.
TEST_P(TillsOnServerTest, ALineBrokenAtTheFinalizesCommitIsToldAsItEnded) {
  for (const auto when : {TcpProxy::Cut::Before, TcpProxy::Cut::AfterReply}) {
    const bool booked = when == TcpProxy::Cut::AfterReply;
    SCOPED_TRACE(booked);
    const double before = stock(kAccessory);
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter("6900000000024");
    QString id;
    tk.saving().bookingHook = [&](db::Database&) {
      id = tk.TicketId;
      proxy->cutAt("COMMIT", when);
    };
    msgs.clear();
    EXPECT_EQ(tk.saving().Finalize(true), booked);
    // A booked sale goes on as any sale does: the commit that reached the server is looked up.
    ASSERT_EQ(msgs.shown.size(), booked ? 0u : 1u) << msgs.texts().join("\n").toStdString();
    const QString text = booked ? QString() : msgs.shown[0].text;
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), booked ? "T" : "F");
    EXPECT_DOUBLE_EQ(stock(kAccessory), booked ? before - 1 : before);
    if (booked) {
      EXPECT_NE(tk.TicketId, id);  // on to the next ticket, as after any sale
      EXPECT_TRUE(tk.IsNewTicket);
      continue;
    }
    EXPECT_EQ(text, "落单失败！原因：与数据库的连接中断了，本单没有落单，可以重新落单！");
    EXPECT_EQ(tk.TicketId, id);
    tk.saving().bookingHook = {};
    msgs.clear();
    EXPECT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    EXPECT_DOUBLE_EQ(stock(kAccessory), before - 1);
  }
}

TEST_P(TillsOnServerTest, ALineBrokenAtTheReturnsApprovalIsToldAsItEnded) {
  for (const auto when : {TcpProxy::Cut::Before, TcpProxy::Cut::AfterReply}) {
    const bool booked = when == TcpProxy::Cut::AfterReply;
    SCOPED_TRACE(booked);
    const double before = stock(kAccessory);
    ReturnTicket& r = openReturn();
    r.EntryBoxEnter("6900000000024");
    settleExactly();
    QString id;
    r.bookingHook = [&](db::Database&) {
      id = rt().TicketId;
      proxy->cutAt("COMMIT", when);
    };
    msgs.clear();
    EXPECT_EQ(r.Approve(), booked);
    EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), booked ? "T" : "F");
    EXPECT_DOUBLE_EQ(stock(kAccessory), booked ? before + 1 : before);
    if (booked) {
      EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
      continue;
    }
    EXPECT_EQ(msgs.texts(), QStringList{"审核失败！原因：与数据库的连接中断了，本单没有审核，可以重新审核！"});
    r.bookingHook = {};
    msgs.clear();
    EXPECT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "T");
    EXPECT_DOUBLE_EQ(stock(kAccessory), before + 1);
  }
}

// The line breaks at each statement of a finalize in turn, before the statement reached the
// server or after the server answered it: the cashier reads the program's own words, which say
// what the database holds; a ticket left unsaved draws its number again (the number it showed
// was taken by another till of the cashier meanwhile), and the next finalize books it once.
TEST_P(TillsOnServerTest, ALineBrokenAtAnyStatementOfTheFinalizeIsToldAsTheDatabaseHoldsIt) {
  auto other = testDb().connect();  // another till of the same cashier
  const auto takeNumber = [&](const QString& shown) {
    QString n = shown;
    db::Database::Transaction tx(*other);
    SaveDocumentNumber("XSD", n, *other);
    other->exec("insert into XSD_ZB (ID,ZDR,BMBM,DWBM,SH,BZ) values (?,?,?,?,?,?)",
                {n, "张收银", "0101", "0001", "T", "另一收银台"});
    tx.commit();
  };
  const QString notSaved = "保存失败！原因：与数据库的连接中断了，本单没有保存，可以重新保存！";
  const QString notBooked = "落单失败！原因：与数据库的连接中断了，本单没有落单，可以重新落单！";
  const QString nextNotOpened = "本单已经落单成功，新单据没有打开！原因：与数据库的连接中断了";
  int cuts = 0;
  for (const auto when : {TcpProxy::Cut::Before, TcpProxy::Cut::AfterReply}) {
    for (int n = 0; n < 200; ++n) {
      const QString mark = QStringLiteral("CUT%1-%2").arg(int(when)).arg(n);
      SCOPED_TRACE(mark.toStdString());
      SalesTicket& tk = open();
      tk.entry().EntryBoxEnter("6900000000024");
      tk.setHeaderValue("BZ", mark);
      takeNumber(tk.TicketId);
      const double before = stock(kAccessory);
      msgs.clear();
      proxy->cutAtMessage(n, when);
      const bool finalized = tk.saving().Finalize(true);
      const QString told = msgs.texts().join("\n");
      if (!proxy->cutDone()) {
        // Past the finalize's last statement: nothing broke.
        EXPECT_TRUE(finalized) << told.toStdString();
        EXPECT_EQ(told, "");
        break;
      }
      ++cuts;
      const auto stored = [&] { return db().query("select ID,SH from XSD_ZB where BZ=?", {mark}); };
      const db::Rows h = stored();
      ASSERT_LE(h.size(), 1);
      if (finalized) {
        // Booked, the commit's answer lost or not: told as any sale (at most that the next
        // ticket did not open).
        ASSERT_EQ(h.size(), 1);
        EXPECT_EQ(h.text(0, "SH"), "T");
        EXPECT_DOUBLE_EQ(stock(kAccessory), before - 1);
        EXPECT_TRUE(told.isEmpty() || told == nextNotOpened) << told.toStdString();
        continue;
      }
      EXPECT_DOUBLE_EQ(stock(kAccessory), before);
      if (h.empty()) {
        EXPECT_TRUE(told == notSaved || told == notBooked) << told.toStdString();
        // The number it showed is the other till's: it drew a free one.
        EXPECT_TRUE(tk.IsNewTicket);
        QString fresh;
        ASSERT_TRUE(NewDocumentNumber("XSD", fresh));
        EXPECT_EQ(tk.TicketId, fresh);
      } else {
        EXPECT_EQ(told, notBooked);
        EXPECT_EQ(h.text(0, "SH"), "F");
        EXPECT_EQ(tk.TicketId, h.text(0, "ID"));
      }
      msgs.clear();
      EXPECT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
      const db::Rows again = stored();
      ASSERT_EQ(again.size(), 1);
      EXPECT_EQ(again.text(0, "SH"), "T");
      EXPECT_EQ(storedText("select BZ from XSD_ZB where ID=?", {again.text(0, "ID")}), mark);
      EXPECT_DOUBLE_EQ(stock(kAccessory), before - 1);
    }
  }
  EXPECT_GT(cuts, 20);  // every statement of the save and the booking, twice
}

// The line breaks at each message of the manager's price sign-off in turn (the ticket's save
// before it, the dialog's reading, its confirmation, the ticket read again after it), before the
// message reached the server or after the server answered it: the cashier reads the program's
// words; the ticket shows the prices the database holds, or, when it could not be read again, is
// left held to be retrieved with them; a sign-off that was not stored is stored by doing it again.
TEST_P(TillsOnServerTest, ALineBrokenAtAnyMessageOfThePriceSignOffIsToldAsTheDatabaseHoldsIt) {
  ui.signOff = [](const QString& id) {
    // The dialog: its reading is guarded as the form guards it.
    PriceSignOff s(id);
    if (!RunGuarded(nullptr, [&] { s.Open(); })) return;
    s.lines().setText(0, "ZK", "50");
    s.SetSignerCode("0002");
    s.Confirm("5678", nullptr);
  };
  const QStringList notSigned = {"保存失败！原因：与数据库的连接中断了，本单没有保存，可以重新保存！",
                                 "与数据库的连接中断了，刚才的操作没有完成，请重新操作！"};
  const QString leftHeld = "本单没有重新读取！原因：与数据库的连接中断了，本单已经挂单保存，请提单后继续！";
  QString id;
  double full = 0, half = 0;
  const int cuts = test::CutAtEachMessage(
      *proxy,
      [&] {
        SalesTicket& tk = open();
        tk.entry().EntryBoxEnter("6900000000024");
        ASSERT_TRUE(tk.saving().SaveTicket(false));
        id = tk.TicketId;
        full = lines().number(0, "JE");
        half = lines().number(0, "YJ") / 2;  // the sign-off's discount goes on the original price
        msgs.clear();
      },
      [&] { return t().RunAction(action::PriceSignOff); },
      [&](const test::MessageCut&, bool) {
        const auto signedOff = [&] { return storedText("select QDR from XSD_ZB where ID=?", {id}) == "李店长"; };
        const QString told = msgs.texts().join("\n");
        if (!signedOff()) {
          EXPECT_DOUBLE_EQ(stored("select JE from XSD_MX where ID=?", {id}), full);
          EXPECT_TRUE(notSigned.contains(told)) << told.toStdString();
          EXPECT_EQ(t().TicketId, id);
          EXPECT_DOUBLE_EQ(lines().number(0, "JE"), full);
          msgs.clear();
          t().RunAction(action::PriceSignOff);
          EXPECT_EQ(msgs.texts(), QStringList());
          ASSERT_TRUE(signedOff());
        } else if (told == leftHeld) {
          EXPECT_NE(t().TicketId, id);  // the next ticket
          t().OpenNumber(id);
        } else {
          EXPECT_EQ(told, "");
        }
        EXPECT_DOUBLE_EQ(stored("select JE from XSD_MX where ID=?", {id}), half);
        EXPECT_EQ(t().TicketId, id);
        EXPECT_DOUBLE_EQ(lines().number(0, "JE"), half);
        EXPECT_DOUBLE_EQ(head("YJS"), half);
        EXPECT_EQ(headText("QDR"), "李店长");
      });
  EXPECT_GT(cuts, 10);
}

// A till frozen in the middle of booking a cash sale (its transaction open, its locks held) stops
// no other till: their cash sales of other goods finish, though every cash sale goes to the one
// walk-in customer; a sale that needs the frozen till's stock row ends within the lock time-out
// with the plain message, stays saved, and is booked once the frozen till has gone on.
TEST_P(TillsOnServerTest, AFrozenTillStopsNoOtherTillsCashSales) {
  db::ConnectParams p = testDb().params();
  p.lockTimeoutMs = 200;
  ASSERT_TRUE(db().open(p));
  // The frozen till's ticket: the accessory, in cash, to the walk-in customer.
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  ASSERT_EQ(headText("DWBM"), "0001");
  ASSERT_TRUE(tk.saving().CheckHeader() && tk.saving().CheckLines() && tk.saving().Settle());
  ASSERT_TRUE(tk.saving().SaveTicket(true));
  const SaleBooking frozen = tk.saving().Booking();
  ASSERT_EQ(frozen.unsettled, 0);
  const double accessory = stock(kAccessory), speaker = stock(kSpeaker);
  std::promise<void> holding, thaw;
  std::shared_future<void> thawed = thaw.get_future().share();
  std::string frozenError;
  std::thread frozenTill([&] {
    bool held = false;
    try {
      auto d = testDb().connect();
      BookSale(*d, frozen, [&](db::Database&) {
        if (!std::exchange(held, true)) holding.set_value();
        thawed.wait();
      });
    } catch (const std::exception& e) {
      frozenError = e.what();
      if (!held) holding.set_value();
    }
  });
  holding.get_future().wait();
  ASSERT_EQ(frozenError, "");
  // The walk-in customer's row is not the frozen till's.
  EXPECT_NO_THROW(db().query("select BM from BM_WLDW where BM='0001' for update nowait"));
  // Other tills' cash sales of other goods finish.
  for (int i = 0; i < 2; ++i) {
    open();
    t().entry().EntryBoxEnter("6900000000062");
    msgs.clear();
    EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(msgs.shown.size(), 0u);
  }
  EXPECT_DOUBLE_EQ(stock(kSpeaker), speaker - 2);
  // A sale of the goods the frozen till holds ends after the bounded wait, with the plain words.
  open();
  t().entry().EntryBoxEnter("6900000000024");
  msgs.clear();
  EXPECT_FALSE(t().saving().Finalize(true));
  EXPECT_EQ(msgs.texts(), QStringList{"落单失败！原因：其他收银台正占用本次要修改的数据，请稍后再试！"});
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {t().TicketId}), "F");
  // The frozen till goes on; then the waiting sale is booked too.
  thaw.set_value();
  frozenTill.join();
  EXPECT_EQ(frozenError, "");
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {frozen.ticketId}), "T");
  msgs.clear();
  EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stock(kAccessory), accessory - 2);
}

// Two tills sell the accessory and the speaker, one in that order and one in the other, round
// after round at the same moment: every sale gets through, the stock rows being taken in one
// order whatever the order of the lines.
TEST_P(TillsOnServerTest, TwoTillsSellingTheSameGoodsInTheOtherOrderBothGetThrough) {
  open();
  t().entry().EntryBoxEnter("6900000000024");
  t().entry().EntryBoxEnter("6900000000062");
  ASSERT_TRUE(t().saving().CheckHeader() && t().saving().CheckLines());
  const SaleBooking ab = t().saving().Booking();  // the lines' moves: speaker, then accessory
  ASSERT_EQ(ab.lines.size(), 2u);
  SaleBooking ba = ab;
  std::reverse(ba.lines.begin(), ba.lines.end());

  // First the moment itself: a till holding the accessory's row while the other till, moving the
  // speaker first, waits. It waits for the accessory and holds nothing, so the first till takes
  // the speaker's row at once.
  {
    SaleBooking probe = ab;
    probe.ticketId = "NOTICKET";  // moves the stock; its audit finds no ticket and rolls all back
    std::string error;
    db::Database::Transaction tx(db());
    db().query("select KCSL from KC_KCDTB where BMBM='0101' and SPBM=? for update", {kAccessory});
    std::thread second([&] {
      try {
        auto d = testDb().connect();
        BookSale(*d, probe);
      } catch (const db::DbError& e) {
        error = e.text().toStdString();
      }
    });
    const bool waits = testDb().waitForLockWaiter();
    EXPECT_TRUE(waits);
    if (waits) {
      EXPECT_NO_THROW(db().query("select KCSL from KC_KCDTB where BMBM='0101' and SPBM=? for update nowait", {kSpeaker}));
    }
    tx.rollback();
    second.join();
    EXPECT_EQ(error, "当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
  }

  // Then round after round: tickets saved by each till, booked in lockstep.
  constexpr int kRounds = 8;
  const double accessory = stock(kAccessory), speaker = stock(kSpeaker);
  std::vector<SaleBooking> bookings;
  for (int i = 0; i < 2 * kRounds; ++i) {
    open();
    t().entry().EntryBoxEnter(i % 2 ? "6900000000024" : "6900000000062");
    t().entry().EntryBoxEnter(i % 2 ? "6900000000062" : "6900000000024");
    ASSERT_TRUE(t().saving().CheckHeader() && t().saving().CheckLines());
    ASSERT_TRUE(t().saving().SaveTicket(true));
    bookings.push_back(t().saving().Booking());
  }
  std::barrier together(2);
  std::atomic<int> booked{0};
  std::vector<std::string> errors(2);
  const auto till = [&](int which) {
    try {
      auto d = testDb().connect();
      for (int round = 0; round < kRounds; ++round) {
        together.arrive_and_wait();
        BookSale(*d, bookings[size_t(2 * round + which)]);
        ++booked;
      }
    } catch (const std::exception& e) {
      errors[size_t(which)] = e.what();
      together.arrive_and_drop();
    }
  };
  std::thread a(till, 0), b(till, 1);
  a.join();
  b.join();
  EXPECT_EQ(errors, std::vector<std::string>(2));
  EXPECT_EQ(booked.load(), 2 * kRounds);
  EXPECT_DOUBLE_EQ(stock(kAccessory), accessory - 2 * kRounds);
  EXPECT_DOUBLE_EQ(stock(kSpeaker), speaker - 2 * kRounds);
}

// Four tills of one cashier (four processes, as in a shop) sell and take returns round after
// round: each ticket holds its own lines and settlement, no number is booked twice, and the stock
// is what the booked lines say.
TEST_P(TillsOnServerTest, FourTillsOfOneCashierEachBookOnlyTheirOwnTickets) {
  constexpr int kTills = 4, kRounds = 25;
  db().exec("update KC_KCDTB set KCSL=10000,KCJE=80000,CBJJ=8 where BMBM='0101' and SPBM in (?,?)", {kAccessory, kSpeaker});
  std::vector<std::unique_ptr<QProcess>> tills;
  for (int i = 1; i <= kTills; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(TILL_TEST_WORKER));
    p->setArguments({testDb().params().database, QString::number(i), QString::number(kRounds)});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    tills.push_back(std::move(p));
  }
  // What each till says it booked, by kind: the number and the mark of its ticket.
  std::map<QString, std::multimap<QString, QString>> booked;
  QStringList messages;
  for (auto& p : tills) {
    ASSERT_TRUE(p->waitForFinished(240000)) << "a till did not finish";
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList out = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(out.value(out.size() - 1), "DONE");
    for (const QString& line : out) {
      const QStringList f = line.split(u' ');
      if (f[0] == u"XSD" || f[0] == u"XTD") booked[f[0]].emplace(f.value(1), f.value(2));
      else if (f[0] == u"MSG") messages << line;
    }
  }
  EXPECT_EQ(messages, QStringList());

  const struct Kind {
    const char* kind;
    int tickets;
    double sign;  // what a line does to the stock
  } kinds[] = {{"XSD", kTills * kRounds, -1}, {"XTD", kTills * ((kRounds + 1) / 2), 1}};
  std::map<QString, double> moved;  // goods code -> stock moved by the booked lines
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    const QString kind = QString::fromLatin1(k.kind);
    const auto& mine = booked[kind];
    EXPECT_EQ(int(mine.size()), k.tickets);
    // Every number once, and stored with the mark of the ticket the till booked under it.
    std::set<QString> numbers;
    for (const auto& [id, m] : mine) {
      EXPECT_TRUE(numbers.insert(id).second) << "booked twice: " << id.toStdString();
      const db::Rows h = db().query("select BZ,SH from " + kind + "_ZB where ID=?", {id});
      ASSERT_EQ(h.size(), 1) << id.toStdString();
      EXPECT_EQ(h.text(0, "BZ"), m) << id.toStdString();
      EXPECT_EQ(h.text(0, "SH"), "T") << id.toStdString();
    }
    // Every ticket of the tills: audited, with exactly its own lines and its settlement.
    const db::Rows headers = db().query("select ID,BZ,SH from " + kind + "_ZB where BZ like 'T%' order by ID");
    EXPECT_EQ(headers.size(), k.tickets);
    for (int r = 0; r < headers.size(); ++r) {
      const QString id = headers.text(r, "ID"), m = headers.text(r, "BZ");
      SCOPED_TRACE(id.toStdString() + " " + m.toStdString());
      EXPECT_EQ(headers.text(r, "SH"), "T");
      const db::Rows l = db().query("select PZMC from " + kind + "_MX where ID=? order by XH", {id});
      QStringList want, have;
      for (int n = 0; n < m.section(u'N', 1).toInt(); ++n) want << m + QStringLiteral("L%1").arg(n);
      for (int n = 0; n < l.size(); ++n) have << l.text(n, "PZMC");
      EXPECT_EQ(have, want);
      EXPECT_GE(db().scalar("select count(*) from " + kind + "_JS where ID=?", {id}).toInt(), 1);
    }
    EXPECT_EQ(db().scalar("select count(*) from " + kind + "_MX m where not exists (select 1 from " + kind +
                          "_ZB h where h.ID=m.ID)")
                  .toInt(),
              0);
    const db::Rows sums = db().query("select m.SPBM,sum(m.SL) as SL from " + kind + "_MX m join " + kind +
                                     "_ZB h on h.ID=m.ID where h.SH='T' and h.BZ like 'T%' group by m.SPBM");
    for (int r = 0; r < sums.size(); ++r) moved[sums.text(r, "SPBM")] += k.sign * sums.number(r, "SL");
  }
  EXPECT_DOUBLE_EQ(stock(kAccessory), 10000 + moved[kAccessory]);
  EXPECT_DOUBLE_EQ(stock(kSpeaker), 10000 + moved[kSpeaker]);
  EXPECT_DOUBLE_EQ(moved[kAccessory], -kTills * kRounds + kTills * ((kRounds + 1) / 2));
}

INSTANTIATE_TEST_SUITE_P(Engines, TillsOnServerTest, testing::Values(db::Engine::PostgreSQL), till::test::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, TillsTogetherTest, TILL_ENGINES);

}  // namespace
