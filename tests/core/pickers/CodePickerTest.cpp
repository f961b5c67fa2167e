// The small pickers without widgets, on both engines: the code-table picker (rows, widths,
// filter, new rows with the next free code, typed codes and names, the required columns, the one
// transaction of a save and a conflicting save), the colour picker's stock per colour and its
// stock mode, the staff picker with LIMIT_YG, and the card-entry routine.

#include "core/CardEntry.h"
#include "core/FormLinks.h"
#include "core/pickers/CodePicker.h"
#include "core/pickers/ColourPicker.h"
#include "core/pickers/StaffPicker.h"
#include "tests/support/TestDb.h"

using namespace till;
using till::test::DbTest;

namespace {

// Collects the codes of only the rows the picker's filter currently shows, in row order, so the
// filter cases can be compared against the loaded rows.
QStringList pickerCodes(const SmallPicker& p) {
  QStringList out;
  for (int r = 0; r < p.rows().rowCount(); ++r)
    if (p.shows(r)) out << p.rows().text(r, "BM");
  return out;
}

// Collects the code of every loaded row, whatever the filter shows.
QStringList allCodes(const db::RowSet& rows) {
  QStringList out;
  for (int r = 0; r < rows.rowCount(); ++r) out << rows.text(r, "BM");
  return out;
}

// Fixture for the pickers on each engine: after the base setup it sets the login name, and returns
// early when the base setup skipped or failed so nothing touches a database that is not there.
class ChoiceCodeTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = "admin";
  }
};

// The code table loads all three rows, and each column's width comes from the table's catalogue;
// the filter offers the four captions in this order.
TEST_P(ChoiceCodeTest, RowsWidthsAndTheFilterOverTheLoadedRows) {
  CodeTablePicker p({"BM_CD"});
  p.open();
  EXPECT_EQ(allCodes(p.rows()), QStringList({"01", "02", "03"}));  // the inactive origin too
  EXPECT_EQ(p.widthOf("BM"), 10);
  EXPECT_EQ(p.widthOf("MC"), 50);
  EXPECT_EQ(p.widthOf("JP"), 20);  // from the table catalogue, not the picker's 10
  EXPECT_EQ(p.widthOf("QY_FLAG"), 1);
  EXPECT_EQ(p.filter().captions(), QStringList({"全部", "编码", "名称", "简拼"}));

  CodeTablePicker pz({"BM_PZ"});
  pz.open();
  // item is the filter item's index and shown the codes expected to stay visible, in row order.
  struct Case {
    int item;
    const char* text;
    QStringList shown;
  } cases[] = {
      {0, "", {"01", "02", "03", "04"}},
      {0, "1", {"02", "04"}},   // 全部: no code begins with "1", two names contain it
      {1, "1", {}},             // 编码 begins with the text
      {1, "0", {"01", "02", "03", "04"}},
      {2, "g", {"01", "02"}},   // names contain it, ignoring case
      {3, "tm", {"03"}},        // initials
      {0, "透", {"03"}},
  };
  // The item is set before the text because changing the item empties the text, as checked just
  // below; the other order would filter with an empty text.
  for (const Case& c : cases) {
    pz.filter().setItem(c.item);
    pz.filter().setText(c.text);
    EXPECT_EQ(pickerCodes(pz), c.shown) << c.item << " " << c.text;
  }
  // Changing the item empties the text.
  pz.filter().setItem(2);
  EXPECT_TRUE(pz.filter().text().isEmpty());
  // Only shown rows with a code can be chosen.
  pz.filter().setText("透");
  // With "透" only the row holding "03" shows, at index 2 of the full row set: choosing hidden row
  // 0 fails, and choose takes the row's index among all rows, not its place among the shown ones.
  EXPECT_FALSE(pz.choose(0));
  ASSERT_TRUE(pz.choose(2));
  EXPECT_EQ(pz.code(), "03");
  EXPECT_EQ(pz.name(), "透明");
}

// A table outside CodeTables, one with a where clause, or an empty name throws DbError when the
// picker is built; each listed table opens even when named in lower case, and table() reports the
// name as CodeTables lists it.
TEST_P(ChoiceCodeTest, OnlyCodeTablesOpen) {
  for (const char* t : {"BM_YG", "BM_PZ where 1=1", "GG_XTBL", ""})
    EXPECT_THROW(CodeTablePicker({t}), db::DbError) << t;
  for (const QString& t : CodeTables()) {
    CodeTablePicker p({t.toLower()});
    EXPECT_EQ(p.table(), t);
    p.open();
  }
}

TEST_P(ChoiceCodeTest, NewRowsTakeTheNextFreeCode) {
  db().exec("delete from BM_TCLX");
  CodeTablePicker p({"BM_TCLX"});
  p.open();
  ASSERT_TRUE(p.rows().isEmpty());
  // In an empty table the first code is "01"; the new row is enabled ("T") and becomes the current
  // row.
  const int first = p.insertRow();
  EXPECT_EQ(p.rows().text(first, "BM"), "01");
  EXPECT_EQ(p.rows().text(first, "QY_FLAG"), "T");
  EXPECT_EQ(p.rows().currentRow(), first);
  // The seed is the last row, so an unsaved row counts.
  const int second = p.insertRow();
  EXPECT_EQ(p.rows().text(second, "BM"), "02");
  // Another till took "03" meanwhile: the table's largest code wins over the seed.
  testDb().connect()->exec("insert into BM_TCLX(BM,MC) values('07','外部')");
  EXPECT_EQ(p.rows().text(p.insertRow(), "BM"), "08");

  CodeTablePicker units({"BM_JLDW"});
  units.open();
  EXPECT_EQ(units.rows().text(units.insertRow(), "BM"), "06");
}

TEST_P(ChoiceCodeTest, TypedCodesAndNames) {
  CodeTablePicker p({"BM_JLDW"});
  p.open();
  db::RowSet& rows = p.rows();
  const int row = p.insertRow();
  ASSERT_EQ(rows.text(row, "BM"), "06");
  // A code of the table, or of another row of the batch, is refused; empty text is ignored.
  rows.setText(row, "BM", "02");
  EXPECT_EQ(rows.text(row, "BM"), "06");
  EXPECT_EQ(msgs.lastText(), "该编码已存在!");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  const int other = p.insertRow();
  msgs.clear();
  // "06" belongs only to another unsaved row, yet it is refused all the same and this row keeps
  // its "07".
  rows.setText(other, "BM", "06");
  EXPECT_EQ(msgs.lastText(), "该编码已存在!");
  EXPECT_EQ(rows.text(other, "BM"), "07");
  rows.setText(other, "BM", "");
  EXPECT_EQ(rows.text(other, "BM"), "07");
  msgs.clear();
  // A code not numeric but used nowhere is taken with no message.
  rows.setText(other, "BM", "A1");
  EXPECT_EQ(rows.text(other, "BM"), "A1");
  EXPECT_TRUE(msgs.shown.empty());
  // The name fills the initials, cut to the column's width (10).
  rows.setText(row, "MC", "盒");
  EXPECT_EQ(rows.text(row, "JP"), "H");
  rows.setText(other, "MC", "一二三四五六七八九十百");
  EXPECT_EQ(rows.text(other, "JP"), "YESSWLQBJS");
}

TEST_P(ChoiceCodeTest, SaveChecksTheRowsAndWritesTheBatchInOneTransaction) {
  CodeTablePicker p({"BM_PP"});
  p.open();
  db::RowSet& rows = p.rows();
  const int a = p.insertRow();  // 04
  rows.setText(a, "MC", "海鸥");
  const int b = p.insertRow();  // 05, no name yet
  // A row the filter hides is tested too, in the order of the rows.
  rows.setValue(0, "MC", QString());
  p.filter().setText("海");
  ASSERT_FALSE(p.shows(0));
  EXPECT_FALSE(p.save());
  EXPECT_EQ(p.failedRow(), 0);
  EXPECT_EQ(msgs.lastText(), "当前行的[名称]还没有填呢！");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  rows.setValue(0, "MC", "星辰新");
  EXPECT_FALSE(p.save());
  EXPECT_EQ(p.failedRow(), b);
  rows.setValue(b, "BM", QString());
  rows.setText(b, "MC", "无码");
  EXPECT_FALSE(p.save());
  EXPECT_EQ(msgs.lastText(), "当前行的[编码]还没有填呢！");
  // None of the failed checks wrote anything: the table still holds its three rows.
  EXPECT_EQ(db().scalar("select count(*) from BM_PP").toInt(), 3);

  // Another till takes the code of the second row: nothing of the batch is written.
  rows.setValue(b, "BM", "05");
  // The second connection now owns "05", so writing the batch fails as a whole: failedRow is -1
  // because no row check failed, the new "04" is absent, row 01 keeps its old name and the changes
  // stay pending.
  testDb().connect()->exec("insert into BM_PP(BM,MC) values('05','别家')");
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(p.failedRow(), -1);
  EXPECT_EQ(db().scalar("select count(*) from BM_PP where BM='04'").toInt(), 0);
  EXPECT_EQ(db().scalar("select MC from BM_PP where BM='01'").toString(), "星辰");
  EXPECT_TRUE(rows.hasPendingChanges());

  // With the code moved to "06" all three changes land in one save: 01 renamed, 04 written with
  // initials HO from 海鸥, and 06.
  rows.setValue(b, "BM", "06");
  msgs.clear();
  ASSERT_TRUE(p.save());
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  EXPECT_FALSE(rows.hasPendingChanges());
  EXPECT_EQ(db().scalar("select MC from BM_PP where BM='01'").toString(), "星辰新");
  EXPECT_EQ(db().scalar("select JP from BM_PP where BM='04'").toString(), "HO");
  EXPECT_EQ(db().scalar("select MC from BM_PP where BM='06'").toString(), "无码");
}

// Row 01 is changed by another connection after this picker loaded it; the save fails, the local
// edit stays pending, and the other connection's name is left in the table.
TEST_P(ChoiceCodeTest, AConflictingSaveFromAnotherTillIsReported) {
  CodeTablePicker p({"BM_PZ"});
  p.open();
  p.rows().setText(0, "MC", "8G+128G");
  testDb().connect()->exec("update BM_PZ set MC='8G+64G' where BM='01'");
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(p.rows().hasPendingChanges());
  EXPECT_EQ(db().scalar("select MC from BM_PZ where BM='01'").toString(), "8G+64G");
}

TEST_P(ChoiceCodeTest, DeleteAndTheQuestionOnClosing) {
  CodeTablePicker p({"BM_CD"});
  p.open();
  // With nothing pending, closing neither asks nor shows anything.
  EXPECT_TRUE(p.canClose());
  EXPECT_TRUE(msgs.shown.empty());
  ASSERT_TRUE(p.deleteRow(2));
  EXPECT_FALSE(p.canClose());  // the default answer is No
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown.back().title, "提示");
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  // The queued Yes answers the next question, so closing is allowed; the save then removes the
  // deleted row, three rows becoming two.
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(p.canClose());
  ASSERT_TRUE(p.save());
  EXPECT_EQ(db().scalar("select count(*) from BM_CD").toInt(), 2);
}

// After a Yes, every row's initials are made again from its name, replacing the '?' written
// beforehand.
TEST_P(ChoiceCodeTest, InitialsOfEveryRowAgain) {
  db().exec("update BM_PP set JP='?'");
  CodeTablePicker p({"BM_PP"});
  p.open();
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(p.regenerateInitials());
  EXPECT_EQ(msgs.shown.front().text, "您确信要重新生成简拼吗？");
  EXPECT_EQ(db().scalar("select JP from BM_PP where BM='03'").toString(), "LJ");
}

// ---------------------------------------------------------------- colours

class ChoiceColourTest : public ChoiceCodeTest {
 protected:
  // Stock for goods item 0201001: in 0101 colour 001 has 2, 002 has 0, 003 has 1 and 1.5 under two
  // CHKH values, 004 has 3; in 0102, 002 has 5; the 7 belongs to another item and must never
  // count.
  void SetUp() override {
    ChoiceCodeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* sql : {"delete from KC_KCDTB where SPBM='0201001'",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','001','',2)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','002','',0)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','003','A',1)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','003','B',1.5)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0102','0201001','002','',5)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0301001','002','',7)",
                            "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0201001','004','',3)"})
      db().exec(sql);
  }
  // Returns "absent" when the colour is not loaded, an empty string when its stock cell is NULL,
  // otherwise the number.
  static QString stockOf(ColourPicker& p, const QString& code) {
    const int r = p.rows().find("BM", code);
    return r < 0 ? "absent" : p.rows().value(r, "KCSL").isNull() ? "" : QString::number(p.rows().number(r, "KCSL"));
  }
};

TEST_P(ChoiceColourTest, StockPerColourForAGoodsItemAndDepartment) {
  struct Case {
    const char* dept;
    bool negativeAllowed;
    QStringList codes;
    QStringList stock;
    bool editable;
  } cases[] = {
      // Only colours with stock, read-only; the inactive colour 004 never shows.
      {"0101", false, {"001", "003"}, {"2", "2.5"}, false},
      {"0101", true, {"001", "002", "003"}, {"2", "", "2.5"}, true},
      {"%", false, {"001", "002", "003"}, {"2", "5", "2.5"}, false},
      {"0103", false, {}, {}, false},
      {"", false, {"001", "002", "003"}, {"", "", ""}, true},  // no department: no stock column
  };
  // In 0101 colour 003 sums to 2.5 and 002's 0 keeps it out unless negative stock is allowed; "%"
  // adds 0102's 5 to 002; 0103 has none. Editing is allowed only with negative stock or without a
  // department.
  for (const Case& c : cases) {
    app().settings.ALLOW_FKC = c.negativeAllowed;
    ColourPicker p("0201001", c.dept);
    p.open();
    EXPECT_EQ(allCodes(p.rows()), c.codes) << c.dept;
    QStringList stock;
    for (const QString& code : c.codes) stock << stockOf(p, code);
    EXPECT_EQ(stock, c.stock) << c.dept;
    EXPECT_EQ(p.editable(), c.editable) << c.dept;
    EXPECT_EQ(p.showsStock(), QString(c.dept) != "") << c.dept;
    // Filling the stock column leaves no pending change.
    EXPECT_FALSE(p.rows().hasPendingChanges()) << c.dept;  // the stock column is the client's own
  }
}

TEST_P(ChoiceColourTest, StockModeRefusesEditingSilentlyAndNeverAsks) {
  ColourPicker p("0201001", "0101");
  p.open();
  ASSERT_FALSE(p.editable());
  // Each editing call fails without a message, and closing never asks.
  EXPECT_EQ(p.insertRow(), -1);
  EXPECT_FALSE(p.deleteRow(0));
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(p.canClose());
  EXPECT_TRUE(msgs.shown.empty());
  // Rows are 001 and 003 here, so row 1 is "003".
  ASSERT_TRUE(p.choose(1));
  EXPECT_EQ(p.code(), "003");
  EXPECT_EQ(p.name(), "金色");
}

TEST_P(ChoiceColourTest, TheColourTableIsEditedWithCodesFrom001) {
  app().settings.ALLOW_FKC = true;
  ColourPicker p("0201001", "0101");
  p.open();
  const int row = p.insertRow();
  // The next code counts 004 although it never shows, and codes have three digits.
  EXPECT_EQ(p.rows().text(row, "BM"), "005");  // after the inactive 004
  p.rows().setText(row, "MC", "蓝色");
  EXPECT_EQ(p.rows().text(row, "JP"), "LS");
  ASSERT_TRUE(p.save());
  EXPECT_EQ(db().scalar("select MC from BM_YS where BM='005'").toString(), "蓝色");

  db().exec("delete from BM_YS");
  ColourPicker empty("0201001", "");
  empty.open();
  // In an emptied colour table the first code is "001".
  EXPECT_EQ(empty.rows().text(empty.insertRow(), "BM"), "001");
}

// ---------------------------------------------------------------- staff

TEST_P(ChoiceCodeTest, StaffOfTheDepartmentWhenLimited) {
  // Two more staff, 0004 in department 010201 and 0005 in 01, to test the department limit.
  db().exec("insert into BM_YG(BM,MC,BMBM,DLMC,QY_FLAG) values('0004','赵维修','010201','zhao','T')");
  db().exec("insert into BM_YG(BM,MC,BMBM,DLMC,QY_FLAG) values('0005','钱总部','01','qian','T')");
  struct Case {
    bool limit;
    const char* dept;
    QStringList codes;
  } cases[] = {
      {false, "0102", {"0001", "0002", "0004", "0005"}},
      {true, "0102", {"0004"}},
      {true, "01", {"0001", "0002", "0004", "0005"}},
      {true, "%", {"0001", "0002", "0004", "0005"}},
      {true, "0_", {}},  // the department code is compared exactly
  };
  // Limited to 0102, only 0004 shows, its department 010201 beginning with 0102; "%" lists
  // everyone, while "0_" lists no one because the underscore is taken literally.
  for (const Case& c : cases) {
    app().settings.LIMIT_YG = c.limit;
    StaffPicker p;
    p.open(c.dept);
    EXPECT_EQ(allCodes(p.rows()), c.codes) << c.dept;
    // The password column is never loaded into the rows.
    EXPECT_FALSE(p.rows().hasField("MM"));  // passwords stay in the database
  }
  StaffPicker p;
  p.open("");
  EXPECT_EQ(p.filter().captions(), QStringList({"全部", "编码", "名称", "登录名称"}));
  struct Filter {
    int item;
    const char* text;
    QStringList shown;
  } filters[] = {{0, "li", {"0002"}}, {0, "05", {"0005"}}, {1, "0", {"0001", "0002", "0004", "0005"}},
                 {2, "维", {"0004"}}, {3, "A", {"0001", "0004", "0005"}}};
  for (const Filter& f : filters) {
    p.filter().setItem(f.item);
    p.filter().setText(f.text);
    EXPECT_EQ(pickerCodes(p), f.shown) << f.text;
  }
  p.filter().setItem(0);
  p.filter().setText("钱");
  // With "钱" only 0005 shows, at row index 3 of the loaded rows.
  ASSERT_TRUE(p.choose(3));
  EXPECT_EQ(p.code(), "0005");
  EXPECT_EQ(p.name(), "钱总部");
}

INSTANTIATE_TEST_SUITE_P(Engines, ChoiceCodeTest, TILL_ENGINES);
INSTANTIATE_TEST_SUITE_P(Engines, ChoiceColourTest, TILL_ENGINES);

// ---------------------------------------------------------------- card entry

TEST(CardEntryTest, InputCardNoThroughTheRegisteredDialog) {
  // formLinks() is shared by every test, so the dialog is cleared first and again at the end.
  formLinks().cardEntry = nullptr;
  QString member = "old", card = "old";
  EXPECT_FALSE(bool(formLinks().cardEntry));
  // With no dialog registered the call fails and leaves the member untouched.
  EXPECT_FALSE(InputCardNo(member, card));  // nothing registered yet
  EXPECT_EQ(member, "old");

  struct Case {
    bool ok;
    const char* member;
    const char* card;
    bool result;
    const char* memberAfter;
  } cases[] = {{true, "1001", "C0001", true, "1001"}, {true, "", "C0002", false, ""}, {false, "1002", "C3", false, "old"}};
  for (const Case& c : cases) {
    // The lambda holds c by reference, which stays valid because it is replaced and called within
    // the same loop pass.
    formLinks().cardEntry = [&c](QWidget*, QString& m, QString& n) {
      m = c.member;
      n = c.card;
      return c.ok;
    };
    member = card = "old";
    EXPECT_EQ(InputCardNo(member, card), c.result) << c.member;
    EXPECT_EQ(member, c.memberAfter) << c.member;
    EXPECT_EQ(card, c.ok ? QString(c.card) : QString("old")) << c.member;
  }
  formLinks().cardEntry = nullptr;
}

}  // namespace
