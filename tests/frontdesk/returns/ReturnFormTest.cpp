// The return ticket's window driven by keys: goods scanned into the entry box, a quantity typed
// there, the approval through its settlement dialog; the serial list and the reference picker
// on their own keys; Esc on an unsaved return asks first.

#include "core/goods/GoodsPickerForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "core/ui/LookupCombo.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/returns/ReferencePickerForm.h"
#include "frontdesk/returns/ReturnSerialListForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalMessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <memory>

using namespace till;
using namespace till::frontdesk;
using till::test::ReturnFixture;

namespace {

class ReturnFormTest : public ReturnFixture {
 protected:
  // Acts on the modal dialog of that class once it is shown (a button's mnemonic opens it a
  // moment after the key); a dialog that never comes fails the test and closes what is open.
  template <class Dialog, class Act>
  void whenShown(Act act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
      if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
        timer->deleteLater();
        timer->stop();
        act(d);
      } else if (++*tries > 250) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the dialog never showed";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
      }
    });
    timer->start(20);
  }
  void scan(TFormXS_THD_POS& f, const char* text) {
    test::key(Qt::Key_F2);  // hot key 301: the entry box
    EXPECT_TRUE(f.Edit_Codebar->hasFocus());
    test::typeText(text);
    test::key(Qt::Key_Return);
  }
  // The sale typed into the reference picker ("参考") and taken with Ctrl+Enter.
  void reference(TFormXS_THD_POS& f, const QString& sale) {
    whenShown<TFormCX_CKDJ>([&](TFormCX_CKDJ* d) {
      test::activate(d);
      d->Edit_ID->setFocus();
      test::typeText(sale.toLatin1().constData());
      test::key(Qt::Key_Return, Qt::ControlModifier);
    });
    f.tbCK->click();
    test::activate(&f);
  }
};

TEST_P(ReturnFormTest, ScannedGoodsAreApprovedThroughTheSettlementDialog) {
  TFormXS_THD_POS f;
  test::activate(&f);
  const QString id = f.ticket().TicketId;
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(f.Edit_ID->text(), id);
  EXPECT_FALSE(f.btJS->isEnabled());  // shown only on an audited return

  scan(f, "6900000000024");
  scan(f, "+3");
  ASSERT_EQ(f.ticket().lines().rowCount(), 1);
  EXPECT_EQ(f.ticket().lines().text(0, "SPBM"), "0201001");
  EXPECT_DOUBLE_EQ(f.ticket().lines().number(0, "SL"), 3);
  EXPECT_EQ(f.Label_YJS->text(), "81.00");
  EXPECT_EQ(f.grid->footerText(f.grid->columnOf("SL")), "3");

  // The cashier pays 50 back in cash and leaves the rest owed.
  bool settled = false;
  whenShown<TFormAssignJE1>([&](TFormAssignJE1* d) {
    EXPECT_EQ(d->windowTitle(), "结算金额分配");
    test::activate(d);
    EXPECT_EQ(d->grid->currentRow(), 0);  // on the default method, cash
    test::typeText("50");
    test::key(Qt::Key_Return);
    // "合计" and "余款" are footer rows of the grid, under the amounts.
    EXPECT_TRUE(d->grid->footerVisible());
    EXPECT_EQ(d->grid->footerText(d->grid->columnOf("MC")), "合计\n余款");
    EXPECT_EQ(d->grid->footerText(d->grid->columnOf("JSJE")), "50.00\n31.00");
    settled = true;
    test::key(Qt::Key_F1);
  });
  test::key(Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_TRUE(settled);
  EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
  EXPECT_EQ(storedText("select SH from XTD_ZB where ID=?", {id}), "T");
  EXPECT_DOUBLE_EQ(stored("select XJS from XTD_ZB where ID=?", {id}), 50);
  EXPECT_DOUBLE_EQ(stored("select YINFYE from BM_WLDW where BM='0001'"), 31);
  EXPECT_DOUBLE_EQ(stock("0201001"), 53);
  EXPECT_NE(f.Edit_ID->text(), id);  // the next return
  msgs.clear();
  f.reject();
}

TEST_P(ReturnFormTest, EscOnAnUnsavedReturnAsksAndNoStays) {
  TFormXS_THD_POS f;
  test::activate(&f);
  scan(f, "6900000000017");
  // F7 (hot key 405) opens the serial list on the handset's line.
  whenShown<TFormInputCHKH1>([&](TFormInputCHKH1* d) {
    test::activate(d);
    test::typeText("S1");
    test::key(Qt::Key_Return);
    test::key(Qt::Key_Plus);
    EXPECT_EQ(d->result(), QDialog::Accepted);
  });
  test::key(Qt::Key_F7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.ticket().lines().text(0, "CHKH") == "S1"; }));
  test::activate(&f);
  msgs.answers = {ui::Answer::No};
  test::key(Qt::Key_Escape);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_TRUE(f.isVisible());
  msgs.answers = {ui::Answer::Yes};
  test::key(Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
}

TEST_P(ReturnFormTest, EscOnAnUntouchedReturnClosesWithoutAQuestion) {
  TFormXS_THD_POS f;
  test::activate(&f);
  ASSERT_TRUE(f.ticket().isOpen());
  EXPECT_EQ(f.Edit_TJE->text(), "0.00");  // a new return's reduction, as the sales ticket shows it
  test::key(Qt::Key_Escape);
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
  EXPECT_FALSE(f.isVisible());
}

TEST_P(ReturnFormTest, TheGoodsPickerTakesEveryTickedItemOnALineOfItsOwn) {
  TFormXS_THD_POS f;
  test::activate(&f);
  scan(f, "6900000000024");  // the cable stays on its line
  bool picked = false;
  whenShown<TFormChoiceSP>([&](TFormChoiceSP* d) {
    test::activate(d);
    ui::DataGrid* g = d->grid();
    EXPECT_TRUE(g->column(g->columnOf("XZ")).visible);  // multiple choice
    for (const char* code : {"0601001", "0301001"}) {
      const int row = test::shownCodes(g).indexOf(code);
      ASSERT_GE(row, 0) << code;
      g->setCurrentCell(row, g->columnOf("XZ"));
      g->view()->setFocus();
      test::key(Qt::Key_Space);
    }
    picked = true;
    test::key(Qt::Key_Plus);
  });
  test::key(Qt::Key_F5);  // 402
  EXPECT_TRUE(QTest::qWaitFor([&] { return picked && f.ticket().lines().rowCount() == 3; }));
  db::RowSet& lines = f.ticket().lines();
  ASSERT_EQ(lines.rowCount(), 3);
  EXPECT_EQ(lines.text(0, "SPBM"), "0201001");
  EXPECT_EQ(lines.text(1, "SPBM"), "0601001");
  EXPECT_EQ(lines.text(2, "SPBM"), "0301001");
  msgs.answers = {ui::Answer::Yes};  // the unsaved return may go
  f.reject();
}

TEST_P(ReturnFormTest, CtrlIShowsTheLinesPicturesAndCtrlFSearchesTheLines) {
  TFormXS_THD_POS f;
  test::activate(&f);
  scan(f, "6900000000024");
  ASSERT_EQ(f.ticket().lines().text(0, "SPBM"), "0201001");
  // Hot key 406: the pictures of the current line's goods.
  QString pictures;
  whenShown<TFormShowPicture>([&](TFormShowPicture* d) {
    pictures = d->pictures().goods();
    d->reject();
  });
  test::key(Qt::Key_I, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pictures.isEmpty(); }));
  EXPECT_EQ(pictures, "0201001");
  // Hot key 407: the search among the return's lines.
  bool searched = false;
  whenShown<TFormSearchSP>([&](TFormSearchSP* d) {
    EXPECT_EQ(d->windowTitle(), "搜索商品");
    searched = true;
    d->reject();
  });
  test::activate(&f);
  test::key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return searched; }));
  EXPECT_TRUE(msgs.shown.empty());
  msgs.answers = {ui::Answer::Yes};  // the unsaved return may go
  f.reject();
}

TEST_P(ReturnFormTest, InsertInTheLinesAddsNoLine) {
  TFormXS_THD_POS f;
  test::activate(&f);
  scan(f, "6900000000024");
  ASSERT_EQ(f.ticket().lines().rowCount(), 1);
  f.grid->setCurrentCell(0, f.grid->columnOf("SPMC"));
  f.grid->view()->setFocus();
  test::key(Qt::Key_Insert);
  EXPECT_EQ(f.ticket().lines().rowCount(), 1);
  EXPECT_EQ(f.ticket().lines().text(0, "SPBM"), "0201001");
  msgs.answers = {ui::Answer::Yes};  // the unsaved return may go
  f.reject();
}

TEST_P(ReturnFormTest, WithTheSalespersonChosenByHandLeavingHisBoxGoesToTheApproval) {
  app().DefaultIni->writeBool("POS", "BX", true);
  TFormXS_THD_POS f;
  test::activate(&f);
  ASSERT_TRUE(f.ticket().pos.BX);
  scan(f, "");  // an empty entry: on to the salesperson
  EXPECT_TRUE(f.Combo_JBR->hasFocus());
  test::key(Qt::Key_Return);
  EXPECT_TRUE(f.btOK->hasFocus());
  msgs.answers = {ui::Answer::Yes};
  f.reject();
}

TEST_P(ReturnFormTest, TheSerialListTakesTypedSerialsAndPlusConfirms) {
  TFormInputCHKH1 plain{QString(), QString()};
  EXPECT_FALSE(plain.panelRange->isVisibleTo(&plain));
  TFormInputCHKH1 f(QString(), "S");
  test::activate(&f);
  EXPECT_TRUE(f.panelRange->isVisible());
  test::key(Qt::Key_F1);
  test::typeText("35123456000098X");
  test::key(Qt::Key_F2);
  test::typeText("35123456000100X");
  f.btFill->click();
  EXPECT_EQ(f.list().serials(), (QStringList{"35123456000098X", "35123456000099X", "35123456000100X"}));
  test::key(Qt::Key_F3);
  EXPECT_TRUE(f.grid->view()->hasFocus());
  test::key(Qt::Key_Plus);
  EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST_P(ReturnFormTest, EnterInTheSerialListTakesEachScanIntoARowOfItsOwn) {
  TFormInputCHKH1 f{QString(), QString()};
  test::activate(&f);
  // Each scan ends with Enter; a repeat names the row that holds it.
  for (const char* scan : {"S1", "S2", "S2"}) {
    test::typeText(scan);
    test::key(Qt::Key_Return);
  }
  EXPECT_EQ(msgs.texts(), QStringList{"您输入的串号卡号[S2]已在第[2]行存在，请重输！"});
  ASSERT_EQ(f.list().rows().rowCount(), 3);
  EXPECT_EQ(f.list().rows().integer(2, "XH"), 3);
  EXPECT_EQ(f.list().rows().text(2, "CHKH"), "");
  // Down on the last row adds one too, numbered like the others.
  test::typeText("S3");
  test::key(Qt::Key_Return);
  test::key(Qt::Key_Down);
  ASSERT_EQ(f.list().rows().rowCount(), 5);
  EXPECT_EQ(f.list().rows().integer(4, "XH"), 5);
  // Ctrl+Delete on the first row numbers the others again.
  f.grid->setCurrentCell(0, 1);
  test::key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(f.list().rows().rowCount(), 4);
  EXPECT_EQ(f.list().rows().text(1, "CHKH"), "S3");
  EXPECT_EQ(f.list().rows().integer(1, "XH"), 2);
  EXPECT_EQ(f.list().rows().integer(3, "XH"), 4);
  test::key(Qt::Key_Plus);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.list().serials(), (QStringList{"S2", "S3"}));
}

TEST_P(ReturnFormTest, TheSerialListsNavigatorMovesAddsAndDeletesUnasked) {
  TFormInputCHKH1 f{QString("S1"), QString()};
  test::activate(&f);
  ASSERT_TRUE(f.navigator);
  QStringList hints;
  for (int i = 0; i < 6; ++i) hints << f.navigator->button(i)->toolTip();
  EXPECT_EQ(hints, (QStringList{"首行", "上行", "下行", "尾行", "增加", "删除"}));
  f.navigator->button(4)->click();  // 增加
  ASSERT_EQ(f.list().rows().rowCount(), 2);
  EXPECT_EQ(f.grid->currentRow(), 1);
  test::typeText("S2");
  test::key(Qt::Key_Return);
  f.navigator->button(0)->click();  // 首行
  EXPECT_EQ(f.grid->currentRow(), 0);
  f.navigator->button(2)->click();  // 下行
  EXPECT_EQ(f.grid->currentRow(), 1);
  f.navigator->button(0)->click();
  f.navigator->button(5)->click();  // 删除, without a question
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('|').toStdString();
  ASSERT_EQ(f.list().rows().rowCount(), 2);
  EXPECT_EQ(f.list().rows().text(0, "CHKH"), "S2");
  EXPECT_EQ(f.list().rows().integer(0, "XH"), 1);
}

TEST_P(ReturnFormTest, BalancesShowWithTheirCaptionsAndBoxesWithoutTheRightAreGreyAndSkipped) {
  db().exec("update BM_WLDW set YUSYE=0, YINSYE=25, YINFYE=0 where BM='0001'");
  app().login.RightsOther = "'POS_SEE_KCSL','CanUsePFJ','SJTZ','SPTZ'";  // neither HY_SG nor JETJ
  TFormXS_THD_POS f;
  test::activate(&f);
  f.ticket().SetCustomerText("0001", false);
  // Only the receivable balance is not 0: it shows, with its caption; the others show neither.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.Label_YINSYE->isVisible(); }, 1000));
  EXPECT_TRUE(f.Caption_YINSYE->isVisible());
  EXPECT_EQ(f.Label_YINSYE->text(), "25.00");
  for (QLabel* l : {f.Caption_YUSYE, f.Label_YUSYE, f.Caption_YINFYE, f.Label_YINFYE}) EXPECT_FALSE(l->isVisible());
  // The customer and reduction boxes: read-only, grey, and passed over by Tab.
  const QColor grey(0xd4, 0xd0, 0xc8);
  for (QLineEdit* box : {f.Edit_DWBM, static_cast<QLineEdit*>(f.Edit_TJE)}) {
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->palette().color(QPalette::Base), grey);
    EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, 0);
  }
  f.Combo_LX->setFocus();
  test::key(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), f.Edit_DWBM);
  f.Combo_JBR->setFocus();
  test::key(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), f.Edit_TJE);
}

TEST_P(ReturnFormTest, AReducedSaleComesBackInTwoPartsForWhatItTook) {
  // Two cables sold less a reduction of 8.
  app().login.RightsDoc += u',' + QLatin1String(test::kCashierDocRights);
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("+2");
  tk.header().setText(0, "TJE", "8");
  const QString sale = tk.TicketId;
  const double took = head("YJS");
  ui.pay = paying({{"01", QString::number(took, 'f', 2)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  msgs.clear();
  // A cable's share of it: its amount less half the reduction.
  const QString half = QString::number(took / 2, 'f', 2);

  TFormXS_THD_POS f;
  test::activate(&f);
  double refunds = 0;
  for (const char* quantity : {"+1", ""}) {
    SCOPED_TRACE(quantity);
    const QString id = f.ticket().TicketId;
    reference(f, sale);
    ASSERT_EQ(f.ticket().lines().text(0, "ID_XSD"), sale);
    EXPECT_DOUBLE_EQ(f.ticket().lines().number(0, "SL"), *quantity ? 2 : 1);  // what the sale has left
    if (*quantity) scan(f, quantity);
    EXPECT_EQ(f.Label_YJS->text(), half);
    EXPECT_EQ(f.Edit_TJE->text(), "4.00");
    whenShown<TFormAssignJE1>([&](TFormAssignJE1* d) {
      test::activate(d);
      // It opens paid back as the sale was paid: the cash line holds the share already.
      const db::RowSet& js = f.ticket().settlement();
      EXPECT_DOUBLE_EQ(js.number(js.find("BM", "01"), "JSJE"), half.toDouble());
      test::typeText(half.toLatin1().constData());
      test::key(Qt::Key_Return);
      test::key(Qt::Key_F1);
    });
    test::key(Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
    EXPECT_EQ(msgs.texts(), QStringList{"审核成功！"});
    msgs.clear();
    refunds += stored("select XJS from XTD_ZB where ID=? and SH='T'", {id});
  }
  EXPECT_DOUBLE_EQ(refunds, took);
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
  f.reject();
}

TEST_P(ReturnFormTest, AfterARefusedQuantityTheEntryBoxTakesEnterAgain) {
  // Two cables sold; the return copies them and refuses more than the sale holds.
  app().login.RightsDoc += u',' + QLatin1String(test::kCashierDocRights);
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("+2");
  const QString sale = tk.TicketId;
  ui.pay = paying({{"01", QString::number(head("YJS"), 'f', 2)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  msgs.clear();

  // The message takes the focus while it is up, and the window manager gives the window below
  // the keys again but does not make it active: the keys reach the window's own focused control.
  test::ModalLikeMessages boxes;
  boxes.handBack = false;
  TFormXS_THD_POS f;
  test::activate(&f);
  reference(f, sale);
  ASSERT_EQ(f.ticket().lines().text(0, "ID_XSD"), sale);
  const auto press = [&f](Qt::Key k) {
    ASSERT_NE(f.focusWidget(), nullptr);
    QTest::keyClick(f.focusWidget(), k);
  };
  const auto type = [&f](const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(f.focusWidget(), *c);
  };
  const auto enter = [&](const char* text) {
    press(Qt::Key_F2);  // hot key 301: the entry box
    EXPECT_EQ(f.focusWidget(), f.Edit_Codebar);
    type(text);
    press(Qt::Key_Return);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    boxes.clear();
    if (round % 2 == 0) {
      enter("+9");
    } else {
      f.grid->setCurrentCell(0, f.grid->columnOf("SL"));
      f.grid->view()->setFocus();
      type("9");
      press(Qt::Key_Return);
    }
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_DOUBLE_EQ(f.ticket().lines().number(0, "SL"), 2);
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    enter("+1");
    EXPECT_EQ(f.Edit_Codebar->text(), "");
    EXPECT_DOUBLE_EQ(f.ticket().lines().number(0, "SL"), 1);
    enter("+2");
    EXPECT_DOUBLE_EQ(f.ticket().lines().number(0, "SL"), 2);
  }
  f.reject();
}

TEST_P(ReturnFormTest, TheReferenceListShowsItsAmountsWithTwoDecimals) {
  TFormCX_CKDJ f("0101", "0001", "XSD_ZB", "销售出库单", 2);
  test::activate(&f);
  f.Edit_ID->setFocus();
  test::typeText("24021002");
  test::key(Qt::Key_Tab);  // leaving the box lists the numbers that begin so
  ASSERT_GT(f.picker().list().rowCount(), 0);
  for (const char* field : {"ZSL", "ZJE", "ZSE", "ZHJ"}) {
    const QString text = f.grid->cellText(0, f.grid->columnOf(field));
    EXPECT_TRUE(QRegularExpression("^-?[0-9]+\\.[0-9]{2}$").match(text).hasMatch()) << field << ": " << text.toStdString();
  }
}

TEST_P(ReturnFormTest, TheReferencePickerFindsATypedNumberAndCtrlEnterChoosesIt) {
  TFormCX_CKDJ f("0101", "0001", "XSD_ZB", "销售出库单", 2);
  test::activate(&f);
  EXPECT_EQ(f.windowTitle(), "参考单据 - 销售出库单");
  EXPECT_FALSE(f.panelRange->isVisible());
  EXPECT_EQ(f.picker().list().rowCount(), 0);
  f.Edit_ID->setFocus();
  test::typeText("24021002");
  test::key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.chosenNumber(), "240210020001");
}

INSTANTIATE_TEST_SUITE_P(Engines, ReturnFormTest, TILL_ENGINES);

}  // namespace
