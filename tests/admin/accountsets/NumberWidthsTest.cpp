// Document numbers against their columns, on both engines: the longest number the program draws
// (the administrator's "0000" and the infix of the tenth account set) fits the redemption,
// replenishment, split-off and handover tables of a new account set, and of one made with the
// former 16-character columns once the upgrade has run.

#include "admin/accountsets/AccountSetEditor.h"
#include "admin/accountsets/AccountSetUpgrade.h"
#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

using namespace till;
using test::AccountSetTest;

namespace {

// 240305 + staff "0000" + infix "100" + sequence 0001.
const QString kNumber = QStringLiteral("2403050000") + QStringLiteral("100") + QStringLiteral("0001");

// The header and (where the document has them) line tables of the four documents.
const char* const kNumberTables[] = {"DFD_ZB", "BHD_ZB", "BHD_MX", "CLD_ZB", "CLD_MX", "JBD_ZB", "JBD_MX"};

class NumberWidthsTest : public AccountSetTest {
 protected:
  db::Database& mainConn() { return FormDM->MainConnection; }
  // A new account set of the test's engine from the local file's catalogue.
  void create(admin::ZTSetup& s, const char* stem) {
    ASSERT_TRUE(s.open());
    s.appendRow();
    pointAtNew(s, made_, stem);
    if (engine() == db::Engine::PostgreSQL) msgs.answers = {ui::Answer::Yes};  // 您确信要新建数据库吗?
    ASSERT_TRUE(s.createDatabase(false, "创建正式数据库")) << msgs.texts().join(" | ").toStdString();
  }
  // Writes the number into every table; the reasons of the tables that refused it.
  QStringList refusals() {
    QStringList out;
    for (const char* t : kNumberTables) {
      const QString table = QLatin1String(t);
      const bool lines = table.endsWith(u"_MX");
      QString err;
      if (!mainConn().tryExec(QStringLiteral("insert into %1 (ID%2) values (?%3)").arg(table, lines ? ",XH" : "", lines ? ",1" : ""),
                              {kNumber}, &err))
        out << table + QStringLiteral(": ") + err;
      else if (mainConn().scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(table), {kNumber}).toInt() != 1)
        out << table + QStringLiteral(": cut");
    }
    return out;
  }
  int catalogueWidth(db::Database& d, const QString& mx, const char* table) {
    return d.scalar(QStringLiteral("select KD from %1 where TableName=? and MC='ID'").arg(mx), {QLatin1String(table)}).toInt();
  }
  test::ServerDatabases made_;
};

TEST_P(NumberWidthsTest, TheLongestNumberFitsANewAccountSet) {
  ASSERT_EQ(kNumber.size(), 17);
  admin::ZTSetup s;
  ASSERT_NO_FATAL_FAILURE(create(s, "widths_new"));
  EXPECT_EQ(refusals(), QStringList());
  for (const char* t : kNumberTables) EXPECT_GE(catalogueWidth(mainConn(), "GG_TB_MX", t), 17) << t;
  mainConn().close();
}

TEST_P(NumberWidthsTest, TheUpgradeWidensTheColumnsOfAnOlderAccountSet) {
  // The catalogue of an older program: numbers in 16 characters.
  for (const char* t : kNumberTables)
    zt().exec("update TB_MX set KD=16 where TableName=? and MC='ID'", {QLatin1String(t)});
  admin::ZTSetup s;
  ASSERT_NO_FATAL_FAILURE(create(s, "widths_old"));
  if (engine() == db::Engine::PostgreSQL) {
    EXPECT_EQ(refusals().size(), 7);  // as the shop found it
  }
  // SQLite keeps any length: the rows went in there.
  for (const char* t : kNumberTables) mainConn().exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
  mainConn().exec("insert into DFD_ZB (ID,DWBM,DXJF) values ('2403050001100001','1001',20)");

  // The upgrade as its dialog runs it.
  msgs.clear();
  admin::TFormZT_UpdateDB upgrade;
  upgrade.btStartClick();
  for (const admin::ScriptFailure& f : upgrade.lastResult().failures)
    EXPECT_FALSE(f.statement.contains("KD=") || f.statement.contains("alter column") || f.statement == "单号字段加宽")
        << f.statement.toStdString() << " - " << f.reason.toStdString();
  EXPECT_EQ(refusals(), QStringList());
  // The tables kept their rows and indexes; a second run has nothing to widen.
  EXPECT_EQ(mainConn().scalar("select DXJF from DFD_ZB where ID='2403050001100001' and DWBM='1001'").toDouble(), 20);
  if (engine() == db::Engine::SQLite) {
    EXPECT_EQ(mainConn().scalar("select count(*) from sqlite_master where type='index' and name='INDEX_DFD_ZB_DWBM'").toInt(), 1);
  }
  QString err;
  EXPECT_TRUE(admin::widenNumberColumns(mainConn(), &err)) << err.toStdString();
  EXPECT_EQ(mainConn().scalar("select count(*) from DFD_ZB").toInt(), 2);
  for (const char* t : kNumberTables) {
    EXPECT_EQ(catalogueWidth(mainConn(), "GG_TB_MX", t), 30) << t;
    EXPECT_EQ(catalogueWidth(zt(), "TB_MX", t), 30) << t;
  }
  mainConn().close();
}

INSTANTIATE_TEST_SUITE_P(Engines, NumberWidthsTest, TILL_ENGINES);

}  // namespace
