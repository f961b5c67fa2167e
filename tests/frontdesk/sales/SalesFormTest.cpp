// The sales ticket form offscreen under real key events, on both engines: a sale rung up in the
// entry box, paid in the payment dialog and saved; the hot keys and the unsaved-changes question;
// the serial picker's modes, filter and ticks; the manager's price sign-off with its refusals and
// a ticket audited on another till meanwhile.

#include "core/goods/StockGoodsPickerForm.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/stock/SerialPickerForm.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace till;
using namespace till::frontdesk;
using till::test::key;
using till::test::typeText;

namespace {

const char* const kSaleAccessoryBarcode = "6900000000024";  // goods 0201001

// Runs `work` on the next modal dialog of type T once it is shown.
template <typename T>
void onNextModal(std::function<void(T*)> work, bool* reached) {
  // The zero-delay timer fires from the event loop that the dialog's modal exec runs. So
  // onNextModal must be called before the key or click that opens the dialog, and `work` then runs
  // while that call is still blocked.
  QTimer::singleShot(0, [work, reached] {
    // If no modal is up, or one of another type, the test fails. That other dialog is closed so
    // the blocked call can return and the test can go on.
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w) {
      ADD_FAILURE() << "no dialog of the expected kind";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    *reached = true;
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    (void)QTest::qWaitFor([w] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == w; }, 2000);
    QWidget* focus = QApplication::focusWidget();
    // key() and typeText() go to the focused widget, so without the focus the scripted keys would
    // land outside the dialog. The dialog is closed so the opening call returns.
    if (!focus || focus->window() != w) {
      ADD_FAILURE() << "the dialog has not got the focus: " << (focus ? focus->metaObject()->className() : "none") << " " << (focus ? focus->window()->objectName().toStdString() : "");
      w->close();
      return;
    }
    // `work` must end the dialog itself, by confirming, Esc or reject; until then the call that
    // opened it stays blocked.
    work(w);
  });
}

// Adds the real ticket form on top of the fixture's formless ticket, together with the fake UI,
// printer and message recorder that come with the fixture.
class SalesFormTest : public till::test::SalesFixture {
 protected:
  // activate makes the form the active window so that key() and typeText() reach it. An empty
  // number starts a new ticket with a drawn ID. A stored ID opens that ticket, as the
  // audited-ticket test does.
  std::unique_ptr<TFormXS_XSD_POS> openForm(const QString& number = {}) {
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(nullptr, number));
    test::activate(f.get());
    return f;
  }
  QString storedTicket(const char* field, const QString& id) {
    // The field name is formatted into the SQL and the ID is bound. Every caller here passes a
    // literal column of XSD_ZB.
    return storedText(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(field)), {id});
  }
  // A saved, unpaid ticket of one accessory at 8.00 with the given number.
  QString savedTicket() {
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(QString::fromLatin1(kSaleAccessoryBarcode));
    // Saved without paying, so the stored ticket keeps SH='F'; the sign-off tests rely on that.
    EXPECT_TRUE(tk.saving().SaveTicket(false));
    const QString id = tk.TicketId;
    // The in-memory ticket is dropped, so whatever opens the ID next reads only what was stored.
    ticket.reset();
    return id;
  }
};

TEST_P(SalesFormTest, ASaleRungUpByKeysIsPaidAndSaved) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(f->Edit_Codebar->hasFocus());
  EXPECT_EQ(f->Edit_ID->text(), id);

  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  EXPECT_EQ(f->Edit_Codebar->text(), "");
  ASSERT_EQ(tk.lines().rowCount(), 1);
  EXPECT_EQ(tk.lines().text(0, "SPBM"), "0201001");
  // "+2" typed into the entry box sets the current line's quantity rather than adding goods.
  typeText("+2");
  key(Qt::Key_Return);
  EXPECT_EQ(tk.lines().number(0, "SL"), 2);
  // A reduction typed into its box (311) lowers the amount due; Enter goes back to the entry box.
  key(Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(f->Edit_TJE->hasFocus());
  typeText("4");
  key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(tk.headerNumber("TJE"), 4);
  // The amount due is the total less the reduction typed, so a line total ZHJ of 20 with 4 typed
  // gives YJS 16.
  EXPECT_DOUBLE_EQ(tk.headerNumber("YJS"), tk.headerNumber("ZHJ") - 4);
  EXPECT_TRUE(f->Edit_Codebar->hasFocus());
  const double due = tk.headerNumber("YJS");
  ASSERT_GT(due, 0);
  EXPECT_EQ(f->Edit_YJS->text().toDouble(), due);
  // The footer under SL sums the line quantities; it is compared trimmed because the footer text
  // may carry padding.
  EXPECT_EQ(f->grid->footerText(f->grid->columnOf("SL")).trimmed(), "2") << f->grid->footerText(f->grid->columnOf("SL")).toStdString();

  // An empty Enter goes to the finalize button, Enter there opens the payment.
  key(Qt::Key_Return);
  EXPECT_TRUE(f->btFinalize->hasFocus());
  bool paid = false;
  // Registered before the Enter at the end, which is what opens the payment dialog.
  onNextModal<TFormAssignJE2>(
      [due](TFormAssignJE2* p) {
        EXPECT_EQ(p->windowTitle(), "结算金额分配");
        // The dialog shows the amount due with two decimals, the same value the ticket computed.
        EXPECT_EQ(p->Label_YJS->text(), QString::number(due, 'f', 2));
        EXPECT_EQ(p->grid->currentColumn(), p->grid->columnOf("SK"));
        EXPECT_EQ(p->payment().lines().text(p->grid->currentRow(), "BM"), "01");  // cash, the default method
        typeText("100");
        key(Qt::Key_Return);
        // The change label updates through the event loop after the amount reaches the line, so
        // the test waits for it instead of reading it at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p->Label_ZL->text() == QString::number(100 - due, 'f', 2); }))
            << p->Label_ZL->text().toStdString();
        // F1 confirms the payment; the finalize that follows is what audits the ticket.
        key(Qt::Key_F1);
      },
      &paid);
  key(Qt::Key_Return);
  // A successful finalize opens the next ticket under a new ID, so a changed TicketId marks the
  // end of the whole sale.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tk.TicketId != id; }));
  EXPECT_TRUE(paid);

  EXPECT_EQ(storedTicket("SH", id), "T");
  // Received 100 and change 100 minus due are stored on the header. The cash settlement line holds
  // only the amount due.
  EXPECT_DOUBLE_EQ(stored("select SK from XSD_ZB where ID=?", {id}), 100);
  EXPECT_DOUBLE_EQ(stored("select ZL from XSD_ZB where ID=?", {id}), 100 - due);
  EXPECT_DOUBLE_EQ(stored("select sum(SL) from XSD_MX where ID=?", {id}), 2);
  EXPECT_DOUBLE_EQ(stored("select JSJE from XSD_JS where ID=? and BM='01'", {id}), due);
  // The next ticket is open at once and the boxes show the previous one.
  EXPECT_EQ(f->Edit_ID->text(), tk.TicketId);
  EXPECT_EQ(f->Edit_PrevReceived->text().trimmed(), "100.00");
  EXPECT_EQ(f->Edit_PrevChange->text().trimmed(), QString::number(100 - due, 'f', 2));
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
}

TEST_P(SalesFormTest, APaymentLeftWithEscFinalizesNothing) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  bool shown = false;
  onNextModal<TFormAssignJE2>(
      [](TFormAssignJE2*) {
        typeText("100");
        key(Qt::Key_Return);
        // Esc cancels the payment after an amount was typed; none of that amount may reach the
        // ticket.
        key(Qt::Key_Escape);
      },
      &shown);
  key(Qt::Key_F12);  // 601
  EXPECT_TRUE(shown);
  EXPECT_EQ(tk.headerText("SH"), "F");
  // No settlement row and nothing received, so the whole amount due stays unsettled (WJS equals
  // YJS).
  EXPECT_EQ(tk.settlement().rowCount(), 0);
  EXPECT_DOUBLE_EQ(tk.headerNumber("SK"), 0);
  EXPECT_DOUBLE_EQ(tk.headerNumber("WJS"), tk.headerNumber("YJS"));
  EXPECT_TRUE(f->isVisible());
}

// F12 (601) with the amount typed, and F11 (600), which opens the payment with the amount due on
// the default method's line: Enter goes to OK, Enter there confirms.
TEST_P(SalesFormTest, EnterOnceEverythingIsSettledGoesToOkAndEnterThereConfirms) {
  // SCOPED_TRACE shows the Qt key code, which tells the two passes apart in a failure.
  for (const int finalizeKey : {Qt::Key_F12, Qt::Key_F11}) {
    SCOPED_TRACE(finalizeKey);
    auto f = openForm();
    SalesTicket& tk = f->ticket();
    const QString id = tk.TicketId;
    typeText(kSaleAccessoryBarcode);
    key(Qt::Key_Return);
    const double due = tk.headerNumber("YJS");
    ASSERT_GT(due, 0);
    // F11 fills the default method's line with the amount due; F12 leaves it at 0 for the cashier
    // to type.
    const bool exact = finalizeKey == Qt::Key_F11;
    bool paid = false;
    onNextModal<TFormAssignJE2>(
        [due, exact](TFormAssignJE2* p) {
          const db::RowSet& lines = p->payment().lines();
          EXPECT_EQ(lines.text(p->grid->currentRow(), "BM"), "01");  // the default method, cash
          EXPECT_EQ(p->grid->currentColumn(), p->grid->columnOf("SK"));
          EXPECT_DOUBLE_EQ(lines.number(p->grid->currentRow(), "SK"), exact ? due : 0);
          if (!exact) {
            // Typed with two decimals so the received label can be compared with the same
            // formatting.
            typeText(QString::number(due, 'f', 2).toLatin1().constData());
            key(Qt::Key_Return);  // the amount reaches the line
          }
          EXPECT_TRUE(QTest::qWaitFor([&] { return p->Label_SK->text() == QString::number(due, 'f', 2); }));
          EXPECT_EQ(p->Label_WJS->text(), "0.00");
          // Once nothing is left unsettled, Enter on the received column moves to OK instead of
          // the next line.
          key(Qt::Key_Return);  // settled in full on the received column: on to OK
          EXPECT_TRUE(p->btOK->hasFocus());
          key(Qt::Key_Return);
          // A dialog still shown after the second Enter is rejected, so the modal loop ends and
          // the loop's next pass can run.
          if (p->isVisible()) {
            ADD_FAILURE() << "Enter on OK did not confirm";
            p->reject();
          }
        },
        &paid);
    key(finalizeKey);
    EXPECT_TRUE(paid);
    EXPECT_EQ(storedTicket("SH", id), "T");
    EXPECT_DOUBLE_EQ(stored("select SK from XSD_ZB where ID=?", {id}), due);
    EXPECT_DOUBLE_EQ(stored("select JSJE from XSD_JS where ID=? and BM='01'", {id}), due);
  }
}

TEST_P(SalesFormTest, TheSerialHotKeyFillsTheLineFromThePicker) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText("0101001");  // a handset with three serials in stock: none is taken yet
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().text(0, "SPBM"), "0101001");
  EXPECT_EQ(tk.lines().text(0, "CHKH"), "");
  bool shown = false;
  onNextModal<TFormInputCHKH2>(
      [](TFormInputCHKH2* p) {
        EXPECT_EQ(p->picker().mode(), 1);  // a retail ticket takes one serial
        // The filter keeps the serials containing "29", and Enter in the filter box confirms the
        // row left.
        typeText("29");
        key(Qt::Key_Return);
      },
      &shown);
  key(Qt::Key_F7);  // 405
  EXPECT_TRUE(shown);
  EXPECT_EQ(tk.lines().rowCount(), 1);
  EXPECT_EQ(tk.lines().text(0, "CHKH"), "860000000000029");
  // After the pick the grid's cursor moves to the serial column of the line just filled.
  EXPECT_EQ(f->grid->currentColumn(), f->grid->columnOf("CHKH"));
}

TEST_P(SalesFormTest, HotKeysMoveTheFocusAndEscAsksBeforeDroppingTheTicket) {
  auto f = openForm();
  // Each hot key is followed by its function number; the check after it shows where the focus
  // went.
  key(Qt::Key_1, Qt::ControlModifier);  // 101
  EXPECT_TRUE(f->Edit_ID->hasFocus());
  key(Qt::Key_F2);  // 301
  EXPECT_TRUE(f->Edit_Codebar->hasFocus());
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  key(Qt::Key_F3);  // 361: the grid on the goods code
  EXPECT_TRUE(f->grid->view()->hasFocus());
  EXPECT_EQ(f->grid->currentColumn(), f->grid->columnOf("SPBM"));
  db::RowSet& lines = f->ticket().lines();
  // Without POS_DeleteSP a line with goods stays (801), Insert adds nothing, Down on the last
  // line adds an empty one, and that one may go.
  key(Qt::Key_Delete, Qt::ControlModifier);
  key(Qt::Key_Insert);
  EXPECT_EQ(lines.rowCount(), 1);
  key(Qt::Key_Down);
  ASSERT_EQ(lines.rowCount(), 2);
  // The line added by Down is numbered after the last one (XH 2).
  EXPECT_EQ(lines.number(1, "XH"), 2);
  EXPECT_EQ(f->grid->currentRow(), 1);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(lines.rowCount(), 1);
  EXPECT_EQ(lines.text(0, "SPBM"), "0201001");
  // Esc on a ticket with goods asks before leaving. The recorder answers No when no answer is
  // queued, so the form stays.
  key(Qt::Key_Escape);
  // The line with goods stays, and the refusal names the right the cashier lacks.
  ASSERT_EQ(msgs.texts(), (QStringList{"对不起，您没有[删除商品]！\r\r请在[系统维护->权限设置->其它]中设置！",
                                       "数据还没有保存，您确信要退出吗？"}));
  EXPECT_TRUE(f->isVisible());  // No is the default answer
  // With Yes queued, the same Esc closes the form.
  msgs.answers.push_back(ui::Answer::Yes);
  key(Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
}

TEST_P(SalesFormTest, AnAuditedTicketIsShownReadOnlyAndItsSettlementOpensFromTheButton) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(QString::fromLatin1(kSaleAccessoryBarcode));
  ui.pay = paying({{"01", "100"}});
  ASSERT_TRUE(tk.saving().Finalize(false));
  // The finalize moved tk to a new ID, so the ticket just audited is taken as the highest audited
  // ID.
  const QString id = storedText("select max(ID) from XSD_ZB where SH='T'");
  ticket.reset();

  auto f = openForm(id);
  EXPECT_TRUE(f->ticket().isAudited());
  EXPECT_FALSE(f->btFinalize->isEnabled());
  EXPECT_FALSE(f->Edit_Codebar->isEnabled());
  EXPECT_TRUE(f->btSettle->isEnabled());
  // On an audited ticket quantities are locked, but the phone-number column stays editable.
  EXPECT_TRUE(f->grid->column(f->grid->columnOf("SL")).readOnly);
  EXPECT_FALSE(f->grid->column(f->grid->columnOf("SJHM")).readOnly);
  // Hold on an audited ticket neither acts nor shows a message.
  key(Qt::Key_G, Qt::ControlModifier);  // 602 hold: nothing on an audited ticket
  EXPECT_TRUE(msgs.texts().isEmpty());
  bool shown = false;
  onNextModal<TFormAssignJE2>(
      [](TFormAssignJE2* p) {
        EXPECT_TRUE(p->grid->isReadOnly());
        EXPECT_FALSE(p->btReset->isVisible());
        // The footers: received, change, settled and what is left unsettled.
        ui::DataGrid* g = p->grid;
        EXPECT_TRUE(g->footerVisible());
        EXPECT_EQ(g->footerText(g->columnOf("SK")), "100.00");
        // Settled plus change adds up to the 100 received, whatever the amount due was.
        EXPECT_EQ(g->footerText(g->columnOf("JSJE")).toDouble() + g->footerText(g->columnOf("ZL")).toDouble(), 100);
        EXPECT_EQ(g->footerText(g->columnOf("PH")), "欠款：0.00");
        const int lines = p->payment().lines().rowCount();
        // In the read-only settlement these keys neither reset lines nor add payments, so the row
        // count stays.
        for (int k : {Qt::Key_F2, Qt::Key_F4, Qt::Key_F5}) key(k);  // nothing to reset or pay
        EXPECT_EQ(p->payment().lines().rowCount(), lines);
        key(Qt::Key_Escape);
      },
      &shown);
  f->btSettle->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(storedTicket("SH", id), "T");
}

TEST_P(SalesFormTest, TypedTextThatFindsNothingIsRefusedWhereItWasTyped) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  // Typed into the entry box, which holds the focus on a new form.
  typeText("zzzz");  // the entry box
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
  EXPECT_EQ(tk.lines().text(0, "SPBM"), "");
  EXPECT_EQ(f->Edit_Codebar->text(), "");

  msgs.clear();
  key(Qt::Key_4, Qt::ControlModifier);  // 121: the customer box
  ASSERT_TRUE(f->Edit_DWBM->hasFocus());
  f->Edit_DWBM->selectAll();
  typeText("zzzz");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的客户！"});
  // A customer text that finds nobody keeps the focus in the customer box and leaves both the
  // header code and the name box empty.
  EXPECT_TRUE(f->Edit_DWBM->hasFocus());
  EXPECT_EQ(tk.headerText("DWBM"), "");
  EXPECT_EQ(f->Edit_DWMC->text(), "");
}

TEST_P(SalesFormTest, AnotherSaleTypePricesTheLinesAgain) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.SaleType, "零售");
  const double retail = tk.lines().number(0, "DJ");
  // Wholesale must be cheaper than retail here, or the repricing below could not be seen.
  ASSERT_LT(stored("select PFJ from BM_SP where BM='0201001'"), stored("select LSJ from BM_SP where BM='0201001'"));
  key(Qt::Key_6, Qt::ControlModifier);  // 171
  ASSERT_TRUE(f->Combo_LX->hasFocus());
  key(Qt::Key_Up);
  EXPECT_EQ(tk.SaleType, "批发");
  EXPECT_EQ(tk.headerText("LX"), "批发");
  EXPECT_EQ(tk.PriceField, "PFJ");
  EXPECT_LT(tk.lines().number(0, "DJ"), retail);  // priced again from the wholesale price
}

TEST_P(SalesFormTest, WithoutAutomaticNumbersTheCashierTypesTheTicketNumber) {
  // Written before the form opens, so the form starts without a ticket and waits for a typed
  // number.
  app().DefaultIni->writeBool("POS", "DH", false);
  auto f = openForm();
  EXPECT_FALSE(f->ticket().isOpen());
  EXPECT_TRUE(f->Edit_ID->hasFocus());
  EXPECT_FALSE(f->Edit_ID->isReadOnly());
  typeText("T0001");
  key(Qt::Key_Return);
  ASSERT_TRUE(f->ticket().isOpen());
  EXPECT_TRUE(f->ticket().IsNewTicket);
  EXPECT_EQ(f->ticket().headerText("ID"), "T0001");
  EXPECT_FALSE(f->Edit_DWBM->text().isEmpty());  // the default customer
  // Changing the number closes the ticket and empties its boxes.
  f->Edit_ID->setFocus();
  // One more character changes the number, which closes the open ticket and clears its boxes and
  // lines.
  typeText("2");
  EXPECT_FALSE(f->ticket().isOpen());
  EXPECT_EQ(f->Edit_DWBM->text(), "");
  EXPECT_EQ(f->ticket().lines().rowCount(), 0);
}

// ---------------------------------------------------------------- keys the cashier meets

TEST_P(SalesFormTest, AScanRefusedInTheEntryBoxPressesNoButtonBehindIt) {
  // While the recorded message is up it holds the focus, so a refused scan cannot pass its Enter
  // to a button behind it.
  test::ModalLikeMessages boxes;  // the message takes the focus while it is up
  const struct {
    const char* scanned;
    const char* message;
  } cases[] = {
      {"zzzz", "无符合条件的商品！"},
      {"869999999999999", "该[串号卡号]在库存中不存在！"},
  };
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 1);
  bool paymentOpened = false;
  // The zero-interval timer checks on every turn of the event loop; a payment dialog that opens is
  // recorded and rejected so it cannot block the test.
  QTimer watch;  // a payment dialog that opens is seen and closed
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* p = qobject_cast<TFormAssignJE2*>(QApplication::activeModalWidget())) {
      paymentOpened = true;
      p->reject();
    }
  });
  watch.start(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scanned);
    boxes.clear();
    f->Edit_Codebar->setFocus();
    typeText(c.scanned);
    key(Qt::Key_Return);
    // Lets the refusal and the focus change that follows it run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts(), QStringList{c.message});
    EXPECT_FALSE(paymentOpened);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->Edit_Codebar->hasFocus(); }));
    // The ticket is as it was: its one line, current, and no empty line the scan was meant for.
    EXPECT_EQ(tk.lines().rowCount(), 1);
    EXPECT_EQ(tk.lines().text(0, "SPBM"), "0201001");
    EXPECT_DOUBLE_EQ(tk.lines().number(0, "SL"), 1);
    EXPECT_EQ(f->grid->currentRow(), 0);
    EXPECT_EQ(tk.headerText("SH"), "F");
  }
}

TEST_P(SalesFormTest, DigitsTypedRightAfterAClickOnTheSelectedAmountCellAreAllKept) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter(QString::fromLatin1(kSaleAccessoryBarcode));
  // The payment and its dialog are built straight from the ticket's data, without the ticket form,
  // so only the grid's editing is tested.
  SalesPayment pay(tk.header(), tk.settlement(), tk.paymentMethods(), tk.systemOptions(), nullptr, &ui);
  pay.Show();
  TFormAssignJE2 p(nullptr, pay, tk.header());
  test::activate(&p);
  const int card = pay.lines().find("BM", "03");  // 储值卡
  ASSERT_GE(card, 0);
  const QModelIndex cell = p.grid->gridModel()->index(card, p.grid->columnOf("SK"));
  // The cell is made current before the click, so the click lands on a cell that is already
  // selected.
  p.grid->setCurrentCell(card, cell.column());
  p.grid->view()->setFocus();
  // The click on the cell already selected waits for a double click; the digits come at once.
  QTest::mouseClick(p.grid->view()->viewport(), Qt::LeftButton, {}, p.grid->view()->visualRect(cell).center());
  typeText("18.58");
  // The editor must be open by now, that is, the first digit opened it without waiting for the
  // double click.
  ASSERT_TRUE(GridEditing(p.grid));
  key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(pay.lines().number(card, "SK"), 18.58);
  // The card line is the only one with an amount, so the received total equals the 18.58 typed.
  EXPECT_EQ(p.Label_SK->text(), "18.58");
}

TEST_P(SalesFormTest, PickedGoodsGoOnANewLineWhenTheCurrentOneHoldsGoods) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);  // the cable
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 1);
  for (const char* picked : {"0601001", "0301001"}) {
    SCOPED_TRACE(picked);
    bool shown = false;
    onNextModal<TFormChoiceSP_KC>(
        [picked](TFormChoiceSP_KC* p) {
          // The picked code's row in the picker's grid as shown; double-clicking it picks that
          // goods and closes the picker.
          const int row = test::shownCodes(p->grid()).indexOf(picked);
          ASSERT_GE(row, 0);
          test::doubleClick(p->grid(), row);
        },
        &shown);
    key(Qt::Key_F5);  // 402
    EXPECT_TRUE(shown);
    // The picker took the window focus, so the form is activated again before the next hot key.
    test::activate(f.get());  // back from the picker
  }
  ASSERT_EQ(tk.lines().rowCount(), 3);
  EXPECT_EQ(tk.lines().text(0, "SPBM"), "0201001");
  EXPECT_EQ(tk.lines().text(1, "SPBM"), "0601001");
  EXPECT_EQ(tk.lines().text(2, "SPBM"), "0301001");
  // An empty current line takes the first picked item.
  key(Qt::Key_F3);  // 361: the grid
  // Down on the last line adds an empty line, which the picked goods then fill instead of adding a
  // fifth.
  key(Qt::Key_Down);
  ASSERT_EQ(tk.lines().rowCount(), 4);
  bool shown = false;
  onNextModal<TFormChoiceSP_KC>(
      [](TFormChoiceSP_KC* p) { test::doubleClick(p->grid(), test::shownCodes(p->grid()).indexOf("0201001")); },
      &shown);
  key(Qt::Key_F5);
  EXPECT_TRUE(shown);
  EXPECT_EQ(tk.lines().rowCount(), 4);
  EXPECT_EQ(tk.lines().text(3, "SPBM"), "0201001");
}

TEST_P(SalesFormTest, NeighbourTicketsAskAsEscDoesAndAnUntouchedTicketAsksNothing) {
  // A saved ticket before the new ones, so Ctrl+PageUp has a previous ticket to move to.
  const QString earlier = savedTicket();
  {
    // A ticket just started and left untouched closes without a question.
    auto f = openForm();
    key(Qt::Key_Escape);
    EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
    EXPECT_FALSE(f->isVisible());
  }
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  const QString id = tk.TicketId;
  // The previous-ticket key on a ticket nobody touched moves at once to the earlier ticket.
  key(Qt::Key_PageUp, Qt::ControlModifier);  // 701 on an untouched ticket: no question
  EXPECT_TRUE(msgs.texts().isEmpty());
  EXPECT_EQ(tk.TicketId, earlier);
  // The form is closed before a fresh one opens for the touched-ticket half.
  f.reset();
  f = openForm();
  SalesTicket& next = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  const QString open = next.TicketId;
  key(Qt::Key_PageUp, Qt::ControlModifier);
  // A touched ticket asks the same question as Esc; with no answer queued it is No, and the ticket
  // and its line stay.
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_EQ(next.TicketId, open);  // No is the default answer
  EXPECT_EQ(next.lines().text(0, "SPBM"), "0201001");
  msgs.clear();
  msgs.answers.push_back(ui::Answer::Yes);
  key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_EQ(next.TicketId, earlier);
}

TEST_P(SalesFormTest, AfterAFinalizeRefusedForArrearsThePaymentListsEveryMethodAgain) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  // Counts the payment methods other than type 9, the count the payment dialog is expected to list
  // again.
  const int methods = [&] {
    int n = 0;
    for (int i = 0; i < tk.paymentMethods().size(); ++i) n += tk.paymentMethods().integer(i, "LX") != 9;
    return n;
  }();
  bool shown = false;
  onNextModal<TFormAssignJE2>(
      [](TFormAssignJE2*) {
        // 5 is less than the amount due, and the cashier lacks POS_AllowArrears, so the finalize
        // after F1 is refused.
        typeText("5");  // less than the amount due
        key(Qt::Key_Return);
        key(Qt::Key_F1);
      },
      &shown);
  key(Qt::Key_F12);  // 601
  ASSERT_TRUE(shown);
  test::activate(f.get());  // back from the payment
  EXPECT_EQ(msgs.lastText(), "有欠款，不能销售！！");
  // The one settlement line confirmed before the refusal is kept.
  EXPECT_EQ(tk.settlement().rowCount(), 1);
  // The ticket was saved and read again before the refusal: its amounts keep their decimals.
  EXPECT_EQ(f->Edit_YJS->text(), QString::number(tk.headerNumber("YJS"), 'f', 2));
  EXPECT_EQ(f->Edit_ZHJ->text(), QString::number(tk.headerNumber("ZHJ"), 'f', 2));
  EXPECT_EQ(f->Edit_TJE->text(), "0.00");
  shown = false;
  int listed = 0;
  double cash = 0;
  // The second payment must list every method again, with the 5 confirmed earlier still on the
  // cash line.
  onNextModal<TFormAssignJE2>(
      [&](TFormAssignJE2* p) {
        listed = p->payment().lines().rowCount();
        cash = p->payment().lines().number(p->payment().lines().find("BM", "01"), "SK");
        key(Qt::Key_Escape);
      },
      &shown);
  key(Qt::Key_F12);
  ASSERT_TRUE(shown);
  EXPECT_EQ(listed, methods);
  EXPECT_DOUBLE_EQ(cash, 5);  // what was confirmed before stays on its line
  EXPECT_EQ(tk.headerText("SH"), "F");
}

TEST_P(SalesFormTest, TheHeaderAmountsShowTheirDisplayDecimals) {
  const struct {
    // FW lists the header fields between commas and XSW gives their decimals; without a row the
    // boxes show two.
    const char* fields;  // a GG_TB_XS row for them, or none
    int decimals;
  } cases[] = {{nullptr, 2}, {",YJS,TJE,ZHJ,", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decimals);
    // The row is inserted before the form opens, so the new form shows three decimals for these
    // fields.
    if (c.fields) db().exec("insert into GG_TB_XS (FW,XSW) values (?,?)", {c.fields, c.decimals});
    auto f = openForm();
    typeText(kSaleAccessoryBarcode);
    key(Qt::Key_Return);
    const SalesTicket& tk = f->ticket();
    EXPECT_EQ(f->Edit_YJS->text(), QString::number(tk.headerNumber("YJS"), 'f', c.decimals));
    EXPECT_EQ(f->Edit_ZHJ->text(), QString::number(tk.headerNumber("ZHJ"), 'f', c.decimals));
    EXPECT_EQ(f->Edit_TJE->text(), QString::number(0.0, 'f', c.decimals));
  }
}

// ---------------------------------------------------------------- the serial picker

TEST_P(SalesFormTest, TheSerialPickerReturnsWhatItsModeAndFilterLeave) {
  struct Case {
    int mode;
    const char* filter;  // typed into the filter box
    int keyToConfirm;    // Qt key, or 0 for the OK button
    QStringList serials;
  } cases[] = {
      {1, "", 0, {"860000000000011"}},            // the row under the cursor, without a tick column
      {1, "29", Qt::Key_Return, {"860000000000029"}},  // Enter in a box with text confirms
      {0, "37", Qt::Key_Plus, {"860000000000037"}},    // "+" ticks the current row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The picker is built directly for goods 0101001 in department 0101; the mode is the last
    // argument.
    TFormInputCHKH2 f(nullptr, "0101001", "001", "0101", c.mode);
    test::activate(&f);
    EXPECT_EQ(f.windowTitle(), "[串号.卡号]选择窗口");
    // Only mode 0, multiple choice, has the XZ tick column.
    EXPECT_EQ(f.grid->columnOf("XZ") >= 0, c.mode == 0);
    EXPECT_TRUE(f.Edit_Filter->hasFocus());
    typeText(c.filter);
    // A key of 0 means the OK button is clicked instead.
    if (c.keyToConfirm)
      key(c.keyToConfirm);
    else
      f.btOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    QStringList got;
    for (const SerialPick& p : f.picker().Result()) got << p.CHKH;
    EXPECT_EQ(got, c.serials);
  }
}

TEST_P(SalesFormTest, ALoneStockRowStartsTickedAndAZeroCostFallsBackOnlyWithNegativeStock) {
  db().exec("update KC_KCDTB set CBJJ=0 where SPBM='0201001'");
  const double purchase = stored("select JJ from BM_SP where BM='0201001'");
  ASSERT_GT(purchase, 0);
  // Exactly one stock row of the goods has stock, which is what makes the picker tick it from the
  // start.
  ASSERT_EQ(stored("select count(*) from KC_KCDTB where BMBM='0101' and SPBM='0201001' and KCSL>0"), 1);
  for (const bool negativeStock : {false, true}) {
    SCOPED_TRACE(negativeStock);
    app().settings.ALLOW_FKC = negativeStock;
    TFormInputCHKH2 f(nullptr, "0201001", "", "0101", 0);
    test::activate(&f);
    EXPECT_EQ(f.picker().rows().text(0, "XZ"), "T");
    f.btOK->click();
    ASSERT_EQ(f.picker().Result().size(), 1u);
    // The stock row's zero cost falls back to the goods' purchase price JJ only when negative
    // stock is allowed; otherwise it stays 0.
    EXPECT_DOUBLE_EQ(f.picker().Result()[0].CBJJ, negativeStock ? purchase : 0);
  }
}

TEST_P(SalesFormTest, TheSplitOffPicksItsItemsSerialInSingleChoice) {
  // A one-row header with the item and colour to split, current on row 0, as PickOneSerial reads
  // it.
  db::RowSet header;  // the split-off's header: the item split
  header.load(db::Rows({"SPBM", "YSBM"}, {{QString("0101001"), QString("001")}}));
  header.setCurrentRow(0);
  bool shown = false;
  onNextModal<TFormInputCHKH2>(
      [](TFormInputCHKH2* p) {
        EXPECT_EQ(p->picker().mode(), 1);
        // Down from the filter box moves into the grid at its second row, 860000000000029 (the
        // first is ...011); "+" picks it and confirms.
        key(Qt::Key_Down);  // from the filter box: the grid's second row
        key(Qt::Key_Plus);
      },
      &shown);
  SerialPick pick;
  ASSERT_TRUE(PickOneSerial(nullptr, header, "0101", pick));
  EXPECT_TRUE(shown);
  EXPECT_EQ(pick.CHKH, "860000000000029");
  EXPECT_EQ(pick.YSBM, "001");
}

TEST_P(SalesFormTest, TicksHiddenByTheFilterAreNotReturned) {
  TFormInputCHKH2 f(nullptr, "0101001", "", "0101", 0);
  test::activate(&f);
  db::RowSet& rows = f.picker().rows();
  ASSERT_EQ(rows.rowCount(), 3);
  // All three rows are ticked before the filter hides two of them.
  for (int r = 0; r < 3; ++r) rows.setValue(r, "XZ", "T");
  // Only 860000000000011 stays visible, so only that tick is returned.
  typeText("1");  // 860000000000011 only
  f.btOK->click();
  ASSERT_EQ(f.picker().Result().size(), 1u);
  EXPECT_EQ(f.picker().Result()[0].CHKH, "860000000000011");
}

TEST_P(SalesFormTest, AReductionTypedByKeysStaysWhenTheNextGoodsAreScanned) {
  auto f = openForm();
  SalesTicket& tk = f->ticket();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  key(Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(f->Edit_TJE->hasFocus());
  typeText("3");
  key(Qt::Key_Return);
  ASSERT_TRUE(f->Edit_Codebar->hasFocus());
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  ASSERT_EQ(tk.lines().rowCount(), 2);
  // Scanning more goods adds to the total but keeps the reduction; the box still shows it as 3.00.
  EXPECT_DOUBLE_EQ(tk.headerNumber("TJE"), 3);
  EXPECT_EQ(f->Edit_TJE->text(), "3.00");
  EXPECT_DOUBLE_EQ(tk.headerNumber("YJS"), tk.headerNumber("ZHJ") - 3);
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
}

// ---------------------------------------------------------------- the price sign-off

TEST_P(SalesFormTest, TheManagerSignsOffALowerPrice) {
  const QString id = savedTicket();
  db().exec("update BM_YG set QX_QT=? where BM='0001'", {QStringLiteral("'POS_SEE_KCSL'")});  // a signer without SJTZ
  TFormXS_QDYH f(nullptr, id);
  test::activate(&f);
  EXPECT_EQ(f.windowTitle(), "店长签单优惠");
  EXPECT_TRUE(f.grid->view()->hasFocus());
  // The cursor starts on the discount column, so the digits typed next go into ZK.
  EXPECT_EQ(f.grid->currentColumn(), f.grid->columnOf("ZK"));
  // A 50 typed in ZK makes the line's JE half of its YJ; with YJ 8, JE becomes 4.
  const double half = f.signOff().lines().number(0, "YJ") / 2;
  typeText("50");
  key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(f.signOff().lines().number(0, "JE"), half);
  // The JE footer updates through the event loop, so the test waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.grid->footerText(f.grid->columnOf("JE")).trimmed().toDouble() == half; }));

  // Each refusal: no signer, a wrong password, an unknown code, and a signer without SJTZ (his
  // right was narrowed above).
  struct Step {
    const char* code;
    const char* password;
    QString message;
  } steps[] = {
      {"", "", "请先填写[签单人]！"},
      {"0002", "0000", "密码错,请重新填写！"},
      {"9999", "5678", "密码错,请重新填写！"},
      {"0001", "1234", "对不起，您没有[" + storedText("select MC from GG_QX where ZJF='SJTZ'") +
                           "]！\r\r请在[系统维护->权限设置->其它]中设置！"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.code);
    msgs.clear();
    // (A code that finds nobody would open the staff chooser when typed.)
    f.signOff().SetSignerCode(QString::fromLatin1(s.code));
    f.Edit_QDR->setText(QString::fromLatin1(s.code));
    f.Edit_Password->setFocus();
    f.Edit_Password->selectAll();
    typeText(s.password);
    f.btOK->click();
    EXPECT_EQ(msgs.texts(), QStringList{s.message});
    // Every refusal leaves the dialog open and writes no signer.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(storedTicket("QDR", id), "");
  }
  msgs.clear();
  f.Edit_QDR->setFocus();
  f.Edit_QDR->selectAll();
  typeText("li");  // his login name finds him in the ticket's department
  // Tab leaves the box, and the lookup fills in the signer's code and name.
  key(Qt::Key_Tab);
  EXPECT_EQ(f.Edit_QDR->text(), "0002");
  EXPECT_EQ(f.Edit_QDRMC->text(), "李店长");
  f.Edit_Password->setFocus();
  f.Edit_Password->selectAll();
  typeText("5678");
  // Alt+O presses OK; the dialog closes once the sign-off is written.
  key(Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }));
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
  // The header stores the signer's name, not his code. The line's new amount is written while the
  // ticket stays unaudited.
  EXPECT_EQ(storedTicket("QDR", id), "李店长");
  EXPECT_DOUBLE_EQ(stored("select JE from XSD_MX where ID=?", {id}), half);
  EXPECT_EQ(storedTicket("SH", id), "F");
}

TEST_P(SalesFormTest, ASignOffOfATicketAuditedMeanwhileWritesNothing) {
  const QString id = savedTicket();
  TFormXS_QDYH f(nullptr, id);
  const double zk = f.signOff().lines().number(0, "ZK");
  f.signOff().lines().setText(0, "ZK", "50");
  // The ticket is marked audited in the database after the dialog has loaded its lines.
  db().exec("update XSD_ZB set SH='T' where ID=?", {id});  // another till finalized it
  f.Edit_QDR->setText("0002");
  f.Edit_QDR->setModified(true);
  f.Edit_Password->setText("5678");
  // The save is refused with a message starting "保存失败！". Neither the signer nor the line's
  // discount reaches the ticket.
  f.confirm();
  ASSERT_EQ(msgs.texts().size(), 1);
  EXPECT_TRUE(msgs.texts()[0].startsWith("保存失败！")) << msgs.texts()[0].toStdString();
  EXPECT_EQ(storedTicket("QDR", id), "");
  EXPECT_NEAR(stored("select ZK from XSD_MX where ID=?", {id}), zk, 1e-9);
}

TEST_P(SalesFormTest, HotKey430SavesThenOpensTheSignOffAndReadsTheTicketAgain) {
  auto f = openForm();
  typeText(kSaleAccessoryBarcode);
  key(Qt::Key_Return);
  const QString id = f->ticket().TicketId;
  bool shown = false;
  onNextModal<TFormXS_QDYH>(
      [](TFormXS_QDYH* s) {
        s->signOff().lines().setText(0, "ZK", "50");
        s->Edit_QDR->setText("0002");
        s->Edit_QDR->setModified(true);
        s->Edit_Password->setText("5678");
        s->confirm();
      },
      &shown);
  // Ctrl+Q, function 430, saves the open ticket first so the sign-off can load it by ID.
  key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(shown);
  EXPECT_EQ(storedTicket("QDR", id), "李店长");
  // After the dialog closes the form reads the ticket again, so the discount and signer show
  // without a reload by the test.
  EXPECT_DOUBLE_EQ(f->ticket().lines().number(0, "ZK"), 50);
  EXPECT_EQ(f->ticket().headerText("QDR"), "李店长");
}

// Each test runs once for each engine that TILL_ENGINES lists.
INSTANTIATE_TEST_SUITE_P(Engines, SalesFormTest, TILL_ENGINES);

}  // namespace
