// What the tickets refuse because it would book wrong money or stock, on both engines: for the
// sales ticket, its payment, the return ticket and the return's settlement a table of inputs,
// each refused when it is typed with the message naming its field, and refused again at the save
// or the approval when it reached the document another way, with nothing of it written. A return
// takes back only what an audited sales ticket sold, once; a promotion's cash-off line leaves a
// handset saleable; a payment the outside program made is never left larger than the amount due.

#include "tests/frontdesk/returns/ReturnFixture.h"

#include <QFile>

using namespace till;
using namespace till::frontdesk;
using till::test::ReturnFixture;

namespace {

const char* const kCableBarcode = "6900000000024";  // goods 0201001, in stock 50
const char* const kPhoneSerial = "860000000000011";   // goods 0101001, in stock

class RefusedInputsTest : public ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The cashier sells and takes back.
    app().login.RightsDoc += u',' + QLatin1String(till::test::kCashierDocRights);
  }
  // A new sale of one accessory.
  SalesTicket& accessorySale() {
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(kCableBarcode);
    EXPECT_EQ(lines().rowCount(), 1);
    msgs.clear();
    return tk;
  }
  // A new return of one accessory.
  ReturnTicket& accessoryReturn() {
    ReturnTicket& r = openReturn();
    r.EntryBoxEnter(kCableBarcode);
    EXPECT_EQ(rlines().rowCount(), 1);
    msgs.clear();
    return r;
  }
  double count(const char* table, const QString& id) {
    return stored(QStringLiteral("select count(*) from %1 where ID=?").arg(QLatin1String(table)), {id});
  }
  QString cash(double amount) { return QString::number(amount, 'f', 2); }
};

// ---------------------------------------------------------------- the sales ticket

TEST_P(RefusedInputsTest, SalesTicket) {
  enum class Way { EntryBox, Cell, Reduction, WholeDiscount, SetOnLine, SetOnHeader };
  struct Case {
    const char* what;
    Way way;
    const char* field;
    const char* input;
    const char* message;
  } cases[] = {
      {"a plus and a minus in the entry box", Way::EntryBox, "", "+-3", "无符合条件的商品！"},
      {"a plus and minus zero", Way::EntryBox, "", "+-0", "无符合条件的商品！"},
      {"a plus and zero", Way::EntryBox, "", "+0", "[数量]不能为零！"},
      {"a negative quantity typed", Way::Cell, "SL", "-2", "[数量]不能小于零！"},
      {"minus zero typed", Way::Cell, "SL", "-0", "[数量]不能为零！"},
      {"a negative price typed", Way::Cell, "DJ", "-5", "[单价]不能小于零！"},
      {"a negative amount typed", Way::Cell, "JE", "-10", "[金额]不能小于零！"},
      {"a negative total typed", Way::Cell, "HJ", "-10", "[价税合计]不能小于零！"},
      {"a negative discount typed", Way::Cell, "ZK", "-5", "[折扣]不能小于零！"},
      {"a discount above 100 typed", Way::Cell, "ZK", "150", "[折扣]不能大于100！"},
      {"a negative reduction", Way::Reduction, "TJE", "-5", "[调减]不能小于零！"},
      {"a reduction above the total", Way::Reduction, "TJE", "99999", "[调减]不能大于[总合计]！"},
      {"a whole-ticket discount of 250", Way::WholeDiscount, "ZDZK", "250", "[整单折扣]不能大于100！"},
      {"a whole-ticket discount of -50", Way::WholeDiscount, "ZDZK", "-50", "[整单折扣]不能小于零！"},
      {"a whole-ticket discount of 0", Way::WholeDiscount, "ZDZK", "0", "[整单折扣]不能为零！"},
      {"a huge whole-ticket discount", Way::WholeDiscount, "ZDZK", "99999999999999", "[整单折扣]不能大于100！"},
      {"a price the rounding cannot hold", Way::Cell, "DJ", "12345678.1234", "[单价]的值[12345678.1234]超出允许范围！"},
      {"a reduction the rounding cannot hold", Way::Reduction, "TJE", "1000000000.01",
       "[调减]的值[1000000000.01]超出允许范围！"},
      {"a negative quantity on the line", Way::SetOnLine, "SL", "-2", "当前行的[数量]不能小于零！"},
      {"a negative price on the line", Way::SetOnLine, "DJ", "-5", "当前行的[单价]不能小于零！"},
      {"a negative amount on the line", Way::SetOnLine, "JE", "-5", "当前行的[金额]不能小于零！"},
      {"a negative discount on the line", Way::SetOnLine, "ZK", "-5", "当前行的[折扣]不能小于零！"},
      {"an amount the range guard made 0", Way::SetOnLine, "SL", "500000000",
       "当前行的[金额]的值[13500000000]超出允许范围！"},
      {"a reduction above the total on the header", Way::SetOnHeader, "TJE", "99999", "[应收金额]不能小于零！"},
      {"a negative reduction on the header", Way::SetOnHeader, "TJE", "-5", "[调减]不能小于零！"},
      {"a whole-ticket discount of 250 on the header", Way::SetOnHeader, "ZDZK", "250", "[整单折扣]不能大于100！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SalesTicket& tk = accessorySale();
    const QString id = tk.TicketId;
    const double total = head("ZHJ");
    ASSERT_GT(total, 0);
    const QString field = QString::fromLatin1(c.field);
    const double value = QString::fromLatin1(c.input).toDouble();
    switch (c.way) {
      case Way::EntryBox: tk.entry().EntryBoxEnter(c.input); break;
      case Way::Cell: lines().setText(0, field, c.input); break;
      case Way::Reduction: tk.header().setText(0, field, c.input); break;
      case Way::WholeDiscount:
        ui.inputs = {c.input};
        tk.totals().AskWholeTicketDiscount();
        break;
      case Way::SetOnLine: {
        GuardOff off(tk.RecalcOn);  // as a line read from elsewhere holds it
        lines().setValue(0, field, value);
        break;
      }
      case Way::SetOnHeader: tk.setHeaderValue(field, value); break;
    }
    if (c.way == Way::SetOnLine || c.way == Way::SetOnHeader) {
      // The finalize refuses it before the payment: nothing saved, no stock moved.
      ui.pay = paying({{"01", "99999"}});
      const int paymentsBefore = ui.payments;
      EXPECT_FALSE(tk.saving().Finalize(false));
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
      EXPECT_EQ(ui.payments, paymentsBefore);
      EXPECT_EQ(count("XSD_ZB", id), 0);
      EXPECT_DOUBLE_EQ(stock("0201001"), 50);
      continue;
    }
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    // Nothing of it reached the ticket, and what is saved is the ticket as it was.
    EXPECT_DOUBLE_EQ(lines().number(0, "SL"), 1);
    EXPECT_DOUBLE_EQ(head("ZHJ"), total);
    EXPECT_DOUBLE_EQ(head("TJE"), 0);
    EXPECT_DOUBLE_EQ(head("ZDZK"), 100);
    msgs.clear();
    ASSERT_TRUE(tk.saving().SaveTicket(false)) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(stored("select sum(SL) from XSD_MX where ID=?", {id}), 1);
    EXPECT_DOUBLE_EQ(stored("select YJS from XSD_ZB where ID=?", {id}), total);
  }
}

TEST_P(RefusedInputsTest, ALineDiscountOfZeroIsAPriceOfZero) {
  // Typed as a discount or as a price, the line then costs nothing; the finalize refuses it below
  // the goods' minimum price either way, and books nothing.
  for (const char* typed : {"ZK", "DJ"}) {
    SCOPED_TRACE(typed);
    SalesTicket& tk = accessorySale();
    const QString id = tk.TicketId;
    lines().setText(0, typed, "0");
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(lines().number(0, "ZK"), 0);
    EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 0);
    EXPECT_DOUBLE_EQ(lines().number(0, "HJ"), 0);
    EXPECT_DOUBLE_EQ(head("ZHJ"), 0);
    ui.pay = [](SalesPayment& p) { return p.Confirm(); };
    EXPECT_FALSE(tk.saving().Finalize(true));
    EXPECT_EQ(msgs.lastText(), "落单失败！原因：当前行商品的售价低于最低售价(10)！");
    EXPECT_NE(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    EXPECT_DOUBLE_EQ(stock("0201001"), 50);
    // A discount of 100 again gives the line back the price it had before the discount; a price
    // typed is the line's own price.
    lines().setText(0, "ZK", "100");
    EXPECT_EQ(lines().number(0, "DJ") > 0, QLatin1String(typed) == u"ZK");
    msgs.clear();
  }
}

TEST_P(RefusedInputsTest, AnEntryWhoseAmountTheRoundingCannotHoldIsRefusedWhereItIsTyped) {
  // A line at 3000: a quantity of 5,000,000 would make its amount 15000000000, which the rounding
  // cannot hold (its range guard would make it 0); so would a price of 99999999 for 200 units. On
  // the sale and on the return, in the grid and in the entry box: refused, the line as it was.
  const struct {
    const char* what;
    int units;     // on the line before the input
    QString cell;  // empty: typed into the entry box
    QString input, refusal;
  } cases[] = {
      {"a quantity typed", 1, "SL", "5000000", "[金额]的值[15000000000]超出允许范围！"},
      {"a quantity in the entry box", 1, {}, "+5000000", "[金额]的值[15000000000]超出允许范围！"},
      {"a price typed", 200, "DJ", "99999999", "[金额]的值[19999999800]超出允许范围！"},
  };
  for (const bool sale : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(sale ? "sale, " : "return, ") + c.what);
      SalesTicket& tk = sale ? accessorySale() : accessoryReturn().ticket();
      db::RowSet& l = tk.lines();
      const auto enter = [&](const QString& text) { sale ? tk.entry().EntryBoxEnter(text) : ret->EntryBoxEnter(text); };
      enter("3000.00");
      enter("+" + QString::number(c.units));
      ASSERT_DOUBLE_EQ(l.number(0, TypedPriceColumn()), 3000);
      const double quantity = l.number(0, "SL"), total = tk.headerNumber("ZHJ");
      msgs.clear();
      if (c.cell.isEmpty())
        enter(c.input);
      else
        l.setText(0, c.cell, c.input);
      EXPECT_EQ(msgs.texts(), QStringList{c.refusal});
      EXPECT_EQ(msgs.shown.at(0).title, "提示");
      EXPECT_DOUBLE_EQ(l.number(0, "SL"), quantity);
      EXPECT_DOUBLE_EQ(l.number(0, TypedPriceColumn()), 3000);
      EXPECT_DOUBLE_EQ(tk.headerNumber("ZHJ"), total);
      msgs.clear();
    }
  }
}

TEST_P(RefusedInputsTest, ATotalTheRoundingCannotHoldIsNotBooked) {
  // Each line's amount fits, their total does not: the range guard made it 0, and the finalize
  // refuses the ticket rather than book it for nothing.
  SalesTicket& tk = accessorySale();
  const QString id = tk.TicketId;
  for (int line = 0; line < 2; ++line) {
    if (line > 0) tk.entry().EntryBoxEnter(kCableBarcode);
    tk.entry().EntryBoxEnter("100.00");
    tk.entry().EntryBoxEnter("+60000000");
  }
  ASSERT_EQ(lines().rowCount(), 2);
  EXPECT_DOUBLE_EQ(lines().number(1, "HJ"), 6000000000.0);
  EXPECT_DOUBLE_EQ(head("ZHJ"), 0);
  msgs.clear();
  ui.pay = paying({{"01", "99999"}});
  const int paymentsBefore = ui.payments;
  EXPECT_FALSE(tk.saving().Finalize(false));
  EXPECT_EQ(msgs.texts(), QStringList{"[总金额]的值[12000000000]超出允许范围！"});
  EXPECT_EQ(ui.payments, paymentsBefore);
  EXPECT_EQ(count("XSD_ZB", id), 0);
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
}

// ---------------------------------------------------------------- the payment dialog

TEST_P(RefusedInputsTest, PaymentDialog) {
  struct Case {
    const char* what;
    bool typed;
    const char* code;   // the method's line
    const char* field;
    double amount;
    const char* message;
  } cases[] = {
      {"a negative bank-card amount typed", true, "02", "SK", -29, "[收款]不能小于零！"},
      {"a negative stored-value amount typed", true, "03", "SK", -10, "[收款]不能小于零！"},
      {"a negative cash amount typed", true, "01", "SK", -1, "[收款]不能小于零！"},
      {"a cash amount the rounding cannot hold", true, "01", "SK", 1000000000.01,
       "[收款]的值[1000000000.01]超出允许范围！"},
      {"a negative received amount on a line", false, "02", "SK", -29, "[收款]不能小于零！"},
      {"a negative settled amount on a line", false, "01", "JSJE", -29, "[实收]不能小于零！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SalesTicket& tk = accessorySale();
    const QString id = tk.TicketId;
    const QString due = cash(head("YJS"));
    const double inStock = stock("0201001");
    QStringList typedMessages;
    ui.pay = [&](SalesPayment& p) {
      db::RowSet& js = p.lines();
      const int line = js.find("BM", c.code);
      const int cashLine = js.find("BM", "01");
      if (c.typed) {
        js.setText(line, c.field, QString::number(c.amount, 'f', 2));
        typedMessages = msgs.texts();
        EXPECT_DOUBLE_EQ(js.number(line, c.field), 0);
        js.setText(cashLine, "SK", due);
        return p.Confirm();
      }
      // Put on the line by other means than typing, after the dialog's own checks.
      js.setText(cashLine, "SK", due);
      if (QLatin1String(c.field) == u"SK") js.setValue(line, "SK", c.amount);
      const bool ok = p.Confirm();
      if (QLatin1String(c.field) == u"JSJE") js.setValue(js.find("BM", c.code), "JSJE", c.amount);
      return ok;
    };
    const bool finalized = tk.saving().Finalize(false);
    if (c.typed) {
      EXPECT_EQ(typedMessages, QStringList{c.message});
      // The sale is paid in cash alone: no line of the refused method, none below 0.
      ASSERT_TRUE(finalized) << msgs.texts().join("\n").toStdString();
      EXPECT_EQ(stored("select count(*) from XSD_JS where ID=? and BM=? and BM<>'01'", {id, c.code}), 0);
      EXPECT_EQ(stored("select count(*) from XSD_JS where ID=? and (SK<0 or JSJE<0)", {id}), 0);
      continue;
    }
    EXPECT_FALSE(finalized);
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(count("XSD_ZB", id), 0);
    EXPECT_EQ(count("XSD_JS", id), 0);
    EXPECT_DOUBLE_EQ(stock("0201001"), inStock);
  }
}

// ---------------------------------------------------------------- the return ticket

TEST_P(RefusedInputsTest, ReturnTicket) {
  enum class Way { EntryBox, Cell, Reduction, SetOnLine };
  struct Case {
    const char* what;
    Way way;
    const char* field;
    const char* input;
    const char* message;
  } cases[] = {
      {"a plus and a minus in the entry box", Way::EntryBox, "", "+-2", "无符合条件的商品！"},
      {"a negative quantity typed", Way::Cell, "SL", "-2", "[数量]不能小于零！"},
      {"minus zero typed", Way::Cell, "SL", "-0", "[数量]不能为零！"},
      {"a negative price typed", Way::Cell, "DJ", "-5", "[单价]不能小于零！"},
      {"a negative reduction", Way::Reduction, "TJE", "-5", "[调减]不能小于零！"},
      {"a reduction above the total", Way::Reduction, "TJE", "99999", "[调减]不能大于[总合计]！"},
      {"a negative quantity on the line", Way::SetOnLine, "SL", "-2", "当前行的[数量]不能小于零！"},
      {"a negative amount on the line", Way::SetOnLine, "JE", "-5", "当前行的[金额]不能小于零！"},
      {"an amount the range guard made 0", Way::SetOnLine, "SL", "500000000",
       "当前行的[金额]的值[13500000000]超出允许范围！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReturnTicket& r = accessoryReturn();
    const QString id = rt().TicketId;
    const double due = rhead("YJS");
    const QString field = QString::fromLatin1(c.field);
    switch (c.way) {
      case Way::EntryBox: r.EntryBoxEnter(c.input); break;
      case Way::Cell: rlines().setText(0, field, c.input); break;
      case Way::Reduction: rt().header().setText(0, field, c.input); break;
      case Way::SetOnLine: {
        GuardOff off(rt().RecalcOn);
        rlines().setValue(0, field, QString::fromLatin1(c.input).toDouble());
        break;
      }
    }
    dialogs.settleWith = settling({{"01", cash(due)}});
    if (c.way == Way::SetOnLine) {
      const int settlements = dialogs.settlements;
      EXPECT_FALSE(r.Approve());
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
      EXPECT_EQ(dialogs.settlements, settlements);
      EXPECT_EQ(count("XTD_ZB", id), 0);
      EXPECT_DOUBLE_EQ(stock("0201001"), 50);
      continue;
    }
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_DOUBLE_EQ(rlines().number(0, "SL"), 1);
    EXPECT_DOUBLE_EQ(rhead("YJS"), due);
    // Approved as it was: one unit back, the due paid back.
    msgs.clear();
    ASSERT_TRUE(r.Approve()) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(stored("select sum(SL) from XTD_MX where ID=?", {id}), 1);
    EXPECT_DOUBLE_EQ(stored("select XJS from XTD_ZB where ID=?", {id}), due);
    db().exec("update KC_KCDTB set KCSL=50 where BMBM='0101' and SPBM='0201001'");
  }
}

// ---------------------------------------------------------------- the return's settlement

TEST_P(RefusedInputsTest, ReturnSettlement) {
  struct Case {
    const char* what;
    bool typed;
    const char* input;
    const char* message;
  } cases[] = {
      {"a negative cash refund typed", true, "-27", "[结算金额]不能小于零！"},
      {"a refund above the due", false, "1000", "[结算金额]合计不能大于[应付]！"},
      {"a negative refund on the line", false, "-27", "[结算金额]不能小于零！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReturnTicket& r = accessoryReturn();
    const QString id = rt().TicketId;
    const double payable = stored("select YINFYE from BM_WLDW where BM='0001'");
    QStringList typedMessages;
    dialogs.settleWith = [&](ReturnSettlement& s) {
      db::RowSet& js = s.lines();
      const int line = js.find("BM", "01");
      if (c.typed) {
        js.setText(line, "JSJE", c.input);
        typedMessages = msgs.texts();
        EXPECT_DOUBLE_EQ(js.number(line, "JSJE"), 0);
        return false;  // the cashier leaves the dialog
      }
      js.setValue(line, "JSJE", QString::fromLatin1(c.input).toDouble());
      return s.Confirm();
    };
    EXPECT_FALSE(r.Approve());
    if (c.typed)
      EXPECT_EQ(typedMessages, QStringList{c.message});
    else
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(count("XTD_ZB", id), 0);
    EXPECT_DOUBLE_EQ(stock("0201001"), 50);
    EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0001'"), payable);
  }
}

// ---------------------------------------------------------------- what a return takes back

TEST_P(RefusedInputsTest, AHeldTicketIsNoReferenceForAReturn) {
  ReturnTicket& r = openReturn();
  dialogs.reference = "240308020001";  // held, never sold
  r.Reference();
  EXPECT_EQ(msgs.texts(), QStringList{"销售单[240308020001]还没有审核通过，不能作为参考单据！"});
  EXPECT_EQ(rheadText("DWBM"), "0001");
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("SPBM", 0), QString());
}

TEST_P(RefusedInputsTest, AnAuditedAccessoryLineComesBackNoMoreThanItWasSold) {
  // The demo's ticket of two cables, audited.
  const QString sale = "240308020001";
  db().exec("update XSD_ZB set SH='T',SHR='李店长' where ID=?", {sale});
  const QString refusal = "商品[快充数据线]的退货数量(2)不能大于销售单[240308020001]可退的数量(1)！";
  dialogs.reference = sale;
  dialogs.settleWith = settling({});
  const auto approve = [&](ReturnTicket& r) {
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};  // nothing paid back now: owed to the customer
    return r.Approve();
  };

  // One cable comes back first.
  ReturnTicket& first = openReturn();
  first.Reference();
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_EQ(rline("ID_XSD", 0), sale);
  EXPECT_DOUBLE_EQ(rlineNumber("SL", 0), 2);
  rlines().setText(0, "SL", "1");
  ASSERT_TRUE(approve(first)) << msgs.texts().join("\n").toStdString();

  // The second return brings the one left, and no more however it is asked for.
  ReturnTicket& second = openReturn();
  const QString secondId = rt().TicketId;
  second.Reference();
  ASSERT_EQ(rlines().rowCount(), 1);
  EXPECT_DOUBLE_EQ(rlineNumber("SL", 0), 1);
  EXPECT_DOUBLE_EQ(rhead("ZHJ"), 29);  // the amounts follow the quantity taken
  msgs.clear();
  second.EntryBoxEnter("+2");
  EXPECT_EQ(msgs.texts(), QStringList{refusal});
  EXPECT_DOUBLE_EQ(rlineNumber("SL", 0), 1);
  {
    GuardOff off(rt().RecalcOn);
    rlines().setValue(0, "SL", 2);
  }
  EXPECT_FALSE(approve(second));
  EXPECT_EQ(msgs.texts(), QStringList{refusal});
  EXPECT_EQ(count("XTD_ZB", secondId), 0);
  EXPECT_DOUBLE_EQ(stock("0201001"), 51);

  // Two returns saved for the last cable: the first approved wins, the other is refused under
  // the ticket's lock.
  rlines().setText(0, "SL", "1");
  ASSERT_TRUE(rt().saving().CheckHeader() && rt().saving().CheckLines() && second.Settle() &&
              rt().saving().SaveTicket(true));
  const ReturnBooking late = second.Booking();
  ReturnTicket& third = openReturn();
  third.Reference();
  ASSERT_TRUE(approve(third)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stock("0201001"), 52);
  try {
    BookReturn(db(), late);
    FAIL() << "the cable came back twice";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "商品[快充数据线]的退货数量(1)不能大于销售单[240308020001]可退的数量(0)！");
  }
  EXPECT_DOUBLE_EQ(stock("0201001"), 52);
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {late.ticketId}), "F");

  // Nothing is left: the ticket copies no line.
  openReturn().Reference();
  EXPECT_EQ(msgs.texts().last(), "销售单[240308020001]的商品已经全部退货！");
  EXPECT_EQ(rline("SPBM", 0), QString());
}

// ---------------------------------------------------------------- promotions and outside payments

TEST_P(RefusedInputsTest, ACashOffPromotionLeavesAHandsetSaleable) {
  db().exec("insert into BM_ZPCX (BM,LX,MZSL,ZSJE,QSSJ,JZSJ,QY_FLAG) values ('P09','0',1,100,?,?,'T')",
            {QDateTime(today.addDays(-1), QTime()), QDateTime(today.addDays(1), QTime())});
  db().exec("update BM_SP set ZPCX='P09' where BM='0101001'");
  SalesTicket& tk = open();
  const QString id = tk.TicketId;
  tk.entry().EntryBoxEnter(kPhoneSerial);
  ASSERT_EQ(lines().rowCount(), 2);
  EXPECT_EQ(lines().text(0, "CHKH"), kPhoneSerial);
  EXPECT_EQ(lines().text(1, "ZP"), "T");
  EXPECT_DOUBLE_EQ(lines().number(1, "JE"), -100);
  // The cash-off line hands nothing out: no serial, no colour.
  EXPECT_EQ(lines().text(1, "CHKH"), QString());
  EXPECT_EQ(lines().text(1, "YSBM"), QString());
  const double due = head("YJS");
  ui.pay = paying({{"01", cash(due)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
  EXPECT_DOUBLE_EQ(stored("select YJS from XSD_ZB where ID=?", {id}), due);
  EXPECT_DOUBLE_EQ(stock("0101001", kPhoneSerial), 0);
  // The cash-off line moved no stock: the handset has no stock row without a serial.
  EXPECT_EQ(stored("select count(*) from KC_KCDTB where SPBM='0101001' and CHKH=''"), 0);
  // A promotion on an accessory works as before: its cash-off line has no colour either.
  db().exec("update BM_SP set ZPCX='P09' where BM='0201001'");
  SalesTicket& next = open();
  next.entry().EntryBoxEnter(kCableBarcode);
  ASSERT_EQ(lines().rowCount(), 2);
  EXPECT_DOUBLE_EQ(lines().number(1, "JE"), -100);
}

TEST_P(RefusedInputsTest, APaymentTheProgramMadeIsNeverLeftAboveTheAmountDue) {
  const QString folder = installFakePayProgram();
  QFile answer(folder + "answer.xml");
  ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
  answer.write("<WxPayOut><retCode>0</retCode></WxPayOut>");
  answer.close();
  app().login.RightsOther += ",'POS_DeleteSP'";
  SalesTicket& tk = accessorySale();
  tk.entry().EntryBoxEnter("+2");
  const double due = head("YJS");
  // Paid in full through the program, then the cashier leaves the dialog.
  ui.inputs = {"130000000000000001"};
  ui.pay = [](SalesPayment& p) {
    p.PayByProgram(PayKind::WeChat);
    return false;
  };
  EXPECT_FALSE(tk.saving().Finalize(false));
  ASSERT_DOUBLE_EQ(tk.settlement().number(0, "SK"), due);
  const QString refusal = "本单已通过[微信]收款" + QString::number(due) + "元，[应收金额]不能小于已收款！";
  // Whatever would bring the due below it is undone: a lower quantity, a reduction, a deleted
  // line, a whole-ticket discount, a member's prices. The customer display, which showed the
  // refused due for a moment, shows the ticket's own again.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a lower quantity", [&] { lines().setText(0, "SL", "1"); }},
      {"a reduction", [&] { tk.header().setText(0, "TJE", "5"); }},
      {"a deleted line", [&] { tk.CoverKeptPayment([&] { tk.entry().DeleteLine(0); }); }},
      {"a whole-ticket discount", [&] {
         ui.inputs = {"90"};
         tk.CoverKeptPayment([&] { tk.totals().AskWholeTicketDiscount(); });
       }},
      {"a member", [&] { tk.CoverKeptPayment([&] { tk.SetCustomerText("1001", false); }); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    msgs.clear();
    displayed.clear();
    change();
    EXPECT_EQ(msgs.texts(), QStringList{refusal});
    ASSERT_EQ(lines().rowCount(), 1);
    EXPECT_DOUBLE_EQ(lines().number(0, "SL"), 2);
    EXPECT_DOUBLE_EQ(head("YJS"), due);
    EXPECT_DOUBLE_EQ(head("TJE"), 0);
    EXPECT_EQ(headText("DWBM"), "0001");
    ASSERT_FALSE(displayed.empty());
    EXPECT_EQ(displayed.back(), std::make_pair(int(kDisplayTotal), due));
  }
  // More goods are welcome, and the ticket can always be finished.
  msgs.clear();
  lines().setText(0, "SL", "3");
  EXPECT_TRUE(msgs.texts().isEmpty());
  ui.pay = paying({{"01", cash(head("YJS") - due)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedInputsTest, TILL_ENGINES);

}  // namespace
