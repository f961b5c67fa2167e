// A customer's overdue receivables: which opening balances and sales tickets are listed, their
// order and totals, the first day they count from, and the demo dealer.

#include "core/AppState.h"
#include "frontdesk/sales/OverdueReceivables.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;
using till::test::DbTest;

namespace {

// The customer that most fixture rows belong to; D9 rows test that other customers are left out.
const char* const kCustomer = "C9";

// Parses the fixture's fixed date-time format; the texts hold only ASCII, so Latin-1 is enough.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss"); }

// One row of the fixture; ZY names it, and `listed` says whether it is overdue on 2024-03-05.
struct Item {
  bool opening;         // an opening-balance line (else a sales ticket)
  const char* id;
  const char* docDate;  // RQ of the header
  const char* audited;  // SH of the header
  const char* customer;
  const char* kind;     // KXLX of an opening line
  // Written to YJS, EJS and WJS; the unsettled amount is what the totals and the listing use.
  double due, settled, unsettled;
  const char* dueDate;  // JSQZ / SKQZ; null: none
  // Also stored as ZY on each row, which is how listed() names the rows.
  const char* zy;
};

// With business date 2024-03-05, only the five items in ListsTheOverdueItemsInOrder are listed. A
// due date at 23:30 on that day still counts; the next day does not. Rows that are settled,
// payable, unaudited, held, of customer D9, without a due date, or dated at or before the first
// day are left out. S7 at exactly 2024-01-01 00:00:00 is out, while S8 one second later is in.
const Item kItems[] = {
    {true, "Q1", "2024-01-01 00:00:00", "T", kCustomer, "应收账款", 500, 200, 300, "2024-02-01 00:00:00", "opening past due"},
    {true, "Q1", "2024-01-01 00:00:00", "T", kCustomer, "应收账款", 80, 80, 0, "2024-02-01 00:00:00", "opening settled"},
    {true, "Q1", "2024-01-01 00:00:00", "T", kCustomer, "应付账款", 50, 0, 50, "2024-02-01 00:00:00", "opening payable"},
    {true, "Q1", "2024-01-01 00:00:00", "T", kCustomer, "应收账款", 70, 0, 70, "2024-03-05 23:30:00", "opening due today"},
    {true, "Q1", "2024-01-01 00:00:00", "T", kCustomer, "应收账款", 60, 0, 60, "2024-03-06 00:00:00", "opening due tomorrow"},
    {true, "Q1", "2024-01-01 00:00:00", "T", "D9", "应收账款", 40, 0, 40, "2024-02-01 00:00:00", "opening other customer"},
    {true, "Q0", "2023-12-31 10:00:00", "T", kCustomer, "应收账款", 30, 0, 30, "2024-01-10 00:00:00", "opening last year"},
    {true, "QN", "2024-02-01 00:00:00", "F", kCustomer, "应收账款", 20, 0, 20, "2024-02-10 00:00:00", "opening not audited"},
    {false, "S1", "2024-02-10 11:00:00", "T", kCustomer, nullptr, 500, 100, 400, "2024-03-01 00:00:00", "sale past due"},
    {false, "S2", "2024-01-15 09:00:00", "T", kCustomer, nullptr, 50, 0, 50, "2024-03-05 18:00:00", "sale due today"},
    {false, "S3", "2024-02-20 09:00:00", "T", kCustomer, nullptr, 90, 0, 90, "2024-03-06 00:00:00", "sale not yet due"},
    {false, "S4", "2024-01-20 09:00:00", "T", kCustomer, nullptr, 90, 90, 0, "2024-02-20 00:00:00", "sale settled"},
    {false, "S5", "2024-01-20 09:00:00", "F", kCustomer, nullptr, 90, 0, 90, "2024-02-20 00:00:00", "sale held"},
    {false, "S6", "2024-01-20 09:00:00", "T", "D9", nullptr, 90, 0, 90, "2024-02-20 00:00:00", "sale other customer"},
    {false, "S7", "2024-01-01 00:00:00", "T", kCustomer, nullptr, 11, 0, 11, "2024-01-31 00:00:00", "sale at the first moment"},
    {false, "S8", "2024-01-01 00:00:01", "T", kCustomer, nullptr, 12, 0, 12, "2024-01-31 00:00:00", "sale after the first moment"},
    {false, "S9", "2024-01-20 09:00:00", "T", kCustomer, nullptr, 90, 0, 90, nullptr, "sale without due date"},
};

// Empties the three tables and loads kItems.
class OverdueReceivablesTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().BusinessDate = QDate(2024, 3, 5);
    // The tables are emptied so that only the fixture rows are there.
    for (const char* t : {"QCWLD_MX", "QCWLD_ZB", "XSD_ZB"}) db().exec(QString("delete from ") + t);
    // XH numbers the opening lines consecutively across all opening headers.
    int line = 0;
    for (const Item& i : kItems) {
      // A missing due date is bound as a null QVariant, so the column is NULL.
      const QVariant dueDate = i.dueDate ? QVariant(at(i.dueDate)) : QVariant();
      if (i.opening) {
        // Several lines share header Q1, so each header is inserted only once.
        if (db().scalar("select count(*) from QCWLD_ZB where ID=?", {i.id}).toInt() == 0)
          db().exec("insert into QCWLD_ZB(ID,RQ,SH) values(?,?,?)", {i.id, at(i.docDate), i.audited});
        db().exec("insert into QCWLD_MX(ID,XH,DWBM,KXLX,ZY,YJS,EJS,WJS,JSQZ,BMMC,JBRMC,BZ) values(?,?,?,?,?,?,?,?,?,?,?,?)",
                  {i.id, ++line, i.customer, i.kind, i.zy, i.due, i.settled, i.unsettled, dueDate, "人民路门店", "李店长",
                   "期初"});
      } else {
        // A ticket row has no KXLX; its due date goes into SKQZ.
        db().exec("insert into XSD_ZB(ID,RQ,DWBM,SH,YJS,EJS,WJS,SKQZ,ZY,BMMC,JBRMC,BZ) values(?,?,?,?,?,?,?,?,?,?,?,?)",
                  {i.id, at(i.docDate), i.customer, i.audited, i.due, i.settled, i.unsettled, dueDate, i.zy, "人民路门店",
                   "张收银", "赊账"});
      }
    }
  }

  // Collects each row's ZY in row order, so one comparison checks both membership and order.
  static QStringList listed(const OverdueReceivables& list) {
    QStringList zy;
    for (int r = 0; r < list.items().rowCount(); ++r) zy << list.items().text(r, "ZY");
    return zy;
  }
};

TEST_P(OverdueReceivablesTest, ListsTheOverdueItemsInOrder) {
  OverdueReceivables list;
  list.load(kCustomer);
  // Opening balances first, then tickets by date: "S8" is older than "S2" and "S1".
  EXPECT_EQ(listed(list), QStringList({"opening past due", "opening due today", "sale after the first moment",
                                       "sale due today", "sale past due"}));
  ASSERT_TRUE(list.hasRecords());
  const db::RowSet& items = list.items();
  // SORT is 0 and LX is 期初往来余额单 for opening lines; tickets get 1 and 销售出库单.
  EXPECT_EQ(items.integer(0, "SORT"), 0);
  EXPECT_EQ(items.text(0, "LX"), "期初往来余额单");
  EXPECT_EQ(items.text(0, "ID"), "Q1");
  EXPECT_EQ(items.dateTime(0, "RQ"), at("2024-01-01 00:00:00"));
  EXPECT_EQ(items.dateTime(0, "JSQZ"), at("2024-02-01 00:00:00"));
  EXPECT_EQ(items.text(0, "BMMC"), "人民路门店");
  EXPECT_EQ(items.text(0, "JBRMC"), "李店长");
  EXPECT_EQ(items.text(0, "BZ"), "期初");
  // Tickets follow the opening lines and are ordered by RQ: S8 (Jan 1), S2 (Jan 15), S1 (Feb 10).
  // That puts S1 last, at index 4.
  const int s1 = 4;
  EXPECT_EQ(items.integer(s1, "SORT"), 1);
  EXPECT_EQ(items.text(s1, "LX"), "销售出库单");
  EXPECT_EQ(items.text(s1, "ID"), "S1");
  EXPECT_EQ(items.dateTime(s1, "RQ"), at("2024-02-10 11:00:00"));
  EXPECT_EQ(items.dateTime(s1, "JSQZ"), at("2024-03-01 00:00:00"));  // the ticket's SKQZ
  EXPECT_DOUBLE_EQ(items.number(s1, "YJS"), 500);
  EXPECT_DOUBLE_EQ(items.number(s1, "EJS"), 100);
  EXPECT_DOUBLE_EQ(items.number(s1, "WJS"), 400);
  EXPECT_EQ(items.text(s1, "JBRMC"), "张收银");
  EXPECT_EQ(items.text(s1, "BZ"), "赊账");

  // The totals cover all five listed rows: due 1132, settled 300, unsettled 832.
  const OverdueTotals t = list.totals();
  EXPECT_EQ(t.count, 5);
  EXPECT_DOUBLE_EQ(t.due, 500 + 70 + 12 + 50 + 500);
  EXPECT_DOUBLE_EQ(t.settled, 200 + 100);
  EXPECT_DOUBLE_EQ(t.unsettled, 300 + 70 + 12 + 50 + 400);
}

// firstDay gives 1 January of the business year when an audited opening document dates from that
// year, and 1899-01-01 otherwise. Q0 is dated 2023-12-31 10:00, yet 2023 still yields 2023-01-01.
TEST_P(OverdueReceivablesTest, WithoutAnAuditedOpeningDocumentThisYearItemsCountFrom1899) {
  EXPECT_EQ(OverdueReceivables::firstDay(QDate(2024, 3, 5)), QDate(2024, 1, 1));
  EXPECT_EQ(OverdueReceivables::firstDay(QDate(2023, 6, 1)), QDate(2023, 1, 1));  // "Q0" of 2023
  EXPECT_EQ(OverdueReceivables::firstDay(QDate(2025, 1, 1)), QDate(1899, 1, 1));
  db().exec("update QCWLD_ZB set SH='F' where ID='Q1'");  // "QN" of 2024 is not audited either
  EXPECT_EQ(OverdueReceivables::firstDay(QDate(2024, 3, 5)), QDate(1899, 1, 1));
  // From 1899 on, Q0 and S7 pass the date bound, while Q1's lines drop out because their header is
  // no longer audited.
  OverdueReceivables list;
  list.load(kCustomer);
  // Last year's opening balance and the ticket of 1 January's first moment count now.
  EXPECT_EQ(listed(list), QStringList({"opening last year", "sale at the first moment", "sale after the first moment",
                                       "sale due today", "sale past due"}));
}

// Customer 0001 has no fixture rows, so the count and every total are zero.
TEST_P(OverdueReceivablesTest, ACustomerWithNothingOverdueHasNoRecords) {
  OverdueReceivables list;
  list.load("0001");
  EXPECT_FALSE(list.hasRecords());
  EXPECT_EQ(list.totals().count, 0);
  EXPECT_DOUBLE_EQ(list.totals().unsettled, 0);
  // A code that reads like SQL is only a code.
  list.load("C9' or '1'='1");
  EXPECT_FALSE(list.hasRecords());
}

INSTANTIATE_TEST_SUITE_P(Engines, OverdueReceivablesTest, TILL_ENGINES);

// The demo account set: the dealer 0002 owes an opening balance and one ticket.
class OverdueDemoTest : public DbTest {};

// Uses the demo account set as it stands: no fixture rows are loaded here.
TEST_P(OverdueDemoTest, TheDemoDealerIsOverdue) {
  app().BusinessDate = QDate(2024, 3, 20);
  OverdueReceivables list;
  list.load("0002");
  ASSERT_EQ(list.items().rowCount(), 2);
  EXPECT_EQ(list.items().text(0, "LX"), "期初往来余额单");
  EXPECT_EQ(list.items().text(1, "ID"), "240210020001");
  // The opening item's 3000 plus the ticket's 3680.
  EXPECT_DOUBLE_EQ(list.totals().unsettled, 3000 + 3680);
  list.load("0003");  // the supplier's opening item is a payable
  EXPECT_FALSE(list.hasRecords());
  app().BusinessDate = QDate(2024, 3, 10);  // the ticket falls due on 11 March
  list.load("0002");
  // Only the opening item remains; the ticket is not yet due on this date.
  EXPECT_EQ(list.items().rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, OverdueDemoTest, TILL_ENGINES);

}  // namespace
