// The payment of a sales ticket: change on cash only, the non-cash limits, the header's method,
// points as cash, vouchers with their hints and refusals, what closing and the reset leave; and the
// exchange with the outside payment program through its request and answer files, against a fake
// program the test writes: a payment made, refused, unanswered, timed out, and one that stays when
// the cashier resets or cancels.

#include "tests/frontdesk/sales/SalesFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;

namespace {

// Builds a ticket with a chosen amount due and a payment dialog bound to that ticket's header,
// settlement lines, payment methods and options, so each test drives the payment the way the
// cashier would.
class PaymentTest : public SalesFixture {
 protected:
  // A ticket whose amount due is `due`: a fee line at that price.
  void ticketDue(const QString& due, const QString& customer = {}) {
    SalesTicket& tk = open();
    if (!customer.isEmpty()) tk.SetCustomerText(customer, false);
    tk.entry().EntryBoxEnter("0501001");
    tk.entry().EntryBoxEnter(due);
    ASSERT_DOUBLE_EQ(head("YJS"), due.toDouble());
  }
  // Member state, the amount that takes no discount and the remaining points are copied from the
  // ticket before Show, because the tests read hints and button states straight after it.
  std::unique_ptr<SalesPayment> payment(double remainingPoints = 0) {
    auto p = std::make_unique<SalesPayment>(
        t().header(), t().settlement(), t().paymentMethods(), t().systemOptions(),
        [this](int kind, double amount) { displayed.emplace_back(kind, amount); }, &ui);
    p->IsMember = t().IsMember;
    p->NonDiscountAmount = t().totals().nonDiscountAmount();
    p->RemainingPoints = remainingPoints;
    p->Show();
    return p;
  }
  int lineOf(SalesPayment& p, const char* code) { return p.lines().find("BM", QString::fromLatin1(code)); }
  // Writing the amount as text goes through the same checks and recalculation as the cashier's
  // typing, so refusals and their messages happen here; setValue further down avoids them.
  void type(SalesPayment& p, const char* code, const QString& amount) {
    p.lines().setText(lineOf(p, code), "SK", amount);
  }
  double js(SalesPayment& p, const char* code, const char* field) {
    return p.lines().number(lineOf(p, code), QString::fromLatin1(field));
  }
};

// The ticket owes 88.50 and 100 is paid in cash: change is 100 − 88.50 = 11.50, the line settles
// 88.50, and the header holds 100 received, 11.50 change and nothing left to settle.
TEST_P(PaymentTest, CashGivesChangeAndNothingElseDoes) {
  ticketDue("88.50");
  auto p = payment();
  // One line per active method but the multi-account one, the cursor on the header's method.
  EXPECT_EQ(p->lines().rowCount(), 7);
  EXPECT_EQ(p->lines().text(p->lines().currentRow(), "BM"), "01");
  EXPECT_EQ(p->MultiMethodCode, "09");
  EXPECT_EQ(p->Hints, "无提示信息");
  type(*p, "01", "100");
  EXPECT_DOUBLE_EQ(js(*p, "01", "ZL"), 11.5);
  EXPECT_DOUBLE_EQ(js(*p, "01", "JSJE"), 88.5);
  EXPECT_DOUBLE_EQ(p->SettledTotal, 88.5);
  EXPECT_DOUBLE_EQ(head("SK"), 100);
  EXPECT_DOUBLE_EQ(head("ZL"), 11.5);
  EXPECT_DOUBLE_EQ(head("XJS"), 88.5);
  EXPECT_DOUBLE_EQ(head("EJS"), 88.5);
  EXPECT_DOUBLE_EQ(head("WJS"), 0);
  // The received total, not the amount due, is what goes to the customer display once cash is
  // typed.
  EXPECT_EQ(displayed.back(), std::make_pair(int(kDisplayReceived), 100.0));
  EXPECT_TRUE(p->EnterMovesToOk(true));
  EXPECT_FALSE(p->EnterMovesToOk(false));
  ASSERT_TRUE(p->Confirm());
  EXPECT_EQ(p->lines().rowCount(), 1);  // lines without an amount go
  // The one line that is left is numbered again from 1.
  EXPECT_EQ(p->lines().integer(0, "XH"), 1);
  EXPECT_EQ(headText("JSFSBM"), "01");
  EXPECT_EQ(headText("JSFSMC"), "现金");
}

// 120 on card 02 exceeds the 100 due, so it is refused and the line keeps 0. With 60 on card and
// 50 in cash, change is 60 + 50 − 100 = 10, and it is given on the cash line only.
TEST_P(PaymentTest, NonCashAmountsStayWithinTheAmountDue) {
  ticketDue("100.00");
  auto p = payment();
  type(*p, "02", "120");
  EXPECT_EQ(msgs.texts(), QStringList{"当前结算方式的[收款]不能大于[应收金额]！"});
  EXPECT_DOUBLE_EQ(js(*p, "02", "SK"), 0);
  msgs.clear();
  type(*p, "02", "60");
  type(*p, "01", "50");
  EXPECT_DOUBLE_EQ(js(*p, "01", "ZL"), 10);
  EXPECT_DOUBLE_EQ(js(*p, "02", "ZL"), 0);
  EXPECT_DOUBLE_EQ(p->SettledTotal, 100);
  EXPECT_DOUBLE_EQ(p->NonCashTotal, 60);
  // A bank card of 60 and a payment by the program of 60 pay more than is due.
  type(*p, "01", "0");
  p->lines().setValue(lineOf(*p, "05"), "SK", 60);
  EXPECT_DOUBLE_EQ(p->NonCashTotal, 120);
  EXPECT_FALSE(p->Confirm());
  EXPECT_EQ(msgs.texts(), QStringList{"所有非现金的[结算方式]，其[实收]合计不能大于[应收金额]！"});
  EXPECT_EQ(p->FocusRequest, SalesPayment::Focus::Grid);
  EXPECT_FALSE(p->Confirmed);
  p->lines().setValue(lineOf(*p, "05"), "SK", 40);
  ASSERT_TRUE(p->Confirm());
  EXPECT_EQ(headText("JSFSBM"), "09");  // two methods: the multi-account method
  EXPECT_EQ(headText("JSFSMC"), "多账户");
}

// Cash 100 and foreign cash 10 against 80 due: 110 received, 30 change and 80 settled, split over
// the two lines in whatever way, with the same totals whichever line is typed first.
TEST_P(PaymentTest, TwoCashMethodsGiveTheChangeOnce) {
  // A shop with a second cash method (foreign notes): the excess goes back once, whichever line
  // holds the larger amount, and nothing is left unsettled.
  db().exec("insert into BM_JSFS (BM,MC,LX,QY_FLAG) values ('07','外币现金',0,'T')");
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {{"100", "10"}, {"10", "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    ticketDue("80.00");
    auto p = payment();
    type(*p, "01", QString::fromLatin1(c.first));
    type(*p, "07", QString::fromLatin1(c.second));
    EXPECT_DOUBLE_EQ(p->ReceivedTotal, 110);
    EXPECT_DOUBLE_EQ(p->ChangeAmount, 30);
    EXPECT_DOUBLE_EQ(js(*p, "01", "ZL") + js(*p, "07", "ZL"), 30);
    EXPECT_DOUBLE_EQ(js(*p, "01", "JSJE") + js(*p, "07", "JSJE"), 80);
    EXPECT_DOUBLE_EQ(p->SettledTotal, 80);
    EXPECT_DOUBLE_EQ(head("ZL"), 30);
    EXPECT_DOUBLE_EQ(head("XJS"), 80);
    EXPECT_DOUBLE_EQ(head("WJS"), 0);
    p->Close();
  }
}

TEST_P(PaymentTest, TypedAmountsThatAreRefused) {
  ticketDue("100.00");
  auto p = payment();
  struct Case {
    const char* code;
    const char* field;
    QString text;
    QString message;
  } cases[] = {
      {"05", "SK", "10", "当前结算方式不能直接输入[收款]！"},  // filled only by the payment program
      {"06", "SK", "10", "当前结算方式不能直接输入[收款]！"},
      {"01", "SK", "abc", "[收款]的值[abc]不是合法的数字！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    msgs.clear();
    p->lines().setText(lineOf(*p, c.code), c.field, c.text);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.lastText(), c.message);
    EXPECT_DOUBLE_EQ(js(*p, c.code, "SK"), 0);
  }
}

// Paying 50 of 100 leaves 50 unsettled on the header. After the stored cash line is deleted, a new
// dialog with nothing typed confirms with nothing received: no line is stored, the header's method
// stays 01 and all 100 is unsettled.
TEST_P(PaymentTest, AnUnsettledRestAndTheMethodOfNoLine) {
  ticketDue("100.00");
  {
    auto p = payment();
    type(*p, "01", "50");
    ASSERT_TRUE(p->Confirm());
    EXPECT_DOUBLE_EQ(head("WJS"), 50);  // the ticket asks about the arrears
    p->Close();
  }
  t().settlement().deleteRow(0);
  auto p = payment();
  ASSERT_TRUE(p->Confirm());  // nothing received: the default method is the header's
  EXPECT_EQ(p->lines().rowCount(), 0);
  EXPECT_EQ(headText("JSFSBM"), "01");
  EXPECT_DOUBLE_EQ(head("WJS"), 100);
}

// Reset brings back one empty line per method and a received total of 0; closing without Confirm
// stores nothing, so the header keeps no payment and 100 is still unsettled.
TEST_P(PaymentTest, CancelAndResetEmptyTheLines) {
  ticketDue("100.00");
  {
    auto p = payment();
    type(*p, "01", "30");
    type(*p, "02", "20");
    p->Reset();
    EXPECT_EQ(p->lines().rowCount(), 7);
    EXPECT_DOUBLE_EQ(p->ReceivedTotal, 0);
    type(*p, "01", "30");
    p->Close();  // not confirmed
  }
  EXPECT_EQ(t().settlement().rowCount(), 0);
  EXPECT_DOUBLE_EQ(head("SK"), 0);
  EXPECT_DOUBLE_EQ(head("ZL"), 0);
  EXPECT_DOUBLE_EQ(head("XJS"), 0);
  EXPECT_DOUBLE_EQ(head("WJS"), 100);
}

// With 1000 points, at most 10.00 can be paid by points. At 25.00 due the whole 10.00 is taken,
// using all 1000 points; at 5.00 due only 5.00 is needed, so 500 points are used and 500 stay, and
// the hint changes to show the rest.
TEST_P(PaymentTest, PointsPayAsCash) {
  struct Case {
    QString due;
    double cash, points;
    QString message;
  } cases[] = {{"25.00", 10, 1000, "本次共消耗1000点积分，剩余0点积分。"},
               {"5.00", 5, 500, "本次共消耗500点积分，剩余500点积分。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due.toStdString());
    ticketDue(c.due, "1001");
    auto p = payment(1000);  // DX 100: a thousand points pay 10.00
    EXPECT_TRUE(p->PointsButtonShown);
    EXPECT_TRUE(p->PointsButtonEnabled);
    EXPECT_EQ(p->Hints, "剩余积分：1000");
    msgs.clear();
    p->PayWithPoints();
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_DOUBLE_EQ(js(*p, "08", "SK"), c.cash);
    EXPECT_DOUBLE_EQ(js(*p, "08", "DXJF"), c.points);
    EXPECT_DOUBLE_EQ(p->PointsCashMax, 10);
    EXPECT_EQ(p->Hints, "剩余积分：" + QString::number(1000 - c.points));  // what is left now
    p->Close();
    ticket.reset();
  }
}

// A voucher is worth 10 for every full 100 spent: 250 allows 2 × 10 = 20 and the hint names the
// next step, 50 more for 30; 300 allows 30 with no next step in its text; 99 allows nothing, which
// turns the button off and leaves the default hint.
TEST_P(PaymentTest, VoucherHints) {
  struct Case {
    QString spend;
    double max;
    QString hints;
  } cases[] = {
      {"250.00", 20, " 消费已满250元，可抵扣代金券20元。若再消费50元，即可抵扣代金券30元。"},
      {"300.00", 30, " 消费已满300元，可抵扣代金券30元。"},
      {"99.00", 0, "无提示信息"},
  };
  db().exec("update GG_XTBL set DJQ_QY='T', DJQ_MZJE=100, DJQ_DKJE=10");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spend.toStdString());
    ticketDue(c.spend);
    auto p = payment();
    EXPECT_TRUE(p->VouchersOn);
    EXPECT_DOUBLE_EQ(p->VoucherMax, c.max);
    EXPECT_EQ(p->VoucherButtonEnabled, c.max > 0);
    EXPECT_EQ(p->Hints, c.hints);
    p->Close();
    ticket.reset();
  }
}

// At 30 for every full 100, 250 allows 2 × 30 = 60, three vouchers of 20. The refused numbers
// cover one that does not exist, one already used (ZT 1), one whose batch starts tomorrow, one
// whose batch ended yesterday, and one already on this ticket; a refusal leaves the amount and
// numbers unchanged.
TEST_P(PaymentTest, VouchersByTheButton) {
  db().exec("update GG_XTBL set DJQ_QY='T', DJQ_MZJE=100, DJQ_DKJE=30");
  const QDateTime from(today.addDays(-10), QTime()), to(today.addDays(10), QTime());
  db().exec("insert into DJQ_ZB (PH,MZ,QQ,ZQ) values ('B20',20,?,?)", {from, to});
  db().exec("insert into DJQ_ZB (PH,MZ,QQ,ZQ) values ('OLD',20,?,?)", {from, QDateTime(today.addDays(-1), QTime())});
  db().exec("insert into DJQ_ZB (PH,MZ,QQ,ZQ) values ('NEW',20,?,?)", {QDateTime(today.addDays(1), QTime()), to});
  for (const char* v : {"V1", "V2", "V12"}) db().exec("insert into DJQ_MX (HM,PH,ZT) values (?,'B20',0)", {QString(v)});
  db().exec("insert into DJQ_MX (HM,PH,ZT,ID) values ('USED','B20',1,'OTHER')");
  db().exec("insert into DJQ_MX (HM,PH,ZT) values ('EXP','OLD',0)");
  db().exec("insert into DJQ_MX (HM,PH,ZT) values ('SOON','NEW',0)");
  ticketDue("250.00");
  auto p = payment();
  ASSERT_DOUBLE_EQ(p->VoucherMax, 60);
  struct Case {
    QString number;
    QString message;  // empty: taken
    double amount;    // on the voucher line afterwards
    QString numbers;
  } cases[] = {
      {"V12", {}, 20, "V12"},
      {"NONE", "代金券编号(NONE)不存在！", 20, "V12"},
      {"USED", "代金券编号(USED)已使用！", 20, "V12"},
      {"SOON", "代金券编号(SOON)尚未到使用期！", 20, "V12"},
      {"EXP", "代金券编号(EXP)已过期！", 20, "V12"},
      {"V12", "代金券编号(V12)已使用！", 20, "V12"},  // twice on this ticket
      {"V1", {}, 40, "V12,V1"},                       // "V1" is no part of "V12"
      {"V2", {}, 60, "V12,V1,V2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.toStdString());
    msgs.clear();
    ui.inputs = {c.number};
    p->AddVoucher();
    EXPECT_EQ(msgs.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    EXPECT_DOUBLE_EQ(js(*p, "04", "SK"), c.amount);
    EXPECT_EQ(p->lines().text(lineOf(*p, "04"), "PH"), c.numbers);
  }
  // The first query records the title, the prompt and a trailing field separated by bars.
  EXPECT_EQ(ui.queries.first(), "代金券输入|请输入代金券编号：|0");
  // The line pays its limit: one more voucher is too much.
  db().exec("insert into DJQ_MX (HM,PH,ZT) values ('V3','B20',0)");
  msgs.clear();
  ui.inputs = {"V3"};
  p->AddVoucher();
  EXPECT_EQ(msgs.texts(), QStringList{"[代金券]用多了！"});
  // Without typed vouchers the line takes neither amounts nor numbers by hand.
  msgs.clear();
  type(*p, "04", "10");
  p->lines().setText(lineOf(*p, "04"), "PH", "X9");
  EXPECT_EQ(msgs.texts(), QStringList({"当前结算方式不能直接输入[收款]！", "不能在[票据号码]中直接填写代金券的号码！"}));
  EXPECT_EQ(p->lines().text(lineOf(*p, "04"), "PH"), "V12,V1,V2");
}

// With typed vouchers (DJQ_BH 'T') the button is off and the cashier types amounts and numbers.
// 250 allows 20, so 25 is refused with that limit in the message, while 20 and the typed numbers
// are kept.
TEST_P(PaymentTest, TypedVouchersStayWithinTheirLimit) {
  db().exec("update GG_XTBL set DJQ_QY='T', DJQ_BH='T', DJQ_MZJE=100, DJQ_DKJE=10");
  ticketDue("250.00");
  auto p = payment();
  EXPECT_FALSE(p->VoucherButtonEnabled);
  type(*p, "04", "25");
  EXPECT_EQ(msgs.texts(), QStringList{"当前结算方式的[收款]不能大于可抵扣代金券金额(20)！"});
  type(*p, "04", "20");
  p->lines().setText(lineOf(*p, "04"), "PH", "A1,A2");
  EXPECT_DOUBLE_EQ(js(*p, "04", "SK"), 20);
  EXPECT_EQ(p->lines().text(lineOf(*p, "04"), "PH"), "A1,A2");
}

// A ticket saved with 50 paid on 30 due is opened again: the dialog shows its stored line, 50
// received, 20 change and 30 settled, ignores a new amount typed on it, and confirming changes
// nothing on the header or in its settlement lines.
TEST_P(PaymentTest, AnAuditedTicketsSettlementIsShownAsItIs) {
  ticketDue("30.00");
  ui.pay = paying({{"01", "50"}});
  const QString id = t().TicketId;
  ASSERT_TRUE(t().saving().Finalize(false));
  t().OpenNumber(id);
  ASSERT_TRUE(t().isAudited());
  displayed.clear();
  auto p = payment();
  EXPECT_TRUE(p->Audited);
  // Only looking: the customer in front of the till is not shown another ticket's payment.
  EXPECT_TRUE(displayed.empty());
  EXPECT_EQ(p->lines().rowCount(), 1);
  EXPECT_DOUBLE_EQ(p->ReceivedTotal, 50);
  EXPECT_DOUBLE_EQ(p->ChangeAmount, 20);
  EXPECT_DOUBLE_EQ(p->SettledTotal, 30);
  p->TypeReceived(0, "80");
  EXPECT_DOUBLE_EQ(js(*p, "01", "SK"), 50);
  EXPECT_TRUE(p->Confirm());
  p->Close();
  EXPECT_TRUE(displayed.empty());
  EXPECT_EQ(t().settlement().rowCount(), 1);
  EXPECT_FALSE(t().header().hasPendingChanges());
}

// An answer counts as paid only when a retCode that is a direct child of the root reads 0 once
// trimmed; a code deeper down, a file that is not XML, or XML that breaks after the code are all
// not paid. Entities in the message are decoded.
TEST(PayFilesTest, AnswerFilesAreReadAsData) {
  test::AppStateScope scope;
  struct Case {
    const char* name;
    QByteArray content;
    bool paid;
    QString message;
  } cases[] = {
      {"paid", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AliPayOut><retCode>0</retCode></AliPayOut>", true, {}},
      {"refused", "<Out><retCode>1</retCode><retMessage>余额不足</retMessage></Out>", false, "余额不足"},
      {"only 0 pays", "<Out><retMessage>ok</retMessage><retCode> 0 </retCode></Out>", true, "ok"},
      {"an unknown code pays nothing", "<Out><retMessage>ok</retMessage><retCode> 9 </retCode></Out>", false, "ok"},
      {"an empty code pays nothing", "<Out><retCode/><retMessage>支付失败</retMessage></Out>", false, "支付失败"},
      {"no code", "<Out><retMessage>x</retMessage></Out>", false, "x"},
      {"a code deeper down", "<Out><a><retCode>0</retCode></a></Out>", false, {}},
      {"markup in the message", "<Out><retCode>1</retCode><retMessage>a&lt;b&gt;</retMessage></Out>", false, "a<b>"},
      {"no XML", "retCode=0", false, {}},
      {"broken after the code", "<Out><retCode>0</retCode><retMessage>x</Out>", false, {}},
  };
  const QString path = scope.appPath() + "answer.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    const PayAnswer a = ReadPayAnswer(path);
    EXPECT_TRUE(a.fileFound);
    EXPECT_EQ(a.paid(), c.paid);
    // The message is compared only where a case names one; the other cases do not fix what the
    // reader keeps in it.
    if (!c.message.isEmpty()) {
      EXPECT_EQ(a.retMessage, c.message);
    }
  }
  // A missing answer file is reported as not found and as not paid.
  EXPECT_FALSE(ReadPayAnswer(scope.appPath() + "missing.xml").fileFound);
  EXPECT_FALSE(ReadPayAnswer(scope.appPath() + "missing.xml").paid());
  // Amounts are written with no trailing zeros, and 0.1 + 0.2 becomes "0.3" instead of carrying
  // its floating-point rest.
  for (const auto& [v, text] : std::vector<std::pair<double, QString>>{
           {88.5, "88.5"}, {100, "100"}, {0.1 + 0.2, "0.3"}, {1234.56, "1234.56"}, {0, "0"}})
    EXPECT_EQ(PlainAmountText(v), text);
}

// ---------------------------------------------------------------- the outside payment program

class PayProgramTest : public PaymentTest {
 protected:
  // The fake program is installed only when the payment fixture is ready; a skipped or failed base
  // setup leaves the folder empty.
  void SetUp() override {
    PaymentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder = installFakePayProgram();
  }
  // answer.xml in the fake program's folder holds what the program hands back for the next
  // payment.
  void answer(const QByteArray& xml) {
    QFile f(folder + "answer.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
  }
  // Returns the file's trimmed text, or an empty string when the file cannot be opened, so a
  // missing file compares unequal to any expected text.
  QString read(const QString& name) {
    QFile f(folder + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
  // The children of the request's document element, in order.
  QStringList request(const QString& name, QString* root) {
    QFile f(folder + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader x(&f);
    QStringList out;
    if (x.readNextStartElement()) {
      *root = x.name().toString();
      while (x.readNextStartElement()) out << x.name().toString() + "=" + x.readElementText();
    }
    return out;
  }
  QString folder;
};

// 88.50 is due and 8.50 is typed in cash, so the program is asked for 88.50 − 8.50 = 80. The
// summary full of markup characters comes back unchanged from the request, so it went into the XML
// escaped; the program runs with "Ali" as its argument and its own folder as its working
// directory.
TEST_P(PayProgramTest, APaymentMadeByTheProgram) {
  ticketDue("88.50");
  t().setHeaderValue("ZY", "前台销售[<贴膜>&服务]");
  auto p = payment();
  type(*p, "01", "8.5");  // part in cash: the program is asked for the rest
  answer("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AliPayOut><retCode>0</retCode><retMessage>成功</retMessage>"
         "</AliPayOut>");
  ui.inputs = {"280000000000000001"};
  p->PayByProgram(PayKind::Alipay);
  EXPECT_EQ(ui.queries.last(), "支付宝支付|请输入付款码：|0");
  EXPECT_EQ(msgs.texts(), QStringList{"[支付宝支付]成功！"});
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  EXPECT_EQ(p->FocusRequest, SalesPayment::Focus::Ok);
  EXPECT_DOUBLE_EQ(js(*p, "05", "SK"), 80);
  EXPECT_DOUBLE_EQ(head("WJS"), 0);
  EXPECT_EQ(read("args.txt"), "Ali");
  EXPECT_EQ(QDir(read("cwd.txt")).canonicalPath(), QDir(folder).canonicalPath());
  QString root;
  EXPECT_EQ(request("AliPayIn.xml", &root),
            QStringList({"out_trade_no=" + t().TicketId, "auth_code=280000000000000001", "total_amount=80",
                         "subject=条码支付", "body=前台销售[<贴膜>&服务]", "operator_id=0001", "store_id=0101"}));
  EXPECT_EQ(root, "AliPayIn");
  EXPECT_TRUE(read("AliPayIn.xml").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // Paid once: a second payment on the line is refused.
  msgs.clear();
  // A payment line the program has already paid refuses a second payment; with cash and 05 both
  // used, confirming picks the multi-account method.
  p->PayByProgram(PayKind::Alipay);
  EXPECT_EQ(msgs.texts(), QStringList{"已支付成功，不能重复支付！"});
  ASSERT_TRUE(p->Confirm());
  EXPECT_EQ(headText("JSFSBM"), "09");
}

// Each case deletes the answer, writes a stale out file that says paid, and still expects no
// payment and the case's own message, so an old answer is never taken for the new payment. With no
// summary set, body is sent empty.
TEST_P(PayProgramTest, WeChatRequestAndRefusals) {
  ticketDue("20.00");
  auto p = payment();
  struct Case {
    const char* name;
    QByteArray answer;  // empty: the program writes none
    QString message;
  } cases[] = {
      {"refused", "<WxPayOut><retCode>1</retCode><retMessage>用户取消支付</retMessage></WxPayOut>", "用户取消支付"},
      {"no code", "<WxPayOut><retMessage>?</retMessage></WxPayOut>", "?"},
      {"empty code", "<WxPayOut><retCode/><retMessage>支付失败</retMessage></WxPayOut>",
       "[微信支付]失败！支付程序的回答不是支付成功：retCode=“”，retMessage=“支付失败”"},
      {"unknown code", "<WxPayOut><retCode>SUCCESS?</retCode></WxPayOut>",
       "[微信支付]失败！支付程序的回答不是支付成功：retCode=“SUCCESS?”，retMessage=“”"},
      {"no answer", {}, "支付失败,请安装.net Framework4.0及以上版本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(folder + "answer.xml");
    if (!c.answer.isEmpty()) answer(c.answer);
    // A stale answer of an earlier payment is never taken for this one.
    QFile stale(folder + "WxPayOut.xml");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("<WxPayOut><retCode>0</retCode></WxPayOut>");
    stale.close();
    msgs.clear();
    ui.inputs = {"130000000000000002"};
    p->PayByProgram(PayKind::WeChat);
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_DOUBLE_EQ(js(*p, "06", "SK"), 0);
    EXPECT_EQ(p->FocusRequest, SalesPayment::Focus::Grid);
  }
  QString root;
  EXPECT_EQ(request("WxPayIn.xml", &root), QStringList({"out_trade_no=" + t().TicketId,
                                                        "auth_code=130000000000000002", "total_fee=20", "body="}));
  EXPECT_EQ(root, "WxPayIn");
  EXPECT_EQ(read("args.txt"), "Wx");
  // Cancelling the code asks nothing of the program.
  QFile::remove(folder + "args.txt");
  msgs.clear();
  ui.inputs = {QString()};
  p->PayByProgram(PayKind::WeChat);
  EXPECT_EQ(msgs.texts(), QStringList());
  EXPECT_FALSE(QFile::exists(folder + "args.txt"));
}

// The delay file holds the fake program back well past a PayTimeout of 1; the dialog must give up
// within 10 seconds, report the result as unknown, take nothing and leave no out file behind.
TEST_P(PayProgramTest, AProgramThatDoesNotAnswerInTimeCountsAsNotPaid) {
  app().DefaultIni->writeInteger("Public", "PayTimeout", 1);
  QFile delay(folder + "delay");
  ASSERT_TRUE(delay.open(QIODevice::WriteOnly));
  delay.write("30");
  delay.close();
  answer("<AliPayOut><retCode>0</retCode></AliPayOut>");
  ticketDue("20.00");
  auto p = payment();
  ui.inputs = {"280000000000000003"};
  QElapsedTimer t;
  t.start();
  p->PayByProgram(PayKind::Alipay);
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_EQ(msgs.texts(), QStringList{"[支付宝支付]等待支付结果超时，支付结果未知，请向顾客核实后再操作！"});
  EXPECT_DOUBLE_EQ(js(*p, "05", "SK"), 0);
  EXPECT_FALSE(QFile::exists(folder + "AliPayOut.xml"));
}

// Without the program file, its full path is named in the message; without the folder, the cashier
// is asked to configure the payment first. A PayProgram setting is returned as it stands, even
// when nothing exists there.
TEST_P(PayProgramTest, WithoutTheFolderOrTheProgramNothingRuns) {
  ticketDue("20.00");
  auto p = payment();
  QFile::remove(folder + "Ali_Wx_Pay");
  ui.inputs = {"1"};
  p->PayByProgram(PayKind::WeChat);
  EXPECT_EQ(msgs.texts(), QStringList{"[" + folder + "Ali_Wx_Pay]文件不存在！"});
  msgs.clear();
  QDir(folder).removeRecursively();
  p->PayByProgram(PayKind::Alipay);
  EXPECT_EQ(msgs.texts(), QStringList{"请先配置[支付宝支付]的相关参数！"});
  // A configured program elsewhere is found by its own path.
  app().DefaultIni->writeString("Public", "PayProgram", "/nonexistent/pay");
  EXPECT_EQ(PayProgram(), "/nonexistent/pay");
}

// On 50 due, 10 cash and 40 from the program. Reset clears the cash but keeps the program's 40,
// and closing without Confirm still stores that line: 40 received, 10 unsettled. The next dialog
// shows all seven methods with the 40 in place, and holding the ticket stores it.
TEST_P(PayProgramTest, APaymentTheProgramMadeIsNeverDroppedByResetOrCancel) {
  ticketDue("50.00");
  answer("<AliPayOut><retCode>0</retCode></AliPayOut>");
  {
    auto p = payment();
    type(*p, "01", "10");
    ui.inputs = {"280000000000000004"};
    p->PayByProgram(PayKind::Alipay);
    ASSERT_DOUBLE_EQ(js(*p, "05", "SK"), 40);
    p->Reset();
    EXPECT_EQ(p->lines().rowCount(), 7);
    EXPECT_DOUBLE_EQ(js(*p, "05", "SK"), 40);
    EXPECT_DOUBLE_EQ(js(*p, "01", "SK"), 0);
    p->Close();  // the cashier leaves the dialog without confirming
  }
  EXPECT_EQ(t().settlement().rowCount(), 1);
  EXPECT_DOUBLE_EQ(head("SK"), 40);
  EXPECT_DOUBLE_EQ(head("WJS"), 10);
  // The next payment dialog shows every method again, the payment in its place.
  auto p = payment();
  EXPECT_EQ(p->lines().rowCount(), 7);
  EXPECT_DOUBLE_EQ(js(*p, "05", "SK"), 40);
  EXPECT_DOUBLE_EQ(js(*p, "05", "JSJE"), 40);
  type(*p, "01", "10");
  ASSERT_TRUE(p->Confirm());
  p->Close();
  // Held, the payment is stored with the ticket.
  const QString id = t().TicketId;
  t().saving().Hold();
  EXPECT_DOUBLE_EQ(stored("select SK from XSD_JS where ID=? and BM='05'", {id}), 40);
}

// With nothing taken, PayExactly puts all 50 on cash. After 10 cash and 15 card, the program takes
// the 50 − 25 = 25 still owed; PayExactly then drops the card, keeps the program's 25 and puts the
// other 25 on cash, so two lines are stored.
TEST_P(PayProgramTest, TheExactPaymentPutsWhatIsStillDueOnTheDefaultMethod) {
  ticketDue("50.00");
  answer("<AliPayOut><retCode>0</retCode></AliPayOut>");
  {
    auto p = payment();
    ui.inputs = {"280000000000000004"};
    type(*p, "01", "5");
    p->Reset();
    p->PayExactly();  // nothing taken yet: the whole amount due on cash
    EXPECT_EQ(p->lines().text(p->lines().currentRow(), "BM"), "01");
    EXPECT_DOUBLE_EQ(js(*p, "01", "SK"), 50);
    EXPECT_DOUBLE_EQ(head("WJS"), 0);
    type(*p, "01", "10");
    type(*p, "02", "15");
    p->PayByProgram(PayKind::Alipay);  // takes what is owed then: 25
    ASSERT_DOUBLE_EQ(js(*p, "05", "SK"), 25);
    p->PayExactly();  // the card goes, the payment the program made stays
    EXPECT_DOUBLE_EQ(js(*p, "02", "SK"), 0);
    EXPECT_DOUBLE_EQ(js(*p, "05", "SK"), 25);
    EXPECT_DOUBLE_EQ(js(*p, "01", "SK"), 25);
    EXPECT_DOUBLE_EQ(head("SK"), 50);
    EXPECT_DOUBLE_EQ(head("ZL"), 0);
    EXPECT_DOUBLE_EQ(head("WJS"), 0);
    ASSERT_TRUE(p->Confirm());
    p->Close();
  }
  EXPECT_EQ(t().settlement().rowCount(), 2);
  EXPECT_EQ(headText("JSFSBM"), "09");  // two methods: the multi-account method
}

// Both suites run once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentTest, TILL_ENGINES);
INSTANTIATE_TEST_SUITE_P(Engines, PayProgramTest, TILL_ENGINES);

}  // namespace
