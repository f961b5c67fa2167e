// The hot lookups read only the rows they need (trigram searches, stock summed for the rows found,
// pages by key set with their count kept) and still return exactly the rows, in the order, of the
// plain statements they replace: checked on a small account set of the bench's generator, with
// rows added for the corners (no initials, lower-case initials, stock at zero and below zero, a
// department with stock for a few goods only, one without any).

#include "bench/Generator.h"
#include "core/Settings.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/goods/GoodsPicker.h"
#include "core/lists/Filters.h"
#include "core/pickers/PartnerPicker.h"
#include "frontdesk/sales/SalesLookups.h"
#include "frontdesk/sales/SalesTicket.h"
#include "tests/support/TestDb.h"

namespace till::test {
namespace {

using db::Rows;

bench::Sizes smallSet() {
  bench::Sizes s;
  s.goods = 2000;
  s.stockRows = 3 * s.goods + 37;  // shops 0101-0103 hold every goods, 0104 the first 37
  s.salesLines = 50;
  s.partners = 400;
  return s;
}

// One value read by a statement or held by a row set (which keeps numbers and dates typed).
bool sameValue(const QVariant& e, const QVariant& a) {
  const bool en = e.isNull() || e.toString().isEmpty(), an = a.isNull() || a.toString().isEmpty();
  if (en || an) return en == an;
  const auto isDate = [](const QVariant& v) {
    return v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate;
  };
  if (isDate(e) || isDate(a)) return db::toDateTime(e) == db::toDateTime(a);
  bool ok1 = false, ok2 = false;
  const double x = e.toDouble(&ok1), y = a.toDouble(&ok2);
  if (ok1 && ok2) return x == y;
  return e.toString() == a.toString();
}

// Every column by name (ignoring case) and every value, row by row.
void expectSameRows(const Rows& expected, const Rows& actual, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(expected.columns().size(), actual.columns().size());
  for (int c = 0; c < expected.columns().size(); ++c)
    ASSERT_EQ(expected.columns()[c].toUpper(), actual.columns()[c].toUpper());
  ASSERT_EQ(expected.size(), actual.size());
  for (int r = 0; r < expected.size(); ++r)
    for (int c = 0; c < expected.columns().size(); ++c) {
      const QVariant e = expected.value(r, c), a = actual.value(r, c);
      ASSERT_TRUE(sameValue(e, a)) << "row " << r << " " << expected.columns()[c].toStdString() << ": "
                                   << e.toString().toStdString() << " / " << a.toString().toStdString();
    }
}

// The rows of a row set as a query would give them.
Rows rowsOf(const db::RowSet& rs) {
  QStringList columns;
  std::vector<int> fields;
  for (int c = 0; c < rs.fieldCount(); ++c) {
    if (rs.field(c).client) continue;
    columns << rs.field(c).name;
    fields.push_back(c);
  }
  std::vector<QVariantList> data;
  for (int r = 0; r < rs.rowCount(); ++r) {
    QVariantList row;
    for (int c : fields) row << rs.value(r, c);
    data.push_back(row);
  }
  return Rows(columns, std::move(data));
}

Rows slice(const Rows& all, int from, int count) {
  std::vector<QVariantList> data;
  for (int r = from; r < std::min(all.size(), from + count); ++r) data.push_back(all.data()[size_t(r)]);
  return Rows(all.columns(), std::move(data));
}

class LookupEqualityTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bench::generate(db(), s);
    // The corners: goods without initials and with lower-case initials, stock at zero and below.
    db().exec("update BM_SP set JP=null where BM=?", {bench::goodsCode(s, 10)});
    db().exec("update BM_SP set JP=lower(JP) where BM=?", {bench::goodsCode(s, 20)});
    db().exec("update KC_KCDTB set KCSL=0 where BMBM='0104' and SPBM=?", {bench::goodsCode(s, 3)});
    db().exec("update KC_KCDTB set KCSL=-2 where BMBM='0104' and SPBM=?", {bench::goodsCode(s, 4)});
    db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values ('0104',?,'002','',5,0,0)",
              {bench::goodsCode(s, 4)});
    app().login.DeptCode = "0101";
    app().login.RightsOther = "'SEE_ALL_HY','HY_SEE','SEE_GHS'";
    LoadSettings();
  }

  // The plain "%text%" test over columns, as the lists built it before.
  db::SqlCondition plain(const QStringList& columns, const QString& text, const QString& alias = {}) {
    return db::plainSubstringTest(db().dialect().like(), alias, columns, u'%' + text + u'%');
  }

  bench::Sizes s = smallSet();
};

// The goods the entry box finds: one statement joining the department's summed stock, before.
Rows previousGoodsLookup(db::Database& db, const QString& dept, const QString& text, int mode, bool fast, bool negative) {
  QString sql = "select * from BM_SP S left join\n(select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=?\n" +
                QString(negative ? "" : "and KCSL>0\n") + "group by SPBM) K on S.BM=K.SPBM where\n";
  QVariantList args{dept};
  if (mode == 1) {
    sql += "S.BM=?";
    args << text;
  } else if (fast) {
    sql += "(S.TM=? or S.BM=?)";
    args << text << text;
  } else {
    sql += "(S.TM=? or S.BM=? or S.JP " + db.dialect().like() + " ?)";
    args << text << text << u'%' + text + u'%';
  }
  sql += "\nand S.QY_FLAG=?";
  args << "T";
  if (!negative) {
    sql += " and (K.SL>0 or S.SXBM=?)";
    args << "F";
  }
  return db.query(sql + " order by S.LB,S.BM", args);
}

TEST_P(LookupEqualityTest, TheEntryBoxFindsTheGoodsItFoundBefore) {
  QStringList texts{"XCA1", "xca", "XCA12", "XC", "X%A1", "X_A1", "%", "SJ", "NOSUCHGOODS", "6900"};
  for (const int g : {0, 1, 3, 4, 10, 20, 49, 250, 1999}) texts << bench::goodsCode(s, g) << bench::goodsBarcode(g);
  int found = 0;
  for (const QString dept : {"0101", "0104", "0119"})
    for (const bool negative : {false, true})
      for (const auto& [mode, fast] : {std::pair{1, false}, std::pair{3, true}, std::pair{3, false}})
        for (const QString& text : texts) {
          const Rows before = previousGoodsLookup(db(), dept, text, mode, fast, negative);
          found += before.size();
          expectSameRows(before, frontdesk::LookupGoods(db(), dept, text, mode, fast, negative),
                         (dept + "/" + text + "/" + QString::number(mode) + (fast ? "/fast" : "") + (negative ? "/negative" : ""))
                             .toStdString());
        }
  EXPECT_GT(found, 100);  // the cases find goods, not only nothing
}

TEST_P(LookupEqualityTest, TheCustomerBoxFindsThePartnersItFoundBefore) {
  const QString like = db().dialect().like();
  QStringList texts{"0571-8", "0571-800001", "%", "1", "13", "135", "NOSUCH"};
  for (const int p : {0, 1, 3, 15, 399}) {
    texts << bench::partnerCode(p) << bench::partnerMobile(p) << bench::partnerMobile(p).mid(3, 5);
    const QString jp = db().scalar("select JP from BM_WLDW where BM=?", {bench::partnerCode(p)}).toString();
    texts << jp << jp.left(2) << jp.toLower();
  }
  int found = 0;
  for (const QString& text : texts)
    for (const bool typed : {true, false}) {
      const QString pattern = u'%' + text + u'%';
      const Rows before =
          typed ? db().query("select * from BM_WLDW where (BM=?\nor JP " + like + " ? or DH " + like + " ? or SJ " + like +
                                 " ?\n) and QY_FLAG=? order by BM",
                             {text, pattern, pattern, pattern, "T"})
                : db().query("select * from BM_WLDW where (BM=?\n) and QY_FLAG=?", {text, "T"});
      found += before.size();
      const db::SqlCondition now = frontdesk::CustomerLookup(db(), text, typed);
      expectSameRows(before, db().query(now.sql, now.args), (text + (typed ? "/typed" : "")).toStdString());
    }
  EXPECT_GT(found, 50);
}

// Every page of a picker against the plain statement's rows cut into pages, and its count.
template <typename Picker>
void expectPages(Picker& picker, const Rows& all, const std::string& what) {
  SCOPED_TRACE(what);
  const int n = 7;
  picker.setPageSize(n);
  const int pages = (all.size() + n - 1) / n;
  // Forward from page 1, back from the last page, then page 1 again (the count kept).
  std::vector<int> order;
  for (int p = 1; p <= pages; ++p) order.push_back(p);
  for (int p = pages; p >= 1; --p) order.push_back(p);
  if (order.empty()) order.push_back(1);
  for (const int p : order) {
    picker.setPage(p);
    picker.loadPage();
    expectSameRows(slice(all, (p - 1) * n, n), rowsOf(picker.rows()), "page " + std::to_string(p));
    EXPECT_EQ(picker.records(), all.size());
    EXPECT_EQ(picker.pages(), pages);
  }
}

TEST_P(LookupEqualityTest, TheGoodsPickersShowThePagesTheyShowedBefore) {
  const struct {
    const char* item;
    const char* text;
    QStringList columns;
  } filters[] = {{"名称", "星辰A", {"MC"}},
                 {"名称", "星辰", {"MC"}},
                 {"简拼", "xca1", {"JP"}},
                 {"全部", "A12", {"BM", "TM", "MC", "JP", "PZMC", "CDMC", "HWBH"}},
                 {"全部", "6_0000001", {"BM", "TM", "MC", "JP", "PZMC", "CDMC", "HWBH"}},
                 {"条码", "000123", {"TM"}}};
  for (const auto& f : filters)
    for (const QString category : {"%", "01", "0201"}) {
      const std::string what = std::string(f.item) + "/" + f.text + "/" + category.toStdString();
      QStringList list;
      GoodsPicker goods(list);
      goods.setCategory(category, {});
      goods.setFilter(QString::fromUtf8(f.item), QString::fromUtf8(f.text));
      const db::SqlCondition c = db::SqlCondition("LB like ?", {category + "%"}) && db::SqlCondition("QY_FLAG=?", {"T"}) &&
                                 plain(f.columns, QString::fromUtf8(f.text));
      expectPages(goods, db().query("select * from BM_SP" + c.where() + " order by BM", c.args), "goods/" + what);

      for (const bool negative : {false, true})
        for (const QString dept : {"0101", "0104"}) {
          app().settings.ALLOW_FKC = negative;
          QStringList stockList{dept, "LSJ", "XSD"};
          StockGoodsPicker stock(stockList);
          stock.setCategory(category, {});
          stock.setFilter(QString::fromUtf8(f.item), QString::fromUtf8(f.text));
          const db::SqlCondition filter(" and (" + plain(f.columns, QString::fromUtf8(f.text), "S").sql + ")",
                                        plain(f.columns, QString::fromUtf8(f.text), "S").args);
          // The statement of the stock picker as it stood: the goods joined to the summed stock.
          const db::SqlCondition all = stock.GetCmd("select *", filter, true);
          expectPages(stock, db().query(all.sql, all.args),
                      "stock/" + what + "/" + dept.toStdString() + (negative ? "/negative" : ""));
        }
      app().settings.ALLOW_FKC = false;
    }
}

TEST_P(LookupEqualityTest, ThePartnerPickerShowsThePagesItShowedBefore) {
  for (const int kind : {3, 4})
    for (const QString text : {"城东", "城东路1", "0571-80000", "王伟", "13", "ww"}) {
      PartnerPicker partners;
      ASSERT_TRUE(partners.setKind(kind));
      partners.setFilter("全部", text);
      const db::SqlCondition c = db::SqlCondition("DWLX=?", {kind}) && db::SqlCondition("LB like ?", {"%"}) &&
                                 db::SqlCondition("QY_FLAG=?", {"T"}) && plain({"BM", "MC", "DZ", "DH", "SJ", "CZ", "JP"}, text);
      expectPages(partners, db().query("select * from BM_WLDW" + c.where() + " order by BM", c.args),
                  std::to_string(kind) + "/" + text.toStdString());
    }
}

TEST_P(LookupEqualityTest, TheSearchTableFollowsItsTable) {
  // Goods added, renamed and deleted are found as the plain LIKE finds them.
  db().exec("insert into BM_SP (BM,MC,JP,LB,SXBM,QY_FLAG) values ('ZZ01','新品甲','XPJQQQ','0101','P','T')");
  db().exec("update BM_SP set JP='QQQRENAMED' where BM=?", {bench::goodsCode(s, 5)});
  db().exec("delete from BM_SP where BM=?", {bench::goodsCode(s, 6)});
  for (const QString text : {"QQQ", "XCA1", "RENAMED"}) {
    const db::SqlCondition now = db::substringTest(db(), "BM_SP", {}, {"JP"}, u'%' + text + u'%');
    const db::SqlCondition before = plain({"JP"}, text);
    expectSameRows(db().query("select BM from BM_SP where " + before.sql + " order by BM", before.args),
                   db().query("select BM from BM_SP where " + now.sql + " order by BM", now.args), text.toStdString());
  }
}

// The search structures of the goods' initials are there (SQLite: the FTS5 table with its three
// triggers; PostgreSQL: the trigram index, where the server has the extension).
bool hasInitialsSearch(db::Database& db) {
  if (db.engine() == Engine::SQLite)
    return db.scalar("select count(*) from sqlite_master where name in ('BM_SP_SEARCH_JP','BM_SP_SEARCH_JP_AI',"
                     "'BM_SP_SEARCH_JP_AD','BM_SP_SEARCH_JP_AU')")
               .toInt() == 4;
  return db.scalar("select count(*) from pg_indexes where indexname='search_bm_sp_jp'").toInt() == 1;
}

bool hasIndex(db::Database& db, const QString& name) {
  if (db.engine() == Engine::SQLite) return db.scalar("select count(*) from sqlite_master where type='index' and name=?", {name}).toInt() == 1;
  return db.scalar("select count(*) from pg_indexes where indexname=?", {name.toLower()}).toInt() == 1;
}

TEST_P(LookupEqualityTest, SearchesWithoutTheirStructuresAndTheUpgradeThatMakesThem) {
  const bool trigrams = engine() == Engine::SQLite || !db().scalar("select 1 from pg_available_extensions where name='pg_trgm'").isNull();
  ASSERT_EQ(hasInitialsSearch(db()), trigrams);
  if (engine() == Engine::SQLite) {
    // The lookups use the FTS5 table for three characters and more only.
    EXPECT_TRUE(db::substringTest(db(), "BM_SP", "S", {"JP"}, "%XCA%").sql.contains("BM_SP_SEARCH"));
    EXPECT_FALSE(db::substringTest(db(), "BM_SP", "S", {"JP"}, "%XC%").sql.contains("BM_SP_SEARCH"));
  }
  // An account set made before the lookups had their structures: the table of the goods made
  // again (its triggers go with it) or the extension dropped; the indexes of the lookups missing.
  if (engine() == Engine::SQLite) {
    db().exec("drop trigger BM_SP_SEARCH_JP_AU");
  } else if (trigrams) {
    db().exec("drop extension pg_trgm cascade");
  }
  db().exec("drop index INDEX_KC_KCDTB_STOCK");
  db().exec("drop index INDEX_BM_WLDW_DWLX");
  EXPECT_FALSE(hasInitialsSearch(db()));
  // Rows changed meanwhile are found as the plain LIKE finds them: the structure left behind
  // answers nothing.
  db().exec("update BM_SP set JP='QQQMISSED' where BM=?", {bench::goodsCode(s, 7)});
  EXPECT_FALSE(db::substringTest(db(), "BM_SP", "S", {"JP"}, "%QQQ%").sql.contains("BM_SP_SEARCH"));
  const auto expectLikePlain = [&](const std::string& when) {
    for (const QString text : {"QQQ", "XCA1", "MISSED", "xca"}) {
      const Rows before = previousGoodsLookup(db(), "0101", text, 3, false, false);
      expectSameRows(before, frontdesk::LookupGoods(db(), "0101", text, 3, false, false), when + "/" + text.toStdString());
    }
  };
  expectLikePlain("without the structures");

  db::upgradeLookupIndexes(db());
  EXPECT_EQ(hasInitialsSearch(db()), trigrams);
  EXPECT_TRUE(hasIndex(db(), "INDEX_KC_KCDTB_STOCK"));
  EXPECT_TRUE(hasIndex(db(), "INDEX_BM_WLDW_DWLX"));
  if (engine() == Engine::SQLite) {
    EXPECT_TRUE(db::substringTest(db(), "BM_SP", "S", {"JP"}, "%QQQ%").sql.contains("BM_SP_SEARCH"));
  }
  expectLikePlain("after the upgrade");
  // A second upgrade keeps what is there.
  db::upgradeLookupIndexes(db());
  expectLikePlain("after a second upgrade");
}

TEST(SearchPatternTest, ThreeCharactersInARowThatAreNoWildcards) {
  const struct {
    const char* pattern;
    bool trigram;
  } cases[] = {{"%ab%", false},       {"%abc%", true},       {"%a_bc%", false},    {"%a%bc%", false},
               {"%星辰%", false},     {"%星辰A%", true},     {"%星_辰A%", false},  {"%𠀀a%", false},
               {"%𠀀ab%", true}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(db::hasTrigram(QString::fromUtf8(c.pattern)), c.trigram) << c.pattern;
}

// Texts a search that keeps case finds as one that ignores it does: no character has a case, and
// none is the lower-case form of another (ß of ẞ, ⓐ of Ⓐ).
TEST(SearchPatternTest, TextsWithoutCase) {
  const struct {
    const char* text;
    bool noCase;
  } cases[] = {{"%星辰%", true}, {"%0571-8_%", true}, {"", true},       {"%星辰a%", false}, {"%A%", false},
               {"%ß%", false},   {"%Ⓐ%", false},      {"%ⓐ%", false},   {"%Ⅻ%", false},    {"%ǅ%", false},
               {"%𠀀%", false}};
  for (const auto& c : cases) EXPECT_EQ(db::hasNoCase(QString::fromUtf8(c.text)), c.noCase) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupEqualityTest, TILL_ENGINES);

}  // namespace
}  // namespace till::test
