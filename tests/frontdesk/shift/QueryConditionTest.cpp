// The query-condition builder without widgets: every kind of item builds its condition, the
// condition runs on the member list of the demo shop, saved conditions come back, and texts or
// definitions that are not a plain test of a listed column never reach the SQL.

#include "core/AppState.h"
#include "core/ReportDialogs.h"
#include "core/db/Dialect.h"
#include "frontdesk/shift/QueryCondition.h"
#include "tests/frontdesk/shift/ConditionFixture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace till;
using namespace till::frontdesk;

namespace {

// Each TEST_P below runs once per engine listed in TILL_ENGINES. The helpers find items and value
// rows by their visible text, so the cases do not depend on row order.
class QueryConditionTest : public till::test::ConditionFixture {
 protected:
  // This column list is passed to every builder over the member table as the columns its
  // conditions may test.
  static QStringList memberColumns() { return CatalogueColumns(QStringLiteral("BM_WLDW")); }

  // Makes the item of that name current.
  static void choose(QueryConditionBuilder& b, const QString& name) {
    // The scan stops at the first item whose XM matches. setCurrentItem also reloads values(), and
    // the tests read values() right after calling choose.
    for (int r = 0; r < b.items().rowCount(); ++r)
      if (b.items().text(r, QStringLiteral("XM")) == name) {
        b.setCurrentItem(r);
        return;
      }
    // This records a non-fatal failure and leaves the current item unchanged, so a following add
    // call works on whichever item was current before.
    ADD_FAILURE() << "no item " << name.toStdString();
  }

  // Returns -1 when the code is not in the current value list. The case for category "30" depends
  // on addLookup(-1) adding nothing.
  static int valueRow(QueryConditionBuilder& b, const QString& code) {
    for (int r = 0; r < b.values().rowCount(); ++r)
      if (b.values().text(r, QStringLiteral("BM")) == code) return r;
    return -1;
  }

  // Returns each stored row as "XH:Z2", for example "1:MC like '%会员%'". One comparison then checks
  // both the saved order and the stored SQL text for operator 0002.
  QStringList savedTexts(const QString& key) {
    const db::Rows rows = db().query(QStringLiteral("select XH,Z2 from GG_CXTJ where CZYBM=? and BB=? order by XH"),
                                     {QStringLiteral("0002"), key});
    QStringList out;
    for (int r = 0; r < rows.size(); ++r)
      out << QString::number(rows.integer(r, QStringLiteral("XH"))) + u':' + rows.text(r, QStringLiteral("Z2"));
    return out;
  }
};

// Each case names an item, the call that adds its value, the FH and Z1 the new row must show, and
// the member codes the accepted condition must select, in order.
TEST_P(QueryConditionTest, EachKindBuildsItsConditionAndSelectsTheMembers) {
  struct Case {
    const char* item;
    std::function<bool(QueryConditionBuilder&)> add;
    const char* fh;
    const char* z1;
    QStringList expected;
  } cases[] = {
      {"会员名称", [](auto& b) { return b.addText(QStringLiteral("会员")); }, "包含", "会员", {"1001", "1002"}},
      {"会员编码", [](auto& b) { return b.addText(QStringLiteral("301")); }, "包含", "301", {"3010001"}},
      {"会员级别", [](auto& b) { return b.addLookup(valueRow(b, QStringLiteral("02"))); }, "=", "金卡会员",
       {"1002", "3020001"}},
      {"性别", [](auto& b) { return b.addLookup(valueRow(b, QStringLiteral("男"))); }, "=", "男", {"3010001"}},
      {"会员类别", [](auto& b) { return b.addLookup(valueRow(b, QStringLiteral("30"))); }, "属于", "", {}},
      {"会员类别", [](auto& b) { return b.addLookup(valueRow(b, QStringLiteral("301"))); }, "属于", "普通会员",
       {"1001", "3010001"}},
      {"所在部门", [](auto& b) { return b.addLookup(valueRow(b, QStringLiteral("0101"))); }, "=", "人民路门店",
       {"3010001", "3020001"}},
      {"累计消费", [](auto& b) { return b.addNumber(QStringLiteral(" >"), QStringLiteral("5000")); }, ">", "5000",
       {"1002", "3020001"}},
      {"累计消费", [](auto& b) { return b.addNumber(QStringLiteral(" <"), QStringLiteral("5000")); }, "<", "5000", {"1001"}},
      {"累计消费", [](auto& b) { return b.addNumber(QStringLiteral(" ="), QStringLiteral("3200.")); }, "=", "3200.", {"1001"}},
  };
  // These two updates place the totals around the 5000 boundary: 3020001 gets 8000 and 3010001
  // gets exactly 5000. Because 3010001 sits exactly on 5000, it is left out of both the ">" case
  // and the "<" case.
  db().exec(QStringLiteral("update BM_WLDW set LJXF=? where BM=?"), {8000, QStringLiteral("3020001")});
  db().exec(QStringLiteral("update BM_WLDW set LJXF=? where BM=?"), {5000, QStringLiteral("3010001")});
  // Each case gets a fresh builder, so conditions from earlier cases never combine.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
    b.open();
    choose(b, QString::fromUtf8(c.item));
    const bool added = c.add(b);
    // An empty z1 marks the cases expected to be refused.
    if (QString::fromUtf8(c.z1).isEmpty()) {  // a value the list does not offer adds nothing
      EXPECT_FALSE(added);
      EXPECT_EQ(b.conditions().rowCount(), 0);
      continue;
    }
    // ASSERT returns from the whole test, so the remaining cases are skipped once one fails here.
    ASSERT_TRUE(added);
    ASSERT_EQ(b.conditions().rowCount(), 1);
    // The operators are typed with a leading space (" >"), but FH is expected without it. "3200."
    // keeps its trailing dot in Z1.
    EXPECT_EQ(b.conditions().text(0, QStringLiteral("FH")), QString::fromUtf8(c.fh));
    EXPECT_EQ(b.conditions().text(0, QStringLiteral("Z1")), QString::fromUtf8(c.z1));
    // condition() is read only after accept(), which produces the condition being checked.
    b.accept();
    EXPECT_EQ(members(b.condition()), c.expected);
  }
}

// Five items are combined into one display text. Note the shapes it expects: the name tests a
// %...% pattern with the quote doubled, the category is a prefix match, the number stays exactly
// as typed with no spaces, and the dates appear as engine-specific literals.
TEST_P(QueryConditionTest, TheConditionTextsKeepTheStoredForm) {
  QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
  b.open();
  choose(b, QStringLiteral("会员名称"));
  b.addText(QStringLiteral("O'Brien"));
  choose(b, QStringLiteral("会员级别"));
  b.addLookup(valueRow(b, QStringLiteral("01")));
  choose(b, QStringLiteral("会员类别"));
  b.addLookup(valueRow(b, QStringLiteral("302")));
  choose(b, QStringLiteral("剩余积分"));
  b.addNumber(QStringLiteral(" >"), QStringLiteral("12."));
  choose(b, QStringLiteral("登记日期"));
  b.addDates(QDate(2024, 2, 1), QDate(2024, 2, 2));
  b.accept();
  // The SQLite run expects #...# around the date literals, and the other engines expect quotes.
  // The from-day starts at 00:00:00 and the to-day ends at 23:59:59.
  const QString day = engine() == db::Engine::SQLite ? QStringLiteral("#2024-02-0%1 %2#") : QStringLiteral("'2024-02-0%1 %2'");
  EXPECT_EQ(b.conditionText(), QStringLiteral("MC like '%O''Brien%' and HYJB = '01' and LB like '302%' and SYJF>12. and ") +
                                   QStringLiteral("DJRQ >= ") + day.arg(1).arg(QStringLiteral("00:00:00")) +
                                   QStringLiteral(" and DJRQ <= ") + day.arg(2).arg(QStringLiteral("23:59:59")));
  // Six values are bound: the name, the level, the category, the points, and the two date bounds.
  EXPECT_EQ(b.condition().sql.count(u'?'), 6);
  // Every value travels as a bound argument, so the quote in O'Brien never appears in the SQL.
  EXPECT_FALSE(b.condition().sql.contains(u'\''));
  EXPECT_TRUE(members(b.condition()).isEmpty());  // runs, though no one matches them all
}

// A date item adds a ">=" row for the start of the first day and a "<=" row for the end of the
// last day. Other rows are joined to them with and.
TEST_P(QueryConditionTest, DateRowsCoverWholeDaysAndCombineWithAnd) {
  struct Case {
    QDate from, to;
    bool withLevel;  // and 会员级别 = 02
    QStringList expected;
  } cases[] = {
      {QDate(2024, 2, 1), QDate(2024, 2, 1), false, {"3010001"}},
      {QDate(2024, 2, 2), QDate(2024, 2, 2), false, {"3020001"}},
      {QDate(2024, 2, 1), QDate(2024, 2, 2), false, {"3010001", "3020001"}},
      {QDate(2024, 2, 1), QDate(2024, 2, 2), true, {"3020001"}},
      {QDate(2024, 2, 3), QDate(2024, 3, 1), false, {}},
  };
  // A registration late on the last day still counts.
  db().exec(QStringLiteral("update BM_WLDW set DJRQ=? where BM=?"), {QDateTime(QDate(2024, 2, 2), QTime(23, 59, 59, 500)), QStringLiteral("3020001")});
  // Here 3020001 was registered at 23:59:59.500 on Feb 2. The shown bound stops at 23:59:59, yet
  // the Feb 2 cases still expect that member, so the bound actually used must cover the rest of
  // that second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + c.to.toString(Qt::ISODate).toStdString());
    QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
    b.open();
    choose(b, QStringLiteral("登记日期"));
    ASSERT_TRUE(b.addDates(c.from, c.to));
    ASSERT_EQ(b.conditions().rowCount(), 2);
    EXPECT_EQ(b.conditions().text(0, QStringLiteral("FH")), QStringLiteral(">="));
    EXPECT_EQ(b.conditions().text(1, QStringLiteral("FH")), QStringLiteral("<="));
    EXPECT_EQ(b.conditions().text(1, QStringLiteral("Z1")), c.to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    // With level 02 added, the Feb 1–2 range keeps only 3020001.
    if (c.withLevel) {
      choose(b, QStringLiteral("会员级别"));
      b.addLookup(valueRow(b, QStringLiteral("02")));
    }
    b.accept();
    EXPECT_EQ(members(b.condition()), c.expected);
  }
}

// For the second call, each entry splits at its first '-', so "A-x-y" gives the name "x-y". "B-"
// gives an empty name, and the empty entry after the last ';' gives nothing.
TEST_P(QueryConditionTest, ValueListsOfTheLookupKinds) {
  EXPECT_EQ(LiteralValueList(QStringLiteral("01-普通;02-金卡")),
            (std::vector<std::pair<QString, QString>>{{QStringLiteral("01"), QStringLiteral("普通")}}));
  EXPECT_EQ(LiteralValueList(QStringLiteral("A-x-y;B-;")),
            (std::vector<std::pair<QString, QString>>{{QStringLiteral("A"), QStringLiteral("x-y")}, {QStringLiteral("B"), QString()}}));

  QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
  b.open();
  // open() makes the first item current.
  EXPECT_EQ(b.currentItem(), 0);
  choose(b, QStringLiteral("所在部门"));  // departments the operator may see, active ones only
  ASSERT_EQ(b.values().rowCount(), 1);
  EXPECT_EQ(b.values().text(0, QStringLiteral("BM")), QStringLiteral("0101"));
  // Choosing the same item again reloads its value list under the new login, which raises the
  // count from 1 to 3.
  app().login.LoginName = "admin";
  choose(b, QStringLiteral("所在部门"));
  EXPECT_EQ(b.values().rowCount(), 3);
  // A number item has no value list. Text and number calls with the wrong kind or an empty value
  // are refused.
  choose(b, QStringLiteral("累计消费"));
  EXPECT_EQ(b.values().rowCount(), 0);
  EXPECT_FALSE(b.addText(QStringLiteral("x")));  // another kind's value adds nothing
  EXPECT_FALSE(b.addNumber(QStringLiteral("="), QString()));
  EXPECT_EQ(b.conditions().rowCount(), 0);
  // A tree: the names indented by level, the condition shows the name alone.
  db().exec(QStringLiteral("update BM_DWLB set CC=? where BM=?"), {1, QStringLiteral("301")});
  // Choosing the item again re-reads the tree. Level 1 indents the name by four spaces, but Z1
  // stores the name without them.
  choose(b, QStringLiteral("会员类别"));
  const int row = valueRow(b, QStringLiteral("301"));
  EXPECT_EQ(b.values().text(row, QStringLiteral("MC")), QStringLiteral("    普通会员"));
  ASSERT_TRUE(b.addLookup(row));
  EXPECT_EQ(b.conditions().text(0, QStringLiteral("Z1")), QStringLiteral("普通会员"));
}

// Three builders are opened in turn on the same key, and each one sees what the previous accept()
// saved or removed.
TEST_P(QueryConditionTest, SavedConditionsComeBackInTheirOrder) {
  {
    QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
    b.open();
    EXPECT_FALSE(b.autoSave());
    b.setAutoSave(true);
    choose(b, QStringLiteral("累计消费"));
    b.addNumber(QStringLiteral("<"), QStringLiteral("1"));
    choose(b, QStringLiteral("会员名称"));
    b.addText(QStringLiteral("会员"));
    choose(b, QStringLiteral("会员级别"));
    b.addLookup(valueRow(b, QStringLiteral("02")));
    // Deleting the first row before accept() leaves two rows, and they are saved with XH 1 and 2.
    b.deleteCondition(0);
    b.accept();
    EXPECT_EQ(members(b.condition()), QStringList{QStringLiteral("1002")});
  }
  EXPECT_EQ(savedTexts(QStringLiteral("HYGL")),
            (QStringList{QStringLiteral("1:MC like '%会员%'"), QStringLiteral("2:HYJB = '02'")}));
  {
    QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
    b.open();
    EXPECT_TRUE(b.autoSave());  // from Default.ini
    // Saved rows return in XH order. Their Z1 shows the level's name, not its code.
    ASSERT_EQ(b.conditions().rowCount(), 2);
    EXPECT_EQ(b.conditions().text(0, QStringLiteral("XM")), QStringLiteral("会员名称"));
    EXPECT_EQ(b.conditions().text(1, QStringLiteral("Z1")), QStringLiteral("金卡会员"));
    // Turning auto-save off removes the stored rows on accept(), but the condition still applies
    // for this query.
    b.setAutoSave(false);
    b.accept();  // the saved ones are dropped, the result stands
    EXPECT_EQ(members(b.condition()), QStringList{QStringLiteral("1002")});
  }
  EXPECT_TRUE(savedTexts(QStringLiteral("HYGL")).isEmpty());
  {
    QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
    b.open();
    EXPECT_FALSE(b.autoSave());
    EXPECT_EQ(b.conditions().rowCount(), 0);
    // With no conditions, accepting with auto-save on stores nothing and leaves both the condition
    // and its text empty.
    b.setAutoSave(true);
    b.accept();  // none and OK: nothing saved, nothing selected
    EXPECT_TRUE(b.condition().isEmpty());
    EXPECT_TRUE(b.conditionText().isEmpty());
  }
  EXPECT_TRUE(savedTexts(QStringLiteral("HYGL")).isEmpty());
}

// An empty report key becomes "PUBLIC". Saving stays disabled even though Default.ini asks for
// AutoSave.
TEST_P(QueryConditionTest, WithoutAReportKeyNothingIsSaved) {
  app().DefaultIni->writeBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), true);
  // This pre-existing saved row under PUBLIC is loaded on open().
  db().exec(QStringLiteral("insert into GG_CXTJ (CZYBM,BB,XH,XM,FH,Z1,Z2) values (?,?,?,?,?,?,?)"),
            {QStringLiteral("0002"), QStringLiteral("PUBLIC"), 1, QStringLiteral("单据编号"), QStringLiteral("包含"),
             QStringLiteral("02"), QStringLiteral("ID like '%02%'")});
  QueryConditionBuilder b(QString(), {QStringLiteral("RQ"), QStringLiteral("ID"), QStringLiteral("DWBM")});
  b.open();
  EXPECT_EQ(b.reportKey(), QStringLiteral("PUBLIC"));
  EXPECT_FALSE(b.savingEnabled());
  EXPECT_FALSE(b.autoSave());
  b.setAutoSave(true);
  EXPECT_FALSE(b.autoSave());
  // Only the shared items whose columns the caller lists.
  ASSERT_EQ(b.items().rowCount(), 3);
  ASSERT_EQ(b.conditions().rowCount(), 1);  // kept from before
  b.deleteCondition(0);
  choose(b, QStringLiteral("单据编号"));
  b.addText(QStringLiteral("0308"));
  b.accept();
  // After accept(), no PUBLIC row remains: the one inserted above is gone, and the new condition
  // was not stored.
  EXPECT_TRUE(savedTexts(QStringLiteral("PUBLIC")).isEmpty());
  const db::SqlCondition c = b.condition();
  // where() supplies the clause to append. The condition ID like '%0308%' is expected to match two
  // sales documents.
  const db::Rows rows = db().query(QStringLiteral("select ID from XSD_ZB") + c.where() + QStringLiteral(" order by ID"), c.args);
  EXPECT_EQ(rows.size(), 2);
}

TEST_P(QueryConditionTest, ItemsOfADatasetComeFromTheSharedItemsByTitle) {
  const QList<ConditionField> fields{{QStringLiteral("DWBM"), QStringLiteral("往来单位")},
                                     {QStringLiteral("JLDW"), QStringLiteral("单位")},
                                     {QStringLiteral("JBRXM"), QStringLiteral("经办人")},
                                     {QStringLiteral("RQ"), QStringLiteral("日期")},
                                     {QStringLiteral("ZSL"), QStringLiteral("总数量")}};
  // Each field is matched to a shared item by its title. The column shown comes from that item
  // (JBRBM rather than JBRXM), and the item must also appear in the column list.
  QueryConditionBuilder b(QStringLiteral("XSD"), {QStringLiteral("DWBM"), QStringLiteral("JBRBM"), QStringLiteral("RQ")}, &fields);
  b.open();
  QStringList shown;
  for (int r = 0; r < b.items().rowCount(); ++r)
    shown << b.items().text(r, QStringLiteral("XM")) + u'/' + b.items().text(r, QStringLiteral("ZD"));
  // "单位" is skipped, "经办人" takes the first shared item that names it, "总数量" none.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("往来单位/DWBM"), QStringLiteral("经办人/JBRBM"), QStringLiteral("日期/RQ")}));
}

// Each refused text departs from the single form "listed column, operator, literal" in one way:
// extra clauses, separators or comments, an unclosed quote, an unquoted or non-decimal number, an
// in-list, an unlisted or bracketed column, an impossible date, two tests joined, or nothing at
// all.
TEST_P(QueryConditionTest, TextsThatAreNoPlainTestOfAListedColumnAreRefused) {
  const QStringList columns{QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("LJXF"), QStringLiteral("DJRQ")};
  const char* refused[] = {
      "BM = '1' or 1=1",
      "BM = '1'; delete from BM_WLDW",
      "BM = '1' --",
      "BM = '1",
      "BM = 1 or 1=1",
      "LJXF>1e3",
      "LJXF>0x10",
      "BM like 5",
      "BM in ('1')",
      "XB = '男'",
      "BMX = '1'",
      "(BM) = '1'",
      "DJRQ >= #2024-02-30 00:00:00#",
      "BM = '1' and MC = '2'",
      "",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadConditionText(QString::fromUtf8(text), columns, db().dialect()).has_value());
  }
  // The accepted text is rebuilt: the column name is uppercased, the dialect's like keyword is
  // used, and the quoted literal is unescaped into a bound argument.
  const auto read = ReadConditionText(QStringLiteral("mc like '%a''b%'"), columns, db().dialect());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->sql, QStringLiteral("MC ") + db().dialect().like() + QStringLiteral(" ?"));
  EXPECT_EQ(read->args, QVariantList{QStringLiteral("%a'b%")});
}

// Two defined items and two of the three saved rows break the rules. Only the saved row testing MC
// like '%林%' survives.
TEST_P(QueryConditionTest, DefinitionsAndSavedRowsOutsideTheRulesNeverReachTheSql) {
  const QString staff = QStringLiteral("0002");
  db().exec(QStringLiteral("insert into GG_CXXM (BB,XH,XM,LX,ZD,Z1,Z2) values (?,?,?,?,?,?,?)"),
            {QStringLiteral("HYGL"), 50, QStringLiteral("表达式"), QStringLiteral("string"), QStringLiteral("BM) or (1=1"), QString(), QString()});
  db().exec(QStringLiteral("insert into GG_CXXM (BB,XH,XM,LX,ZD,Z1,Z2) values (?,?,?,?,?,?,?)"),
            {QStringLiteral("HYGL"), 51, QStringLiteral("坏表"), QStringLiteral("Lookup2"), QStringLiteral("LLBM"),
             QStringLiteral("BM_BM where 1=1 --"), QString()});
  const std::vector<QVariantList> saved{
      {staff, QStringLiteral("HYGL"), 1, QStringLiteral("会员编码"), QStringLiteral("包含"), QStringLiteral("x"), QStringLiteral("BM like '%' or 1=1 or BM like '%'")},
      {staff, QStringLiteral("HYGL"), 2, QStringLiteral("会员名称"), QStringLiteral("包含"), QStringLiteral("林"), QStringLiteral("MC like '%林%'")},
      {staff, QStringLiteral("HYGL"), 3, QStringLiteral("密码"), QStringLiteral("="), QStringLiteral("1"), QStringLiteral("NOSUCH = '1'")}};
  db().execBatch(QStringLiteral("insert into GG_CXTJ (CZYBM,BB,XH,XM,FH,Z1,Z2) values (?,?,?,?,?,?,?)"), saved);

  // The item whose ZD is not a plain column is left out of the items. The lookup whose table text
  // carries extra SQL gets an empty value list.
  QueryConditionBuilder b(QStringLiteral("HYGL"), memberColumns());
  b.open();
  QStringList names;
  for (int r = 0; r < b.items().rowCount(); ++r) names << b.items().text(r, QStringLiteral("XM"));
  EXPECT_FALSE(names.contains(QStringLiteral("表达式")));
  choose(b, QStringLiteral("坏表"));
  EXPECT_EQ(b.values().rowCount(), 0);
  ASSERT_EQ(b.conditions().rowCount(), 1);
  EXPECT_EQ(b.conditions().text(0, QStringLiteral("Z1")), QStringLiteral("林"));
  b.accept();
  EXPECT_EQ(members(b.condition()), QStringList{QStringLiteral("1002")});
}

// A found code fills in both code and name. A miss clears both and shows one message, and the
// quote in "zz'q" still reaches the lookup as plain text.
TEST_P(QueryConditionTest, TypedPartnerAndGoodsCodes) {
  QueryConditionBuilder b(QStringLiteral("PUBLIC"), {QStringLiteral("DWBM"), QStringLiteral("SPBM")});
  b.open();
  QString code = QStringLiteral("x"), name = QStringLiteral("y");
  EXPECT_EQ(b.lookupPartner(QStringLiteral("1002"), code, name, nullptr), QueryConditionBuilder::Typed::Found);
  EXPECT_EQ(code + u'/' + name, QStringLiteral("1002/林会员"));
  EXPECT_EQ(b.lookupPartner(QStringLiteral("zz'q"), code, name, nullptr), QueryConditionBuilder::Typed::NotFound);
  EXPECT_TRUE(code.isEmpty() && name.isEmpty());
  EXPECT_EQ(b.lookupGoods(QStringLiteral("0101001"), true, code, name, nullptr), QueryConditionBuilder::Typed::Found);
  EXPECT_EQ(code + u'/' + name, QStringLiteral("0101001/星辰X1手机"));
  EXPECT_EQ(b.lookupGoods(QStringLiteral("nothing"), false, code, name, nullptr), QueryConditionBuilder::Typed::NotFound);
  // One message appears per failed lookup, in call order, each titled "提示：".
  EXPECT_EQ(msgs.texts(), (QStringList{QStringLiteral("无符合条件的往来单位！"), QStringLiteral("无符合条件的商品！")}));
  EXPECT_EQ(msgs.shown.front().title, QStringLiteral("提示："));

  choose(b, QStringLiteral("往来单位"));
  // An empty code adds nothing. The partner code added next selects exactly one sales document.
  EXPECT_FALSE(b.addCode(QString(), QString()));
  ASSERT_TRUE(b.addCode(QStringLiteral("0002"), QStringLiteral("城东通讯批发部")));
  b.accept();
  const db::Rows rows = db().query(QStringLiteral("select ID from XSD_ZB") + b.condition().where(), b.condition().args);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.text(0, QStringLiteral("ID")), QStringLiteral("240210020001"));
}

// This instantiates every test above once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, QueryConditionTest, TILL_ENGINES);

}  // namespace
