// The partner lists' searches of one or two characters, read through the partners' pieces: the
// same rows in the same pages as the plain LIKE, after inserts, updates and deletes of the
// partners (the triggers) and after the back office reloads them (TRUNCATE and COPY on the
// server), and the plain LIKE again where the pieces are not complete.

#include "core/db/Search.h"
#include "core/lists/Filters.h"
#include "core/pickers/PickerLogic.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QTemporaryFile>

#include <thread>

using namespace till;
using namespace till::db;
using till::test::DbTest;
using till::test::TestDatabase;

namespace {

class ShortPartnerSearchTest : public DbTest {
 protected:
  TestDatabase::Content content() const override { return TestDatabase::Content::Schema; }

  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Database::Transaction tx(db());
    // Kinds 1 and 3 interleaved in code order; the text in every column, at the start, the end,
    // in either case, across two columns (which is no match) and at the end of a long address.
    const char* const names[] = {"城东店", "东城", "AbC", "aBc", "城", "东", "x城东", "甲乙", "城-东", ""};
    const char* const addresses[] = {"东路1号", "城东", "", "城东区", "东", "城", "", "ab", "ABx", nullptr};
    for (int i = 0; i < 60; ++i) {
      const QString code = QString("P%1").arg(i, 3, 10, QChar('0'));
      QString address = addresses[i % 10] ? QString::fromUtf8(addresses[i % 10]) : QString();
      if (i % 13 == 0) address = QString(96, QChar(u'路')) + QStringLiteral("城东");
      db().exec("insert into BM_WLDW(BM, MC, DZ, SJ, SR, JP, DWLX, QY_FLAG) values(?, ?, ?, ?, ?, ?, ?, 'T')",
                {code, QString::fromUtf8(names[i % 10]), address.isNull() ? QVariant() : QVariant(address),
                 QString("139%1").arg(i * 7, 8, 10, QChar('0')), i % 4 ? QVariant() : QVariant("1990-05-01"),
                 i % 3 ? QVariant("CD") : QVariant(), i % 3 ? 3 : 1});
    }
    tx.commit();
  }

  // The codes of partners of the kind the plain LIKE finds, in code order.
  QStringList plain(const QString& item, const QString& text, int listKind, int kind) {
    const SqlCondition c = SqlCondition("DWLX=?", {kind}) && BuildPartnerFilter(item, text, QString(), listKind);
    const Rows rows = db().query("select BM from BM_WLDW" + c.where() + " order by BM", c.args);
    QStringList codes;
    for (int r = 0; r < rows.size(); ++r) codes << rows.text(r, "BM");
    return codes;
  }

  // The codes the list shows page by page (7 a page, with its cursor) through the pieces, and
  // its record count; fails when the pieces do not answer.
  QStringList paged(const QString& item, const QString& text, int listKind, int kind, int* records) {
    const auto pieces = PartnerFilterShortSearch(item, text, listKind, kind);
    EXPECT_TRUE(pieces) << text.toStdString();
    const SqlCondition c = SqlCondition("DWLX=?", {kind}) && BuildPartnerFilter(item, text, QString(), listKind);
    RowSet rows;
    PageCursor cursor;
    QStringList codes;
    int pages = 0;
    for (int page = 1; page == 1 || page <= pages; ++page) {
      LoadCodePage(rows, "BM_WLDW", c, 7, page, pages, *records, &cursor, pieces);
      for (int r = 0; r < rows.rowCount(); ++r) codes << rows.text(r, "BM");
      if (pages == 0) break;
    }
    // The last page again, found backwards from the count ("尾页" on a new cursor).
    if (pages > 1) {
      PageCursor fresh;
      int again = 0;
      LoadCodePage(rows, "BM_WLDW", c, 7, 1, pages, again, &fresh, pieces);
      LoadCodePage(rows, "BM_WLDW", c, 7, pages, pages, again, &fresh, pieces);
      QStringList last;
      for (int r = 0; r < rows.rowCount(); ++r) last << rows.text(r, "BM");
      EXPECT_EQ(last, codes.mid((pages - 1) * 7)) << "尾页";
    }
    return codes;
  }

  void expectSameAsPlain(const std::string& when) {
    const struct {
      const char* item;
      const char* text;
      int listKind;  // 0 the partner picker, 2 the member register
    } cases[] = {{"全部", "城东", 2}, {"全部", "东", 2}, {"全部", "ab", 0}, {"全部", "AB", 0}, {"名称", "c", 2},
                 {"地址", "城东", 0}, {"全部", "05", 2}, {"手机", "7", 0},  {"全部", "无", 2}, {"简拼", "d", 2}};
    for (const auto& c : cases) {
      for (const int kind : {1, 3}) {
        SCOPED_TRACE(when + " " + c.item + " " + c.text + " kind " + std::to_string(kind));
        const QString text = QString::fromUtf8(c.text);
        const QStringList expected = plain(c.item, text, c.listKind, kind);
        int records = -1;
        EXPECT_EQ(paged(c.item, text, c.listKind, kind, &records), expected);
        EXPECT_EQ(records, expected.size());
      }
    }
  }
};

TEST_P(ShortPartnerSearchTest, ShortSearchesFindThePlainLikesRowsAfterEveryWrite) {
  expectSameAsPlain("as inserted");
  ASSERT_GT(plain("全部", "城东", 2, 3).size(), 7);  // more than one page

  // Writes as the back office makes them: names, kinds and codes changed, rows deleted, a column
  // the pieces do not hold.
  Database::Transaction tx(db());
  db().exec("update BM_WLDW set MC='城东新' where BM in ('P004','P005')");
  db().exec("update BM_WLDW set MC=NULL, DZ=NULL, SJ=NULL, SR=NULL, JP=NULL where BM='P000'");
  db().exec("update BM_WLDW set DWLX=3 where BM='P003'");
  db().exec("update BM_WLDW set BM='P999' where BM='P001'");
  db().exec("update BM_WLDW set BZ='城东' where BM='P002'");
  db().exec("delete from BM_WLDW where BM in ('P010','P011')");
  db().exec("insert into BM_WLDW(BM, MC, DWLX, QY_FLAG) values('P500', 'ABab', 3, 'T')");
  tx.commit();
  expectSameAsPlain("after writes");
}

TEST_P(ShortPartnerSearchTest, OnlyShortPlainTextsOfThePiecesColumnsAreReadThroughThem) {
  const struct {
    const char* item;
    const char* text;
    int listKind;
    bool pieces;
  } cases[] = {{"全部", "城东", 2, true},  {"全部", "城东店", 2, false}, {"全部", "%", 2, false},
               {"全部", "a_", 0, false}, {"全部", "城东", 1, false},   {"生日", "05", 2, true},
               {"全部", "", 2, false},   {"全部", "𠀀a", 0, true}};
  for (const auto& c : cases)
    EXPECT_EQ(PartnerFilterShortSearch(c.item, QString::fromUtf8(c.text), c.listKind, 3).has_value(), c.pieces)
        << c.text;
}

TEST_P(ShortPartnerSearchTest, IncompletePiecesAreLeftAloneUntilTheUpgradeMakesThemAgain) {
  // A trigger gone (the table of the partners made again, a tool's drop): writes no longer reach
  // the pieces, so no search reads them.
  if (engine() == Engine::SQLite)
    db().exec("drop trigger BM_WLDW_SEARCH_PIECES_AU");
  else
    db().exec("drop trigger BM_WLDW_SEARCH_PIECES_KEEP_AU on BM_WLDW");
  EXPECT_FALSE(PartnerFilterShortSearch("全部", "城东", 2, 3));
  db().exec("update BM_WLDW set MC='城东' where BM='P007'");
  upgradeLookupIndexes(db());
  expectSameAsPlain("after the upgrade");
  EXPECT_TRUE(plain("全部", "城东", 2, 3).contains("P007"));
}

// The back office reloads its partners: it empties the table (TRUNCATE on the server) and loads
// them again (COPY on the server), one of them with pieces that are there already. The pieces
// follow, and nothing is refused.
TEST_P(ShortPartnerSearchTest, TheBackOfficeReloadingThePartnersKeepsThePiecesInStep) {
  const QString columns = "BM,MC,DZ,SJ,SR,JP,DWLX,QY_FLAG";
  const Rows kept = db().query("select " + columns + " from BM_WLDW order by BM");
  db().exec(engine() == Engine::PostgreSQL ? "TRUNCATE BM_WLDW" : "delete from BM_WLDW");
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW_SEARCH_PIECES").toInt(), 0);
  ASSERT_TRUE(PartnerFilterShortSearch("全部", "城东", 2, 3));
  expectSameAsPlain("emptied");
  // Pieces of a partner that is not there yet (written while the pieces did not follow).
  db().exec("insert into BM_WLDW_SEARCH_PIECES(KIND,PIECE,CODE) values (3,'城','P002'),(3,'p0','P002')");

  if (engine() == Engine::PostgreSQL) {
    // COPY's rows as the server reads them: CSV, an empty field NULL, "" an empty text.
    QTemporaryFile csv(QDir::tempPath() + "/till-partners-XXXXXX.csv");
    ASSERT_TRUE(csv.open());
    for (int r = 0; r < kept.size(); ++r) {
      QStringList fields;
      for (int c = 0; c < kept.columns().size(); ++c) {
        const QVariant v = kept.value(r, c);
        fields << (v.isNull() ? QString() : u'"' + v.toString().replace("\"", "\"\"") + u'"');
      }
      csv.write((fields.join(',') + '\n').toUtf8());
    }
    csv.flush();
    csv.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);  // the server reads it
    db().exec(QString("COPY BM_WLDW (%1) FROM '%2' WITH (FORMAT csv)").arg(columns, csv.fileName()));
  } else {
    Database::Transaction tx(db());
    for (int r = 0; r < kept.size(); ++r) {
      QVariantList args;
      for (int c = 0; c < kept.columns().size(); ++c) args << kept.value(r, c);
      db().exec("insert into BM_WLDW (" + columns + ") values (?,?,?,?,?,?,?,?)", args);
    }
    tx.commit();
  }
  EXPECT_EQ(db().scalar("select count(*) from BM_WLDW").toInt(), kept.size());
  expectSameAsPlain("reloaded");
}

// Partners written while the pieces did not follow (on the server in replica mode, as a restore
// or a replication writes; in the file their pieces lost) are noticed by the upgrade, which makes
// the pieces again: the short search finds them.
TEST_P(ShortPartnerSearchTest, PartnersWrittenBesideThePiecesAreFoundAgainAfterTheUpgrade) {
  if (engine() == Engine::PostgreSQL) {
    Database::Transaction tx(db());
    db().exec("SET LOCAL session_replication_role = replica");
    db().exec("insert into BM_WLDW(BM, MC, DWLX, QY_FLAG) values('P700', '城东复制', 3, 'T'), ('P701', '东城复制', 3, 'T')");
    tx.commit();
  } else {
    db().exec("insert into BM_WLDW(BM, MC, DWLX, QY_FLAG) values('P700', '城东复制', 3, 'T'), ('P701', '东城复制', 3, 'T')");
    db().exec("delete from BM_WLDW_SEARCH_PIECES where CODE in ('P700','P701')");
  }
  const auto found = [&] {
    const auto search = partnerShortSearch(db(), 3, {"MC"}, "%复%");
    EXPECT_TRUE(search.has_value());
    if (!search) return -1;
    return db().scalar("select count(*) from " + search->from + " where " + search->pieces.sql, search->pieces.args).toInt();
  };
  EXPECT_EQ(found(), 0);
  upgradeLookupIndexes(db());
  EXPECT_EQ(found(), 2);
  expectSameAsPlain("made again");
}

// The back office reloads the partners (TRUNCATE, then the rows) in its transaction while a till
// searches by one character: the search waits for the reload before it touches the pieces, so
// the reload's trigger empties them without waiting for the search, and no deadlock ends either.
TEST_P(ShortPartnerSearchTest, ASearchWaitsForAReloadOfThePartnersBeforeThePieces) {
  if (engine() != Engine::PostgreSQL) GTEST_SKIP() << "the server's table locks";
  const auto search = partnerShortSearch(db(), 3, {"MC"}, "%东%");
  ASSERT_TRUE(search.has_value());
  const QString sql = "select count(*) from " + search->from + " where " + search->pieces.sql;
  auto reload = testDb().connect();
  Database::Transaction tx(*reload);
  reload->exec("LOCK TABLE BM_WLDW IN ACCESS EXCLUSIVE MODE");  // the TRUNCATE's first lock
  std::string error;
  int count = -1;
  std::thread searching([&] {
    try {
      auto till = testDb().connect();
      count = till->scalar(sql, search->pieces.args).toInt();
    } catch (const DbError& e) {
      error = e.text().toStdString();
    }
  });
  ASSERT_TRUE(testDb().waitForLockWaiter());
  EXPECT_EQ(db().scalar("select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid where "
                        "l.relation = to_regclass('bm_wldw_search_pieces') and a.pid <> pg_backend_pid() and l.granted "
                        "and l.database = (select oid from pg_database where datname = current_database())")
                .toInt(),
            0);
  std::string reloadError;
  try {
    reload->exec("TRUNCATE BM_WLDW");
    reload->exec("insert into BM_WLDW(BM, MC, DWLX, QY_FLAG) values('R001', '东门', 3, 'T'), ('R002', '西门', 3, 'T')");
    tx.commit();
  } catch (const DbError& e) {
    reloadError = e.text().toStdString();
  }
  searching.join();
  EXPECT_EQ(reloadError, "");
  EXPECT_EQ(error, "");
  EXPECT_EQ(count, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ShortPartnerSearchTest, TILL_ENGINES);

}  // namespace
