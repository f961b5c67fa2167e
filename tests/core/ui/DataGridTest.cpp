// The data grid offscreen with real key events: footer sums and counts that follow edits and
// reloads, frozen columns that stay put when the grid scrolls, the current row kept with the row
// set's, Enter inside the grid, read-only, check and pick columns.

#include "core/keys/HotKeys.h"
#include "core/keys/KeyMap.h"
#include "core/ui/DataGrid.h"
#include "core/ui/GroupedHeader.h"
#include "core/ui/Messages.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace till;
using namespace till::ui;

namespace {

db::Rows lines(int n) {
  std::vector<QVariantList> data;
  for (int i = 0; i < n; ++i)
    data.push_back({QString("SP%1").arg(i + 1), 1.0 + i, 10.25 * (i + 1), QString(i % 2 ? "T" : "F"), 1});
  return db::Rows({"SPBM", "SL", "JE", "ZP", "LX"}, data);
}

QList<GridColumn> lineColumns() {
  QList<GridColumn> cols;
  for (const char* f : {"SPBM", "SL", "JE", "ZP", "LX"}) {
    GridColumn c;
    c.fieldName = f;
    c.caption = f;
    c.width = 90;
    cols << c;
  }
  cols[2].displayFormat = "0.00";
  cols[2].footer = {FooterKind::Sum, {}, {}};
  cols[1].footer = {FooterKind::Sum, {}, {}};
  cols[1].displayFormat = "0.";
  cols[0].footer = {FooterKind::Count, "合计(记录:", ")"};
  cols[3].editor = CellEditor::Check;
  cols[4].editor = CellEditor::Pick;
  cols[4].pickList = {{1, "零售"}, {2, "批发"}};
  return cols;
}

void showGrid(QWidget* w) {
  w->resize(500, 300);
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
}
void typeText(const QString& s) {
  for (QChar c : s) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

class DataGridTest : public testing::Test {
 protected:
  void SetUp() override {
    rs.load(lines(3));
    grid.setRowSet(&rs, lineColumns());
    grid.setFooterVisible(true);
  }
  ui::ScopedRecordingMessages msgs;
  db::RowSet rs;
  DataGrid grid;
};

TEST_F(DataGridTest, FooterSumsAndCountFollowEditsAndReloads) {
  showGrid(&grid);
  EXPECT_EQ(grid.footerText(0), "合计(记录:3)");
  EXPECT_EQ(grid.footerText(1), "6");  // the column's own format
  EXPECT_EQ(grid.footerText(2), "61.50");
  EXPECT_EQ(grid.footerText(3), "");
  EXPECT_EQ(grid.cellText(0, 2), "10.25");

  // Typed into the grid: the sum follows.
  grid.setFocus();
  grid.setCurrentCell(0, 2);
  typeText("20");
  key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(rs.number(0, "JE"), 20);
  EXPECT_EQ(grid.footerText(2), "71.25");
  EXPECT_EQ(grid.currentColumn(), 3);  // Enter moved on to the next cell and stayed in the grid
  EXPECT_EQ(QApplication::focusWidget(), grid.view());

  // Rows added and removed, then a reload with other rows.
  rs.setValue(rs.appendRow(), "JE", 5.0);
  EXPECT_EQ(grid.footerText(0), "合计(记录:4)");
  EXPECT_EQ(grid.footerText(2), "76.25");
  rs.deleteRow(0);
  EXPECT_EQ(grid.footerText(2), "56.25");
  rs.load(lines(5));
  EXPECT_EQ(grid.footerText(0), "合计(记录:5)");
  EXPECT_EQ(grid.footerText(2), "153.75");
  rs.load(lines(0));
  EXPECT_EQ(grid.footerText(0), "合计(记录:0)");
  EXPECT_EQ(grid.footerText(2), "0.00");
}

TEST_F(DataGridTest, FrozenColumnsStayPutWhenScrolling) {
  QList<GridColumn> cols;
  std::vector<QVariantList> data(30, QVariantList());
  QStringList names;
  for (int c = 0; c < 12; ++c) {
    names << QString("C%1").arg(c);
    GridColumn g;
    g.fieldName = names.back();
    g.caption = names.back();
    g.width = 100;
    cols << g;
    for (auto& row : data) row << QString("r%1c%2").arg(&row - &data[0]).arg(c);
  }
  rs.load(db::Rows(names, data));
  grid.setRowSet(&rs, cols);
  grid.setColumnVisible(0, false);  // frozen counts shown columns: C1 and C2
  grid.setFrozenColumns(2);
  showGrid(&grid);
  FrozenView* fv = grid.frozenView();
  ASSERT_TRUE(fv->isVisible());
  EXPECT_TRUE(grid.isFrozen(1));
  EXPECT_TRUE(grid.isFrozen(2));
  EXPECT_FALSE(grid.isFrozen(0));
  EXPECT_FALSE(grid.isFrozen(3));
  EXPECT_EQ(fv->width(), 200);
  const QRect frozenAt = fv->geometry();
  const int c1 = fv->columnViewportPosition(1);
  const int c6 = grid.view()->columnViewportPosition(6);

  grid.view()->horizontalScrollBar()->setValue(grid.view()->horizontalScrollBar()->maximum());
  EXPECT_GT(grid.view()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(fv->geometry(), frozenAt);
  EXPECT_EQ(fv->columnViewportPosition(1), c1);
  EXPECT_LT(grid.view()->columnViewportPosition(6), c6);

  // Moving right through the columns: a scrolled column never hides under the frozen ones.
  grid.view()->horizontalScrollBar()->setValue(0);
  grid.setFocus();
  grid.setCurrentCell(5, 1);
  for (int i = 0; i < 10; ++i) {
    key(Qt::Key_Right);
    const QModelIndex cur = grid.view()->currentIndex();
    if (!grid.isFrozen(cur.column())) {
      EXPECT_GE(grid.view()->visualRect(cur).left(), 200) << cur.column();
    }
  }
  EXPECT_EQ(grid.currentColumn(), 11);
  EXPECT_EQ(fv->geometry(), frozenAt);
  // Back into a frozen column: the rows keep their scroll place sideways.
  const int h = grid.view()->horizontalScrollBar()->value();
  grid.setCurrentCell(20, 2);
  EXPECT_EQ(grid.view()->horizontalScrollBar()->value(), h);
  EXPECT_EQ(fv->verticalScrollBar()->value(), grid.view()->verticalScrollBar()->value());

  // Typing into a frozen cell edits it there, and the focus comes back to the grid.
  typeText("x");
  key(Qt::Key_Return);
  EXPECT_EQ(rs.text(20, "C2"), "x");
  EXPECT_EQ(QApplication::focusWidget(), grid.view());
}

TEST_F(DataGridTest, TheCurrentRowFollowsTheRowSetAndDeletesBeforeTheCursorMoved) {
  showGrid(&grid);
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_EQ(rs.currentRow(), 0);
  // Right after the rows were opened: the first row is the current one and can be deleted.
  ASSERT_TRUE(grid.deleteCurrentRow());
  EXPECT_EQ(rs.rowCount(), 2);
  EXPECT_EQ(rs.text(0, "SPBM"), "SP2");
  grid.setFocus();
  key(Qt::Key_Down);
  EXPECT_EQ(rs.currentRow(), 1);
  rs.setCurrentRow(0);
  EXPECT_EQ(grid.currentRow(), 0);
  rs.load(lines(4));
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_TRUE(grid.deleteCurrentRow());
  EXPECT_EQ(rs.text(0, "SPBM"), "SP2");
  rs.load(lines(0));
  EXPECT_FALSE(grid.deleteCurrentRow());
}

TEST_F(DataGridTest, ReadOnlyCheckAndPickColumns) {
  grid.setColumnReadOnly(1, true);
  grid.setColumnTitleColor(2, editableTitleColor());
  showGrid(&grid);
  grid.setFocus();
  grid.setCurrentCell(0, 1);
  typeText("9");
  key(Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(rs.number(0, "SL"), 1);  // read-only: nothing typed
  EXPECT_EQ(grid.gridModel()->headerData(2, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
  EXPECT_FALSE(grid.gridModel()->headerData(1, Qt::Horizontal, Qt::ForegroundRole).isValid());

  // Check column: Space toggles between the stored values.
  grid.setCurrentCell(0, 3);
  EXPECT_EQ(grid.gridModel()->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  key(Qt::Key_Space);
  EXPECT_EQ(rs.text(0, "ZP"), "T");
  key(Qt::Key_Space);
  EXPECT_EQ(rs.text(0, "ZP"), "F");

  // Pick column: shows the text, stores the value.
  EXPECT_EQ(grid.cellText(0, 4), "零售");
  grid.setCurrentCell(1, 4);
  key(Qt::Key_F2);
  auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->maxVisibleItems(), 20);
  box->setCurrentIndex(1);
  key(Qt::Key_Return);
  EXPECT_EQ(rs.integer(1, "LX"), 2);
  EXPECT_EQ(grid.cellText(1, 4), "批发");

  // A number the field does not take is refused with the reason and leaves the cell.
  grid.setCurrentCell(2, 2);
  typeText("abc");
  key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(rs.number(2, "JE"), 30.75);
  EXPECT_EQ(msgs.shown.size(), 1u);

  // The whole grid read only.
  grid.setReadOnly(true);
  grid.setCurrentCell(0, 3);
  key(Qt::Key_Space);
  EXPECT_EQ(rs.text(0, "ZP"), "F");
}

TEST_F(DataGridTest, EnterModesAndAppendingRows) {
  showGrid(&grid);
  grid.setFocus();
  grid.setCurrentCell(0, 4);
  key(Qt::Key_Return);  // the last cell of a row: on to the next row's first
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 0);
  grid.setEnterMode(DataGrid::EnterMode::NextRow);
  grid.setCurrentCell(2, 1);
  key(Qt::Key_Enter, Qt::KeypadModifier);  // the last row: round to the first
  EXPECT_EQ(grid.currentRow(), 0);
  EXPECT_EQ(grid.currentColumn(), 1);
  int handled = 0;
  grid.setEnterHandler([&] { return ++handled > 0; });
  key(Qt::Key_Return);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(grid.currentRow(), 0);

  // No rows are added unless the grid allows it.
  grid.setCurrentCell(2, 1);
  key(Qt::Key_Down);
  EXPECT_EQ(rs.rowCount(), 3);
  grid.setAllowAppend(true);
  key(Qt::Key_Down);
  EXPECT_EQ(rs.rowCount(), 4);
  EXPECT_EQ(grid.currentRow(), 3);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(rs.rowCount(), 4);
  grid.setAllowDelete(true);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(rs.rowCount(), 3);
}

// A text the row set refuses: the cell keeps its value, its reason shows once, the cursor stays
// on the cell, and no editor is committed or closed a second time.
TEST_F(DataGridTest, ARefusedTextLeavesTheCellAsItWas) {
  static QStringList* warnings = nullptr;
  QStringList seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& s) {
    if (t == QtWarningMsg && warnings && !s.contains(u"propagateSizeHints")) warnings->append(s);
  });
  showGrid(&grid);
  grid.setFocus();
  const auto editing = [this] { return grid.view()->indexWidget(grid.view()->currentIndex()) != nullptr; };
  for (const int end : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(end);
    grid.setCurrentCell(1, 1);
    typeText("abc");
    ASSERT_TRUE(editing());
    key(end);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rs.value(1, "SL"), QVariant(2.0));
    EXPECT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.currentColumn(), 1);
    EXPECT_FALSE(editing());
    EXPECT_TRUE(grid.view()->hasFocus());
    msgs.clear();
  }
  // A number goes in, and Enter moves on as before.
  typeText("7");
  key(Qt::Key_Return);
  EXPECT_EQ(rs.value(1, "SL"), QVariant(7.0));
  EXPECT_EQ(grid.currentColumn(), 2);
  EXPECT_TRUE(msgs.shown.empty());
  qInstallMessageHandler(previous);
  warnings = nullptr;
  EXPECT_EQ(seen, QStringList());
}

}  // namespace

namespace {

// The grids' Shift+Tab after a code that found nothing, done as calls: back to the cell just left.
TEST_F(DataGridTest, SimulatedShiftTabGoesBackToTheCellJustLeft) {
  showGrid(&grid);
  grid.setFocus();
  grid.setCurrentCell(1, 2);
  EXPECT_TRUE(SimulateKeys(grid.view(), vk::Shift, vk::Tab));
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 1);
  grid.setColumnVisible(0, false);
  EXPECT_TRUE(SimulateKeys(grid.view()->viewport(), vk::Shift, vk::Tab));  // from inside the grid
  EXPECT_EQ(grid.currentRow(), 0);  // the hidden column is passed over, back to the row before
  EXPECT_EQ(grid.currentColumn(), 4);
  EXPECT_TRUE(SimulateKeys(grid.view(), vk::Tab));
  EXPECT_EQ(grid.currentRow(), 1);
  EXPECT_EQ(grid.currentColumn(), 1);
  EXPECT_FALSE(SimulateKeys(grid.view(), vk::Control, 'C'));  // nothing else is simulated
  EXPECT_EQ(grid.currentColumn(), 1);
}

TEST_F(DataGridTest, TwoLevelTitlesShareTheirCommonTitle) {
  // Three columns under one "栏名"; "显示|默认" a group of its own; "LX" a plain title.
  QList<GridColumn> cols = lineColumns();
  cols[0].caption = "栏名|默认";
  cols[1].caption = "栏名|自定义";
  cols[2].caption = "栏名|栏宽";
  cols[3].caption = "显示|默认";
  grid.setColumns(cols);
  showGrid(&grid);
  auto* header = qobject_cast<GroupedHeader*>(grid.view()->horizontalHeader());
  ASSERT_NE(header, nullptr);
  const GroupedHeader::Group name = header->groupOf(0);
  EXPECT_EQ(name.title, "栏名");
  EXPECT_EQ(header->groupOf(1).rect, name.rect);  // one title over the three columns
  EXPECT_EQ(header->groupOf(2).rect, name.rect);
  EXPECT_EQ(name.rect.left(), header->sectionViewportPosition(0));
  EXPECT_EQ(name.rect.width(), header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2));
  EXPECT_EQ(header->groupOf(3).title, "显示");
  EXPECT_EQ(header->groupOf(3).rect.width(), header->sectionSize(3));
  EXPECT_EQ(header->groupOf(4).title, "");
  // Painted: where the first two columns meet, the upper half (the common title) runs on without
  // a section line, the lower half (their own titles) has one.
  const QImage shot = header->grab().toImage();
  const int edge = header->sectionViewportPosition(1) - 1;
  const int upper = header->height() / 4, lower = header->height() * 3 / 4;
  EXPECT_EQ(shot.pixel(edge, upper), shot.pixel(edge - 6, upper));
  EXPECT_NE(shot.pixel(edge, lower), shot.pixel(edge - 6, lower));
  // A hidden column in the group is passed over; a column that does not share it ends the group.
  grid.setColumnVisible(1, false);
  EXPECT_EQ(header->groupOf(0).rect.width(), header->sectionSize(0) + header->sectionSize(2));
}

TEST_F(DataGridTest, AFooterTextOfTwoLinesGivesTwoFooterRows) {
  showGrid(&grid);
  QWidget* footer = nullptr;
  for (QWidget* w : grid.findChildren<QWidget*>())
    if (w->parentWidget() == &grid && w != grid.view()) footer = w;
  ASSERT_NE(footer, nullptr);
  const int oneRow = footer->sizeHint().height();
  grid.setColumnFooter(3, {FooterKind::Text, "合计\n余款", {}});
  EXPECT_EQ(grid.footerText(3), "合计\n余款");
  EXPECT_EQ(footer->sizeHint().height(), 2 * oneRow);
  grid.setColumnFooter(3, {FooterKind::Text, "合计", {}});
  EXPECT_EQ(footer->sizeHint().height(), oneRow);
}

}  // namespace
