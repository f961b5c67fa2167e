// The hot-key editor: its range list and range filter, the recomputed binding of a row, saving
// under the right with its messages and a conflict, the question on closing, and EditHotKeys
// reloading the calling form's keys. Also the lookup combo it uses.

#include "core/keys/HotKeyEditorForm.h"
#include "core/keys/HotKeys.h"
#include "core/print/TablePrint.h"
#include "core/sheets/XlsReader.h"
#include "core/ui/DataGrid.h"
#include "core/ui/LookupCombo.h"
#include "tests/support/KeyInput.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace till;
using till::test::DbTest;

namespace {

// Each test logs in as admin. seededRows counts the GG_KEY_HOT rows whose RANGE holds the given
// range, with "%" counting every row, so the expected counts follow the seeded table.
class HotKeyDefTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = "admin";
  }
  int seededRows(const QString& range) {
    const db::Rows rows = db().query("select RANGE from GG_KEY_HOT");
    int n = 0;
    // Uses RangeHolds so that the expected counts follow the same rule as the editor's filter.
    for (int r = 0; r < rows.size(); ++r) n += range == "%" || RangeHolds(rows.text(r, "RANGE"), range) ? 1 : 0;
    return n;
  }
};

TEST_P(HotKeyDefTest, RangesAndTheRowsOfARange) {
  db().exec("insert into GG_KEY_HOT(XH,ITEM,RANGE) values(9001,'测试','XSDAPOS,')");
  db().exec("insert into GG_PZ(ID,ShortName,FullName) values(1,'CGD','采购单')");
  db().exec("insert into GG_PZ(ID,ShortName,FullName) values(90,'BB','报表')");  // no print-format kind
  // Only kinds with an ID below 80 take part, which leaves out the row with ID 90 inserted just
  // above.
  const int kinds = db().scalar("select count(*) from GG_PZ where ID<80").toInt();
  HotKeyDefEditor ed;
  ed.load("XSD_POS");
  db::RowSet& ranges = ed.ranges();
  // The range list has the GG_PZ kinds plus four more rows, with "%" ("全部") first and the rest
  // ordered by ID.
  ASSERT_EQ(ranges.rowCount(), kinds + 4);
  EXPECT_EQ(ranges.text(0, "ShortName"), "%");
  EXPECT_EQ(ranges.text(0, "MC"), "全部");
  EXPECT_EQ(ranges.text(1, "ShortName"), "CGD");  // by ID, the built-in rows among the kinds
  EXPECT_EQ(ranges.text(1, "MC"), "采购单");
  EXPECT_EQ(ranges.text(4, "ShortName"), "QCKMD");
  EXPECT_EQ(ranges.find("ShortName", "BB"), -1);
  for (int r = 1; r < ranges.rowCount(); ++r) EXPECT_LE(ranges.integer(r - 1, "ID"), ranges.integer(r, "ID"));
  EXPECT_EQ(ed.keys().rowCount(), seededRows("XSD_POS"));
  // Row 9001's RANGE differs from "XSD_POS" only where the underscore is. It is not matched, so
  // "_" is taken literally.
  EXPECT_EQ(ed.keys().find("XH", 9001), -1);  // "_" is no wildcard
  EXPECT_GE(ed.keys().find("XH", 601), 0);
  EXPECT_EQ(ed.keys().find("XH", 501), -1);
  ed.setRange("%");
  // "%" shows every row: the seeded 40 that ChoosingAnotherRangeReloadsTheRows counts, plus the
  // 9001 inserted here.
  EXPECT_EQ(ed.keys().rowCount(), 41);
  ed.setRange("BHD");
  EXPECT_EQ(ed.keys().rowCount(), seededRows("BHD"));
  // The rows of a range are ordered by XH, strictly rising.
  for (int r = 1; r < ed.keys().rowCount(); ++r) EXPECT_LT(ed.keys().integer(r - 1, "XH"), ed.keys().integer(r, "XH"));
}

TEST_P(HotKeyDefTest, AChangeRecomputesTheBindingAndSavesUnderTheRight) {
  HotKeyDefEditor ed;
  ed.load("XSD_POS");
  db::RowSet& keys = ed.keys();
  const int row = keys.find("XH", 601);
  ASSERT_GE(row, 0);
  // Each change to ALT, CTRL, SHIFT or KEY_VALUE recomputes MOD_VALUE and KEY_LIST. ALT with CTRL
  // gives 3, adding SHIFT gives 7, and key 0x65 is listed as "Num 5".
  keys.setValue(row, "ALT", "T");
  keys.setValue(row, "CTRL", "T");
  EXPECT_EQ(keys.integer(row, "MOD_VALUE"), 3);
  EXPECT_EQ(keys.text(row, "KEY_LIST"), "Ctrl+Alt+F12");
  keys.setValue(row, "KEY_VALUE", 0x65);
  EXPECT_EQ(keys.text(row, "KEY_LIST"), "Ctrl+Alt+Num 5");
  keys.setValue(row, "SHIFT", "T");
  EXPECT_EQ(keys.integer(row, "MOD_VALUE"), 7);
  EXPECT_EQ(keys.text(row, "KEY_LIST"), "Ctrl+Alt+Shift+Num 5");
  const int cleared = keys.find("XH", 602);
  // Clearing KEY_VALUE empties KEY_LIST.
  keys.setValue(cleared, "KEY_VALUE", QVariant());
  EXPECT_EQ(keys.text(cleared, "KEY_LIST"), "");

  // Without the right nothing is saved, with its message.
  app().login.LoginName = "zhang";
  QWidget window;
  EXPECT_FALSE(ed.save(&window));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("对不起，您没有[设置热键]！"));
  EXPECT_EQ(db().scalar("select MOD_VALUE from GG_KEY_HOT where XH=601").toInt(), 0);
  app().login.RightsOther = "'SetupHotKey'";
  msgs.clear();
  ASSERT_TRUE(ed.save(&window));
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  // A successful save leaves no pending changes.
  EXPECT_FALSE(keys.hasPendingChanges());
  // The forms find the new bindings once they reload.
  HotKeyTable t;
  // LoadHotKeys reads the saved table. Row 601 now answers keypad 5 with all three modifiers,
  // which shows the keypad modifier is part of the match, and bare F12 no longer finds it.
  LoadHotKeys("XSD_POS", t);
  EXPECT_EQ(LookupHotKey(Qt::Key_5, Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, t), 601);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, t), 0);
  EXPECT_EQ(LookupHotKey(Qt::Key_G, Qt::ControlModifier, t), 0);
  // A cleared key is stored as NULL.
  EXPECT_TRUE(db().scalar("select KEY_VALUE from GG_KEY_HOT where XH=602").isNull());
}

TEST_P(HotKeyDefTest, AFailedSaveKeepsTheEditsAndSaysWhy) {
  HotKeyDefEditor ed;
  ed.load("XSD_POS");
  const int row = ed.keys().find("XH", 601);
  ed.keys().setValue(row, "CTRL", "T");
  // Another till changed the same binding meanwhile.
  auto other = testDb().connect();
  // A second connection changes row 601 after the editor loaded it. save then fails, shows the
  // reason in a warning, and keeps the edits pending.
  other->exec("update GG_KEY_HOT set CTRL='T',MOD_VALUE=2 where XH=601");
  EXPECT_FALSE(ed.save(nullptr));
  ASSERT_FALSE(msgs.shown.empty());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  EXPECT_TRUE(ed.keys().hasPendingChanges());
}

TEST_P(HotKeyDefTest, TheFormOffscreen) {
  // The form opens on the given range, shown by its print-format name.
  TFormHotKeyDef form(nullptr, "XSD_POS");
  EXPECT_EQ(form.windowTitle(), "热键(快捷键)定义");
  EXPECT_EQ(form.rangeBox()->keyValue().toString(), "XSD_POS");
  EXPECT_EQ(form.rangeBox()->currentText(), "前台销售单");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ui::DataGrid* grid = form.grid();
  db::RowSet& keys = form.editor().keys();
  const int rows = keys.rowCount();
  const int row = keys.find("XH", 604);
  grid->setFocus();
  grid->setCurrentCell(row, 2);  // CTRL
  // Space on CTRL (column 2) turns it off for row 604, leaving KEY_LIST as just "P".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(keys.text(row, "CTRL"), "F");
  EXPECT_EQ(keys.text(row, "KEY_LIST"), "P");
  // The key from its drop-down of names.
  grid->setCurrentCell(row, 5);
  // F2 on KEY_VALUE (column 5) opens a combo of key names with 20 visible items. Picking "F9"
  // stores 0x78.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->maxVisibleItems(), 20);
  box->setCurrentIndex(box->findText("F9"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(keys.integer(row, "KEY_VALUE"), 0x78);
  EXPECT_EQ(keys.text(row, "KEY_LIST"), "F9");
  // Rows are neither added nor removed; the command's name is read only.
  grid->setCurrentCell(rows - 1, 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
  EXPECT_EQ(keys.rowCount(), rows);
  EXPECT_NE(keys.text(rows - 1, "ITEM"), "X");
  // Esc with unsaved changes asks; No keeps the dialog open, Yes closes it.
  msgs.answers = {ui::Answer::No};
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  ASSERT_FALSE(msgs.shown.empty());
  EXPECT_EQ(msgs.shown.back().text, "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown.back().title, "提示");
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  msgs.answers = {ui::Answer::Yes};
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  // Answering Yes closes without saving, so row 604 keeps the key 'P'.
  EXPECT_TRUE(db().scalar("select KEY_VALUE from GG_KEY_HOT where XH=604").toInt() == 'P');  // not saved
}

TEST_P(HotKeyDefTest, ChoosingAnotherRangeReloadsTheRows) {
  TFormHotKeyDef form(nullptr, "BHD");
  ui::LookupCombo* box = form.rangeBox();
  box->setCurrentIndex(0);
  // Emitting activated reloads the rows for "%", which gives 40. setKeyValue reloads them as well.
  emit box->activated(0);  // "全部"
  EXPECT_EQ(box->keyValue().toString(), "%");
  EXPECT_EQ(box->currentText(), "全部");
  EXPECT_EQ(form.editor().keys().rowCount(), 40);
  box->setKeyValue("CZD");
  EXPECT_EQ(form.editor().keys().rowCount(), seededRows("CZD"));
  // The split-off keeps its keys under "CLD_POS" and prints as "拆零单" (CLD): that entry shows them.
  ASSERT_GT(seededRows("CLD_POS"), 0);
  // The CLD entry maps to the CLD_POS range, whether it is picked in the box or the form opens
  // with CLD_POS.
  box->setKeyValue("CLD");
  EXPECT_EQ(box->currentText(), "拆零单");
  EXPECT_EQ(form.editor().keys().rowCount(), seededRows("CLD_POS"));
  EXPECT_GE(form.editor().keys().find("XH", 201), 0);
  TFormHotKeyDef split(nullptr, "CLD_POS");  // opened from the split-off document
  EXPECT_EQ(split.rangeBox()->currentText(), "拆零单");
  EXPECT_EQ(split.editor().keys().rowCount(), seededRows("CLD_POS"));
  // A range key without a print-format kind is kept and shown as it is.
  TFormHotKeyDef other(nullptr, "QT_POS");
  // QT_POS has no row in the list, so keyRow is -1 and the key is shown as placeholder text.
  EXPECT_EQ(other.rangeBox()->keyRow(), -1);
  EXPECT_EQ(other.rangeBox()->placeholderText(), "QT_POS");
}

TEST_P(HotKeyDefTest, PrintAndExportTheRowsShown) {
  TFormHotKeyDef form(nullptr, "BHD");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const db::RowSet& keys = form.editor().keys();
  ASSERT_EQ(keys.rowCount(), seededRows("BHD"));
  // "导出[&O]": the shown rows under the dialog's caption, in the grid's columns.
  const QString file = appPath() + "hotkeys.xlsx";
  // msgs.files supplies the file name to the save dialog, so exactly one file dialog is expected.
  msgs.files = {file};
  form.exportButton()->click();
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  const XlsSheet sheet = OpenWorkbook(file)->sheet("Sheet1");
  EXPECT_EQ(sheet.columns.value(0), "热键(快捷键)定义");
  // One header row, then one row per key in the grid's column order: column 0 is 序号 (XH) and
  // column 6 is 热键 (KEY_LIST).
  ASSERT_EQ(int(sheet.rows.size()), 1 + keys.rowCount());
  EXPECT_EQ(xlsCellText(sheet.rows[0][0]), "序号");
  EXPECT_EQ(xlsCellText(sheet.rows[0][6]), "热键");
  for (int r = 0; r < keys.rowCount(); ++r) {
    EXPECT_EQ(xlsCellText(sheet.rows[size_t(r) + 1][0]), keys.text(r, "XH"));
    EXPECT_EQ(xlsCellText(sheet.rows[size_t(r) + 1][6]), keys.text(r, "KEY_LIST"));
  }
  // "打印[&P]": the same rows printed as a table, straight to the printer.
  const test::Printed printed = test::printedBy([&] { form.printButton()->click(); });
  EXPECT_FALSE(printed.windowShown);
  EXPECT_EQ(printed.jobs, 1);
  EXPECT_FALSE(printed.pages.empty());
}

// The printed list reads as the grid does: each key by its name, not its code, and the modifier
// columns ticked where the grid ticks them.
TEST_P(HotKeyDefTest, ThePrintedListShowsTheKeysAsTheGridDoes) {
  TFormHotKeyDef form(nullptr, "XSD_POS");
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const ui::DataGrid& grid = *form.grid();
  db::RowSet& keys = form.editor().keys();
  ASSERT_GT(keys.rowCount(), 0);
  // LayoutTable prints cells the way the grid shows them: key names instead of codes, and "√"
  // where a modifier is "T".
  const std::vector<TableColumn> columns = TableColumnsOf(grid);
  ASSERT_EQ(int(columns.size()), grid.columnCount());
  TablePrintOptions o;
  o.title = form.windowTitle();
  const report::ReportDocument doc = LayoutTable(o, keys, columns);
  QStringList cells;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText* t : p.itemsOf(report::BandType::MasterData)) cells << t->text;
  // Exactly one MasterData text per row and column, in row-major order, which the cell lambda
  // relies on.
  ASSERT_EQ(cells.size(), keys.rowCount() * grid.columnCount());
  const int key = grid.columnOf("KEY_VALUE"), ctrl = grid.columnOf("CTRL"), alt = grid.columnOf("ALT");
  int named = 0;
  for (int r = 0; r < keys.rowCount(); ++r) {
    const auto cell = [&](int c) { return cells[r * grid.columnCount() + c]; };
    EXPECT_EQ(cell(key), grid.cellText(r, key)) << r;
    // named counts the rows where the grid shows a name instead of the raw code, so the test fails
    // if no key was translated.
    if (!keys.value(r, "KEY_VALUE").isNull() && grid.cellText(r, key) != keys.text(r, "KEY_VALUE")) ++named;
    EXPECT_EQ(cell(grid.columnOf("KEY_LIST")), keys.text(r, "KEY_LIST")) << r;
    EXPECT_EQ(cell(ctrl), keys.text(r, "CTRL") == "T" ? "√" : "") << r;
    EXPECT_EQ(cell(alt), keys.text(r, "ALT") == "T" ? "√" : "") << r;
  }
  EXPECT_GT(named, 0);
  const int f9 = keys.find("XH", 604);
  ASSERT_GE(f9, 0);
  // The columns taken before the edit still render the new value, so 0x78 prints as "F9".
  keys.setValue(f9, "KEY_VALUE", 0x78);
  const report::ReportDocument again = LayoutTable(o, keys, columns);
  EXPECT_EQ(again.pages[0].itemsOf(report::BandType::MasterData)[size_t(f9 * grid.columnCount() + key)]->text, "F9");

  // Alt+P prints it on the printer.
  form.grid()->setFocus();
  // The spy is connected after the form's own handler, so a count above zero means printing has
  // already run.
  QSignalSpy clicked(form.printButton(), &QPushButton::clicked);  // after the form's own handler
  const test::Printed printed = test::printedBy([&] {
    // Alt+P is the print button's accelerator.
    test::press(Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }));
  });
  EXPECT_EQ(printed.jobs, 1);
  EXPECT_FALSE(printed.pages.empty());
}

TEST_P(HotKeyDefTest, EditHotKeysReloadsTheCallersKeys) {
  HotKeyTable t;
  LoadHotKeys("XSD_POS", t);
  ASSERT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, t), 601);
  bool seen = false;
  // EditHotKeys runs the dialog modally. The single shot fires inside its event loop, clears 601's
  // key, saves and rejects.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormHotKeyDef*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    seen = true;
    db::RowSet& keys = form->editor().keys();
    keys.setValue(keys.find("XH", 601), "KEY_VALUE", QVariant());
    form->editor().save(form);
    form->reject();
  });
  EditHotKeys("XSD_POS", &t);
  // seen shows that the lambda got past its ASSERT, which could only return from the lambda.
  // Afterwards t has been reloaded, so F12 no longer finds 601.
  EXPECT_TRUE(seen);
  EXPECT_EQ(LookupHotKey(Qt::Key_F12, Qt::NoModifier, t), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, HotKeyDefTest, TILL_ENGINES);

TEST(LookupCombo, KeysTextsAndKeysNotInTheList) {
  db::RowSet list;
  list.load(db::Rows({"BM", "MC"}, {{"01", "总店"}, {"02", "一分店"}, {"03", "二分店"}}));
  ui::LookupCombo box;
  box.setEditable(true);
  // BM is the key, BM and MC are the popup's columns, and MC is the shown text. keyValueChanged
  // carries the new key.
  box.setList(&list, "BM", {"BM", "MC"}, "MC");
  QVariant last;
  QObject::connect(&box, &ui::LookupCombo::keyValueChanged, [&last](const QVariant& k) { last = k; });
  box.setKeyValue("02");
  EXPECT_EQ(box.currentText(), "一分店");
  EXPECT_EQ(box.keyRow(), 1);
  EXPECT_EQ(last.toString(), "02");
  EXPECT_FALSE(box.popupTable()->isColumnHidden(0));
  EXPECT_FALSE(box.popupTable()->isColumnHidden(1));
  // A key that is not in the list is kept and shown as text, with keyRow -1.
  box.setKeyValue("99");
  EXPECT_EQ(box.keyValue().toString(), "99");
  EXPECT_EQ(box.currentText(), "99");
  EXPECT_EQ(box.keyRow(), -1);
  // Typed text picks the row it names by text or by key; other text goes back.
  box.lineEdit()->setText("二分店");
  emit box.lineEdit()->editingFinished();
  EXPECT_EQ(box.keyValue().toString(), "03");
  box.lineEdit()->setText("01");
  emit box.lineEdit()->editingFinished();
  EXPECT_EQ(box.keyValue().toString(), "01");
  EXPECT_EQ(box.currentText(), "总店");
  box.lineEdit()->setText("没有");
  emit box.lineEdit()->editingFinished();
  EXPECT_EQ(box.keyValue().toString(), "01");
  EXPECT_EQ(box.currentText(), "总店");
  // A reload of the list keeps the key.
  list.load(db::Rows({"BM", "MC"}, {{"01", "总部"}}));
  EXPECT_EQ(box.currentText(), "总部");
}

}  // namespace
