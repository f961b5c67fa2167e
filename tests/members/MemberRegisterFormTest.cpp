// The member register window offscreen with real key events, on both engines: the tree, a new
// member by Insert and typing, Alt+S, Esc; a new row saved before its card is issued; the pages
// and the filter text; the buttons that open the member's other windows and the rights they
// need; the import of a workbook into the category chosen in the tree.

#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/ReportDialogs.h"
#include "core/print/TablePrint.h"
#include "core/sheets/ImportDataForm.h"
#include "core/ui/DataGrid.h"
#include "members/MemberRegisterForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/MemberForms.h"
#include "members/documents/RedemptionForm.h"
#include "members/documents/TopUpForm.h"
#include "tests/members/MemberRegisterFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"
#include "tests/support/PlacedTexts.h"
#include "tests/support/PrintedPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace till;
using namespace till::members;
using namespace till::test;

namespace {

class MemberRegisterFormTest : public MemberRegisterFixture {
 protected:
  void TearDown() override {
    formLinks().topUpForMember = nullptr;
    formLinks().redemptionForMember = nullptr;
    formLinks().consumptionRecord = nullptr;
    formLinks().queryCondition = nullptr;
    MemberRegisterFixture::TearDown();
  }
};

TEST_P(MemberRegisterFormTest, ANewMemberByKeys) {
  TFormHY_POS form;
  EXPECT_EQ(form.windowTitle(), "VIP会员管理");
  activate(&form);
  // The code and name stay in sight when the balances are scrolled into view.
  EXPECT_EQ(form.grid()->frozenColumns(), 2);
  EXPECT_TRUE(form.grid()->isFrozen(form.grid()->columnOf("MC")));
  // The root is selected and lists every active member with a category.
  EXPECT_EQ(form.tree()->currentItem()->text(0), "VIP会员类别");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"1001", "1002", "3010001", "3020001", "9001"}));
  EXPECT_EQ(QApplication::focusWidget(), form.grid()->view());
  // Insert at the root is refused.
  key(Qt::Key_Insert);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择具体的[VIP会员类别]！");
  // The last category of the tree (309, no members yet); Insert there draws its first code.
  form.tree()->setFocus();
  key(Qt::Key_End);
  EXPECT_EQ(form.logic().category(), "309");
  EXPECT_TRUE(shownCodes(form.grid()).isEmpty());
  form.grid()->view()->setFocus();
  msgs.clear();
  key(Qt::Key_Insert);
  ASSERT_EQ(form.grid()->currentRow(), 0);
  EXPECT_EQ(form.grid()->currentColumn(), form.grid()->columnOf("MC"));
  EXPECT_EQ(currentCode(form.grid()), "3090001");
  typeText("Li Si");
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_EQ(memberText("3090001", "MC"), "Li Si");
  EXPECT_EQ(memberText("3090001", "LB"), "309");
  EXPECT_EQ(memberText("3090001", "HYJB"), "01");
  // Ctrl+Delete takes the member out of the list; Esc then asks, No keeps the window open.
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(shownCodes(form.grid()).isEmpty());
  EXPECT_EQ(memberCount("3090001"), 1);
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  key(Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  msgs.clear();
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_EQ(memberCount("3090001"), 0);
  // Nothing pending: Esc closes at once.
  msgs.clear();
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(app().DefaultIni->readString("FormHY_POS", "PageSize"), "0");
  EXPECT_EQ(app().DefaultIni->readString("Public", "Birthdy_Alert_Days"), "0");
}

// A new row given a card before it is saved: "发卡" saves the row first, quietly, and the card
// issue opens that member, so there is one member, with the card and the mobile.
TEST_P(MemberRegisterFormTest, ACardForANewRowGoesToTheMemberOfTheRow) {
  TFormHY_POS form;
  activate(&form);
  form.tree()->setFocus();
  key(Qt::Key_End);
  ASSERT_EQ(form.logic().category(), "309");
  form.grid()->view()->setFocus();
  key(Qt::Key_Insert);
  ASSERT_EQ(currentCode(form.grid()), "3090001");
  typeText("Li Si");
  key(Qt::Key_Return);
  form.grid()->setCurrentCell(0, form.grid()->columnOf("SJ"));
  typeText("13900000009");
  key(Qt::Key_Return);
  ASSERT_EQ(form.logic().rows().text(0, "SJ"), "13900000009");
  msgs.clear();
  QString code, name;
  bool closed = false;
  whenShown<TFormHY_Card_Sale>([&](TFormHY_Card_Sale* f) {
    code = f->edit("BM")->text();
    name = f->edit("MC")->text();
    key(Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
    key(Qt::Key_Escape);
    closed = !f->isVisible();
  });
  key(Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
  EXPECT_EQ(code, "3090001");
  EXPECT_EQ(name, "Li Si");
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});  // the card issue's; the row was saved quietly
  activate(&form);
  msgs.clear();
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where MC='Li Si'").toInt(), 1);
  EXPECT_EQ(memberCount("3090002"), 0);
  EXPECT_EQ(memberText("3090001", "SJ"), "13900000009");
  EXPECT_EQ(db().scalar("select KHBM from HY_CARD where CARD='3090001'").toString(), "3090001");
  EXPECT_EQ(currentCode(form.grid()), "3090001");

  // A row the save refuses opens no card issue.
  msgs.clear();
  key(Qt::Key_Insert);
  ASSERT_EQ(currentCode(form.grid()), "3090002");
  form.logic().rows().setValue(form.grid()->currentRow(), "LB", QVariant());
  FailOnModalDialog noCardIssue;
  key(Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"当前行的[类别]还没有填呢！"});
  EXPECT_EQ(memberCount("3090002"), 0);
}

TEST_P(MemberRegisterFormTest, PagesFilterAndBirthdays) {
  app().DefaultIni->writeInteger("FormHY_POS", "PageSize", 2);
  app().DefaultIni->writeString("Public", "Birthdy_Alert_Days", "61");  // 2024-05-12
  TFormHY_POS form;
  activate(&form);
  EXPECT_EQ(form.pageSizeEdit()->text(), "2");
  EXPECT_EQ(form.birthdayDaysEdit()->text(), "61");
  // More members than a page: counted in the background, the last page offered once it is known.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.pageLabel()->text() == "第1页 共3页 记录总数：5"; }))
      << form.pageLabel()->text().toStdString();
  EXPECT_TRUE(form.pageButton(3)->isEnabled());
  form.pageButton(3)->click();
  EXPECT_EQ(form.pageLabel()->text(), "第3页 共3页 记录总数：5");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"9001"}));
  // With paging the text applies on Enter, from page 1.
  form.filterEdit()->setFocus();
  typeText("wx");
  EXPECT_EQ(form.logic().page(), 3);
  key(Qt::Key_Return);
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"3010001"}));
  EXPECT_EQ(form.pageLabel()->text(), "第1页 共1页 记录总数：1");
  EXPECT_EQ(QApplication::focusWidget(), form.filterEdit());
  form.filterEdit()->clear();
  // The birthday box: the members whose birthday falls 61 days ahead.
  form.birthdayBox()->setFocus();
  key(Qt::Key_Space);
  EXPECT_TRUE(form.birthdayBox()->isChecked());
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"3010001"}));
  // Without paging every change of the text loads and Enter goes on to the department box.
  form.pageSizeEdit()->setFocus();
  form.pageSizeEdit()->selectAll();
  typeText("0");
  key(Qt::Key_Tab);
  EXPECT_EQ(form.logic().pageSize(), 0);
  form.birthdayBox()->setChecked(false);
  form.filterEdit()->setFocus();
  typeText("wx");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"3010001"}));
  key(Qt::Key_Return);
  EXPECT_NE(QApplication::focusWidget(), form.filterEdit());
  form.reject();
  EXPECT_EQ(app().DefaultIni->readInteger("FormHY_POS", "PageSize"), 0);
  EXPECT_EQ(app().DefaultIni->readString("Public", "Birthdy_Alert_Days"), "61");
}

TEST_P(MemberRegisterFormTest, TheMembersOtherWindowsAndTheirRights) {
  QStringList opened;
  formLinks().topUpForMember = [&](QWidget*, const QString& code) { opened << "充值:" + code; };
  formLinks().redemptionForMember = [&](QWidget*, const QString& code) { opened << "兑分:" + code; };
  formLinks().consumptionRecord = [&](QWidget*, const QString& code) { opened << "消费:" + code; };
  QStringList builderColumns;
  formLinks().queryCondition =
      [&](QWidget*, const QString& key, const QStringList& columns, db::SqlCondition& c) {
        opened << "条件:" + key;
        builderColumns = columns;
        c = db::SqlCondition("LJJF>?", {500});
        return true;
      };
  TFormHY_POS form;
  activate(&form);
  form.grid()->setCurrentCell(2, 1);
  key(Qt::Key_C, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{"充值:3010001"});
  key(Qt::Key_D, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened.last(), "兑分:3010001");
  doubleClick(form.grid(), 1);
  EXPECT_EQ(opened.last(), "消费:1002");
  // The builder's condition applies with the next load.
  key(Qt::Key_T, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 4; }));
  EXPECT_EQ(opened.last(), "条件:HYGL");
  EXPECT_TRUE(builderColumns.contains("SYJF"));
  EXPECT_EQ(shownCodes(form.grid()).size(), 5);
  key(Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownCodes(form.grid()) == QStringList({"1001", "1002"}); }));
  // Without the rights: the card buttons, the top-up, export and print say so and open nothing.
  grant("'HY_SEE'");
  struct Case {
    Qt::Key key;
    const char* right;
  };
  for (const Case c : {Case{Qt::Key_F, "会员发卡"}, Case{Qt::Key_L, "会员发卡"}, Case{Qt::Key_C, "会员充值"},
                       Case{Qt::Key_D, "积分兑现"}, Case{Qt::Key_O, "打印导出会员"}, Case{Qt::Key_P, "打印导出会员"}}) {
    msgs.clear();
    key(c.key, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); })) << c.right;
    EXPECT_TRUE(msgs.lastText().startsWith(QString("对不起，您没有[%1]！").arg(c.right))) << msgs.lastText().toStdString();
  }
  EXPECT_EQ(opened.size(), 4);
}

TEST_P(MemberRegisterFormTest, ATopUpAndARedemptionMadeFromTheListShowInItsRow) {
  app().login.RightsDoc = QLatin1String(kAllMemberDocRights);
  formLinks().topUpForMember = ShowTopUpForMember;
  formLinks().redemptionForMember = ShowRedemptionForMember;
  TFormHY_POS form;
  activate(&form);
  ui::DataGrid* g = form.grid();
  const int row = shownCodes(g).indexOf("9001");
  ASSERT_GE(row, 0);
  const auto shown = [&](const char* field) { return g->cellText(row, g->columnOf(field)); };
  EXPECT_EQ(shown("CARD_YE"), "50.00");
  // A telephone typed into the row and not saved yet.
  g->setCurrentCell(row, g->columnOf("DH"));
  g->view()->setFocus();
  typeText("88886666");
  key(Qt::Key_Return);
  ASSERT_EQ(form.logic().rows().text(row, "DH"), "88886666");

  // 200 topped up and approved in the window the list opens.
  whenShown<TFormJS_CZD>([](TFormJS_CZD*) {
    key(Qt::Key_J, Qt::ControlModifier);  // the amount
    typeText("200");
    key(Qt::Key_Return);
    key(Qt::Key_F12);
    key(Qt::Key_Escape);
  });
  key(Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown("CARD_YE") == "250.00"; })) << shown("CARD_YE").toStdString();
  EXPECT_EQ(shown("CARD_CZ"), "250.00");
  EXPECT_EQ(shown("YUSYE"), "250.00");
  // 40 points redeemed and approved.
  activate(&form);
  whenShown<TFormHY_DFD>([](TFormHY_DFD* d) {
    d->Edit_DXJF->setFocus();
    typeText("40");
    key(Qt::Key_Return);
    key(Qt::Key_F12);
    key(Qt::Key_Escape);
  });
  key(Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown("SYJF") == "60.00"; })) << shown("SYJF").toStdString();
  EXPECT_EQ(shown("DXJF"), "40.00");
  EXPECT_EQ(shown("LJJF"), "100.00");
  EXPECT_EQ(msgs.texts(), QStringList({"审核通过成功！", "审核通过成功！"}));

  // The telephone is still the operator's, and saving it keeps what the documents stored.
  activate(&form);
  EXPECT_EQ(form.logic().rows().text(row, "DH"), "88886666");
  msgs.clear();
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.texts(), QStringList{"保存成功！"});
  EXPECT_EQ(memberText("9001", "DH"), "88886666");
  EXPECT_DOUBLE_EQ(partnerValue("9001", "CARD_YE"), 250);
  EXPECT_DOUBLE_EQ(partnerValue("9001", "SYJF"), 60);
  EXPECT_FALSE(form.logic().rows().hasPendingChanges());
}

TEST_P(MemberRegisterFormTest, ImportIntoTheChosenCategory) {
  TFormHY_POS form;
  activate(&form);
  form.tree()->setFocus();
  key(Qt::Key_End);
  ASSERT_EQ(form.logic().category(), "309");
  // The dialog: members.xls, its 名称 into MC, then the import; the rows stay pending.
  bool ran = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<TFormImportData*>(QApplication::activeModalWidget());
    if (!dlg) return;
    poll.stop();
    ran = true;
    DataImport& d = dlg->logic();
    EXPECT_TRUE(d.openWorkbook(QStringLiteral(TILL_FIXTURES_DIR "/members.xls")));
    db::RowSet& m = d.mapping();
    for (int r = 0; r < m.rowCount(); ++r) m.setValue(r, "XZ", "F");
    const int mc = m.find("ZD", "MC");
    ASSERT_GE(mc, 0);
    m.setValue(mc, "BL", "名称");
    m.setValue(mc, "XZ", "T");
    msgs.answers = {ui::Answer::Yes};
    EXPECT_EQ(d.import(), 3);
    dlg->reject();
  });
  poll.start();
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran && !form.logic().importMode(); }));
  db::RowSet& rows = form.logic().rows();
  ASSERT_EQ(rows.rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(rows.text(r, "LB"), "309");
    EXPECT_EQ(rows.integer(r, "DWLX"), 3);
    EXPECT_EQ(rows.text(r, "QY_FLAG"), "T");
    EXPECT_TRUE(rows.value(r, "XYTS").isNull());
  }
  EXPECT_EQ(rows.text(0, "MC"), "张三");
  EXPECT_EQ(rows.text(0, "JP"), "ZS");
  // Without codes the save stops at the first row.
  msgs.clear();
  activate(&form);
  form.grid()->view()->setFocus();
  key(Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "当前行的[编码]还没有填呢！");
  EXPECT_EQ(form.grid()->currentRow(), 0);
  msgs.answers = {ui::Answer::Yes};
  form.reject();
}

// The list printed on A4 on its side: every balance whole, each cell as the list shows it, and
// the pages the printer gets on their side.
TEST_P(MemberRegisterFormTest, ThePrintedListKeepsEveryFigureWhole) {
  db().exec("update BM_WLDW set CARD_YE=12600,LJJF=3200,SYJF=3200,WLYE=1769.03 where BM='9001'");
  TFormHY_POS form;
  activate(&form);
  const ui::DataGrid& grid = *form.grid();
  db::RowSet& rows = form.logic().rows();
  const int member = rows.find("BM", "9001");
  ASSERT_GE(member, 0);
  ASSERT_GE(grid.columnOf("CARD_YE"), 0);
  ASSERT_TRUE(grid.column(grid.columnOf("CARD_YE")).visible);
  TablePrintOptions o;
  o.title = "会员清单";
  o.landscape = true;
  const report::ReportDocument doc = LayoutTable(o, rows, TableColumnsOf(grid));
  EXPECT_EQ(test::textsOutOfPlace(doc), QStringList());
  QStringList printed;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText* t : p.itemsOf(report::BandType::MasterData)) printed << t->text;
  for (const char* field : {"CARD_YE", "LJJF", "SYJF", "WLYE"}) {
    const int c = grid.columnOf(field);
    if (c < 0 || !grid.column(c).visible) continue;
    const QString shown = grid.cellText(member, c);
    EXPECT_FALSE(shown.isEmpty()) << field;
    EXPECT_TRUE(printed.contains(shown)) << field << " " << shown.toStdString();
  }

  // "打印" prints straight to the printer, on A4 on its side.
  const Printed sent = printedBy([&] { form.toolButton(TFormHY_POS::btPrint)->click(); });
  EXPECT_EQ(sent.jobs, 1);
  ASSERT_EQ(int(sent.pages.size()), doc.pageCount());
  for (const QSizeF& page : sent.pages) {
    EXPECT_NEAR(page.width(), 297, kPdfPointMm);
    EXPECT_NEAR(page.height(), 210, kPdfPointMm);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, MemberRegisterFormTest, TILL_ENGINES);

}  // namespace
