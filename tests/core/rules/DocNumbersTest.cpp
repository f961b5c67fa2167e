// Document numbers on both engines (drawing, claiming at the save, two connections at once, the
// end of the day's sequence), neighbour documents, summaries, the state check and the goods-kind
// rules.

#include "core/rules/DocNumbers.h"
#include "tests/support/TestDb.h"

#include <barrier>
#include <mutex>
#include <set>
#include <thread>

using namespace till;
using till::test::DbTest;

namespace {

class DocNumbersTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.LoginName = "zhang";
    l.StaffCode = "0012";
    l.StaffID = "";
    l.StaffName = "张收银";
    l.DocNoInfix = "10";
    l.RightsDept = "'0101'";
    app().BusinessDate = QDate(2024, 3, 5);
  }

  QString draw(const QString& kind = "XSD") {
    QString n;
    EXPECT_TRUE(NewDocumentNumber(kind, n));
    return n;
  }

  // The first save of a new document: claim the number, write the header, commit.
  QString save(QString number, const QString& kind = "XSD") {
    db::Database::Transaction tx(db());
    SaveDocumentNumber(kind, number);
    insertHeader(kind + "_ZB", number);
    tx.commit();
    return number;
  }

  void insertHeader(const QString& table, const QString& id, const QString& zdr = "张收银", const QString& dept = "0101") {
    db().exec("insert into " + table + " (ID,ZDR,BMBM) values (?,?,?)", {id, zdr, dept});
  }

  db::Rows sequenceRows() { return db().query("select YGBM,DJLX,RQ,LSH from GG_LSH order by DJLX"); }

  void setStored(const QString& day, int lsh, const QString& kind = "XSD") {
    db().exec("delete from GG_LSH where YGBM=? and DJLX=?", {"0012", kind});
    db().exec("insert into GG_LSH (YGBM,DJLX,RQ,LSH) values (?,?,?,?)", {"0012", kind, day, lsh});
  }

  qint64 stored(const QString& kind = "XSD") {
    return db().scalar("select LSH from GG_LSH where YGBM=? and DJLX=?", {"0012", kind}).toLongLong();
  }
};

TEST_P(DocNumbersTest, FirstDrawOfTheDayAndItsLayout) {
  EXPECT_EQ(draw(), "2403050012100001");
  EXPECT_EQ(app().login.StaffID, "0012");
  const db::Rows r = sequenceRows();
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.text(0, "YGBM"), "0012");
  EXPECT_EQ(r.text(0, "DJLX"), "XSD");
  EXPECT_EQ(r.text(0, "RQ"), "20240305");
  EXPECT_EQ(r.integer(0, "LSH"), 0);

  // A staff ID of the staff record is used as it is.
  app().login.StaffID = "07";
  EXPECT_EQ(draw("XTD"), "240305" "07" "10" "0001");
}

TEST_P(DocNumbersTest, DrawIsNotReservedUntilTheSave) {
  const QString first = draw();
  EXPECT_EQ(draw(), first);  // a second draw without a save
  EXPECT_EQ(save(first), first);
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(draw(), "2403050012100002");
  // Another kind has a sequence of its own.
  EXPECT_EQ(draw("CZD"), "2403050012100001");
}

TEST_P(DocNumbersTest, NewDayReplacesTheOperatorsRow) {
  setStored("20240304", 37);
  db().exec("insert into GG_LSH (YGBM,DJLX,RQ,LSH) values ('0099','XSD','20240304',5)");
  EXPECT_EQ(draw(), "2403050012100001");
  const db::Rows r = db().query("select YGBM,RQ,LSH from GG_LSH order by YGBM");
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.text(0, "YGBM"), "0012");
  EXPECT_EQ(r.text(0, "RQ"), "20240305");
  EXPECT_EQ(r.integer(0, "LSH"), 0);
  EXPECT_EQ(r.text(1, "YGBM"), "0099");  // other operators keep theirs
  EXPECT_EQ(r.integer(1, "LSH"), 5);
}

TEST_P(DocNumbersTest, SequenceNeverWrapsPast9999) {
  setStored("20240305", 9998);
  const QString last = draw();
  EXPECT_EQ(last, "2403050012109999");
  EXPECT_EQ(save(last), last);
  EXPECT_EQ(stored(), 9999);

  QString n = "keep";
  EXPECT_FALSE(NewDocumentNumber("XSD", n));
  EXPECT_TRUE(n.isEmpty());
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, sequenceExhaustedText());
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  EXPECT_EQ(stored(), 9999);

  // A form that drew 9999 before the other till saved it cannot save: refused, nothing written.
  QString late = last;
  db::Database::Transaction tx(db());
  try {
    SaveDocumentNumber("XSD", late);
    ADD_FAILURE() << "no refusal";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.kind(), db::DbError::Kind::Conflict);
    EXPECT_EQ(e.text(), sequenceExhaustedText());
  }
  tx.rollback();
  EXPECT_EQ(stored(), 9999);
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID like '2403050012%'").toInt(), 1);
}

TEST_P(DocNumbersTest, SaveClaimsTheNextFreeSequenceAsATable) {
  struct Case {
    int stored;
    const char* number;
    std::vector<int> headers;  // today's numbers already saved
    const char* saved;
    int storedAfter;
  } cases[] = {
      {0, "2403050012100001", {}, "2403050012100001", 1},
      {0, "2403050012100123", {}, "2403050012100123", 123},  // the four digits that end the number
      {1, "2403050012100001", {1}, "2403050012100002", 2},   // another form saved the same number
      {0, "2403050012100001", {1, 2}, "2403050012100003", 3},  // headers typed by hand
      {5, "2403050012100003", {}, "2403050012100006", 6},    // the stored sequence only grows
      {2, "2403050012100009", {}, "2403050012100009", 9},
      {0, "24030500121000AB", {}, "24030500121000AB", 0},    // no sequence: left alone
  };
  // Inside the save's transaction, and claimed on its own before the save's transaction begins.
  for (const bool onItsOwn : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(onItsOwn);
      db().exec("delete from XSD_ZB");
      setStored("20240305", c.stored);
      for (int h : c.headers) insertHeader("XSD_ZB", QString("240305001210%1").arg(h, 4, 10, QChar('0')));
      QString n = c.number;
      if (onItsOwn) {
        ClaimDocumentNumber("XSD", n);
      } else {
        db::Database::Transaction tx(db());
        SaveDocumentNumber("XSD", n);
        tx.commit();
      }
      EXPECT_EQ(n, c.saved) << c.number;
      EXPECT_EQ(stored(), c.storedAfter) << c.number;
    }
  }
  // The claim is a transaction of its own: inside another one it is refused, storing nothing.
  QString n = "2403050012100050";
  db::Database::Transaction tx(db());
  try {
    ClaimDocumentNumber("XSD", n);
    ADD_FAILURE() << "claimed inside a transaction";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.kind(), db::DbError::Kind::Usage);
  }
  tx.rollback();
  EXPECT_EQ(stored(), 0);
}

TEST_P(DocNumbersTest, ARolledBackSaveStoresNothing) {
  QString n = draw();
  {
    db::Database::Transaction tx(db());
    SaveDocumentNumber("XSD", n);
    insertHeader("XSD_ZB", n);
  }  // the save failed later on: rolled back
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(draw(), "2403050012100001");
}

TEST_P(DocNumbersTest, NumberOfAnotherDayIsOnlyMadeUnique) {
  setStored("20240305", 4);
  insertHeader("XSD_ZB", "2403040012100007");
  QString n = "2403040012100007";  // drawn before midnight, saved after the date changed
  {
    db::Database::Transaction tx(db());
    SaveDocumentNumber("XSD", n);
    tx.commit();
  }
  EXPECT_EQ(n, "2403040012100008");
  EXPECT_EQ(stored(), 4);
}

TEST_P(DocNumbersTest, TwoConnectionsDrawAndSaveAtOnce) {
  app().login.StaffID = "0012";
  std::barrier sync(2);
  std::mutex m;
  std::vector<QString> drawn, saved;
  std::vector<std::string> errors;
  auto oneTill = [&] {
    try {
      std::unique_ptr<db::Database> conn = testDb().connect();
      QString n;
      if (!NewDocumentNumber("XSD", n, *conn)) throw std::runtime_error("draw refused");
      {
        std::lock_guard g(m);
        drawn.push_back(n);
      }
      sync.arrive_and_wait();  // both drew before either saves
      db::Database::Transaction tx(*conn);
      SaveDocumentNumber("XSD", n, *conn);
      conn->exec("insert into XSD_ZB (ID,ZDR,BMBM) values (?,?,?)", {n, "张收银", "0101"});
      tx.commit();
      std::lock_guard g(m);
      saved.push_back(n);
    } catch (const std::exception& e) {
      std::lock_guard g(m);
      errors.push_back(e.what());
      sync.arrive_and_drop();
    }
  };
  std::thread a(oneTill), b(oneTill);
  a.join();
  b.join();
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], drawn[1]);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(std::set<QString>(saved.begin(), saved.end()),
            (std::set<QString>{"2403050012100001", "2403050012100002"}));
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID like '2403050012%'").toInt(), 2);
  EXPECT_EQ(stored(), 2);
  EXPECT_EQ(draw(), "2403050012100003");
}

TEST_P(DocNumbersTest, NeighbourDocumentsAsATable) {
  insertHeader("XSD_ZB", "2403040012100005");                    // own, yesterday
  insertHeader("XSD_ZB", "2403050012100001");                    // own
  insertHeader("XSD_ZB", "2403050012100002", "李店长");          // another operator's
  insertHeader("XSD_ZB", "2403050012100003", "张收银", "0102");  // a department not granted
  insertHeader("XSD_ZB", "2403050012100004");                    // own, the newest
  struct Case {
    const char* other;  // RightsOther
    const char* dept;   // RightsDept
    const char* current;
    const char* direction;
    const char* result;
    bool message;
  } cases[] = {
      {"'SEE_ALL_DJ'", "'0101'", "2403050012100001", "next", "2403050012100002", false},
      {"'SEE_ALL_DJ'", "'0101'", "2403050012100004", "prior", "2403050012100002", false},
      {"'SEE_ALL_DJ'", "'0101','0102'", "2403050012100002", "next", "2403050012100003", false},
      {"", "'0101'", "2403050012100001", "next", "2403050012100004", false},
      {"", "'0101'", "2403050012100004", "prior", "2403050012100001", false},
      {"", "'0101'", "2403050012100001", "prior", "2403040012100005", false},
      {"", "'0101'", "2403050012100004", "next", "2403050012100005", false},    // after the newest
      {"", "'0102'", "2403050012100001", "prior", "2403050012109999", false},   // before today's first
      {"", "'0101'", "2403040012100005", "prior", "2403040012100005", true},    // nothing older, another day
      {"", "'0101'", "2403060012100001", "next", "2403050012100001", false},    // nothing newer, another day
      {"", "'0101'", "", "next", "", false},
      {"", "'0101'", "2403050012109999", "next", "2403050012100001", false},
  };
  for (const Case& c : cases) {
    msgs.clear();
    app().login.RightsOther = c.other;
    app().login.RightsDept = c.dept;
    EXPECT_EQ(GetNeighbourDocNo("XSD", c.current, c.direction), c.result) << c.current << " " << c.direction;
    EXPECT_EQ(msgs.shown.size(), c.message ? 1u : 0u) << c.current;
    if (c.message && !msgs.shown.empty()) {
      EXPECT_EQ(msgs.shown[0].text, "不好意思，前面已经没有单据了！");
      EXPECT_EQ(msgs.shown[0].title, "提示");
    }
  }
  // The administrator sees every document.
  app().login.LoginName = "admin";
  app().login.RightsOther.clear();
  EXPECT_EQ(GetNeighbourDocNo("XSD", "2403050012100001", "next"), "2403050012100002");
}

TEST_P(DocNumbersTest, KindsOutsideTheListNameNoTable) {
  EXPECT_EQ(DocHeaderTable("XSD_POS"), "XSD_ZB");
  EXPECT_EQ(DocHeaderTable("CLD"), "CLD_ZB");
  EXPECT_EQ(DocHeaderTable("XSD_ZB;drop table BM_SP"), "XSD_ZB");  // only the kind before "_" counts
  for (const char* bad : {"GG_LOG", "BM;drop table BM_SP", "xsd", ""}) {
    EXPECT_THROW(DocHeaderTable(bad), db::DbError) << bad;
    EXPECT_THROW(GetNeighbourDocNo(bad, "2403050012100001", "next"), db::DbError) << bad;
  }
}

TEST_P(DocNumbersTest, SummaryFromTheKindsName) {
  QString zy = "old";
  EXPECT_TRUE(SetDocSummary("XSD_POS", zy, "iPhone 15"));
  EXPECT_EQ(zy, "前台销售[iPhone 15]");
  EXPECT_TRUE(SetDocSummary("CZD", zy, ""));
  EXPECT_EQ(zy, "储值卡充值");
  EXPECT_TRUE(SetDocSummary("XTD_POS", zy, QString(60, QChar(u'机'))));
  EXPECT_EQ(zy.size(), 50);  // ZY holds 50 characters
  EXPECT_TRUE(zy.startsWith("前台退货[机"));
  zy = "old";
  EXPECT_FALSE(SetDocSummary("PDD", zy, "x"));  // no GG_PZ row
  EXPECT_EQ(zy, "old");
}

TEST_P(DocNumbersTest, StateChangedAsATable) {
  db().exec("insert into XSD_ZB (ID,SH,PZH) values ('A','T','')");
  db().exec("insert into XSD_ZB (ID,SH) values ('B','F')");
  db().exec("insert into CLD_ZB (ID,SH) values ('C','F')");
  struct Case { const char* kind; const char* id; const char* sh; const char* pzh; bool changed; } cases[] = {
      {"XSD", "A", "T", "", false},
      {"XSD", "A", "F", "", true},    // audited elsewhere
      {"XSD", "A", "T", "PZ01", true},  // the form held a voucher the database no longer has
      {"XSD", "B", "F", "", false},   // a null voucher reads as empty
      {"XSD", "B", "T", "", true},    // unaudited elsewhere
      {"CLD", "C", "F", "PZ01", false},  // the split-off document has no voucher
      {"CLD", "C", "T", "", true},
      {"XSD", "missing", "T", "", false},
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(DocStateChanged(c.kind, c.id, c.sh, c.pzh), c.changed) << c.kind << " " << c.id << " " << c.sh;
    ASSERT_EQ(msgs.shown.size(), c.changed ? 1u : 0u);
    if (c.changed) {
      EXPECT_EQ(msgs.lastText(), "当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
      EXPECT_EQ(msgs.shown[0].title, "提示：");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    }
  }
}

// What the cashier reads of a failed save: the program's words, whatever the engine said.
TEST_P(DocNumbersTest, AFailedSaveIsToldInTheProgramsWords) {
  using K = db::DbError::Kind;
  db::DbError unknown(K::ConnectionLost, db::Database::lostConnectionText(), "server closed the connection", "08006");
  unknown.setOutcomeUnknown();
  const struct Case {
    db::DbError error;
    const char* reason;
  } cases[] = {
      {{K::ConnectionLost, db::Database::lostConnectionText(), "server closed the connection unexpectedly", "08006"},
       "与数据库的连接中断了，本单没有保存，可以重新保存！"},
      {unknown, "与数据库的连接中断了，无法确认本单是否已经保存，请重新连接数据库后打开本单查看！"},
      {{K::LockTimeout, db::Database::lockTimeoutText(), "canceling statement due to lock timeout", "55P03"},
       "其他收银台正占用本次要修改的数据，请稍后再试！"},
      {{K::Statement, "value too long for type character varying(50)", "value too long for type character varying(50)",
        "22001"},
       "数据库执行出错（错误代码：22001），详细原因已记入日志"},
      {{K::Conflict, "当前行商品的售价低于成本均价！"}, "当前行商品的售价低于成本均价！"},
  };
  for (const Case& c : cases) EXPECT_EQ(DocFailureReason(c.error, "保存", db()), c.reason) << c.error.text().toStdString();
  // Without a connection the document cannot be saved again at once.
  db().close();
  EXPECT_EQ(DocFailureReason(cases[0].error, "落单", db()), "与数据库的连接中断了，本单没有落单，请重新连接数据库后再落单！");
}

// After a failed first save the number is drawn again; not after a commit that may have stored it.
TEST_P(DocNumbersTest, AFailedSaveDrawsItsNumberAgain) {
  const QString shown = draw();
  EXPECT_EQ(save(shown), shown);  // another till of the operator saved under the number shown
  db::DbError lost(db::DbError::Kind::ConnectionLost, db::Database::lostConnectionText());
  QString n = shown;
  ASSERT_TRUE(DrawNumberAgain("XSD", lost, n, db()));
  EXPECT_EQ(n, "2403050012100002");
  EXPECT_FALSE(DrawNumberAgain("XSD", lost, n, db()));  // the same number again: no change
  lost.setOutcomeUnknown();
  n = shown;
  EXPECT_FALSE(DrawNumberAgain("XSD", lost, n, db()));
  EXPECT_EQ(n, shown);
}

INSTANTIATE_TEST_SUITE_P(Engines, DocNumbersTest, TILL_ENGINES);

TEST(GoodsKindRules, AsATable) {
  ui::ScopedRecordingMessages msgs;
  struct Case {
    const char* kind;
    const char* colourRefusal;  // AllowColorInput's message, "" when allowed
    const char* serialRefusal;  // AllowSerialInput's message, "" when allowed
    bool needsColour;           // CheckColorInput refuses an empty colour
    bool fee, stock;
  } cases[] = {
      {"S", "", "", true, false, true},
      {"P", "", "[配件]类商品不允许输入[串号卡号]", true, false, true},
      {"T", "", "[机套]类商品不允许输入[串号卡号]", true, false, true},
      {"K", "[卡号]类商品不允许输入[颜色]", "", false, false, false},
      {"F", "[费用]类商品不允许输入[颜色]", "[费用]类商品不允许输入[串号卡号]", false, true, false},
      {"Q", "", "[其它]类商品不允许输入[串号卡号]", true, false, true},
      {"", "", "", true, false, false},
  };
  for (const Case& c : cases) {
    const QString kind = c.kind;
    msgs.clear();
    EXPECT_EQ(AllowColorInput(nullptr, kind, false), !*c.colourRefusal) << c.kind;
    EXPECT_EQ(AllowSerialInput(nullptr, kind, false), !*c.serialRefusal) << c.kind;
    EXPECT_TRUE(msgs.shown.empty()) << "no messages unless asked: " << c.kind;

    EXPECT_EQ(AllowColorInput(nullptr, kind, true), !*c.colourRefusal);
    EXPECT_EQ(AllowSerialInput(nullptr, kind, true), !*c.serialRefusal);
    QStringList expected;
    if (*c.colourRefusal) expected << c.colourRefusal;
    if (*c.serialRefusal) expected << c.serialRefusal;
    EXPECT_EQ(msgs.texts(), expected) << c.kind;
    for (const ui::Message& m : msgs.shown) {
      EXPECT_EQ(m.title, "提示：");
      EXPECT_EQ(m.icon, ui::Icon::Information);
    }

    msgs.clear();
    EXPECT_TRUE(CheckColorInput(nullptr, kind, "001"));
    EXPECT_EQ(CheckColorInput(nullptr, kind, ""), !c.needsColour) << c.kind;
    if (c.needsColour) {
      ASSERT_EQ(msgs.shown.size(), 1u);
      EXPECT_EQ(msgs.shown[0].text, "请先输入[颜色]！");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    } else {
      EXPECT_TRUE(msgs.shown.empty());
    }
    EXPECT_EQ(IsFeeGoods(kind), c.fee) << c.kind;
    EXPECT_EQ(IsStockGoods(kind), c.stock) << c.kind;
  }
}

}  // namespace
