// Paged lists, the pager, the filter boxes and the category trees on both engines.

#include "core/db/Dialect.h"
#include "core/db/RowSet.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/lists/Paging.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace till;
using namespace till::db;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

QStringList keysOf(const Rows& rows, const QString& key = "BM") {
  QStringList out;
  for (int i = 0; i < rows.size(); ++i) out << rows.text(i, key);
  return out;
}

class PagingTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }

  // 41 colours "C01".."C41"; and goods G01..G51 where every fifth is "丙" and the others
  // alternate "甲"/"乙", so an OR of 甲 and 乙 matches 41 rows with gaps between them.
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Database::Transaction tx(db());
    for (int i = 1; i <= 41; ++i)
      db().exec("insert into BM_YS(BM, MC) values(?, ?)", {QString("C%1").arg(i, 2, 10, QChar('0')), "色"});
    for (int i = 1; i <= 51; ++i) {
      const QString bm = QString("G%1").arg(i, 2, 10, QChar('0'));
      const QString mc = i % 5 == 0 ? "丙" : (i % 2 ? "甲" : "乙");
      db().exec("insert into BM_SP(BM, MC) values(?, ?)", {bm, mc});
      if (mc != "丙") matching << bm;
    }
    tx.commit();
  }
  QStringList matching;
};

QStringList chunk(const QStringList& all, int page, int size) { return all.mid((page - 1) * size, size); }

TEST_P(PagingTest, PagesHoldExactlyTheirRowsWithAndWithoutAnOrCondition) {
  QStringList colours;
  for (int i = 1; i <= 41; ++i) colours << QString("C%1").arg(i, 2, 10, QChar('0'));
  struct Case {
    const char* name;
    PagedQuery q;
    QStringList expected;
  } cases[] = {
      {"no condition", {"BM_YS", "BM", "BM,MC", {}, 20}, colours},
      {"or condition", {"BM_SP", "BM", "*", {"MC=? or MC=?", {"甲", "乙"}}, 20}, matching},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.expected.size(), 41);
    // Pages read cold (no cursor), forward and backward with a cursor, and a cold jump.
    const std::vector<std::pair<const char*, std::vector<int>>> walks = {
        {"cold", {1, 2, 3}}, {"forward", {1, 2, 3}}, {"backward", {3, 2, 1}}, {"jump", {2}}};
    for (const auto& [walk, order] : walks) {
      SCOPED_TRACE(walk);
      PageCursor cursor;
      for (int page : order) {
        int pages = -1, records = -1;
        const Rows rows = ReadPage(db(), c.q, page, pages, records, std::string(walk) == "cold" ? nullptr : &cursor);
        EXPECT_EQ(records, 41);
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(keysOf(rows), chunk(c.expected, page, 20)) << "page " << page;
      }
    }
  }
}

TEST_P(PagingTest, EmptyPagesAndUnpagedLists) {
  PagedQuery q{"BM_SP", "BM", "BM,MC", {"MC=?", {"丁"}}, 20};
  int pages = 9, records = 9;
  EXPECT_TRUE(ReadPage(db(), q, 1, pages, records).empty());
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(records, 0);
  // A page beyond the last one is empty too.
  q.condition = {};
  pages = records = 9;
  EXPECT_TRUE(ReadPage(db(), q, 4, pages, records).empty());
  EXPECT_EQ(pages, 0);
  // Page size 0: every row, and the caller's counts stay.
  q.pageSize = 0;
  pages = 7;
  records = 8;
  EXPECT_EQ(ReadPage(db(), q, 1, pages, records).size(), 51);
  EXPECT_EQ(pages, 7);
  EXPECT_EQ(records, 8);
  // A cursor follows its query: another condition starts afresh.
  q.pageSize = 20;
  PageCursor cursor;
  ReadPage(db(), q, 1, pages, records, &cursor);
  q.condition = {"MC=? or MC=?", {"甲", "乙"}};
  EXPECT_EQ(keysOf(ReadPage(db(), q, 2, pages, records, &cursor)), chunk(matching, 2, 20));
  // Into a row set.
  RowSet rs;
  OpenPagedQuery(rs, db(), q, 3, pages, records, &cursor);
  EXPECT_EQ(rs.rowCount(), 1);
  EXPECT_EQ(rs.text(0, "BM"), matching.last());
}

// Rows another till adds while the list is open: a move to another page keeps the count it has,
// the page shown again (the reload button) and page 1 (a new search) count them, and the last page
// then reaches them.
TEST_P(PagingTest, ReloadingAPageCountsRowsAddedMeanwhile) {
  const PagedQuery q{"BM_YS", "BM", "BM,MC", {}, 20};
  PageCursor cursor;
  int pages = 0, records = 0;
  ReadPage(db(), q, 1, pages, records, &cursor);
  ASSERT_EQ(records, 41);
  for (int i = 42; i <= 45; ++i) db().exec("insert into BM_YS(BM, MC) values(?, ?)", {QString("C%1").arg(i), "色"});
  ReadPage(db(), q, 2, pages, records, &cursor);
  EXPECT_EQ(records, 41);
  ReadPage(db(), q, 2, pages, records, &cursor);
  EXPECT_EQ(records, 45);
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &cursor)), (QStringList{"C41", "C42", "C43", "C44", "C45"}));
  db().exec("insert into BM_YS(BM, MC) values(?, ?)", {"C46", "色"});
  ReadPage(db(), q, 1, pages, records, &cursor);
  EXPECT_EQ(records, 46);
}

// A page read again (the reload button, a save's new count) starts where the page before it ended,
// or where it began itself when that page is not known: never from the rows of all earlier pages.
// A row added within page 1 then shows on page 1 and not again at the top of the later pages.
TEST_P(PagingTest, APageReadAgainStartsFromTheKeysItKnows) {
  const PagedQuery q{"BM_YS", "BM", "BM,MC", {}, 20};
  QStringList colours;
  for (int i = 1; i <= 41; ++i) colours << QString("C%1").arg(i, 2, 10, QChar('0'));
  PageCursor cursor;
  int pages = 0, records = 0;
  for (int p : {1, 2, 3}) ReadPage(db(), q, p, pages, records, &cursor);
  db().exec("insert into BM_YS(BM, MC) values(?, ?)", {"C0A", "色"});  // between C09 and C10
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &cursor)), QStringList{"C41"});
  EXPECT_EQ(records, 42);
  cursor.clear();  // a save
  EXPECT_EQ(keysOf(ReadPage(db(), q, 2, pages, records, &cursor)), chunk(colours, 2, 20));
  EXPECT_EQ(records, 42);
  EXPECT_EQ(keysOf(ReadPage(db(), q, 1, pages, records, &cursor)).mid(9, 2), (QStringList{"C0A", "C10"}));
  // The last page reached from page 1 and read again: from its own first key.
  db().exec("insert into BM_YS(BM, MC) values(?, ?)", {"C42", "色"});
  PageCursor fromFirst;
  ReadPage(db(), q, 1, pages, records, &fromFirst);
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &fromFirst)), (QStringList{"C40", "C41", "C42"}));
  db().exec("delete from BM_YS where BM=?", {"C01"});
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &fromFirst)), (QStringList{"C40", "C41", "C42"}));
  EXPECT_EQ(records, 42);
  // Another query knows none of the pages: read cold, from the keys of the pages before.
  const PagedQuery other{"BM_YS", "BM", "BM", {}, 20};
  EXPECT_EQ(keysOf(ReadPage(db(), other, 3, pages, records, &fromFirst)), (QStringList{"C41", "C42"}));
}

// The count in the background: the page comes at once with its counts not known (-1), the count
// arrives from the other connection on this thread; pages reached meanwhile are the same rows.
TEST_P(PagingTest, ACountInTheBackgroundArrivesAfterThePage) {
  PagedQuery q{"BM_SP", "BM", "BM,MC", {"MC=? or MC=?", {"甲", "乙"}}, 20};
  PageCursor cursor;
  int arrivals = 0;
  cursor.countInBackground([&] { ++arrivals; });
  int pages = 0, records = 0;
  EXPECT_EQ(keysOf(ReadPage(db(), q, 1, pages, records, &cursor)), chunk(matching, 1, 20));
  EXPECT_EQ(pages, -1);
  EXPECT_EQ(records, -1);
  EXPECT_TRUE(cursor.counting());
  EXPECT_EQ(keysOf(ReadPage(db(), q, 2, pages, records, &cursor)), chunk(matching, 2, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals > 0; }));
  EXPECT_EQ(arrivals, 1);
  EXPECT_FALSE(cursor.counting());
  EXPECT_EQ(cursor.records(), 41);
  EXPECT_EQ(cursor.pages(), 3);
  // Known now: the last page is read from the count.
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &cursor)), chunk(matching, 3, 20));
  EXPECT_EQ(records, 41);
  // The page shown read again (the reload button) counts afresh, in the background too.
  db().exec("insert into BM_SP(BM, MC) values(?, ?)", {"G99", "甲"});
  arrivals = 0;
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records, &cursor)), chunk(matching + QStringList{"G99"}, 3, 20));
  EXPECT_EQ(records, -1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals > 0; }));
  EXPECT_EQ(cursor.records(), 42);

  // A query whose rows fit on page 1 needs no count; one without rows gives 0 pages.
  arrivals = 0;
  q.condition = {"MC=?", {"丙"}};
  EXPECT_EQ(ReadPage(db(), q, 1, pages, records, &cursor).size(), 10);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(records, 10);
  EXPECT_FALSE(cursor.counting());
  q.condition = {"MC=?", {"丁"}};
  const Rows none = ReadPage(db(), q, 1, pages, records, &cursor);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.hasColumn("MC"));
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(records, 0);
  // Exactly one page full: still no count.
  q.condition = {"BM<=?", {"G20"}};
  EXPECT_EQ(ReadPage(db(), q, 1, pages, records, &cursor).size(), 20);
  EXPECT_EQ(records, 20);
  EXPECT_EQ(pages, 1);
  QTest::qWait(20);
  EXPECT_EQ(arrivals, 0);
}

// A count whose list moved on (another filter, the list closed) never reaches it, and nothing of
// it stays queued after the list.
TEST_P(PagingTest, ACountOfRowsNoLongerShownIsDropped) {
  PagedQuery q{"BM_SP", "BM", "BM,MC", {"MC=? or MC=?", {"甲", "乙"}}, 20};
  QList<int> arrived;
  {
    PageCursor cursor;
    cursor.countInBackground([&] { arrived << cursor.records(); });
    int pages = 0, records = 0;
    ReadPage(db(), q, 1, pages, records, &cursor);
    q.condition = {};
    ReadPage(db(), q, 1, pages, records, &cursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived.isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(arrived, QList<int>{51});
    ReadPage(db(), q, 2, pages, records, &cursor);  // counted: nothing asked
    q.condition = {"MC=?", {"甲"}};
    ReadPage(db(), q, 1, pages, records, &cursor);
    EXPECT_TRUE(cursor.counting());
  }  // closed while its count is on its way
  QTest::qWait(50);
  EXPECT_EQ(arrived, QList<int>{51});
}

// Where the other connection cannot count (here: a table only this connection sees), the count is
// taken on the list's own connection when that answer comes, and from then on before the page.
TEST_P(PagingTest, ACountTheOtherConnectionCannotTakeIsTakenOnTheListsOwn) {
  db().exec("create temp table ONLY_HERE(BM varchar(10) primary key)");
  for (int i = 10; i < 35; ++i) db().exec("insert into ONLY_HERE(BM) values(?)", {QString("K%1").arg(i)});
  const PagedQuery q{"ONLY_HERE", "BM", "BM", {}, 10};
  PageCursor cursor;
  int arrivals = 0;
  cursor.countInBackground([&] { ++arrivals; });
  int pages = 0, records = 0;
  EXPECT_EQ(ReadPage(db(), q, 1, pages, records, &cursor).size(), 10);
  EXPECT_EQ(records, -1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals > 0; }));
  EXPECT_EQ(cursor.records(), 25);
  EXPECT_EQ(cursor.pages(), 3);
  db().exec("insert into ONLY_HERE(BM) values(?)", {"K99"});
  ReadPage(db(), q, 1, pages, records, &cursor);
  EXPECT_EQ(records, 26);
  EXPECT_FALSE(cursor.counting());
}

TEST_P(PagingTest, NamesThatAreNoIdentifiersAreRefused) {
  int pages = 0, records = 0;
  EXPECT_THROW(ReadPage(db(), {"BM_SP;drop table BM_SP", "BM", "*", {}, 20}, 1, pages, records), DbError);
  EXPECT_THROW(ReadPage(db(), {"BM_SP", "BM desc", "*", {}, 20}, 1, pages, records), DbError);
}

// Joined tables page by a key of one of them ("C.CARD"), cold and with a cursor.
TEST_P(PagingTest, JoinedTablesPageByTheKeyOfOneOfThem) {
  {
    Database::Transaction tx(db());
    db().exec("insert into BM_WLDW(BM, MC, DWLX) values('M1', '甲', 3)");
    db().exec("insert into BM_WLDW(BM, MC, DWLX) values('M2', '乙', 3)");
    for (int i = 25; i >= 1; --i)
      db().exec("insert into HY_CARD(CARD, KHBM) values(?, ?)", {QString("K%1").arg(i, 2, 10, QChar('0')), i % 3 ? "M1" : "M2"});
    db().exec("insert into HY_CARD(CARD, KHBM) values('K00', 'GONE')");  // no member: not joined
    tx.commit();
  }
  QStringList all;
  for (int i = 1; i <= 25; ++i) all << QString("K%1").arg(i, 2, 10, QChar('0'));
  PagedQuery q;
  q.from = "HY_CARD C join BM_WLDW B on C.KHBM=B.BM";
  q.key = "C.CARD";
  q.columns = "C.CARD,B.MC";
  q.pageSize = 10;
  int pages = 0, records = 0;
  EXPECT_EQ(keysOf(ReadPage(db(), q, 3, pages, records), "CARD"), chunk(all, 3, 10));
  EXPECT_EQ(records, 25);
  EXPECT_EQ(pages, 3);
  PageCursor cursor;
  for (int p : {1, 2, 3, 2}) EXPECT_EQ(keysOf(ReadPage(db(), q, p, pages, records, &cursor), "CARD"), chunk(all, p, 10)) << p;
  q.pageSize = 4;
  q.condition = SqlCondition("B.MC=?", {"乙"});
  EXPECT_EQ(keysOf(ReadPage(db(), q, 2, pages, records), "CARD"), QStringList({"K15", "K18", "K21", "K24"}));
  EXPECT_EQ(records, 8);
  // Only over joined tables may the key name a table, and only as alias.column.
  EXPECT_THROW(ReadPage(db(), {"HY_CARD", "C.CARD", "*", {}, 20}, 1, pages, records), DbError);
  q.key = "C.CARD desc";
  EXPECT_THROW(ReadPage(db(), q, 1, pages, records), DbError);
  q.key = "A.C.CARD";
  EXPECT_THROW(ReadPage(db(), q, 1, pages, records), DbError);
}

TEST_P(PagingTest, FiltersSearchAnyColumnIgnoringCaseWithTypedWildcards) {
  db().exec("update BM_SP set TM=?, JP=?, HWBH=? where BM='G01'", {"69ABC01", "JIA", "A-1"});
  db().exec("update BM_SP set TM=?, JP=? where BM='G02'", {"69XYZ02", "yi"});
  db().exec("update BM_SP set MC=? where BM='G03'", {"O'Neil 100%"});
  const auto count = [this](const SqlCondition& c) {
    return db().scalar("select count(*) from BM_SP S" + c.where(), c.args).toInt();
  };
  EXPECT_EQ(count(BuildGoodsFilter("条码", "abc", "S", false)), 1);  // case ignored
  EXPECT_EQ(count(BuildGoodsFilter("简拼", "YI", "", false)), 1);
  EXPECT_EQ(count(BuildGoodsFilter("全部", "a-", "S", false)), 1);   // found in HWBH
  EXPECT_EQ(count(BuildGoodsFilter("全部", "69_BC", "S", false)), 1);  // "_" stays a wildcard
  EXPECT_EQ(count(BuildGoodsFilter("名称", "O'Neil", "", false)), 1);  // bound, not pasted
  EXPECT_EQ(count(BuildGoodsFilter("名称", "100%", "", false)), 1);
  EXPECT_EQ(count(BuildGoodsFilter("全部", "69", "S", false) && SqlCondition("S.BM=?", {"G02"})), 1);
  EXPECT_TRUE(BuildGoodsFilter("全部", "", "S", false).isEmpty());
  EXPECT_TRUE(BuildGoodsFilter("颜色", "x", "S", false).isEmpty());
  EXPECT_TRUE(BuildGoodsFilter("串号卡号", "x", "S", false).isEmpty());  // not in the list without serial
  EXPECT_THROW(BuildGoodsFilter("名称", "x", "S;", false), DbError);
  const SqlCondition all = BuildPartnerFilter("全部", "x", "", 2);
  EXPECT_EQ(all.args.size(), 8);
  // Every column of the partner list in order, not wrapped as a whole; a text of fewer than three
  // characters is written on the server so that no trigram index applies.
  const QString column = db().engine() == Engine::PostgreSQL ? "coalesce(%1,null)" : "%1";
  EXPECT_TRUE(all.sql.startsWith(column.arg("BM") + " ")) << all.sql.toStdString();
  EXPECT_TRUE(all.sql.endsWith(column.arg("SR") + " " + db().dialect().like() + " ?")) << all.sql.toStdString();
  EXPECT_FALSE(all.sql.startsWith("(" + column.arg("BM")));
}

INSTANTIATE_TEST_SUITE_P(Engines, PagingTest, TILL_ENGINES);

TEST(Pager, ButtonsAndLabelFollowThePage) {
  QPushButton first, prior, next, last;
  QLabel label;
  struct Case {
    int pageSize, page, pages, records;
    bool first, prior, next, last, labelShown;
    const char* text;
  } cases[] = {
      {0, 1, 3, 41, false, false, false, false, false, nullptr},
      {20, 1, 1, 5, false, false, false, false, true, "第1页 共1页 记录总数：5"},
      {20, 1, 3, 41, false, false, true, true, true, "第1页 共3页 记录总数：41"},
      {20, 2, 3, 41, true, true, true, true, true, "第2页 共3页 记录总数：41"},
      {20, 2, 2, 30, true, true, false, false, true, "第2页 共2页 记录总数：30"},
      {20, 1, 0, 0, false, false, false, false, true, "第1页 共0页 记录总数：0"},
      // Still being counted: more pages than this one, the last one not known yet.
      {20, 1, -1, -1, false, false, true, false, true, "第1页 共…页 记录总数：…"},
      {20, 2, -1, -1, true, true, true, false, true, "第2页 共…页 记录总数：…"},
  };
  label.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << "/" << c.pages);
    UpdatePager(&first, &prior, &next, &last, &label, c.pageSize, c.page, c.pages, c.records);
    EXPECT_EQ(first.isEnabled(), c.first);
    EXPECT_EQ(prior.isEnabled(), c.prior);
    EXPECT_EQ(next.isEnabled(), c.next);
    EXPECT_EQ(last.isEnabled(), c.last);
    EXPECT_EQ(label.isVisible(), c.labelShown);
    if (c.text) {
      EXPECT_EQ(label.text(), QString(c.text));
    }
  }
}

TEST(FilterItems, ListsInTheirOrderWithTheFirstSelected) {
  QComboBox box;
  FillGoodsFilterItems(&box, true);
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  EXPECT_EQ(items, (QStringList{"全部", "编码", "条码", "名称", "简拼", "配置", "产地", "串号卡号", "货位编号"}));
  EXPECT_EQ(box.currentIndex(), 0);
  FillPartnerFilterItems(&box, 1);
  items.clear();
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  EXPECT_EQ(items, (QStringList{"全部", "编码", "名称", "地址", "电话", "手机", "传真", "简拼", "卡号", "状态"}));
}

// ------------------------------------------------------------------ category trees

class CategoryTreeTest : public DbTest {};

QStringList childTexts(const QTreeWidgetItem* node) {
  QStringList out;
  for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
  return out;
}

TEST_P(CategoryTreeTest, GoodsTreeShowsTopCategoriesAndOpensNodesOnce) {
  db().exec("update BM_SPLB set QY_FLAG='F' where BM='06'");
  QTreeWidget tree;
  BuildGoodsCategoryTree(&tree, "%", "商品类别", {}, "BM_SPLB", true, "*");
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(root->text(0), QString("商品类别"));
  EXPECT_EQ(categoryCode(root), QString("%"));
  EXPECT_EQ(tree.currentItem(), root);
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(tree.property("tag").toInt(), 0);
  EXPECT_EQ(childTexts(root), (QStringList{"01.手机", "02.配件", "03.机套", "04.卡号", "05.费用"}));

  QTreeWidgetItem* phones = root->child(0);
  tree.setCurrentItem(phones);
  ExpandGoodsCategoryNode(&tree, &tree, categoryCode(phones), {}, "BM_SPLB", true);
  EXPECT_EQ(childTexts(phones), (QStringList{"0101.智能手机", "0102.老人手机"}));
  db().exec("insert into BM_SPLB(BM, MC, FL) values('0103', '儿童手机', '01')");
  ExpandGoodsCategoryNode(&tree, &tree, "01", {}, "BM_SPLB", true);  // opened already
  EXPECT_EQ(phones->childCount(), 2);
  ExpandGoodsCategoryNode(nullptr, &tree, "01", {}, "BM_SPLB", true);  // a refresh reads again
  EXPECT_EQ(phones->childCount(), 3);
  // Every node, those read later too, shows a closed folder, and an open one while selected.
  for (const QTreeWidgetItem* node : {root, phones, phones->child(2)}) {
    const QIcon icon = node->icon(0);
    ASSERT_FALSE(icon.isNull()) << node->text(0).toStdString();
    const QImage closed = icon.pixmap(16, QIcon::Normal).toImage();
    const QImage open = icon.pixmap(16, QIcon::Selected).toImage();
    EXPECT_EQ(closed.size(), QSize(16, 16));
    EXPECT_NE(closed, open);
  }

  // An extra condition (with its "and", or an OR) narrows the top level.
  BuildGoodsCategoryTree(&tree, "%", "商品类别", {"and BM=? or BM=?", {"02", "03"}}, "BM_SPLB", true, "*");
  EXPECT_EQ(childTexts(tree.topLevelItem(0)), (QStringList{"02.配件", "03.机套"}));
}

TEST_P(CategoryTreeTest, PartnerTreeMakesAFirstCategoryWhenThereIsNone) {
  db().exec("delete from BM_DWLB where LX=4");
  QTreeWidget tree;
  BuildPartnerCategoryTree(&tree, "往来单位类别", 4);
  QTreeWidgetItem* root = tree.topLevelItem(0);
  EXPECT_EQ(categoryCode(root), QString("%"));
  EXPECT_EQ(childTexts(root), QStringList{"401.第一类"});
  EXPECT_EQ(db().scalar("select MC from BM_DWLB where BM='401' and LX=4 and FL='*' and QY_FLAG='T'").toString(),
            QString("第一类"));

  db().exec("insert into BM_DWLB(BM, MC, LX, FL, QY_FLAG) values('30101', '银卡', 3, '301', 'T')");
  db().exec("insert into BM_DWLB(BM, MC, LX, FL, QY_FLAG) values('30102', '停用', 3, '301', 'F')");
  BuildPartnerCategoryTree(&tree, "会员类别", 3);
  root = tree.topLevelItem(0);
  EXPECT_EQ(childTexts(root), (QStringList{"301.普通会员", "302.金卡会员"}));
  tree.setCurrentItem(root->child(0));
  ExpandPartnerCategoryNode(&tree, &tree, 3, "301", true);
  EXPECT_EQ(childTexts(root->child(0)), QStringList{"30101.银卡"});
  ExpandPartnerCategoryNode(nullptr, &tree, 3, "301", false);
  EXPECT_EQ(childTexts(root->child(0)), (QStringList{"30101.银卡", "30102.停用"}));
  EXPECT_FALSE(root->child(0)->child(1)->icon(0).isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, CategoryTreeTest, TILL_ENGINES);

}  // namespace
