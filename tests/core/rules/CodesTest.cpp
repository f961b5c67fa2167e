// Next codes, code checks, the barcode library and the pinyin initials on both engines.

#include "core/db/RowSet.h"
#include "core/rules/Codes.h"
#include "core/text/Pinyin.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>

using namespace till;
using namespace till::db;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

class NextCodeTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }
};

TEST_P(NextCodeTest, FollowsTheLargestCodeUnderThePrefix) {
  struct Case {
    const char* name;
    const char* table;
    QStringList codes;  // existing rows: "BM" or "BM/LB"
    const char* typed;
    const char* prefix;
    const char* templ;
    const char* kind;
    const char* expected;
  } cases[] = {
      {"next in the category", "BM_SP", {"01020001/0102", "01020009/0102", "01030005/0103"}, "", "0102", "0001", "lb", "01020010"},
      {"first in the category", "BM_SP", {"01030005/0103"}, "", "0102", "0001", "lb", "01020001"},
      {"typed code above the largest", "BM_SP", {"01020009/0102"}, "01020500", "0102", "0001", "lb", "01020501"},
      {"typed code below the largest", "BM_SP", {"01020009/0102"}, "01020003", "0102", "0001", "lb", "01020010"},
      {"the code grows by a digit", "BM_YS", {"9"}, "", "*", "001", "", "10"},
      {"first colour", "BM_YS", {}, "", "*", "001", "", "001"},
      {"a largest code with letters", "BM_YS", {"A01"}, "", "*", "001", "", ""},
      {"the prefix is no wildcard", "BM_SP", {"01_20009/01_2", "01029999/0102"}, "", "01_2", "0001", "lb", "01_20010"},
      {"a longer typed code wins", "BM_YS", {"099"}, "0001", "*", "001", "", "0002"},
      {"the result exists already", "BM_YS", {"9", "10"}, "", "*", "01", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().exec(QString("delete from %1").arg(c.table));
    for (const QString& row : c.codes) {
      const QStringList parts = row.split('/');
      if (parts.size() > 1)
        db().exec(QString("insert into %1(BM, LB) values(?, ?)").arg(c.table), {parts[0], parts[1]});
      else
        db().exec(QString("insert into %1(BM) values(?)").arg(c.table), {parts[0]});
    }
    QString code = c.typed;
    NextCode(code, c.prefix, c.templ, c.table, c.kind);
    EXPECT_EQ(code, QString(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, NextCodeTest, TILL_ENGINES);

class CodeCheckTest : public DbTest {};

TEST_P(CodeCheckTest, CodeExistsAndCodeInUseNameWhereTheyFoundIt) {
  EXPECT_TRUE(CodeExists(nullptr, "BM_SP", "0101001"));
  EXPECT_EQ(msgs.lastText(), QString("该编码已存在!"));
  EXPECT_EQ(msgs.shown.back().title, QString("提示："));
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  msgs.clear();
  EXPECT_FALSE(CodeExists(nullptr, "BM_SP", "0101001x"));
  EXPECT_TRUE(msgs.shown.empty());

  // The demo stock holds goods 0101001 but no fees; sales lines hold none yet.
  EXPECT_TRUE(CheckCodeInUse(nullptr, "SPBM", "0101001", "商品"));
  EXPECT_EQ(msgs.lastText(), QString("该[商品]在[库存]中已使用，不能删除！"));
  msgs.clear();
  db().exec("insert into XSD_MX(ID, XH, SPBM) values('T1', 1, '0501001')");
  EXPECT_TRUE(CheckCodeInUse(nullptr, "spbm", "0501001", "商品"));
  EXPECT_EQ(msgs.lastText(), QString("该[商品]在[销售单明细]中已使用，不能删除！"));
  msgs.clear();
  EXPECT_FALSE(CheckCodeInUse(nullptr, "SPBM", "0999999", "商品"));
  EXPECT_TRUE(msgs.shown.empty());
  // A catalogue row naming a table that is no plain name, or is missing, is passed over.
  db().exec("insert into GG_TB_MX(TableName, XH, MC) values(?, 1, 'SPBM')", {"KC_KCDTB where 1=1 --"});
  db().exec("insert into GG_TB_MX(TableName, XH, MC) values('AA_MISSING', 1, 'SPBM')");
  EXPECT_TRUE(CheckCodeInUse(nullptr, "SPBM", "0101001", "商品"));
  EXPECT_THROW(CheckCodeInUse(nullptr, "SPBM=SPBM or 1", "x", "商品"), DbError);
}

// ------------------------------------------------------------------ barcode library

class BarcodeTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The library: a SQLite file with the table CodeBar, columns named like the goods columns.
    Database lib;
    ConnectParams p;
    p.file = appPath() + "DATA/DB_Codebar.db";
    ASSERT_TRUE(lib.open(p));
    lib.exec("create table CodeBar (TM varchar(30) primary key, MC varchar(50), PZMC varchar(50), LSJ numeric(16,4), "
             "SCCJ varchar(50))");
    lib.exec("PRAGMA journal_mode=DELETE");  // a file as another program leaves it
    lib.exec("insert into CodeBar values('6901234567892', '库里商品', '128G', 1999, '某厂')");
    lib.exec("insert into CodeBar values('690123456789', '十二位', '', 1, '')");
    lib.close();
    goods.setTable("BM_SP");
    goods.open(db(), "select * from BM_SP order by BM");
  }
  RowSet goods;
};

TEST_P(BarcodeTest, ALibraryBarcodeFillsTheNewGoodsItem) {
  const int row = goods.appendRow();
  EXPECT_TRUE(CheckBarcode(goods, row, "BM_SP", "6901234567892"));
  EXPECT_EQ(goods.text(row, "MC"), QString("库里商品"));
  EXPECT_EQ(goods.text(row, "PZMC"), QString("128G"));
  EXPECT_DOUBLE_EQ(goods.number(row, "LSJ"), 1999);
  EXPECT_EQ(goods.text(row, "TM"), QString("6901234567892"));
  EXPECT_TRUE(msgs.shown.empty());

  const int other = goods.appendRow();
  EXPECT_FALSE(CheckBarcode(goods, other, "BM_SP", "690123456789"));  // 12 digits: not looked up
  EXPECT_TRUE(goods.value(other, "MC").isNull());
  EXPECT_FALSE(CheckBarcode(goods, other, "BM_SP", "6900000000000"));  // not in the library

  // No library where the settings point, or none configured: not found.
  app().DefaultIni->writeString("Public", "CodeBarStorage", "elsewhere");
  EXPECT_EQ(barcodeLibraryPath(), appPath() + "DATA/elsewhere.db");
  EXPECT_FALSE(CheckBarcode(goods, other, "BM_SP", "6901234567892"));
  app().DefaultIni->writeString("Public", "CodeBarStorage", "");
  EXPECT_FALSE(CheckBarcode(goods, other, "BM_SP", "6901234567892"));
  app().DefaultIni->writeString("Public", "CodeBarStorage", "data\\DB_Codebar");
  EXPECT_TRUE(CheckBarcode(goods, other, "BM_SP", "6901234567892"));
  // The library is left as it was (opened read-only, its journal mode not switched).
  Database lib;
  ConnectParams p;
  p.file = appPath() + "DATA/DB_Codebar.db";
  p.readOnly = true;
  ASSERT_TRUE(lib.open(p));
  EXPECT_EQ(lib.scalar("PRAGMA journal_mode").toString(), QString("delete"));
  EXPECT_THROW(lib.exec("delete from CodeBar"), DbError);
}

TEST_P(BarcodeTest, ABarcodeOfAnotherGoodsItemIsQuestioned) {
  const int phone = goods.find("BM", "0101001");
  const int cable = goods.find("BM", "0201001");
  // The item's own barcode is no other holder.
  EXPECT_FALSE(CheckBarcode(goods, phone, "BM_SP", goods.text(phone, "TM")));
  EXPECT_TRUE(msgs.shown.empty());

  msgs.answers = {ui::Answer::No};
  EXPECT_TRUE(CheckBarcode(goods, cable, "BM_SP", "6900000000017"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.lastText(), QString("该条码已被[星辰X1手机(0101001)]使用，您确信输入正确吗?"));
  EXPECT_EQ(msgs.shown.back().buttons, ui::Buttons::YesNo);
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Question);
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(CheckBarcode(goods, cable, "BM_SP", "6900000000017"));  // taken; not in the library
  EXPECT_EQ(msgs.shown.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, CodeCheckTest, TILL_ENGINES);
INSTANTIATE_TEST_SUITE_P(Engines, BarcodeTest, TILL_ENGINES);

// ------------------------------------------------------------------ pinyin initials

class PinyinTest : public DbTest {};

TEST_P(PinyinTest, InitialsOfLatinChineseAndExtraCharacters) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"ABC手机", "ABCSJ"},
      {"人参", "RS"},           // 参 reads S here
      {"参数", "SS"},
      {"啊", "A"},              // first of the first level
      {"座", "Z"},              // last of the first level
      {"淼", "M"},              // second level, from the table
      {"亍", "C"},              // first of the second level
      {"王堃", "WK"},           // 堃: GBK extension, from GG_HZ
      {"珺", "J"},              // lead byte A0-AF: GG_HZ
      {"赟", ""},               // an extension character GG_HZ does not know: nothing
      {"𠀋a", "a"},             // outside GBK (four bytes): nothing of it
      {"ｘ1-２", "1-"},         // full-width forms carry no initial
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPinyinInitials(QString::fromUtf8(c.text)), QString(c.expected)) << c.text;
}

TEST_P(PinyinTest, RegenerateInitialsWritesEveryRowOrNone) {
  db().exec("update BM_YS set JP='' ");
  db().exec("insert into BM_YS(BM, MC) values('005', '玫瑰金色很长的名字超过十个字')");
  RowSet colours;
  colours.setTable("BM_YS");
  colours.open(db(), "select * from BM_YS order by BM");

  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(RegenerateInitials("MC", "JP", colours));
  EXPECT_EQ(msgs.shown.back().text, QString("您确信要重新生成简拼吗？"));
  EXPECT_EQ(msgs.shown.back().title, QString("提示"));
  EXPECT_EQ(msgs.shown.back().defaultAnswer, ui::Answer::No);
  EXPECT_FALSE(colours.hasPendingChanges());

  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_TRUE(RegenerateInitials("MC", "JP", colours));
  EXPECT_EQ(msgs.lastText(), QString("生成简拼成功！"));
  EXPECT_EQ(db().scalar("select JP from BM_YS where BM='001'").toString(), QString("HS"));
  EXPECT_EQ(db().scalar("select JP from BM_YS where BM='005'").toString(), QString("MGJSHCDMZC"));  // cut to 10
  EXPECT_FALSE(colours.hasPendingChanges());

  // Another till renames a colour meanwhile: nothing is written, the failure is shown.
  db().exec("update BM_YS set JP='' ");
  colours.refresh();
  auto other = testDb().connect();
  other->exec("update BM_YS set JP='X' where BM='003'");
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  EXPECT_FALSE(RegenerateInitials("MC", "JP", colours));
  EXPECT_TRUE(msgs.lastText().startsWith("生成简拼失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  EXPECT_EQ(db().scalar("select count(*) from BM_YS where JP<>''").toInt(), 1);
  EXPECT_TRUE(colours.hasPendingChanges());
}

INSTANTIATE_TEST_SUITE_P(Engines, PinyinTest, TILL_ENGINES);

TEST(PinyinInitialOf, FirstLevelBoundariesAndTheShenException) {
  struct Case {
    unsigned char lead, trail;
    const char* expected;
  } cases[] = {
      {0xB0, 0xA1, "A"}, {0xB0, 0xC4, "A"}, {0xB0, 0xC5, "B"}, {0xB2, 0xC0, "B"}, {0xB2, 0xC1, "C"},
      {0xB2, 0xCE, "S"}, {0xB2, 0xCF, "C"}, {0xC5, 0xB6, "O"}, {0xCD, 0xDA, "W"}, {0xD4, 0xD1, "Z"},
      {0xD7, 0xF9, "Z"}, {0xD8, 0xA1, "C"}, {0xF7, 0xFE, "Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PinyinInitialOf(c.lead, c.trail), QString(c.expected)) << std::hex << int(c.lead) << int(c.trail);
  // Without an account set the extra characters are unknown.
  EXPECT_EQ(PinyinInitialOf(0xA3, 0xC1), QString());
}

}  // namespace
