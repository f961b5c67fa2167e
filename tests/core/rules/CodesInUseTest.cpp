// Codes other rows keep: the columns that keep them are the ones the table catalogue marks, and
// those are every column named for a goods item, partner, colour, department, staff member,
// category or code table; on both engines, as a table over the master-data editors (goods, a
// promotion's gift, colours, a code table, partners, the default customer and supplier), a code
// in use can be neither retyped nor deleted and nothing is written, with a message that says
// which; a code nobody uses can still change; a reference another till books between the edit
// and the save refuses the save, and the initials that write the batch too, inside their
// transaction; and the initials write nothing the save would refuse (a goods item without its
// kind, a partner or a code without a name).

#include "core/db/Catalogue.h"
#include "core/goods/GoodsPicker.h"
#include "core/pickers/CodePicker.h"
#include "core/pickers/ColourPicker.h"
#include "core/pickers/PartnerPicker.h"
#include "core/rules/Codes.h"
#include "tests/support/TestDb.h"

#include <QMap>
#include <QWidget>

#include <memory>

using namespace till;
using till::test::DbTest;

namespace {

// The master table whose codes a column holds, by the names the shop's tables give such columns;
// "" for a column that holds none.
QString expectedCodeOf(const QString& table, const QString& column) {
  static const QMap<QString, QString> byName{
      {"SPBM", "BM_SP"},        {"SPLIT_SPBM", "BM_SP"},   {"ZPBM", "BM_SP"},         {"SSSP", "BM_SP"},
      {"DWBM", "BM_WLDW"},      {"GHSBM", "BM_WLDW"},      {"KHBM", "BM_WLDW"},       {"MRKH", "BM_WLDW"},
      {"DEFAULT_KH", "BM_WLDW"}, {"DEFAULT_GHS", "BM_WLDW"}, {"YSBM", "BM_YS"},        {"BMBM", "BM_BM"},
      {"LLBM", "BM_BM"},        {"JBRBM", "BM_YG"},        {"YGBM", "BM_YG"},         {"CZYBM", "BM_YG"},
      {"LLR", "BM_YG"},         {"PPBM", "BM_PP"},         {"TCBM", "BM_TCLX"},       {"JSFSBM", "BM_JSFS"},
      {"LXBM", "BM_CZLX"},      {"HYJB", "BM_HYJB"},       {"ZPCX", "BM_ZPCX"}};
  if (byName.contains(column)) return byName.value(column);
  // Names that mean something else in other tables.
  if (column == u"BM" && (table.endsWith(u"_JS") || table == u"JBD_MX")) return "BM_JSFS";
  if (column == u"BM" && table == u"GG_LOG") return "BM_YG";
  if (column == u"LB" && table == u"BM_SP") return "BM_SPLB";
  if (column == u"LB" && table == u"BM_WLDW") return "BM_DWLB";
  if (column == u"FL" && (table == u"BM_SPLB" || table == u"BM_DWLB" || table == u"BM_BM")) return table;
  return {};
}

TEST(CodeReferences, TheCatalogueMarksEveryColumnThatKeepsACode) {
  // Named like a code, but a kind letter, an account or a list of rights.
  const QStringList noMasterCode{"SXBM", "KM1BM", "KM2BM", "KM3BM", "KMBM", "QX_BM"};
  const db::Catalogue& cat = db::Catalogue::builtIn();
  QMap<QString, QStringList> expected;  // master table -> "TABLE.COLUMN"
  for (const db::TableDef* t : cat.accountSetTables()) {
    for (const db::ColumnDef& c : t->columns) {
      SCOPED_TRACE((t->name + u'.' + c.name).toStdString());
      const QString want = expectedCodeOf(t->name, c.name);
      EXPECT_EQ(c.codeOf, want);
      if (!want.isEmpty()) expected[want] << t->name + u'.' + c.name;
      // Every other column named like a code is one of those known to hold none.
      if (want.isEmpty() && c.name.endsWith(u"BM") && c.name != u"BM") {
        EXPECT_TRUE(noMasterCode.contains(c.name));
      }
      if (want.isEmpty() && c.name == u"BM") {
        EXPECT_TRUE(t->keyColumns().contains(QStringLiteral("BM")));
      }
    }
  }
  ASSERT_FALSE(expected.isEmpty());
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const CodeReferences refs = CodeReferencesOf(it.key());
    QStringList listed, tables;
    for (const CodeColumn& c : refs.columns) {
      listed << c.table + u'.' + c.column;
      tables << c.table;
    }
    QStringList byName = tables;
    byName.sort();
    EXPECT_EQ(tables, byName);  // in the order of the tables' names
    QStringList want = it.value();
    want.sort();
    listed.sort();
    EXPECT_EQ(listed, want);
    EXPECT_EQ(refs.label, cat.table(it.key())->displayName);
  }
  EXPECT_TRUE(CodeReferencesOf("BM_SP").columns.size() > 10);
  EXPECT_TRUE(CodeReferencesOf("BM_PZ").columns.isEmpty());  // configurations are kept by name
}

// One editor over its loaded rows.
struct Editor {
  std::shared_ptr<void> owner;
  db::RowSet* rows = nullptr;
  std::function<bool(int)> remove;
  std::function<bool()> save;
  std::function<bool()> initials;  // "简拼[&J]", which writes the batch too
  std::function<int()> insert;
  std::function<int()> failedRow;
};

// The editor's actions over a picker of any of the kinds.
template <class Picker>
Editor editorOf(std::shared_ptr<void> owner, Picker& p, std::function<bool()> save) {
  return Editor{std::move(owner),
                &p.rows(),
                [&p](int r) { return p.deleteRow(r); },
                std::move(save),
                [&p] { return p.regenerateInitials(); },
                [&p] { return p.insertRow(); },
                [&p] { return p.failedRow(); }};
}

struct GoodsEditor {
  QStringList chosen;
  GoodsPicker picker{chosen};
};

struct Case {
  const char* what;
  const char* table;
  const char* used;     // kept by other rows (see `references`)
  const char* unused;   // stored, kept by nobody
  const char* renamed;  // typed over a code
  const char* refusal;  // the beginning of CheckCodeInUse's message
  const char* references;  // makes the fixture's references (none: the demo data has them)
  const char* refer;       // another till's reference to the code bound as its only value
  const char* unrefer;     // and its removal
  std::function<Editor(QWidget*)> open;
};

class CodesInUseTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().login.LoginName = "admin";
    app().login.DeptCode = "0101";
    for (const char* code : {"0201002", "0201003", "0201004"})
      db().exec("insert into BM_SP(BM,MC,LB,SXBM,SXMC,QY_FLAG,JP) values(?,'旧线','02','P','配件','T','')", {code});
    // A customer and a supplier that no document keeps.
    db().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values('4010002','散客','401',4,'T')");
    db().exec("insert into BM_WLDW(BM,MC,LB,DWLX,QY_FLAG) values('1010002','北方供应商','101',1,'T')");
    db().exec("update BM_SPLB set QY_FLAG='F' where FL='02'");  // 02 becomes a leaf
  }
  int count(const Case& c, const QString& code) {
    return db().scalar(QStringLiteral("select count(*) from %1 where BM=?").arg(QLatin1String(c.table)), {code}).toInt();
  }
  QWidget window_;
};

// The goods editor on one category.
std::function<Editor(QWidget*)> goodsOf(const char* category) {
  return [category](QWidget* w) {
    auto g = std::make_shared<GoodsEditor>();
    GoodsPicker& p = g->picker;
    p.setWindow(w);
    p.prepareFields();
    p.setCategory(category, QString::fromLatin1(category));
    p.loadPage();
    return editorOf(g, p, [&p] { return p.save(true); });
  };
}

// The partner editor on a category of one kind ("%": every category).
std::function<Editor(QWidget*)> partnersOf(int kind, const char* category = "%") {
  return [kind, category](QWidget* w) {
    auto p = std::make_shared<PartnerPicker>();
    p->setWindow(w);
    p->setKind(kind);
    p->setCategory(category, p->rootText());
    p->loadPage();
    return editorOf(p, *p, [p = p.get()] { return p->SavePartners(true); });
  };
}

// The code table editor, or the colours'.
template <class Picker>
std::function<Editor(QWidget*)> codesOf(std::function<std::shared_ptr<Picker>()> make) {
  return [make](QWidget* w) {
    std::shared_ptr<Picker> p = make();
    p->setWindow(w);
    p->open();
    return editorOf(p, *p, [p = p.get()] { return p->save(); });
  };
}

std::function<Editor(QWidget*)> brands() {
  return codesOf<CodeTablePicker>([] { return std::make_shared<CodeTablePicker>(CodeTablePicker::Options{"BM_PP"}); });
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"goods", "BM_SP", "0201001", "0201002", "0201999", "该[商品]在[",
       "insert into XSD_MX(ID,XH,SPBM,SL) values('X1',1,'0201001',1)",
       "insert into XSD_MX(ID,XH,SPBM,SL) values('X9',1,?,1)", "delete from XSD_MX where SPBM=?", goodsOf("02")},
      {"colour", "BM_YS", "001", "003", "009", "该[颜色]在[", nullptr,  // the demo's stock is black
       "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0301001',?,'',1)",
       "delete from KC_KCDTB where SPBM='0301001' and YSBM=?",
       codesOf<ColourPicker>([] { return std::make_shared<ColourPicker>(QString(), QString()); })},
      // A promotion gives the goods item as its gift.
      {"gift of a promotion", "BM_SP", "0201003", "0201004", "0201998", "该[商品]在[赠品促销]中已使用，",
       "insert into BM_ZPCX(BM,MC,ZPBM) values('901','买机送线','0201003')",
       "insert into BM_ZPCX(BM,MC,ZPBM) values('902','送线',?)", "delete from BM_ZPCX where ZPBM=?", goodsOf("02")},
      {"brand", "BM_PP", "01", "03", "09", "该[商品品牌]在[商品]中已使用，",
       "update BM_SP set PPBM='01' where BM='0101001'", "update BM_SP set PPBM=? where BM='0201001'",
       "update BM_SP set PPBM=NULL where PPBM=?", brands()},
      // A member's card keeps his code as KHBM.
      {"member in the partner editor", "BM_WLDW", "1001", "3020001", "1999", "该[往来单位]在[",
       "insert into HY_CARD(CARD,KHBM) values('C1001','1001')", "insert into HY_CARD(CARD,KHBM) values('C9',?)",
       "delete from HY_CARD where KHBM=?",
       partnersOf(3)},
      // The account set's default customer and supplier.
      {"default customer", "BM_WLDW", "4010001", "4010002", "4019999", "该[往来单位]在[系统参数]中已使用，",
       "update GG_XTBL set DEFAULT_KH='4010001'", "update GG_XTBL set DEFAULT_KH=?",
       "update GG_XTBL set DEFAULT_KH='4010001' where DEFAULT_KH=?", partnersOf(4, "401")},
      {"default supplier", "BM_WLDW", "1010001", "1010002", "1019999", "该[往来单位]在[系统参数]中已使用，",
       "update GG_XTBL set DEFAULT_GHS='1010001'", "update GG_XTBL set DEFAULT_GHS=?",
       "update GG_XTBL set DEFAULT_GHS='1010001' where DEFAULT_GHS=?", partnersOf(1)},
  };
  return all;
}

TEST_P(CodesInUseTest, ACodeInUseIsNeitherRetypedNorDeleted) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    if (c.references) db().exec(c.references);
    Editor e = c.open(&window_);
    db::RowSet& rs = *e.rows;
    const int used = rs.find("BM", c.used);
    ASSERT_GE(used, 0);
    msgs.clear();
    rs.setText(used, "BM", c.renamed);
    EXPECT_EQ(rs.text(used, "BM"), c.used);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_TRUE(msgs.lastText().startsWith(QString::fromUtf8(c.refusal))) << msgs.lastText().toStdString();
    EXPECT_TRUE(msgs.lastText().endsWith("中已使用，不能修改编码！")) << msgs.lastText().toStdString();
    EXPECT_EQ(msgs.shown.back().title, "提示：");
    EXPECT_FALSE(e.remove(used));
    EXPECT_TRUE(msgs.lastText().startsWith(QString::fromUtf8(c.refusal))) << msgs.lastText().toStdString();
    EXPECT_TRUE(msgs.lastText().endsWith("中已使用，不能删除！")) << msgs.lastText().toStdString();
    EXPECT_EQ(rs.find("BM", c.used), used);
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(count(c, c.used), 1);
    EXPECT_EQ(count(c, c.renamed), 0);

    // A code nobody keeps changes.
    const int unused = rs.find("BM", c.unused);
    ASSERT_GE(unused, 0);
    msgs.clear();
    rs.setText(unused, "BM", c.renamed);
    EXPECT_EQ(rs.text(unused, "BM"), c.renamed);
    rs.setText(unused, "BM", c.unused);  // back to the stored code
    EXPECT_EQ(rs.text(unused, "BM"), c.unused);
    rs.setText(unused, "BM", c.renamed);
    EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
    EXPECT_TRUE(e.save()) << msgs.lastText().toStdString();
    EXPECT_EQ(count(c, c.unused), 0);
    EXPECT_EQ(count(c, c.renamed), 1);
  }
}

TEST_P(CodesInUseTest, AReferenceBookedBeforeTheSaveRefusesIt) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    struct Step {
      const char* what;
      std::function<void(Editor&, int)> edit;
      const char* refused;  // how the message ends
    } steps[] = {{"retyped", [&c](Editor& e, int row) { e.rows->setText(row, "BM", c.renamed); }, "不能修改编码！"},
                 {"deleted", [](Editor& e, int row) { ASSERT_TRUE(e.remove(row)); }, "不能删除！"}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      Editor e = c.open(&window_);
      const int row = e.rows->find("BM", c.unused);
      ASSERT_GE(row, 0);
      s.edit(e, row);
      ASSERT_TRUE(e.rows->hasPendingChanges());
      // Another till uses the code now.
      auto other = testDb().connect();
      other->exec(c.refer, {QString::fromLatin1(c.unused)});
      msgs.clear();
      EXPECT_FALSE(e.save());
      EXPECT_TRUE(msgs.lastText().startsWith(QStringLiteral("保存失败！原因：") + QString::fromUtf8(c.refusal)))
          << msgs.lastText().toStdString();
      EXPECT_TRUE(msgs.lastText().endsWith(QString::fromUtf8(s.refused))) << msgs.lastText().toStdString();
      EXPECT_TRUE(e.rows->hasPendingChanges());  // the edits stay for the user to mend
      // The initials write the batch under the same test.
      msgs.answers = {ui::Answer::Yes};
      EXPECT_FALSE(e.initials());
      EXPECT_TRUE(msgs.lastText().startsWith(QStringLiteral("生成简拼失败！原因：") + QString::fromUtf8(c.refusal)))
          << msgs.lastText().toStdString();
      EXPECT_TRUE(e.rows->hasPendingChanges());
      EXPECT_EQ(count(c, c.unused), 1);
      EXPECT_EQ(count(c, c.renamed), 0);
      other->exec(c.unrefer, {QString::fromLatin1(c.unused)});  // for the next step
    }
  }
}

// "简拼[&J]" writes the batch only after the tests the editor's save makes.
TEST_P(CodesInUseTest, TheInitialsWriteOnlyWhatTheSaveWould) {
  const struct {
    const char* what;
    const char* table;
    const char* missing;  // the field the new row lacks
    const char* refusal;
    const char* mended;  // the value that mends it
    std::function<Editor(QWidget*)> open;
  } editors[] = {
      {"goods", "BM_SP", "SXBM", "当前行的[商品属性]还没有填呢！", "P", goodsOf("02")},
      {"partner", "BM_WLDW", "MC", "当前行的[名称]还没有填呢！", "新顾客", partnersOf(4, "401")},
      {"code table", "BM_PP", "MC", "当前行的[名称]还没有填呢！", "新品牌", brands()},
  };
  for (const auto& c : editors) {
    SCOPED_TRACE(c.what);
    const QString table = QString::fromLatin1(c.table);
    const int stored = db().scalar("select count(*) from " + table).toInt();
    Editor e = c.open(&window_);
    const int row = e.insert();
    ASSERT_GE(row, 0) << msgs.lastText().toStdString();
    e.rows->setText(row, "MC", "无名");
    e.rows->setValue(row, QString::fromLatin1(c.missing), QString());
    msgs.clear();
    EXPECT_FALSE(e.initials());
    EXPECT_EQ(msgs.texts(), QStringList{QString::fromUtf8(c.refusal)});  // refused before it asks
    EXPECT_EQ(e.failedRow(), row);
    EXPECT_TRUE(e.rows->hasPendingChanges());
    EXPECT_EQ(db().scalar("select count(*) from " + table).toInt(), stored);

    e.rows->setText(row, QString::fromLatin1(c.missing), QString::fromUtf8(c.mended));
    msgs.clear();
    msgs.answers = {ui::Answer::Yes};
    EXPECT_TRUE(e.initials()) << msgs.lastText().toStdString();
    EXPECT_EQ(msgs.lastText(), "生成简拼成功！");
    EXPECT_FALSE(e.rows->hasPendingChanges());
    EXPECT_EQ(db().scalar("select count(*) from " + table).toInt(), stored + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CodesInUseTest, TILL_ENGINES);

}  // namespace
