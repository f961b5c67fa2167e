// The goods pickers without widgets, on both engines: the caller's arguments, the rows per
// category, filter and supplier, the page size rules and the pages, ticks across pages and their
// order, single choice; the goods editor (new rows under a leaf category with the next free code
// and the remembered values, typed codes, barcodes, names, prices, kinds and the code-table
// lookups, required columns, the right SPTZ, one transaction, a change of another till, deleting a
// code in use, copying a row, the question before a page changes); the stock picker's statement
// (inner or left join, stock above zero, the department) and its pages; the list of a typed code.

#include "core/goods/GoodsPicker.h"
#include "core/rules/Codes.h"
#include "tests/support/TestDb.h"

#include <QWidget>

using namespace till;
using till::test::DbTest;

namespace {

class ChoiceSPTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().login.DeptCode = "0101";
    app().login.StaffCode = "0001";
    app().login.LoginName = "admin";
  }
  void asCashier(const QString& rights) {
    app().login.LoginName = "zhang";
    app().login.RightsOther = rights;
    app().login.RightsDept = "'0101'";
  }
  void addGoods(const QString& code, const QString& lb, const QString& name, const QString& active = "T",
                const QString& supplier = {}) {
    db().exec("insert into BM_SP(BM,MC,LB,SXBM,SXMC,QY_FLAG,GHSBM,JP) values(?,?,?,'P','配件',?,?,'')",
              {code, name, lb, active, supplier});
  }
  // A code chooser that records its calls and answers from a script.
  struct Chooser {
    struct Call {
      QString title, table, filter;
    };
    std::vector<Call> calls;
    bool answer = true;
    QString code, name;
    GoodsPicker::CodeChooser fn() {
      return [this](QString& c, QString& n, const QString& title, const QString& table, const QString& filter) {
        calls.push_back({title, table, filter});
        if (!answer) return false;
        c = code;
        n = name;
        return true;
      };
    }
  };
  QWidget window_;
};

TEST_P(ChoiceSPTest, TheCallersListCarriesTheArgumentsAndIsCleared) {
  struct Case {
    QStringList list;
    QString supplier;
    bool single;
  } cases[] = {{{}, "", false}, {{"", "0"}, "", true}, {{"0003"}, "0003", false}, {{"0003", "1"}, "0003", false}};
  for (const Case& c : cases) {
    QStringList list = c.list;
    GoodsPicker p(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(p.supplier(), c.supplier);
    EXPECT_EQ(p.single(), c.single) << c.list.join(",").toStdString();
  }
  struct StockCase {
    QStringList list;
    QString dept, price, kind;
    bool single;
  } stock[] = {{{"0101", "HYJ", "XSD"}, "0101", "HYJ", "XSD", false},
               {{"0101", "CBJJ", " ", "0"}, "0101", "LSJ", "", true},
               {{"0101", " "}, "0101", "", "", false}};
  for (const StockCase& c : stock) {
    QStringList list = c.list;
    StockGoodsPicker p(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(p.dept(), c.dept);
    EXPECT_EQ(p.priceColumn(), c.price);
    EXPECT_EQ(p.docKind(), c.kind);
    EXPECT_EQ(p.single(), c.single);
  }
}

TEST_P(ChoiceSPTest, RowsOfACategoryFilterAndSupplier) {
  addGoods("0201002", "0201", "旧数据线", "F");
  addGoods("0201003", "0201", "原装数据线", "T", "0003");
  QStringList list;
  GoodsPicker p(list);
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0101001", "0201001", "0201003", "0301001", "0401001", "0501001", "0601001"}));
  p.setCategory("02", "02.配件");
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0201001", "0201003"}));  // the inactive one never shows
  p.setCategory("%", "商品类别");
  struct Filter {
    const char* item;
    const char* text;
    QStringList shown;
  } filters[] = {{"名称", "数据线", {"0201001", "0201003"}},
                 {"简拼", "sj", {"0101001", "0201001", "0301001"}},
                 {"条码", "0000000062", {"0601001"}},
                 {"全部", "深圳", {"0101001"}},
                 {"编码", "05", {"0501001"}},
                 {"配置", "%G%", {"0101001"}}};
  for (const Filter& f : filters) {
    p.setFilter(f.item, f.text);
    p.loadPage();
    EXPECT_EQ(test::columnTexts(p.rows()), f.shown) << f.item << " " << f.text;
  }
  // The supplier narrows the list only with LIMIT_GHS.
  p.setFilter("全部", "");
  QStringList withSupplier{"0003"};
  GoodsPicker s(withSupplier);
  s.setCategory("02", "02.配件");
  s.loadPage();
  EXPECT_EQ(test::columnTexts(s.rows()), QStringList({"0201001", "0201003"}));
  app().settings.LIMIT_GHS = true;
  s.loadPage();
  EXPECT_EQ(test::columnTexts(s.rows()), QStringList({"0201003"}));
}

TEST_P(ChoiceSPTest, PageSizeRulesAndPages) {
  struct Case {
    const char* stored;  // nullptr: no key
    bool force;
    int limit;
    int expected;
  } cases[] = {{nullptr, false, 50, 0}, {"0", true, 50, 50}, {"200", true, 50, 50}, {"20", true, 50, 20}, {"30", false, 10, 30}};
  for (const Case& c : cases) {
    for (const char* section : {"FormChoiceSP", "FormChoiceSP_KC"}) {
      app().DefaultIni->deleteKey(section, "PageSize");
      if (c.stored) app().DefaultIni->writeString(section, "PageSize", c.stored);
    }
    app().settings.ForcePage = c.force;
    app().settings.PageSize2 = c.limit;
    QStringList a, b{"0101"};
    EXPECT_EQ(GoodsPicker(a).pageSize(), c.expected) << (c.stored ? c.stored : "-");
    EXPECT_EQ(StockGoodsPicker(b).pageSize(), c.expected) << (c.stored ? c.stored : "-");
  }
  app().settings.ForcePage = false;
  {
    db::Database::Transaction tx(db());
    for (int i = 2; i <= 24; ++i) addGoods(QString("06010%1").arg(i, 2, 10, QChar('0')), "06", QString("音箱%1").arg(i));
    tx.commit();
  }
  QStringList list;
  GoodsPicker p(list);
  p.setPageSize(10);
  p.setCategory("06", "06.其它");
  p.loadPage();
  EXPECT_EQ(p.pages(), 3);
  EXPECT_EQ(p.records(), 24);
  p.setPage(3);
  p.loadPage();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0601021", "0601022", "0601023", "0601024"}));
  p.setPage(2);
  p.loadPage();
  EXPECT_EQ(p.rows().text(0, "BM"), "0601011");
  // A category without goods: page 1 of 0 pages, 0 records.
  p.setCategory("0202", "0202.充电器");
  p.loadPage();
  EXPECT_EQ(p.rows().rowCount(), 0);
  EXPECT_EQ(p.page(), 1);
  EXPECT_EQ(p.pages(), 0);
  EXPECT_EQ(p.records(), 0);
  p.writePageSize();
  EXPECT_EQ(app().DefaultIni->readInteger("FormChoiceSP", "PageSize"), 10);
}

TEST_P(ChoiceSPTest, TicksSurvivePagesAndComeBackInTickOrder) {
  QStringList list;
  GoodsPicker p(list);
  p.setPageSize(2);
  p.loadPage();  // 0101001, 0201001
  p.toggleTick(1);
  EXPECT_EQ(p.rows().text(1, "XZ"), "T");
  p.setPage(3);
  p.loadPage();  // 0501001, 0601001
  p.rows().setValue(1, "XZ", "T");  // a click in the tick column
  p.toggleTick(0);
  p.setPage(1);
  p.loadPage();
  EXPECT_EQ(p.rows().text(1, "XZ"), "T");
  EXPECT_EQ(p.rows().text(0, "XZ"), "F");
  EXPECT_EQ(list, QStringList({"0201001", "0601001", "0501001"}));
  // Choosing with ticks returns the ticks, not the current row.
  EXPECT_TRUE(p.choose(0));
  EXPECT_EQ(list, QStringList({"0201001", "0601001", "0501001"}));
  // 全撤 removes the page's codes; 全选 appends those of the page not yet ticked, in row order.
  p.untickAll();
  EXPECT_EQ(list, QStringList({"0601001", "0501001"}));
  p.toggleTick(1);
  p.tickAll();
  EXPECT_EQ(list, QStringList({"0601001", "0501001", "0201001", "0101001"}));
  EXPECT_EQ(p.rows().currentRow(), 0);
  // Unticking removes.
  p.rows().setValue(0, "XZ", "F");
  EXPECT_EQ(list, QStringList({"0601001", "0501001", "0201001"}));
  // Nothing ticked: the current row.
  list.clear();
  p.loadPage();
  EXPECT_TRUE(p.choose(1));
  EXPECT_EQ(list, QStringList({"0201001"}));
  list.clear();
  EXPECT_FALSE(p.choose(-1));
}

TEST_P(ChoiceSPTest, SingleChoiceNeverGivesMoreThanOneCode) {
  QStringList list{"", "0"};
  GoodsPicker p(list);
  ASSERT_TRUE(p.single());
  p.loadPage();
  p.toggleTick(0);
  p.tickAll();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_FALSE(p.rows().field("XZ").visible);
  EXPECT_TRUE(p.choose(2));
  EXPECT_TRUE(p.choose(3));
  EXPECT_EQ(list, QStringList({"0401001"}));
}

// ---------------------------------------------------------------- the editor

TEST_P(ChoiceSPTest, NewRowsNeedALeafCategoryAndTakeTheNextCode) {
  QStringList list;
  GoodsPicker p(list);
  p.setWindow(&window_);
  p.prepareFields();
  p.loadPage();
  EXPECT_EQ(p.insertRow(), -1);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择具体的[商品类别]！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  p.setCategory("01", "01.手机");
  p.loadPage();
  EXPECT_EQ(p.insertRow(), -1);
  EXPECT_EQ(msgs.lastText(), "请先在左侧窗口中选择[01.手机]的最下一级类别！");

  // An empty leaf: category + "0001"; the values of the row current last (here the kind of the start).
  p.setCategory("0202", "0202.充电器");
  p.loadPage();
  int row = p.insertRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(p.rows().text(row, "BM"), "02020001");
  EXPECT_EQ(p.rows().text(row, "LB"), "0202");
  EXPECT_EQ(p.rows().text(row, "SXBM"), "S");
  EXPECT_EQ(p.rows().text(row, "SXMC"), "手机");
  EXPECT_EQ(p.rows().text(row, "ZP_FLAG"), "F");
  for (const char* f : {"DZ_FLAG", "JF_FLAG", "QY_FLAG"}) EXPECT_EQ(p.rows().text(row, f), "T") << f;
  // The next one follows the row before it.
  EXPECT_EQ(p.rows().text(p.insertRow(), "BM"), "02020002");

  // The largest code ...0099 gives ...0100; the new row takes the last row's values.
  db().exec("insert into BM_SP(BM,MC,LB,PZMC,CDMC,PPBM,PPMC,SXBM,SXMC,JLDW,QY_FLAG) "
            "values('06010099','音箱','0601','黑','东莞','03','蓝鲸','Q','其它','个','T')");
  db().exec("insert into BM_SPLB(BM,MC,FL,QY_FLAG) values('0601','音箱','06','T')");
  p.setCategory("0601", "0601.音箱");
  msgs.answers = {ui::Answer::No};  // the two new rows are not saved
  p.LoadGoodsPage();
  row = p.insertRow();
  EXPECT_EQ(p.rows().text(row, "BM"), "06010100");
  EXPECT_EQ(p.rows().text(row, "PZMC"), "黑");
  EXPECT_EQ(p.rows().text(row, "CDMC"), "东莞");
  EXPECT_EQ(p.rows().text(row, "PPBM"), "03");
  EXPECT_EQ(p.rows().text(row, "PPMC"), "蓝鲸");
  EXPECT_EQ(p.rows().text(row, "SXBM"), "Q");
  EXPECT_EQ(p.rows().text(row, "JLDW"), "个");
}

TEST_P(ChoiceSPTest, TypedCodeBarcodeNamePriceAndKind) {
  QStringList list;
  GoodsPicker p(list);
  p.setWindow(&window_);
  p.prepareFields();
  p.setCategory("0202", "0202.充电器");
  p.loadPage();
  const int row = p.insertRow();
  db::RowSet& rs = p.rows();
  // Code: empty is ignored, one in the table refused.
  rs.setText(row, "BM", "");
  EXPECT_EQ(rs.text(row, "BM"), "02020001");
  rs.setText(row, "BM", "0101001");
  EXPECT_EQ(msgs.lastText(), "该编码已存在!");
  EXPECT_EQ(rs.text(row, "BM"), "02020001");
  rs.setText(row, "BM", "02029999");
  EXPECT_EQ(rs.text(row, "BM"), "02029999");
  // Name: the initials; purchase price: the tracking price.
  rs.setText(row, "MC", "快充充电器");
  EXPECT_EQ(rs.text(row, "JP"), "KCCDQ");
  rs.setText(row, "JJ", "12.5");
  EXPECT_DOUBLE_EQ(rs.number(row, "GZJ"), 12.5);
  // A number that does not fit is refused by the number check.
  msgs.clear();
  rs.setText(row, "LSJ", "abc");
  EXPECT_FALSE(msgs.shown.empty());
  EXPECT_TRUE(rs.value(row, "LSJ").isNull() || rs.number(row, "LSJ") == 0);
  // A tax rate of -100 or below is refused: a price with tax would be 0 whatever the price.
  rs.setText(row, "RT", "13");
  msgs.clear();
  rs.setText(row, "RT", "-100");
  EXPECT_EQ(msgs.texts(), QStringList{"[" + rs.field("RT").title() + "]的值[-100]超出允许范围！"});
  EXPECT_DOUBLE_EQ(rs.number(row, "RT"), 13);
  // Barcode: empty empties; one of another goods item asks, No keeps it out.
  rs.setText(row, "TM", "6900000000099");
  EXPECT_EQ(rs.text(row, "TM"), "6900000000099");
  rs.setText(row, "TM", "");
  EXPECT_EQ(rs.text(row, "TM"), "");
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  rs.setText(row, "TM", "6900000000017");
  EXPECT_EQ(rs.text(row, "TM"), "");
  EXPECT_EQ(msgs.shown.size(), 1u);
  // Kind: a name, a letter in any case, anything else refused.
  struct Kind {
    const char* typed;
    const char* letter;
    const char* name;
  } kinds[] = {{"配件", "P", "配件"}, {"k", "K", "卡号"}, {"Q", "Q", "其它"}, {"手机", "S", "手机"}, {"x", "S", "手机"}, {"", "S", "手机"}};
  for (const Kind& k : kinds) {
    msgs.clear();
    rs.setText(row, "SXMC", k.typed);
    EXPECT_EQ(rs.text(row, "SXBM"), k.letter) << k.typed;
    EXPECT_EQ(rs.text(row, "SXMC"), k.name) << k.typed;
  }
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.lastText(),
            "请输入[S.P.T.K,F,Q]六个字母之中的一个！\r[S]代表[手机]；[P]代表[配件]；[T]代表[机套]；\r"
            "[K]代表[卡号]；[F]代表[费用]；[Q]代表[其它]");
  EXPECT_EQ(msgs.shown.back().title, "输入提示：");
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Information);
}

TEST_P(ChoiceSPTest, ConfigurationOriginBrandAndUnitLookups) {
  db().exec("insert into BM_PP(BM,MC,JP,QY_FLAG) values('04','星辰配件','XCPJ','T')");
  QStringList list;
  GoodsPicker p(list);
  Chooser chooser;
  p.setCodeChooser(chooser.fn());
  p.prepareFields();
  p.setCategory("0202", "0202.充电器");
  p.loadPage();
  const int row = p.insertRow();
  db::RowSet& rs = p.rows();
  struct Case {
    const char* field;
    const char* typed;
    bool answer;                // the chooser's answer when it is asked
    const char* chosenName;     // what the chooser gives
    const char* expected;       // the cell afterwards
    const char* expectedBrand;  // PPBM afterwards (brand only)
    const char* askedTable;     // nullptr: the chooser is not asked
  } cases[] = {
      {"PZMC", "8g+", true, "", "8G+256G", nullptr, nullptr},        // one row: its name
      {"PZMC", "G", true, "12G+512G", "12G+512G", nullptr, "BM_PZ"},  // two rows: the chooser
      {"PZMC", "G", false, "", "12G+512G", nullptr, "BM_PZ"},         // cancelled: unchanged
      {"PZMC", "定制版", true, "", "定制版", nullptr, nullptr},       // no row: the text
      {"PZMC", "", true, "", "", nullptr, nullptr},                  // empty: emptied
      {"CDMC", "sz", true, "", "深圳", nullptr, nullptr},
      {"CDMC", "火星", true, "", "火星", nullptr, nullptr},
      {"PPMC", "蓝鲸", true, "", "蓝鲸", "03", nullptr},
      {"PPMC", "星辰", true, "星辰配件", "星辰配件", "04", "BM_PP"},  // two rows
      {"PPMC", "无名", false, "", "星辰配件", "04", "BM_PP"},         // no row: the chooser, cancelled
      {"PPMC", "", true, "", "", "", nullptr},
      {"JLDW", "台", true, "", "台", nullptr, nullptr},
      {"JLDW", "箱", true, "条", "条", nullptr, "BM_JLDW"},  // no unit row: the chooser
      {"JLDW", "", true, "", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    chooser.calls.clear();
    chooser.answer = c.answer;
    chooser.name = c.chosenName;
    chooser.code = QString(c.expectedBrand ? c.expectedBrand : "");
    rs.setText(row, c.field, c.typed);
    EXPECT_EQ(rs.text(row, c.field), c.expected) << c.field << " " << c.typed;
    if (c.expectedBrand) {
      EXPECT_EQ(rs.text(row, "PPBM"), c.expectedBrand) << c.typed;
    }
    if (c.askedTable) {
      ASSERT_EQ(chooser.calls.size(), 1u) << c.field << " " << c.typed;
      EXPECT_EQ(chooser.calls[0].table, c.askedTable);
      EXPECT_EQ(chooser.calls[0].filter, c.typed);
    } else {
      EXPECT_TRUE(chooser.calls.empty()) << c.field << " " << c.typed;
    }
  }
  // The ellipsis: the chooser with an empty filter and the caption of the cell.
  chooser.calls.clear();
  chooser.answer = true;
  chooser.code = "02";
  chooser.name = "快充";
  EXPECT_TRUE(p.pickCode(row, "PPMC"));
  ASSERT_EQ(chooser.calls.size(), 1u);
  EXPECT_EQ(chooser.calls[0].title, "商品品牌");
  EXPECT_EQ(chooser.calls[0].filter, "");
  EXPECT_EQ(rs.text(row, "PPBM"), "02");
  EXPECT_EQ(rs.text(row, "PPMC"), "快充");
  EXPECT_FALSE(p.pickCode(row, "MC"));
}

TEST_P(ChoiceSPTest, SaveNeedsTheRightAndEveryRowsCodeCategoryAndKind) {
  QStringList list;
  GoodsPicker p(list);
  p.setWindow(&window_);
  p.prepareFields();
  p.setCategory("0202", "0202.充电器");
  p.loadPage();
  int row = p.insertRow();
  p.rows().setText(row, "MC", "充电头");
  // Without SPTZ nothing is saved.
  asCashier("'SEE_CB'");
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[商品调整]！"));
  app().login.LoginName = "admin";
  // Missing fields: the code before the category before the kind.
  struct Case {
    QStringList emptied;
    const char* named;
  } cases[] = {{{"BM", "LB", "SXBM"}, "商品编码"}, {{"LB", "SXBM"}, "商品类别"}, {{"SXBM"}, "商品属性"}};
  for (const Case& c : cases) {
    p.rows().setValue(row, "BM", "02020001");
    p.rows().setValue(row, "LB", "0202");
    p.rows().setValue(row, "SXBM", "P");
    for (const QString& f : c.emptied) p.rows().setValue(row, f, QString());
    EXPECT_FALSE(p.save());
    EXPECT_EQ(msgs.lastText(), QString("当前行的[%1]还没有填呢！").arg(c.named));
    EXPECT_EQ(p.failedRow(), row);
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_SP where LB='0202'").toInt(), 0);
  p.rows().setValue(row, "BM", "02020001");
  p.rows().setValue(row, "LB", "0202");
  p.rows().setValue(row, "SXBM", "P");
  EXPECT_TRUE(p.save());
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='02020001'").toString(), "充电头");
  EXPECT_EQ(db().scalar("select JP from BM_SP where BM='02020001'").toString(), "CDT");
  EXPECT_FALSE(p.rows().hasPendingChanges());

  // A code another till took meanwhile: the save fails whole and the edits stay.
  row = p.insertRow();
  EXPECT_EQ(p.rows().text(row, "BM"), "02020002");
  p.rows().setText(0, "MC", "充电头二代");
  auto other = testDb().connect();
  other->exec("insert into BM_SP(BM,MC,LB,SXBM,QY_FLAG) values('02020002','别家','0202','P','T')");
  EXPECT_FALSE(p.save());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(p.rows().hasPendingChanges());
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='02020001'").toString(), "充电头");
}

TEST_P(ChoiceSPTest, TwoTillsEditingOneGoodsItem) {
  QStringList list;
  GoodsPicker p(list);
  p.setWindow(&window_);
  p.prepareFields();
  p.setCategory("02", "02.配件");
  p.loadPage();
  ASSERT_EQ(p.rows().text(0, "BM"), "0201001");
  // Another till changes the retail price; this one the name: both survive.
  auto other = testDb().connect();
  other->exec("update BM_SP set LSJ=31 where BM='0201001'");
  p.rows().setText(0, "MC", "快充数据线2米");
  ASSERT_TRUE(p.save(true));
  EXPECT_DOUBLE_EQ(db().scalar("select LSJ from BM_SP where BM='0201001'").toDouble(), 31);
  EXPECT_EQ(db().scalar("select MC from BM_SP where BM='0201001'").toString(), "快充数据线2米");
  // Both change the price: the later save is refused and keeps its edit.
  p.rows().setText(0, "LSJ", "35");
  other->exec("update BM_SP set LSJ=33 where BM='0201001'");
  EXPECT_FALSE(p.save(true));
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因："));
  EXPECT_DOUBLE_EQ(db().scalar("select LSJ from BM_SP where BM='0201001'").toDouble(), 33);
  EXPECT_TRUE(p.rows().hasPendingChanges());
}

TEST_P(ChoiceSPTest, DeleteCopyPasteInitialsAndLeavingThePage) {
  db().exec("insert into XSD_MX(ID,XH,SPBM,SL) values('X1',1,'0201001',1)");
  addGoods("0201002", "02", "旧线");
  db().exec("update BM_SPLB set QY_FLAG='F' where FL='02'");  // 02 becomes a leaf
  QStringList list;
  GoodsPicker p(list);
  p.setWindow(&window_);
  p.prepareFields();
  p.setCategory("02", "02.配件");
  p.loadPage();
  ASSERT_EQ(test::columnTexts(p.rows()), QStringList({"0201001", "0201002"}));
  // A code documents use stays.
  EXPECT_FALSE(p.deleteRow(0));
  EXPECT_TRUE(msgs.lastText().startsWith("该[商品]在[")) << msgs.lastText().toStdString();
  EXPECT_TRUE(p.deleteRow(1));
  EXPECT_TRUE(p.save(true));
  EXPECT_TRUE(db().scalar("select BM from BM_SP where BM='0201002'").isNull());

  // Copy and paste: everything but the code; the name and price rules apply.
  p.rows().setValue(0, "JJ", 9);
  p.copyRow(0);
  EXPECT_TRUE(p.canPaste());
  const int row = p.insertRow();
  p.pasteRow(row);
  EXPECT_EQ(p.rows().text(row, "BM"), "0201002");
  EXPECT_EQ(p.rows().text(row, "MC"), "快充数据线");
  EXPECT_EQ(p.rows().text(row, "JP"), "KCSJX");
  EXPECT_DOUBLE_EQ(p.rows().number(row, "GZJ"), 9);
  EXPECT_EQ(p.rows().text(row, "TM"), "6900000000024");

  // Leaving the page: No drops the edits, a failed save keeps the list and the edits.
  p.rows().setValue(row, "SXBM", QString());
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(p.LoadGoodsPage());
  EXPECT_EQ(msgs.texts().at(msgs.texts().size() - 2), "数据没有保存，现在保存吗？");
  EXPECT_EQ(msgs.lastText(), "当前行的[商品属性]还没有填呢！");
  EXPECT_EQ(p.rows().rowCount(), 2);
  // Closing asks; No keeps the picker.
  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(p.canClose());
  EXPECT_EQ(msgs.lastText(), "数据还没有保存，您确信要退出吗？");
  msgs.answers = {ui::Answer::No};
  EXPECT_TRUE(p.LoadGoodsPage());
  EXPECT_EQ(p.rows().rowCount(), 1);
  EXPECT_TRUE(p.canClose());

  // The initials again need the right too.
  asCashier("");
  EXPECT_FALSE(p.regenerateInitials());
  EXPECT_TRUE(msgs.lastText().startsWith("对不起，您没有[商品调整]！"));
}

// ---------------------------------------------------------------- the stock picker

TEST_P(ChoiceSPTest, StockPickerListsTheDepartmentsStock) {
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0101','0501001','','',0,0,0)");
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('0102','0201001','','',-2,0,0)");
  struct Case {
    const char* dept;
    const char* kind;
    bool negative;
    QStringList listed;
  } cases[] = {
      {"0101", "XSD", false, {"0101001", "0201001", "0301001", "0401001", "0601001"}},
      {"0102", "XSD", false, {}},
      {"0102", "XDD", false, {"0101001", "0201001", "0301001", "0401001", "0501001", "0601001"}},
      {"0102", "XSD", true, {"0101001", "0201001", "0301001", "0401001", "0501001", "0601001"}},
      {"01", "", false, {}},
  };
  for (const Case& c : cases) {
    app().settings.ALLOW_FKC = c.negative;
    QStringList list{c.dept, "LSJ", c.kind};
    StockGoodsPicker p(list);
    p.ShowGoodsInfo();
    EXPECT_EQ(test::columnTexts(p.rows()), c.listed) << c.dept << " " << c.kind << " " << c.negative;
  }
  app().settings.ALLOW_FKC = false;
  QStringList list{"0101", "HYJ", "XSD"};
  StockGoodsPicker p(list);
  p.ShowGoodsInfo();
  EXPECT_DOUBLE_EQ(p.rows().number(0, "SL"), 3);  // three handsets by serial number
  EXPECT_DOUBLE_EQ(p.rows().number(1, "SL"), 50);
  // With negative stock, goods without a stock row show no quantity; a negative one shows.
  app().settings.ALLOW_FKC = true;
  QStringList list2{"0102", "LSJ", "XSD"};
  StockGoodsPicker n(list2);
  n.ShowGoodsInfo();
  EXPECT_TRUE(n.rows().value(0, "SL").isNull());
  EXPECT_DOUBLE_EQ(n.rows().number(1, "SL"), -2);
  // A filter on the goods alias.
  app().settings.ALLOW_FKC = false;
  p.setFilter("名称", "手机");
  p.ShowGoodsInfo();
  EXPECT_EQ(test::columnTexts(p.rows()), QStringList({"0101001", "0301001"}));
}

TEST_P(ChoiceSPTest, StockPickerPagesAndColumns) {
  QStringList list{"0101", "P2", "XSD"};
  StockGoodsPicker p(list);
  p.setPageSize(2);
  const QStringList pages[] = {{"0101001", "0201001"}, {"0301001", "0401001"}, {"0601001"}, {}};
  for (int page = 1; page <= 4; ++page) {
    p.setPage(page);
    p.ShowGoodsInfo();
    EXPECT_EQ(test::columnTexts(p.rows()), pages[page - 1]) << page;
    EXPECT_EQ(p.records(), page <= 3 ? 5 : 0);
    EXPECT_EQ(p.pages(), page <= 3 ? 3 : 0);
  }
  // Ticks on two pages.
  p.setPage(1);
  p.ShowGoodsInfo();
  p.toggleTick(1);
  p.setPage(3);
  p.ShowGoodsInfo();
  p.toggleTick(0);
  EXPECT_TRUE(p.choose(0));
  EXPECT_EQ(list, QStringList({"0201001", "0601001"}));
  EXPECT_EQ(p.priceColumns(), "P2,LSJ");
  // The quantity is hidden from a cashier of the sales ticket without POS_SEE_KCSL.
  EXPECT_EQ(p.hiddenColumns(), "");
  asCashier("'SEE_CB'");
  QStringList a{"0101", "", "XSD"}, b{"0101", "", "CLD"};
  EXPECT_EQ(StockGoodsPicker(a).hiddenColumns(), "SL");
  EXPECT_EQ(StockGoodsPicker(a).priceColumns(), "LSJ");
  EXPECT_EQ(StockGoodsPicker(b).hiddenColumns(), "");
  asCashier("'POS_SEE_KCSL'");
  QStringList c{"0101", "", "XSD"};
  EXPECT_EQ(StockGoodsPicker(c).hiddenColumns(), "");
}

TEST_P(ChoiceSPTest, TheStatementBindsEveryValue) {
  QStringList list{"01'01", "LSJ", "XSD"};
  StockGoodsPicker p(list);
  p.setCategory("0'1", "x");
  const db::SqlCondition cmd = p.GetCmd("select S.BM", db::SqlCondition(" and S.MC=?", {"a'b"}), true, 5);
  EXPECT_FALSE(cmd.sql.contains("'0"));
  EXPECT_EQ(cmd.args, QVariantList({"01'01", "0'1%", "a'b", "T"}));
  EXPECT_TRUE(cmd.sql.contains(" inner join (select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=? and KCSL>0"));
  EXPECT_TRUE(cmd.sql.endsWith(" order by S.BM LIMIT 5"));
  EXPECT_TRUE(db().query(cmd.sql, cmd.args).empty());
}

TEST_P(ChoiceSPTest, TheListOfATypedCodeIsLabelled) {
  db::RowSet rows;
  rows.open(db(), "select * from BM_SP order by BM");
  LabelGoodsList(rows);
  QStringList shown;
  for (int c = 0; c < rows.fieldCount(); ++c)
    if (rows.field(c).visible) shown << rows.field(c).label + ":" + QString::number(rows.field(c).displayWidth);
  EXPECT_EQ(shown, QStringList({"商品编码:15", "商品名称:30", "配置:15", "产地:15", "属性:15", "单位:4"}));
  // Labels a caller gave stay.
  db::FieldInfo f = rows.field("BM");
  f.label = "编号";
  f.visible = true;
  rows.setFieldDisplay(rows.fieldIndex("BM"), f);
  db::FieldInfo jj = rows.field("JJ");
  jj.visible = true;
  rows.setFieldDisplay(rows.fieldIndex("JJ"), jj);
  LabelGoodsList(rows);
  EXPECT_EQ(rows.field("BM").label, "编号");
  EXPECT_TRUE(rows.field("JJ").visible);
}

INSTANTIATE_TEST_SUITE_P(Engines, ChoiceSPTest, TILL_ENGINES);

}  // namespace
