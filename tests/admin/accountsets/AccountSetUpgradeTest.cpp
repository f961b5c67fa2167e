// The account-set upgrade: the script's routing between the local file and the account set's
// database, skipped and failing lines, the built-in script on both engines (twice), the version
// stamp, script files, and the dialog offscreen.

#include "admin/accountsets/AccountSetUpgrade.h"
#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "core/db/Catalogue.h"
#include "core/text/Gbk.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using test::AccountSetTest;

namespace {

class UpgradeTest : public AccountSetTest {
 protected:
  // Compares names without regard to case, so a column is found whatever case the engine reports
  // it in.
  bool hasColumn(const QString& table, const QString& column) {
    for (const QString& c : db().columnNames(table))
      if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
};

// Each script line runs alone; a bracket marker switches the target of the lines after it, and a
// failure is recorded without stopping the lines that follow.
TEST_P(UpgradeTest, LinesGoToTheirTargetInOrderAndFailuresAreNamed) {
  const QStringList script = {
      "insert into BM_YS(BM, MC) values('901', '无标记')",  // no marker yet: the account set
      "[ZT]",
      "insert into GG_ZT(XH, MC) values(9, '脚本账套')",
      "",
      "update NO_SUCH_TABLE set A=1",
      "  [DB]\r",
      "   update BM_YS set MC='改过' where BM='901'  \r",
      "update NO_SUCH_TABLE set A=1",
      "insert into BM_YS(BM, MC) values('902', '失败之后')",
  };
  const admin::UpgradeResult r = admin::runUpgradeScript(script, db(), &zt());
  EXPECT_EQ(r.ran, 4);
  EXPECT_EQ(r.skipped, 0);
  ASSERT_EQ(r.failures.size(), 2);
  EXPECT_EQ(r.failures[0].line, 5);
  EXPECT_EQ(r.failures[1].line, 8);
  // The statement is kept as written, and the reason carries the engine's error text.
  EXPECT_EQ(r.failures[1].statement, "update NO_SUCH_TABLE set A=1");
  EXPECT_FALSE(r.failures[1].reason.isEmpty());
  EXPECT_EQ(db().scalar("select MC from BM_YS where BM='901'").toString(), "改过");
  EXPECT_EQ(db().scalar("select MC from BM_YS where BM='902'").toString(), "失败之后");
  EXPECT_EQ(zt().scalar("select MC from GG_ZT where XH=9").toString(), "脚本账套");
  EXPECT_FALSE(db().tableExists("GG_ZT"));

  const QString report = admin::upgradeReport(r);
  // The report starts with a header giving the failure count. Each failure follows as
  // "第N行：statement" and "原因：reason", and every part is joined with CR.
  EXPECT_TRUE(report.startsWith("账套升级没有全部完成！共2项没有执行成功：\r第5行：")) << report.toStdString();
  EXPECT_FALSE(report.contains("升级成功")) << report.toStdString();
  EXPECT_TRUE(report.contains("\r第5行：update NO_SUCH_TABLE set A=1\r原因：")) << report.toStdString();
  EXPECT_TRUE(report.contains("\r第8行：")) << report.toStdString();
  EXPECT_EQ(admin::upgradeReport({}), "账套升级成功！");
  // A step of the upgrade's own is named by its statement, never as line 0.
  admin::UpgradeResult own;
  own.failures.push_back({0, "alter table BM_SP add column X integer", "must be owner of table bm_sp"});
  EXPECT_EQ(admin::upgradeReport(own),
            "账套升级没有全部完成！共1项没有执行成功：\r语句：alter table BM_SP add column X integer\r原因：must be owner of table bm_sp");

  // With the local file closed its lines are skipped, not failed. The inserts fail now because
  // their rows are there already: silently, as lines that took effect before.
  FormDM->closeLocalFile();
  const admin::UpgradeResult closed = admin::runUpgradeScript(script, db(), &zt());
  EXPECT_EQ(closed.skipped, 2);
  EXPECT_EQ(closed.alreadyDone, 2);
  ASSERT_EQ(closed.failures.size(), 1);
  EXPECT_EQ(closed.failures[0].line, 8);
  // A null local connection is handled like a closed one: the same two lines are skipped.
  EXPECT_EQ(admin::runUpgradeScript(script, db(), nullptr).skipped, 2);
}

TEST_P(UpgradeTest, BuiltInScriptBringsBothCataloguesUpAndRunsAgain) {
  // The name is stored with 帐 so that the check below shows the script rewrites it to 账.
  zt().exec("insert into GG_ZT(XH, MC) values(1, '我的帐套')");
  // A stale FullName for row 71 that the built-in script is expected to replace with 交接班单.
  db().exec("insert into GG_PZ(ID, ShortName, FullName) values(71, 'JBD', 'old')");
  // The highest column number before the upgrade, so the new column can be checked to land right
  // after it.
  const int hyjbColumns = zt().scalar("select max(XH) from TB_MX where TableName='BM_HYJB'").toInt();
  const QStringList script = admin::builtInUpgradeScript(engine());

  const admin::UpgradeResult first = admin::runUpgradeScript(script, db(), &zt());
  // Every statement runs, the new column of the handover lines too.
  for (const admin::ScriptFailure& f : first.failures)
    ADD_FAILURE() << f.line << ": " << f.statement.toStdString() << " - " << f.reason.toStdString();
  EXPECT_TRUE(first.failures.empty());
  EXPECT_TRUE(hasColumn("JBD_MX", "SL"));

  // The account set's database.
  EXPECT_TRUE(db().tableExists("XSD_TZ"));
  EXPECT_TRUE(db().tableExists("GG_TB_BL"));
  EXPECT_TRUE(hasColumn("BM_HYJB", "full_discount"));
  EXPECT_TRUE(hasColumn("GG_XTBL", "LXR"));
  db().exec("insert into XSD_TZ(id, pay_amount, add_date) values('t1', 12.3456, ?)", {QDateTime::currentDateTime()});
  // A second row with the same id must be rejected, proving id is the key of the new table.
  EXPECT_THROW(db().exec("insert into XSD_TZ(id) values('t1')"), db::DbError);  // the key
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB where TableName='XSD_TZ' and IsEnd=1 and IsType=2").toInt(), 1);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_MX where TableName='XSD_TZ'").toInt(), 11);
  // GG_TB_BL is listed in the local file's TB_ZB (IsType 9) but not in the account set's GG_TB_ZB.
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_ZB where TableName='GG_TB_BL'").toInt(), 0);  // catalogued locally only
  EXPECT_EQ(db().scalar("select FullName from GG_PZ where ShortName='JBD'").toString(), "交接班单");
  EXPECT_EQ(db().scalar("select count(*) from GG_QX where ZJF='SEE_ALL_HY'").toInt(), 1);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_MX where TableName='BM_HYJB' and MC='full_discount'").toInt(), 1);

  // The local file.
  EXPECT_EQ(zt().scalar("select MC from GG_ZT where XH=1").toString(), "我的账套");
  EXPECT_EQ(zt().scalar("select IsUse from TB_ZB where TableName='XSD_TZ'").toString(), "T");
  EXPECT_EQ(zt().scalar("select count(*) from TB_ZB where TableName='GG_TB_BL' and IsType=9").toInt(), 1);
  // full_discount is appended as the next column number after those counted before the run.
  EXPECT_EQ(zt().scalar("select XH from TB_MX where TableName='BM_HYJB' and MC='full_discount'").toInt(), hyjbColumns + 1);
  const db::Catalogue cat = db::Catalogue::fromDatabase(zt());
  ASSERT_TRUE(cat.table("XSD_TZ"));
  EXPECT_EQ(cat.table("XSD_TZ")->columns.size(), 11);
  EXPECT_EQ(cat.table("XSD_TZ")->keyColumns(), QStringList({"id"}));
  ASSERT_TRUE(cat.table("BM_HYJB")->column("full_discount"));
  EXPECT_EQ(cat.table("BM_HYJB")->column("full_discount")->decimals, 4);

  // Again: nothing is added twice, and the lines that took effect before (SQLite cannot skip an
  // existing column) are no failures.
  const admin::UpgradeResult again = admin::runUpgradeScript(script, db(), &zt());
  for (const admin::ScriptFailure& f : again.failures)
    ADD_FAILURE() << f.line << ": " << f.statement.toStdString() << " - " << f.reason.toStdString();
  // Only SQLite is required to report already-done lines here, because re-adding a column fails
  // there instead of being skipped. PostgreSQL may report none.
  if (engine() == db::Engine::SQLite) {
    EXPECT_GT(again.alreadyDone, 0);
  }
  EXPECT_EQ(admin::upgradeReport(again), "账套升级成功！");
  // After the second run, every count matches the first: no catalogue row, column row or data row
  // is doubled.
  EXPECT_EQ(zt().scalar("select count(*) from TB_ZB where TableName='XSD_TZ'").toInt(), 1);
  EXPECT_EQ(zt().scalar("select count(*) from TB_MX where TableName='GG_TB_BL'").toInt(), 9);
  EXPECT_EQ(db().scalar("select count(*) from GG_TB_MX where TableName='XSD_TZ'").toInt(), 11);
  EXPECT_EQ(db().scalar("select count(*) from XSD_TZ").toInt(), 1);
}

TEST_P(UpgradeTest, VersionStampReplacesOnlyEmptyAndVerValues) {
  struct Case {
    QVariant before;
    const char* after;
  };
  // Null, empty and any value starting with "Ver" become the stamp, a higher one like Ver99.0101
  // included. Anything else is left alone, and the prefix is case-sensitive, so "ver20" stays.
  const Case cases[] = {
      {QVariant(), "Ver24.0312"},        {QString(""), "Ver24.0312"},   {QString("Ver20.0101"), "Ver24.0312"},
      {QString("Ver99.0101"), "Ver24.0312"}, {QString("X1.0"), "X1.0"}, {QString("ver20"), "ver20"},
  };
  for (const Case& c : cases) {
    // Binding the QVariant lets the first case store SQL NULL rather than an empty string.
    db().exec("update GG_XTBL set SoftVersion=?", {c.before});
    EXPECT_TRUE(admin::stampSoftVersion(db()));
    EXPECT_EQ(db().scalar("select SoftVersion from GG_XTBL").toString(), QString::fromLatin1(c.after))
        << c.before.toString().toStdString();
  }
}

// Each test above runs once per engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, UpgradeTest, TILL_ENGINES);

// ---------------------------------------------------------------- files and the dialog

class UpgradeFormTest : public UpgradeTest {};

TEST_P(UpgradeFormTest, ScriptFilesOfEitherEncoding) {
  const QString gbk = appPath() + "gbk.txt";
  {
    QFile f(gbk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // GBK bytes with CRLF and no byte-order mark; the reader must pick the encoding and drop the
    // CRs.
    f.write(toGbk("[DB]\r\nupdate BM_YS set MC='红色' where BM='001'\r\n"));
  }
  const QString utf8 = appPath() + "utf8.txt";
  {
    QFile f(utf8);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF[ZT]\nselect 1\n");
  }
  QStringList lines;
  QString err;
  ASSERT_TRUE(admin::readScriptFile(gbk, &lines, &err));
  EXPECT_EQ(lines.value(0), "[DB]");
  EXPECT_EQ(lines.value(1), "update BM_YS set MC='红色' where BM='001'");
  ASSERT_TRUE(admin::readScriptFile(utf8, &lines, &err));
  EXPECT_EQ(lines.value(0), "[ZT]");
  // A missing file makes the reader return false.
  EXPECT_FALSE(admin::readScriptFile(appPath() + "none.txt", &lines, &err));
}

TEST_P(UpgradeFormTest, DialogShowsTheScriptOnDemandAndUpgrades) {
  // An old Ver value, so the stamp applied after the upgrade can be seen at the end of the test.
  db().exec("update GG_XTBL set SoftVersion='Ver20.0101'");
  admin::TFormZT_UpdateDB form;
  form.show();
  QApplication::setActiveWindow(&form);
  // Key clicks below only reach the form once it is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(form.windowTitle(), "升级数据库(账套升级)");
  // The memo is hidden at first, yet it already holds the built-in script.
  EXPECT_FALSE(form.memo()->isVisible());
  EXPECT_TRUE(form.memo()->toPlainText().startsWith("[ZT]\nupdate TB_ZB set IsEnd=1"));
  const QRect before = form.geometry();
  auto* show = form.findChild<QCheckBox*>("CheckBox_Show");
  ASSERT_TRUE(show);
  show->setFocus();
  QTest::keyClick(show, Qt::Key_Space);
  EXPECT_TRUE(form.memo()->isVisible());
  // Gives the resize time to take effect before sizes are read.
  QTest::qWait(50);
  EXPECT_EQ(form.memo()->height(), 235);
  const int grown = form.height() - before.height();
  // The form grows by the memo's 235 pixels plus up to 20 for layout. It moves up by half that
  // amount, within 3 pixels, so it stays centred.
  EXPECT_GE(grown, 235);
  EXPECT_LE(grown, 235 + 20);
  EXPECT_NEAR(before.y() - form.y(), grown / 2, 3);  // moved up by half
  QTest::keyClick(show, Qt::Key_Space);
  EXPECT_FALSE(form.memo()->isVisible());
  // Hiding the memo again must restore the exact geometry; the resize is waited for up to a
  // second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.geometry() == before; }, 1000));
  EXPECT_EQ(form.geometry(), before);

  // A script file replaces the built-in one.
  const QString file = appPath() + "mine.txt";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("update BM_YS set MC='脚本' where BM='001'\n");
  }
  // msgs.files gives the file picked in the dialog that Alt+O opens. The dialog's title and start
  // folder are then read back from msgs.fileDialogs.
  msgs.files = {file};
  QTest::keyClick(&form, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.fileDialogs.empty(); }));
  EXPECT_EQ(form.memo()->toPlainText(), QString("update BM_YS set MC='脚本' where BM='001'\n"));
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  EXPECT_EQ(msgs.fileDialogs[0].title, "选择升级脚本文件");
  EXPECT_EQ(msgs.fileDialogs[0].directory, appPath());

  // Alt+S runs the memo's text, here the chosen file's, and then stamps the version.
  QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "账套升级成功！");
  EXPECT_EQ(db().scalar("select MC from BM_YS where BM='001'").toString(), "脚本");
  EXPECT_EQ(db().scalar("select SoftVersion from GG_XTBL").toString(), "Ver24.0312");
  // Alt+E closes the form.
  QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
}

TEST_P(UpgradeFormTest, LinesAlreadyDoneStaySilentOtherFailuresAreShownWithTheirLine) {
  admin::TFormZT_UpdateDB form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The built-in script twice: the second run finds its columns there and says only that it is done.
  for (int run = 0; run < 2; ++run) {
    msgs.clear();
    QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
    EXPECT_EQ(msgs.lastText(), "账套升级成功！") << run;
    EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Information) << run;
  }
  // A line whose column is there stays silent; a line that fails otherwise is named.
  form.memo()->setPlainText("alter table BM_HYJB add full_discount numeric(16,4) null\nupdate NO_SUCH_TABLE set A=1");
  msgs.clear();
  QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  const QString text = msgs.lastText();
  EXPECT_TRUE(text.startsWith("账套升级没有全部完成！共1项没有执行成功：\r第2行：update NO_SUCH_TABLE set A=1\r原因：")) << text.toStdString();
  EXPECT_FALSE(text.contains("第1行")) << text.toStdString();
}

// AlreadyInPlace accepts duplicate-column, existing-table and duplicate-key messages in the SQLite
// and PostgreSQL forms, English or Chinese. It rejects missing objects, syntax errors, a locked
// database and an empty reason.
TEST(UpgradeLines, FailuresOfChangesAlreadyThere) {
  for (const char* reason : {"duplicate column name: SL", "table XSD_TZ already exists", "UNIQUE constraint failed: BM_YS.BM",
                             "ERROR:  column \"sl\" of relation \"jbd_mx\" already exists",
                             "ERROR:  duplicate key value violates unique constraint \"bm_ys_pkey\"",
                             "错误:  关系 \"jbd_mx\" 的 字段 \"sl\" 已经存在", "错误:  重复键违反唯一约束\"bm_ys_pkey\""})
    EXPECT_TRUE(admin::AlreadyInPlace(QString::fromUtf8(reason))) << reason;
  for (const char* reason : {"no such table: NO_SUCH_TABLE", "ERROR:  syntax error at or near \"updat\"",
                             "ERROR:  relation \"no_such\" does not exist", "database is locked", ""})
    EXPECT_FALSE(admin::AlreadyInPlace(QString::fromUtf8(reason))) << reason;
}

// The dialog tests run only on SQLite, with each instance named by test::engineName.
INSTANTIATE_TEST_SUITE_P(Local, UpgradeFormTest, testing::Values(db::Engine::SQLite), test::engineName);

}  // namespace
