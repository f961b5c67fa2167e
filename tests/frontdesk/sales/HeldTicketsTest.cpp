// The held-ticket list: the tickets of a day range, of the operator and his department, the
// typed filter with its bound values, the returned number and the demo's held tickets.

#include "core/AppState.h"
#include "frontdesk/sales/HeldTickets.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;
using till::test::DbTest;

namespace {

struct Ticket {
  const char* id;
  const char* rq;  // pasted as a literal: the fixture's own text ("%1": fractions of a second)
  const char* maker;
  const char* dept;
  const char* sh;
  const char* customer;
  const char* handler;
  double quantity, amount;
};

const Ticket kTickets[] = {
    {"2403050001", "2024-03-05 09:00:00", "张收银", "0101", "F", "王'五", "张三", 2, 58},
    {"2403050002", "2024-03-05 09:00:00", "张收银", "0101", "F", "Abc通讯", "李四", 1, 12.5},
    {"2403050003", "2024-03-05 23:59:59%1", "张收银", "0101", "F", "王五", "张三", 3, 100},
    {"2403050004", "2024-03-05 10:00:00", "李店长", "0101", "F", "老王", "李四", 1, 20},
    {"2403050005", "2024-03-05 11:00:00", "张收银", "0102", "F", "赵六", "张三", 5, 50},
    {"2403050006", "2024-03-05 12:00:00", "张收银", "0101", "T", "王五", "张三", 1, 58},
    {"2403060001", "2024-03-06 00:00:00", "张收银", "0101", "F", "王五", "张三", 1, 30},
    {"2403040001", "2024-03-04 23:59:59", "张收银", "0101", "F", "王五", "张三", 1, 40},
};

class HeldTicketsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().BusinessDate = QDate(2024, 3, 5);
    app().login.StaffName = "张收银";
    app().login.DeptCode = "0101";
    db().exec("delete from XSD_ZB");
    // A file account set may hold a time with fractions of a second; PostgreSQL keeps whole seconds.
    const QString fraction = engine() == db::Engine::SQLite ? ".5" : "";
    for (const Ticket& t : kTickets)
      db().exec(QString("insert into XSD_ZB(ID,RQ,ZDR,BMBM,SH,DWMC,JBRMC,ZSL,ZJE,ZHJ,ZY) values(?,'%1',?,?,?,?,?,?,?,?,?)")
                    .arg(QString(t.rq).replace("%1", fraction)),
                {t.id, t.maker, t.dept, t.sh, t.customer, t.handler, t.quantity, t.amount, t.amount, "前台销售"});
  }

  static QStringList ids(HeldTicketList& list) {
    QStringList r;
    for (int i = 0; i < list.rows().rowCount(); ++i) r << list.rows().text(i, "ID").right(2);
    return r;
  }
  const HeldTicketRange today{QDate(2024, 3, 5), QDate(2024, 3, 5), true, true};
};

TEST_P(HeldTicketsTest, TheHeldTicketsOfARange) {
  struct Case {
    HeldTicketRange range;
    QStringList want;  // the numbers' last two digits, in list order
  } cases[] = {
      // Ordered by date, then by number downwards; the day's last second belongs to it.
      {today, {"02", "01", "03"}},
      {{QDate(2024, 3, 5), QDate(2024, 3, 5), false, true}, {"02", "01", "04", "03"}},
      {{QDate(2024, 3, 5), QDate(2024, 3, 5), true, false}, {"02", "01", "05", "03"}},
      {{QDate(2024, 3, 5), QDate(2024, 3, 5), false, false}, {"02", "01", "04", "05", "03"}},
      {{QDate(2024, 3, 4), QDate(2024, 3, 6), true, true}, {"01", "02", "01", "03", "01"}},
      {{QDate(2024, 3, 7), QDate(2024, 3, 8), true, true}, {}},
      {{QDate(2024, 3, 6), QDate(2024, 3, 5), true, true}, {}},  // from after to
  };
  HeldTicketList list;
  for (const Case& c : cases) {
    list.load(c.range);
    EXPECT_EQ(ids(list), c.want) << c.range.from.toString().toStdString() << " " << c.range.onlyMine << c.range.onlyMyDept;
  }
  EXPECT_EQ(list.rows().fieldNames(), QStringList({"RQ", "ID", "ZY", "DWMC", "ZSL", "ZJE", "ZSE", "ZHJ", "ZZK", "BMMC",
                                                   "JBRMC", "BZ"}));
}

TEST_P(HeldTicketsTest, TheTypedFilterIsBound) {
  struct Case {
    const char* kind;
    const char* text;
    QStringList want;
  } cases[] = {
      {"全部", "", {"02", "01", "03"}},
      {"客户", "王", {"01", "03"}},
      {"客户", "'", {"01"}},                        // a quote is plain text
      {"客户", "王'五", {"01"}},
      {"客户", "王_", {"01", "03"}},                // "_" stands for one character
      {"客户", "王%五", {"01", "03"}},              // "%" for any run of them
      {"客户", "%", {"02", "01", "03"}},
      {"客户", "abc", {"02"}},                      // case is ignored
      {"客户", "x' or '1'='1", {}},
      {"单号", "0003", {"03"}},
      {"经办人", "李", {"02"}},
      {"全部", "李", {"02"}},                       // the handler
      {"全部", "0002", {"02", "01"}},               // 02's number, and 01's total quantity 2
      {"全部", "58", {"01"}},                       // the total amount
      {"全部", "100", {"03"}},
      {"全部", "1", {"02", "01"}},                  // 01's number, 02's total quantity
      {"总数量", "2", {"01"}},
      {"总数量", "2.0", {"01"}},
      {"总金额", "12.5", {"02"}},
      {"总金额", "12.50", {"02"}},
      {"总数量", "abc", {"02", "01", "03"}},        // no number: every row
      {"总金额", "1 or 1=1", {"02", "01", "03"}},
      {"总金额", "0x10", {"02", "01", "03"}},
  };
  HeldTicketList list;
  list.load(today);
  for (const Case& c : cases) {
    list.setFilter(c.kind, c.text);
    EXPECT_EQ(ids(list), c.want) << c.kind << " " << c.text;
  }
}

TEST_P(HeldTicketsTest, TheFilterStaysForTheNextLoadAndMayComeFirst) {
  HeldTicketList list;
  list.setFilter("客户", "王");  // no list yet: kept for the load
  EXPECT_FALSE(list.rows().active());
  list.load(today);
  EXPECT_EQ(ids(list), QStringList({"01", "03"}));
  list.load({QDate(2024, 3, 4), QDate(2024, 3, 6), true, true});
  EXPECT_EQ(ids(list), QStringList({"01", "01", "03", "01"}));
  list.setFilter("客户", "");
  EXPECT_EQ(list.rows().rowCount(), 5);  // the range of the last load
}

TEST_P(HeldTicketsTest, TheReturnedNumberIsTheCurrentRows) {
  HeldTicketList list;
  EXPECT_EQ(list.currentNumber(), "");
  list.load(today);
  EXPECT_EQ(list.currentNumber(), "2403050002");
  list.rows().setCurrentRow(2);
  EXPECT_EQ(list.currentNumber(), "2403050003");
  list.load({QDate(2024, 3, 7), QDate(2024, 3, 7), false, false});
  EXPECT_TRUE(list.rows().isEmpty());
  EXPECT_EQ(list.currentNumber(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, HeldTicketsTest, TILL_ENGINES);

class HeldTicketsDemoTest : public DbTest {};

TEST_P(HeldTicketsDemoTest, TheManagerHoldsTwoTickets) {
  app().login.StaffName = "李店长";
  app().login.DeptCode = "0101";
  HeldTicketList list;
  list.load({QDate(2024, 3, 8), QDate(2024, 3, 8), true, true});
  ASSERT_EQ(list.rows().rowCount(), 2);
  EXPECT_EQ(list.currentNumber(), "240308020001");
  EXPECT_EQ(list.rows().text(1, "DWMC"), "陈会员");
  EXPECT_DOUBLE_EQ(list.rows().number(1, "ZHJ"), 139);
  // Each held ticket has its goods lines.
  EXPECT_EQ(db().scalar("select count(*) from XSD_MX where ID in ('240308020001','240308020002')").toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, HeldTicketsDemoTest, TILL_ENGINES);

}  // namespace
