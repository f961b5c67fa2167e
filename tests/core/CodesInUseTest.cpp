// Codes other rows keep, on both engines, as a table over the master-data editors (goods, colours,
// a code table, partners): a code in use can be neither retyped nor deleted and nothing is
// written; a code nobody uses can still change; a reference another till books between the edit
// and the save refuses the save inside its transaction.

#include "core/ChoiceCode.h"
#include "core/ChoiceSP.h"
#include "core/ChoiceWldw.h"
#include "core/ChoiceYS.h"
#include "core/Codes.h"
#include "tests/support/TestDb.h"

#include <QWidget>

#include <memory>

using namespace till;
using till::test::DbTest;

namespace {

// One editor over its loaded rows.
struct Editor {
  std::shared_ptr<void> owner;
  db::RowSet* rows = nullptr;
  std::function<bool(int)> remove;
  std::function<bool()> save;
};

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
    db().exec("insert into BM_SP(BM,MC,LB,SXBM,SXMC,QY_FLAG,JP) values('0201002','旧线','02','P','配件','T','')");
    db().exec("update BM_SPLB set QY_FLAG='F' where FL='02'");  // 02 becomes a leaf
  }
  int count(const Case& c, const QString& code) {
    return db().scalar(QStringLiteral("select count(*) from %1 where BM=?").arg(QLatin1String(c.table)), {code}).toInt();
  }
  QWidget window_;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"goods", "BM_SP", "0201001", "0201002", "0201999", "该[商品]在[",
       "insert into XSD_MX(ID,XH,SPBM,SL) values('X1',1,'0201001',1)",
       "insert into XSD_MX(ID,XH,SPBM,SL) values('X9',1,?,1)", "delete from XSD_MX where SPBM=?",
       [](QWidget* w) {
         auto g = std::make_shared<GoodsEditor>();
         GoodsPicker& p = g->picker;
         p.setWindow(w);
         p.prepareFields();
         p.setCategory("02", "02.配件");
         p.loadPage();
         return Editor{g, &p.rows(), [&p](int r) { return p.deleteRow(r); }, [&p] { return p.save(true); }};
       }},
      {"colour", "BM_YS", "001", "003", "009", "该[颜色]在[", nullptr,  // the demo's stock is black
       "insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL) values('0101','0301001',?,'',1)",
       "delete from KC_KCDTB where SPBM='0301001' and YSBM=?",
       [](QWidget* w) {
         auto p = std::make_shared<ColourPicker>(QString(), QString());
         p->setWindow(w);
         p->open();
         return Editor{p, &p->rows(), [p = p.get()](int r) { return p->deleteRow(r); }, [p = p.get()] { return p->save(); }};
       }},
      {"brand", "BM_PP", "01", "03", "09", "该[商品品牌]在[商品]中已使用，不能删除！",
       "update BM_SP set PPBM='01' where BM='0101001'", "update BM_SP set PPBM=? where BM='0201001'",
       "update BM_SP set PPBM=NULL where PPBM=?",
       [](QWidget* w) {
         auto p = std::make_shared<CodeTablePicker>(CodeTablePicker::Options{"BM_PP"});
         p->setWindow(w);
         p->open();
         return Editor{p, &p->rows(), [p = p.get()](int r) { return p->deleteRow(r); }, [p = p.get()] { return p->save(); }};
       }},
      // A member's card keeps his code as KHBM.
      {"member in the partner editor", "BM_WLDW", "1001", "3020001", "1999", "该[往来单位]在[",
       "insert into HY_CARD(CARD,KHBM) values('C1001','1001')", "insert into HY_CARD(CARD,KHBM) values('C9',?)",
       "delete from HY_CARD where KHBM=?",
       [](QWidget* w) {
         auto p = std::make_shared<PartnerPicker>();
         p->setWindow(w);
         p->setKind(3);
         p->setCategory("%", p->rootText());
         p->loadPage();
         return Editor{p, &p->rows(), [p = p.get()](int r) { return p->deleteRow(r); },
                       [p = p.get()] { return p->SavePartners(true); }};
       }},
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
    EXPECT_EQ(msgs.shown.back().title, "提示：");
    EXPECT_FALSE(e.remove(used));
    EXPECT_TRUE(msgs.lastText().startsWith(QString::fromUtf8(c.refusal))) << msgs.lastText().toStdString();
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
    } steps[] = {{"retyped", [&c](Editor& e, int row) { e.rows->setText(row, "BM", c.renamed); }},
                 {"deleted", [](Editor& e, int row) { ASSERT_TRUE(e.remove(row)); }}};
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
      EXPECT_TRUE(e.rows->hasPendingChanges());  // the edits stay for the user to mend
      EXPECT_EQ(count(c, c.unused), 1);
      EXPECT_EQ(count(c, c.renamed), 0);
      other->exec(c.unrefer, {QString::fromLatin1(c.unused)});  // for the next step
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CodesInUseTest, TILL_ENGINES);

}  // namespace
