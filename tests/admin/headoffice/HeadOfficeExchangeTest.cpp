// The head-office exchange on both shop engines against a second database on the PostgreSQL test
// server as the head office: an upload copies each document once with its balance, member and
// stock effects; a failure midway leaves the head office as it was; a download replaces the
// shop's rows once and takes recent promotions; the refusals and the connection parameters; the
// dialog under real key events.

#include "admin/headoffice/HeadOfficeConnectionForm.h"
#include "admin/headoffice/HeadOfficeExchange.h"
#include "admin/headoffice/HeadOfficeExchangeForm.h"
#include "core/SecretStore.h"
#include "core/text/StoredText.h"
#include "core/ui/DataGrid.h"
#include "tests/support/FormKeys.h"
#include "tests/support/TestDb.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <future>
#include <thread>

using namespace till;
using namespace till::admin;
using namespace Qt::StringLiterals;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

// The one business day of every test: SetUp makes it the program's business date, each shop
// document is stamped with it, and upload() passes it as both the first and the last day of the
// range.
const QDate kDay(2026, 12, 15);

// Runs once per shop engine, with db() as the shop, against a separate PostgreSQL test database
// with demo content that plays the head office. SetUp points the program's JK settings at that
// database, so every exchange here reads its connection from the ini file just as the program
// does.
class UpDownDataTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Stop here if the base fixture skipped or failed, so no head-office database is made for a
    // test that will not run.
    if (IsSkipped() || HasFatalFailure()) return;
    // Setting TILL_TEST_SKIP_PG to 1 skips every case, even the SQLite shop runs, because the head
    // office is always a PostgreSQL server.
    if (qEnvironmentVariable("TILL_TEST_SKIP_PG") == u"1") GTEST_SKIP() << "the head office is a PostgreSQL server";
    // Demo content gives the head office the partners and goods that the tests read before and
    // after an exchange, such as 0002, 1001, 1002 and 0201001.
    ho_ = std::make_unique<TestDatabase>(db::Engine::PostgreSQL, TestDatabase::Content::Demo);
    ASSERT_TRUE(ho_->ok()) << ho_->error();
    hoDb_ = ho_->connect();
    const db::ConnectParams& p = ho_->params();
    IniFile& ini = *app().DefaultIni;
    // The server is stored as "host,port". headOfficeParams splits it at the comma, as the
    // HeadOfficeParams test shows.
    ini.writeString("JK", "Server", p.host + u',' + QString::number(p.port));
    ini.writeString("JK", "User", p.user);
    // The password goes in protected, as the settings dialog stores it.
    // RefusalsBeforeAnythingIsWritten later writes a plain one to show that it is read as well.
    ini.writeString("JK", "Password", SecretStore::instance().protect(p.password));
    ini.writeString("JK", "Dbname", p.database);
    // These are program-wide values the exchange reads. Tests that need another operator or
    // department rights override LoginName and RightsDept themselves.
    app().BusinessDate = kDay;
    app().login.LoginName = "admin";
    app().settings.PriceDecimals = 2;
    app().settings.PointsDecimals = 2;
  }

  db::Database& ho() { return *hoDb_; }

  // A sales ticket (or return) of the business day in the shop with one line and one payment.
  void addTicket(const QString& table, const QString& id, const QString& customer, double yjs, double xjs,
                 const QString& goods, double sl, double xscb, const QString& serial = {}) {
    // The header starts with EJS and WJS at 0 and SH='T' (audited). The head office is expected to
    // work out the split from YJS and XJS itself: for YJS 100 and XJS 60 it holds EJS 60 and WJS
    // 40, while the shop's own WJS stays 0.
    db().exec(u"insert into %1 (ID,RQ,DWBM,BMBM,YJS,XJS,EJS,WJS,SH) values (?,?,?,'0101',?,?,0,0,'T')"_s.arg(table),
              {id, QDateTime(kDay, QTime(10, 0)), customer, yjs, xjs});
    const QString mx = table.left(4) + u"MX"_s;
    // A sales line also carries a colour, a serial (CHKH) and SXBM 'P'; a return line has only
    // goods, quantity, cost and amount. In both, JE is the ticket's YJS.
    if (table == u"XSD_ZB")
      db().exec(u"insert into XSD_MX (ID,XH,SPBM,YSBM,CHKH,SXBM,SL,XSCB,JE) values (?,1,?,'',?,'P',?,?,?)"_s,
                {id, goods, serial, sl, xscb, yjs});
    else
      db().exec(u"insert into XTD_MX (ID,XH,SPBM,SL,XSCB,JE) values (?,1,?,?,?,?)"_s, {id, goods, sl, xscb, yjs});
    // One cash payment of XJS goes into XSD_JS or XTD_JS, which is taken from the first four
    // letters of the header table.
    db().exec(u"insert into %1 (ID,XH,BM,MC,JSJE) values (?,1,'01','现金',?)"_s.arg(table.left(4) + u"JS"_s),
              {id, xjs});
  }

  // Deletes first and then inserts, so repeated calls leave one stock row per goods item and
  // serial in department 0101, with the cost price reset to 0.
  void setHoStock(const QString& goods, const QString& serial, double kcsl, double kcje) {
    ho().exec("delete from KC_KCDTB where BMBM='0101' and SPBM=? and YSBM='' and CHKH=?", {goods, serial});
    ho().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values ('0101',?,'',?,?,?,0)",
              {goods, serial, kcsl, kcje});
  }
  // Returns rows, not a number, so that a test can read KCSL, KCJE and CBJJ of the same row.
  db::Rows hoStock(const QString& goods, const QString& serial) {
    return ho().query("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM='0101' and SPBM=? and YSBM='' and CHKH=?",
                      {goods, serial});
  }
  // The column name is spliced into the SQL, so callers pass only fixed column names from the
  // code.
  double hoPartner(const QString& code, const char* col) {
    return ho().query(u"select %1 from BM_WLDW where BM=?"_s.arg(QLatin1String(col)), {code}).number(0, col);
  }
  int hoCount(const QString& sql, const QVariantList& args = {}) { return ho().scalar(sql, args).toInt(); }

  // The ticked rows of a page after ticking exactly `names`.
  QList<ExchangeTable> ticked(ExchangePage page, const QStringList& names) {
    ExchangeTables t;
    t.load(page);
    for (int r = 0; r < t.rows().rowCount(); ++r) t.setTicked(r, names.contains(t.rows().text(r, "TableName")));
    return t.tickedTables();
  }

  bool upload(const QStringList& tables, bool partners = false) {
    // Each line the exchange reports is appended to log, so tests can compare the whole report: a
    // table's count line is followed by an empty line.
    HeadOfficeExchange x([this](const QString& l) { log << l; });
    // The range is the single day kDay. With `partners` set, the upload also sends the partners
    // and cards registered in that range.
    return x.Upload(ticked(ExchangePage::Upload, tables), kDay, kDay, partners);
  }
  bool download(const QStringList& tables, bool promotions = false) {
    HeadOfficeExchange x([this](const QString& l) { log << l; });
    // With `promotions` set, the download also brings the recent audited promotions, whatever
    // tables are ticked.
    return x.Download(ticked(ExchangePage::Download, tables), promotions);
  }
  QStringList texts() const {
    QStringList out;
    for (const auto& m : msgs.shown) out << m.text;
    return out;
  }

  QStringList log;
  std::unique_ptr<TestDatabase> ho_;
  std::unique_ptr<db::Database> hoDb_;
};

// One audited sale of 100 with 60 paid, then the same upload again to show that nothing is copied
// or booked twice.
TEST_P(UpDownDataTest, ASaleGoesUpOnceWithItsBalanceAndStock) {
  addTicket("XSD_ZB", "261215990001", "0002", 100, 60, "0201001", 1, 50);
  setHoStock("0201001", "", 2, 100);
  const double before = hoPartner("0002", "YINSYE"), wlye = hoPartner("0002", "WLYE");

  ASSERT_TRUE(upload({"XSD_ZB"}));
  EXPECT_EQ(texts(), QStringList{"上传成功！"});
  EXPECT_EQ(log, (QStringList{"销售单: 1 条", ""}));
  const db::Rows h = ho().query("select EJS,WJS,YJS from XSD_ZB where ID='261215990001'");
  ASSERT_EQ(h.size(), 1);
  EXPECT_DOUBLE_EQ(h.number(0, "EJS"), 60);
  EXPECT_DOUBLE_EQ(h.number(0, "WJS"), 40);
  // The unpaid 40 raises both the receivable (YINSYE) and the running balance (WLYE) of customer
  // 0002.
  EXPECT_DOUBLE_EQ(hoPartner("0002", "YINSYE"), before + 40);
  EXPECT_DOUBLE_EQ(hoPartner("0002", "WLYE"), wlye + 40);
  EXPECT_EQ(hoCount("select count(*) from XSD_MX where ID='261215990001'"), 1);
  EXPECT_EQ(hoCount("select count(*) from XSD_JS where ID='261215990001'"), 1);
  db::Rows s = hoStock("0201001", "");
  // Head-office stock of 2 units worth 100, less 1 unit at the line's cost of 50, leaves 1 unit
  // worth 50.
  EXPECT_DOUBLE_EQ(s.number(0, "KCSL"), 1);
  EXPECT_DOUBLE_EQ(s.number(0, "KCJE"), 50);
  // The shop's own ticket is left as it was.
  EXPECT_DOUBLE_EQ(db().scalar("select WJS from XSD_ZB where ID='261215990001'").toDouble(), 0);

  // The same day again: nothing is copied or booked twice.
  log.clear();
  msgs.clear();
  ASSERT_TRUE(upload({"XSD_ZB"}));
  // On the second run no table reports a count, yet the operator is still told that the upload
  // succeeded.
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(texts(), QStringList{"上传成功！"});
  EXPECT_DOUBLE_EQ(hoPartner("0002", "YINSYE"), before + 40);
  EXPECT_EQ(hoCount("select count(*) from XSD_MX where ID='261215990001'"), 1);
  s = hoStock("0201001", "");
  EXPECT_DOUBLE_EQ(s.number(0, "KCSL"), 1);
}

// Another session holds customer 0002's row with +10 on both balances while the upload runs. The
// upload must wait and then add its 40 onto the committed value, ending at before+50, rather than
// overwrite it.
TEST_P(UpDownDataTest, TheBalanceWaitsForAnotherWriterAndAddsOnTop) {
  addTicket("XSD_ZB", "261215990008", "0002", 100, 60, "0201001", 1, 50);
  const double before = hoPartner("0002", "YINSYE");
  // Another shop's upload at the head office holds the customer's row for a moment.
  std::promise<void> locked;
  std::string error;
  std::thread other([&] {
    try {
      auto db = ho_->connect();
      db::Database::Transaction tx(*db);
      db->exec("update BM_WLDW set YINSYE=YINSYE+10,WLYE=WLYE+10 where BM='0002'");
      locked.set_value();
      // Keeps the transaction open until a second session is waiting on a lock, which is the
      // upload blocked on the customer's row; only then does it commit.
      ho_->waitForLockWaiter();
      tx.commit();
    } catch (const std::exception& e) {
      error = e.what();
      // Released in the failure path too, so the main thread's wait cannot hang; the error text is
      // checked after join.
      locked.set_value();
    }
  });
  locked.get_future().wait();
  // Blocks on the locked row until the other thread commits, so join() below returns promptly.
  EXPECT_TRUE(upload({"XSD_ZB"}));
  other.join();
  EXPECT_EQ(error, "");
  EXPECT_DOUBLE_EQ(hoPartner("0002", "YINSYE"), before + 50);
}

// A return of 1 unit at cost 50: 2 units worth 100 become 3 worth 150, and the average cost CBJJ
// is 150/3 = 50.
TEST_P(UpDownDataTest, AReturnPutsStockBackAtTheHeadOffice) {
  addTicket("XTD_ZB", "261215990002", "0002", 50, 50, "0201001", 1, 50);
  setHoStock("0201001", "", 2, 100);
  const double payable = hoPartner("0002", "YINFYE");
  ASSERT_TRUE(upload({"XTD_ZB"}));
  const db::Rows s = hoStock("0201001", "");
  EXPECT_DOUBLE_EQ(s.number(0, "KCSL"), 3);
  EXPECT_DOUBLE_EQ(s.number(0, "KCJE"), 150);
  EXPECT_DOUBLE_EQ(s.number(0, "CBJJ"), 50);
  EXPECT_DOUBLE_EQ(hoPartner("0002", "YINFYE"), payable);  // settled in full: nothing payable
  EXPECT_EQ(log, (QStringList{"退货单: 1 条", ""}));
}

// XSCB is the line's total cost: the sale of 1 at 8 takes 50/400 to 49/392, and the return of 3 at
// 24 brings it to 52/416. Both moves land on department 0101's row, and the tickets keep 0102 at
// the head office.
TEST_P(UpDownDataTest, ASectionsSaleAndReturnMoveTheStockOfItsStockDepartment) {
  // The repair section 0102 sells from the stock of the shop 0101 it belongs to (its FL).
  addTicket("XSD_ZB", "261215990005", "0002", 29, 29, "0201001", 1, 8);
  addTicket("XTD_ZB", "261215990006", "0002", 87, 87, "0201001", 3, 24);
  // Moves both tickets to section 0102 after addTicket has written them under 0101.
  db().exec("update XSD_ZB set BMBM='0102' where ID='261215990005'");
  db().exec("update XTD_ZB set BMBM='0102' where ID='261215990006'");
  setHoStock("0201001", "", 50, 400);
  ASSERT_TRUE(upload({"XSD_ZB"}));
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCSL"), 49);
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCJE"), 392);
  ASSERT_TRUE(upload({"XTD_ZB"}));
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCSL"), 52);
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCJE"), 416);
  EXPECT_EQ(hoCount("select count(*) from KC_KCDTB where BMBM='0102'"), 0);
  EXPECT_EQ(hoCount("select count(*) from XSD_ZB where ID='261215990005' and BMBM='0102'"), 1);  // copied as it is
}

TEST_P(UpDownDataTest, ACustomerTheHeadOfficeLacksMovesStockButNoBalance) {
  db().exec("insert into BM_WLDW (BM,MC,DWLX,YINSYE) values ('9009','新客户',4,0)");
  // Nothing paid on 80, but the customer exists only in the shop and partners are not uploaded, so
  // no balance is booked anywhere.
  addTicket("XSD_ZB", "261215990003", "9009", 80, 0, "0201001", 2, 16, "");
  // One unit in stock against a sale of two, so the head office goes negative rather than
  // refusing.
  setHoStock("0201001", "", 1, 8);
  // A fee line went up with the ticket but never moves stock.
  db().exec("insert into XSD_MX (ID,XH,SPBM,YSBM,CHKH,SXBM,SL,XSCB) values ('261215990003',2,'F01','','','F',1,0)");
  ASSERT_TRUE(upload({"XSD_ZB"}));
  EXPECT_EQ(hoCount("select count(*) from XSD_MX where ID='261215990003'"), 2);
  EXPECT_EQ(hoCount("select count(*) from KC_KCDTB where SPBM='F01'"), 0);
  EXPECT_EQ(hoCount("select count(*) from BM_WLDW where BM='9009'"), 0);
  const db::Rows s = hoStock("0201001", "");
  EXPECT_DOUBLE_EQ(s.number(0, "KCSL"), -1);  // the head office repeats what the shop did
  EXPECT_DOUBLE_EQ(s.number(0, "KCJE"), -8);
}

// One audited top-up of 200 for member 1001, one audited redemption of 30 points for 1002, and an
// unaudited top-up of 500 that must not go up.
TEST_P(UpDownDataTest, TopUpsAndRedemptionsMoveTheMemberAtTheHeadOffice) {
  db().exec("insert into CZD_ZB (ID,RQ,DWBM,BMBM,HJ,SH) values ('CZ1',?,'1001','0101',200,'T')",
            {QDateTime(kDay, QTime(9, 0))});
  db().exec("insert into CZD_JS (ID,XH,BM,MC,JSJE) values ('CZ1',1,'01','现金',200)");
  db().exec("insert into DFD_ZB (ID,RQ,DWBM,BMBM,DXJF,SH) values ('DF1',?,'1002','0101',30,'T')",
            {QDateTime(kDay, QTime(9, 0))});
  db().exec("insert into CZD_ZB (ID,RQ,DWBM,BMBM,HJ,SH) values ('CZ2',?,'1001','0101',500,'F')",
            {QDateTime(kDay, QTime(9, 0))});  // not audited: stays in the shop
  const double cz = hoPartner("1001", "CARD_CZ"), ye = hoPartner("1001", "CARD_YE"),
               yus = hoPartner("1001", "YUSYE"), wl = hoPartner("1001", "WLYE");
  const double dx = hoPartner("1002", "DXJF"), sy = hoPartner("1002", "SYJF");
  ASSERT_TRUE(upload({"CZD_ZB", "DFD_ZB"}));
  EXPECT_DOUBLE_EQ(hoPartner("1001", "CARD_CZ"), cz + 200);
  EXPECT_DOUBLE_EQ(hoPartner("1001", "CARD_YE"), ye + 200);
  EXPECT_DOUBLE_EQ(hoPartner("1001", "YUSYE"), yus + 200);
  // The top-up raises the card totals and the prepaid balance by 200 and lowers the running
  // balance WLYE by the same 200.
  EXPECT_DOUBLE_EQ(hoPartner("1001", "WLYE"), wl - 200);
  EXPECT_DOUBLE_EQ(hoPartner("1002", "DXJF"), dx + 30);
  // Redeemed points move 30 from the remaining points (SYJF) to the redeemed total (DXJF).
  EXPECT_DOUBLE_EQ(hoPartner("1002", "SYJF"), sy - 30);
  EXPECT_EQ(hoCount("select count(*) from CZD_ZB where ID in ('CZ1','CZ2')"), 1);
  EXPECT_EQ(hoCount("select count(*) from CZD_JS where ID='CZ1'"), 1);  // its settlement goes with it
}

// A split-off of one set of 0201001 worth 100 into two parts of 0201002 worth 100, a replenishment
// of 3 units, and a cash handover, uploaded together.
TEST_P(UpDownDataTest, ASplitOffAnOrderAndAHandoverGoUpWithTheirLines) {
  const QDateTime at(kDay, QTime(11, 0));
  db().exec("insert into CLD_ZB (ID,RQ,BMBM,SPBM,YSBM,CHKH,SXBM,SL,DJ,JE,SH) values ('CL1',?,'0101','0201001','','','P',1,100,100,'T')",
            {at});
  db().exec("insert into CLD_MX (ID,XH,SPBM,YSBM,CHKH,SXBM,SL,DJ,JE) values ('CL1',1,'0201002','','','P',2,50,100)");
  db().exec("insert into BHD_ZB (ID,RQ,BMBM,ZSL,ZJE,SH) values ('BH1',?,'0101',3,300,'T')", {at});
  db().exec("insert into BHD_MX (ID,XH,SPBM,SL,DJ,JE) values ('BH1',1,'0201001',3,100,300)");
  db().exec("insert into JBD_ZB (ID,RQ,BMBM,SH) values ('JB1',?,'0101','T')", {at});
  db().exec("insert into JBD_MX (ID,XH,BM,MC,SK) values ('JB1',1,'01','现金',500)");
  setHoStock("0201001", "", 2, 200);
  setHoStock("0201002", "", 0, 0);

  ASSERT_TRUE(upload({"CLD_ZB", "BHD_ZB", "JBD_ZB"}));
  EXPECT_EQ(hoCount("select count(*) from CLD_MX where ID='CL1'"), 1);
  EXPECT_EQ(hoCount("select count(*) from BHD_MX where ID='BH1'"), 1);
  EXPECT_EQ(hoCount("select count(*) from JBD_MX where ID='JB1'"), 1);
  // The set leaves the head office's stock and its part comes in at the same value.
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCJE"), 100);
  EXPECT_DOUBLE_EQ(hoStock("0201002", "").number(0, "KCSL"), 2);
  EXPECT_DOUBLE_EQ(hoStock("0201002", "").number(0, "KCJE"), 100);
}

TEST_P(UpDownDataTest, AFailureMidwayLeavesTheTableAsItWasAndEndsTheUpload) {
  addTicket("XSD_ZB", "261215990004", "0002", 100, 60, "0201001", 1, 50);
  addTicket("XSD_ZB", "261215990005", "0002", 100, 60, "0201001", 1, 50);
  // The head office already holds a line of the second ticket: writing its lines fails.
  ho().exec("insert into XSD_MX (ID,XH,SPBM) values ('261215990005',1,'0201001')");
  setHoStock("0201001", "", 2, 100);
  // A partner registered on the day. Since partners=true it would go up if the upload went on past
  // the failed table.
  db().exec("insert into BM_WLDW (BM,MC,DWLX,DJRQ) values ('9010','当天客户',4,?)", {QDateTime(kDay, QTime(8, 0))});
  const double before = hoPartner("0002", "YINSYE");

  EXPECT_FALSE(upload({"XSD_ZB"}, true));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("上传销售单失败！原因：")) << msgs.shown[0].text.toStdString();
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  // Neither ticket is left, so the first ticket's rows are undone with the second's and the whole
  // table goes or stays as one.
  EXPECT_EQ(hoCount("select count(*) from XSD_ZB where ID in ('261215990004','261215990005')"), 0);
  EXPECT_EQ(hoCount("select count(*) from XSD_MX where ID='261215990004'"), 0);
  EXPECT_DOUBLE_EQ(hoPartner("0002", "YINSYE"), before);
  EXPECT_DOUBLE_EQ(hoStock("0201001", "").number(0, "KCSL"), 2);
  EXPECT_EQ(hoCount("select count(*) from BM_WLDW where BM='9010'"), 0);  // the upload ended there
  // A failed table reports no count line; only the warning message is shown.
  EXPECT_TRUE(log.isEmpty());
}

TEST_P(UpDownDataTest, NewPartnersAndCardsGoUpOnce) {
  // Registered on the day, so it is in range; 9012 was registered the day before and stays out.
  db().exec("insert into BM_WLDW (BM,MC,DWLX,DJRQ) values ('9011','新会员',3,?)", {QDateTime(kDay, QTime(8, 0))});
  db().exec("insert into BM_WLDW (BM,MC,DWLX,DJRQ) values ('9012','旧客户',4,?)", {QDateTime(kDay.addDays(-1), QTime(8, 0))});
  // Dated on the day, but the head office already has 1001, so it is not counted as new.
  db().exec("update BM_WLDW set DJRQ=? where BM='1001'", {QDateTime(kDay, QTime(9, 0))});  // the head office has it
  // A card issued at 23:59 still falls in the single-day range.
  db().exec("insert into HY_CARD (CARD,KHBM,FKRQ,STATE) values ('C9011','9011',?,'在用')", {QDateTime(kDay, QTime(23, 59))});
  ASSERT_TRUE(upload({}, true));
  EXPECT_EQ(log, (QStringList{"往来单位: 1 条", "", "会员卡: 1 条", ""}));
  EXPECT_EQ(hoCount("select count(*) from BM_WLDW where BM in ('9011','9012')"), 1);
  EXPECT_EQ(hoCount("select count(*) from HY_CARD where CARD='C9011' and KHBM='9011'"), 1);
  log.clear();
  ASSERT_TRUE(upload({}, true));
  EXPECT_TRUE(log.isEmpty());
}

// The shop's colours are replaced by the head office's, so shop-only 902 is deleted. Of the four
// promotions only TJ-7 and TJ0 come down: TJ-8 is one day too old and TJN is not audited.
TEST_P(UpDownDataTest, ADownloadReplacesTheShopsRowsAndTakesRecentPromotions) {
  ho().exec("insert into BM_YS (BM,MC,JP,QY_FLAG) values ('901','总店色','ZDS','T')");
  db().exec("insert into BM_YS (BM,MC,JP,QY_FLAG) values ('902','门店色','MDS','T')");
  const struct {
    const char* id;
    QDateTime rq;
    const char* sh;
  } promos[] = {
      {"TJ-7", QDateTime(kDay.addDays(-7), QTime(0, 0)), "T"},
      {"TJ0", QDateTime(kDay, QTime(15, 0)), "T"},
      {"TJ-8", QDateTime(kDay.addDays(-8), QTime(23, 0)), "T"},
      {"TJN", QDateTime(kDay, QTime(9, 0)), "F"},
  };
  for (const auto& p : promos) {
    // BMBM '%' on every promotion header, as the head office stores them here.
    ho().exec("insert into TJD_ZB (ID,RQ,BMBM,SH) values (?,?,'%',?)", {p.id, p.rq, p.sh});
    ho().exec("insert into TJD_MX (ID,XH,SPBM,LSJ) values (?,1,'0201001',9)", {p.id});
  }
  const int colours = hoCount("select count(*) from BM_YS");

  ASSERT_TRUE(download({"BM_YS"}, true));
  EXPECT_EQ(texts(), QStringList{"下载成功！"});
  EXPECT_EQ(db().scalar("select count(*) from BM_YS").toInt(), colours);
  EXPECT_EQ(db().scalar("select MC from BM_YS where BM='901'").toString(), "总店色");
  EXPECT_EQ(db().scalar("select count(*) from BM_YS where BM='902'").toInt(), 0);
  EXPECT_EQ(db().scalar("select count(*) from TJD_ZB where ID in ('TJ-7','TJ0','TJ-8','TJN')").toInt(), 2);
  EXPECT_EQ(db().scalar("select count(*) from TJD_MX where ID in ('TJ-7','TJ0')").toInt(), 2);
  EXPECT_EQ(log, (QStringList{"颜色: " + QString::number(colours) + " 条", "", "调价(促销)单: 2 条", ""}));

  // Again: the table is replaced once more, the promotions are not added twice.
  log.clear();
  ASSERT_TRUE(download({"BM_YS"}, true));
  EXPECT_EQ(db().scalar("select count(*) from BM_YS").toInt(), colours);
  EXPECT_EQ(db().scalar("select count(*) from TJD_MX where ID in ('TJ-7','TJ0')").toInt(), 2);
  // The second run reports the colours again but has no promotion line, because none were new.
  EXPECT_EQ(log, (QStringList{"颜色: " + QString::number(colours) + " 条", ""}));
}

// The goods come down as the head office has them: a name changed there is changed in place, a
// goods item only the head office has is added, one it no longer has is deleted, and every other
// row stays as it was. A till holding goods for its booking (PostgreSQL: a key-share lock, kept
// over the whole download) neither stops the download nor is refused afterwards.
TEST_P(UpDownDataTest, ADownloadChangesWhatChangedAndKeepsTheRowsThatStay) {
  // kept is untouched at the head office and is used to prove that its row is not rewritten. gone
  // is deleted there and must disappear from the shop.
  const QString kept = db().scalar("select min(BM) from BM_SP where BM<>'0201001'").toString();
  const QString gone = db().scalar("select max(BM) from BM_SP").toString();
  ASSERT_FALSE(kept.isEmpty());
  ASSERT_NE(kept, gone);
  ho().exec("update BM_SP set MC='总店改名' where BM='0201001'");
  ho().exec("insert into BM_SP (BM,MC,QY_FLAG) values ('HO0001','总店新品','T')");
  ho().exec("delete from BM_SP where BM=?", {gone});
  db().exec("insert into BM_SP (BM,MC,QY_FLAG) values ('SHOP01','门店自有','T')");
  const bool pg = GetParam() == db::Engine::PostgreSQL;
  // The row's version on the server (a row written again gets a new one), the row itself in the file.
  const QString identity = pg ? "CAST(xmin AS text)" : "CAST(rowid AS text)";
  const auto rowIdentity = [&](const QString& code) {
    return db().scalar("select " + identity + " from BM_SP where BM=?", {code}).toString();
  };
  const QString keptBefore = rowIdentity(kept), changedBefore = rowIdentity("0201001");

  std::unique_ptr<db::Database> till;
  std::unique_ptr<db::Database::Transaction> booking;
  // A key-share lock blocks deleting a row or changing its key. The download therefore has to
  // update 0201001 in place and leave `kept` alone, or it would wait on this open transaction
  // until the till commits.
  if (pg) {
    till = testDb().connect();
    booking = std::make_unique<db::Database::Transaction>(*till);
    ASSERT_EQ(till->query("select BM from BM_SP where BM in (?,?) order by BM for key share", {kept, "0201001"}).size(), 2);
  }
  ASSERT_TRUE(download({"BM_SP"})) << texts().join("|").toStdString();
  if (booking) {
    // After the download the till can still lock both rows by the same keys, so neither was
    // deleted and inserted again.
    EXPECT_EQ(till->query("select BM from BM_SP where BM in (?,?) for key share", {kept, "0201001"}).size(), 2);
    booking->commit();
  }

  const int goods = hoCount("select count(*) from BM_SP");
  EXPECT_EQ(log, (QStringList{"商品: " + QString::number(goods) + " 条", ""}));
  EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), goods);
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='0201001'").toString(), "总店改名");
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='HO0001'").toString(), "总店新品");
  EXPECT_EQ(db().scalar("select count(*) from BM_SP where BM in ('SHOP01',?)", {gone}).toInt(), 0);
  // Same identity on both engines: an unchanged row is not written at all.
  EXPECT_EQ(rowIdentity(kept), keptBefore);
  // Only SQLite is checked, because the update of the changed row gives it a new xmin on
  // PostgreSQL.
  if (!pg) EXPECT_EQ(rowIdentity("0201001"), changedBefore);  // written in place
  // Nothing is left of the download in the shop's connection.
  EXPECT_FALSE(db().tryExec("select count(*) from TILL_DOWNLOAD"));
}

// A download of many pages reports its progress up to the end; cancelled while it reads or while
// it writes, it leaves the table as it was.
TEST_P(UpDownDataTest, ADownloadShowsItsProgressAndACancelLeavesTheTableAsItWas) {
  // 12000 extra goods make the download run over several pages, so progress is reported many
  // times.
  ho().exec("insert into BM_SP (BM,MC,QY_FLAG) select 'HO'||lpad(CAST(g AS text),6,'0'),'总店商品','T' "
            "from generate_series(1,12000) g");
  // A shop-side name that a completed download overwrites and a cancelled one keeps.
  db().exec("update BM_SP set MC='门店名' where BM='0201001'");
  const int before = db().scalar("select count(*) from BM_SP").toInt();
  const struct {
    const char* when;
    double at;  // the share of the work done at which the operator cancels
  } cases[] = {{"reading", 0.0}, {"reading the second page", 0.2}, {"writing", 0.7}, {"after the last slice", 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    msgs.clear();
    HeadOfficeExchange x;
    const bool done = x.Download(ticked(ExchangePage::Download, {"BM_SP"}), false,
                                 [&](const QString& table, qint64 d, qint64 total) {
                                   EXPECT_EQ(table, "商品");
                                   // Returning false cancels. The callback returns false once d
                                   // reaches the case's share of the total.
                                   return d < c.at * double(total);
                                 });
    EXPECT_FALSE(done);
    EXPECT_EQ(texts(), QStringList{"下载商品已取消，该表保持下载前的数据！"});
    EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), before);
    EXPECT_EQ(db().scalar("select MC from BM_SP where BM='0201001'").toString(), "门店名");
  }
  msgs.clear();
  std::vector<std::pair<qint64, qint64>> reports;
  HeadOfficeExchange x;
  ASSERT_TRUE(x.Download(ticked(ExchangePage::Download, {"BM_SP"}), false, [&](const QString&, qint64 d, qint64 total) {
    reports.emplace_back(d, total);
    return true;
  }));
  EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), hoCount("select count(*) from BM_SP"));
  EXPECT_NE(db().scalar("select MC from BM_SP where BM='0201001'").toString(), "门店名");
  // Reports never go backwards and end with done equal to total.
  ASSERT_GT(reports.size(), 4u);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
  EXPECT_EQ(reports.back().first, reports.back().second);
}

TEST_P(UpDownDataTest, AnOperatorWithoutDepartmentsDownloadsNoRowsOfADepartmentTable) {
  // An operator other than admin, with an empty department list, is allowed no department's rows.
  app().login.LoginName = "zhang";
  app().login.RightsDept = "";
  ASSERT_GT(db().scalar("select count(*) from SP_PRICE").toInt(), 0);
  ASSERT_TRUE(download({"SP_PRICE"}));
  // The shop's SP_PRICE rows are still replaced, by nothing, and no count line is logged for an
  // empty result.
  EXPECT_EQ(db().scalar("select count(*) from SP_PRICE").toInt(), 0);
  EXPECT_TRUE(log.isEmpty());

  // RightsDept is a quoted list of department codes, so only 0101's prices come down.
  app().login.RightsDept = "'0101'";
  ASSERT_TRUE(download({"SP_PRICE"}));
  EXPECT_EQ(db().scalar("select count(*) from SP_PRICE").toInt(),
            hoCount("select count(*) from SP_PRICE where BMBM='0101'"));
}

TEST_P(UpDownDataTest, AFailedTableKeepsItsRowsAndEndsTheDownload) {
  // The shop refuses two colours of one name; the head office has them.
  db().exec("create unique index T_BM_YS_MC on BM_YS (MC)");
  ho().exec("insert into BM_YS (BM,MC) values ('903','重名'),('904','重名')");
  // A table the head office lacks (goods come first) is passed over without a word.
  ho().exec("drop table BM_SP");
  const int colours = db().scalar("select count(*) from BM_YS").toInt();
  const int goods = db().scalar("select count(*) from BM_SP").toInt();
  EXPECT_FALSE(download({"BM_SP", "BM_YS"}));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("下载颜色失败！原因：")) << msgs.shown[0].text.toStdString();
  EXPECT_EQ(db().scalar("select count(*) from BM_YS").toInt(), colours);
  EXPECT_EQ(db().scalar("select count(*) from BM_SP").toInt(), goods);
}

// Each case changes one setting and expects exactly one warning and no copy at the head office. A
// null field keeps the value SetUp stored.
TEST_P(UpDownDataTest, RefusalsBeforeAnythingIsWritten) {
  addTicket("XSD_ZB", "261215990006", "0002", 100, 60, "0201001", 1, 50);
  const struct {
    const char* server;
    const char* dbname;
    const char* password;
    const char* message;
  } cases[] = {
      {"", "", nullptr, "[服务器]还没有配置！"},
      {"", "x", nullptr, "[服务器]还没有配置！"},
      {nullptr, "", nullptr, "[数据库]还没有配置！"},
      {nullptr, nullptr, "wrong-Secret", "数据库链接失败！原因："},
  };
  IniFile& ini = *app().DefaultIni;
  const QString server = ini.readString("JK", "Server"), dbname = ini.readString("JK", "Dbname");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    msgs.clear();
    ini.writeString("JK", "Server", c.server ? QString::fromUtf8(c.server) : server);
    ini.writeString("JK", "Dbname", c.dbname ? QString::fromUtf8(c.dbname) : dbname);
    if (c.password) ini.writeString("JK", "Password", QString::fromUtf8(c.password));  // plain text is read too
    EXPECT_FALSE(upload({"XSD_ZB"}));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_TRUE(msgs.shown[0].text.startsWith(QString::fromUtf8(c.message))) << msgs.shown[0].text.toStdString();
    // A failed connection reports its reason but never echoes the password.
    EXPECT_FALSE(msgs.shown[0].text.contains("wrong-Secret"));
    EXPECT_EQ(msgs.shown[0].title, "提示：");
  }
  EXPECT_EQ(hoCount("select count(*) from XSD_ZB where ID='261215990006'"), 0);
}

TEST_P(UpDownDataTest, ThePagesListTheirTablesAndSaveTicksAtOnce) {
  // A null tick must read as 0 after load(), as the next checks show.
  db().exec("update GG_TB_ZB set IsExecute=null where TableName='CZD_ZB'");
  ExchangeTables t;
  t.load(ExchangePage::Upload);
  QStringList names;
  for (int r = 0; r < t.rows().rowCount(); ++r) names << t.rows().text(r, "TableName");
  // The upload page lists the seven document tables in this order.
  EXPECT_EQ(names, (QStringList{"XSD_ZB", "XTD_ZB", "CZD_ZB", "DFD_ZB", "BHD_ZB", "CLD_ZB", "JBD_ZB"}));
  EXPECT_EQ(db().scalar("select IsExecute from GG_TB_ZB where TableName='CZD_ZB'").toInt(), 0);
  EXPECT_EQ(db().scalar("select DisplayName from GG_TB_ZB where TableName='XSD_ZB'").toString(), "销售单");
  // setTicked and setAllTicked write IsExecute to GG_TB_ZB straight away, without a separate save.
  t.setTicked(names.indexOf("CZD_ZB"), true);
  EXPECT_EQ(db().scalar("select IsExecute from GG_TB_ZB where TableName='CZD_ZB'").toInt(), 1);
  t.setAllTicked(false);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB where IsExecute=1 and TableName in ('XSD_ZB','CZD_ZB')").toInt(), 0);

  t.load(ExchangePage::Download);
  // Every table on the download page has an odd IsType.
  for (int r = 0; r < t.rows().rowCount(); ++r) EXPECT_EQ(t.rows().integer(r, "IsType") % 2, 1);
  EXPECT_GE(t.rows().find("TableName", "BM_SP"), 0);
  EXPECT_LT(t.rows().find("TableName", "XSD_ZB"), 0);  // documents never come down
}

TEST_P(UpDownDataTest, TheDialogUploadsByKeysAndKeepsItsChecks) {
  addTicket("XSD_ZB", "261215990007", "0002", 100, 60, "0201001", 1, 50);
  // The tick is saved before the form opens, so the dialog's grid starts with only XSD_ZB ticked.
  ticked(ExchangePage::Upload, {"XSD_ZB"});
  // The partners box starts from this ini value and writes it back when the dialog closes (see
  // 960-963).
  app().DefaultIni->writeBool("JK", "wldw_upload", false);
  auto* form = new TFormZT_Up_DownData;
  test::activate(form);
  auto* label = form->findChild<QLabel*>("Label_Tables");
  EXPECT_EQ(label->text(), "<<1.门店上传业务数据>>功能相关表：");
  EXPECT_FALSE(form->findChild<QCheckBox*>("CheckBox_WLDW")->isChecked());
  EXPECT_TRUE(form->findChild<QCheckBox*>("CheckBox_All")->isChecked());
  // Alt+A runs the action of the current page, here the upload; the message is waited for because
  // the click returns before the upload ends.
  QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }, 5000));
  EXPECT_EQ(texts(), QStringList{"上传成功！"});
  // The log lines are joined with line breaks in the page's memo.
  EXPECT_EQ(form->findChild<QPlainTextEdit*>("Memo_Up")->toPlainText(), "销售单: 1 条\n");
  EXPECT_EQ(hoCount("select count(*) from XSD_ZB where ID='261215990007'"), 1);

  // Switching to the second page changes the label and makes Alt+A start the download.
  form->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
  EXPECT_EQ(label->text(), "<<2.门店下载基础数据>>功能相关表：");
  auto* grid = form->findChild<ui::DataGrid*>("DBGridEh1");
  EXPECT_GE(grid->rowSet()->find("TableName", "BM_SP"), 0);
  // Alt+A now starts the download: nothing ticked, no new promotions.
  msgs.clear();
  QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }, 5000));
  EXPECT_EQ(texts(), QStringList{"下载成功！"});
  EXPECT_TRUE(form->findChild<QPlainTextEdit*>("Memo_Down")->toPlainText().isEmpty());
  // Ticked after the download, so the later ini check shows that closing saves the box's state.
  form->findChild<QCheckBox*>("CheckBox_WLDW")->setChecked(true);
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 2000));
  EXPECT_TRUE(app().DefaultIni->readBool("JK", "wldw_upload", false));
  // Made with new and no parent, so the test deletes it.
  delete form;
}

INSTANTIATE_TEST_SUITE_P(Engines, UpDownDataTest, TILL_ENGINES);

// ---------------------------------------------------------------- without a database

TEST(HeadOfficeParams, OnlyMD5InCapitalsSendsTheDigest) {
  const struct {
    const char* user;
    bool digest;
  } cases[] = {{"sa", false}, {"md5shop", false}, {"Md5shop", false}, {"shopMD5", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    HeadOfficeConfig config;
    config.User = c.user;
    config.Password = "pw";
    config.Dbname = "hq";
    db::ConnectParams p;
    // "host,port" is split at the comma into host and port.
    ASSERT_TRUE(headOfficeParams(config, "10.0.0.5,6543", &p));
    EXPECT_EQ(p.host, "10.0.0.5");
    EXPECT_EQ(p.port, 6543);
    EXPECT_EQ(p.database, "hq");
    EXPECT_EQ(p.user, c.user);
    EXPECT_EQ(p.password, c.digest ? MD5Hex("pw") : QString("pw"));
  }
  // With no user, neither a user nor a password is sent, even though a password is set.
  HeadOfficeConfig os;  // no user: the operating-system user, no password sent
  os.Password = "pw";
  db::ConnectParams p;
  ASSERT_TRUE(headOfficeParams(os, "hq.local", &p));
  // With no port after the host, the default PostgreSQL port is used.
  EXPECT_EQ(p.port, 5432);
  EXPECT_TRUE(p.user.isEmpty());
  EXPECT_TRUE(p.password.isEmpty());
  // A port above 65535 is refused.
  EXPECT_FALSE(headOfficeParams(os, "hq.local,99999", &p));
}

TEST(HeadOfficeSettings, TheDialogStoresThePasswordProtected) {
  test::AppStateScope scope;
  // Records the messages so that the test can read the save confirmation.
  ui::ScopedRecordingMessages msgs;
  auto* form = new TFormZT_JK_Database;
  EXPECT_EQ(form->windowTitle(), "总店数据库服务器(PostgreSQL)配置");  // the engine it connects to
  test::activate(form);
  form->findChild<QLineEdit*>("Edit_Server")->setText("10.1.1.1,5433");
  form->findChild<QLineEdit*>("Edit_User")->setText("shop");
  form->findChild<QLineEdit*>("Edit_Password")->setText("s3cret");
  form->findChild<QLineEdit*>("Edit_Dbname")->setText("hq");
  // Alt+S saves the four boxes to the JK section of the ini file.
  QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }, 2000));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "保存成功！");
  const QString stored = app().DefaultIni->readString("JK", "Password");
  // The stored password is protected and does not contain the typed text, yet
  // HeadOfficeConfig::load gives back the plain password.
  EXPECT_TRUE(SecretStore::isProtected(stored));
  EXPECT_FALSE(stored.contains("s3cret"));
  const HeadOfficeConfig c = HeadOfficeConfig::load();
  EXPECT_EQ(c.Server, "10.1.1.1,5433");
  EXPECT_EQ(c.Password, "s3cret");
  EXPECT_EQ(c.Dbname, "hq");
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  // Made with new and no parent, so the test deletes it.
  delete form;
}

}  // namespace
