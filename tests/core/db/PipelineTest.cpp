// Statements sent together (Database::queryTogether) and answers read ahead
// (Database::ReadAhead): the same rows and failures as the statements one by one, on both
// engines, and a line cut in the middle of them told as a lost connection.

#include "tests/support/TcpProxy.h"
#include "tests/support/TestDb.h"

using namespace till;
using namespace till::db;
using till::test::DbTest;

namespace {

class PipelineTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    db().exec("insert into BM_BM(BM, MC, LX) values('P1', '一号', '门店')");
    db().exec("insert into BM_BM(BM, MC) values('P2', 'it''s ?')");
  }
  int departments(const QString& like) {
    return db().scalar("select count(*) from BM_BM where BM like ?", {like}).toInt();
  }
};

TEST_P(PipelineTest, StatementsTogetherGiveTheRowsEachGivesAlone) {
  // Texts, numbers, dates and nulls; a mark inside a quoted text; no rows; a statement without
  // values; a write and a read of what it wrote.
  const std::vector<SqlCondition> statements = {
      {"select BM, MC, LX from BM_BM where BM like ? order by BM", {"P%"}},
      {"select count(*) as N, sum(1.25) as S from BM_BM where BM=?", {"P1"}},
      {"select MC from BM_BM where MC='it''s ?' and BM=?", {"P2"}},
      {"select BM from BM_BM where BM=?", {"none"}},
      {"select CAST(? AS date) as D, CAST(? AS timestamp) as T, CAST(? AS integer) as I, CAST(? AS varchar(10)) as V",
       {QDate(2024, 2, 29), QDateTime(QDate(2024, 3, 1), QTime(8, 30, 5)), 42, QVariant()}},
      {"select 1 as ONE", {}},
      {"update BM_BM set MC=? where BM=?", {"改名", "P1"}},
      {"select MC from BM_BM where BM=?", {"P1"}},
  };
  // One by one first, in a transaction undone afterwards.
  std::vector<Rows> oneByOne;
  {
    Database::Transaction tx(db());
    for (const SqlCondition& s : statements) oneByOne.push_back(db().query(s.sql, s.args));
    tx.rollback();
  }
  const std::vector<Rows> together = db().queryTogether(statements);
  ASSERT_EQ(together.size(), statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i].sql.toStdString());
    const Rows& alone = oneByOne[i];
    ASSERT_EQ(together[i].columns().size(), alone.columns().size());
    for (int c = 0; c < alone.columns().size(); ++c)
      EXPECT_EQ(together[i].columns()[c].toLower(), alone.columns()[c].toLower());
    ASSERT_EQ(together[i].size(), alone.size());
    for (int r = 0; r < alone.size(); ++r)
      for (int c = 0; c < alone.columns().size(); ++c) {
        EXPECT_EQ(together[i].value(r, c), alone.value(r, c)) << "row " << r << " column " << c;
        EXPECT_EQ(together[i].value(r, c).isNull(), alone.value(r, c).isNull());
      }
  }
  EXPECT_EQ(together[0].size(), 2);
  EXPECT_EQ(together[2].text(0, "MC"), "it's ?");
  EXPECT_EQ(together[7].text(0, "MC"), "改名");
}

TEST_P(PipelineTest, AFailureIsToldAsItsStatementAloneAndStopsTheRest) {
  {
    Database::Transaction tx(db());
    try {
      db().queryTogether({{"insert into BM_BM(BM, MC) values(?, ?)", {"P3", "三"}},
                          {"insert into BM_BM(BM, MC) values(?, ?)", {"P1", "又一号"}},
                          {"insert into BM_BM(BM, MC) values(?, ?)", {"P4", "四"}}});
      FAIL() << "a key taken twice was stored";
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbError::Kind::Statement);
      // The unique key's own words, as the statement alone is told.
      EXPECT_FALSE(e.toldByServer()) << e.text().toStdString();
      EXPECT_FALSE(e.text().isEmpty());
    }
    EXPECT_THROW(tx.commit(), DbError);  // the failure spoiled the transaction
  }
  EXPECT_EQ(departments("P3"), 0);
  EXPECT_EQ(departments("P4"), 0);
  // The connection goes on, together and alone.
  const std::vector<Rows> after = db().queryTogether({{"select count(*) from BM_BM where BM like ?", {"P%"}},
                                                      {"select MC from BM_BM where BM=?", {"P1"}}});
  EXPECT_EQ(after[0].value(0, 0).toInt(), 2);
  EXPECT_EQ(after[1].text(0, "MC"), "一号");
  EXPECT_EQ(departments("P%"), 2);
}

TEST_P(PipelineTest, AnAnswerReadAheadIsTakenOnceAndNeverAfterAnotherStatement) {
  const SqlCondition name{"select MC from BM_BM where BM=?", {"P1"}};
  const SqlCondition kind{"select LX from BM_BM where BM=?", {"P1"}};
  {
    const Database::ReadAhead ahead(db(), {name, kind});
    EXPECT_EQ(db().query(name.sql, name.args).text(0, "MC"), "一号");
    EXPECT_EQ(db().scalar(kind.sql, kind.args).toString(), "门店");
    // Asked again: read again (the same here).
    EXPECT_EQ(db().query(name.sql, name.args).text(0, "MC"), "一号");
  }
  {
    const Database::ReadAhead ahead(db(), {name, kind});
    // A statement the code sends after the reading makes what was read ahead old.
    db().exec("update BM_BM set MC=?, LX=? where BM=?", {"新名", "科室", "P1"});
    EXPECT_EQ(db().query(name.sql, name.args).text(0, "MC"), "新名");
    EXPECT_EQ(db().scalar(kind.sql, kind.args).toString(), "科室");
  }
  {
    // Other values are another statement; a failing one fails where it is asked for.
    const SqlCondition bad{"select NO_SUCH_COLUMN from BM_BM where BM=?", {"P1"}};
    const Database::ReadAhead ahead(db(), {name, bad});
    EXPECT_TRUE(db().query(name.sql, {"P2"}).text(0, "MC") == "it's ?");
    EXPECT_THROW(db().query(bad.sql, bad.args), DbError);
    EXPECT_EQ(db().query(name.sql, name.args).text(0, "MC"), "新名");
  }
  // Read ahead and left: the scope's end drops it.
  { const Database::ReadAhead ahead(db(), {name, kind}); }
  db().exec("update BM_BM set MC=? where BM=?", {"再改", "P1"});
  EXPECT_EQ(db().query(name.sql, name.args).text(0, "MC"), "再改");
}

INSTANTIATE_TEST_SUITE_P(Engines, PipelineTest, TILL_ENGINES);

// The line breaks at the message that carries statements sent together, before it reaches the
// server or after the server answered: a lost connection, the transaction they belong to left
// nothing stored, and the reopened line takes statements together again.
class PipelineCutTest : public PipelineTest {};

TEST_P(PipelineCutTest, ALineCutInTheMiddleOfStatementsSentTogetherIsALostConnection) {
  for (const auto when : {test::TcpProxy::Cut::Before, test::TcpProxy::Cut::AfterReply}) {
    SCOPED_TRACE(when == test::TcpProxy::Cut::Before ? "before" : "after the reply");
    test::TcpProxy proxy(testDb().params().host, quint16(testDb().params().port));
    ConnectParams p = testDb().params();
    p.port = proxy.port();
    Database line;
    ASSERT_TRUE(line.open(p));
    const quint64 generation = line.generation();
    {
      Database::Transaction tx(line);
      proxy.cutAtMessage(0, when);
      try {
        line.queryTogether({{"insert into BM_BM(BM, MC) values(?, ?)", {"C1", "断"}},
                            {"insert into BM_BM(BM, MC) values(?, ?)", {"C2", "线"}},
                            {"select count(*) from BM_BM where BM like ?", {"C%"}}});
        FAIL() << "a cut line answered";
      } catch (const DbError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.text().toStdString();
        EXPECT_EQ(e.text(), Database::lostConnectionText());
      }
      EXPECT_TRUE(proxy.cutDone());
      EXPECT_THROW(tx.commit(), DbError);
    }
    EXPECT_EQ(line.generation(), generation + 1);
    EXPECT_EQ(departments("C%"), 0);
    // Read ahead on a line that breaks: told at once, and the reopened line reads again.
    proxy.cutAtMessage(0, when);
    EXPECT_THROW(Database::ReadAhead(line, {{"select MC from BM_BM where BM=?", {"P1"}},
                                            {"select LX from BM_BM where BM=?", {"P1"}}}),
                 DbError);
    const std::vector<Rows> again = line.queryTogether({{"select MC from BM_BM where BM=?", {"P1"}},
                                                        {"select count(*) from BM_BM where BM like ?", {"C%"}}});
    EXPECT_EQ(again[0].text(0, "MC"), "一号");
    EXPECT_EQ(again[1].value(0, 0).toInt(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, PipelineCutTest, testing::Values(Engine::PostgreSQL), till::test::engineName);

}  // namespace
