// Server logins as roles of the real test server: a login made, used, given a new password and
// dropped; names and passwords with quotes and spaces; the md5 rule; the checks of the boxes; the
// dialog under key events; what one login's upgrade makes, used by every login of the account set.

#include "admin/accountsets/AccountSetUpgrade.h"
#include "admin/accountsets/ServerLogins.h"
#include "admin/accountsets/ServerLoginsForm.h"
#include "core/db/Schema.h"
#include "core/db/Search.h"
#include "core/text/StoredText.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace till;
using admin::ServerLogins;

namespace {

class RoleLoginTest : public test::DbTest {
 protected:
  // Logs in to the test database as `user`; the reason when refused.
  bool logsIn(const QString& user, const QString& password, QString* why = nullptr) {
    db::ConnectParams p = testDb().params();
    p.user = user;
    p.password = password;
    db::Database d;
    QString err;
    const bool ok = d.open(p, &err);
    if (why) *why = err;
    if (ok) {
      // The rights of an owner of the account set's data.
      d.exec("insert into BM_YS(BM, MC) values(?, 'login')", {user.left(6)});
      d.exec("delete from BM_YS where BM=?", {user.left(6)});
    }
    return ok;
  }
  void TearDown() override {
    // Roles belong to the whole server: leave none behind.
    for (const QString& r : made_) {
      try {
        db().tryExec(db().scalar("select format('DROP OWNED BY %I', CAST(? AS text))", {r}).toString());
        db().tryExec(db().scalar("select format('DROP ROLE IF EXISTS %I', CAST(? AS text))", {r}).toString());
      } catch (const db::DbError&) {
      }
    }
    test::DbTest::TearDown();
  }
  QStringList made_;
};

TEST_P(RoleLoginTest, MakeUseChangeAndDropALoginWithQuotesAndSpaces) {
  const QString name = "o'k \"x\" 1";  // 9 characters, within the boxes' 12
  const QString pw = "p'w \"1";
  made_ << name;
  ServerLogins logins(db());
  ASSERT_TRUE(logins.addLogin(name, pw, pw)) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.lastText(), "新建用户成功！");
  EXPECT_TRUE(logins.list().contains(name));
  QString why;
  EXPECT_TRUE(logsIn(name, pw, &why)) << why.toStdString();
  EXPECT_FALSE(logsIn(name, "wrong"));
  // The password is kept as the server's verifier, not in the clear.
  const QString stored = db().scalar("select rolpassword from pg_authid where rolname=?", {name}).toString();
  EXPECT_TRUE(stored.startsWith("SCRAM-SHA-256$")) << stored.toStdString();
  EXPECT_FALSE(stored.contains(pw));

  // A second login of the same name is refused by the server, and nothing changes.
  msgs.clear();
  EXPECT_FALSE(logins.addLogin(name, "other", "other"));
  EXPECT_TRUE(msgs.lastText().startsWith("新建用户失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(logsIn(name, pw));

  // A wrong old password changes nothing.
  msgs.clear();
  EXPECT_FALSE(logins.changePassword(name, "wrong", "new'pw", "new'pw"));
  EXPECT_TRUE(msgs.lastText().startsWith("修改密码失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_FALSE(msgs.lastText().contains("wrong"));
  EXPECT_TRUE(logsIn(name, pw));

  msgs.clear();
  ASSERT_TRUE(logins.changePassword(name, pw, "new'pw", "new'pw")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.lastText(), "修改密码成功！");
  EXPECT_TRUE(logsIn(name, "new'pw"));
  EXPECT_FALSE(logsIn(name, pw));

  // Deleting asks first (No keeps it), then drops the role and its rights, never a table.
  msgs.clear();
  msgs.answers = {ui::Answer::No};
  EXPECT_FALSE(logins.dropLogin(name));
  EXPECT_EQ(msgs.shown[0].text, "您确信要删除用户[" + name + "]吗？");
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_TRUE(logins.list().contains(name));
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  ASSERT_TRUE(logins.dropLogin(name)) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.lastText(), "删除用户成功！");
  EXPECT_FALSE(logins.list().contains(name));
  EXPECT_FALSE(logsIn(name, "new'pw"));
  EXPECT_GT(db().scalar("select count(*) from BM_SP").toInt(), 0);
}

TEST_P(RoleLoginTest, NamesWithMd5KeepTheDigestOfThePassword) {
  struct Case {
    const char* name;
    QString loginPassword;  // what a login must send
  };
  const Case cases[] = {{"shop_md5", MD5Hex("abc")}, {"SHOP_MD5", "abc"}, {"md5", MD5Hex("abc")}};
  ServerLogins logins(db());
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.name);
    made_ << name;
    ASSERT_TRUE(logins.addLogin(name, "abc", "abc")) << msgs.lastText().toStdString();
    EXPECT_EQ(ServerLogins::storedPassword(name, "abc"), c.loginPassword);
    QString why;
    EXPECT_TRUE(logsIn(name, c.loginPassword, &why)) << c.name << ": " << why.toStdString();
    if (c.loginPassword != "abc") {
      EXPECT_FALSE(logsIn(name, "abc")) << c.name;
    }
  }
  // The password change follows the same rule for the old and the new password.
  ASSERT_TRUE(logins.changePassword("shop_md5", "abc", "xyz", "xyz")) << msgs.lastText().toStdString();
  EXPECT_TRUE(logsIn("shop_md5", MD5Hex("xyz")));
}

TEST_P(RoleLoginTest, TheBoxesAreCheckedFirst) {
  ServerLogins logins(db());
  struct NewCase {
    const char *name, *pw, *verify, *message;
  };
  for (const NewCase& c : {NewCase{"", "a", "a", "[用户名]还没有填写呢！"}, NewCase{"u", "", "a", "[密码]还没有填写呢！"},
                           NewCase{"u", "a", "", "[验证密码]还没有填写呢！"},
                           NewCase{"u", "a", "b", "密码]与[验证密码]不一致，请重新填写！"}}) {
    msgs.clear();
    EXPECT_FALSE(logins.addLogin(c.name, c.pw, c.verify));
    EXPECT_EQ(msgs.texts(), QStringList({QString::fromUtf8(c.message)}));
    EXPECT_EQ(msgs.shown[0].title, "提示：");
  }
  struct ChangeCase {
    const char *name, *old, *pw, *verify, *message;
  };
  for (const ChangeCase& c :
       {ChangeCase{"", "o", "a", "a", "[用户名]还没有填写呢！"}, ChangeCase{"u", "", "a", "a", "[原密码]还没有填写呢！"},
        ChangeCase{"u", "o", "", "a", "[新密码]还没有填写呢！"}, ChangeCase{"u", "o", "a", "", "[验证密码]还没有填写呢！"},
        ChangeCase{"u", "o", "a", "b", "[新密码]与[验证密码]不一致，请重新填写！"}}) {
    msgs.clear();
    EXPECT_FALSE(logins.changePassword(c.name, c.old, c.pw, c.verify));
    EXPECT_EQ(msgs.texts(), QStringList({QString::fromUtf8(c.message)}));
  }
  EXPECT_TRUE(db().scalar("select 1 from pg_roles where rolname='u'").isNull());
}

TEST_P(RoleLoginTest, DialogUnderKeys) {
  made_ << "keyuser";
  auto form = admin::TFormUserManager::CreateForConnection(nullptr, db());
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(form->windowTitle(), "PostgreSQL数据库登录用户维护");
  auto* n1 = form->findChild<QLineEdit*>("LabeledEdit_N1");
  auto* p1 = form->findChild<QLineEdit*>("LabeledEdit_P1");
  ASSERT_TRUE(n1 && p1);
  for (const char* box : {"LabeledEdit_N1", "LabeledEdit_P1", "LabeledEdit_V1", "LabeledEdit_N2", "LabeledEdit_O",
                          "LabeledEdit_N", "LabeledEdit_V2"})
    EXPECT_EQ(form->findChild<QLineEdit*>(box)->maxLength(), 12) << box;
  EXPECT_EQ(p1->echoMode(), QLineEdit::Password);
  n1->setFocus();
  QTest::keyClicks(n1, "keyuser");
  QTest::keyClick(n1, Qt::Key_Return);  // Enter moves on
  ASSERT_EQ(QApplication::focusWidget(), p1);
  QTest::keyClicks(p1, "k1");
  QTest::keyClick(p1, Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), "k1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "新建用户成功！");
  EXPECT_TRUE(logsIn("keyuser", "k1"));

  // The list of logins, and deleting from it.
  auto* pages = form->findChild<QTabWidget*>("PageControl1");
  pages->setCurrentIndex(2);
  auto* list = form->findChild<QListWidget*>("ListBox_Users");
  const auto found = list->findItems("keyuser", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  list->setCurrentItem(found[0]);
  msgs.clear();
  msgs.answers = {ui::Answer::Yes};
  QTest::keyClick(list, Qt::Key_D, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.shown.size() == 2; }));
  EXPECT_EQ(msgs.lastText(), "删除用户成功！");
  EXPECT_TRUE(list->findItems("keyuser", Qt::MatchExactly).isEmpty());
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Server, RoleLoginTest, testing::Values(db::Engine::PostgreSQL), test::engineName);

// An account set "sa" made, with logins of its login upkeep; one of them runs "升级数据库" on it
// while it lacks the partners' pieces and a table of the catalogue. What that login makes is the
// account set's like its other tables: every other login, one made afterwards too, searches the
// partners by one character, writes them (the pieces follow, a TRUNCATE too) and uses the table.
class SharedStructuresTest : public test::AccountSetTest {
 protected:
  void TearDown() override {
    setup_.reset();
    FormDM->MainConnection.close();
    for (db::Database* d : {&upgrader_, &other_}) d->close();
    made_.reset();  // the account set goes first: the logins hold rights on it
    db::ConnectParams p;
    std::string why;
    db::Database admin;
    if (test::postgresAvailable(&p, &why) && admin.open(p))
      for (const QString& r : roles_)
        admin.tryExec(admin.scalar("select format('DROP ROLE IF EXISTS %I', CAST(? AS text))", {r}).toString());
    test::AccountSetTest::TearDown();
  }
  bool openAs(db::Database& d, const QString& user) {
    db::ConnectParams p = FormDM->MainConnection.params();
    p.user = user;
    p.password = kPassword;
    QString err;
    const bool ok = d.open(p, &err);
    EXPECT_TRUE(ok) << user.toStdString() << ": " << err.toStdString();
    return ok;
  }
  // An account set "sa" makes on the server: its connection (FormDM's), null when it failed.
  db::Database* makeAccountSet(const char* stem) {
    setup_ = std::make_unique<admin::ZTSetup>();
    if (!setup_->open()) return nullptr;
    setup_->appendRow();
    pointAtServer(*setup_, made_->add(stem));
    msgs.answers = {ui::Answer::Yes};  // 您确信要新建数据库吗?
    if (!setup_->createDatabase(false, "创建正式数据库")) {
      ADD_FAILURE() << msgs.texts().join(" | ").toStdString();
      return nullptr;
    }
    return &FormDM->MainConnection;
  }
  static constexpr const char* kPassword = "Pw-shared1";
  std::unique_ptr<admin::ZTSetup> setup_;
  std::unique_ptr<test::ServerDatabases> made_ = std::make_unique<test::ServerDatabases>();
  QStringList roles_;
  db::Database upgrader_, other_;
};

TEST_P(SharedStructuresTest, WhatOneLoginsUpgradeMakesEveryLoginOfTheAccountSetUses) {
  db::Database* made = makeAccountSet("shared");
  ASSERT_TRUE(made);
  db::Database& sa = *made;
  ServerLogins logins(sa);
  const QString suffix = QString::number(QCoreApplication::applicationPid());
  const QString upgrader = "up_a" + suffix, other = "up_b" + suffix, later = "up_c" + suffix;
  roles_ << upgrader << other << later;
  for (const QString& r : {upgrader, other}) ASSERT_TRUE(logins.addLogin(r, kPassword, kPassword)) << msgs.lastText().toStdString();
  // As an older account set: no pieces, no split definitions.
  for (const char* t : {"_KEEP", "_KEEP_AU", "_KEEP_TR"})
    sa.exec(QString("DROP TRIGGER BM_WLDW_SEARCH_PIECES%1 ON BM_WLDW").arg(t));
  sa.exec("DROP FUNCTION BM_WLDW_SEARCH_PIECES_KEEP()");
  sa.exec("DROP TABLE BM_WLDW_SEARCH_PIECES");
  sa.exec("DROP TABLE SP_SPLIT");

  ASSERT_TRUE(openAs(upgrader_, upgrader));
  const admin::UpgradeResult r = admin::UpgradeAccountSet(upgrader_, nullptr, admin::builtInUpgradeScript(db::Engine::PostgreSQL));
  EXPECT_EQ(r.madeTables, QStringList{"SP_SPLIT"});
  ASSERT_TRUE(db::partnerShortSearch(upgrader_, 3, {"MC"}, "%东%").has_value());
  upgrader_.close();
  ASSERT_TRUE(logins.addLogin(later, kPassword, kPassword)) << msgs.lastText().toStdString();

  const auto exercise = [](db::Database& d) {
    const auto search = db::partnerShortSearch(d, 3, {"MC"}, "%东%");
    ASSERT_TRUE(search.has_value());
    const auto found = [&] {
      return d.scalar("select count(*) from " + search->from + " where " + search->pieces.sql, search->pieces.args).toInt();
    };
    EXPECT_EQ(found(), 0);
    d.exec("insert into BM_WLDW (BM,MC,DWLX,QY_FLAG) values ('S1','城东会员',3,'T')");
    EXPECT_EQ(found(), 1);
    d.exec("TRUNCATE BM_WLDW");
    EXPECT_EQ(d.scalar("select count(*) from BM_WLDW_SEARCH_PIECES").toInt(), 0);
    d.exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values ('A','B','部件',1,100)");
    d.exec("delete from SP_SPLIT");
  };
  for (const QString& user : {other, later}) {
    SCOPED_TRACE(user.toStdString());
    ASSERT_TRUE(openAs(other_, user));
    exercise(other_);
    other_.close();
  }
  SCOPED_TRACE("sa");
  exercise(sa);
}

// The shop's own login of the upkeep upgrades an account set a superuser made: it adds what is
// missing as the role that owns the tables (no failure, the report says it succeeded), and every
// login passes the login's check afterwards. The login is a member of no superuser's role.
TEST_P(SharedStructuresTest, ALoginOfTheUpkeepUpgradesAsTheOwnerOfTheTables) {
  db::Database* made = makeAccountSet("owned");
  ASSERT_TRUE(made);
  db::Database& sa = *made;
  ServerLogins logins(sa);
  const QString shop = "up_o" + QString::number(QCoreApplication::applicationPid());
  roles_ << shop;
  ASSERT_TRUE(logins.addLogin(shop, kPassword, kPassword)) << msgs.lastText().toStdString();
  sa.exec("alter table XTD_MX drop column XH_XSD");
  sa.exec("DROP TABLE SP_SPLIT");

  ASSERT_TRUE(openAs(upgrader_, shop));
  EXPECT_EQ(upgrader_.scalar("select count(*) from pg_roles r where r.rolsuper and pg_has_role(current_user, r.oid, 'MEMBER')")
                .toInt(),
            0);
  const admin::UpgradeResult r = admin::UpgradeAccountSet(upgrader_, nullptr, admin::builtInUpgradeScript(db::Engine::PostgreSQL));
  EXPECT_EQ(admin::upgradeReport(r), "账套升级成功！");
  EXPECT_EQ(r.madeTables, QStringList{"SP_SPLIT"});
  EXPECT_TRUE(r.addedColumns.contains("XTD_MX.XH_XSD")) << r.addedColumns.join(",").toStdString();
  EXPECT_EQ(upgrader_.scalar("select current_user").toString(), shop);  // its own role again
  for (db::Database* d : {&upgrader_, &sa}) EXPECT_EQ(db::missingFromDatabase(*d, db::Catalogue::builtIn().accountSetTables()), QStringList());
  EXPECT_EQ(sa.scalar("select count(distinct relowner) from pg_class where oid in (to_regclass('sp_split'), to_regclass('gg_xtbl'))")
                .toInt(),
            1);
}

INSTANTIATE_TEST_SUITE_P(Server, SharedStructuresTest, testing::Values(db::Engine::PostgreSQL), test::engineName);

}  // namespace
