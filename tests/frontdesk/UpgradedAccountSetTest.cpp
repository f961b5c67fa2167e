// A shop's older account set, on both engines: the demo account set without everything the
// program adds to a new one (tables without rows, columns holding nothing but their defaults,
// indexes, search structures, the partners' pieces), with a column, a table and an index of the
// back office's own. A login to it says once that it must be upgraded; "升级数据库" in its window
// brings it up to the program and leaves the back office's own as they were; then a sale, a
// return by reference, a top-up, a split-off and a handover are booked on it.

#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "admin/login/Login.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"
#include "core/db/Search.h"
#include "frontdesk/shift/Handover.h"
#include "frontdesk/stock/SplitOff.h"
#include "members/documents/TopUp.h"
#include "tests/admin/login/LoginFixture.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/members/documents/MemberDocsFixture.h"
#include "tests/support/OlderAccountSet.h"

#include <QRegularExpression>
#include <QTest>

using namespace till;
using namespace till::frontdesk;

namespace {

const char* const kStockedCable = "6900000000024";  // 0201001 at 29, in stock in 0101

class UpgradedAccountSetTest : public till::test::ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.RightsDoc = QStringLiteral("%1,'XTD1','XTD2','XTD5','XTD6',%2,%3")
                      .arg(QLatin1String(test::kCashierDocRights), QLatin1String(test::kAllMemberDocRights),
                           QLatin1String(test::kAllGoodsDocRights));
    l.RightsOther += QStringLiteral(",'SEE_CB','SEE_ALL_DJ','POS_DeleteSP'");
  }
  QStringList missing() { return db::missingFromDatabase(db(), db::Catalogue::builtIn().accountSetTables()); }
  bool indexExists(const QString& name) {
    return !db().scalar(engine() == db::Engine::SQLite ? "select 1 from sqlite_master where type='index' and lower(name)=lower(?)"
                                                       : "select 1 from pg_indexes where indexname=lower(?)",
                        {name})
                .isNull();
  }
  static QString cash(double amount) { return QString::number(amount, 'f', 2); }
};

TEST_P(UpgradedAccountSetTest, AnOlderAccountSetIsUpgradedInItsWindowAndTakesEveryDocument) {
  // A return an earlier version booked: its lines know nothing of a referenced sale.
  db().exec("insert into XTD_ZB (ID,RQ,DWBM,DWMC,BMBM,ZDR,SHR,SH,ZHJ,YJS) values ('OLD-R1',?,'1001','陈会员','0101','旧收银','旧收银','T',29,29)",
            {QDateTime(QDate(2023, 5, 1), QTime(9, 0))});
  db().exec("insert into XTD_MX (ID,XH,SPBM,SPMC,SL,DJ,JE,HJ) values ('OLD-R1',1,'0201001','快充数据线',1,29,29,29)");

  // An older account set holds no handovers: the demo's go with their tables.
  db().exec("delete from JBD_MX");
  db().exec("delete from JBD_ZB");
  const QStringList gone = test::takeAwayWhatTheProgramAdds(db());
  // What the program once added without a thought for older account sets is among it.
  for (const char* what : {"XTD_MX.XH_XSD", "XTD_MX.ID_XSD", "CLD_ZB", "JBD_ZB", "SP_SPLIT", "structure BM_WLDW_SEARCH_PIECES"})
    EXPECT_TRUE(gone.contains(QLatin1String(what), Qt::CaseInsensitive)) << what;
  EXPECT_GT(gone.size(), 100);
  EXPECT_EQ(missing().size(), gone.filter(QRegularExpression("^[A-Z_0-9]+(\\.\\w+)?$")).size());
  EXPECT_FALSE(db::partnerShortSearch(db(), 3, {"MC"}, "%会%").has_value());

  // The back office's own: a column with its values, a table and an index the program never made.
  db().exec("alter table BM_SP add BO_NOTE varchar(20)");
  db().exec("update BM_SP set BO_NOTE='后台备注' where BM='0201001'");
  db().exec("create table BO_OWN (BM varchar(10), MC varchar(20))");
  db().exec("insert into BO_OWN values ('B1','后台自己的表')");
  db().exec("create index BO_SP_NOTE on BM_SP(BO_NOTE)");
  const QVariantList counts = [&] {
    QVariantList c;
    for (const char* t : {"BM_SP", "BM_WLDW", "KC_KCDTB", "XSD_ZB", "XSD_MX", "HY_CARD", "XTD_MX"})
      c << db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(t));
    return c;
  }();

  // A login to it says once, in the program's words, what to do.
  {
    QString err;
    ASSERT_TRUE(FormDM->openLocalFile(&err)) << err.toStdString();
    FormDM->ZTConnection.exec("delete from GG_ZT");
    test::listAccountSet(FormDM->ZTConnection, 1, QStringLiteral("老账套"), testDb().params());
    const db::ConnectParams params = db().params();
    const QString said = admin::AccountSetSession::notUpgradedText(missing());
    admin::LoginSession s;
    ASSERT_TRUE(s.openLocal());
    msgs.clear();
    EXPECT_FALSE(test::connectSession(s));
    ASSERT_EQ(msgs.shown.size(), 1u) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(msgs.lastText(), said);
    EXPECT_TRUE(msgs.lastText().contains("[升级数据库]")) << msgs.lastText().toStdString();
    EXPECT_TRUE(msgs.lastText().startsWith("当前所选账套的数据库缺少本程序需要的表或字段（")) << msgs.lastText().toStdString();
    EXPECT_FALSE(s.connected());
    EXPECT_FALSE(db().isOpen());
    s.closeLocal();
    ASSERT_TRUE(db().open(params));
  }

  // "升级数据库" in its window.
  msgs.clear();
  {
    admin::TFormZT_UpdateDB form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }, 60000));
    EXPECT_EQ(msgs.lastText(), "账套升级成功！");
    for (const admin::ScriptFailure& f : form.lastResult().failures)
      ADD_FAILURE() << f.line << ": " << f.statement.toStdString() << " - " << f.reason.toStdString();
  }
  EXPECT_EQ(missing(), QStringList());
  for (const db::TableDef* t : db::Catalogue::builtIn().accountSetTables())
    for (const db::IndexDef& ix : t->indexes) EXPECT_TRUE(indexExists(ix.name)) << ix.name.toStdString();
  EXPECT_TRUE(db::partnerShortSearch(db(), 3, {"MC"}, "%会%").has_value());
  if (engine() == db::Engine::SQLite) {
    EXPECT_TRUE(db::substringTest(db(), "BM_SP", "", {"MC"}, "%数据线%").sql.contains("BM_SP_SEARCH_MC"));
    EXPECT_GT(db().scalar("select count(*) from sqlite_stat1 where tbl='XTD_MX'").toInt(), 0);  // analysed
  } else {
    EXPECT_TRUE(indexExists("SEARCH_BM_SP_MC"));
  }
  // The account set's catalogue lists what was added.
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_MX where TableName='XTD_MX' and MC='XH_XSD'").toInt(), 1);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB where TableName='CLD_ZB'").toInt(), 1);

  // The back office's own and every row are as they were.
  EXPECT_EQ(db().scalar("select BO_NOTE from BM_SP where BM='0201001'").toString(), "后台备注");
  EXPECT_EQ(db().scalar("select MC from BO_OWN where BM='B1'").toString(), "后台自己的表");
  EXPECT_TRUE(indexExists("BO_SP_NOTE"));
  QVariantList after;
  for (const char* t : {"BM_SP", "BM_WLDW", "KC_KCDTB", "XSD_ZB", "XSD_MX", "HY_CARD", "XTD_MX"})
    after << db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(t));
  EXPECT_EQ(after, counts);
  EXPECT_EQ(stored("select JE from XTD_MX where ID='OLD-R1' and XH=1"), 29);
  EXPECT_TRUE(db().scalar("select XH_XSD from XTD_MX where ID='OLD-R1'").isNull());

  LoadSettings();
  GetServerDate();
  today = app().BusinessDate;
  msgs.clear();

  // A sale.
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(kStockedCable);
  tk.entry().EntryBoxEnter(kStockedCable);
  ASSERT_EQ(lines().rowCount(), 2);
  const QString sale = tk.TicketId;
  ui.pay = paying({{"01", cash(head("YJS"))}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  const double sold = stored("select YJS from XSD_ZB where ID=? and SH='T'", {sale});
  EXPECT_GT(sold, 0);
  ticket.reset();
  msgs.clear();

  // A return of one line by reference to it.
  ReturnTicket& r = openReturn();
  const QString back = rt().TicketId;
  dialogs.reference = sale;
  r.Reference();
  ASSERT_EQ(rlines().rowCount(), 2) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(rline("ID_XSD", 0), sale);
  EXPECT_EQ(rline("XH_XSD", 1), "2");
  ASSERT_TRUE(r.DeleteLine(1));
  dialogs.settleWith = settling({{"01", cash(rhead("YJS"))}});
  ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(stored("select count(*) from XTD_ZB where ID=? and SH='T'", {back}), 1);
  EXPECT_EQ(stored("select XH_XSD from XTD_MX where ID=?", {back}), 1);
  ret.reset();
  msgs.clear();

  // A top-up of a member.
  QWidget window;
  members::TopUpDocument topUp;
  topUp.setWindow(&window);
  topUp.openLists();
  const double card = stored("select CARD_YE from BM_WLDW where BM='1001'");
  ASSERT_TRUE(topUp.newDocument());
  ASSERT_TRUE(topUp.setMemberCode("1001"));
  ASSERT_TRUE(topUp.setAmountText("100"));
  ASSERT_TRUE(topUp.Save(true)) << msgs.texts().join("\n").toStdString();
  ASSERT_TRUE(topUp.SH(1)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), card + 100);
  const QString topUpId = topUp.number();
  msgs.clear();

  // A split-off of a boxed set into its parts.
  for (const auto& [code, name, price] : {std::tuple{"0901001", "礼盒套装", 300}, std::tuple{"0901002", "礼盒耳机", 0},
                                          std::tuple{"0901003", "礼盒充电器", 0}})
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,'09','Q','其他','个',0,?,'T')",
              {code, QString("69") + code, QString::fromUtf8(name), "LH", price});
  db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,YSMC,CHKH,KCSL,KCJE,CBJJ) values ('0101','0901001','001','黑色','',5,500,100)");
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values ('0901001','0901002','礼盒耳机',1,60),"
            "('0901001','0901003','礼盒充电器',1,40)");
  SplitOffDocument split;
  split.setTicketDept("0101");
  ASSERT_TRUE(split.newDocument());
  ASSERT_TRUE(split.itemCode("0901001"));
  ASSERT_TRUE(split.quantityText("2"));
  ASSERT_TRUE(split.Audit(true)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(stored("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='0901001'"), 3);
  EXPECT_EQ(stored("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='0901002'"), 2);
  msgs.clear();

  // The cashier hands the till over to 李店长: the sale, the return and the top-up are his.
  Handover h;
  ASSERT_TRUE(h.open());
  EXPECT_TRUE(h.totals().ids[0].contains(sale));
  EXPECT_TRUE(h.totals().ids[1].contains(back));
  EXPECT_TRUE(h.totals().ids[2].contains(topUpId));
  h.chooseSuccessor("0002");
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(h.confirm("5678")) << msgs.texts().join("\n").toStdString();
  for (const auto& [table, id] : {std::pair{"XSD_ZB", sale}, std::pair{"XTD_ZB", back}, std::pair{"CZD_ZB", topUpId}})
    EXPECT_EQ(storedText(QStringLiteral("select ID_JBD from %1 where ID=?").arg(QLatin1String(table)), {id}), h.number())
        << table;
  EXPECT_TRUE(db().scalar("select ID_JBD from XTD_ZB where ID='OLD-R1'").isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, UpgradedAccountSetTest, TILL_ENGINES);

}  // namespace
