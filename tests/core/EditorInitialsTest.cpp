// "简拼[&J]" of the master-data editors writes the batch only after the tests their save makes, on
// both engines: a row the save would refuse (a goods item without its kind, a partner or a code
// without a name) is refused with the save's message before anything is asked or written, the
// editor points at that row, and once it is mended the initials are written with the batch.

#include "core/ChoiceCode.h"
#include "core/ChoiceSP.h"
#include "core/ChoiceWldw.h"
#include "tests/support/TestDb.h"

#include <QWidget>

#include <functional>
#include <memory>

using namespace till;
using till::test::DbTest;

namespace {

struct Editor {
  std::shared_ptr<void> owner;
  db::RowSet* rows = nullptr;
  std::function<int()> insert;
  std::function<bool()> initials;
  std::function<int()> failedRow;
};

struct Case {
  const char* what;
  const char* table;
  const char* missing;  // the field the new row lacks
  const char* refusal;
  const char* mended;   // the value that mends it
  std::function<Editor(QWidget*)> open;
};

class EditorInitialsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().login.LoginName = "admin";
    app().login.DeptCode = "0101";
    db().exec("update BM_SPLB set QY_FLAG='F' where FL='02'");  // 02 becomes a leaf
  }
  QWidget window_;
};

struct GoodsEditor {
  QStringList chosen;
  GoodsPicker picker{chosen};
};

TEST_P(EditorInitialsTest, TheInitialsWriteOnlyWhatTheSaveWould) {
  const Case cases[] = {
      {"goods", "BM_SP", "SXBM", "当前行的[商品属性]还没有填呢！", "P",
       [](QWidget* w) {
         auto g = std::make_shared<GoodsEditor>();
         GoodsPicker& p = g->picker;
         p.setWindow(w);
         p.prepareFields();
         p.setCategory("02", "02.配件");
         p.loadPage();
         return Editor{g, &p.rows(), [&p] { return p.insertRow(); }, [&p] { return p.regenerateInitials(); },
                       [&p] { return p.failedRow(); }};
       }},
      {"partner", "BM_WLDW", "MC", "当前行的[名称]还没有填呢！", "新顾客",
       [](QWidget* w) {
         auto p = std::make_shared<PartnerPicker>();
         p->setWindow(w);
         p->setKind(4);
         p->setCategory("401", "401.零售客户");
         p->loadPage();
         return Editor{p, &p->rows(), [p = p.get()] { return p->insertRow(); },
                       [p = p.get()] { return p->regenerateInitials(); }, [p = p.get()] { return p->failedRow(); }};
       }},
      {"code table", "BM_PP", "MC", "当前行的[名称]还没有填呢！", "新品牌",
       [](QWidget* w) {
         auto p = std::make_shared<CodeTablePicker>(CodeTablePicker::Options{"BM_PP"});
         p->setWindow(w);
         p->open();
         return Editor{p, &p->rows(), [p = p.get()] { return p->insertRow(); },
                       [p = p.get()] { return p->regenerateInitials(); }, [p = p.get()] { return p->failedRow(); }};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString table = QString::fromLatin1(c.table);
    const int stored = db().scalar("select count(*) from " + table).toInt();
    Editor e = c.open(&window_);
    const int row = e.insert();
    ASSERT_GE(row, 0) << msgs.lastText().toStdString();
    if (QLatin1String(c.missing) != u"MC") e.rows->setText(row, "MC", "无名");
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

INSTANTIATE_TEST_SUITE_P(Engines, EditorInitialsTest, TILL_ENGINES);

}  // namespace
