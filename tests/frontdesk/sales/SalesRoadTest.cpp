// The road of one sale without widgets: a new ticket with its number and defaults, lines by
// barcode, by handset serial, a fee and a phone card, the payment and the finalize that moves the
// stock, books the customer and the member account, audits the ticket and uses the vouchers; and
// a ticket held and retrieved.

#include "tests/frontdesk/sales/SalesFixture.h"
#include "members/notices/Notices.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordingSoundPlayer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFile>

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;

namespace {

class SalesRoadTest : public SalesFixture {};

TEST_P(SalesRoadTest, OneSaleInCashFromNewTicketToTheNext) {
  // The three words are spoken while the cashier goes on.
  auto player = std::make_shared<test::RecordingSoundPlayer>();
  setAmountSoundPlayer(player);
  QDir().mkpath(appPath() + "Sound");
  for (const char* w : {"总计", "收款", "找零"}) {
    QFile f(appPath() + "Sound/" + QString::fromUtf8(w) + ".wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  app().DefaultIni->writeBool("XSD_POS", "Sound", true);

  SalesTicket& tk = open();
  ASSERT_TRUE(tk.isOpen());
  EXPECT_EQ(tk.TicketId, prefix() + "0001");
  EXPECT_TRUE(tk.IsNewTicket);
  EXPECT_EQ(tk.DateBox, today);
  EXPECT_EQ(headText("ZDR"), "张收银");
  EXPECT_EQ(head("ZDZK"), 100);
  EXPECT_EQ(headText("JSFSBM"), "01");
  EXPECT_EQ(headText("JSFSMC"), "现金");
  EXPECT_EQ(headText("JQH"), "TILL-1");
  EXPECT_EQ(headText("LX"), "零售");
  EXPECT_EQ(headText("SH"), "F");
  EXPECT_EQ(headText("DWBM"), "0001");  // the default customer
  EXPECT_EQ(headText("DWMC"), "零售客户");
  EXPECT_EQ(headText("BMBM"), "0101");
  EXPECT_EQ(headText("BMMC"), "人民路门店");
  EXPECT_EQ(headText("JBRBM"), "0001");
  EXPECT_EQ(headText("JBRMC"), "张收银");
  EXPECT_EQ(tk.StockDept, "0101");
  EXPECT_EQ(tk.PriceField, "LSJ");
  EXPECT_EQ(lines().rowCount(), 1);  // the empty line the cashier starts on

  // An accessory by barcode: its one stock row gives colour and cost, the department's price 27
  // is the price, the retail price 29 the undiscounted price.
  tk.entry().EntryBoxEnter("6900000000024");
  EXPECT_EQ(lineText("SPBM"), "0201001");
  EXPECT_EQ(lineText("YSBM"), "001");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 8);
  EXPECT_DOUBLE_EQ(lineNumber("YJ"), 29);
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 27);
  EXPECT_DOUBLE_EQ(lineNumber("ZK"), 93.1);
  EXPECT_DOUBLE_EQ(lineNumber("ZKJE"), 2);
  // A handset by its 15-digit serial fills a new line with its goods, colour and cost.
  tk.entry().EntryBoxEnter("860000000000011");
  EXPECT_EQ(lines().rowCount(), 2);
  EXPECT_EQ(lineText("SPBM"), "0101001");
  EXPECT_EQ(lineText("CHKH"), "860000000000011");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 1600);
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 2399);
  EXPECT_EQ(lines().dateTime(line(), "BXQZ").date(), today.addDays(360));  // 12 months of 30 days
  // A fee by its code: no stock, no colour.
  tk.entry().EntryBoxEnter("0501001");
  EXPECT_EQ(lineText("SXBM"), "F");
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 10);
  // A phone card by its number.
  tk.entry().EntryBoxEnter("CZK500000000001");
  EXPECT_EQ(lineText("SPBM"), "0401001");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 42);
  EXPECT_EQ(lines().rowCount(), 4);

  EXPECT_DOUBLE_EQ(head("ZJE"), 2486);
  EXPECT_DOUBLE_EQ(head("YJS"), 2486);
  EXPECT_DOUBLE_EQ(head("WJS"), 2486);
  EXPECT_DOUBLE_EQ(head("ZCB"), 1650);
  EXPECT_DOUBLE_EQ(head("ZML"), 836);
  EXPECT_DOUBLE_EQ(head("ZZK"), 2);
  EXPECT_DOUBLE_EQ(head("YHE"), 2);
  EXPECT_EQ(tk.totals().footer().JE, "2486.00");
  ASSERT_FALSE(displayed.empty());
  EXPECT_EQ(displayed.back(), std::make_pair(int(kDisplayTotal), 2486.0));

  ui.pay = paying({{"01", "2500"}});
  displayed.clear();
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList());

  const QString id = prefix() + "0001";
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_EQ(storedText("select SHR from XSD_ZB where ID=?", {id}), "张收银");
  EXPECT_EQ(storedText("select ZY from XSD_ZB where ID=?", {id}), "前台销售[快充数据线]");
  EXPECT_DOUBLE_EQ(stored("select SK from XSD_ZB where ID=?", {id}), 2500);
  EXPECT_DOUBLE_EQ(stored("select ZL from XSD_ZB where ID=?", {id}), 14);
  EXPECT_DOUBLE_EQ(stored("select XJS from XSD_ZB where ID=?", {id}), 2486);
  EXPECT_DOUBLE_EQ(stored("select WJS from XSD_ZB where ID=?", {id}), 0);
  EXPECT_EQ(storedText("select PJLX from XSD_ZB where ID=?", {id}), "0");
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_MX where ID=?", {id}), 4);
  EXPECT_DOUBLE_EQ(stored("select max(XH) from XSD_MX where ID=?", {id}), 4);
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_JS where ID=?", {id}), 1);
  EXPECT_DOUBLE_EQ(stored("select JSJE from XSD_JS where ID=? and BM='01'", {id}), 2486);
  EXPECT_DOUBLE_EQ(stored("select ZL from XSD_JS where ID=? and BM='01'", {id}), 14);
  EXPECT_DOUBLE_EQ(stored("select LSH from GG_LSH where YGBM='0001' and DJLX='XSD'"), 1);

  // Stock out by the rule: quantity and value move, the cost stays where the quantity is 0.
  EXPECT_DOUBLE_EQ(stock("0201001"), 49);
  EXPECT_DOUBLE_EQ(stock("0201001", {}, "KCJE"), 392);
  EXPECT_DOUBLE_EQ(stock("0101001", "860000000000011"), 0);
  EXPECT_DOUBLE_EQ(stock("0101001", "860000000000011", "KCJE"), 0);
  EXPECT_DOUBLE_EQ(stock("0101001", "860000000000011", "CBJJ"), 1600);
  EXPECT_DOUBLE_EQ(stock("0401001", "CZK500000000001"), 0);
  EXPECT_DOUBLE_EQ(stored("select count(*) from KC_KCDTB where SPBM='0501001'"), 0);  // a fee moves nothing
  EXPECT_DOUBLE_EQ(stored("select YINSYE from BM_WLDW where BM='0001'"), 0);

  // The next ticket begins at once; the previous one's figures stay in view.
  EXPECT_EQ(tk.TicketId, prefix() + "0002");
  EXPECT_TRUE(tk.IsNewTicket);
  EXPECT_EQ(tk.previous.due, 2486);
  EXPECT_EQ(tk.previous.received, 2500);
  EXPECT_EQ(tk.previous.change, 14);
  EXPECT_EQ(FormatPreviousAmount(tk.previous.change), "14.00");
  const std::vector<std::pair<int, double>> shown{{kDisplayReceived, 2500}, {kDisplayChange, 14}, {kDisplayClear, 0}};
  ASSERT_GE(displayed.size(), 3u);
  EXPECT_EQ(std::vector(displayed.end() - 3, displayed.end()), shown);

  waitForAmountSounds();
  QStringList words;
  for (const QString& e : player->events())
    if (e.startsWith("begin ")) words << e.mid(6);
  EXPECT_EQ(words, QStringList({"总计", "收款", "找零"}));
  setAmountSoundPlayer(nullptr);
}

TEST_P(SalesRoadTest, MemberSaleWithPromotionPointsCardVoucherAndArrears) {
  // Tiers on the accessory, vouchers by the button, a member paying by card, voucher and cash
  // and leaving the rest unsettled.
  db().exec("update BM_SP set ZPCX='P01' where BM='0201001'");
  db().exec("insert into BM_ZPCX (BM,MC,LX,JE1,ZS1,QSSJ,JZSJ) values ('P01','满额','1',40,5,?,?)",
            {QDateTime(today.addDays(-1), QTime()), QDateTime(today, QTime())});
  db().exec("update GG_XTBL set DJQ_QY='T', DJQ_MZJE=100, DJQ_DKJE=20");
  db().exec("insert into DJQ_ZB (PH,MZ,QQ,ZQ) values ('B1',20,?,?)",
            {QDateTime(today.addDays(-10), QTime()), QDateTime(today.addDays(10), QTime())});
  db().exec("insert into DJQ_MX (HM,PH,ZT) values ('V001','B1',0)");
  app().login.RightsOther += ",'POS_AllowArrears'";
  const double lsje0 = stored("select LJXF from BM_WLDW where BM='1001'");
  const double ljjf0 = stored("select LJJF from BM_WLDW where BM='1001'");

  SalesTicket& tk = open();
  tk.SetCustomerText("1001", true);
  ASSERT_EQ(headText("DWBM"), "1001");
  EXPECT_TRUE(tk.IsMember);
  EXPECT_EQ(tk.PriceField, "HYJ");
  EXPECT_EQ(tk.TicketDiscount, 98);
  EXPECT_EQ(headText("JSFSBM"), "03");  // a member with stored value pays by card first
  // Two accessories at the department's member price 24: 48 reaches the first tier.
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("+2");
  EXPECT_DOUBLE_EQ(lineNumber("SL"), 2);
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 24);
  EXPECT_DOUBLE_EQ(lineNumber("JE"), 48);
  tk.entry().EntryBoxEnter("6900000000062");  // the speaker: special member price 99, no points
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 99);
  EXPECT_EQ(lineText("JF"), "F");
  EXPECT_EQ(lineText("DZ"), "F");
  EXPECT_DOUBLE_EQ(lineNumber("YJ"), 129);    // no ticket discount: the retail price above it
  EXPECT_DOUBLE_EQ(lineNumber("ZK"), 76.74);  // and the engine's discount against it
  tk.entry().EntryBoxEnter("860000000000029");  // the handset at its member price 2299
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 2299);
  EXPECT_DOUBLE_EQ(head("ZJE"), 48 + 99 + 2299);
  EXPECT_DOUBLE_EQ(head("TJE"), 5);
  EXPECT_DOUBLE_EQ(head("YJS"), 2446 - 5);

  ui.inputs = {"V001"};
  ui.pay = [](SalesPayment& p) {
    EXPECT_TRUE(p.VoucherButtonEnabled);
    EXPECT_DOUBLE_EQ(p.VoucherMax, 480);  // 24 steps of 100 in a spend of 2446
    p.AddVoucher();
    db::RowSet& js = p.lines();
    js.setText(js.find("BM", "03"), "SK", "300");
    js.setText(js.find("BM", "01"), "SK", "2000");
    EXPECT_DOUBLE_EQ(p.SettledTotal, 2320);
    return p.Confirm();
  };
  msgs.answers = {ui::Answer::Yes};  // "有欠款，您确信要落单吗？"
  const QString id = tk.TicketId;
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"有欠款，您确信要落单吗？"});

  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_EQ(storedText("select JSFSBM from XSD_ZB where ID=?", {id}), "09");  // several methods
  EXPECT_DOUBLE_EQ(stored("select WJS from XSD_ZB where ID=?", {id}), 121);
  EXPECT_DOUBLE_EQ(stored("select CZJE from XSD_ZB where ID=?", {id}), 300);
  // Points: the accessory's 48 and the handset's 2299 earn, the voucher's 20 does not: 232.7.
  EXPECT_DOUBLE_EQ(stored("select BCJF from XSD_ZB where ID=?", {id}), 232.7);
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_JS where ID=?", {id}), 3);
  // The receivable takes the unsettled amount, the member account the sale.
  EXPECT_DOUBLE_EQ(stored("select YINSYE from BM_WLDW where BM='1001'"), 121);
  EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 200);
  EXPECT_DOUBLE_EQ(stored("select YUSYE from BM_WLDW where BM='1001'"), 200);
  EXPECT_DOUBLE_EQ(stored("select LJXF from BM_WLDW where BM='1001'"), lsje0 + 2441);
  EXPECT_DOUBLE_EQ(stored("select LJJF from BM_WLDW where BM='1001'"), ljjf0 + 232.7);
  // The voucher is used by this ticket.
  EXPECT_DOUBLE_EQ(stored("select ZT from DJQ_MX where HM='V001'"), 1);
  EXPECT_EQ(storedText("select ID from DJQ_MX where HM='V001'"), id);
  EXPECT_DOUBLE_EQ(stock("0201001"), 48);
  EXPECT_DOUBLE_EQ(stock("0101001", "860000000000029"), 0);
}

TEST_P(SalesRoadTest, HoldSavesTheTicketAndRetrieveReopensItForTheNextCashier) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000031");
  const QString held = tk.TicketId;
  tk.saving().Hold();
  EXPECT_EQ(msgs.texts(), QStringList());
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {held}), "F");
  EXPECT_DOUBLE_EQ(stored("select ZJE from XSD_ZB where ID=?", {held}), 22);  // the department's price
  EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=? and XH=1", {held}), "0301001");
  EXPECT_NE(tk.TicketId, held);  // the next ticket began
  EXPECT_EQ(stock("0301001"), 40);  // holding moves no stock

  app().login.StaffName = "李店长";
  app().login.RightsOther += ",'SEE_ALL_DJ'";
  ui.heldAnswer = held;
  ui.retrieveOk = true;
  tk.saving().Retrieve();
  EXPECT_EQ(tk.TicketId, held);
  EXPECT_FALSE(tk.IsNewTicket);
  EXPECT_EQ(lines().rowCount(), 1);
  EXPECT_DOUBLE_EQ(head("YJS"), 22);
  EXPECT_EQ(headText("ZDR"), "李店长");  // the retrieving cashier becomes the maker
  EXPECT_EQ(storedText("select ZDR from XSD_ZB where ID=?", {held}), "张收银");
  tk.entry().EntryBoxEnter("6900000000024");
  ui.pay = paying({{"01", "50"}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(storedText("select ZDR from XSD_ZB where ID=?", {held}), "李店长");
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {held}), "T");
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_MX where ID=?", {held}), 2);
  EXPECT_EQ(stock("0301001"), 39);
}

TEST_P(SalesRoadTest, AMemberGetsHerNoticeAfterTheCommitAndAFailedNoticeUndoesNothing) {
  db().exec("update BM_WLDW set OpenId='oWx-1001' where BM='1001'");
  app().settings.msgXf = true;
  app().settings.msgCodeId = "gh_shop";
  members::ResetSmsState();
  for (int status : {200, 500}) {
    SCOPED_TRACE(status);
    test::LoopbackHttpServer gateway([status](const QString&, const QByteArray&) {
      return test::LoopbackHttpServer::Reply{status, "{\"retcode\":1}", 0};
    });
    app().ServiceBaseURL = gateway.baseUrl();
    SalesTicket& tk = open();
    tk.SetCustomerText("1001", false);
    tk.entry().EntryBoxEnter("6900000000024");
    ui.pay = paying({{"01", "24"}});
    const QString id = tk.TicketId;
    ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    const auto received = gateway.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.front().target, "/Api/Wx/SendTemplateMessage");
    const QJsonObject body = QJsonDocument::fromJson(received.front().body).object();
    EXPECT_EQ(body.value("djid").toString(), id);
    EXPECT_EQ(body.value("openId").toString(), "oWx-1001");
    ticket.reset();
  }
  // A sale to an ordinary customer sends nothing.
  test::LoopbackHttpServer gateway([](const QString&, const QByteArray&) {
    return test::LoopbackHttpServer::Reply{200, "{\"retcode\":1}", 0};
  });
  app().ServiceBaseURL = gateway.baseUrl();
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  ui.pay = paying({{"01", "27"}});
  ASSERT_TRUE(tk.saving().Finalize(false));
  EXPECT_TRUE(gateway.received().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesRoadTest, TILL_ENGINES);

}  // namespace
