// The goods pickers and goods information dialogs offscreen with real key events, on both
// engines: the goods picker's keys, tree, filter, ticks over pages, single choice and editor; the
// stock picker's columns; the list of a typed code; the histories with filter, sorting and export;
// the stock distribution with its code box; the picture window with its size, marks, files and
// camera; the snapshot dialog with and without a camera; the search among a document's lines.

#include "core/goods/CaptureForm.h"
#include "core/goods/GoodsHistoryForm.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/goods/StockByDepartmentForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/lists/CategoryTree.h"
#include "core/sheets/XlsReader.h"
#include "core/ui/DataGrid.h"
#include "tests/support/FormKeys.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

using namespace till;
using till::test::DbTest;
using namespace till::test;

namespace {

// False when the grid has no such field (columnOf gives a negative index) or when the column is
// hidden.
bool columnShown(ui::DataGrid* grid, const char* field) {
  const int c = grid->columnOf(field);
  return c >= 0 && grid->column(c).visible;
}

// Compares the whole button text, mnemonic ampersand included, and returns the first match or
// nullptr.
QPushButton* buttonNamed(QWidget* form, const QString& text) {
  for (QPushButton* b : form->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The modal dialog of type T shown next: `act` runs on it.
template <class T>
void onNextModal(std::function<void(T*)> act) {
  // The zero timer runs the action only once the event loop turns, which is inside the modal
  // dialog's own loop, so this must be called before the call that opens the dialog. The ASSERT
  // only leaves the lambda, not the test.
  QTimer::singleShot(0, [act] {
    auto* form = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    act(form);
  });
}

// A camera that hands out a picture of one colour, or none.
class FakeCamera : public CameraSource {
 public:
  explicit FakeCamera(bool present) : present_(present) {}
  bool available() const override { return present_; }
  void start() override { started = true; }
  void stop() override { started = false; }
  // Always paints a 64x48 green frame but hands back a null image when no camera is present; the
  // database test encodes this same frame to compare against what was stored.
  QImage capture() override {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    return present_ ? image : QImage();
  }
  void chooseFormat(QWidget*) override {}
  void chooseSource(QWidget*) override {}
  // Set by start and cleared by stop, so a test can see whether the dialog switched the camera on.
  bool started = false;

 private:
  bool present_;
};

// Down in the tree until the picker's category is `code` (at most 12 steps).
void downToCategory(const GoodsPickerBase& picker, const QString& code) {
  // Stops after 12 presses even when the code was not reached, so callers check the category
  // afterwards.
  for (int i = 0; i < 12 && picker.category() != code; ++i) key(Qt::Key_Down);
}

class GoodsFormsTest : public DbTest {
 protected:
  void SetUp() override {
    // A skipped engine or a failed database setup leaves nothing to prepare.
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = "admin";
    app().login.DeptCode = "0101";
    app().login.StaffCode = "0001";
    // Date ranges in the forms derive from this business date, for example the history's end date
    // of 2024-06-18 and 本月 starting on 2024-06-01.
    app().BusinessDate = QDate(2024, 6, 18);
    // The picture tests read and write goods pictures in this folder.
    QDir().mkpath(appPath() + "Picture");
  }
  void TearDown() override {
    // Removes any fake camera so it cannot reach a later test.
    setCameraFactory(nullptr);
    DbTest::TearDown();
  }
};

TEST_P(GoodsFormsTest, GoodsPickerKeysTreeFilterAndChoice) {
  QStringList list;
  // An empty list opens the picker for several choices, with the tick column XZ shown; the list
  // receives the chosen codes.
  TFormChoiceSP form(nullptr, list);
  EXPECT_EQ(form.windowTitle(), "<<商品资料>>选择");
  activate(&form);
  ASSERT_EQ(QApplication::focusWidget(), form.filterEdit());
  EXPECT_EQ(form.filterItemBox()->count(), 8);
  EXPECT_EQ(form.filterItemBox()->itemText(7), "货位编号");
  EXPECT_EQ(form.tree()->topLevelItem(0)->text(0), "商品类别");
  EXPECT_EQ(form.tree()->topLevelItem(0)->child(0)->text(0), "01.手机");
  // The demo data holds six goods, all shown under the root category.
  EXPECT_EQ(shownCodes(form.grid()).size(), 6);
  EXPECT_TRUE(form.doubleClickBox()->isChecked());
  EXPECT_FALSE(form.pasteButton()->isEnabled());
  EXPECT_TRUE(columnShown(form.grid(), "XZ"));
  EXPECT_FALSE(columnShown(form.grid(), "PPBM"));
  // F3 the tree: the node below the root lists its goods only.
  key(Qt::Key_F3);
  EXPECT_EQ(QApplication::focusWidget(), form.tree());
  key(Qt::Key_Down);
  EXPECT_EQ(form.picker().category(), "01");
  // A node's sub-categories are only read once it is chosen, so the count shows they were loaded
  // on the way down.
  EXPECT_EQ(form.tree()->currentItem()->childCount(), 2);  // its sub-categories, read when it was chosen
  downToCategory(form.picker(), "02");
  EXPECT_EQ(form.tree()->currentItem()->text(0), "02.配件");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"0201001"}));
  // Home goes back to the root, whose category "%" stands for all goods.
  key(Qt::Key_Home);
  EXPECT_EQ(form.picker().category(), "%");
  // F1 the filter: without paging every change reloads; Up and Down move the grid.
  key(Qt::Key_F1);
  typeText("sj");
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"0101001", "0201001", "0301001"}));
  // Up and Down in the filter box move the grid's current row while the focus stays in the box.
  key(Qt::Key_Down);
  EXPECT_EQ(currentCode(form.grid()), "0201001");
  EXPECT_EQ(QApplication::focusWidget(), form.filterEdit());
  key(Qt::Key_F2);
  EXPECT_EQ(QApplication::focusWidget(), form.grid()->view());
  // Enter with a text chooses the current row (nothing ticked).
  key(Qt::Key_F1);
  key(Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(list, QStringList({"0201001"}));
  // With no paging configured the picker stores a page size of 0 when it closes.
  EXPECT_EQ(app().DefaultIni->readString("FormChoiceSP", "PageSize"), "0");
}

TEST_P(GoodsFormsTest, GoodsPickerTicksOverPagesAndPlusChooses) {
  // A page size of 2 splits the six goods over three pages.
  app().DefaultIni->writeInteger("FormChoiceSP", "PageSize", 2);
  QStringList list;
  TFormChoiceSP form(nullptr, list);
  activate(&form);
  EXPECT_EQ(form.pageSizeEdit()->text(), "2");
  // The page label is waited for rather than read at once, because it may only be filled after the
  // form has been shown.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.pageLabel()->text() == "第1页 共3页 记录总数：6"; }))
      << form.pageLabel()->text().toStdString();
  EXPECT_FALSE(form.pageButton(0)->isEnabled());
  // Enter with an empty text moves on; with paging the text applies only on Enter.
  key(Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  key(Qt::Key_F1);
  // With paging, typing alone does not filter: page 1 still shows its two rows until Return.
  typeText("05");
  EXPECT_EQ(shownCodes(form.grid()).size(), 2);
  key(Qt::Key_Return);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(shownCodes(form.grid()), QStringList({"0501001"}));
  form.filterEdit()->clear();
  key(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.pageLabel()->text() == "第1页 共3页 记录总数：6"; }))
      << form.pageLabel()->text().toStdString();
  // 全选 on page 1 (its mnemonic), a tick on page 3.
  key(Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.size() == 2; }));
  form.pageButton(3)->click();
  EXPECT_EQ(form.pageLabel()->text(), "第3页 共3页 记录总数：6");
  db::RowSet& rows = form.picker().rows();
  // The tick is set through the model the way the view's check box would, on row 1 of page 3,
  // which adds 0601001.
  const QModelIndex tick = form.grid()->gridModel()->index(1, form.grid()->columnOf("XZ"));
  ASSERT_TRUE(form.grid()->gridModel()->setData(tick, Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(rows.text(1, "XZ"), "T");
  EXPECT_EQ(list, QStringList({"0101001", "0201001", "0601001"}));
  // Back on page 1, the tick set before the page change is still on its row.
  form.pageButton(0)->click();
  EXPECT_EQ(rows.text(0, "XZ"), "T");
  // "+" typed anywhere chooses: the ticks, in tick order.
  key(Qt::Key_F3);
  typeChar('+');
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(list, QStringList({"0101001", "0201001", "0601001"}));
}

TEST_P(GoodsFormsTest, SingleChoiceAndTheDoubleClickBox) {
  // A list of "" and "0" asks for a single choice: no tick column and no tick buttons.
  QStringList list{"", "0"};
  TFormChoiceSP form(nullptr, list);
  activate(&form);
  EXPECT_FALSE(columnShown(form.grid(), "XZ"));
  EXPECT_FALSE(form.tickAllButton()->isEnabled());
  EXPECT_FALSE(form.untickAllButton()->isEnabled());
  // With the box cleared a double-click edits the cell instead of choosing the row.
  form.doubleClickBox()->setChecked(false);
  doubleClick(form.grid(), 2);
  EXPECT_TRUE(form.isVisible());
  key(Qt::Key_Escape);  // closes the cell editor's form: cancelled
  EXPECT_EQ(form.result(), QDialog::Rejected);

  QStringList again{"", "0"};
  TFormChoiceSP second(nullptr, again);
  activate(&second);
  // The box is checked by default, so a double-click on row 2 chooses 0301001 and closes the form.
  doubleClick(second.grid(), 2);
  EXPECT_EQ(second.result(), QDialog::Accepted);
  EXPECT_EQ(again, QStringList({"0301001"}));
}

TEST_P(GoodsFormsTest, TheGoodsEditorInTheForm) {
  QStringList list;
  TFormChoiceSP form(nullptr, list);
  activate(&form);
  // The button is found by its full text, mnemonic included.
  buttonNamed(&form, "热键[&H]")->click();
  EXPECT_EQ(msgs.lastText(), "[F1过滤][F2明细][F3商品类别]");
  EXPECT_EQ(msgs.shown.back().title, "[热键]提示：");
  // Insert on the root is refused; on the leaf 03 a new row with the next code.
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择具体的[商品类别]！");
  key(Qt::Key_F3);
  // Category 03 is a leaf, so Insert is allowed there, unlike on the root.
  downToCategory(form.picker(), "03");
  ASSERT_EQ(form.picker().category(), "03");
  key(Qt::Key_F2);
  key(Qt::Key_Insert);
  db::RowSet& rows = form.picker().rows();
  const int row = form.grid()->currentRow();
  ASSERT_EQ(row, 1);
  // The new code follows the highest code of the category, 0301001 becoming 0301002.
  EXPECT_EQ(rows.text(row, "BM"), "0301002");
  EXPECT_EQ(rows.text(row, "SXBM"), "T");  // from the row before
  EXPECT_EQ(form.grid()->column(form.grid()->currentColumn()).fieldName, "MC");
  typeUnicode("皮套");
  key(Qt::Key_Return);
  EXPECT_EQ(rows.text(row, "MC"), "皮套");
  // The initials field JP is derived from the typed name.
  EXPECT_EQ(rows.text(row, "JP"), "PT");
  // Alt+S saves the batch.
  key(Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return msgs.lastText() == "保存成功！"; }));
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='0301002'").toString(), "皮套");
  // "+" typed inside a text cell's text is a character of it; the form stays open.
  form.grid()->setCurrentCell(row, form.grid()->columnOf("PZMC"));
  typeText("8G+256G");
  key(Qt::Key_Return);
  EXPECT_EQ(rows.text(row, "PZMC"), "8G+256G");
  EXPECT_TRUE(form.isVisible());
  // The ellipsis of the configuration cell opens the code chooser with an empty filter.
  QStringList asked;
  // The chooser is replaced so no dialog opens; it records its title, table and filter and answers
  // code 03 with the name 透明.
  form.picker().setCodeChooser([&](QString& code, QString& name, const QString& title, const QString& table,
                                   const QString& filter) {
    asked << title + "|" + table + "|" + filter;
    code = "03";
    name = "透明";
    return true;
  });
  form.grid()->setCurrentCell(row, form.grid()->columnOf("PZMC"));
  // The view is cast so its public edit can open the cell's editor; the editor with an action is
  // the one carrying the ellipsis button.
  static_cast<QAbstractItemView*>(form.grid()->view())->edit(form.grid()->view()->currentIndex());
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : form.grid()->findChildren<QLineEdit*>())
    if (e->isVisible() && !e->actions().isEmpty()) editor = e;
  ASSERT_NE(editor, nullptr);
  editor->actions().first()->trigger();
  EXPECT_EQ(asked, QStringList({"商品配置|BM_PZ|"}));
  EXPECT_EQ(rows.text(row, "PZMC"), "透明");
  EXPECT_FALSE(GridEditing(form.grid()));
  // An inactive row is drawn grey.
  rows.setValue(row, "QY_FLAG", "F");
  const QVariant fg = form.grid()->gridModel()->index(row, 1).data(Qt::ForegroundRole);
  ASSERT_TRUE(fg.canConvert<QBrush>());
  EXPECT_EQ(fg.value<QBrush>().color(), form.palette().color(QPalette::Dark));
  EXPECT_FALSE(form.grid()->gridModel()->index(0, 1).data(Qt::ForegroundRole).canConvert<QBrush>());
  // Copy the first row, paste into the new one.
  form.grid()->setCurrentCell(0, 3);
  form.copyButton()->click();
  EXPECT_TRUE(form.pasteButton()->isEnabled());
  form.grid()->setCurrentCell(row, 3);
  form.pasteButton()->click();
  EXPECT_EQ(rows.text(row, "MC"), "手机保护套");
  EXPECT_EQ(rows.text(row, "BM"), "0301002");
  // Esc with the pasted row pending asks; No stays.
  msgs.answers = {ui::Answer::No};
  key(Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  msgs.answers = {ui::Answer::Yes};
  key(Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_P(GoodsFormsTest, ThePopupMenuOpensTheGoodsInformation) {
  QStringList list;
  TFormChoiceSP form(nullptr, list);
  activate(&form);
  form.grid()->setCurrentCell(1, 1);  // 0201001
  QString caption;
  // openGoodsInfo runs each dialog modally and returns only after the queued action rejects it, so
  // each onNextModal comes before its call. Index 1 is the sales history, 2 the stock distribution
  // and 0 the purchase history.
  onNextModal<TFormCX_XSJL>([&](TFormCX_XSJL* h) {
    caption = h->windowTitle();
    h->reject();
  });
  form.openGoodsInfo(1);
  EXPECT_EQ(caption, "商品销售出库记录(部门:全部  品名:快充数据线  颜色:全部)");
  QString stockName;
  onNextModal<TFormKc006>([&](TFormKc006* k) {
    stockName = k->nameEdit()->text();
    k->reject();
  });
  form.openGoodsInfo(2);
  EXPECT_EQ(stockName, "快充数据线");
  onNextModal<TFormCX_RKJL>([&](TFormCX_RKJL* h) {
    caption = h->windowTitle();
    h->reject();
  });
  form.openGoodsInfo(0);
  EXPECT_EQ(caption, "商品采购入库记录(部门:全部  品名:快充数据线  颜色:全部)");
  // Purchase records are costs: nothing for an operator who may not see them.
  app().login.HideCost = true;
  caption.clear();
  form.openGoodsInfo(0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(caption.isEmpty());
  EXPECT_EQ(form.popupMenu()->actions().size(), 3);
  EXPECT_EQ(form.popupMenu()->actions().at(0)->text(), "采购记录(&J)");
}

TEST_P(GoodsFormsTest, StockPickerColumnsAndChoice) {
  app().login.LoginName = "zhang";
  app().login.RightsOther = "'SEE_CB'";
  app().login.RightsDept = "'0101'";
  app().login.HideCost = true;
  // The first entry is the department; "HYJ" asks for the member price column.
  QStringList list{"0101", "HYJ", "XSD"};
  QStringList shown;
  bool slShown = true, jjShown = true, pfjShown = true, hyjShown = false, editable = true;
  // ChooseStockGoods shows the picker modally, so the columns are read from inside the dialog, and
  // the double-click on row 3 ends it with 0401001.
  onNextModal<TFormChoiceSP_KC>([&](TFormChoiceSP_KC* form) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    shown = shownCodes(form->grid());
    slShown = columnShown(form->grid(), "SL");
    jjShown = columnShown(form->grid(), "JJ");
    pfjShown = columnShown(form->grid(), "PFJ");
    hyjShown = columnShown(form->grid(), "HYJ") && columnShown(form->grid(), "LSJ");
    editable = form->grid()->gridModel()->flags(form->grid()->gridModel()->index(0, form->grid()->columnOf("MC"))) &
               Qt::ItemIsEditable;
    doubleClick(form->grid(), 3);
  });
  ASSERT_TRUE(ChooseStockGoods(list));
  // Five of the six demo goods appear: 0501001 is not among them.
  EXPECT_EQ(shown, QStringList({"0101001", "0201001", "0301001", "0401001", "0601001"}));
  EXPECT_FALSE(slShown);
  EXPECT_FALSE(jjShown);
  EXPECT_FALSE(pfjShown);
  EXPECT_TRUE(hyjShown);
  EXPECT_FALSE(editable);
  EXPECT_EQ(list, QStringList({"0401001"}));
  // The administrator of the split-off document sees the quantity; Esc cancels.
  app().login.LoginName = "admin";
  app().login.HideCost = false;
  // This list gives the picker a single choice, with the tick column hidden.
  QStringList split{"0101", " ", " ", "0"};
  TFormChoiceSP_KC form(nullptr, split);
  activate(&form);
  EXPECT_TRUE(columnShown(form.grid(), "SL"));
  EXPECT_TRUE(columnShown(form.grid(), "LSJ"));
  EXPECT_FALSE(columnShown(form.grid(), "HYJ"));
  EXPECT_FALSE(columnShown(form.grid(), "XZ"));
  key(Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_P(GoodsFormsTest, TheListOfATypedGoodsCode) {
  db::RowSet rows;
  rows.open(db(), "select * from BM_SP where BM='0101001'");
  // With one row there is nothing to choose from: no dialog opens and the query keeps its row.
  EXPECT_FALSE(ShowGoodsList(rows, "HYJ"));  // one row: no list
  EXPECT_EQ(rows.rowCount(), 1);
  struct Case {
    int key;
    bool result;
    const char* code;  // the row the query stays on; nullptr: closed
  } cases[] = {{Qt::Key_Return, false, "0201001"}, {Qt::Key_Plus, false, "0201001"}, {Qt::Key_Escape, true, nullptr}};
  for (const Case& c : cases) {
    // The query is reopened for every case because the Escape case closes it.
    rows.open(db(), "select * from BM_SP where JP like '%SJ%' order by BM");
    ASSERT_EQ(rows.rowCount(), 3);
    QStringList captions;
    QString footer;
    onNextModal<TFormShowSP>([&](TFormShowSP* form) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(form));
      EXPECT_EQ(form->windowTitle(), "<<商品资料>>选择");
      for (int i = 0; i < form->grid()->columnCount(); ++i)
        if (form->grid()->column(i).visible) captions << form->grid()->column(i).caption;
      // The footer is the text of every label of the dialog put together.
      for (QLabel* l : form->findChildren<QLabel*>()) footer += l->text();
      key(Qt::Key_Down);
      if (c.key == Qt::Key_Plus)
        typeChar('+');
      else
        key(c.key);
    });
    EXPECT_EQ(ShowGoodsList(rows, "HYJ"), c.result);
    // The price column asked for and the retail price; the purchase price for who may see costs only.
    EXPECT_EQ(captions, QStringList({"商品编码", "商品名称", "配置", "产地", "属性", "单位", "零售价", "会员价"}));
    EXPECT_EQ(footer, "双击.回车或+ =>选中  Esc=>退出");
    if (c.code) {
      EXPECT_EQ(rows.text(rows.currentRow(), "BM"), c.code);
    } else {
      EXPECT_FALSE(rows.active());
    }
  }
}

TEST_P(GoodsFormsTest, HistoryFormLoadsFiltersSortsAndExports) {
  // The history holds the test's sales only, none of the demo's.
  db().exec("delete from XSD_MX");
  db().exec("delete from XSD_ZB");
  // Each document has one line for 0201001 at 29 each, so quantities 2, 5 and 1 give a total of 8
  // and an amount of 232.
  const auto doc = [&](const char* id, int day, const QString& partner, double qty) {
    db().exec("insert into XSD_ZB(ID,RQ,BMBM,BMMC,DWMC,JBRMC,SH) values(?,?,'0101','人民路门店',?,'李店长','T')",
              {id, QDateTime(QDate(2024, 5, day), QTime(15, 0)), partner});
    db().exec("insert into XSD_MX(ID,XH,SPBM,SL,DJ,JE,SE,HJ) values(?,1,'0201001',?,29,?,0,?)", {id, qty, qty * 29, qty * 29});
  };
  doc("S1", 1, "陈先生", 2);
  doc("S2", 2, "王女士", 5);
  doc("S3", 3, "陈太太", 1);
  TFormCX_XSJL form(nullptr, "%", "全部", "0201001", "快充数据线", "%", "全部");
  activate(&form);
  EXPECT_EQ(form.fromDate()->date(), QDate(2024, 1, 1));
  EXPECT_EQ(form.toDate()->date(), QDate(2024, 6, 18));
  EXPECT_EQ(form.periodBox()->currentText(), "时段选择");
  // The newest document comes first and the total row last.
  EXPECT_EQ(shownCodes(form.grid(), "ID"), QStringList({"S3", "S2", "S1", "合  计"}));
  // Decimals as the display decimals of the account set give them (quantities without any).
  EXPECT_EQ(form.grid()->cellText(3, form.grid()->columnOf("SL")), "8");
  EXPECT_EQ(form.grid()->cellText(3, form.grid()->columnOf("JE")), "232.00");
  // The filter over the customer's name; the total row goes while a text is set.
  form.filterEdit()->setFocus();
  typeUnicode("陈");
  // Only 陈先生 and 陈太太 match the filter.
  EXPECT_EQ(shownCodes(form.grid(), "ID"), QStringList({"S3", "S1"}));
  // Export and print write what the list shows: those two lines, with the total of the two.
  db::RowSet shown;
  // The rows shown are rebuilt with a new total: 2+1 is 3 pieces and 3×29 is 87.
  ShownHistory(form.rows(), form.filterEdit()->text(), shown);
  EXPECT_EQ(test::columnTexts(shown, "ID"), QStringList({"S3", "S1", "合  计"}));
  EXPECT_DOUBLE_EQ(shown.number(2, "SL"), 3);
  EXPECT_DOUBLE_EQ(shown.number(2, "HJ"), 87);
  const QString filtered = appPath() + "filtered.xlsx";
  msgs.files = {filtered};
  form.exportButton()->click();
  const XlsSheet sheet = OpenWorkbook(filtered)->sheet("Sheet1");
  ASSERT_EQ(sheet.rows.size(), 4u);  // the labels, two lines, the total
  // The columns are found by their labels in the first sheet row, not by position.
  const int idColumn = int(std::find_if(sheet.rows[0].begin(), sheet.rows[0].end(),
                                        [](const QVariant& v) { return v.toString() == "单据号码"; }) - sheet.rows[0].begin());
  const int slColumn = int(std::find_if(sheet.rows[0].begin(), sheet.rows[0].end(),
                                        [](const QVariant& v) { return v.toString() == "数量"; }) - sheet.rows[0].begin());
  QStringList exported;
  for (size_t r = 1; r < sheet.rows.size(); ++r) exported << xlsCellText(sheet.rows[r].value(idColumn));
  EXPECT_EQ(exported, QStringList({"S3", "S1", "合  计"}));
  EXPECT_EQ(xlsCellText(sheet.rows[3].value(slColumn)), "3");
  // "打印[&P]" prints the list as it stands, straight to the printer.
  const test::Printed printed = test::printedBy([&] { form.printButton()->click(); });
  EXPECT_FALSE(printed.windowShown);
  EXPECT_EQ(printed.jobs, 1);
  EXPECT_EQ(printed.pages.size(), 1u);
  // The form is activated again so the key and focus steps below reach it after printing.
  activate(&form);
  form.filterEdit()->setFocus();
  form.filterEdit()->clear();
  EXPECT_EQ(shownCodes(form.grid(), "ID").size(), 4);
  // A click on a title sorts, then the other way.
  QHeaderView* header = form.grid()->view()->horizontalHeader();
  const int sl = form.grid()->columnOf("SL");
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(sl) + 5, 5));
  // The quantities 1, 2 and 5 sort S3, S1, S2; the total row stays last in either order.
  EXPECT_EQ(shownCodes(form.grid(), "ID"), QStringList({"S3", "S1", "S2", "合  计"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(sl) + 5, 5));
  EXPECT_EQ(shownCodes(form.grid(), "ID"), QStringList({"S2", "S1", "S3", "合  计"}));
  // A period sets the dates without loading; 汇总 loads.
  form.periodBox()->setCurrentText("本月");
  EXPECT_EQ(form.fromDate()->date(), QDate(2024, 6, 1));
  EXPECT_EQ(shownCodes(form.grid(), "ID").size(), 4);
  // Alt+H reloads for June, which has no sales, leaving only a total of zeros.
  key(Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.rows().rowCount() == 1; }));
  EXPECT_EQ(shownCodes(form.grid(), "ID"), QStringList({"合  计"}));
  EXPECT_EQ(form.grid()->cellText(0, sl), "0");
  EXPECT_EQ(form.grid()->cellText(0, form.grid()->columnOf("HJ")), "0.00");
  // Export through the shared exporter.
  const QString file = appPath() + "history.xlsx";
  msgs.files = {file};
  form.exportButton()->click();
  EXPECT_TRUE(QFile::exists(file));
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.rows().active());
}

TEST_P(GoodsFormsTest, StockDistributionAndItsCodeBox) {
  // A second stock row for department 01; the footer sums the quantities of both departments
  // shown.
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('01','0201001','','',20,160,8)");
  TFormKc006 form(nullptr, "0201001");
  EXPECT_EQ(form.windowTitle(), "商品库存分布");
  activate(&form);
  EXPECT_EQ(form.nameEdit()->text(), "快充数据线");
  // The information lines are joined with carriage returns.
  EXPECT_EQ(form.infoText(), "商品配置：1米\r商品产地：东莞\r计量单位：条");
  EXPECT_EQ(shownCodes(form.grid(), "MC"), QStringList({"总部", "人民路门店"}));
  const int mc = form.grid()->columnOf("MC"), sl = form.grid()->columnOf("SL");
  EXPECT_EQ(form.grid()->footerText(mc), "合 计");
  EXPECT_EQ(form.grid()->footerText(sl), "70");
  // Initials typed and the box left: the list of the three matches, the choice loads.
  form.codeEdit()->setFocus();
  form.codeEdit()->selectAll();
  typeText("sj");
  onNextModal<TFormShowSP>([](TFormShowSP* list) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
  });
  // Return leaves the code box; the three goods whose initials match open the list, and the two
  // Downs in it pick the third, 0301001.
  key(Qt::Key_Return);
  EXPECT_EQ(form.codeEdit()->text(), "0301001");
  EXPECT_EQ(form.nameEdit()->text(), "手机保护套");
  EXPECT_EQ(shownCodes(form.grid(), "MC"), QStringList({"人民路门店"}));
  // An unknown code typed: the warning.
  activate(&form);
  form.codeEdit()->setFocus();
  form.codeEdit()->selectAll();
  typeText("zz");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  key(Qt::Key_Escape);
  // After the unknown code and Escape, the name and information are empty.
  EXPECT_TRUE(form.nameEdit()->text().isEmpty());
  EXPECT_TRUE(form.infoText().isEmpty());
}

TEST_P(GoodsFormsTest, PictureWindowSizeMarksAndFiles) {
  // The stored size is not taken as it stands: the form opens at 512x391.
  app().DefaultIni->writeInteger("FormShowPicture", "width", 300);
  app().DefaultIni->writeInteger("FormShowPicture", "height", 200);
  // FS 1 keeps pictures as files in the Picture folder; DBType follows the engine, which changes
  // the file name stored.
  app().settings.FS = 1;
  app().login.DBType = engine() == db::Engine::PostgreSQL ? 1 : 0;
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString source = appPath() + "pic.JPG";
  ASSERT_TRUE(image.save(source, "JPEG"));
  // A file named after the code and number 3 marks picture 3 as present before anything is chosen.
  ASSERT_TRUE(image.save(appPath() + "Picture/0201001-3.JPG", "JPEG"));
  {
    TFormShowPicture form(nullptr, "0201001");
    EXPECT_EQ(form.size(), QSize(512, 391));
    activate(&form);
    EXPECT_TRUE(form.numberButton(1)->isChecked());
    EXPECT_FALSE(form.showsPicture());
    EXPECT_EQ(form.pictureArea()->text(), "无图片(例)");
    EXPECT_TRUE(form.marked(3));  // the file of the default name
    EXPECT_FALSE(form.marked(1));
    // Choosing a file needs SPTZ.
    app().login.LoginName = "zhang";
    form.chooseButton()->click();
    EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[商品调整]！"));
    app().login.LoginName = "admin";
    // The recorder answers the file dialog with the source file, so Alt+C stores it as picture 1.
    msgs.files = {source};
    key(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.marked(1); }));
    EXPECT_TRUE(form.showsPicture());
    EXPECT_EQ(msgs.fileDialogs.back().filter, "JPG files (*.JPG *.jpg)");
    // Deleting asks, No preselected; Yes deletes and shows number n-1.
    form.numberButton(3)->click();
    EXPECT_TRUE(form.showsPicture());
    msgs.answers = {ui::Answer::Yes};
    form.deleteButton()->click();
    EXPECT_EQ(msgs.lastText(), "您确信要删除该图片吗?");
    EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
    EXPECT_TRUE(form.numberButton(2)->isChecked());
    EXPECT_FALSE(QFile::exists(appPath() + "Picture/0201001-3.JPG"));
    EXPECT_FALSE(form.marked(3));
    // The size on close is written back to the ini file, as the checks after the block show.
    form.resize(700, 500);
    key(Qt::Key_Escape);
  }
  EXPECT_EQ(app().DefaultIni->readInteger("FormShowPicture", "width"), 700);
  EXPECT_EQ(app().DefaultIni->readInteger("FormShowPicture", "height"), 500);
  // The PostgreSQL setting stores only the file name, the other setting the absolute path of the
  // source.
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0201001' and XH=1").toString(),
            engine() == db::Engine::PostgreSQL ? QString("pic.JPG") : QFileInfo(source).absoluteFilePath());
  // An empty code shows nothing.
  ShowGoodsPicture("");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_P(GoodsFormsTest, CameraSnapshotIntoTheDatabase) {
  FakeCamera* camera = nullptr;
  // The factory keeps a pointer to the camera it builds, so the dialog's camera can be inspected
  // from inside it.
  setCameraFactory([&] {
    auto c = std::make_unique<FakeCamera>(true);
    camera = c.get();
    return c;
  });
  // FS 0 stores the picture in the database instead of a file.
  app().settings.FS = 0;
  TFormShowPicture pictures(nullptr, "0601001");
  activate(&pictures);
  // Number 2 is selected, so the snapshot is stored as picture 2.
  pictures.numberButton(2)->click();
  bool started = false;
  QString caption;
  QByteArray shown;
  onNextModal<TFormCapture>([&](TFormCapture* form) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    caption = form->windowTitle();
    started = camera && camera->started;
    // Saving before a capture does nothing; the capture then fills the snapshot tab and writes
    // Capture.bmp.
    form->saveButton()->click();  // nothing to save yet
    form->captureButton()->click();
    EXPECT_TRUE(form->hasSnapshot());
    EXPECT_EQ(form->tabs()->currentIndex(), 1);
    EXPECT_TRUE(QFile::exists(appPath() + "Capture.bmp"));
    form->stretchBox()->setChecked(true);
    // The picture shown is the JPEG that is saved, encoded once.
    shown = form->snapshotJpeg();
    EXPECT_EQ(form->snapshot(), QImage::fromData(shown, "JPEG"));
    form->saveButton()->click();
    EXPECT_TRUE(pictures.pictures().hasPicture(2));
    QTest::keyClick(form, Qt::Key_Escape);
    if (form->isVisible()) form->reject();
  });
  pictures.captureButton()->click();
  EXPECT_EQ(caption, "拍照(为了确保视频与照片一致，建议点击[视频格式]按钮，将图像分辨率设为640x480)");
  EXPECT_TRUE(started);
  EXPECT_TRUE(pictures.showsPicture());
  EXPECT_TRUE(pictures.marked(2));
  // The stretch box's state is kept in the Public section once the dialog closes.
  EXPECT_TRUE(app().DefaultIni->readBool("Public", "Capture_Stretch", false));
  const QByteArray stored = db().scalar("select PIC from SP_PIC where SPBM='0601001' and XH=2").toByteArray();
  // FF D8 is the start marker of a JPEG.
  EXPECT_TRUE(stored.startsWith("\xFF\xD8"));
  EXPECT_EQ(stored, shown);
  // The stored bytes equal the fake frame encoded once at quality 75, so nothing was decoded and
  // encoded again in between.
  EXPECT_EQ(stored, EncodeJpeg(FakeCamera(true).capture(), 75));  // the camera's frame, encoded once
  EXPECT_GT(qGreen(QImage::fromData(stored, "JPEG").pixel(3, 3)), 200);
}

TEST_P(GoodsFormsTest, WithoutACameraTheDialogSaysSo) {
  // The factory yields a camera that reports itself absent and captures a null image.
  setCameraFactory([] { return std::make_unique<FakeCamera>(false); });
  app().settings.FS = 1;
  GoodsPictures pictures("0601001", 1);
  pictures.open();
  pictures.show(1);
  TFormCapture form(nullptr, pictures);
  activate(&form);
  EXPECT_EQ(form.videoArea()->text(), "没有找到摄像头");
  form.captureButton()->click();
  EXPECT_EQ(msgs.lastText(), "拍照片失败");
  EXPECT_FALSE(form.hasSnapshot());
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}

TEST_P(GoodsFormsTest, CameraSnapshotAsAFile) {
  setCameraFactory([] { return std::make_unique<FakeCamera>(true); });
  app().settings.FS = 1;
  // With file storage and this DBType the table keeps only the file name.
  app().login.DBType = 1;
  GoodsPictures pictures("0601001", 1);
  pictures.open();
  pictures.show(4);
  TFormCapture form(nullptr, pictures);
  activate(&form);
  form.captureButton()->click();
  ASSERT_TRUE(form.hasSnapshot());
  const QString file = appPath() + "Picture/0601001-4.JPG";
  msgs.files = {file};
  form.saveButton()->click();
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  EXPECT_EQ(msgs.fileDialogs[0].title, "保存照片");
  EXPECT_TRUE(msgs.fileDialogs[0].save);
  // The suggested name is built from the goods code and the picture number 4, in the Picture
  // folder.
  EXPECT_EQ(msgs.fileDialogs[0].fileName, "0601001-4.JPG");
  EXPECT_EQ(QDir(msgs.fileDialogs[0].directory).absolutePath(), QDir(appPath() + "Picture").absolutePath());
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), form.snapshotJpeg());
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0601001' and XH=4").toString(), "0601001-4.JPG");
  EXPECT_TRUE(form.isVisible());  // the dialog stays open
}

TEST_P(GoodsFormsTest, SearchAmongTheDocumentsLines) {
  db::RowSet lines;
  // 0201001 stands on rows 1 and 4 of the five lines.
  lines.load(db::Rows({"XH", "SPBM"}, {{1, "0101001"}, {2, "0201001"}, {3, "0301001"}, {4, "0101001"}, {5, "0201001"}}));
  TFormSearchSP form(nullptr, lines);
  EXPECT_EQ(form.windowTitle(), "搜索商品");
  activate(&form);
  // Searching before a goods is chosen only shows the message and puts the focus in the code box.
  form.searchButton()->click();
  EXPECT_EQ(msgs.lastText(), "请先选择商品！");
  EXPECT_EQ(QApplication::focusWidget(), form.codeEdit());
  typeText("0201001");
  key(Qt::Key_Return);  // leaves the box: the goods is looked up
  EXPECT_EQ(form.nameEdit()->text(), "快充数据线");
  EXPECT_EQ(form.searchButton()->text(), "从开始处搜索[&S]");
  form.searchButton()->click();
  EXPECT_EQ(lines.currentRow(), 1);
  EXPECT_EQ(form.searchButton()->text(), "搜索下一处[&N]");
  form.searchButton()->click();
  EXPECT_EQ(lines.currentRow(), 4);
  msgs.answers = {ui::Answer::Yes};
  // Past the last match the search asks; Yes starts again from the top and finds row 1.
  form.searchButton()->click();
  EXPECT_EQ(msgs.lastText(), "已到结尾，没有搜索到该商品。是否从开始处搜索？");
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  EXPECT_EQ(lines.currentRow(), 1);
  // F1 back to the box; a code on no line.
  key(Qt::Key_F1);
  EXPECT_EQ(QApplication::focusWidget(), form.codeEdit());
  typeText("0501001");
  EXPECT_TRUE(form.nameEdit()->text().isEmpty());
  key(Qt::Key_Return);
  form.searchButton()->click();
  EXPECT_EQ(msgs.lastText(), "没有搜索到该商品！");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Information);
  EXPECT_TRUE(form.codeEdit()->text().isEmpty());
  // The failed search clears the code box and leaves the current row on the last line, row 4.
  EXPECT_EQ(lines.currentRow(), 4);
  // An unknown code.
  form.codeEdit()->setFocus();
  typeText("zz");
  key(Qt::Key_Return);
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
  EXPECT_TRUE(form.codeEdit()->text().isEmpty());
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}

// Each parameterised test runs once for every engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, GoodsFormsTest, TILL_ENGINES);

}  // namespace
