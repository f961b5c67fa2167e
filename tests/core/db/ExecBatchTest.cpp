// One statement run once per row of values (bulk loads) on both engines.

#include "tests/support/TestDb.h"

using namespace till;
using namespace till::db;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

class ExecBatchTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }
};

TEST_P(ExecBatchTest, RunsEveryRowAndStopsAtTheFirstFailure) {
  std::vector<QVariantList> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back({QString("C%1").arg(i), "色'彩", i % 2 ? QVariant() : QVariant("T")});
  {
    Database::Transaction tx(db());
    EXPECT_EQ(db().execBatch("insert into BM_YS(BM, MC, QY_FLAG) values(?, ?, ?)", rows), 300);
    tx.commit();
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_YS where MC=?", {"色'彩"}).toInt(), 300);
  EXPECT_EQ(db().scalar("select count(*) from BM_YS where QY_FLAG is null").toInt(), 150);
  EXPECT_EQ(db().execBatch("update BM_YS set JP=? where BM=?", {{"A", "C1"}, {"B", "C2"}, {"C", "none"}}), 2);
  // A duplicate key stops the batch; the caller's transaction undoes the rows before it.
  {
    Database::Transaction tx(db());
    EXPECT_THROW(db().execBatch("insert into BM_YS(BM) values(?)", {{"N1"}, {"C5"}, {"N2"}}), DbError);
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_YS where BM like 'N%'").toInt(), 0);
  EXPECT_EQ(db().execBatch("insert into BM_YS(BM) values(?)", {}), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExecBatchTest, TILL_ENGINES);

}  // namespace
