// The query-condition builder and the consumption record as the operator drives them: offscreen,
// with real key events, through the entry points the member register and the tickets call.

#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/ReportDialogs.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/shift/QueryConditionForm.h"
#include "frontdesk/shift/ConsumptionRecordForm.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"
#include "tests/frontdesk/shift/ConditionFixture.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;
using till::test::whenShown;

namespace {

// Fixture for both forms, parameterised by database engine; the base fixture supplies app(), db(),
// formLinks(), msgs and members() used below.
class ConditionFormTest : public till::test::ConditionFixture {
 protected:
  // The base setup runs first; on a fatal failure or skip it returns at once, so no business date
  // or form links are set on an unusable fixture.
  void SetUp() override {
    ConditionFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The business date drives the date page: its upper date starts here, and the added upper
    // bound reads 2024-02-01 23:59:59.
    app().BusinessDate = QDate(2024, 2, 1);
    // Points the form links at the real forms, so AskQueryCondition and ShowConsumptionRecord open
    // the forms these tests drive.
    formLinks().queryCondition = ShowQueryConditionForm;
    formLinks().consumptionRecord = ShowConsumptionRecordForm;
  }
  // The links are cleared before the base teardown, so a later test doesn't reach these forms
  // through them.
  void TearDown() override {
    formLinks().queryCondition = nullptr;
    formLinks().consumptionRecord = nullptr;
    ConditionFixture::TearDown();
  }
};

// Moves the item list to the item of that name with Down keys.
void downTo(TFormCX_TJ* f, const QString& name) {
  // Ctrl+Home starts at the first item, so where the list was left doesn't matter.
  QTest::keyClick(f->itemGrid->view(), Qt::Key_Home, Qt::ControlModifier);
  // Checks the current item before each Down and stops after rowCount steps; with 3 items and the
  // target at row 2 it checks 0, Down, checks 1, Down, finds 2. A missing name ends in a failure,
  // never an endless loop.
  for (int i = 0; i < f->builder().items().rowCount(); ++i) {
    if (f->builder().currentItemName() == name) return;
    QTest::keyClick(f->itemGrid->view(), Qt::Key_Down);
  }
  ADD_FAILURE() << "no item " << name.toStdString();
}

TEST_P(ConditionFormTest, TheOperatorPutsConditionsTogetherWithKeys) {
  // picked starts with a condition of its own, so the asserts after OK show it was replaced, not
  // added to.
  db::SqlCondition picked(QStringLiteral("BM=?"), {QStringLiteral("unchanged")});
  whenShown<TFormCX_TJ>([](TFormCX_TJ* f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("设置查询.检索.汇总条件"));
    // The item list has focus on opening, so the Down keys in downTo reach it without first
    // setting focus.
    EXPECT_TRUE(f->itemGrid->view()->hasFocus());
    // The auto-save box is enabled here, with the HYGL catalogue name; with an empty name it is
    // disabled.
    EXPECT_TRUE(f->autoSaveBox->isEnabled());
    // A text item: type into its box, Enter goes on to the next control, the add button adds.
    downTo(f, QStringLiteral("会员名称"));
    EXPECT_EQ(f->pages->currentIndex(), TFormCX_TJ::TextPage);
    f->Edit_STR->setFocus();
    till::test::typeText(f->Edit_STR, QStringLiteral("会员"));
    QTest::keyClick(f->Edit_STR, Qt::Key_Return);
    EXPECT_FALSE(f->Edit_STR->hasFocus());
    QTest::keyClick(f->btAdd, Qt::Key_Space);
    // A number: letters do not go in; the operator is chosen in its box.
    downTo(f, QStringLiteral("累计消费"));
    EXPECT_EQ(f->pages->currentIndex(), TFormCX_TJ::NumberPage);
    f->Edit_NUM->setFocus();
    // Letters and the minus are dropped as typed, so "5a0-00" leaves 5000.
    QTest::keyClicks(f->Edit_NUM, "5a0-00");
    EXPECT_EQ(f->Edit_NUM->text(), QStringLiteral("5000"));
    f->numberOperator->setFocus();
    // Two Downs from the first entry select " >", leading space included.
    QTest::keyClick(f->numberOperator, Qt::Key_Down);
    QTest::keyClick(f->numberOperator, Qt::Key_Down);
    EXPECT_EQ(f->numberOperator->currentText(), QStringLiteral(" >"));
    QTest::keyClick(f->btAdd, Qt::Key_Space);
    // A lookup item shows its name above the list.
    downTo(f, QStringLiteral("会员级别"));
    EXPECT_EQ(f->pages->currentIndex(), TFormCX_TJ::LookupPage);
    EXPECT_EQ(f->lookupLabel->text(), QStringLiteral("会员级别："));
    // The lookup page lists the two values of this item; nothing is added from it.
    EXPECT_EQ(f->builder().values().rowCount(), 2);
    // Dates start on the business date.
    downTo(f, QStringLiteral("登记日期"));
    EXPECT_EQ(f->pages->currentIndex(), TFormCX_TJ::DatePage);
    EXPECT_EQ(f->dateTo->date(), QDate(2024, 2, 1));
    // With three adds the list holds four rows, so the date add gives two rows: row 1 is the
    // number condition and row 3 the upper date bound.
    QTest::keyClick(f->btAdd, Qt::Key_Space);
    const db::RowSet& c = f->builder().conditions();
    ASSERT_EQ(c.rowCount(), 4);
    EXPECT_EQ(c.text(1, QStringLiteral("FH")) + c.text(1, QStringLiteral("Z1")), QStringLiteral(">5000"));
    EXPECT_EQ(c.text(3, QStringLiteral("Z1")), QStringLiteral("2024-02-01 23:59:59"));
    // The current condition (the last added) goes.
    QTest::keyClick(f->btDelete, Qt::Key_Space);
    QTest::keyClick(f->btDelete, Qt::Key_Space);
    EXPECT_EQ(c.rowCount(), 2);
    QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);
  });
  ASSERT_TRUE(AskQueryCondition(nullptr, QStringLiteral("HYGL"), CatalogueColumns(QStringLiteral("BM_WLDW")), picked));
  // The two conditions left give two arguments, and only member 1002 has a name containing the
  // text and a total above 5000.
  EXPECT_EQ(picked.args.size(), 2);
  EXPECT_EQ(members(picked), QStringList{QStringLiteral("1002")});
}

TEST_P(ConditionFormTest, EscAndCancelLeaveTheCallersCondition) {
  // way 0 closes with Esc on the item list, way 1 with Alt+C.
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    db::SqlCondition picked(QStringLiteral("BM=?"), {QStringLiteral("1001")});
    whenShown<TFormCX_TJ>([way](TFormCX_TJ* f) {
      downTo(f, QStringLiteral("会员编码"));
      f->Edit_STR->setFocus();
      QTest::keyClicks(f->Edit_STR, "100");
      QTest::keyClick(f->btAdd, Qt::Key_Space);
      // Auto-save is checked before cancelling to show that a cancel stores nothing even then.
      f->autoSaveBox->setChecked(true);
      if (way == 0) QTest::keyClick(f->itemGrid->view(), Qt::Key_Escape);
      else QTest::keyClick(f, Qt::Key_C, Qt::AltModifier);
    });
    // A cancel makes the call return false and keeps picked's SQL; GG_CXTJ stays empty.
    EXPECT_FALSE(AskQueryCondition(nullptr, QStringLiteral("HYGL"), CatalogueColumns(QStringLiteral("BM_WLDW")), picked));
    EXPECT_EQ(picked.sql, QStringLiteral("BM=?"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ")).toInt(), 0);
  }
}

TEST_P(ConditionFormTest, AutoSavedConditionsAreThereNextTimeAndClearEmptiesThem) {
  db::SqlCondition picked;
  whenShown<TFormCX_TJ>([](TFormCX_TJ* f) {
    // The first opening has auto-save off, as nothing was stored yet.
    EXPECT_FALSE(f->autoSaveBox->isChecked());
    downTo(f, QStringLiteral("会员编码"));
    f->Edit_STR->setFocus();
    QTest::keyClicks(f->Edit_STR, "100");
    QTest::keyClick(f->btAdd, Qt::Key_Space);
    f->autoSaveBox->setFocus();
    // Space on the focused box turns auto-save on, so OK stores the condition in GG_CXTJ.
    QTest::keyClick(f->autoSaveBox, Qt::Key_Space);
    QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);
  });
  ASSERT_TRUE(AskQueryCondition(nullptr, QStringLiteral("HYGL"), CatalogueColumns(QStringLiteral("BM_WLDW")), picked));
  // The code condition matches anywhere in the code: 3010001 holds "100" from its third digit, so
  // it comes back with 1001 and 1002.
  EXPECT_EQ(members(picked), (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("3010001")}));
  whenShown<TFormCX_TJ>([](TFormCX_TJ* f) {
    // The second opening restores both the checked box and the stored condition with its value.
    EXPECT_TRUE(f->autoSaveBox->isChecked());
    ASSERT_EQ(f->builder().conditions().rowCount(), 1);
    EXPECT_EQ(f->builder().conditions().text(0, QStringLiteral("Z1")), QStringLiteral("100"));
    QTest::keyClick(f, Qt::Key_E, Qt::AltModifier);
    // Waits for the list to empty rather than testing at once, so a clear finished through the
    // event loop still passes.
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->builder().conditions().rowCount() == 0; }));
    QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);
  });
  ASSERT_TRUE(AskQueryCondition(nullptr, QStringLiteral("HYGL"), CatalogueColumns(QStringLiteral("BM_WLDW")), picked));
  // OK on an emptied list gives an empty condition, and the stored rows are gone as well.
  EXPECT_TRUE(picked.isEmpty());
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ")).toInt(), 0);
}

TEST_P(ConditionFormTest, APartnerCodeTypedAndLeftIsLookedUp) {
  db::SqlCondition picked;
  whenShown<TFormCX_TJ>([](TFormCX_TJ* f) {
    // With no catalogue name there is nothing to save under, so auto-save is disabled.
    EXPECT_FALSE(f->autoSaveBox->isEnabled());
    downTo(f, QStringLiteral("往来单位"));
    EXPECT_EQ(f->pages->currentIndex(), TFormCX_TJ::PartnerPage);
    f->Edit_DWBM->setFocus();
    QTest::keyClicks(f->Edit_DWBM, "nobody");
    QTest::keyClick(f->Edit_DWBM, Qt::Key_Return);  // leaves the box
    // An unknown partner code is cleared when the box is left; its message is checked after the
    // dialog closes.
    EXPECT_TRUE(f->Edit_DWBM->text().isEmpty());
    f->Edit_DWBM->setFocus();
    QTest::keyClicks(f->Edit_DWBM, "0002");
    QTest::keyClick(f->Edit_DWBM, Qt::Key_Return);
    // A known code fills in the partner's name beside the box.
    EXPECT_EQ(f->partnerName->text(), QStringLiteral("城东通讯批发部"));
    QTest::keyClick(f->btAdd, Qt::Key_Space);
    QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);
  });
  ASSERT_TRUE(AskQueryCondition(nullptr, QString(), {QStringLiteral("DWBM")}, picked));
  // Exactly one message was shown, the one for the unknown code.
  EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("无符合条件的往来单位！")});
  // The condition's where clause and arguments run against the sale table and find the one sale
  // for that partner.
  const db::Rows rows = db().query(QStringLiteral("select ID from XSD_ZB") + picked.where(), picked.args);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.text(0, QStringLiteral("ID")), QStringLiteral("240210020001"));
}

TEST_P(ConditionFormTest, TheConsumptionRecordFollowsTheCurrentRowAndEscCloses) {
  app().BusinessDate = QDate(2024, 3, 20);
  // A sale on 3-10 with 80 unpaid (WJS) and one line, then a fully settled return on 3-12, both
  // for member 1002.
  db().exec(QStringLiteral("insert into XSD_ZB (ID,RQ,DWBM,SH,ZSL,YJS,EJS,WJS) values (?,?,?,?,?,?,?,?)"),
            {QStringLiteral("240310020001"), QDateTime(QDate(2024, 3, 10), QTime(10, 0)), QStringLiteral("1002"),
             QStringLiteral("T"), 1, 80, 0, 80});
  db().exec(QStringLiteral("insert into XSD_MX (ID,XH,SPBM,SPMC,SL,JE) values (?,?,?,?,?,?)"),
            {QStringLiteral("240310020001"), 1, QStringLiteral("0201001"), QStringLiteral("数据线"), 1, 80});
  db().exec(QStringLiteral("insert into XTD_ZB (ID,RQ,DWBM,SH,ZSL,YJS,EJS,WJS) values (?,?,?,?,?,?,?,?)"),
            {QStringLiteral("240312020001"), QDateTime(QDate(2024, 3, 12), QTime(10, 0)), QStringLiteral("1002"),
             QStringLiteral("T"), 1, 30, 30, 0});
  db().exec(QStringLiteral("insert into XTD_MX (ID,XH,SPBM,SL,JE) values (?,?,?,?,?)"),
            {QStringLiteral("240312020001"), 1, QStringLiteral("0201001"), 1, 30});
  whenShown<TFormCX_XFJL>([](TFormCX_XFJL* f) {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("客户消费记录"));
    EXPECT_TRUE(f->consumptionLabel->text().startsWith(QStringLiteral("累计消费：")));
    // The points box holds three lines, hence two newlines.
    EXPECT_EQ(f->pointsBox->text().count(u'\n'), 2);
    QTableView* list = f->documentGrid->view();
    EXPECT_TRUE(list->hasFocus());
    // The totals row is first, then five documents in the order given.
    EXPECT_EQ(f->record().documents().rowCount(), 6);  // totals, top-up, redemption, card sale, sale, return
    // The unsettled sale is red, the totals row (with the same amount unsettled) is not.
    const auto colour = [list](int row) {
      return list->model()->index(row, 0).data(Qt::ForegroundRole).value<QBrush>().color();
    };
    // Row 4 is the new sale with 80 unpaid; the totals row shares that unpaid amount but is still
    // not red.
    EXPECT_EQ(colour(4), QColor(Qt::red));
    EXPECT_NE(colour(3), QColor(Qt::red));  // the demo's sale paid by card is settled
    EXPECT_NE(colour(0), QColor(Qt::red));
    // The amount columns show their figures whole: a thousands amount with its four decimals fits.
    for (const char* column : {"YJS", "EJS", "WJS", "CZJE", "CZXF"}) {
      const int c = f->documentGrid->columnOf(QLatin1String(column));
      ASSERT_GE(c, 0) << column;
      const QString figure = QStringLiteral("-46800.0000");
      // Each amount column must be wider than -46800.0000 in the grid's font, so such a figure
      // shows whole.
      EXPECT_GT(list->columnWidth(c), list->fontMetrics().horizontalAdvance(figure)) << column;
    }
    // Four Downs from the totals row reach the new sale, whose lines show its one line.
    for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(f->record().documents().currentRow(), 4);
    EXPECT_EQ(f->lineGrid->view()->model()->rowCount(), 1);
    // One more Down reaches the return; its single line shows JE as 30.00.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(f->lineGrid->view()->model()->rowCount(), 1);
    EXPECT_EQ(f->lineGrid->view()->model()->index(0, f->lineGrid->columnOf(QStringLiteral("JE"))).data().toString(),
              QStringLiteral("30.00"));
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    // Two Ups land on the card sale with two lines, one more on the redemption with none: the
    // lines follow each move.
    EXPECT_EQ(f->lineGrid->view()->model()->rowCount(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(f->lineGrid->view()->model()->rowCount(), 0);
    QTest::keyClick(list, Qt::Key_Escape);
  });
  // The call returns true after Esc and shows no message.
  EXPECT_TRUE(ShowConsumptionRecord(nullptr, QStringLiteral("1002")));
  EXPECT_TRUE(msgs.shown.empty());
}

// Each test runs once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ConditionFormTest, TILL_ENGINES);

}  // namespace
