// The picker forms offscreen with real key events, on both engines: Esc cancels, "+" chooses
// (but in a text cell being typed, its first character too),
// Enter and a double click, F1/F2/F3, Up and Down from the filter text, the filter item box, the
// editors' Insert key and save button, the partner picker's kind buttons, tree and pages, the list
// of a typed partner code, and the picker routines that copy the choice.

#include "core/lists/CategoryTree.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/ColourPickerForm.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/pickers/StaffPickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/LookupCombo.h"
#include "tests/support/FormKeys.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace till;
using till::test::DbTest;
using namespace till::test;

namespace {

QString categoryCodeOfCurrent(TFormChoiceWldw& form) { return categoryCode(form.tree()->currentItem()); }

class PickerFormsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = "admin";
    app().login.DeptCode = "0101";
    app().login.StaffCode = "0001";
    app().BusinessDate = QDate(2024, 6, 18);
  }
};

TEST_P(PickerFormsTest, CodePickerKeys) {
  TFormChoiceCode form(nullptr, "商品配置", "BM_PZ", "");
  EXPECT_EQ(form.windowTitle(), "<<商品配置>>选择");
  activate(&form);
  ASSERT_EQ(QApplication::focusWidget(), form.filterEdit());
  EXPECT_EQ(form.filterItemBox()->currentText(), "全部");
  EXPECT_TRUE(form.doubleClickBox()->isChecked());
  typeChar('g');  // names and initials with "g"
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"01", "02"}));
  EXPECT_EQ(currentCode(form.grid()), "01");
  key(Qt::Key_Down);
  EXPECT_EQ(currentCode(form.grid()), "02");
  key(Qt::Key_Down);  // the last shown row stays
  EXPECT_EQ(currentCode(form.grid()), "02");
  key(Qt::Key_Up);
  EXPECT_EQ(currentCode(form.grid()), "01");
  EXPECT_EQ(QApplication::focusWidget(), form.filterEdit());
  // Another item empties the text.
  form.filterItemBox()->setCurrentIndex(1);
  EXPECT_TRUE(form.filterEdit()->text().isEmpty());
  EXPECT_EQ(shownCodes(form.grid()).size(), 4);
  typeChar('0');
  typeChar('3');
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"03"}));
  // F2 the grid, F1 the filter text; "+" in the grid chooses.
  key(Qt::Key_F2);
  EXPECT_EQ(QApplication::focusWidget(), form.grid()->view());
  key(Qt::Key_F1);
  EXPECT_EQ(QApplication::focusWidget(), form.filterEdit());
  key(Qt::Key_F2);
  typeChar('+');
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.picker().code(), "03");
  EXPECT_EQ(form.picker().name(), "透明");
}

TEST_P(PickerFormsTest, EnterInTheFilterTextAndEsc) {
  {
    TFormChoiceCode form(nullptr, "商品产地", "BM_CD", "");
    activate(&form);
    key(Qt::Key_Return);  // empty text: the next control
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(QApplication::focusWidget(), form.filterEdit());
    key(Qt::Key_F1);
    typeChar('d');
    typeChar('g');
    key(Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.picker().code(), "02");
  }
  TFormChoiceCode form(nullptr, "商品产地", "BM_CD", "sz");
  EXPECT_EQ(form.filterEdit()->text(), "sz");  // the caller's text applies at once
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"01"}));
  activate(&form);
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(form.picker().code().isEmpty());
}

TEST_P(PickerFormsTest, DoubleClickChoosesWhileTheBoxIsTicked) {
  TFormChoiceCode form(nullptr, "商品品牌", "BM_PP", "");
  activate(&form);
  form.doubleClickBox()->setChecked(false);
  doubleClick(form.grid(), 1);
  EXPECT_TRUE(form.isVisible());  // a cell editor instead
  EXPECT_TRUE(GridEditing(form.grid()));
  key(Qt::Key_Escape);  // cancels the picker as anywhere else
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);

  TFormChoiceCode again(nullptr, "商品品牌", "BM_PP", "");
  activate(&again);
  doubleClick(again.grid(), 1);
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(again.picker().code(), "02");
}

TEST_P(PickerFormsTest, TheCodeEditorInTheForm) {
  TFormChoiceCode form(nullptr, "计量单位", "BM_JLDW", "");
  activate(&form);
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  db::RowSet& rows = form.picker().rows();
  ASSERT_EQ(rows.rowCount(), 6);
  EXPECT_EQ(rows.text(5, "BM"), "06");
  EXPECT_EQ(form.grid()->currentRow(), 5);
  EXPECT_EQ(form.grid()->column(form.grid()->currentColumn()).fieldName, "MC");
  for (char c : QByteArray("box")) typeChar(c);
  // Saving takes what the open cell holds.
  form.saveButton()->click();
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(db().scalar("select MC from BM_JLDW where BM='06'").toString(), "box");
  EXPECT_EQ(db().scalar("select JP from BM_JLDW where BM='06'").toString(), "box");
  // A new row without a name is refused; closing with it asks, No stays.
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  form.saveButton()->click();
  EXPECT_EQ(msgs.lastText(), "当前行的[名称]还没有填呢！");
  EXPECT_EQ(form.grid()->currentRow(), 6);
  msgs.answers = {ui::Answer::No};
  key(Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");
  // Ctrl+Delete takes the row away again, and nothing is pending.
  key(Qt::Key_F2);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(rows.rowCount(), 6);
  msgs.clear();
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_P(PickerFormsTest, ChooseCodeCopiesTheChoiceOnlyOnOk) {
  db().exec("delete from BM_TCLX");
  QString code = "old", name = "old";
  bool clicked = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormChoiceCode*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->filterEdit()->text(), "x");
    form->chooseButton()->click();  // nothing to choose
    clicked = form->isVisible();
    form->reject();
  });
  EXPECT_FALSE(ChooseCode(code, name, "套餐类型", "BM_TCLX", "x"));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(code, "old");

  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormChoiceCode*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->picker().rows().setText(form->picker().insertRow(), "MC", "新套餐");
    form->saveRows();
    form->chooseCurrent();
  });
  ASSERT_TRUE(ChooseCode(code, name, "套餐类型", "BM_TCLX", ""));
  EXPECT_EQ(code, "01");
  EXPECT_EQ(name, "新套餐");
  // A table that is no code table never opens.
  msgs.clear();
  EXPECT_FALSE(ChooseCode(code, name, "员工", "BM_YG", ""));
  EXPECT_EQ(msgs.shown.size(), 1u);
}

TEST_P(PickerFormsTest, StaffPickerChoosesOnEnterAndDoubleClick) {
  {
    TFormChoiceYG form(nullptr, "签单人", "0101", "");
    EXPECT_EQ(form.windowTitle(), "<<签单人>>选择");
    EXPECT_EQ(form.doubleClickBox(), nullptr);
    EXPECT_TRUE(form.saveButton()->isHidden());
    EXPECT_EQ(form.filterItemBox()->count(), 4);
    activate(&form);
    EXPECT_TRUE(form.findChild<QLabel*>() != nullptr);
    bool status = false;
    for (QLabel* l : form.findChildren<QLabel*>()) status |= l->text() == "双击.回车或+ => 选中";
    EXPECT_TRUE(status);
    key(Qt::Key_Down);
    key(Qt::Key_Return);  // Enter chooses even with an empty filter text
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.picker().code(), "0002");
  }
  {
    TFormChoiceYG form(nullptr, "签单人", "", "");
    activate(&form);
    key(Qt::Key_F2);
    key(Qt::Key_Return);  // and in the grid
    EXPECT_EQ(form.picker().code(), "0001");
  }
  TFormChoiceYG form(nullptr, "签单人", "", "");
  activate(&form);
  doubleClick(form.grid(), 1);  // always
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.picker().code(), "0002");
}

TEST_P(PickerFormsTest, ColourPickerInStockModeIsReadOnly) {
  db().exec("delete from KC_KCDTB where SPBM='0201001'");
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','002','',4)");
  {
    TFormChoiceYS form(nullptr, "0201001", "0101", "");
    EXPECT_EQ(form.windowTitle(), "<<商品颜色>>选择");
    activate(&form);
    EXPECT_FALSE(form.saveButton()->isVisible());
    EXPECT_FALSE(form.initialsButton()->isVisible());
    EXPECT_EQ(shownCodes(form.grid()), QStringList({"002"}));
    const int stock = form.grid()->columnOf("KCSL");
    EXPECT_TRUE(form.grid()->column(stock).visible);
    EXPECT_EQ(form.grid()->cellText(0, stock), "4");
    key(Qt::Key_F2);
    key(Qt::Key_Insert);
    EXPECT_EQ(form.picker().rows().rowCount(), 1);
    typeChar('x');  // no cell editor in a read-only list
    EXPECT_FALSE(GridEditing(form.grid()));
    typeChar('+');
    EXPECT_EQ(form.picker().code(), "002");
    EXPECT_EQ(form.picker().name(), "白色");
  }
  TFormChoiceYS form(nullptr, "0201001", "", "");
  activate(&form);
  EXPECT_TRUE(form.saveButton()->isVisible());
  EXPECT_FALSE(form.grid()->column(form.grid()->columnOf("KCSL")).visible);
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"001", "002", "003"}));
}

// ---------------------------------------------------------------- partners

TEST_P(PickerFormsTest, PartnerPickerOpensOnTheKindTheRightsAllow) {
  app().login.LoginName = "zhang";
  app().login.RightsOther = "'HY_SEE','SEE_ALL_HY'";
  app().login.RightsDept = "'0101'";
  TFormChoiceWldw form(nullptr, "GHS");
  EXPECT_FALSE(form.kindButton(1)->isEnabled());
  EXPECT_TRUE(form.kindButton(2)->isEnabled());
  EXPECT_TRUE(form.kindButton(3)->isChecked());
  EXPECT_EQ(form.picker().kind(), 3);
  EXPECT_EQ(form.tree()->topLevelItem(0)->text(0), "VIP会员类别");
  EXPECT_EQ(form.deptBox()->keyValue().toString(), "%");
  EXPECT_EQ(form.filterItemBox()->count(), 8);
  EXPECT_EQ(form.picker().rows().rowCount(), 4);
  // Members show their gender and birthday; dealers do not.
  EXPECT_TRUE(form.grid()->column(form.grid()->columnOf("XB")).visible);
  form.kindButton(2)->click();
  EXPECT_EQ(form.picker().kind(), 2);
  EXPECT_FALSE(form.grid()->column(form.grid()->columnOf("SR")).visible);
  EXPECT_EQ(form.tree()->topLevelItem(0)->text(0), "经销商类别");

  app().login.RightsOther.clear();
  TFormChoiceWldw plain(nullptr, "GHS");
  EXPECT_TRUE(plain.kindButton(4)->isChecked());
  EXPECT_FALSE(plain.kindButton(2)->isEnabled());
  EXPECT_FALSE(plain.kindButton(3)->isEnabled());
}

TEST_P(PickerFormsTest, PartnerPickerKeysTreeAndChoice) {
  TFormChoiceWldw form(nullptr, "KH");
  activate(&form);
  ASSERT_EQ(QApplication::focusWidget(), form.filterEdit());
  key(Qt::Key_F3);
  EXPECT_EQ(QApplication::focusWidget(), form.tree());
  // The node below the root: its members only.
  key(Qt::Key_Down);
  EXPECT_EQ(categoryCodeOfCurrent(form), "301");
  EXPECT_EQ(form.picker().category(), "301");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"1001", "3010001"}));
  key(Qt::Key_F1);
  key(Qt::Key_Down);
  EXPECT_EQ(currentCode(form.grid()), "3010001");
  EXPECT_EQ(QApplication::focusWidget(), form.filterEdit());
  // No paging: every change of the text reloads, Enter with a text chooses.
  typeChar('w');
  typeChar('x');
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"3010001"}));
  key(Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.picker().code(), "3010001");
  EXPECT_EQ(form.picker().name(), "王小明");
  EXPECT_EQ(app().DefaultIni->readString("FormChoiceWldw", "PageSize"), "0");
}

TEST_P(PickerFormsTest, PartnerPickerPagesAndEditing) {
  {
    db::Database::Transaction tx(db());
    for (int i = 100; i < 123; ++i)
      db().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG,LLBM) values(?,?,'401',4,'T','0101')",
                {QString("4010%1").arg(i), QString("顾客%1").arg(i)});
    tx.commit();
  }
  app().DefaultIni->writeInteger("FormChoiceWldw", "PageSize", 10);
  app().login.RightsOther.clear();
  app().login.LoginName = "zhang";  // ordinary customers only
  app().login.RightsDept = "'0101'";
  TFormChoiceWldw form(nullptr, "KH");
  activate(&form);
  EXPECT_EQ(form.picker().kind(), 4);
  EXPECT_EQ(form.pageSizeEdit()->text(), "10");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.pageLabel()->text() == "第1页 共3页 记录总数：24"; }))  // 0001 has no department
      << form.pageLabel()->text().toStdString();
  EXPECT_FALSE(form.pageButton(0)->isEnabled());
  EXPECT_TRUE(form.pageButton(3)->isEnabled());
  form.pageButton(3)->click();
  EXPECT_EQ(form.pageLabel()->text(), "第3页 共3页 记录总数：24");
  EXPECT_FALSE(form.pageButton(2)->isEnabled());
  EXPECT_EQ(form.picker().rows().rowCount(), 4);
  // With paging the text applies on Enter, from page 1.
  for (char c : QByteArray("12")) typeChar(c);
  EXPECT_EQ(form.picker().page(), 3);
  key(Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.pageLabel()->text(), "第1页 共1页 记录总数：4");
  // A new row needs a leaf category.
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择具体的[普通客户类别]！");
  key(Qt::Key_F3);
  key(Qt::Key_Down);
  EXPECT_EQ(form.picker().category(), "401");
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  db::RowSet& rows = form.picker().rows();
  const int row = form.grid()->currentRow();
  EXPECT_EQ(rows.text(row, "BM"), "4010123");
  // "+" inside the name being typed is part of it ("S24+"); once the cell is left it chooses.
  for (char c : QByteArray("Li+")) typeChar(c);
  EXPECT_TRUE(form.isVisible());
  key(Qt::Key_Return);
  EXPECT_EQ(rows.text(row, "MC"), "Li+");
  // "+" saves the new partner silently, then chooses it.
  msgs.clear();
  typeChar('+');
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(form.picker().code(), "4010123");
  EXPECT_EQ(form.picker().name(), "Li+");
  EXPECT_EQ(db().scalar("select SYJG from BM_WLDW where BM='4010123'").toString(), "零售价");
  EXPECT_EQ(app().DefaultIni->readInteger("FormChoiceWldw", "PageSize"), 10);
}

TEST_P(PickerFormsTest, APlusStartsAMobileNumberAndANamelessPartnerIsNeitherSavedNorChosen) {
  app().login.RightsOther.clear();
  app().login.LoginName = "zhang";  // ordinary customers only
  app().login.RightsDept = "'0101'";
  TFormChoiceWldw form(nullptr, "KH");
  activate(&form);
  key(Qt::Key_F3);
  key(Qt::Key_Down);
  ASSERT_EQ(form.picker().category(), "401");
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  db::RowSet& rows = form.picker().rows();
  const int row = form.grid()->currentRow();
  const QString code = rows.text(row, "BM");
  // The mobile cell of the new customer, empty: "+" is its first character.
  form.grid()->setCurrentCell(row, form.grid()->columnOf("SJ"));
  for (char c : QByteArray("+8613800000000")) typeChar(c);
  key(Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(rows.text(row, "SJ"), "+8613800000000");
  // Without a name he is neither saved nor chosen.
  msgs.clear();
  key(Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "当前行的[名称]还没有填呢！");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where BM=?", {code}).toInt(), 0);
  // Named, "+" on a cell that holds text chooses him.
  form.grid()->view()->setFocus();
  form.grid()->setCurrentCell(row, form.grid()->columnOf("MC"));
  typeUnicode("周先生");
  key(Qt::Key_Return);
  form.grid()->setCurrentCell(row, form.grid()->columnOf("MC"));
  typeChar('+');
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.picker().code(), code);
  EXPECT_EQ(db().scalar("select SJ from BM_WLDW where BM=?", {code}).toString(), "+8613800000000");
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM=?", {code}).toString(), "周先生");
}

TEST_P(PickerFormsTest, PartnerPickerHotKeysAndClosing) {
  TFormChoiceWldw form(nullptr, "KH");
  activate(&form);
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->text() == "热键[&H]") b->click();
  EXPECT_EQ(msgs.lastText(), "[F1过滤][F2明细][F3单位类别]");
  EXPECT_EQ(msgs.shown.back().title, "[热键]提示：");
  // An edit left pending asks on Esc; No keeps the picker open.
  form.picker().rows().setText(0, "DZ", "新地址");
  msgs.answers = {ui::Answer::No};
  key(Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");
  msgs.answers = {ui::Answer::Yes};
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_P(PickerFormsTest, ChoosePartnerCopiesTheChoice) {
  QString code, name;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormChoiceWldw*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->grid()->setCurrentCell(form->picker().rows().find("BM", "3020001"), 0);
    form->chooseCurrent();
  });
  ASSERT_TRUE(ChoosePartner(code, name, "KH"));
  EXPECT_EQ(code, "3020001");
  EXPECT_EQ(name, "赵金卡");
}

// ---------------------------------------------------------------- the list of a typed code

TEST_P(PickerFormsTest, ThePartnerListOfATypedCode) {
  db::RowSet rows;
  const auto open = [&](const char* where) { rows.open(db(), QString("select * from BM_WLDW where ") + where + " order by BM"); };
  // One row: no list, the row stays.
  open("BM='1001'");
  EXPECT_FALSE(ShowPartnerList(rows));
  EXPECT_EQ(rows.rowCount(), 1);
  // Three rows of which two are members, for an operator without HY_SEE: one row, no list.
  app().login.LoginName = "zhang";
  app().login.RightsOther = "'SEE_ALL_HY','SEE_GHS'";
  open("BM in ('1001','1002','0003')");
  EXPECT_FALSE(ShowPartnerList(rows));
  ASSERT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(rows.text(0, "BM"), "0003");

  app().login.LoginName = "admin";
  struct Case {
    int key;  // the key pressed in the list
    bool down;
    bool result;
    const char* code;
  } cases[] = {{Qt::Key_Return, true, false, "1002"}, {Qt::Key_Plus, false, false, "0003"}, {Qt::Key_Escape, true, true, "1002"}};
  for (const Case& c : cases) {
    open("BM in ('1002','0003')");
    QString title;
    QStringList captions;
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<TFormShowWLDW*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(form));
      for (int i = 0; i < form->grid()->columnCount(); ++i)
        if (form->grid()->column(i).visible) captions << form->grid()->column(i).caption;
      form->grid()->view()->setFocus();
      if (c.down) QTest::keyClick(form->grid()->view(), Qt::Key_Down);
      if (c.key == Qt::Key_Plus)
        QTest::keyClick(QApplication::focusWidget(), '+');
      else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(c.key));
    });
    EXPECT_EQ(ShowPartnerList(rows), c.result) << c.code;
    EXPECT_EQ(captions, QStringList({"编码", "名称", "电话", "手机", "地址"}));
    ASSERT_EQ(rows.rowCount(), 1) << c.code;
    EXPECT_EQ(rows.text(0, "BM"), c.code);
  }
  // A double click chooses too.
  open("BM in ('1002','0003')");
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormShowWLDW*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    doubleClick(form->grid(), 1);
  });
  EXPECT_FALSE(ShowPartnerList(rows));
  EXPECT_EQ(rows.text(0, "BM"), "1002");
}

INSTANTIATE_TEST_SUITE_P(Engines, PickerFormsTest, TILL_ENGINES);

}  // namespace
