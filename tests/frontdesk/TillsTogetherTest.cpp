// Several tills on one database: a drawn number is only a proposal (a new ticket reads nothing
// stored under it); the cashier is told what the database holds, in the program's words, when the
// line breaks at any statement of a finalize or while a return is being booked, or goes silent; a
// till frozen in its booking stops no other till's cash sales, one stuck in a first save no other
// till of its login, and a sale waiting for its member holds no stock; two tills selling the same
// goods in the other order both get through; goods deleted or renamed meanwhile are not booked;
// and the next ticket failing to open after a booked sale is not shown as a failed sale.

#include "admin/headoffice/HeadOfficeExchange.h"
#include "core/SecretStore.h"
#include "core/db/Dialect.h"
#include "core/keys/DocumentKeys.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/Codes.h"
#include "core/rules/DocNumbers.h"
#include "frontdesk/checkout/PriceSignOff.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/TcpProxy.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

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

// A till frozen in the middle of booking a sale on a connection of its own: its transaction open
// just before the commit, its locks held, until thaw(). `error` holds what stopped it earlier.
class FrozenBooking {
 public:
  FrozenBooking(const till::test::TestDatabase& server, const SaleBooking& booking)
      : thawed_(thaw_.get_future().share()) {
    till_ = std::thread([this, &server, booking] {
      bool held = false;
      try {
        auto d = server.connect();
        BookSale(*d, booking, [&](db::Database&) {
          if (!std::exchange(held, true)) holding_.set_value();
          thawed_.wait();
        });
      } catch (const std::exception& e) {
        error = e.what();
        if (!held) holding_.set_value();
      }
    });
    holding_.get_future().wait();
  }
  ~FrozenBooking() {
    if (till_.joinable()) thaw();
  }
  void thaw() {
    thaw_.set_value();
    till_.join();
  }
  std::string error;

 private:
  std::promise<void> holding_, thaw_;
  std::shared_future<void> thawed_;
  std::thread till_;
};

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

  // Cash sales of one speaker each, every one finalized without a word.
  void sellSpeakersInCash(int sales) {
    for (int i = 0; i < sales; ++i) {
      open();
      t().entry().EntryBoxEnter("6900000000062");
      msgs.clear();
      EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
      EXPECT_EQ(msgs.shown.size(), 0u);
    }
  }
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

// A goods item deleted or renamed on another till while a ticket holds it: the finalize and the
// return's approval refuse, naming the line, and book nothing.
TEST_P(TillsTogetherTest, GoodsDeletedOrRenamedMeanwhileAreNotBooked) {
  const QStringList cols = db().columnNames("BM_SP");
  const db::Rows speaker = db().query("select * from BM_SP where BM=?", {kSpeaker});
  const auto putBack = [&] {
    db().exec("delete from BM_SP where BM in (?,?)", {kSpeaker, "0601009"});
    QVariantList row;
    for (const QString& c : cols) row << speaker.value(0, c);
    db().exec("insert into BM_SP (" + cols.join(',') + ") values (" + QStringList(cols.size(), "?").join(',') + ")", row);
  };
  const struct {
    const char* what;
    const char* change;
  } changes[] = {{"deleted", "delete from BM_SP where BM=?"}, {"renamed", "update BM_SP set BM='0601009' where BM=?"}};
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const double before = stock(kSpeaker);
    open();
    t().entry().EntryBoxEnter("6900000000024");
    t().entry().EntryBoxEnter("6900000000062");
    db().exec(c.change, {kSpeaker});
    msgs.clear();
    EXPECT_FALSE(t().saving().Finalize(true));
    EXPECT_EQ(msgs.texts(), QStringList{"落单失败！原因：第2行的商品[0601001]已不存在（已被删除或修改了编码），不能落单！"});
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {t().TicketId}), "F");
    EXPECT_DOUBLE_EQ(stock(kSpeaker), before);
    putBack();

    ReturnTicket& r = openReturn();
    r.EntryBoxEnter("6900000000062");
    settleExactly();
    db().exec(c.change, {kSpeaker});
    msgs.clear();
    EXPECT_FALSE(r.Approve());
    EXPECT_EQ(msgs.texts(), QStringList{"审核失败！原因：第1行的商品[0601001]已不存在（已被删除或修改了编码），不能审核！"});
    EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {rt().TicketId}), "F");
    EXPECT_DOUBLE_EQ(stock(kSpeaker), before);
    putBack();
  }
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

  // Other tills of the cashier, each a process of its own selling and taking returns, `rounds`
  // each (tests/workers/TillWorker.cpp), straight to the server: what they booked, by kind (the
  // number and the mark of each ticket), and every message they showed.
  struct TillsBooked {
    std::map<QString, std::multimap<QString, QString>> booked;
    QStringList messages;
    size_t count(const char* kind) { return booked[QString::fromLatin1(kind)].size(); }
  };
  using Tills = std::vector<std::unique_ptr<QProcess>>;
  TillsBooked runTills(int tills, int rounds) { return tillsDone(startTills(tills, rounds)); }
  Tills startTills(int tills, int rounds) {
    Tills running;
    for (int i = 1; i <= tills; ++i) {
      auto p = std::make_unique<QProcess>();
      p->setProgram(QStringLiteral(TILL_TEST_WORKER));
      p->setArguments({testDb().params().database, QString::number(i), QString::number(rounds)});
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->start();
      running.push_back(std::move(p));
    }
    return running;
  }
  TillsBooked tillsDone(const Tills& running) {
    TillsBooked out;
    for (auto& p : running) {
      if (p->state() != QProcess::NotRunning) EXPECT_TRUE(p->waitForFinished(240000)) << "a till did not finish";
      EXPECT_EQ(p->exitCode(), 0);
      const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
      EXPECT_EQ(lines.value(lines.size() - 1), "DONE");
      for (const QString& line : lines) {
        const QStringList f = line.split(u' ');
        if (f[0] == u"XSD" || f[0] == u"XTD") out.booked[f[0]].emplace(f.value(1), f.value(2));
        else if (f[0] == u"MSG") out.messages << line;
      }
    }
    return out;
  }
  // Waits (at most ten seconds) until the server has ended its session `pid`.
  bool sessionEnded(const QString& pid) {
    auto watch = testDb().connect();
    QElapsedTimer t;
    t.start();
    while (watch->scalar("select count(*) from pg_stat_activity where pid=CAST(? AS integer)", {pid}).toInt() > 0) {
      if (t.elapsed() > 10000) return false;
      QThread::msleep(20);
    }
    return true;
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
// what the database holds; a ticket left unsaved shows a free number (the one its claim took past
// the number another till of the cashier took meanwhile, or one drawn again when the claim itself
// broke), and the next finalize books it once.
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
        // The number it showed first is the other till's: it shows a free one.
        EXPECT_TRUE(tk.IsNewTicket);
        EXPECT_TRUE(db().query("select ID from XSD_ZB where ID=?", {tk.TicketId}).empty()) << tk.TicketId.toStdString();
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
  FrozenBooking frozenTill(testDb(), frozen);
  ASSERT_EQ(frozenTill.error, "");
  // The walk-in customer's row is not the frozen till's.
  EXPECT_NO_THROW(db().query("select BM from BM_WLDW where BM='0001' for update nowait"));
  // Other tills' cash sales of other goods finish.
  sellSpeakersInCash(2);
  EXPECT_DOUBLE_EQ(stock(kSpeaker), speaker - 2);
  // A sale of the goods the frozen till holds ends after the bounded wait, with the plain words.
  open();
  t().entry().EntryBoxEnter("6900000000024");
  msgs.clear();
  EXPECT_FALSE(t().saving().Finalize(true));
  EXPECT_EQ(msgs.texts(), QStringList{"落单失败！原因：其他收银台正占用本次要修改的数据，请稍后再试！"});
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {t().TicketId}), "F");
  // The frozen till goes on; then the waiting sale is booked too.
  frozenTill.thaw();
  EXPECT_EQ(frozenTill.error, "");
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
  ASSERT_TRUE(t().saving().CheckHeader() && t().saving().CheckLines() && t().saving().SaveTicket(true));
  const SaleBooking ab = t().saving().Booking();  // the lines' moves: speaker, then accessory
  ASSERT_EQ(ab.lines.size(), 2u);
  SaleBooking ba = ab;
  std::reverse(ba.lines.begin(), ba.lines.end());

  // First the moment itself: a till holding the accessory's row while the other till, moving the
  // speaker first, waits. It waits for the accessory and holds nothing, so the first till takes
  // the speaker's row at once.
  {
    const SaleBooking& probe = ab;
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
    EXPECT_EQ(error, "");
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
  // What each till says it booked, by kind: the number and the mark of its ticket.
  TillsBooked tills = runTills(kTills, kRounds);
  auto& booked = tills.booked;
  EXPECT_EQ(tills.messages, QStringList());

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

// Two tills sell and take back goods while the head office's goods come down again and again,
// every name changed each time and with goods the shop lacks: every booking gets through, none is
// told its goods are gone.
TEST_P(TillsOnServerTest, TillsSellWhileTheHeadOfficesGoodsComeDown) {
  constexpr int kTills = 2, kRounds = 12;
  db().exec("update KC_KCDTB set KCSL=10000,KCJE=80000,CBJJ=8 where BMBM='0101' and SPBM in (?,?)", {kAccessory, kSpeaker});
  test::TestDatabase headOffice(db::Engine::PostgreSQL, test::TestDatabase::Content::Demo);
  ASSERT_TRUE(headOffice.ok()) << headOffice.error();
  auto ho = headOffice.connect();
  ho->exec("insert into BM_SP (BM,MC,QY_FLAG) select 'HO'||lpad(CAST(g AS text),5,'0'),'总店商品','T' "
           "from generate_series(1,3000) g");
  const db::ConnectParams& p = headOffice.params();
  IniFile& ini = *app().DefaultIni;
  ini.writeString("JK", "Server", p.host + u',' + QString::number(p.port));
  ini.writeString("JK", "User", p.user);
  ini.writeString("JK", "Password", SecretStore::instance().protect(p.password));
  ini.writeString("JK", "Dbname", p.database);
  app().login.LoginName = "admin";
  const int goods = ho->scalar("select count(*) from BM_SP").toInt();

  const Tills tills = startTills(kTills, kRounds);
  int downloads = 0;
  while (std::any_of(tills.begin(), tills.end(), [](const auto& t) { return t->state() != QProcess::NotRunning; })) {
    ho->exec("update BM_SP set MC=?||BM", {QString::number(downloads)});
    msgs.clear();
    admin::HeadOfficeExchange exchange;
    ASSERT_TRUE(exchange.Download({{"BM_SP", "商品", "00"}}, false)) << msgs.texts().join("\n").toStdString();
    ++downloads;
    QCoreApplication::processEvents();
  }
  TillsBooked booked = tillsDone(tills);
  EXPECT_EQ(booked.messages, QStringList());
  EXPECT_EQ(booked.count("XSD"), size_t(kTills * kRounds));
  EXPECT_EQ(booked.count("XTD"), size_t(kTills * ((kRounds + 1) / 2)));
  EXPECT_GE(downloads, 1);
  EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), goods);
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM=?", {kAccessory}).toString(), QString::number(downloads - 1) + kAccessory);
}

// A till stuck inside a new ticket's first save (its transaction open) stops no other till of
// its login: their tickets are numbered, saved and booked meanwhile, and the stuck ticket keeps its
// own number. When the server ends such a session after the idle bound (lowered here), the till
// is told so as it goes on; nothing of its ticket is stored, and it is booked under its number
// afterwards.
TEST_P(TillsOnServerTest, AStuckFirstSaveStopsNoOtherTillOfTheLogin) {
  db::ConnectParams p = db().params();
  p.idleInTransactionMs = 0;  // held for as long as the other tills take
  ASSERT_TRUE(db().open(p));
  SalesTicket& stuck = open();
  stuck.entry().EntryBoxEnter("6900000000024");
  TillsBooked others;
  stuck.saving().savingHook = [&](db::Database&) { others = runTills(2, 3); };
  EXPECT_TRUE(stuck.saving().SaveTicket(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(others.messages, QStringList());
  EXPECT_EQ(others.count("XSD"), 6u);
  EXPECT_EQ(others.count("XTD"), 4u);
  EXPECT_EQ(others.booked["XSD"].count(stuck.TicketId), 0u);
  EXPECT_EQ(storedText("select ZDR from XSD_ZB where ID=?", {stuck.TicketId}), "张收银");

  p.idleInTransactionMs = 300;
  ASSERT_TRUE(db().open(p));
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  const QString pid = db().scalar("select pg_backend_pid()").toString();
  bool ended = false;
  tk.saving().savingHook = [&](db::Database&) { ended = sessionEnded(pid); };
  msgs.clear();
  EXPECT_FALSE(tk.saving().SaveTicket(false));
  EXPECT_TRUE(ended);
  EXPECT_EQ(msgs.texts(), QStringList{"保存失败！原因：本次操作中途停顿太久，已被数据库中止，与数据库的连接中断了，本单没有保存，"
                                      "可以重新保存！"});
  const QString number = tk.TicketId;
  EXPECT_TRUE(db().query("select ID from XSD_ZB where ID=?", {number}).empty());
  tk.saving().savingHook = {};
  msgs.clear();
  EXPECT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {number}), "T");
}

// The line goes silent (nothing passes either way, nothing is closed): in a new ticket's first
// save while the other tills of the login sell, and at a finalize's commit before it reached the
// server or after the server answered it. The till waits no longer than its answer time-out
// (lowered here), then takes the line for broken: the outcome is looked up on a new connection
// and the cashier is told what the database holds. With every line silent, new ones too, the
// reconnect gives up within the connect time-out and the cashier is told to reconnect.
TEST_P(TillsOnServerTest, ASilentLinkLeavesNoCashierWithoutAnAnswer) {
  db::ConnectParams p = db().params();
  p.answerTimeoutMs = 600;
  p.connectTimeoutSec = 2;
  ASSERT_TRUE(db().open(p));
  const QString noAnswer = "数据库1秒没有应答，与数据库的连接中断了";
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  TillsBooked others;
  tk.saving().savingHook = [&](db::Database&) {
    proxy->silence();
    others = runTills(2, 2);
  };
  msgs.clear();
  EXPECT_FALSE(tk.saving().SaveTicket(false));
  EXPECT_EQ(msgs.texts(), QStringList{"保存失败！原因：" + noAnswer + "，本单没有保存，可以重新保存！"});
  EXPECT_EQ(others.messages, QStringList());
  EXPECT_EQ(others.count("XSD"), 4u);
  EXPECT_EQ(others.count("XTD"), 2u);
  EXPECT_TRUE(db().query("select ID from XSD_ZB where ID=?", {tk.TicketId}).empty());
  tk.saving().savingHook = {};

  for (const auto when : {TcpProxy::Cut::Before, TcpProxy::Cut::AfterReply}) {
    const bool booked = when == TcpProxy::Cut::AfterReply;
    SCOPED_TRACE(booked);
    const double before = stock(kAccessory);
    if (booked) {
      open();
      t().entry().EntryBoxEnter("6900000000024");
    }
    QString id;
    t().saving().bookingHook = [&](db::Database&) {
      id = t().TicketId;
      proxy->cutAt("COMMIT", when, 0, TcpProxy::Break::Silence);
    };
    msgs.clear();
    EXPECT_EQ(t().saving().Finalize(true), booked);
    EXPECT_EQ(msgs.texts(), booked ? QStringList() : QStringList{"落单失败！原因：" + noAnswer + "，本单没有落单，可以重新落单！"});
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), booked ? "T" : "F");
    EXPECT_DOUBLE_EQ(stock(kAccessory), booked ? before - 1 : before);
    t().saving().bookingHook = {};
    if (!booked) {
      EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
      EXPECT_DOUBLE_EQ(stock(kAccessory), before - 1);
    }
  }

  open();
  t().entry().EntryBoxEnter("6900000000024");
  proxy->silence(true);
  msgs.clear();
  EXPECT_FALSE(t().saving().Finalize(true));
  ASSERT_FALSE(msgs.texts().isEmpty());
  EXPECT_EQ(msgs.texts().last(), "落单失败！原因：" + noAnswer + "，本单没有落单，请重新连接数据库后再落单！");
  proxy->speak();
  ASSERT_TRUE(db().reopen());
  msgs.clear();
  EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
}

// Another program (the back office, or an upgrade from another till) adds columns to the tables
// this till's documents use, between one document and the next: the next sale and the next return
// are saved and booked as usual, and the cashier reads nothing of it.
TEST_P(TillsOnServerTest, ColumnsAddedByAnotherProgramBetweenTwoDocumentsAreNotSeen) {
  auto other = testDb().connect();
  const double before = stock(kAccessory);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    open();
    t().entry().EntryBoxEnter("6900000000024");
    msgs.clear();
    EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(msgs.texts(), QStringList());
    ReturnTicket& r = openReturn();
    r.EntryBoxEnter("6900000000024");
    settleExactly();
    msgs.clear();
    EXPECT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
    EXPECT_DOUBLE_EQ(stock(kAccessory), before);
    for (const char* table : {"XSD_ZB", "XSD_MX", "XSD_JS", "XTD_ZB", "XTD_MX", "XTD_JS", "BM_WLDW", "KC_KCDTB", "BM_SP"})
      other->exec(QStringLiteral("alter table %1 add EXTRA%2 integer").arg(QLatin1String(table)).arg(round));
  }
}

// A member's sale frozen before its commit holds its member's row. Another sale to that member
// waits for the row holding no stock, so the other tills' cash sales of the waiting sale's goods
// go on as without it; the waiting sale is booked once the frozen one has gone on.
TEST_P(TillsOnServerTest, ASaleWaitingForItsMemberHoldsNoStock) {
  const QString member = "3010001";
  ASSERT_EQ(stored("select DWLX from BM_WLDW where BM=?", {member}), 3);
  const auto memberSale = [&](const char* barcode) {
    open();
    t().entry().EntryBoxEnter(barcode);
    EXPECT_TRUE(t().saving().CheckHeader() && t().saving().CheckLines() && t().saving().Settle());
    EXPECT_TRUE(t().saving().SaveTicket(true));
    SaleBooking b = t().saving().Booking();
    b.customerCode = member;
    b.memberCustomer = true;
    return b;
  };
  const SaleBooking frozen = memberSale("6900000000024"), waiting = memberSale("6900000000062");
  const double speaker = stock(kSpeaker);
  const double spent = stored("select LJXF from BM_WLDW where BM=?", {member});
  FrozenBooking frozenTill(testDb(), frozen);
  ASSERT_EQ(frozenTill.error, "");
  std::string waitingError;
  std::thread waitingTill([&] {
    try {
      db::Database d;
      db::ConnectParams patient = testDb().params();
      patient.lockTimeoutMs = 0;  // it waits for the member as long as the frozen till holds it
      patient.answerTimeoutMs = 0;
      if (!d.open(patient)) throw db::DbError(db::DbError::Kind::Connect, "no connection");
      BookSale(d, waiting);
    } catch (const std::exception& e) {
      waitingError = e.what();
    }
  });
  const bool waits = testDb().waitForLockWaiter();
  EXPECT_TRUE(waits);
  // The waiting sale holds none of its stock: the speaker's row is free, and sells in cash.
  if (waits) {
    EXPECT_NO_THROW(db().query("select KCSL from KC_KCDTB where BMBM='0101' and SPBM=? for update nowait", {kSpeaker}));
  }
  sellSpeakersInCash(2);
  frozenTill.thaw();
  waitingTill.join();
  EXPECT_EQ(frozenTill.error, "");
  EXPECT_EQ(waitingError, "");
  for (const SaleBooking* b : {&frozen, &waiting})
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {b->ticketId}), "T");
  EXPECT_DOUBLE_EQ(stock(kSpeaker), speaker - 3);
  EXPECT_DOUBLE_EQ(stored("select LJXF from BM_WLDW where BM=?", {member}), spent + frozen.member.YJS + waiting.member.YJS);
}

// A rename of a goods code and a booking that uses it cannot both succeed: a booking holding the
// code makes the rename wait and then refuse it, the code being in use; a rename that got in
// first (its check before the ticket was stored, its commit after) makes the booking refuse,
// naming the line.
TEST_P(TillsOnServerTest, ARenameAndABookingOfTheCodeCannotBothSucceed) {
  // Fees of their own, used by nothing yet.
  const QStringList cols = db().columnNames("BM_SP");
  QStringList values = cols;
  values.replaceInStrings(QRegularExpression("^bm$", QRegularExpression::CaseInsensitiveOption), "CAST(? AS varchar(20))");
  const auto addFee = [&](const QString& code) {
    db().exec("insert into BM_SP (" + cols.join(',') + ") select " + values.join(',') + " from BM_SP where BM='0501001'",
              {code});
  };
  const QString fee = "0501099", later = "0501095";
  addFee(fee);
  addFee(later);
  // The goods picker's rename on another till: the row's code changed and saved with its check.
  const auto rename = [&](const QString& from, const QString& to) {
    return std::async(std::launch::async, [this, from, to] {
      try {
        auto d = testDb().connect();
        db::RowSet rows;
        rows.setTable("BM_SP");
        rows.open(*d, "select * from BM_SP where BM=?", {from});
        rows.setValue(0, "BM", to);
        db::Database::Transaction tx(*d);
        RefuseRemovedCodesInUse(rows, "BM_SP", *d);
        rows.applyUpdates(*d, {.inCallersTransaction = true});
        tx.commit();
        return QString();
      } catch (const db::DbError& e) {
        return e.text();
      }
    });
  };

  // The booking holds the code: the rename waits, then finds the code in use.
  open();
  t().entry().EntryBoxEnter(fee);
  ASSERT_EQ(lineText("SPBM", 0), fee);
  std::future<QString> refused;
  t().saving().bookingHook = [&](db::Database&) {
    refused = rename(fee, "0501098");
    EXPECT_TRUE(testDb().waitForLockWaiter());
  };
  EXPECT_TRUE(t().saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
  t().saving().bookingHook = {};
  EXPECT_EQ(refused.get().left(5), "该[商品]");
  EXPECT_EQ(stored("select count(*) from BM_SP where BM=?", {fee}), 1);

  // The rename checks while the first save is still open, and commits: the booking refuses.
  open();
  t().entry().EntryBoxEnter("6900000000024");
  t().entry().EntryBoxEnter(later);
  QString renamed = "?";
  t().saving().savingHook = [&](db::Database&) { renamed = rename(later, "0501096").get(); };
  msgs.clear();
  EXPECT_FALSE(t().saving().Finalize(true));
  EXPECT_EQ(renamed, "");
  EXPECT_EQ(msgs.texts(), QStringList{"落单失败！原因：第2行的商品[0501095]已不存在（已被删除或修改了编码），不能落单！"});
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {t().TicketId}), "F");
}

INSTANTIATE_TEST_SUITE_P(Engines, TillsOnServerTest, testing::Values(db::Engine::PostgreSQL), till::test::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, TillsTogetherTest, TILL_ENGINES);

}  // namespace
