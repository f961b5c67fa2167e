// What a cashier types on its way in: control characters dropped and texts held to their column's
// width (the plain rule, every single-line box, the row sets' typed text), the number ranges of a
// row set's fields with their refusals, an edit undone by the row set's edit scope, and a
// unique key's refusal told by the names of its fields on both engines.

#include "core/db/RowSet.h"
#include "core/db/RowSetModel.h"
#include "core/keys/KeyFilter.h"
#include "core/text/TextGuard.h"
#include "core/text/TypedText.h"
#include "core/ui/FieldEdit.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace till;
using namespace till::db;
using till::test::DbTest;

namespace {

TEST(TypedText, ControlCharactersGoAndTheWidthHolds) {
  struct Case {
    QString typed;
    int width;
    QString taken;
  } cases[] = {
      {QString::fromUtf16(u"690000\u00000000024", 14), 0, "6900000000024"},  // a NUL in the middle
      {"860000000000011\r\n", 0, "860000000000011"},                      // a scanner's line end
      {"\t\x1b快充数据线\x7f", 0, "快充数据线"},                             // tab, escape, DEL
      {QString(50000, u'1'), 50, QString(50, u'1')},
      {"白色", 6, "白色"},
      {QString::fromUtf16(u"ab\U0001F600"), 3, "ab"},  // a character pair is never split
      {"", 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken.left(20).toStdString());
    EXPECT_EQ(TypedText(c.typed, c.width), c.taken);
  }
}

TEST(TextGuard, EveryBoxDropsControlCharactersAndKeepsToAWidth) {
  QDialog form;
  ui::EnterToNextFilter keys(&form);  // the shared key handling of a form guards the boxes
  auto* plain = new QLineEdit(&form);
  auto* narrow = new QLineEdit(&form);
  narrow->setMaxLength(16);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(plain->maxLength(), kWidestBoxText);
  EXPECT_EQ(narrow->maxLength(), 16);
  // Pasted, inserted or set by a device: the text arrives without its control characters.
  plain->setFocus();
  plain->insert(QString::fromUtf16(u"ab\u0000c\r\n", 6));
  EXPECT_EQ(plain->text(), "abc");
  QApplication::clipboard()->setText(QString::fromUtf16(u"1\u00002", 3));
  plain->clear();
  plain->paste();
  EXPECT_EQ(plain->text(), "12");
  narrow->setText(QString(100, u'9'));
  EXPECT_EQ(narrow->text(), QString(16, u'9'));
  plain->setText(QString(50000, u'x'));
  EXPECT_EQ(plain->text().size(), kWidestBoxText);
  // A box made later is guarded too.
  auto* later = new QLineEdit(&form);
  later->show();
  later->setText(QString::fromUtf16(u"\u0000z", 2));
  EXPECT_EQ(later->text(), "z");
}

class TypedInputTest : public DbTest {};

TEST_P(TypedInputTest, TypedTextIsCleanAndHeldToItsColumn) {
  RowSet rs;
  rs.setTable("BM_YS");
  rs.open(db(), "select * from BM_YS order by BM");
  ASSERT_GT(rs.rowCount(), 0);
  ASSERT_GT(rs.field("BM").size, 0);
  const int width = rs.field("MC").size;
  rs.setText(0, "MC", QString::fromUtf16(u"玫瑰\u0000金", 4) + QString(100, u'色'));
  EXPECT_EQ(rs.text(0, "MC"), (QString::fromUtf16(u"玫瑰金") + QString(100, u'色')).left(width));
  // A text hook gets the text as it is taken.
  QString hooked;
  rs.setTextHook("BM", [&](RowSet&, int, int, const QString& text) { hooked = text; });
  rs.setText(0, "BM", "\r\n" + QString(40, u'9'));
  EXPECT_EQ(hooked, QString(rs.field("BM").size, u'9'));
  // Stored, the NUL would have failed on PostgreSQL.
  rs.setTextHook("BM", {});
  rs.setText(0, "JP", QString::fromUtf16(u"M\u0000GJ", 4));
  rs.save(db());
  EXPECT_EQ(db().scalar("select JP from BM_YS where BM=?", {rs.text(0, "BM")}).toString(), "MGJ");
}

TEST_P(TypedInputTest, NumberRangesOfFieldsRefuseTypedAndStoredValues) {
  RowSet rs;
  rs.setTable("SP_SPLIT");
  rs.open(db(), "select * from SP_SPLIT where SPBM=?", {"none"});
  rs.setNumberRange("CBBL", {NumberSign::NotNegative, 100.0, {}, {}, "分摊成本比例"});
  rs.setNumberRange("SPLIT_NUM", {NumberSign::Positive, std::nullopt, "分摊成本比例", "CBBL", "数量"});
  const int r = rs.appendRow();
  rs.setValue(r, "CBBL", 40);
  rs.setValue(r, "SPLIT_NUM", 2);
  EXPECT_EQ(rs.numberRefusal(r), "");
  // A bound taken from another field of the row.
  EXPECT_DOUBLE_EQ(rs.numberRange(r, rs.fieldIndex("SPLIT_NUM")).atMost.value_or(-1), 40);
  rs.setValue(r, "SPLIT_NUM", 41);
  EXPECT_EQ(rs.numberRefusal(r), "[数量]不能大于[分摊成本比例]！");
  rs.setValue(r, "SPLIT_NUM", QVariant());  // an empty field is no refusal
  rs.setValue(r, "CBBL", 150);
  EXPECT_EQ(rs.numberRefusal(r), "[分摊成本比例]不能大于100！");
  rs.setValue(r, "CBBL", -50);
  EXPECT_EQ(rs.numberRefusal(r), "[分摊成本比例]不能小于零！");
  // The ranges stay when the rows are read again.
  rs.open(db(), "select * from SP_SPLIT where SPBM=?", {"none"});
  EXPECT_TRUE(rs.numberRange(-1, rs.fieldIndex("CBBL")).limits());
  EXPECT_FALSE(rs.numberRange(-1, rs.fieldIndex("SPMC")).limits());
}

TEST_P(TypedInputTest, ABoxOfAFieldHoldsItsWidthAndRefusesANumberOutsideItsRange) {
  RowSet rs;
  rs.setTable("JBD_ZB");
  rs.open(db(), "select * from JBD_ZB where ID=?", {"none"});
  const int r = rs.appendRow();
  rs.setValue(r, "QXJE", 150);
  rs.setNumberRange("BBYE", {NumberSign::NotNegative, std::nullopt, "现金合计", "QXJE", "留存现金"});
  ui::FieldEdit box(rs, "BBYE", "留存现金");
  struct Case {
    const char* typed;
    QString message;  // "" taken
  } cases[] = {{"-50", "[留存现金]不能小于零！"}, {"150.01", "[留存现金]不能大于[现金合计]！"}, {"120", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    msgs.clear();
    const QVariant before = rs.value(r, "BBYE");
    box.clear();
    QTest::keyClicks(&box, c.typed);
    // A number the range refuses never reaches the field while it is typed.
    if (!c.message.isEmpty()) {
      EXPECT_NE(rs.number(r, "BBYE"), QString(c.typed).toDouble());
    }
    EXPECT_EQ(box.commit(), c.message.isEmpty());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(msgs.shown.empty());
      EXPECT_DOUBLE_EQ(rs.number(r, "BBYE"), 120);
      continue;
    }
    EXPECT_EQ(msgs.texts(), QStringList{c.message});
    EXPECT_EQ(rs.value(r, "BBYE"), before);
  }
  ui::FieldEdit remark(rs, "BZ", "备注");
  EXPECT_EQ(remark.maxLength(), rs.field("BZ").size);
}

TEST_P(TypedInputTest, TheEditScopeRunsTypedAndViewEditsAndMayUndoThem) {
  RowSet rs;
  rs.setTable("BM_SP");
  rs.open(db(), "select * from BM_SP order by BM");
  const int cable = rs.find("BM", "0201001");
  ASSERT_GE(cable, 0);
  // A scope that undoes any edit bringing the retail price below 20.
  int edits = 0;
  rs.setEditScope([&](const std::function<void()>& edit) {
    ++edits;
    const RowSet::Snapshot held = rs.snapshot();
    edit();
    if (rs.number(cable, "LSJ") >= 20) return true;
    rs.restore(held);
    return false;
  });
  rs.setText(cable, "LSJ", "25");
  EXPECT_DOUBLE_EQ(rs.number(cable, "LSJ"), 25);
  rs.setText(cable, "LSJ", "15");
  EXPECT_DOUBLE_EQ(rs.number(cable, "LSJ"), 25);
  // Through a view: typed text and a value set by an editor alike.
  RowSetModel model(&rs);
  EXPECT_TRUE(model.setData(model.index(cable, rs.fieldIndex("LSJ")), QString("12"), Qt::EditRole));
  EXPECT_DOUBLE_EQ(rs.number(cable, "LSJ"), 25);
  EXPECT_TRUE(model.setData(model.index(cable, rs.fieldIndex("LSJ")), QVariant(30.0), Qt::EditRole));
  EXPECT_DOUBLE_EQ(rs.number(cable, "LSJ"), 30);
  EXPECT_EQ(edits, 4);
  // The program's own assignments are no cashier's edit.
  rs.setValue(cable, "LSJ", 5);
  EXPECT_EQ(edits, 4);
  // An undone edit of rows added and deleted puts them back as they were.
  rs.setEditScope({});
  const RowSet::Snapshot held = rs.snapshot();
  const int rows = rs.rowCount();
  rs.deleteRow(0);
  rs.appendRow();
  rs.appendRow();
  rs.restore(held);
  EXPECT_EQ(rs.rowCount(), rows);
  EXPECT_EQ(rs.pendingRowCount(), 1);  // the change of LSJ above
}

TEST_P(TypedInputTest, AUniqueKeyRefusesANumberTwiceByTheNameOfItsField) {
  db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('900001','1001','在用')");
  try {
    db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('900001','1002','在用')");
    FAIL() << "the second card was taken";
  } catch (const DbError& e) {
    EXPECT_EQ(e.text(), "[卡号]已经存在，不能重复！");
  }
  // A key of two columns names both; inside a transaction the same.
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPLIT_NUM,CBBL) values ('0901001','0201001',1,100)");
  Database::Transaction tx(db());
  try {
    db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPLIT_NUM,CBBL) values ('0901001','0201001',2,50)");
    FAIL() << "the definition row was taken twice";
  } catch (const DbError& e) {
    EXPECT_EQ(e.text(), "[拆零商品][拆零商品编码]已经存在，不能重复！");
  }
  // Other failures keep the engine's text.
  try {
    db().exec("insert into NO_SUCH_TABLE (A) values (1)");
  } catch (const DbError& e) {
    EXPECT_FALSE(e.text().contains("已经存在"));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TypedInputTest, TILL_ENGINES);

}  // namespace
