// The split-off and replenishment windows offscreen on both engines, driven by real key events:
// the hot keys of the ranges "CLD_POS" and "BHD", the boxes as the operator types into them and
// the audit by F12.

#include "core/ui/DataGrid.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/KeyInput.h"
#include "tests/support/ModalForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace till;
using namespace till::frontdesk;

namespace {

using till::test::press;
using till::test::showActive;
using till::test::type;

class GoodsDocFormsTest : public till::test::GoodsDocsTest {
 protected:
  // The split-off window opened on a ticket line of the set in department 0101, shown.
  std::unique_ptr<TFormKC_CLD_POS> splitOffOfTheSet() {
    db::RowSet header, lines;
    header.load(db::Rows({"BMBM"}, {{"0101"}}));
    lines.load(db::Rows({"SPBM"}, {{"0901001"}}));
    lines.setCurrentRow(0);
    std::unique_ptr<TFormKC_CLD_POS> form(TFormKC_CLD_POS::CreateForTicketLine(nullptr, header, lines));
    showActive(form.get());
    return form;
  }
};

TEST_P(GoodsDocFormsTest, SplitOffOfTheTicketLineByKeys) {
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
            {"0901001", "0901002", "礼盒耳机", 2, 100});
  std::unique_ptr<TFormKC_CLD_POS> form = splitOffOfTheSet();
  // The ticket's goods is the item: one stock row, so the part is there and the audit waits.
  EXPECT_EQ(form->Edit_SPMC->text(), "礼盒套装");
  EXPECT_EQ(form->Edit_BMMC->text(), "人民路门店");
  EXPECT_EQ(form->document().lines().rowCount(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form->btAudit);
  press(Qt::Key_9, Qt::ControlModifier);  // 203: the quantity
  ASSERT_EQ(QApplication::focusWidget(), form->Edit_SL);
  form->Edit_SL->selectAll();
  type("3");
  press(Qt::Key_Return);
  EXPECT_EQ(form->document().lines().number(0, "SL"), 6);
  EXPECT_EQ(form->grid->footerText(form->grid->columnOf("SL")), "6");
  press(Qt::Key_F12);  // 501
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result().itemCode, "0901001");
  EXPECT_EQ(form->result().componentCode, "0901002");
  EXPECT_EQ(stock("0901001").number(0, "KCSL"), 2);
  EXPECT_EQ(stock("0901002").number(0, "KCSL"), 6);
}

TEST_P(GoodsDocFormsTest, ASplitOffLeftAsItOpenedClosesUnaskedAndOneChangedAsks) {
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
            {"0901001", "0901002", "礼盒耳机", 2, 100});
  // What the window filled in from the ticket's line is no change of the cashier's.
  for (const bool emptyLine : {false, true}) {
    SCOPED_TRACE(emptyLine);
    msgs.clear();
    db::RowSet header, lines;
    header.load(db::Rows({"BMBM"}, {{"0101"}}));
    lines.load(db::Rows({"SPBM"}, {{emptyLine ? QVariant() : QVariant("0901001")}}));
    lines.setCurrentRow(0);
    std::unique_ptr<TFormKC_CLD_POS> form(TFormKC_CLD_POS::CreateForTicketLine(nullptr, header, lines));
    showActive(form.get());
    ASSERT_TRUE(form->document().isOpen());
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(msgs.texts(), QStringList());
  }
  // A quantity typed is one: No keeps the window, Yes leaves it.
  std::unique_ptr<TFormKC_CLD_POS> form = splitOffOfTheSet();
  press(Qt::Key_9, Qt::ControlModifier);  // 203: the quantity
  ASSERT_EQ(QApplication::focusWidget(), form->Edit_SL);
  form->Edit_SL->selectAll();
  type("3");
  press(Qt::Key_Return);
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  press(Qt::Key_Escape);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_TRUE(form->isVisible());
  msgs.answers = {ui::Answer::Yes};
  press(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(stored("CLD_ZB", form->document().number()).empty());
}

TEST_P(GoodsDocFormsTest, APartDeletedByCtrlDeleteLeavesTheSetsCostOnTheOthers) {
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
            {"0901001", "0901002", "礼盒耳机", 1, 60});
  db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
            {"0901001", "0901003", "礼盒充电器", 1, 40});
  std::unique_ptr<TFormKC_CLD_POS> form = splitOffOfTheSet();
  ASSERT_EQ(form->document().lines().rowCount(), 2);
  form->grid->setFocus();
  form->grid->setCurrentCell(1, form->grid->columnOf("SPMC"));
  press(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(form->document().lines().rowCount(), 1);
  EXPECT_EQ(form->document().lines().number(0, "JE"), 100);
  press(Qt::Key_F12);  // 501
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  // The value the set took out of stock is the value its remaining part put in.
  EXPECT_EQ(stock("0901001").number(0, "KCJE"), 400);
  EXPECT_EQ(stock("0901002").number(0, "KCJE"), 100);
}

TEST_P(GoodsDocFormsTest, ADefinitionMadeFromTheSplitOffFillsItsPartsAtOnce) {
  // The set has no definition yet: the window opens without parts.
  std::unique_ptr<TFormKC_CLD_POS> form = splitOffOfTheSet();
  EXPECT_EQ(msgs.texts(), QStringList{"该商品无拆零信息！"});
  ASSERT_EQ(form->document().lines().rowCount(), 0);
  struct Case {
    const char* name;
    bool save;
    int parts;  // after the editor closed
  } cases[] = {{"left without saving", false, 0}, {"saved", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};  // leave the unsaved row
    bool driven = false;
    till::test::whenShown<TFormSPSplit>([this, save = c.save, &driven](TFormSPSplit* f) {
      f->grid->setFocus();
      press(Qt::Key_Insert);
      f->grid->setCurrentCell(0, f->grid->columnOf("SPLIT_SPBM"));
      till::test::typeText("LHEJ");
      press(Qt::Key_Return);
      if (save) {
        QTest::keyClick(f, Qt::Key_S, Qt::AltModifier);  // 保存[&S]
        EXPECT_TRUE(QTest::qWaitFor([&] { return msgs.lastText() == "保存成功！"; }));
      }
      QTest::keyClick(f, Qt::Key_E, Qt::AltModifier);  // 退出[&E]
      driven = true;
    });
    QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);  // 定义[&C]
    ASSERT_TRUE(QTest::qWaitFor([&] { return driven && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(form->document().lines().rowCount(), c.parts) << msgs.texts().join("\n").toStdString();
  }
  ASSERT_EQ(form->document().lines().rowCount(), 1);
  EXPECT_EQ(form->document().lines().text(0, "SPBM"), "0901002");
  EXPECT_EQ(form->document().lines().number(0, "JE"), 100);
  EXPECT_EQ(form->grid->footerText(form->grid->columnOf("JE")), "100.00");
  QTest::keyClick(form.get(), Qt::Key_F12);  // 501: the parts just built go into stock
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  EXPECT_EQ(stock("0901002").number(0, "KCSL"), 1);
}

TEST_P(GoodsDocFormsTest, ReplenishmentOrderByKeys) {
  std::unique_ptr<TFormXS_BHD> form(TFormXS_BHD::CreateForOrder(nullptr, QString(), QString()));
  showActive(form.get());
  EXPECT_FALSE(form->document().isOpen());
  QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);  // 新增[&A]
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->document().isOpen(); }));
  press(Qt::Key_F2);  // 301: the entry box
  ASSERT_EQ(QApplication::focusWidget(), form->Edit_TM);
  type("690901001");
  press(Qt::Key_Return);
  EXPECT_EQ(form->Edit_TM->text(), "");
  type("+2");
  press(Qt::Key_Return);
  EXPECT_EQ(form->document().lines().number(0, "JE"), 600);
  EXPECT_EQ(form->grid->footerText(form->grid->columnOf("SPMC")), "合  计");
  EXPECT_EQ(form->grid->footerText(form->grid->columnOf("JE")), "600.00");
  // A code the goods do not know, typed in the grid: the cursor stays on the code cell.
  form->grid->setFocus();
  form->grid->setCurrentCell(0, form->grid->columnOf("SPMC"));
  press(Qt::Key_Insert);  // Insert adds no line here
  EXPECT_EQ(form->document().lines().rowCount(), 1);
  press(Qt::Key_Down);
  ASSERT_EQ(form->document().lines().rowCount(), 2);
  form->grid->setCurrentCell(1, form->grid->columnOf("SPBM"));
  till::test::typeText("NOSUCH");
  press(Qt::Key_Return);
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->grid->currentColumn() == form->grid->columnOf("SPBM"); }));
  EXPECT_EQ(form->grid->currentRow(), 1);
  press(Qt::Key_Escape);  // Esc does not close the order
  EXPECT_TRUE(form->isVisible());
  press(Qt::Key_F12);  // 501: saved, then audited
  EXPECT_EQ(msgs.lastText(), "审核通过成功！");
  const QString id = form->lastNumber();
  EXPECT_EQ(stored("BHD_ZB", id).text(0, "SH"), "T");
  EXPECT_EQ(stored("BHD_ZB", id).number(0, "ZJE"), 600);
  EXPECT_FALSE(form->btAudit->isEnabled());
  EXPECT_TRUE(form->btUnaudit->isEnabled());
}

// A hundred thousand characters typed (or pasted) into the entry box in one go: the box holds
// what a goods column can hold, and the search finds no goods, on both engines, instead of the
// file account set refusing a pattern that long.
TEST_P(GoodsDocFormsTest, AnOverlongEntryIsSearchedAsNoGoods) {
  std::unique_ptr<TFormXS_BHD> form(TFormXS_BHD::CreateForOrder(nullptr, QString(), QString()));
  showActive(form.get());
  QTest::keyClick(form.get(), Qt::Key_A, Qt::AltModifier);  // 新增[&A]
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->document().isOpen(); }));
  press(Qt::Key_F2);
  ASSERT_EQ(QApplication::focusWidget(), form->Edit_TM);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(100000, u'Z'));
  QApplication::sendEvent(form->Edit_TM, &typed);
  EXPECT_GT(form->Edit_TM->text().size(), 0);
  EXPECT_LE(form->Edit_TM->text().size(), 250);
  msgs.clear();
  press(Qt::Key_Return);
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
  // The order's own entry, whatever box or scanner the text came from.
  msgs.clear();
  EXPECT_TRUE(form->document().entryText(QString(100000, u'Z')));
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
}

TEST_P(GoodsDocFormsTest, SplitDefinitionByKeys) {
  std::unique_ptr<TFormSPSplit> form(TFormSPSplit::CreateForSplitGoods(nullptr, "0901001"));
  showActive(form.get());
  EXPECT_EQ(form->windowTitle(), "商品拆零定义 － 品名：礼盒套装 单位：个");
  form->grid->setFocus();
  press(Qt::Key_Insert);
  ASSERT_EQ(form->definition().rows().rowCount(), 1);
  form->grid->setCurrentCell(0, form->grid->columnOf("SPLIT_SPBM"));
  till::test::typeText("LHEJ");
  press(Qt::Key_Return);
  EXPECT_EQ(form->definition().rows().text(0, "SPMC"), "礼盒耳机");
  press(Qt::Key_Escape);  // Esc does not close the editor
  EXPECT_TRUE(form->isVisible());
  QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);  // 保存[&S]
  ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.lastText() == "保存成功！"; }));
  const db::Rows rows = db().query("select SPLIT_SPBM,SPLIT_NUM,CBBL from SP_SPLIT where SPBM=?", {"0901001"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.text(0, "SPLIT_SPBM"), "0901002");
  EXPECT_EQ(rows.number(0, "CBBL"), 100);
}

INSTANTIATE_TEST_SUITE_P(Engines, GoodsDocFormsTest, TILL_ENGINES);

}  // namespace
