// Staff, department and code lists with their "全部" row, the default member level, client
// fields, the message wrappers and the outside-program helpers.

#include "core/Process.h"
#include "core/db/RowSet.h"
#include "core/lists/Lists.h"
#include "core/ui/MsgBox.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

using namespace till;
using namespace till::db;
using till::test::DbTest;

namespace {

// Each test starts from five departments in BM_BM: 01 at level 0, stores 0101 and 0102 at level 1,
// section 010101 at level 2 under 0101, and 0103, whose QY_FLAG is "F" and which no list in these
// tests shows.
class ListsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // Stops when the base setup failed or skipped, so that nothing is inserted into a database
    // that is not there.
    if (HasFatalFailure() || IsSkipped()) return;
    db().exec("delete from BM_BM");
    // The kinds differ on purpose: 0101 has "门店", 010101 has "科室", 01 has an empty kind and 0102 a
    // null one, which the section filter below must treat as not a section.
    const QVariantList rows[] = {
        {"01", "总部", 0, "", "T"},      {"0101", "人民路门店", 1, "门店", "T"}, {"010101", "维修部", 2, "科室", "T"},
        {"0102", "解放路门店", 1, QVariant(), "T"}, {"0103", "已撤店", 1, "", "F"}};
    for (const QVariantList& r : rows) db().exec("insert into BM_BM(BM, MC, CC, LX, QY_FLAG) values(?, ?, ?, ?, ?)", r);
  }
  // Gathers one column in row order, so that a whole list compares in one expectation.
  static QStringList column(const RowSet& rs, const QString& name) {
    QStringList out;
    for (int i = 0; i < rs.rowCount(); ++i) out << rs.text(i, name);
    return out;
  }
};

// MC is indented by four spaces per CC level (0 → none, 2 → eight spaces), while MZ keeps the bare
// name, and the "%" row "全部" comes first as a client-side row. With DeptCode cleared, the list
// sets it to "01".
TEST_P(ListsTest, DepartmentsAreIndentedWithTheAllRowFirst) {
  app().login.DeptCode.clear();
  RowSet rs;
  OpenDeptList(rs, false, false, true);
  EXPECT_EQ(column(rs, "BM"), (QStringList{"%", "01", "0101", "010101", "0102"}));
  EXPECT_EQ(column(rs, "MC"), (QStringList{"全部", "总部", "    人民路门店", "        维修部", "    解放路门店"}));
  EXPECT_EQ(column(rs, "MZ"), (QStringList{"全部", "总部", "人民路门店", "维修部", "解放路门店"}));
  EXPECT_TRUE(rs.isClientRow(0));
  EXPECT_EQ(rs.currentRow(), 0);
  EXPECT_EQ(rs.field("MC").displayWidth, 30);
  // Writing the indented names into MC must not leave the row set with pending changes.
  EXPECT_FALSE(rs.hasPendingChanges());  // the indentation is no change
  EXPECT_EQ(app().login.DeptCode, QString("01"));

  // Without sections (a department without a kind is none), without the "all" row.
  app().login.DeptCode = "0102";
  // With the first flag set, the section 010101 is dropped, while 0102 with its null kind stays.
  // With no "all" row, the list starts at 01. A DeptCode already set is left as it is.
  OpenDeptList(rs, true, false, false);
  EXPECT_EQ(column(rs, "BM"), (QStringList{"01", "0101", "0102"}));
  EXPECT_EQ(app().login.DeptCode, QString("0102"));

  // Limited to the operator's department rights.
  app().login.LoginName = "zhang";
  // RightsDept is a comma-separated list of quoted codes. With the third flag set, only these
  // departments are listed.
  app().login.RightsDept = "'0101','010101'";
  OpenDeptList(rs, false, true, false);
  EXPECT_EQ(column(rs, "BM"), (QStringList{"0101", "010101"}));

  // Indents the rows of a caller's own query with its bound argument; the last flag adds the "全部"
  // row in front of them.
  IndentDeptList(rs, "select BM, MC, CC from BM_BM where BM like ? order by BM", {"0101%"}, true);
  EXPECT_EQ(column(rs, "MC"), (QStringList{"全部", "    人民路门店", "        维修部"}));
}

// LIMIT_YG decides whether the department argument counts. While it is off, "0102" still lists
// every active staff member. While it is on, "0102" gives none, and "01" and "%" give both staff
// members.
TEST_P(ListsTest, StaffAndCodeLists) {
  RowSet rs;
  OpenStaffList(rs, "0102", true);  // LIMIT_YG off: every active staff
  EXPECT_EQ(column(rs, "BM"), (QStringList{"%", "0001", "0002"}));
  EXPECT_EQ(rs.text(0, "MC"), QString("全部"));
  app().settings.LIMIT_YG = true;
  OpenStaffList(rs, "0102", false);
  EXPECT_TRUE(rs.isEmpty());
  OpenStaffList(rs, "01", false);
  EXPECT_EQ(column(rs, "BM"), (QStringList{"0001", "0002"}));
  OpenStaffList(rs, "%", false);
  EXPECT_EQ(rs.rowCount(), 2);

  // In this call the "%" row comes after the three codes, not first as in the department list, and
  // adding it leaves no pending change.
  OpenListWithAll(rs, "select BM, MC from BM_YS where QY_FLAG=? order by BM", {"T"}, true);
  EXPECT_EQ(column(rs, "BM"), (QStringList{"001", "002", "003", "%"}));
  EXPECT_FALSE(rs.hasPendingChanges());
}

// The level with the largest ZK wins; of the seeded levels that is 01 with 98. A new level 00 with
// the same 98 takes over, so ties go to the smaller code.
TEST_P(ListsTest, DefaultMemberLevelHasTheLargestDiscountPercent) {
  MemberLevel level;
  GetDefaultMemberLevel(level);
  EXPECT_EQ(level.code, QString("01"));
  EXPECT_EQ(level.priceName, QString("会员价"));
  EXPECT_EQ(level.doublePoints, QString("F"));
  EXPECT_EQ(level.upgrade, QString("T"));
  EXPECT_EQ(level.discount, QString("98"));
  db().exec("insert into BM_HYJB(BM, MC, JG, ZK) values('00', '新会员', '零售价', 98)");
  GetDefaultMemberLevel(level);
  EXPECT_EQ(level.code, QString("00"));  // a tie goes to the smaller code

  // With no levels at all, only the price name "零售价" and the discount "100" are set; code and
  // upgrade keep what the caller put there.
  db().exec("delete from BM_HYJB");
  MemberLevel none;
  none.code = "keep";
  none.upgrade = "keep";
  GetDefaultMemberLevel(none);
  EXPECT_EQ(none.priceName, QString("零售价"));
  EXPECT_EQ(none.discount, QString("100"));
  EXPECT_EQ(none.code, QString("keep"));
  EXPECT_EQ(none.upgrade, QString("keep"));
}

// Type codes map as 1 → text of size 20, 3 → integer, 8 → decimal with 4 decimals, 9 → date shown
// "yyyy-MM-dd" ten wide, and 11 → datetime. The last argument sets visibility, so only the third
// field, the decimal, is hidden.
TEST_P(ListsTest, ClientFieldsByTypeAndTheServerClock) {
  RowSet rs;
  struct Case {
    int type, size;
    FieldType expected;
    const char* format;
  } cases[] = {{1, 20, FieldType::Text, ""},
               {3, 0, FieldType::Integer, ""},
               {8, 0, FieldType::Decimal, ""},
               {9, 10, FieldType::Date, "yyyy-MM-dd"},
               {11, 19, FieldType::DateTime, ""}};
  int n = 0;
  for (const Case& c : cases) {
    const QString name = QString("F%1").arg(++n);
    EXPECT_TRUE(AddClientField(rs, name, "标签", c.type, c.size, 0, n != 3));
    const FieldInfo& f = rs.field(name);
    EXPECT_EQ(f.type, c.expected) << c.type;
    EXPECT_TRUE(f.client);
    EXPECT_EQ(f.displayFormat, QString(c.format));
    EXPECT_EQ(f.visible, n != 3);
  }
  EXPECT_EQ(rs.field("F1").size, 20);
  EXPECT_EQ(rs.field("F3").decimals, 4);
  EXPECT_EQ(rs.field("F4").displayWidth, 10);
  // Type 2 is refused and adds no field. Client fields are not pending changes.
  EXPECT_FALSE(AddClientField(rs, "F9", "", 2, 0, 0, true));
  EXPECT_FALSE(rs.hasField("F9"));
  EXPECT_FALSE(HasPendingChanges(rs));

  // The engine's own "now" expression, read back, must lie within two minutes of the local clock.
  const QDateTime now = toDateTime(db().scalar("select " + SqlNowFunction()));
  EXPECT_LT(qAbs(now.secsTo(QDateTime::currentDateTime())), 120);
}

INSTANTIATE_TEST_SUITE_P(Engines, ListsTest, TILL_ENGINES);

// The recorder stores each message instead of showing it. CheckRequired returns true for an empty
// QString or a null QVariant, CheckNonZero returns true for 0, and WarnIf shows its text only when
// its condition holds. All of them use the title "提示：" and the warning icon.
TEST(MessageWrappers, TextsTitlesAndIcons) {
  ui::ScopedRecordingMessages msgs;
  EXPECT_TRUE(CheckRequired(nullptr, QString(), "客户"));
  EXPECT_TRUE(CheckRequired(nullptr, QVariant(), "客户"));
  EXPECT_FALSE(CheckRequired(nullptr, QString("0001"), "客户"));
  EXPECT_TRUE(CheckNonZero(nullptr, "数量", 0));
  EXPECT_FALSE(CheckNonZero(nullptr, "数量", 0.5));
  EXPECT_FALSE(WarnIf(nullptr, false, "不显示"));
  EXPECT_TRUE(WarnIf(nullptr, true, "显示"));
  EXPECT_EQ(msgs.texts(), (QStringList{"请先填写[客户]！", "请先填写[客户]！", "[数量]不能为零！", "显示"}));
  for (const ui::Message& m : msgs.shown) {
    EXPECT_EQ(m.title, QString("提示："));
    EXPECT_EQ(m.icon, ui::Icon::Warning);
  }
  msgs.clear();
  // The queued answer Yes is what MsgBoxReason returns; it joins the text and the reason with
  // "原因：". MsgBox with no queued answer returns Ok.
  msgs.answers = {ui::Answer::Yes};
  EXPECT_EQ(MsgBoxReason(nullptr, "保存失败！", "磁盘已满", ui::Buttons::YesNo), ui::Answer::Yes);
  EXPECT_EQ(msgs.lastText(), QString("保存失败！原因：磁盘已满"));
  EXPECT_EQ(MsgBox(nullptr, "好", "标题"), ui::Answer::Ok);
  EXPECT_EQ(msgs.shown.back().title, QString("标题"));
  EXPECT_EQ(IfThenText(true, "是", "否"), QString("是"));
  EXPECT_EQ(IfThenText(false, "是", "否"), QString("否"));
}

// ------------------------------------------------------------------ outside programs

class RunAndWaitTest : public testing::Test {
 protected:
  // Writes a /bin/sh script into the temporary folder. Only when executable is true are the
  // permissions set to owner read, write and execute.
  QString script(const QString& name, const QString& body, bool executable = true) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    if (executable) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }
  QTemporaryDir dir;
};

// The second argument holds a space and "; touch …", yet arrives as one argument and the touch
// never runs, so the arguments reach the program without a shell.
TEST_F(RunAndWaitTest, ExitCodeTimeOutAndMissingProgramAreToldApart) {
  const QString out = dir.filePath("args.txt");
  RunResult r = RunAndWait(script("exit3.sh", "printf '%s|' \"$@\" > \"$0.args\"; exit 3"),
                           {"Ali", "a b; touch " + dir.filePath("pwned")}, 5000);
  EXPECT_EQ(r.status, RunResult::Status::Finished);
  EXPECT_EQ(r.exitCode, 3);
  QFile args(dir.filePath("exit3.sh.args"));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(args.readAll()), "Ali|a b; touch " + dir.filePath("pwned") + "|");  // no shell
  EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

  r = RunAndWait(script("ok.sh", "exit 0"), {}, 5000);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.exitCode, 0);

  // A 200 ms limit on a two-second sleep gives TimedOut. The pid then no longer exists.
  r = RunAndWait(script("slow.sh", "sleep 2"), {}, 200);
  EXPECT_EQ(r.status, RunResult::Status::TimedOut);
  ASSERT_GT(r.pid, 0);
  // errno is cleared so that ESRCH can only come from this kill call.
  errno = 0;
  EXPECT_EQ(::kill(pid_t(r.pid), 0), -1);  // it was ended and is gone
  EXPECT_EQ(errno, ESRCH);

  // A missing file and a script without execute permission both give NotStarted; the missing one
  // also carries an error text.
  r = RunAndWait(dir.filePath("missing.sh"), {}, 2000);
  EXPECT_EQ(r.status, RunResult::Status::NotStarted);
  EXPECT_FALSE(r.error.isEmpty());
  r = RunAndWait(script("plain.sh", "exit 0", false), {}, 2000);
  EXPECT_EQ(r.status, RunResult::Status::NotStarted);

  // A script ending itself with signal 9 is reported as Crashed, not as Finished with an exit
  // code.
  r = RunAndWait(script("crash.sh", "kill -9 $$"), {}, 5000);
  EXPECT_EQ(r.status, RunResult::Status::Crashed);
}

// Copies ":/skins/skin0.qss" byte for byte, with no execute bit for anyone. An unknown resource
// returns false and creates no file, and so does a target folder that does not exist.
TEST(ExtractResource, WritesTheResourceNeverExecutable) {
  QTemporaryDir dir;
  const QString path = dir.filePath("skin.qss");
  ASSERT_TRUE(ExtractResourceToFile("skins", "skin0.qss", path));
  QFile res(":/skins/skin0.qss"), out(path);
  ASSERT_TRUE(res.open(QIODevice::ReadOnly));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_EQ(out.readAll(), res.readAll());
  EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
  EXPECT_FALSE(ExtractResourceToFile("MyRes", "AutoUpdate", dir.filePath("AutoUpdate")));
  EXPECT_FALSE(QFile::exists(dir.filePath("AutoUpdate")));
  EXPECT_FALSE(ExtractResourceToFile("skins", "skin0.qss", dir.filePath("no/such/folder/x.qss")));
}

}  // namespace
