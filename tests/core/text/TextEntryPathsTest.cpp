// Text that reaches the rows and the lookups by other ways than a box, on both engines: a NUL in a
// value bound to a statement (PostgreSQL's driver writes the values into the statement's text and
// would end it there), a text the program or an import puts into a row (cleaned and held to the
// column, its line breaks kept), a workbook cell (taken as a box takes it), and a filter text of
// 20,000 characters (SQLite refuses a pattern of more than 50,000 bytes).

#include "core/db/RowSet.h"
#include "core/db/Search.h"
#include "core/lists/Filters.h"
#include "core/sheets/ImportDataForm.h"
#include "core/text/TypedText.h"
#include "tests/support/TestDb.h"

using namespace till;
using till::test::DbTest;

namespace {

class TextEntryPathsTest : public DbTest {};

TEST_P(TextEntryPathsTest, ANulInABoundValueEndsNoStatement) {
  const QString withNul = QString::fromUtf16(u"陈\u0000会员", 4);
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where MC=?", {withNul}).toInt(), 1);  // 陈会员
  db().exec("update BM_WLDW set DZ=? where BM='1001'", {withNul});
  EXPECT_EQ(db().scalar("select DZ from BM_WLDW where BM='1001'").toString(), "陈会员");
}

TEST_P(TextEntryPathsTest, ATextPutIntoARowIsCleanedAndHeldToItsColumn) {
  db::RowSet rs;
  rs.setTable("BM_WLDW");
  rs.open(db(), "select * from BM_WLDW where BM='1001'");
  const int width = rs.field("MC").size;
  ASSERT_GT(width, 0);
  rs.setValue(0, "MC", QString::fromUtf16(u"陈\u0000\u001b会员", 5) + QString(200, u'甲'));
  EXPECT_EQ(rs.text(0, "MC"), (QStringLiteral("陈会员") + QString(200, u'甲')).left(width));
  rs.setValue(0, "BZ", QStringLiteral("第一行\r\n第二行\t备注"));  // a remark of several lines keeps them
  rs.save(db());
  EXPECT_EQ(db().scalar("select MC from BM_WLDW where BM='1001'").toString(), rs.text(0, "MC"));
  EXPECT_EQ(db().scalar("select BZ from BM_WLDW where BM='1001'").toString(), "第一行\r\n第二行\t备注");
  // A cell of a workbook is taken as a box takes what is typed into it.
  EXPECT_EQ(importValue(QString::fromUtf16(u"张\u0000三\r\n", 5), rs.field("MC")).toString(), "张三");
  EXPECT_EQ(importValue(QString(300, u'乙'), rs.field("MC")).toString(), QString(width, u'乙'));
}

TEST_P(TextEntryPathsTest, AHugeFilterTextFindsWhatItsWidestColumnCouldHold) {
  const QString huge = QString(20000, u'会');
  const db::SqlCondition all = BuildPartnerFilter("全部", huge, QString(), 2);
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where " + all.sql, all.args).toInt(), 0);
  const db::SqlCondition goods = BuildGoodsFilter("名称", QString(20000, u'x') + QChar(0), "S", false);
  EXPECT_EQ(db().scalar("select count(*) from BM_SP S where " + goods.sql, goods.args).toInt(), 0);
  // A text within the width still finds what it did.
  const db::SqlCondition one = BuildPartnerFilter("名称", QString::fromUtf16(u"陈\u0000会", 3), QString(), 2);
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW where " + one.sql, one.args).toInt(), 1);
  EXPECT_EQ(db::ContainsPattern(huge).size(), kWidestBoxText + 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, TextEntryPathsTest, TILL_ENGINES);

}  // namespace
