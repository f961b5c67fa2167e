// The local file's table catalogue across program versions, on both engines: what the upgrade
// added to it stays when a program with another catalogue starts, and account sets made
// afterwards get those tables and columns; the merge itself as a table of small catalogues.

#include "admin/accountsets/AccountSetEditor.h"
#include "admin/accountsets/AccountSetUpgrade.h"
#include "core/db/Catalogue.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

using namespace till;
using test::AccountSetTest;

namespace {

class LocalCatalogueTest : public AccountSetTest {
 protected:
  bool hasColumn(db::Database& d, const QString& table, const QString& column) {
    for (const QString& c : d.columnNames(table))
      if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  test::ServerDatabases made_;
};

TEST_P(LocalCatalogueTest, AnUpgradesRowsOutliveAStartWithAnotherCatalogue) {
  admin::runUpgradeScript(admin::builtInUpgradeScript(engine()), db(), &zt());
  ASSERT_EQ(zt().scalar("select count(*) from TB_ZB where TableName in ('XSD_TZ','GG_TB_BL')").toInt(), 2);
  const int columns = zt().scalar("select count(*) from TB_MX").toInt();

  // The next start finds a catalogue that another program version wrote.
  zt().exec("update TB_VER set Value='older' where Name='catalogue'");
  FormDM->closeLocalFile();
  QString err;
  ASSERT_TRUE(FormDM->openLocalFile(&err)) << err.toStdString();
  EXPECT_EQ(zt().scalar("select Value from TB_VER where Name='catalogue'").toString(), db::Catalogue::builtIn().fingerprint());
  EXPECT_EQ(zt().scalar("select count(*) from TB_MX").toInt(), columns);
  const db::Catalogue cat = db::Catalogue::fromDatabase(zt());
  for (const db::TableDef& t : db::Catalogue::builtIn().tables()) EXPECT_TRUE(cat.table(t.name)) << t.name.toStdString();
  ASSERT_TRUE(cat.table("XSD_TZ"));
  EXPECT_EQ(cat.table("XSD_TZ")->id, 2125);
  EXPECT_EQ(cat.table("XSD_TZ")->columns.size(), 11);
  EXPECT_EQ(cat.table("XSD_TZ")->keyColumns(), QStringList({"id"}));
  ASSERT_TRUE(cat.table("GG_TB_BL"));
  EXPECT_TRUE(cat.table("JBD_MX")->column("SL"));
  EXPECT_TRUE(cat.table("BM_HYJB")->column("full_discount"));

  // An account set made now has them.
  admin::ZTSetup s;
  ASSERT_TRUE(s.open());
  s.appendRow();
  pointAtNew(s, made_, "catalogue_kept");
  if (engine() == db::Engine::PostgreSQL) msgs.answers = {ui::Answer::Yes};  // 您确信要新建数据库吗?
  ASSERT_TRUE(s.createDatabase(false, "创建正式数据库")) << msgs.texts().join(" | ").toStdString();
  db::Database& made = FormDM->MainConnection;
  EXPECT_TRUE(made.tableExists("XSD_TZ"));
  EXPECT_TRUE(made.tableExists("GG_TB_BL"));
  EXPECT_TRUE(hasColumn(made, "JBD_MX", "SL"));
  EXPECT_TRUE(hasColumn(made, "BM_HYJB", "full_discount"));
  EXPECT_EQ(made.scalar("select count(*) from GG_TB_MX where TableName='XSD_TZ'").toInt(), 11);
  made.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalCatalogueTest, TILL_ENGINES);

TEST(CatalogueMerge, TheProgramsRowsFirstThenWhatTheStoredOneAddsBeyondThem) {
  const db::Catalogue program = db::Catalogue::parse(
      "[A] a\nBM | varchar(10) | key\nMC | varchar(20)\n\n[B] b\nID | integer | key\nindex IX_B (ID)\n");
  // Stored: A with MC narrower and one more column, B with another index, two tables of its own
  // (one with an ID the program's B has).
  const db::Catalogue stored = db::Catalogue::parse(
      "[A] old a\nBM | varchar(10) | key\nMC | varchar(8)\nSL | int\n\n[B] b\nID | integer | key\nindex IX_B2 (ID)\n"
      "[C] c\nX | varchar(4) | key\n\n[D] d\nY | int | key\n");
  const db::Catalogue merged = program.withAdditionsOf(stored);
  ASSERT_EQ(merged.tables().size(), 4);
  const db::TableDef* a = merged.table("A");
  EXPECT_EQ(a->displayName, "a");
  ASSERT_EQ(a->columns.size(), 3);
  EXPECT_EQ(a->column("MC")->width, 20);  // the program's definition wins
  EXPECT_EQ(a->columns.back().name, "SL");
  ASSERT_EQ(merged.table("B")->indexes.size(), 2);
  EXPECT_EQ(merged.table("B")->indexes.back().name, "IX_B2");
  // A table of its own keeps its ID while the program's tables do not use it, else takes the next free one.
  EXPECT_EQ(merged.table("C")->id, 3);
  EXPECT_EQ(merged.table("D")->id, 4);
  const db::Catalogue clash = db::Catalogue::parse("[E] e\nZ | int | key\n[F] f\nW | int | key\n");  // IDs 1 and 2
  const db::Catalogue m2 = program.withAdditionsOf(clash);
  EXPECT_EQ(m2.table("A")->id, 1);
  EXPECT_EQ(m2.table("B")->id, 2);
  EXPECT_EQ(m2.table("E")->id, 3);
  EXPECT_EQ(m2.table("F")->id, 4);
  EXPECT_EQ(program.withAdditionsOf(program).fingerprint(), program.fingerprint());
}

}  // namespace
