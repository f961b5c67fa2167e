// A payment the outside payment program takes for a sales ticket, on both engines: the program is
// never asked for an amount of 0; the ticket's number is made its own before the program is asked
// to take money under it, so two tills of one operator send two numbers and each ticket is stored
// under the number its payment names; once the program took the money the ticket is held with
// that payment alone, while what the cashier typed on other lines stays in the dialog; a hold that
// fails leaves the dialog as it was, and leaving the ticket then stores it or is refused.

#include <QFile>
#include <QXmlStreamReader>

#include "core/rules/DocNumbers.h"
#include "tests/frontdesk/sales/SalesFixture.h"

using namespace till;
using namespace till::frontdesk;

namespace {

const QString kPaidCableBarcode = QStringLiteral("6900000000024");  // goods 0201001, 27.00 in the shop
const QString kAlipay = QStringLiteral("05");
const QString kCash = QStringLiteral("01");

class ProgramPaymentTicketTest : public test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder = installFakePayProgram();
    QFile f(folder + "answer.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<AliPayOut><retCode>0</retCode><retMessage>OK</retMessage></AliPayOut>");
  }

  // The order number and the amount of the last request the program was given.
  QString requested(const char* field) const {
    QFile f(folder + "AliPayIn.xml");
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader x(&f);
    if (x.readNextStartElement())
      while (x.readNextStartElement()) {
        if (x.name() == QLatin1String(field)) return x.readElementText();
        x.skipCurrentElement();
      }
    return {};
  }
  static int lineOf(SalesPayment& p, const QString& method) { return p.lines().find("BM", method); }
  // The stored settlement of a ticket: method=amount received, by line number.
  QStringList storedSettlement(const QString& id) {
    const db::Rows r = db().query("select BM,SK from XSD_JS where ID=? order by XH", {id});
    QStringList out;
    for (int i = 0; i < r.size(); ++i) out << r.text(i, "BM") + "=" + QString::number(r.number(i, "SK"));
    return out;
  }

  QString folder;
};

TEST_P(ProgramPaymentTicketTest, WithNothingLeftToPayTheProgramIsNotAsked) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "a ticket reduced to 0" : "settled in cash");
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(kPaidCableBarcode);
    const QString total = QString::number(head("YJS"), 'f', 2);
    if (reduced) tk.header().setText(0, "TJE", total);
    ASSERT_DOUBLE_EQ(head("YJS"), reduced ? 0 : total.toDouble());
    QFile::remove(folder + "args.txt");
    msgs.clear();
    ui.queries.clear();
    ui.inputs = {"280000000000000001"};
    ui.pay = [&](SalesPayment& p) {
      if (!reduced) p.lines().setText(lineOf(p, kCash), "SK", total);
      p.PayByProgram(PayKind::Alipay);
      EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kAlipay), "SK"), 0);
      return false;
    };
    EXPECT_FALSE(tk.saving().Finalize(false));
    EXPECT_EQ(msgs.texts(), QStringList{"本单已经没有需要支付的金额，不能使用[支付宝支付]！"});
    EXPECT_TRUE(ui.queries.isEmpty()) << "no payment code is asked for";
    EXPECT_FALSE(QFile::exists(folder + "args.txt")) << "the program ran";
    EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID=?", {tk.TicketId}).toInt(), 0);
  }
}

// Two tills of one cashier start tickets under the same drawn number; the first takes a payment
// through the program, the second takes one and books its sale meanwhile, then the first books
// its own: each request named the number its ticket is stored and booked under.
TEST_P(ProgramPaymentTicketTest, TwoTillsOfOneOperatorSendTheNumbersTheirTicketsAreStoredUnder) {
  auto otherLine = testDb().connect();
  test::FakeTicketUi otherUi;
  test::FakePrinter otherPrinter;
  SalesTicket other(&otherUi, &otherPrinter, *otherLine);
  other.Create();
  SalesTicket& mine = open();
  ASSERT_EQ(mine.TicketId, other.TicketId) << "both tills propose the same number";
  const QString proposed = mine.TicketId;
  mine.entry().EntryBoxEnter(kPaidCableBarcode);
  other.entry().EntryBoxEnter(kPaidCableBarcode);

  QString mineSent, otherSent, otherBooked;
  otherUi.inputs = {"280000000000000002"};
  otherUi.pay = [&](SalesPayment& p) {
    p.PayByProgram(PayKind::Alipay);
    otherSent = requested("out_trade_no");
    otherBooked = other.TicketId;
    return p.Confirm();
  };
  ui.inputs = {"280000000000000001"};
  ui.pay = [&](SalesPayment& p) {
    p.PayByProgram(PayKind::Alipay);
    mineSent = requested("out_trade_no");
    EXPECT_EQ(requested("total_amount"), PlainAmountText(mine.headerNumber("YJS")));
    // The other till takes its payment and books its sale before this one is confirmed.
    EXPECT_TRUE(other.saving().Finalize(false)) << msgs.texts().join('\n').toStdString();
    return p.Confirm();
  };
  const QString mineBooked = [&] {
    QString id;
    mine.saving().bookingHook = [&](db::Database&) { id = mine.TicketId; };
    EXPECT_TRUE(mine.saving().Finalize(false)) << msgs.texts().join('\n').toStdString();
    return id;
  }();
  EXPECT_EQ(mineSent, proposed);
  EXPECT_NE(otherSent, mineSent) << "one order number for two payments";
  EXPECT_EQ(mineBooked, mineSent);
  EXPECT_EQ(otherBooked, otherSent);
  for (const QString& id : {mineSent, otherSent}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    EXPECT_EQ(storedSettlement(id),
              QStringList{kAlipay + "=" + PlainAmountText(stored("select YJS from XSD_ZB where ID=?", {id}))});
  }
  // The operator's sequence went past both; the next ticket proposes a number of its own.
  QString next;
  ASSERT_TRUE(NewDocumentNumber("XSD", next, db()));
  EXPECT_GT(next, std::max(mineSent, otherSent));
}

// The program took part of the amount due while the cashier had typed cash on another line: the
// ticket is stored with the program's payment alone at once (the cash was never confirmed), the
// dialog still shows both, and a confirmed payment is saved with both.
TEST_P(ProgramPaymentTicketTest, TheProgramsPaymentIsHeldWithTheTicketAtOnce) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(kPaidCableBarcode);
  QString id;
  ui.inputs = {"280000000000000003"};
  ui.pay = [&](SalesPayment& p) {
    p.lines().setText(lineOf(p, kCash), "SK", "9");
    p.lines().setCurrentRow(lineOf(p, "06"));  // the cashier stands on the WeChat line
    p.PayByProgram(PayKind::Alipay);
    id = tk.TicketId;
    EXPECT_FALSE(tk.IsNewTicket);
    EXPECT_EQ(p.lines().currentRow(), lineOf(p, "06"));
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "F");
    EXPECT_EQ(storedSettlement(id), QStringList{kAlipay + "=18"});
    EXPECT_DOUBLE_EQ(stored("select WJS from XSD_ZB where ID=?", {id}), 9);
    EXPECT_DOUBLE_EQ(stored("select SK from XSD_ZB where ID=?", {id}), 18);
    // The dialog goes on as it was: every method's line, the cash as typed, nothing owed.
    EXPECT_EQ(p.lines().rowCount(), 7);
    EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kCash), "SK"), 9);
    EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kAlipay), "SK"), 18);
    EXPECT_DOUBLE_EQ(head("SK"), 27);
    EXPECT_DOUBLE_EQ(head("WJS"), 0);
    for (int r = 0; r < p.lines().rowCount(); ++r) EXPECT_EQ(p.lines().text(r, "ID"), id);
    return false;  // Esc
  };
  EXPECT_FALSE(tk.saving().Finalize(false));
  EXPECT_EQ(msgs.texts(), QStringList{"[支付宝支付]成功！"});
  // Left with Esc: what the ticket holds is what is stored.
  EXPECT_FALSE(tk.HasUnsavedChanges());
  EXPECT_EQ(tk.settlement().rowCount(), 1);
  EXPECT_DOUBLE_EQ(head("WJS"), 9);

  // Finished later: the cash goes on beside the payment.
  ui.pay = [](SalesPayment& p) {
    EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kAlipay), "SK"), 18);
    p.lines().setText(lineOf(p, kCash), "SK", "9");
    return p.Confirm();
  };
  EXPECT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join('\n').toStdString();
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_EQ(storedSettlement(id), QStringList({kCash + "=9", kAlipay + "=18"}));
}

// The hold after the payment fails (the settlement table is gone): the dialog keeps its lines and
// amounts as they were, and leaving the ticket then is refused with a message naming the payment
// until the ticket can be stored.
TEST_P(ProgramPaymentTicketTest, AFailedHoldKeepsThePaymentAndLeavingIsRefusedUntilItIsStored) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(kPaidCableBarcode);
  const QString id = tk.TicketId;
  db().exec("alter table XSD_JS rename to XSD_JS_AWAY");
  ui.inputs = {"280000000000000004"};
  ui.pay = [&](SalesPayment& p) {
    p.lines().setText(lineOf(p, kCash), "SK", "9");
    p.PayByProgram(PayKind::Alipay);
    EXPECT_TRUE(tk.IsNewTicket);
    EXPECT_TRUE(tk.NumberClaimed);
    EXPECT_EQ(p.lines().rowCount(), 7);
    EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kCash), "SK"), 9);
    EXPECT_DOUBLE_EQ(p.lines().number(lineOf(p, kAlipay), "SK"), 18);
    EXPECT_DOUBLE_EQ(head("SK"), 27);
    return false;
  };
  EXPECT_FALSE(tk.saving().Finalize(false));
  ASSERT_EQ(msgs.shown.size(), 2u) << msgs.texts().join('\n').toStdString();
  EXPECT_EQ(msgs.shown[0].text, "[支付宝支付]成功！");
  EXPECT_TRUE(msgs.shown[1].text.startsWith("保存失败！原因：")) << msgs.shown[1].text.toStdString();
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID=?", {id}).toInt(), 0);

  msgs.clear();
  EXPECT_FALSE(tk.MayLeaveTicket());
  ASSERT_FALSE(msgs.shown.empty());
  EXPECT_EQ(msgs.shown.back().text, "本单已通过[支付宝]收款18元，本单还没有保存，不能离开本单，请先挂单或落单！");
  EXPECT_EQ(tk.TicketId, id);
  EXPECT_DOUBLE_EQ(tk.settlement().number(0, "SK"), 18);

  // Stored once the table is back, under the number the payment named.
  db().exec("alter table XSD_JS_AWAY rename to XSD_JS");
  msgs.clear();
  EXPECT_TRUE(tk.MayLeaveTicket());
  EXPECT_EQ(msgs.texts(), QStringList{"本单已通过[支付宝]收款18元，本单已经挂单保存，提单后可以继续落单！"});
  EXPECT_EQ(requested("out_trade_no"), id);
  EXPECT_EQ(storedSettlement(id), QStringList{kAlipay + "=18"});
}

// Another till finished the paid ticket meanwhile: this till's edits cannot be saved, but the
// payment is stored with the ticket, so leaving is only the unsaved-changes question.
TEST_P(ProgramPaymentTicketTest, AStoredPaymentOfATicketAuditedElsewhereDoesNotHoldTheTillBack) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(kPaidCableBarcode);
  ui.inputs = {"280000000000000005"};
  ui.pay = [](SalesPayment& p) {
    p.PayByProgram(PayKind::Alipay);
    return false;
  };
  EXPECT_FALSE(tk.saving().Finalize(false));
  const QString id = tk.TicketId;
  ASSERT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "F");
  db().exec("update XSD_ZB set SH='T',SHR='李店长' where ID=?", {id});
  tk.entry().EntryBoxEnter(kPaidCableBarcode);  // an edit of this till
  msgs.clear();
  EXPECT_FALSE(tk.MayLeaveTicket());  // No, the default answer
  ASSERT_GE(msgs.shown.size(), 2u) << msgs.texts().join('\n').toStdString();
  EXPECT_EQ(msgs.shown.back().text, "数据还没有保存，您确信要退出吗？");
  EXPECT_FALSE(msgs.texts().join('\n').contains("不能离开本单"));
  msgs.clear();
  msgs.answers = {ui::Answer::Ok, ui::Answer::Yes};  // the state message, then the question
  EXPECT_TRUE(tk.MayLeaveTicket());
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramPaymentTicketTest, TILL_ENGINES);

}  // namespace
