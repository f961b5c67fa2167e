// Partner balances and member accounts on both engines: the net balance kept true, a sale with a
// level upgrade, a return, refused points and card payments that leave nothing written, the
// head-office mode, and two tills paying from one card at the same moment.

#include "core/db/Dialect.h"
#include "core/rules/Balances.h"
#include "tests/support/TestDb.h"

#include <atomic>
#include <thread>

using namespace till;
using till::test::DbTest;

namespace {

class BalancesTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().settings.PointsDecimals = 2;
  }

  double stored(const QString& code, const QString& column) {
    return db::toNumber(db().scalar("select " + column + " from BM_WLDW where BM=?", {code}));
  }

  // One finalized document as the tickets book it: the unsettled amount on the receivable, then
  // the member account, posted in one transaction.
  void book(db::Database& d, const QString& code, const MemberDocTotals& doc, MemberAccountMode mode,
            double unsettled = 0) {
    db::Database::Transaction tx(d);
    PartnerRow p(code);
    UpdatePartnerBalance(p, "YINSYE", mode != MemberAccountMode::Reverse, unsettled, false, d);
    UpdateMemberAccount(p, doc, mode, d);
    p.post(d);
    tx.commit();
  }
};

TEST_P(BalancesTest, PartnerBalanceKeepsTheNetBalanceTrue) {
  // Dealer 0002 starts with every balance 0.
  {
    db::Database::Transaction tx(db());
    PartnerRow p("0002");
    UpdatePartnerBalance(p, "YINSYE", true, 100.10, false);
    UpdatePartnerBalance(p, "YUSYE", true, 30.20, true);   // keep open: the first change stays
    UpdatePartnerBalance(p, "YUFYE", true, 5, true);
    UpdatePartnerBalance(p, "yinfye", true, 0.30, true);
    EXPECT_TRUE(p.editing());
    EXPECT_DOUBLE_EQ(p.number("WLYE"), 74.6);
    p.post();
    tx.commit();
  }
  EXPECT_DOUBLE_EQ(stored("0002", "YINSYE"), 100.1);
  EXPECT_DOUBLE_EQ(stored("0002", "YUSYE"), 30.2);
  EXPECT_DOUBLE_EQ(stored("0002", "WLYE"), 74.6);
  {
    db::Database::Transaction tx(db());
    PartnerRow p("0002");
    UpdatePartnerBalance(p, "YINSYE", false, 100.10, false);  // taken off again
    p.post();
    tx.commit();
  }
  EXPECT_DOUBLE_EQ(stored("0002", "YINSYE"), 0);
  EXPECT_DOUBLE_EQ(stored("0002", "WLYE"), -25.5);
}

TEST_P(BalancesTest, ZeroAmountReReadAndRefusedColumns) {
  db::Database::Transaction tx(db());
  PartnerRow p("0002");
  UpdatePartnerBalance(p, "YINSYE", true, 0, false);
  EXPECT_TRUE(p.hasRow());
  EXPECT_FALSE(p.editing());  // not even the edit state
  EXPECT_FALSE(p.modified());
  // Without keep-open the row is read again and pending edits go.
  UpdatePartnerBalance(p, "YINSYE", true, 10, false);
  UpdatePartnerBalance(p, "YUSYE", true, 0, false);
  EXPECT_FALSE(p.modified());
  EXPECT_DOUBLE_EQ(p.number("YINSYE"), 0);
  // A partner that does not exist: nothing happens.
  PartnerRow none("NOSUCH");
  UpdatePartnerBalance(none, "YINSYE", true, 10, false);
  EXPECT_FALSE(none.hasRow());
  EXPECT_FALSE(none.modified());
  for (const char* bad : {"WLYE", "MC", "YINSYE=0,MC", ""})
    EXPECT_THROW(UpdatePartnerBalance(p, bad, true, 1, false), db::DbError) << bad;
}

TEST_P(BalancesTest, PostingNeedsATransactionAndAnUnchangedRow) {
  PartnerRow p("0002");
  UpdatePartnerBalance(p, "YINSYE", true, 10, false);
  EXPECT_THROW(p.post(), db::DbError);  // outside a transaction
  EXPECT_DOUBLE_EQ(stored("0002", "YINSYE"), 0);
  // Another till books 5 meanwhile: the stale copy is refused rather than overwriting it.
  auto other = testDb().connect();
  other->exec("update BM_WLDW set YINSYE=YINSYE+5, WLYE=WLYE+5 where BM='0002'");
  {
    db::Database::Transaction tx(db());
    try {
      p.post();
      ADD_FAILURE() << "a stale copy was posted";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.kind(), db::DbError::Kind::Conflict);
      EXPECT_EQ(e.text(), QString("往来单位[0002]的余额已被其他用户修改，请重新操作！"));
    }
  }
  EXPECT_DOUBLE_EQ(stored("0002", "YINSYE"), 5);
  // Keep-open reads the current row under the lock and keeps the pending 10 on top of it.
  {
    db::Database::Transaction tx(db());
    UpdatePartnerBalance(p, "YUSYE", true, 1, true);
    EXPECT_DOUBLE_EQ(p.number("YINSYE"), 15);
    EXPECT_DOUBLE_EQ(p.number("WLYE"), 14);
    p.post();
    tx.commit();
  }
  EXPECT_DOUBLE_EQ(stored("0002", "YINSYE"), 15);
  EXPECT_DOUBLE_EQ(stored("0002", "WLYE"), 14);
}

TEST_P(BalancesTest, HeldReadWithAnotherRowsChangeInOneGo) {
  // The change's count comes back whether or not the partner exists, the partner's row as stored.
  struct Case {
    const char* name;
    QString partner;
    QString changed;  // whose remark the change sets
    int count;
    bool hasRow;
  } cases[] = {
      {"a partner and a change that writes", "0002", "0001", 1, true},
      {"a change that writes nothing", "0002", "none", 0, true},
      {"a partner that does not exist", "9999", "0001", 1, false},
  };
  db().exec("update BM_WLDW set YINSYE=7.5 where BM='0002'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      db::Database::Transaction tx(db());
      PartnerRow p(c.partner);
      EXPECT_EQ(p.openHeldWith(db(), "update BM_WLDW set BZ=? where BM=?", {QString(c.name), c.changed}), c.count);
      EXPECT_EQ(p.hasRow(), c.hasRow);
      EXPECT_TRUE(p.value("till_changed").isNull());
      if (c.hasRow) {
        EXPECT_EQ(p.text("BM"), c.partner);
        EXPECT_DOUBLE_EQ(p.number("YINSYE"), 7.5);
        UpdatePartnerBalance(p, "YINSYE", true, 1, true);
        p.post();
      }
      tx.commit();
    }
    if (c.count == 1) {
      EXPECT_EQ(db().scalar("select BZ from BM_WLDW where BM='0001'").toString(), c.name);
    }
    db().exec("update BM_WLDW set YINSYE=7.5 where BM='0002'");
  }
}

TEST_P(BalancesTest, SaleUpgradesTheLevel) {
  // Member 1001: LJJF 950, DXJF 0, SJ_FLAG on, level 01 (0–1000); level 02 is 1000 and up.
  db().exec("update BM_HYJB set JG='售价一' where BM='02'");
  struct Case { bool autoLevel; const char* level; const char* syjg; double zk; } cases[] = {
      {true, "02", "售价一", 95},
      {false, "01", "会员价", 98},
  };
  for (const Case& c : cases) {
    db().exec("update BM_WLDW set SJ_FLAG=?, LJJF=950, DXJF=0, SYJF=950, LJXF=3200, HYJB='01', SYJG='会员价', SYZK=98 where BM='1001'",
              {c.autoLevel ? "T" : "F"});
    book(db(), "1001", {300, 100, 0, 0}, MemberAccountMode::Sale, 300);
    const db::Rows r = db().query("select * from BM_WLDW where BM='1001'");
    EXPECT_DOUBLE_EQ(r.number(0, "LJJF"), 1050);
    EXPECT_DOUBLE_EQ(r.number(0, "SYJF"), 1050);
    EXPECT_DOUBLE_EQ(r.number(0, "LJXF"), 3500);
    EXPECT_EQ(r.dateTime(0, "ZJXFRQ").date(), QDate(2024, 6, 18));
    EXPECT_EQ(r.text(0, "HYJB"), QString(c.level));
    EXPECT_EQ(r.text(0, "SYJG"), QString(c.syjg));
    EXPECT_DOUBLE_EQ(r.number(0, "SYZK"), c.zk);
    // The unsettled 300 went on the receivable: 300 − 500 stored value.
    EXPECT_DOUBLE_EQ(r.number(0, "WLYE"), -200);
    db().exec("update BM_WLDW set YINSYE=0, WLYE=-500 where BM='1001'");
  }
}

TEST_P(BalancesTest, FiguresAreWrittenAsTheyAreRounded) {
  // Sums of two-decimal figures carry binary noise (1000 + 155.58 is 1155.5799999999999, 0.1 + 0.2
  // is 0.30000000000000004): what is written is the figure itself, on both engines, also for a
  // balance kept open across the member update, whose change is added to the row read again.
  db().exec("update BM_WLDW set LJJF=1000, DXJF=0, LJXF=3200, YINSYE=0.1 where BM='1001'");
  book(db(), "1001", {0.1 + 0.2, 155.58, 0, 0}, MemberAccountMode::Sale, 0.2);
  EXPECT_EQ(stored("1001", "LJJF"), 1155.58);
  EXPECT_EQ(stored("1001", "SYJF"), 1155.58);
  EXPECT_EQ(stored("1001", "LJXF"), 3200.3);
  EXPECT_EQ(stored("1001", "YINSYE"), 0.3);
}

TEST_P(BalancesTest, ReturnReversesTheSale) {
  db().exec("update BM_WLDW set SJ_FLAG='F' where BM='1001'");
  book(db(), "1001", {120, 12, 10, 50}, MemberAccountMode::Sale);
  EXPECT_DOUBLE_EQ(stored("1001", "CARD_YE"), 450);
  EXPECT_DOUBLE_EQ(stored("1001", "SYJF"), 952);
  book(db(), "1001", {120, 12, 10, 50}, MemberAccountMode::Reverse);
  const db::Rows r = db().query("select * from BM_WLDW where BM='1001'");
  EXPECT_DOUBLE_EQ(r.number(0, "LJXF"), 3200);
  EXPECT_DOUBLE_EQ(r.number(0, "LJJF"), 950);
  EXPECT_DOUBLE_EQ(r.number(0, "DXJF"), 0);
  EXPECT_DOUBLE_EQ(r.number(0, "SYJF"), 950);
  EXPECT_DOUBLE_EQ(r.number(0, "CARD_XF"), 0);
  EXPECT_DOUBLE_EQ(r.number(0, "CARD_YE"), 500);
  EXPECT_DOUBLE_EQ(r.number(0, "YUSYE"), 500);
  EXPECT_DOUBLE_EQ(r.number(0, "WLYE"), -500);
  EXPECT_EQ(r.dateTime(0, "ZJXFRQ").date(), QDate(2024, 6, 18));  // the sale's date stays
}

TEST_P(BalancesTest, RefusedUpdatesLeaveNothingWritten) {
  // Member 1001: 950 remaining points, 500 on the card; member 1002: 80 on the card.
  struct Case { const char* code; MemberDocTotals doc; MemberAccountMode mode; const char* message; } cases[] = {
      {"1001", {100, 5, 1000, 0}, MemberAccountMode::Sale, "陈会员(1001)没有足够的[剩余积分]兑现！"},
      {"1001", {100, 5, 1000, 0}, MemberAccountMode::HeadOffice, "陈会员(1001)没有足够的[剩余积分]兑现！"},
      {"1001", {600, 0, 0, 500.01}, MemberAccountMode::Sale, "陈会员(1001)的卡中没有足够的金额支付！"},
      {"1002", {100, 0, 0, 100}, MemberAccountMode::Sale, "林会员(1002)的卡中没有足够的金额支付！"},
  };
  const auto snapshot = [this] {
    QStringList out;
    const db::Rows r = db().query("select * from BM_WLDW order by BM");
    for (const QVariantList& row : r.data())
      for (const QVariant& v : row) out << v.toString();
    return out;
  };
  const QStringList start = snapshot();
  for (const Case& c : cases) {
    try {
      book(db(), c.code, c.doc, c.mode, 100);
      ADD_FAILURE() << c.message << " not raised";
    } catch (const MemberAccountError& e) {
      EXPECT_EQ(e.text(), QString(c.message));
    }
    EXPECT_EQ(snapshot(), start) << c.message;
  }
  // The copy that saw the refusal holds no pending change, so posting it cannot write a part.
  db::Database::Transaction tx(db());
  PartnerRow p("1002");
  UpdatePartnerBalance(p, "YINSYE", true, 100, false);
  EXPECT_THROW(UpdateMemberAccount(p, {100, 0, 0, 100}, 1), MemberAccountError);
  EXPECT_FALSE(p.modified());
  EXPECT_DOUBLE_EQ(p.number("CARD_YE"), 80);
}

TEST_P(BalancesTest, HeadOfficeModeLetsTheCardGoNegative) {
  book(db(), "1002", {100, 0, 0, 100}, MemberAccountMode::HeadOffice);
  EXPECT_DOUBLE_EQ(stored("1002", "CARD_YE"), -20);
  EXPECT_DOUBLE_EQ(stored("1002", "CARD_XF"), 320);
  EXPECT_DOUBLE_EQ(stored("1002", "YUSYE"), -20);
  EXPECT_DOUBLE_EQ(stored("1002", "WLYE"), 20);
  EXPECT_DOUBLE_EQ(stored("1002", "LJXF"), 12700);
}

TEST_P(BalancesTest, OnlyMembersHaveAnAccount) {
  db::Database::Transaction tx(db());
  PartnerRow p("0002");
  UpdateMemberAccount(p, {100, 10, 0, 50}, MemberAccountMode::Sale);
  EXPECT_TRUE(p.hasRow());
  EXPECT_FALSE(p.editing());
  EXPECT_FALSE(p.modified());
}

// Two tills pay from one card at the same moment. The first holds the member's row until it
// commits; the second waits for it, then sees what the first left.
TEST_P(BalancesTest, TwoTillsPayFromOneCard) {
  struct Case { double each; int successes; double left; } cases[] = {{60, 1, 40}, {30, 2, 40}};
  for (const Case& c : cases) {
    db().exec("update BM_WLDW set CARD_CZ=100, CARD_XF=0, CARD_YE=100, YUSYE=?, WLYE=? where BM='1001'",
              {100, -100});
    db().exec("update BM_WLDW set SJ_FLAG='F' where BM='1001'");
    const double startYusye = 100;
    const MemberDocTotals pay{c.each, 0, 0, c.each};
    std::atomic<int> ok{0};
    std::atomic<bool> secondDone{false};
    QString secondError;

    db::Database::Transaction tx(db());
    PartnerRow first("1001");
    UpdateMemberAccount(first, pay, MemberAccountMode::Sale);
    first.post();

    std::thread second([&] {
      try {
        auto d = testDb().connect();
        book(*d, "1001", pay, MemberAccountMode::Sale);
        ++ok;
      } catch (const MemberAccountError& e) {
        secondError = e.text();
      } catch (const db::DbError& e) {
        secondError = "unexpected: " + e.text();
      }
      secondDone = true;
    });

    if (engine() == db::Engine::PostgreSQL) {
      // Wait until the second till is blocked on the member's row, so both really overlap.
      EXPECT_TRUE(testDb().waitForLockWaiter()) << "the second till never waited";
      EXPECT_FALSE(secondDone.load());
    }
    tx.commit();
    ++ok;
    second.join();

    EXPECT_EQ(ok.load(), c.successes) << c.each << " " << secondError.toStdString();
    if (c.successes == 1) {
      EXPECT_EQ(secondError, QString("陈会员(1001)的卡中没有足够的金额支付！"));
    }
    EXPECT_DOUBLE_EQ(stored("1001", "CARD_YE"), c.left);
    EXPECT_DOUBLE_EQ(stored("1001", "CARD_XF"), 100 - c.left);
    EXPECT_DOUBLE_EQ(stored("1001", "YUSYE"), startYusye - (100 - c.left));
    EXPECT_DOUBLE_EQ(stored("1001", "WLYE"), -c.left);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, BalancesTest, TILL_ENGINES);

}  // namespace
