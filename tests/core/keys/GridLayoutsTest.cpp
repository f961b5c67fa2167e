// Grid layouts per operator, display decimals, cost hiding, exact field-name lists, footers over
// database rows, the audit locking helpers and the layout editor.

#include "core/keys/ColumnLayoutForm.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace till;
using till::test::DbTest;

namespace {

// A ticket's lines held on the client: texts, numbers, a date.
db::Rows ticketLines() {
  // The twelve field names in the order ticketColumns lists them, so grid column i shows field i.
  // The tests rely on this: column 3 is DJ, 7 is JE, 8 is CBJJ, 9 is JJ and 11 is ZK.
  const QStringList names = {"SPBM", "SPMC", "SL", "DJ", "DJ_HS", "YJ", "HYJ", "JE", "CBJJ", "JJ", "RQ", "ZK"};
  std::vector<QVariantList> data;
  // Three rows where SL is 1, 2 and 3 and JE is 10.5 times SL. The other values are the same on
  // each row, so DJ_HS's 12.285 gives the rounding case and RQ the date case.
  for (int i = 0; i < 3; ++i)
    data.push_back({QString("SP%1").arg(i), QString("商品%1").arg(i), 1.0 + i, 10.5, 12.285, 11.0, 10.0,
                    10.5 * (1 + i), 8.25, 8.0, QDate(2024, 3, 12), 100.0});
  return db::Rows(names, data);
}

// The designed columns: each caption is "栏" plus the field name and each width is 70. The tests
// expect a column to keep these values when no layout row applies to it.
QList<ui::GridColumn> ticketColumns() {
  QList<ui::GridColumn> cols;
  for (const char* f : {"SPBM", "SPMC", "SL", "DJ", "DJ_HS", "YJ", "HYJ", "JE", "CBJJ", "JJ", "RQ", "ZK"}) {
    ui::GridColumn c;
    c.fieldName = f;
    c.caption = QString("栏") + f;
    c.width = 70;
    cols << c;
  }
  // ZK at index 11 carries kTagOwnFormat with three decimals. DecimalsAndDatesAsConfigured expects
  // that format to survive SetupGridColumns.
  cols[11].tag = kTagOwnFormat;
  cols[11].displayFormat = "0.000";
  return cols;
}

class GridLayoutsTest : public DbTest {
 protected:
  // Each test starts as operator 0001, logged in as admin, with grid bound to rs, which holds
  // ticketLines and the designed columns. It returns early when the base fixture skipped or
  // failed, so no database work follows.
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.StaffCode = "0001";
    app().login.LoginName = "admin";
    rs.load(ticketLines());
    grid.setRowSet(&rs, ticketColumns());
  }
  // Writes one GG_TB_GS row for the XSD_POS layout. xh is the grid column index it applies to, so
  // 1 is SPMC and 7 is JE. Visibility is stored as "T" or "F", and an empty caption means the
  // column keeps its designed one.
  void saveLayout(const QString& staff, int xh, const QString& caption, int width, bool shown) {
    db().exec("insert into GG_TB_GS(CZYBM,BBName,XH,DisplayName_Old,DisplayName_New,DisplayWidth,AllowDisplay) "
              "values(?,?,?,?,?,?,?)",
              {staff, "XSD_POS", xh, "旧", caption, width, shown ? "T" : "F"});
  }
  db::RowSet rs;
  ui::DataGrid grid;
};

// FieldListHolds splits the list on commas, trims each entry and compares whole names without
// regard to case. So "DJ_HS" does not hold "DJ", "P1" does not hold "P", and an empty list or an
// empty name never matches.
TEST(FieldLists, ExactNamesAsATable) {
  struct Case { const char* list; const char* name; bool holds; } cases[] = {
      {"DJ,SL", "DJ", true},       {"DJ_HS,SL", "DJ", false}, {"HYJ", "YJ", false},
      {"YJ,HYJ", "HYJ", true},     {" DJ , SL ", "SL", true}, {"", "DJ", false},
      {"DJ,", "", false},          {"P1,P2", "P", false},     {"dj", "DJ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldListHolds(c.list, c.name), c.holds) << c.list << " / " << c.name;
  // IsCostField checks a default list, and also a caller's list written as "[NAME]" entries.
  // Matching is by the whole bracketed name, so "D" is not found in "[DJ][JE]".
  EXPECT_TRUE(IsCostField("CBJJ"));
  EXPECT_TRUE(IsCostField("XSMLL"));
  EXPECT_FALSE(IsCostField("XSM"));  // "[XSM]" is in no list, though "XSML" begins with it
  EXPECT_FALSE(IsCostField("DJ"));
  EXPECT_TRUE(IsCostField("DJ", "[DJ][JE]"));
  EXPECT_FALSE(IsCostField("D", "[DJ][JE]"));
}

// Layout rows are keyed by operator and layout name. GG_TB_LS holds the frozen-column count for
// each of those pairs.
TEST_P(GridLayoutsTest, LayoutsSavedForOneOperatorAreReadBackForHimOnly) {
  saveLayout("0001", 1, "品名", 150, true);
  saveLayout("0001", 7, "", 90, false);  // JE hidden, no caption of his own
  saveLayout("0002", 1, "别人的", 40, false);
  db().exec("insert into GG_TB_LS(CZYBM,BBName,LS) values('0001','XSD_POS',2)");
  // Reads the rows of the current StaffCode only, so operator 0002's row leaves this grid alone.
  SetupGridColumns(&grid, "XSD_POS");
  EXPECT_EQ(grid.column(1).caption, "品名");
  EXPECT_EQ(grid.columnWidth(1), 150);
  EXPECT_TRUE(grid.column(1).visible);
  EXPECT_EQ(grid.column(7).caption, "栏JE");
  EXPECT_FALSE(grid.column(7).visible);
  EXPECT_FALSE(rs.field("JE").visible);  // the field takes the visibility too
  EXPECT_EQ(grid.columnWidth(2), 70);    // no row: the designed column
  // The LS of 2 in GG_TB_LS becomes the frozen-column count.
  EXPECT_EQ(grid.frozenColumns(), 2);

  // Another operator gets his own; a grid without a layout name gets none.
  app().login.StaffCode = "0002";
  // A fresh row set and grid are needed, since grid's columns already carry operator 0001's
  // layout.
  db::RowSet rs2;
  rs2.load(ticketLines());
  ui::DataGrid other;
  other.setRowSet(&rs2, ticketColumns());
  SetupGridColumns(&other, "XSD_POS");
  EXPECT_EQ(other.column(1).caption, "别人的");
  EXPECT_FALSE(other.column(1).visible);
  EXPECT_TRUE(other.column(7).visible);
  // Operator 0002 has no GG_TB_LS row, so no columns are frozen.
  EXPECT_EQ(other.frozenColumns(), 0);
  ui::DataGrid plain;
  plain.setRowSet(&rs2, ticketColumns());
  // An empty layout name reads no rows, and the designed caption and visibility stay.
  SetupGridColumns(&plain, "");
  EXPECT_EQ(plain.column(1).caption, "栏SPMC");
  EXPECT_TRUE(plain.column(1).visible);
}

// The grid has 12 columns. An LS of 12 or 13 gives 0 frozen, while 11 is applied, so a count must
// stay below the column count.
TEST_P(GridLayoutsTest, AFrozenCountOfAllColumnsOrMoreIsIgnored) {
  for (int ls : {12, 13}) {
    // Deletes between runs so that exactly one LS row exists for 0001.
    db().exec("delete from GG_TB_LS");
    db().exec("insert into GG_TB_LS(CZYBM,BBName,LS) values('0001','XSD_POS',?)", {ls});
    SetupGridColumns(&grid, "XSD_POS");
    EXPECT_EQ(grid.frozenColumns(), 0) << ls;
  }
  db().exec("update GG_TB_LS set LS=11");
  SetupGridColumns(&grid, "XSD_POS");
  EXPECT_EQ(grid.frozenColumns(), 11);
}

// GG_TB_XS holds decimal places (XSW) for the field lists in FW, each name set between commas such
// as ",SL,". An XSW of 0 gives the format "0.", so SL 2.0 on row 1 shows as "2".
TEST_P(GridLayoutsTest, DecimalsAndDatesAsConfigured) {
  db().exec("update GG_TB_XS set XSW=0 where FW=?", {",SL,"});
  SetupGridColumns(&grid, "XSD_POS");
  EXPECT_EQ(grid.column(2).displayFormat, "0.");
  EXPECT_EQ(grid.cellText(1, 2), "2");
  EXPECT_EQ(grid.column(3).displayFormat, "0.00");   // DJ has its row
  EXPECT_EQ(grid.column(4).displayFormat, "0.00");   // DJ_HS has none: 2 decimals, not DJ's row
  // DJ_HS is 12.285, and with two decimals it shows as 12.29.
  EXPECT_EQ(grid.cellText(0, 4), "12.29");
  EXPECT_EQ(grid.column(11).displayFormat, "0.000");  // tag 2 keeps its own
  EXPECT_EQ(grid.cellText(0, 11), "100.000");
  EXPECT_EQ(grid.cellText(0, 10), "2024-03-12");
  // A numeric column's title is aligned right and a text column's title left.
  EXPECT_TRUE(grid.column(2).titleAlignment & Qt::AlignRight);
  EXPECT_TRUE(grid.column(0).titleAlignment & Qt::AlignLeft);

  // ApplyDecimals works on the row set's fields without a grid and reads the table again. SL picks
  // up 3 decimals, JE keeps 2, and the text field SPBM gets no format.
  db().exec("update GG_TB_XS set XSW=3 where FW=?", {",SL,"});
  ApplyDecimals(rs);
  EXPECT_EQ(rs.field("SL").displayFormat, "0.000");
  EXPECT_EQ(rs.field("JE").displayFormat, "0.00");
  EXPECT_EQ(rs.displayText(0, rs.fieldIndex("SL")), "1.000");
  EXPECT_EQ(rs.field("SPBM").displayFormat, "");
}

// With HideCost set, a column stays hidden even when a saved layout row shows it. This covers the
// default cost fields CBJJ and JJ and the caller's "[DJ][JE]", in both the grid and the row set.
TEST_P(GridLayoutsTest, CostColumnsStayHiddenWhateverTheLayoutSays) {
  saveLayout("0001", 8, "", 80, true);  // CBJJ shown in the saved layout
  app().login.HideCost = true;
  SetupGridColumns(&grid, "XSD_POS", "[DJ][JE]");
  EXPECT_FALSE(grid.column(8).visible);   // CBJJ
  EXPECT_FALSE(grid.column(9).visible);   // JJ
  EXPECT_FALSE(grid.column(3).visible);   // DJ of the caller's list
  EXPECT_FALSE(grid.column(7).visible);   // JE
  EXPECT_TRUE(grid.column(4).visible);    // DJ_HS is no "[DJ]"
  EXPECT_FALSE(rs.field("CBJJ").visible);
  app().login.HideCost = false;
  // Without HideCost and without a caller's list, only the columns that have a layout row change.
  // DJ stays hidden from the previous call.
  SetupGridColumns(&grid, "XSD_POS");
  EXPECT_TRUE(grid.column(8).visible);   // the layout's row shows it again
  EXPECT_FALSE(grid.column(3).visible);  // no row: the column keeps what it has
}

TEST_P(GridLayoutsTest, ReadOnlyAndPriceColumnsByExactNames) {
  // Every title gets the editable color first, because SetBlueColumnsReadOnly only acts on columns
  // whose title still has that color.
  for (int c = 0; c < grid.columnCount(); ++c) grid.setColumnTitleColor(c, ui::editableTitleColor());
  // The listed names are matched exactly. DJ_HS and HYJ become read-only and their titles turn
  // black, while DJ and YJ are left as they were.
  SetColumnsReadOnly(&grid, "DJ_HS,HYJ", true, Qt::black);
  EXPECT_FALSE(grid.column(3).readOnly);  // DJ
  EXPECT_TRUE(grid.column(4).readOnly);   // DJ_HS
  EXPECT_FALSE(grid.column(5).readOnly);  // YJ
  EXPECT_TRUE(grid.column(6).readOnly);   // HYJ
  EXPECT_EQ(grid.column(6).titleColor, QColor(Qt::black));

  // The audit lock: blue titles only, tag 99 never.
  ui::GridColumn never = grid.column(1);
  never.tag = kTagNeverLocked;
  grid.setColumn(1, never);
  // Locks every column that still has the editable title color, except column 1, which is tagged
  // kTagNeverLocked.
  SetBlueColumnsReadOnly(&grid, true);
  EXPECT_TRUE(grid.column(3).readOnly);
  EXPECT_FALSE(grid.column(1).readOnly);
  // Unlocking skips DJ_HS because its title turned black earlier, so it stays read-only.
  SetBlueColumnsReadOnly(&grid, false);
  EXPECT_FALSE(grid.column(3).readOnly);
  EXPECT_TRUE(grid.column(4).readOnly);  // black now: out of the audit locking

  // Price columns.
  db::RowSet prices;
  // Columns 1 to 6 are PFJ, LSJ, HYJ, P1, P10 and JJ. Only listed price columns are shown, and P10
  // and JJ are not touched by the list.
  prices.load(db::Rows({"BM", "PFJ", "LSJ", "HYJ", "P1", "P10", "JJ"}, {{"A", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}}));
  ui::DataGrid pg;
  pg.setRowSet(&prices);
  ShowPriceColumns(&pg, "LSJ,P1");
  EXPECT_FALSE(pg.column(1).visible);
  EXPECT_TRUE(pg.column(2).visible);
  EXPECT_FALSE(pg.column(3).visible);
  EXPECT_TRUE(pg.column(4).visible);
  EXPECT_TRUE(pg.column(5).visible);  // P10 is no price column
  EXPECT_TRUE(pg.column(6).visible);  // JJ only goes with the costs
  // An empty list changes no price column, so PFJ stays hidden from the previous call.
  ShowPriceColumns(&pg, "");
  EXPECT_FALSE(pg.column(1).visible);  // no list: left as they are
  // With HideCost set, JJ is hidden even though the list is empty.
  app().login.HideCost = true;
  ShowPriceColumns(&pg, "");
  EXPECT_FALSE(pg.column(6).visible);
  // ShowPriceFields applies the same rules to the row set's fields: listed HYJ is shown, unlisted
  // LSJ is hidden, and JJ is hidden under HideCost.
  ShowPriceFields(prices, "HYJ");
  EXPECT_TRUE(prices.field("HYJ").visible);
  EXPECT_FALSE(prices.field("LSJ").visible);
  EXPECT_FALSE(prices.field("JJ").visible);
}

// The footer comes from the row set's data. Column 0 shows the caption with the record count, and
// float fields from the list show their sum to two decimals. Footer slots follow the grid's
// columns, not the order of the list.
TEST_P(GridLayoutsTest, FooterOverDatabaseRowsFollowsEditsAndReloads) {
  db::RowSet goods;
  goods.setTable("BM_SP");
  goods.open(db(), "select BM,MC,LSJ,BXQX from BM_SP order by BM");
  ui::DataGrid g;
  g.setRowSet(&goods);
  SetupGridFooter(&g, "BM", "LSJ,MC,BXQX", false);
  // The expected sum is taken from the loaded rows, so the test does not depend on the seeded
  // prices.
  const int n = goods.rowCount();
  double sum = 0;
  for (int r = 0; r < n; ++r) sum += goods.number(r, "LSJ");
  EXPECT_EQ(g.footerText(0), QString("合计(记录:%1)").arg(n));
  EXPECT_EQ(g.footerText(1), "");  // a text field is no sum
  EXPECT_EQ(g.footerText(2), QString::number(sum, 'f', 2));
  EXPECT_EQ(g.footerText(3), "");  // nor an integer one
  // An edit in the row set updates the sum without another call to SetupGridFooter.
  goods.setValue(0, "LSJ", goods.number(0, "LSJ") + 100);
  EXPECT_EQ(g.footerText(2), QString::number(sum + 100, 'f', 2));
  // Another till adds a goods item; the reload shows it in the count and the sum.
  db().exec("insert into BM_SP(BM,MC,LSJ) values('9999001','新商品',1.5)");
  // refresh runs the query again, and the footer follows with one more record and the added 1.5.
  goods.refresh();
  EXPECT_EQ(g.footerText(0), QString("合计(记录:%1)").arg(n + 1));
  EXPECT_EQ(g.footerText(2), QString::number(sum + 1.5, 'f', 2));
  // With the last argument true, the caption has no record count and the footer is visible.
  SetupGridFooter(&g, "BM", "LSJ", true);
  EXPECT_EQ(g.footerText(0), "合计");
  EXPECT_TRUE(g.footerVisible());
}

// Children tagged 9 are switched when kTagAuditLocked is passed, and the child tagged 4 is not.
// Among the tagged children, the line edit, check box, push button and spin box change, but the
// tool button does not.
TEST_P(GridLayoutsTest, ControlsLockByTag) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  auto* box = new QCheckBox(&form);
  auto* button = new QPushButton(&form);
  auto* tool = new QToolButton(&form);
  auto* low = new QLineEdit(&form);
  auto* spin = new QSpinBox(&form);
  for (QWidget* w : {(QWidget*)edit, (QWidget*)box, (QWidget*)button, (QWidget*)tool, (QWidget*)spin})
    ui::setTag(w, 9);
  ui::setTag(low, 4);
  SetControlsEnabled(&form, false, kTagAuditLocked);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(spin->isEnabled());
  EXPECT_TRUE(tool->isEnabled());  // not one of the kinds that lock
  EXPECT_TRUE(low->isEnabled());
  SetControlsEnabled(&form, true, kTagAuditLocked);
  EXPECT_TRUE(edit->isEnabled());

  // Of the three setText calls, only LSJ's reaches the handler. JJ is retagged 2 just before, and
  // BM is a text field.
  db::RowSet amounts;
  amounts.setTable("BM_SP");
  amounts.open(db(), "select BM,LSJ,JJ from BM_SP");
  db::FieldInfo own = amounts.field("JJ");
  own.tag = 2;
  amounts.setFieldDisplay(amounts.fieldIndex("JJ"), own);
  int calls = 0;
  SetBCDSetText(amounts, [&calls](db::RowSet&, int, int, const QString&) { ++calls; });
  amounts.setText(0, "LSJ", "1");
  amounts.setText(0, "JJ", "1");
  amounts.setText(0, "BM", "X");
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- the layout editor

TEST_P(GridLayoutsTest, TheEditorOffersTheDesignedColumnsAndSavesThem) {
  // Column 0, tagged kTagNoLayoutRow, is left out of the editor's rows, so the 11 rows start at XH
  // 1. The hidden column 9 (row 8) and the width 95 of column 3 (row 2) show that load reads the
  // grid's current state.
  ui::GridColumn noRow = grid.column(0);
  noRow.tag = kTagNoLayoutRow;
  grid.setColumn(0, noRow);
  grid.setColumnVisible(9, false);
  grid.setColumnWidth(3, 95);
  DisplayStyleEditor ed(&grid, "XSD_POS", {});
  ed.load();
  db::RowSet& rows = ed.columns();
  ASSERT_EQ(rows.rowCount(), 11);  // every column but the tag-1 one
  EXPECT_EQ(rows.integer(0, "XH"), 1);
  EXPECT_EQ(rows.text(0, "DisplayName_Old"), "栏SPMC");
  EXPECT_EQ(rows.integer(2, "DisplayWidth"), 95);
  EXPECT_EQ(rows.text(8, "AllowDisplay"), "F");
  EXPECT_EQ(ed.frozenCount(), 0);
  // Row 0 is XH 1 and row 6 is XH 7 (JE). save writes all 11 rows and the frozen count for
  // operator 0001, and close applies them to the grid.
  rows.setValue(0, "DisplayName_New", "名称");
  rows.setValue(6, "AllowDisplay", "F");
  ed.setFrozenCount(1);
  ASSERT_TRUE(ed.save(nullptr));
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_GS where CZYBM='0001' and BBName='XSD_POS'").toInt(), 11);
  EXPECT_EQ(db().scalar("select LS from GG_TB_LS where CZYBM='0001' and BBName='XSD_POS'").toInt(), 1);
  ASSERT_TRUE(ed.close(nullptr));
  EXPECT_EQ(grid.column(1).caption, "名称");
  EXPECT_FALSE(grid.column(7).visible);
  EXPECT_EQ(grid.frozenColumns(), 1);

  // Opened again after a width was dragged: the rows take it over.
  grid.setColumnWidth(2, 123);
  DisplayStyleEditor again(&grid, "XSD_POS", {});
  again.load();
  EXPECT_EQ(again.columns().rowCount(), 11);
  EXPECT_EQ(again.columns().integer(again.columns().find("XH", 2), "DisplayWidth"), 123);
  EXPECT_EQ(again.frozenCount(), 1);
  // Cleared and saved: the next form sees the designed grid; the frozen row stays.
  ASSERT_TRUE(again.clear(nullptr));
  ASSERT_TRUE(again.save(nullptr));
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_GS").toInt(), 0);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_LS").toInt(), 1);
}

TEST_P(GridLayoutsTest, TheEditorRefusesTooFewShownColumnsAndShownCosts) {
  db::RowSet small;
  small.load(db::Rows({"A", "B", "CBJJ", "D"}, {{"1", "2", 3.0, "4"}}));
  ui::DataGrid g;
  g.setRowSet(&small);
  app().login.HideCost = true;
  DisplayStyleEditor ed(&g, "FormTest", {});
  ed.load();
  db::RowSet& rows = ed.columns();
  rows.setValue(2, "AllowDisplay", "F");
  rows.setValue(2, "AllowDisplay", "T");  // a cost column cannot be switched to shown
  EXPECT_EQ(rows.text(2, "AllowDisplay"), "F");
  rows.setValue(3, "AllowDisplay", "F");
  // After CBJJ and D are hidden, two columns (A and B) are shown. Closing needs more shown columns
  // than frozen ones and names the minimum, frozen plus one: 2 frozen gives 3 and refuses, 1
  // frozen closes.
  ed.setFrozenCount(2);  // two shown, two frozen
  EXPECT_FALSE(ed.close(nullptr));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "显示列不能少于3！");
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  ed.setFrozenCount(1);
  EXPECT_TRUE(ed.close(nullptr));
  // Closing applies D's hidden state to the grid.
  EXPECT_FALSE(g.column(3).visible);
}

// Operator zhang lacks the SetupBL right, so save and clear fail and nothing reaches GG_TB_GS.
// close still applies the edited caption, but not the width.
TEST_P(GridLayoutsTest, WithoutTheRightNothingIsSavedAndTheGridKeepsItsWidths) {
  app().login.LoginName = "zhang";
  app().login.RightsOther = "";
  DisplayStyleEditor ed(&grid, "XSD_POS", {});
  ed.load();
  ed.columns().setValue(0, "DisplayName_New", "名称");
  ed.columns().setValue(1, "DisplayWidth", 300);
  EXPECT_FALSE(ed.save(nullptr));
  EXPECT_FALSE(ed.clear(nullptr));
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_GS").toInt(), 0);
  EXPECT_TRUE(ed.close(nullptr));
  EXPECT_EQ(grid.column(0).caption, "名称");  // captions apply to the open grid all the same
  EXPECT_EQ(grid.columnWidth(1), 70);         // widths and visibility need the right

  // RightsOther lists rights as quoted names. Once a save passes the check, this editor remembers
  // it, so the next save succeeds after the right is removed again.
  app().login.RightsOther = "'SetupBL'";
  ASSERT_TRUE(ed.save(nullptr));
  app().login.RightsOther = "";  // passed once: not asked again in this dialog
  ed.columns().setValue(1, "DisplayWidth", 310);
  EXPECT_TRUE(ed.save(nullptr));
  EXPECT_EQ(db().scalar("select DisplayWidth from GG_TB_GS where XH=1").toInt(), 310);
  EXPECT_TRUE(ed.close(nullptr));
  EXPECT_EQ(grid.columnWidth(1), 310);
}

// Drives the real dialog. In its grid, column 1 is the read-only default caption and column 4 is
// the AllowDisplay check box, which Space toggles.
TEST_P(GridLayoutsTest, TheEditorFormOffscreen) {
  TFormSetDisplayStyle form(nullptr, &grid, "XSD_POS", {});
  EXPECT_EQ(form.windowTitle(), "表栏设置");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ui::DataGrid* rows = form.grid();
  EXPECT_EQ(rows->column(1).caption, "栏名|默认");
  EXPECT_TRUE(rows->column(1).readOnly);
  EXPECT_FALSE(rows->column(2).readOnly);
  // Hide a column with the check box, freeze more than are left: Esc is refused.
  rows->setFocus();
  // Space on each of the 11 rows flips its AllowDisplay, so row 0 ends at F.
  for (int r = 0; r < 11; ++r) {
    rows->setCurrentCell(r, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  }
  EXPECT_EQ(form.editor().columns().text(0, "AllowDisplay"), "F");
  form.frozenBox()->setValue(1);
  // Esc tries to close, and the check of shown against frozen columns refuses with 1 frozen,
  // asking for at least 2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.lastText(), "显示列不能少于2！");
  rows->setCurrentCell(0, 4);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  rows->setCurrentCell(1, 4);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // After two more toggles, enough columns are shown. Esc closes the dialog and applies the frozen
  // count and the visibilities to the grid.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(grid.frozenColumns(), 1);
  EXPECT_TRUE(grid.column(1).visible);
  EXPECT_FALSE(grid.column(2).visible);
}

// Runs every TEST_P of the fixture once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, GridLayoutsTest, TILL_ENGINES);

}  // namespace
