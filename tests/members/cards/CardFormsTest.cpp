// The member-card forms offscreen with real key events, on both engines: the card entry dialog
// (typed, swiped and read cards, OK and Esc, the password keys, InputCardNo), the card issue
// window (a new member by keys, a card added with Insert, Alt+S, Esc with unsaved changes) and the
// card list (filter, page size and pages, delete and save).

#include "core/CardEntry.h"
#include "core/FormLinks.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/LookupCombo.h"
#include "members/cards/CardListForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/cards/MemberCardEntryForm.h"
#include "tests/members/cards/CardFixture.h"
#include "tests/support/PrintedPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace till;
using namespace till::members;

namespace {

void activate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

QWidget* focused() { return QApplication::focusWidget(); }

void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* f = focused();
  ASSERT_NE(f, nullptr);
  QTest::keyClick(f, Qt::Key(k), mods);
}

// Text as key events into the focused control, Chinese characters too.
void typeText(const QString& text) {
  for (const QChar c : text) {
    QWidget* f = focused();
    ASSERT_NE(f, nullptr);
    if (c.unicode() < 0x80)
      QTest::keyClick(f, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

class CardFormsTest : public test::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    addCard("6600001", "1002", QDate(2025, 1, 1), "在用", "8888");
    addCard("6600002", "3010001", QDate(2025, 1, 1), "挂失");
  }
};

TEST_P(CardFormsTest, CardEntryByKeys) {
  TFormInputCard form;
  EXPECT_EQ(form.windowTitle(), "会员卡号输入");
  activate(&form);
  ASSERT_EQ(focused(), form.cardEdit());  // an empty card box comes first
  EXPECT_EQ(form.cardEdit()->maxLength(), 20);
  EXPECT_TRUE(form.codeEdit()->isReadOnly());
  typeText(";6600001?");  // a swipe through the keyboard
  key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == form.okButton(); }));
  EXPECT_EQ(form.cardEdit()->text(), "6600001");
  EXPECT_EQ(form.codeEdit()->text(), "1002");
  EXPECT_EQ(form.nameEdit()->text(), "林会员");
  EXPECT_EQ(form.amountEdit(2)->text(), "80.00");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();

  // Typing into the box again empties the member's code and name.
  form.cardEdit()->setFocus();
  typeText("9");
  EXPECT_EQ(form.codeEdit()->text(), "");
  EXPECT_EQ(form.nameEdit()->text(), "");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.lastText(), "该会员卡号不存在！");
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == form.cardEdit(); }));
  EXPECT_EQ(form.cardEdit()->text(), "");

  // A card that is reported lost: refused, the box emptied.
  msgs.clear();
  typeText("6600002");
  key(Qt::Key_Tab);
  EXPECT_EQ(msgs.texts(), QStringList({"该会员卡号已挂失！"}));
  EXPECT_EQ(form.cardEdit()->text(), "");

  // Back to the good card; Enter on OK closes the dialog with the result.
  form.cardEdit()->setFocus();
  typeText("6600001");
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == form.okButton(); }));
  key(Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.logic().resultCode(), "1002");
  EXPECT_EQ(form.logic().resultCard(), "6600001");
}

TEST_P(CardFormsTest, PasswordKeysOfTheCardEntry) {
  TFormInputCard form;
  activate(&form);
  typeText("6600001");
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == form.okButton(); }));
  for (QLineEdit* e : {form.oldPasswordEdit(), form.newPasswordEdit(), form.verifyEdit()}) {
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e->maxLength(), 20);
  }
  // Alt+O, Alt+M, Alt+V reach the three boxes; a wrong old password puts the focus back there.
  key(Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == form.oldPasswordEdit(); }));
  typeText("1111");
  key(Qt::Key_M, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == form.newPasswordEdit(); }));
  typeText("2468");
  key(Qt::Key_V, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == form.verifyEdit(); }));
  typeText("2468");
  key(Qt::Key_X, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "[原密码]错，请重新填写！");
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == form.oldPasswordEdit(); }));
  form.oldPasswordEdit()->selectAll();
  typeText("8888");
  msgs.clear();
  key(Qt::Key_X, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "修改密码成功！");
  EXPECT_EQ(cardText("6600001", "MM"), "2468");
  // Esc: no result.
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_P(CardFormsTest, WithoutManualEntryTheCardComesFromTheReader) {
  grant({"HY_FK"});
  magneticReader("6600001");
  TFormInputCard form;
  activate(&form);
  EXPECT_TRUE(form.cardEdit()->isReadOnly());
  EXPECT_EQ(form.cardEdit()->focusPolicy(), Qt::NoFocus);  // skipped by Tab
  // The reader is read as soon as the dialog shows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.codeEdit()->text() == "1002"; }));
  EXPECT_EQ(form.cardEdit()->text(), "6600001");
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == form.okButton(); }));
  // "读卡[&R]" reads again.
  magneticReader("6600002");
  key(Qt::Key_R, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "该会员卡号已挂失！");
  EXPECT_EQ(form.cardEdit()->text(), "");
}

TEST_P(CardFormsTest, InputCardNoShowsTheRegisteredDialog) {
  formLinks().cardEntry = nullptr;
  QString code = "x", card = "y";
  EXPECT_FALSE(InputCardNo(code, card));
  formLinks().cardEntry = members::ShowInputCard;
  ASSERT_TRUE(bool(formLinks().cardEntry));
  const auto drive = [](const char* number, bool ok) {
    QTimer::singleShot(0, [=] {
      auto* dlg = qobject_cast<TFormInputCard*>(QApplication::activeModalWidget());
      if (!dlg || !QTest::qWaitForWindowActive(dlg)) return;
      dlg->cardEdit()->setFocus();
      typeText(number);
      key(Qt::Key_Return);
      EXPECT_TRUE(QTest::qWaitFor([dlg] { return focused() == dlg->okButton(); }));
      key(ok ? Qt::Key_Return : Qt::Key_Escape);
    });
  };
  drive("6600001", true);
  EXPECT_TRUE(InputCardNo(code, card));
  EXPECT_EQ(code, "1002");
  EXPECT_EQ(card, "6600001");
  drive("6600001", false);
  code = card = "";
  EXPECT_FALSE(InputCardNo(code, card));
  EXPECT_EQ(code, "");
  formLinks().cardEntry = nullptr;
}

TEST_P(CardFormsTest, IssuingANewMemberByKeys) {
  TFormHY_Card_Sale form(nullptr, "");
  EXPECT_EQ(form.windowTitle(), "发放会员卡");
  activate(&form);
  ASSERT_EQ(focused(), form.edit("BM"));
  // The category box chooses the first member category: a new code of that category.
  form.categoryBox()->setFocus();
  key(Qt::Key_Down);
  EXPECT_EQ(form.categoryBox()->keyValue().toString(), "301");
  EXPECT_EQ(form.edit("BM")->text(), "3010002");
  ASSERT_EQ(form.logic().cards().rowCount(), 1);
  EXPECT_EQ(form.logic().cards().text(0, "CARD"), "3010002");
  form.edit("MC")->setFocus();
  typeText("钱新");
  key(Qt::Key_Return);
  EXPECT_EQ(form.logic().member().text(0, "MC"), "钱新");
  EXPECT_EQ(form.logic().member().text(0, "JP"), "QX");
  form.edit("SJ")->setFocus();
  typeText("13600000001");
  key(Qt::Key_Return);
  // Insert in the card grid adds a card, typed into its number cell.
  form.grid()->view()->setFocus();
  key(Qt::Key_Insert);
  ASSERT_EQ(form.logic().cards().rowCount(), 2);
  EXPECT_EQ(form.grid()->currentRow(), 1);
  EXPECT_EQ(form.logic().cards().text(1, "STATE"), "在用");
  form.grid()->setCurrentCell(1, 0);
  key(Qt::Key_F2);
  typeText("6600300");
  key(Qt::Key_Return);
  EXPECT_EQ(form.logic().cards().text(1, "CARD"), "6600300");
  // Alt+S saves.
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList({"保存成功！"}));
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='3010002'").toString(), "钱新");
  EXPECT_EQ(db().scalar("select SJ from BM_WLDW where BM='3010002'").toString(), "13600000001");
  EXPECT_EQ(cardCount("KHBM=?", {"3010002"}), 2);
  // Nothing unsaved: Esc closes at once and keeps the validity days.
  msgs.clear();
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(app().DefaultIni->readInteger("HY", "YXQX"), 365);
}

// The discount box takes what the member register's discount takes, refused in its words.
TEST_P(CardFormsTest, TheDiscountBoxTakesWhatTheRegistersTakes) {
  TFormHY_Card_Sale form(nullptr, "3010001");
  activate(&form);
  QLineEdit* box = form.edit("SYZK");
  const QString before = box->text();
  const double stored = form.logic().member().number(0, "SYZK");
  const struct {
    const char* typed;
    const char* message;  // "" taken
  } cases[] = {{"150", "[适用折扣]不能大于100！"},
               {"-10", "[适用折扣]不能小于零！"},
               {"0", "[适用折扣]不能为零！"},
               {"100000", "[适用折扣]不能大于100！"},
               {"100", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    box->setFocus();
    box->selectAll();
    typeText(c.typed);
    msgs.clear();
    key(Qt::Key_Return);
    if (*c.message) {
      EXPECT_EQ(msgs.texts(), QStringList{c.message});
      EXPECT_DOUBLE_EQ(form.logic().member().number(0, "SYZK"), stored);
      EXPECT_EQ(box->text(), before);
    } else {
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
      EXPECT_DOUBLE_EQ(form.logic().member().number(0, "SYZK"), 100);
    }
  }
  msgs.answers = {ui::Answer::Yes};
  form.done(QDialog::Rejected);
}

TEST_P(CardFormsTest, AnUntouchedCardIssueClosesWithoutAQuestion) {
  // A new member with its first card, and a member on file without a card: both at their defaults.
  db().exec("delete from HY_CARD where KHBM='3010001'");
  for (const char* member : {"", "3019999", "3010001"}) {
    SCOPED_TRACE(member);
    TFormHY_Card_Sale form(nullptr, member);
    activate(&form);
    msgs.clear();
    key(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  }
}

TEST_P(CardFormsTest, TheCardIssueAsksBeforeUnsavedChangesAreLost) {
  TFormHY_Card_Sale form(nullptr, "3010001");
  activate(&form);
  EXPECT_EQ(focused(), form.grid()->view());  // a member was given: the cards take the focus
  EXPECT_EQ(form.edit("MC")->text(), "王小明");
  EXPECT_EQ(form.levelBox()->keyValue().toString(), "01");
  form.edit("DZ")->setFocus();
  typeText("X1");
  msgs.answers = {ui::Answer::No};
  key(Qt::Key_Escape);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.logic().member().text(0, "DZ"), "X1");
  msgs.answers = {ui::Answer::Yes};
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(db().scalar("select DZ from BM_WLDW where BM='3010001'").toString(), "");
}

TEST_P(CardFormsTest, WithoutTheEditRightTheDetailsStayLocked) {
  grant({"HY_FK"});
  TFormHY_Card_Sale form(nullptr, "1002");
  for (const char* f : {"MC", "DZ", "DH", "SJ", "SYZK", "SR", "DWZY", "XQAH", "BZ"})
    EXPECT_FALSE(form.edit(f)->isEnabled()) << f;
  EXPECT_FALSE(form.levelBox()->isEnabled());
  EXPECT_FALSE(form.categoryBox()->isEnabled());
  EXPECT_FALSE(form.priceBox()->isEnabled());
  EXPECT_TRUE(form.edit("BM")->isEnabled());
  EXPECT_TRUE(form.sexBox()->isEnabled());
  EXPECT_TRUE(form.upgradeBox()->isEnabled());
  EXPECT_TRUE(form.grid()->isEnabled());
  EXPECT_EQ(form.logic().cards().text(0, "CARD"), "6600001");
  // Typing another code switches to that member.
  activate(&form);
  form.edit("BM")->setFocus();
  form.edit("BM")->selectAll();
  typeText("3010001");
  key(Qt::Key_Return);
  EXPECT_EQ(form.edit("MC")->text(), "王小明");
  EXPECT_EQ(form.logic().cards().text(0, "CARD"), "6600002");
  form.done(QDialog::Rejected);
}

TEST_P(CardFormsTest, TheCardListByKeys) {
  addCard("6600003", "3020001", QDate(2025, 1, 1));
  TFormHY_Card_List form(nullptr, {});
  EXPECT_EQ(form.windowTitle(), "会员卡清单");
  activate(&form);
  EXPECT_EQ(form.filterItemBox()->count(), 10);
  EXPECT_EQ(form.filterItemBox()->itemText(8), "卡号");
  EXPECT_EQ(form.grid()->rowSet()->rowCount(), 3);
  EXPECT_EQ(form.pageSizeEdit()->text(), "0");
  EXPECT_FALSE(form.pageLabel()->isVisible());
  ASSERT_EQ(focused(), form.filterEdit());
  typeText("6600003");
  EXPECT_EQ(form.grid()->rowSet()->rowCount(), 1);
  EXPECT_EQ(form.grid()->rowSet()->text(0, "MC"), "赵金卡");
  // Another filter item empties the text.
  form.filterItemBox()->setCurrentIndex(2);
  EXPECT_EQ(form.filterEdit()->text(), "");
  EXPECT_EQ(form.grid()->rowSet()->rowCount(), 3);
  // Pages of two.
  form.pageSizeEdit()->setFocus();
  form.pageSizeEdit()->selectAll();
  typeText("2");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.pageLabel()->text() == "第1页 共2页 记录总数：3"; }))
      << form.pageLabel()->text().toStdString();
  EXPECT_EQ(form.grid()->rowSet()->rowCount(), 2);
  QTest::mouseClick(form.pageButton(2), Qt::LeftButton);
  EXPECT_EQ(form.pageLabel()->text(), "第2页 共2页 记录总数：3");
  EXPECT_EQ(form.grid()->rowSet()->text(0, "CARD"), "6600003");
  // The navigator deletes the card, Alt+S saves.
  form.navigator()->button(5)->click();
  EXPECT_EQ(form.grid()->rowSet()->rowCount(), 0);
  form.pageSizeEdit()->setFocus();
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList({"保存成功！"}));
  EXPECT_EQ(cardCount("CARD=?", {"6600003"}), 0);
  // "导出[&O]" writes the shown columns under the window's caption.
  QTest::mouseClick(form.pageButton(0), Qt::LeftButton);
  msgs.clear();
  const QString workbook = appPath() + "cards.xlsx";
  msgs.files.push_back(workbook);
  key(Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.fileDialogs.empty(); }));
  EXPECT_EQ(msgs.fileDialogs[0].fileName, "会员卡清单");
  EXPECT_TRUE(QFileInfo::exists(workbook));
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  // "打印[&P]" prints the table on the printer, without a preview.
  const test::Printed printed = test::printedBy([&] { QTest::mouseClick(form.button(3), Qt::LeftButton); });
  EXPECT_FALSE(printed.windowShown);
  EXPECT_EQ(printed.jobs, 1);
  EXPECT_FALSE(printed.pages.empty());
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  activate(&form);
  form.filterEdit()->setFocus();
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(app().DefaultIni->readInteger("FormHY_Card_List", "PageSize"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, CardFormsTest, TILL_ENGINES);

}  // namespace
