// The refusals of wrong money and stock through the real windows under key events, on both
// engines: "+-3" in the sales ticket's entry box, a negative amount on a payment line, a negative
// refund in the return's settlement, a handset with a cash-off promotion sold and finalized, and
// a payment the outside program made that a lower quantity would leave larger than the due.

#include "core/ui/DataGrid.h"
#include "core/ui/InputQueryForm.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace till;
using namespace till::frontdesk;
using till::test::key;
using till::test::typeText;

namespace {

const char* const kAccessoryBarcode = "6900000000024";  // goods 0201001 at 27.00, in stock 50
const char* const kHandsetSerial = "860000000000011";

class RefusedInputsFormTest : public till::test::ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The cashier sells and takes back.
    app().login.RightsDoc += u',' + QLatin1String(till::test::kCashierDocRights);
  }
  std::unique_ptr<TFormXS_XSD_POS> openSale() {
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(nullptr, QString()));
    test::activate(f.get());
    return f;
  }
  // The grid of the payment dialog on the line of that method, its received column.
  static void onMethod(TFormAssignJE2* p, const char* code) {
    p->grid->setCurrentCell(p->payment().lines().find("BM", code), p->grid->columnOf("SK"));
    p->grid->view()->setFocus();
  }
};

TEST_P(RefusedInputsFormTest, APlusAndAMinusInTheEntryBoxIsNoQuantity) {
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  typeText(kAccessoryBarcode);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 1);
  msgs.clear();
  typeText("+-3");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
  EXPECT_DOUBLE_EQ(tk.lines().number(0, "SL"), 1);
  msgs.clear();
  typeText("+0");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"[数量]不能为零！"});
  EXPECT_DOUBLE_EQ(tk.lines().number(0, "SL"), 1);
  EXPECT_EQ(f->Edit_Codebar->text(), "");
  // The box holds a serial number at most, whatever is pasted into it.
  EXPECT_EQ(f->Edit_Codebar->maxLength(), 50);
  f->Edit_Codebar->insert(QString(60000, u'1'));
  EXPECT_EQ(f->Edit_Codebar->text().size(), 50);
  f->Edit_Codebar->clear();
  msgs.clear();
  f->reject();
}

// Letters, a lone minus, a negative and a huge number typed into the ticket's cells and its
// reduction box, then Enter: each is refused with its message and the line stays as it was.
TEST_P(RefusedInputsFormTest, WrongNumbersTypedIntoCellsAndBoxesAreRefused) {
  struct Case {
    const char* field;  // a line's cell, or "TJE" for the reduction box
    const char* typed;
    const char* message;
  } cases[] = {
      {"SL", "abc", "[数量]的值[abc]不是合法的数字！"},
      {"SL", "-", "[数量]的值[-]不是合法的数字！"},
      {"SL", "-2", "[数量]不能小于零！"},
      {"SL", "-0", "[数量]不能为零！"},
      {"SL", "99999999999999", "对于[数量]的值[99999999999999],其整数部分超出允许范围！"},
      {"DJ", "abc", "[单价]的值[abc]不是合法的数字！"},
      {"DJ", "-5", "[单价]不能小于零！"},
      {"DJ", "99999999999999", "对于[单价]的值[99999999999999],其整数部分超出允许范围！"},
      {"ZK", "-", "[折扣]的值[-]不是合法的数字！"},
      {"ZK", "250", "[折扣]不能大于100！"},
      {"TJE", "abc", "[调减]的值[abc]不是合法的数字！"},
      {"TJE", "-5", "[调减]不能小于零！"},
      {"TJE", "99999999999999", "对于[调减]的值[99999999999999],其整数部分超出允许范围！"},
      {"TJE", "28", "[调减]不能大于[总合计]！"},
  };
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  typeText(kAccessoryBarcode);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 1);
  const QVariantList line = [&] {
    QVariantList v;
    for (int c = 0; c < tk.lines().fieldCount(); ++c) v << tk.lines().value(0, c);
    return v;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    msgs.clear();
    if (QLatin1String(c.field) == u"TJE") {
      f->Edit_TJE->setFocus();
      f->Edit_TJE->selectAll();
    } else {
      f->grid->setCurrentCell(0, f->grid->columnOf(c.field));
      f->grid->view()->setFocus();
    }
    typeText(c.typed);
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    for (int col = 0; col < tk.lines().fieldCount(); ++col)
      EXPECT_TRUE(db::sameValue(tk.lines().value(0, col), line[col])) << tk.lines().field(col).name.toStdString();
    EXPECT_DOUBLE_EQ(tk.headerNumber("TJE"), 0);
    EXPECT_DOUBLE_EQ(tk.headerNumber("YJS"), 27);
    if (QLatin1String(c.field) == u"TJE") {
      f->Edit_TJE->setText("0");
    } else if (QWidget* editor = QApplication::focusWidget(); editor && editor != f->grid->view()) {
      key(Qt::Key_Escape);  // an editor the refusal left open
    }
  }
  msgs.clear();
  EXPECT_EQ(stored("select count(*) from XSD_ZB where ID=?", {id}), 0);
  f->reject();
}

TEST_P(RefusedInputsFormTest, ANegativePaymentLineIsRefusedWhereItIsTyped) {
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  typeText(kAccessoryBarcode);
  key(Qt::Key_Return);
  msgs.clear();
  bool shown = false;
  test::whenShown<TFormAssignJE2>([&](TFormAssignJE2* p) {
    shown = true;
    onMethod(p, "02");  // the bank card
    typeText("-29");
    key(Qt::Key_Return);
    EXPECT_EQ(msgs.texts(), QStringList{"[收款]不能小于零！"});
    EXPECT_DOUBLE_EQ(p->payment().lines().number(p->payment().lines().find("BM", "02"), "SK"), 0);
    onMethod(p, "01");
    typeText("27");
    key(Qt::Key_Return);
    key(Qt::Key_F1);
  });
  key(Qt::Key_F12);  // 601
  EXPECT_TRUE(shown);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tk.TicketId != id; }));
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_EQ(stored("select count(*) from XSD_JS where ID=? and (BM='02' or SK<0 or JSJE<0)", {id}), 0);
  EXPECT_DOUBLE_EQ(stored("select JSJE from XSD_JS where ID=? and BM='01'", {id}), 27);
}

TEST_P(RefusedInputsFormTest, ANegativeRefundIsRefusedInTheReturnsSettlement) {
  TFormXS_THD_POS f;
  test::activate(&f);
  const QString id = f.ticket().TicketId;
  key(Qt::Key_F2);  // the entry box
  typeText(kAccessoryBarcode);
  key(Qt::Key_Return);
  msgs.clear();
  bool shown = false;
  test::whenShown<TFormAssignJE1>([&](TFormAssignJE1* d) {
    shown = true;
    typeText("-27");  // on cash, the default method
    key(Qt::Key_Return);
    EXPECT_EQ(msgs.texts(), QStringList{"[结算金额]不能小于零！"});
    const db::RowSet& js = *d->grid->rowSet();
    EXPECT_EQ(js.number(js.currentRow(), QStringLiteral("JSJE")), 0);
    key(Qt::Key_Escape);
  });
  key(Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }));
  EXPECT_EQ(stored("select count(*) from XTD_ZB where ID=?", {id}), 0);
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
  EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0001'"), 0);
  msgs.clear();
  f.reject();
}

TEST_P(RefusedInputsFormTest, AHandsetWithACashOffPromotionIsSoldAndFinalized) {
  db().exec("insert into BM_ZPCX (BM,LX,MZSL,ZSJE,QSSJ,JZSJ,QY_FLAG) values ('P09','0',1,100,?,?,'T')",
            {QDateTime(today.addDays(-1), QTime()), QDateTime(today.addDays(1), QTime())});
  db().exec("update BM_SP set ZPCX='P09' where BM='0101001'");
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  typeText(kHandsetSerial);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 2);
  const double due = tk.headerNumber("YJS");
  EXPECT_DOUBLE_EQ(due, tk.lines().number(0, "HJ") - 100);
  bool shown = false;
  test::whenShown<TFormAssignJE2>([&](TFormAssignJE2* p) {
    shown = true;
    onMethod(p, "01");
    typeText(QString::number(due, 'f', 2).toLatin1().constData());
    key(Qt::Key_Return);
    key(Qt::Key_F1);
  });
  key(Qt::Key_F12);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tk.TicketId != id; })) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_DOUBLE_EQ(stored("select sum(HJ) from XSD_MX where ID=?", {id}), due);
  EXPECT_EQ(storedText("select CHKH from XSD_MX where ID=? and ZP='T'", {id}), "");
  EXPECT_DOUBLE_EQ(stock("0101001", kHandsetSerial), 0);
  EXPECT_EQ(stored("select count(*) from KC_KCDTB where SPBM='0101001' and CHKH=''"), 0);
}

TEST_P(RefusedInputsFormTest, AnOutsidePaymentIsNeverLeftAboveTheAmountDue) {
  const QString folder = installFakePayProgram();
  QFile answer(folder + "answer.xml");
  ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
  answer.write("<AliPayOut><retCode>0</retCode></AliPayOut>");
  answer.close();
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  typeText(kAccessoryBarcode);
  key(Qt::Key_Return);
  typeText("+2");
  key(Qt::Key_Return);
  const double due = tk.headerNumber("YJS");
  ASSERT_DOUBLE_EQ(due, 54);
  // Paid in full through the payment program, then the cashier leaves the dialog with Esc.
  bool paid = false;
  test::whenShown<TFormAssignJE2>([&](TFormAssignJE2* p) {
    test::whenShown<TFormInputQuery>([](TFormInputQuery*) {
      typeText("280000000000000009");
      key(Qt::Key_Return);
    });
    key(Qt::Key_F5);
    paid = msgs.texts().contains("[支付宝支付]成功！");
    test::activate(p);  // the code's window had no owner to hand the focus back to
    key(Qt::Key_Escape);
  });
  key(Qt::Key_F12);
  ASSERT_TRUE(paid) << msgs.texts().join("\n").toStdString();
  test::activate(f.get());
  ASSERT_DOUBLE_EQ(KeptPayments(tk.settlement()), 54);

  // A lower quantity would leave the payment above the due: refused, the quantity stays.
  msgs.clear();
  f->Edit_Codebar->setFocus();
  typeText("+1");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"本单已通过[支付宝]收款54元，[应收金额]不能小于已收款！"});
  EXPECT_DOUBLE_EQ(tk.lines().number(0, "SL"), 2);
  EXPECT_DOUBLE_EQ(tk.headerNumber("YJS"), 54);
  // So does a lower quantity typed into the grid.
  msgs.clear();
  f->grid->setCurrentCell(0, f->grid->columnOf("SL"));
  f->grid->view()->setFocus();
  typeText("1");
  key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"本单已通过[支付宝]收款54元，[应收金额]不能小于已收款！"});
  EXPECT_DOUBLE_EQ(tk.lines().number(0, "SL"), 2);

  // The ticket can always be finished: OK takes the payment as it is.
  msgs.clear();
  bool finished = false;
  test::whenShown<TFormAssignJE2>([&](TFormAssignJE2*) {
    finished = true;
    key(Qt::Key_F1);
  });
  f->btFinalize->setFocus();
  key(Qt::Key_F12);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tk.TicketId != id; })) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_DOUBLE_EQ(stored("select SK from XSD_JS where ID=? and BM='05'", {id}), 54);
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedInputsFormTest, TILL_ENGINES);

}  // namespace
