// The top-up, redemption, history and voucher windows offscreen on both engines, driven by real
// key events: the hot keys of the ranges "CZD" and "DFD", the boxes as the operator types into
// them, the approval by F12 and Ctrl+F12, the refusals shown, the windows they open.

#include "core/pickers/PartnerPickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/LookupCombo.h"
#include "members/documents/VoucherForm.h"
#include "members/documents/RedemptionForm.h"
#include "members/documents/RedemptionHistoryForm.h"
#include "members/documents/TopUpForm.h"
#include "tests/members/documents/MemberDocsFixture.h"
#include "tests/support/KeyInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace till;
using namespace till::members;

namespace {

using till::test::press;
using till::test::showActive;
using till::test::type;

// Runs `inspect` on the modal window of the type that `open` shows, then closes it with Esc; the
// window behind it is active again afterwards.
template <class Window>
void inModal(QWidget* back, const std::function<void()>& open, const std::function<void(Window*)>& inspect) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = true;
    inspect(w);
    if (w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
  });
  open();
  EXPECT_TRUE(seen);
  if (back) {
    QApplication::setActiveWindow(back);
    EXPECT_TRUE(QTest::qWaitForWindowActive(back));
  }
}

class MemberDocFormsTest : public till::test::MemberDocsTest {
 protected:
  template <class Form>
  std::unique_ptr<Form> shown(Form* form) {
    std::unique_ptr<Form> f(form);
    showActive(f.get());
    return f;
  }
};

// ---------------------------------------------------------------- the top-up

TEST_P(MemberDocFormsTest, ATopUpTypedApprovedAndUnapprovedByKeys) {
  auto form = shown(TFormJS_CZD::CreateForMember(nullptr, "9001"));
  TopUpDocument& doc = form->topUp();
  EXPECT_EQ(form->windowTitle(), "充值单");
  EXPECT_EQ(form->Edit_ID->text(), today("0001"));
  EXPECT_EQ(form->Edit_DWBM->text(), "9001");
  EXPECT_EQ(form->Label_DWMC->text(), "测试会员");
  EXPECT_EQ(form->Combo_LX->currentText(), "自由充值");
  EXPECT_EQ(form->Combo_JSFS->currentText(), "现金");
  EXPECT_EQ(form->Edit_ZDR->text(), "李店长");
  EXPECT_TRUE(form->btAudit->isEnabled());
  EXPECT_FALSE(form->btUnaudit->isEnabled());
  EXPECT_FALSE(form->btVoucher->isEnabled());

  // Ctrl+J: the amount; typed and left with Enter.
  press(Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_JE);
  type("75");
  press(Qt::Key_Return);
  EXPECT_NE(QApplication::focusWidget(), form->Edit_JE);
  EXPECT_DOUBLE_EQ(doc.value("JE"), 75);
  EXPECT_DOUBLE_EQ(doc.lines().number(0, "JSJE"), 75);
  // Ctrl+6: the type; the next one has a bonus and fixes the amount.
  press(Qt::Key_6, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Combo_LX);
  press(Qt::Key_Down);
  EXPECT_EQ(doc.text("LXBM"), "02");
  EXPECT_EQ(form->Edit_JE->text(), "100.00");
  EXPECT_EQ(form->Edit_ZS->text(), "10.00");
  EXPECT_TRUE(form->Edit_JE->isReadOnly());
  // Ctrl+R: the remark; Ctrl+Enter breaks the line, Enter walks on.
  press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Memo_BZ);
  type("ab");
  press(Qt::Key_Return, Qt::ControlModifier);
  type("c");
  press(Qt::Key_Return);
  EXPECT_NE(QApplication::focusWidget(), form->Memo_BZ);
  EXPECT_EQ(doc.text("BZ"), "ab\nc");

  // F12 approves: saved quietly first, the member's card balance moves.
  press(Qt::Key_F12);
  EXPECT_EQ(msgs.texts(), QStringList{"审核通过成功！"});
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 50 + 110);
  EXPECT_EQ(stored("CZD_ZB", today("0001")).text(0, "BZ"), "ab\nc");
  EXPECT_EQ(form->Edit_SHR->text(), "李店长");
  EXPECT_FALSE(form->btAudit->isEnabled());
  EXPECT_TRUE(form->btUnaudit->isEnabled());
  EXPECT_TRUE(form->btVoucher->isEnabled());
  for (QWidget* w : {static_cast<QWidget*>(form->Edit_DWBM), static_cast<QWidget*>(form->Combo_LX),
                     static_cast<QWidget*>(form->Edit_JE), static_cast<QWidget*>(form->Combo_JSFS),
                     static_cast<QWidget*>(form->Combo_BM), static_cast<QWidget*>(form->Combo_JBR),
                     static_cast<QWidget*>(form->DateEdit_RQ), static_cast<QWidget*>(form->btChooseMember)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The editing keys do nothing now; Ctrl+F12 unapproves.
  press(Qt::Key_F12);
  EXPECT_EQ(msgs.shown.size(), 1u);
  press(Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 50);
  EXPECT_TRUE(form->Edit_JE->isEnabled());
  // Nothing unsaved: Esc closes without asking.
  press(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(msgs.shown.size(), 2u);
}

TEST_P(MemberDocFormsTest, ANewDocumentLeftAsItOpenedClosesWithoutAQuestion) {
  for (const QString& member : {QString(), QString("9001")}) {
    SCOPED_TRACE(member.toStdString());
    std::unique_ptr<TFormMemberDocument> forms[] = {shown(TFormJS_CZD::CreateForMember(nullptr, member)),
                                                    shown(TFormHY_DFD::CreateForMember(nullptr, member))};
    for (auto& form : forms) {
      SCOPED_TRACE(form->windowTitle().toStdString());
      showActive(form.get());
      msgs.clear();
      press(Qt::Key_Escape);
      EXPECT_FALSE(form->isVisible());
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
    }
  }
  // A remark typed is a change: the question comes.
  auto form = shown(TFormJS_CZD::CreateForMember(nullptr, "9001"));
  form->Memo_BZ->setFocus();
  type("x");
  msgs.answers = {ui::Answer::Yes};
  press(Qt::Key_Escape);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_FALSE(form->isVisible());
}

TEST_P(MemberDocFormsTest, TheMemberBoxTakesCodesAndInitials) {
  auto form = shown(TFormJS_CZD::CreateForMember(nullptr, {}));
  EXPECT_EQ(form->Edit_DWBM->text(), "");
  // Ctrl+4: the member box.
  press(Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_DWBM);
  type("cshy");
  press(Qt::Key_Return);
  EXPECT_EQ(form->Edit_DWBM->text(), "9001");
  EXPECT_EQ(form->Label_DWMC->text(), "测试会员");
  // No such member: the warning, the member emptied, the focus back in the box.
  press(Qt::Key_4, Qt::ControlModifier);
  form->Edit_DWBM->selectAll();
  type("9002");
  press(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的往来单位！"});
  EXPECT_EQ(form->Edit_DWBM->text(), "");
  EXPECT_EQ(form->Label_DWMC->text(), "");
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_DWBM);
  // The save names what is missing and goes to its box.
  msgs.clear();
  form->btSave->click();
  EXPECT_EQ(msgs.texts(), QStringList{"请先填写[会员]！"});
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_DWBM);
  // Closing a document not saved asks; No stays.
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  press(Qt::Key_Escape);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_TRUE(form->isVisible());
  msgs.answers = {ui::Answer::Yes};
  press(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_P(MemberDocFormsTest, WithoutTheRightToTypeTheMemberComesFromThePicker) {
  loginAs("0002", till::test::kAllMemberDocRights, "'HY_SEE'");
  auto form = shown(TFormJS_CZD::CreateForMember(nullptr, {}));
  EXPECT_TRUE(form->Edit_DWBM->isReadOnly());
  EXPECT_EQ(form->Edit_DWBM->focusPolicy(), Qt::ClickFocus);
  // F4: the partner picker on the members; the chosen one is filled in.
  inModal<TFormChoiceWldw>(form.get(), [] { press(Qt::Key_F4); },
                           [](TFormChoiceWldw* picker) {
                             EXPECT_EQ(picker->picker().kind(), 3);
                             picker->grid()->setCurrentCell(picker->picker().rows().find("BM", "9001"), 0);
                             picker->chooseCurrent();
                           });
  EXPECT_EQ(form->Edit_DWBM->text(), "9001");
  // An operator who may not see members picks ordinary customers, who take no top-up.
  loginAs("0002", till::test::kAllMemberDocRights, "");
  inModal<TFormChoiceWldw>(form.get(), [] { press(Qt::Key_F4); },
                           [](TFormChoiceWldw* picker) {
                             EXPECT_EQ(picker->picker().kind(), 4);
                             picker->grid()->setCurrentCell(picker->picker().rows().find("BM", "9002"), 0);
                             picker->chooseCurrent();
                           });
  EXPECT_EQ(msgs.lastText(), "无符合条件的往来单位！");
  EXPECT_EQ(form->Edit_DWBM->text(), "9001");
}

TEST_P(MemberDocFormsTest, TheNumberBoxAndTheNeighbourKeys) {
  // The demo top-up of 林会员, approved and booked.
  auto form = shown(TFormJS_CZD::CreateForDocument(nullptr, "240305020001"));
  TopUpDocument& doc = form->topUp();
  ASSERT_TRUE(doc.isOpen());
  EXPECT_TRUE(doc.audited());
  EXPECT_EQ(form->Label_DWMC->text(), "林会员");
  EXPECT_EQ(form->Edit_JE->text(), "300.00");
  EXPECT_EQ(form->DateEdit_RQ->date(), QDate(2024, 3, 5));
  EXPECT_TRUE(form->btVoucher->isEnabled());
  // "调阅凭证(&L)": the voucher the back office booked.
  inModal<TFormCX_JZPZ>(form.get(), [&] { form->btVoucher->click(); },
                        [](TFormCX_JZPZ* v) {
                          EXPECT_EQ(v->windowTitle(), "调阅记账凭证");
                          EXPECT_EQ(v->Combo_ID->currentText(), "PZ2403050001");
                          EXPECT_EQ(v->lines().rowCount(), 2);
                          const ui::DataGrid* g = v->grid();
                          EXPECT_EQ(g->footerText(g->columnOf("ZY")), "合  计");
                          EXPECT_EQ(g->footerText(g->columnOf("JFJE")), "300.00");
                          EXPECT_EQ(g->footerText(g->columnOf("DFJE")), "300.00");
                          // The lines' amounts with their decimals, as the footer has them.
                          QStringList amounts;
                          for (int r = 0; r < 2; ++r)
                            for (const char* f : {"JFJE", "DFJE"}) amounts << g->cellText(r, g->columnOf(f));
                          amounts.sort();
                          EXPECT_EQ(amounts, QStringList({"0.00", "0.00", "300.00", "300.00"}));
                          EXPECT_TRUE(g->isReadOnly());
                        });
  // Ctrl+F12 refuses a booked top-up.
  press(Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(msgs.lastText(), "该单已记帐，取消审核前，请先反记帐(编制)！");
  // Ctrl+Shift+P: the print-format chooser of the kind, in any state (this operator keeps his own
  // formats on this computer).
  inModal<TFormPrintFormat_ALL>(form.get(), [] { press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); },
                                [](TFormPrintFormat_ALL* chooser) {
                                  EXPECT_EQ(chooser->windowTitle(), "<<储值卡充值单>>打印格式设置 ( 自定义打印格式 )");
                                });
  // A number typed into the box: the document shown closes; leaving the box opens the number.
  press(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_ID);
  form->Edit_ID->selectAll();
  type(today("0001"));
  EXPECT_FALSE(doc.isOpen());
  press(Qt::Key_Return);
  EXPECT_TRUE(doc.isNew());
  EXPECT_EQ(doc.number(), today("0001"));
  EXPECT_FALSE(form->btVoucher->isEnabled());
  // Ctrl+PageUp: the top-up before it, the demo one.
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(form->Edit_ID->text(), "240305020001");
  EXPECT_TRUE(doc.audited());
  // Ctrl+PageDown: none after it; today's first number.
  press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(form->Edit_ID->text(), today("0001"));
  // "新增[&A]" draws today's number; "删除[&D]" of a new document just lets it go.
  form->btNew->click();
  EXPECT_EQ(form->Edit_ID->text(), today("0001"));
  msgs.answers = {ui::Answer::Yes};
  form->btDelete->click();
  EXPECT_EQ(msgs.lastText(), "删除成功！");
  EXPECT_EQ(form->Edit_ID->text(), "");
  EXPECT_FALSE(form->Combo_BM->isEnabled());
  press(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

// ---------------------------------------------------------------- the redemption

TEST_P(MemberDocFormsTest, ARedemptionTypedAndApprovedByKeys) {
  auto form = shown(TFormHY_DFD::CreateForMember(nullptr, "9001"));
  RedemptionDocument& doc = form->redemption();
  EXPECT_EQ(form->windowTitle(), "兑现积分单");
  EXPECT_EQ(form->Edit_SYJF->text(), "100.00");
  // More points than the member has: refused, the focus back in the box.
  form->Edit_DXJF->setFocus();
  type("150");
  press(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"[兑现积分]不能大于[剩余积分]！"});
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_DXJF);
  EXPECT_EQ(form->Edit_DXJF->text(), "");
  type("40");
  press(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(doc.value("DXJF"), 40);
  EXPECT_EQ(QApplication::focusWidget(), form->Combo_DXNR);
  type("cup");
  EXPECT_EQ(doc.text("DXNR"), "cup");
  // Ctrl+5: the handler; the staff of the department.
  press(Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), form->Combo_JBR);
  EXPECT_EQ(form->Combo_JBR->currentText(), "李店长");
  // F12: approved, the points move.
  press(Qt::Key_F12);
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 60);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "DXJF"), 40);
  EXPECT_EQ(form->Edit_SYJF->text(), "60.00");
  EXPECT_FALSE(form->Edit_DXJF->isEnabled());
  EXPECT_TRUE(form->btHistory->isEnabled());
  // "兑现历程(&R)": the member's history with this redemption and the total.
  inModal<TFormHY_Dxjf>(form.get(), [&] { form->btHistory->click(); },
                        [](TFormHY_Dxjf* h) {
                          EXPECT_EQ(h->windowTitle(), "兑现积分历程 - 测试会员");
                          ASSERT_EQ(h->rows().rowCount(), 2);
                          EXPECT_EQ(h->rows().text(0, "DXNR"), "cup");
                          EXPECT_EQ(h->rows().text(1, "LX"), "合  计");
                          EXPECT_DOUBLE_EQ(h->rows().number(1, "DXJF"), 40);
                          EXPECT_TRUE(h->grid()->isReadOnly());
                        });
  // The content box offers the department's earlier contents on the next document.
  form->btNew->click();
  EXPECT_GE(form->Combo_DXNR->findText("cup"), 0);
  EXPECT_GE(form->Combo_DXNR->findText("保温杯一个"), 0);  // the demo redemption's
  EXPECT_EQ(form->Combo_DXNR->currentText(), "");
  // Ctrl+PageUp: back to the approved one; Ctrl+F12 gives the points back.
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(form->Edit_ID->text(), today("0001"));
  press(Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(msgs.lastText(), "取消审核成功！");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 100);
  press(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_P(MemberDocFormsTest, TheRoutinesTheMemberWindowsCall) {
  // The member register and the card windows open the documents for a member, modally.
  inModal<TFormJS_CZD>(nullptr, [] { ShowTopUpForMember(nullptr, "9001"); },
                       [](TFormJS_CZD* f) {
                         EXPECT_EQ(f->Edit_DWBM->text(), "9001");
                         f->topUp().closeDocument();  // nothing to ask about on Esc
                       });
  inModal<TFormHY_DFD>(nullptr, [] { ShowRedemptionForMember(nullptr, "9001"); },
                       [](TFormHY_DFD* f) {
                         EXPECT_EQ(f->Edit_SYJF->text(), "100.00");
                         f->redemption().closeDocument();
                       });
  // The cashier's report opens a top-up by its number.
  inModal<TFormJS_CZD>(nullptr, [] { ShowTopUpDocument(nullptr, "240305020001"); },
                       [](TFormJS_CZD* f) { EXPECT_EQ(f->Label_DWMC->text(), "林会员"); });
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberDocFormsTest, TILL_ENGINES);

}  // namespace
