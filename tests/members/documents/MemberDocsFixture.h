#pragma once
// What the tests of the top-up and the points redemption share: an operator logged in with the
// member documents' rights, members of known balances, the stored rows read back, and a second
// PostgreSQL connection that holds a lock in a thread of its own until the main connection waits
// for it.

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Database.h"
#include "members/documents/MemberDocument.h"
#include "members/notices/Notices.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace till::test {

// Every right of the two documents.
inline constexpr const char* kAllMemberDocRights =
    "'CZD1','CZD2','CZD3','CZD5','CZD6','CZD7','DFD1','DFD2','DFD3','DFD5','DFD6','DFD7'";

class MemberDocsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    members::ResetSmsState();
    app().BusinessDate = QDate(2024, 3, 12);
    loginAs("0002", kAllMemberDocRights, "'HY_SG'");
    app().settings.JSFS = "01";
    // Members of known balances: WLYE = YINSYE - YUSYE - YINFYE + YUFYE.
    addPartner("9001", "测试会员", "CSHY", 3,
               {{"SJ", "13912340001"}, {"CARD_CZ", 50}, {"CARD_XF", 0}, {"CARD_YE", 50}, {"YUSYE", 50}, {"YINSYE", 10},
                {"YINFYE", 0}, {"YUFYE", 5}, {"WLYE", -35}, {"LJJF", 100}, {"DXJF", 0}, {"SYJF", 100}, {"LB", "301"}, {"LLBM", "0101"}});
    addPartner("9002", "普通顾客", "PTGK", 4, {{"LB", "401"}, {"LLBM", "0101"}});
  }
  void TearDown() override {
    members::ResetSmsState();
    DbTest::TearDown();
  }

  // The operator of the staff code with these document and other rights (department 0101).
  void loginAs(const QString& staffCode, const QString& docRights, const QString& otherRights) {
    const db::Rows r = db().query("select * from BM_YG where BM=?", {staffCode});
    LoginState& l = app().login;
    l.StaffCode = staffCode;
    l.StaffID = r.text(0, "ID");
    l.StaffName = r.text(0, "MC");
    l.LoginName = r.text(0, "DLMC");
    l.DeptCode = "0101";
    l.RightsDoc = docRights;
    l.RightsOther = otherRights;
    l.RightsDept = "'01','0101','0102'";
  }

  void addPartner(const QString& code, const QString& name, const QString& jp, int kind, const QVariantMap& more) {
    QStringList cols{"BM", "MC", "JP", "DWLX", "QY_FLAG"};
    QVariantList args{code, name, jp, kind, "T"};
    for (auto it = more.begin(); it != more.end(); ++it) {
      cols << it.key();
      args << it.value();
    }
    db().exec("insert into BM_WLDW (" + cols.join(',') + ") values (" + QStringList(QList<QString>(args.size(), "?")).join(',') +
                  ")",
              args);
  }

  db::Rows partner(const QString& code) { return db().query("select * from BM_WLDW where BM=?", {code}); }
  double partnerValue(const QString& code, const QString& col) { return partner(code).number(0, col); }
  db::Rows stored(const QString& table, const QString& id) {
    return db().query("select * from " + table + " where ID=? order by ID", {id});
  }
  QString today(const QString& seq) const { return "24031202" + seq; }  // 李店长's numbers of the day
};

// The fixture with one document of the kind, its messages going to a window of their own.
template <class Document>
class MemberDocTest : public MemberDocsTest {
 protected:
  void SetUp() override {
    MemberDocsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    doc.setWindow(&window);
    doc.openLists();
  }

  // Each case spoils a new document; its save is refused with the text and the box to focus.
  struct SaveRefusal {
    std::function<void()> spoil;
    const char* text;
    members::DocBox box;
  };
  void expectSaveRefusals(const std::vector<SaveRefusal>& cases) {
    for (const SaveRefusal& c : cases) {
      ASSERT_TRUE(doc.newDocument());
      msgs.clear();
      c.spoil();
      EXPECT_FALSE(doc.Save(false)) << c.text;
      EXPECT_EQ(msgs.texts(), QStringList{QString::fromUtf8(c.text)});
      EXPECT_EQ(msgs.shown.back().title, "提示：");
      EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
      EXPECT_EQ(doc.focusBox(), c.box) << c.text;
    }
  }

  QWidget window;
  Document doc;
};

// A second connection in a thread of its own: runs `hold` inside a transaction (which takes row
// locks), waits until another session waits for one of them, then commits.
class LockHolder {
 public:
  LockHolder(const TestDatabase& testDb, std::function<void(db::Database&)> hold) {
    std::promise<void> locked;
    ready_ = locked.get_future();
    thread_ = std::thread([&testDb, hold = std::move(hold), locked = std::move(locked), this]() mutable {
      try {
        auto db = testDb.connect();
        const QString waiting =
            "select count(*) from pg_stat_activity where datname=current_database() and wait_event_type='Lock'";
        {
          db::Database::Transaction tx(*db);
          hold(*db);
          locked.set_value();
          // Until the main connection blocks on the lock (bounded: the test fails, not hangs).
          for (int i = 0; i < 2000 && db->scalar(waiting).toInt() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          tx.commit();
        }
        db->close();
      } catch (const std::exception& e) {
        error_ = e.what();
        try {
          locked.set_value();
        } catch (...) {
        }
      }
    });
    ready_.wait();
  }
  ~LockHolder() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& error() const { return error_; }

 private:
  std::future<void> ready_;
  std::thread thread_;
  std::string error_;
};

}  // namespace till::test
