// The overdue-receivables dialog and the held-ticket dialog, offscreen, driven with real key and
// mouse events through the entry points the sales ticket calls.

#include "core/AppState.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/sales/HeldTicketsForm.h"
#include "tests/support/ModalForms.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;
using till::test::DbTest;
using till::test::typeText;
using till::test::whenShown;

namespace {

// Lets a pending mnemonic click or key happen; the dialog stays open.
void settle(QWidget* form) {
  // Waits 50 ms so that a queued mnemonic click or key gets processed, then checks that it did not
  // close the dialog.
  QTest::qWait(50);
  EXPECT_TRUE(form->isVisible());
}

// Fixture for the overdue dialog: business date 2024-03-20 and the login li / 李店长; it returns
// early when the base setup failed or skipped the test.
class OverdueFormTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().BusinessDate = QDate(2024, 3, 20);  // the demo dealer 0002 owes two items
    app().login.LoginName = "li";
    app().login.StaffName = "李店长";
  }
};

// Each case sets RightsOther, queues its keys to run once the dialog appears, then opens it
// through ShowOverdueReceivables and compares the return value. With the right 'CQWFKKHXS', only
// Alt+O and Space on btContinue continue the sale. Escape, Alt+C, Enter and closing the window all
// stop it.
TEST_P(OverdueFormTest, TheCashierContinuesOrStops) {
  struct Case {
    const char* rights;  // RightsOther
    // Runs while the modal dialog is open; it must end with something that closes the dialog, or
    // the call below does not return.
    std::function<void(TFormCX_CQWFKJL*)> keys;
    // The value ShowOverdueReceivables is expected to return for this case.
    bool continues;
  } cases[] = {
      {"'CQWFKKHXS'", [](TFormCX_CQWFKJL* f) { QTest::keyClick(f, Qt::Key_O, Qt::AltModifier); }, true},
      {"'CQWFKKHXS'", [](TFormCX_CQWFKJL* f) { QTest::keyClick(f->grid->view(), Qt::Key_Escape); }, false},
      {"'CQWFKKHXS'", [](TFormCX_CQWFKJL* f) { QTest::keyClick(f, Qt::Key_C, Qt::AltModifier); }, false},
      {"'CQWFKKHXS'", [](TFormCX_CQWFKJL* f) { QTest::keyClick(f->btContinue, Qt::Key_Space); }, true},
      {"'CQWFKKHXS'",
       [](TFormCX_CQWFKJL* f) {
         // Enter (a scanner's, say) never continues the sale.
         QTest::keyClick(f->grid->view(), Qt::Key_Return);
         // Enter leaves the dialog open, which settle checks; Escape is then sent to whatever
         // widget has the focus, and that closes the dialog.
         settle(f);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
       },
       false},
      {"'CQWFKKHXS'", [](TFormCX_CQWFKJL* f) { f->close(); }, false},  // the window's close button
      {"",
       [](TFormCX_CQWFKJL* f) {
         // With empty rights the continue button is hidden and only the stop button is offered.
         EXPECT_FALSE(f->btContinue->isVisible());
         EXPECT_TRUE(f->btStop->isVisible());
         QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);  // the hidden button does not answer
         // Confirms that Alt+O aimed at the hidden button left the dialog open before Alt+C stops
         // the sale.
         settle(f);
         QTest::keyClick(f, Qt::Key_C, Qt::AltModifier);
       },
       false},
      {"", [](TFormCX_CQWFKJL* f) { f->close(); }, false},
  };
  // whenShown is registered anew on each pass, before the call that opens the dialog, so each
  // case's keys reach its own dialog.
  for (const Case& c : cases) {
    app().login.RightsOther = c.rights;
    whenShown<TFormCX_CQWFKJL>([&c](TFormCX_CQWFKJL* f) {
      // The title is the fixed caption followed by the customer name passed to
      // ShowOverdueReceivables.
      EXPECT_EQ(f->windowTitle(), "客户超期未付款记录-城东通讯批发部");
      EXPECT_EQ(f->btContinue->text(), "继续销售(&O)");
      EXPECT_EQ(f->btStop->text(), "停止销售(&C)");
      // The continue button is visible exactly when the rights text is not empty.
      EXPECT_EQ(f->btContinue->isVisible(), !QString(c.rights).isEmpty());
      c.keys(f);
    });
    // Streams the rights into the failure message so a failing case can be told apart.
    EXPECT_EQ(ShowOverdueReceivables(nullptr, "0002", "城东通讯批发部"), c.continues) << c.rights;
  }
  // None of the cases may have raised a message box.
  EXPECT_TRUE(msgs.shown.empty());
}

// Builds the form directly instead of running it, so the grid can be inspected without a modal
// loop. The footer totals add up as 9680 due, minus 3000 settled, leaving 6680 unsettled, which is
// 3000 + 3680.
TEST_P(OverdueFormTest, TheGridShowsTheRecordsWithTheirTotals) {
  app().login.RightsOther = "'CQWFKKHXS'";
  auto form = TFormCX_CQWFKJL::CreateForCustomer(nullptr, "0002", "城东通讯批发部");
  ASSERT_TRUE(form->hasRecords());
  ui::DataGrid* g = form->grid;
  const int id = g->columnOf("ID"), rq = g->columnOf("RQ"), lx = g->columnOf("LX"), wjs = g->columnOf("WJS"),
            jsqz = g->columnOf("JSQZ");
  // Stops the test here when the ID column is missing, so the cell and footer lookups below do not
  // use a negative index.
  ASSERT_GE(id, 0);
  // SORT is present in the data but hidden from the cashier.
  EXPECT_FALSE(g->column(g->columnOf("SORT")).visible);
  EXPECT_EQ(g->column(wjs).caption, "未结算");
  EXPECT_EQ(g->currentRow(), 0);
  EXPECT_EQ(g->cellText(0, lx), "期初往来余额单");
  EXPECT_EQ(g->cellText(0, rq), "2024-01-01");
  EXPECT_EQ(g->cellText(1, id), "240210020001");
  EXPECT_EQ(g->cellText(1, jsqz), "2024-03-11");
  EXPECT_EQ(g->cellText(1, wjs), "3680.00");
  // The footer of the ID column carries the record count rather than a sum.
  EXPECT_EQ(g->footerText(id), "合计(记录:2)");
  EXPECT_EQ(g->footerText(g->columnOf("YJS")), "9680.00");
  EXPECT_EQ(g->footerText(g->columnOf("EJS")), "3000.00");
  EXPECT_EQ(g->footerText(wjs), "6680.00");
}

// FailOnModalDialog turns any modal dialog into a test failure. Customer 1001 owes nothing, so
// ShowOverdueReceivables lets the sale go on without showing a form.
TEST_P(OverdueFormTest, NothingOverdueShowsNothing) {
  test::FailOnModalDialog noDialog;
  EXPECT_TRUE(ShowOverdueReceivables(nullptr, "1001", "陈会员"));
  auto form = TFormCX_CQWFKJL::CreateForCustomer(nullptr, "1001", "陈会员");
  EXPECT_FALSE(form->hasRecords());
  // Only the values 1, 2 and 3 are checked as ones the overdue check applies to; 0 and 4 are
  // checked as ones it does not.
  EXPECT_TRUE(OverdueCheckApplies(1) && OverdueCheckApplies(2) && OverdueCheckApplies(3));
  EXPECT_FALSE(OverdueCheckApplies(4) || OverdueCheckApplies(0));
}

// With the opening-balance lines table gone, loading fails. The sale is then stopped and exactly
// one message titled 提示： is shown.
TEST_P(OverdueFormTest, ARecordsFailureStopsTheSale) {
  db().exec("drop table QCWLD_MX");
  EXPECT_FALSE(ShowOverdueReceivables(nullptr, "0002", "城东通讯批发部"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].title, "提示：");
}

// Runs the suite once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, OverdueFormTest, TILL_ENGINES);

// The demo's two held tickets of 李店长 (8 March 2024), and one of 张收银 added here.
class HeldFormTest : public DbTest {
 protected:
  // Fixture for the held-ticket dialog: 李店长 of department 0101 on 2024-03-08. The extra unaudited
  // ticket by 张收银 in the same department is hidden while "only mine" is ticked.
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().BusinessDate = QDate(2024, 3, 8);
    app().login.StaffName = "李店长";
    app().login.DeptCode = "0101";
    db().exec("insert into XSD_ZB(ID,RQ,ZDR,BMBM,SH,DWMC) values('240308010001',?,'张收银','0101','F','零售客户')",
              {QDateTime(QDate(2024, 3, 8), QTime(17, 0))});
  }
  // The default settings file, where the dialog's two check boxes are stored under Public.
  IniFile& ini() { return *app().DefaultIni; }
};

// On opening, both date edits hold the business date, both boxes are ticked, the filter has the
// focus and 李店长's two tickets are listed. Typing 陈 leaves one row, and Enter chooses it.
TEST_P(HeldFormTest, TypingNarrowsTheListAndEnterChooses) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    EXPECT_EQ(f->windowTitle(), "提单(操作员：李店长)");
    EXPECT_EQ(f->edFrom->date(), QDate(2024, 3, 8));
    EXPECT_EQ(f->edTo->date(), QDate(2024, 3, 8));
    EXPECT_TRUE(f->ckOnlyMine->isChecked());
    EXPECT_TRUE(f->ckOnlyMyDept->isChecked());
    EXPECT_EQ(f->cbFilterKind->currentText(), "全部");
    EXPECT_EQ(f->cbPeriod->currentText(), "时段选择");
    EXPECT_TRUE(f->edFilter->hasFocus());
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 2);
    // Column 0 shows the ticket's date and time with seconds.
    EXPECT_EQ(f->grid->cellText(0, 0), "2024-03-08 15:20:00");
    EXPECT_EQ(f->grid->cellText(1, f->grid->columnOf("ZHJ")), "139.00");
    typeText(f->edFilter, "陈");
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 1);
    QTest::keyClick(f->edFilter, Qt::Key_Return);
  });
  // ChooseHeldTicket returns the ID of the chosen ticket.
  EXPECT_EQ(ChooseHeldTicket(nullptr), "240308020002");
}

// Up and Down in the filter box move the grid's current row, clamped to rows 0 and 1, and never
// enter the text. The keypad's Enter chooses just like Return.
TEST_P(HeldFormTest, UpAndDownInTheTextMoveTheRow) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    QTest::keyClick(f->edFilter, Qt::Key_Down);
    EXPECT_EQ(f->grid->currentRow(), 1);
    QTest::keyClick(f->edFilter, Qt::Key_Down);  // stays on the last row
    EXPECT_EQ(f->grid->currentRow(), 1);
    QTest::keyClick(f->edFilter, Qt::Key_Up);
    QTest::keyClick(f->edFilter, Qt::Key_Up);
    EXPECT_EQ(f->grid->currentRow(), 0);
    QTest::keyClick(f->edFilter, Qt::Key_Down);
    EXPECT_TRUE(f->edFilter->text().isEmpty());  // the keys never reach the text
    QTest::keyClick(f->edFilter, Qt::Key_Enter);
  });
  // The last Down left row 1 current, so its ticket is the one chosen.
  EXPECT_EQ(ChooseHeldTicket(nullptr), "240308020002");
}

// Alt+O chooses the current row, which is row 0 when the list opens. A click on row 1 followed by
// a double click chooses row 1.
TEST_P(HeldFormTest, ChoosingByButtonAndDoubleClick) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) { QTest::keyClick(f, Qt::Key_O, Qt::AltModifier); });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "240308020001");
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    QTableView* v = f->grid->view();
    // Cell (1, 1) of the view: the click makes row 1 current and the double click accepts it.
    const QRect r = v->visualRect(v->model()->index(1, 1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
  });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "240308020002");
}

// Escape from the filter box and Alt+E both close the dialog with an empty number.
TEST_P(HeldFormTest, EscAndExitCloseWithoutANumber) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) { QTest::keyClick(f->edFilter, Qt::Key_Escape); });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "");
  whenShown<TFormXS_TD>([](TFormXS_TD* f) { QTest::keyClick(f, Qt::Key_E, Qt::AltModifier); });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "");
}

// On 2024-03-09 no held ticket exists. The form is run directly so that exec's result can be
// checked: Return on the empty list still accepts the dialog, but chosenNumber stays empty.
TEST_P(HeldFormTest, ChoosingFromAnEmptyListGivesOkAndNoNumber) {
  app().BusinessDate = QDate(2024, 3, 9);
  TFormXS_TD form;
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    EXPECT_TRUE(f->grid->rowSet()->isEmpty());
    QTest::keyClick(f->edFilter, Qt::Key_Return);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(form.chosenNumber(), "");
}

// The boxes are read from Public/LIMIT_CZY and LIMIT_BM when the dialog opens and written back
// when it closes, even by Escape. The first round writes false and true; the second writes true
// and false.
TEST_P(HeldFormTest, TheBoxesComeFromTheSettingsAndGoBack) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 2);
    // Unticking changes nothing until "汇总[&H]"; then 张收银's ticket is listed too.
    QTest::mouseClick(f->ckOnlyMine, Qt::LeftButton);
    EXPECT_FALSE(f->ckOnlyMine->isChecked());
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 2);
    QTest::keyClick(f, Qt::Key_H, Qt::AltModifier);
    // qWaitFor, because the reload after Alt+H may finish only after further events.
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->grid->rowSet()->rowCount() == 3; }));
    QTest::keyClick(f->edFilter, Qt::Key_Escape);
  });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "");
  // The default passed is the opposite of the expected value, so the check passes only if the key
  // was written with that value.
  EXPECT_FALSE(ini().readBool("Public", "LIMIT_CZY", true));
  EXPECT_TRUE(ini().readBool("Public", "LIMIT_BM", false));

  // These opposite values must show up as the box states the next time the dialog opens.
  ini().writeBool("Public", "LIMIT_CZY", true);
  ini().writeBool("Public", "LIMIT_BM", false);
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    EXPECT_TRUE(f->ckOnlyMine->isChecked());
    EXPECT_FALSE(f->ckOnlyMyDept->isChecked());
    QTest::keyClick(f->edFilter, Qt::Key_Escape);
  });
  EXPECT_EQ(ChooseHeldTicket(nullptr), "");
  EXPECT_TRUE(ini().readBool("Public", "LIMIT_CZY", false));
  EXPECT_FALSE(ini().readBool("Public", "LIMIT_BM", true));
}

// Picking a period sets both dates at once (昨天 gives 2024-03-07), but the list reloads only on
// Alt+H. Yesterday has no held tickets. Changing the filter kind clears the text and so shows
// every row again.
TEST_P(HeldFormTest, ThePeriodSetsTheDatesAndTheKindEmptiesTheText) {
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    f->cbPeriod->setCurrentText("昨天");
    EXPECT_EQ(f->edFrom->date(), QDate(2024, 3, 7));
    EXPECT_EQ(f->edTo->date(), QDate(2024, 3, 7));
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 2);  // not read again yet
    QTest::keyClick(f, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->grid->rowSet()->isEmpty(); }));
    f->cbPeriod->setCurrentText("今天");
    QTest::keyClick(f, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->grid->rowSet()->rowCount() == 2; }));

    QTest::keyClicks(f->edFilter, "0001");
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 1);
    f->cbFilterKind->setCurrentText("总金额");
    EXPECT_TRUE(f->edFilter->text().isEmpty());
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 2);
    // Existing comment; the other listed ticket is the one whose ZJE matches 49.57.
    QTest::keyClicks(f->edFilter, "49.57");  // ZJE, the amount before tax
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 1);
    QTest::keyClick(f->edFilter, Qt::Key_Return);
  });
  // The only row matching 49.57 is 240308020001.
  EXPECT_EQ(ChooseHeldTicket(nullptr), "240308020001");
}

INSTANTIATE_TEST_SUITE_P(Engines, HeldFormTest, TILL_ENGINES);

}  // namespace
