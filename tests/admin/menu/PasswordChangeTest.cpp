// The password change on both engines: staff and administrator, the default administrator
// password, exact comparison, a quote in the new password, every message, a staff record that is
// gone, and the dialog under real key events.

#include "admin/menu/PasswordChange.h"
#include "admin/menu/PasswordChangeForm.h"
#include "tests/support/TestDb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using admin::ChangeLoginPassword;
using till::test::DbTest;

namespace {

class ChangePassTest : public DbTest {
 protected:
  // Fills the program-wide login state that the password change reads. The staff name follows the
  // code: "0001" gets the cashier's name, which the dialog title at 111 shows, and any other code
  // gets the administrator's name.
  void loginAs(const QString& loginName, const QString& staffCode, const QString& password) {
    LoginState& l = app().login;
    l.LoginName = loginName;
    l.StaffCode = staffCode;
    l.StaffName = staffCode == u"0001" ? QStringLiteral("张收银") : QStringLiteral("管理员");
    l.LoginPassword = password;
  }
  // Reads MM of BM_YG straight from the database. The checks then see what was written, not what
  // ChangeLoginPassword reports.
  QString staffPassword(const QString& code) {
    return db().scalar("select MM from BM_YG where BM=?", {code}).toString();
  }
  // Has no where clause, so it returns the AdminPassword of whichever GG_XTBL row the query yields
  // first.
  QString adminPassword() { return db().scalar("select AdminPassword from GG_XTBL").toString(); }
};

TEST_P(ChangePassTest, ChecksAndMessagesAsATable) {
  // storedStaff and storedAdmin are written before the call; oldPw, newPw and verify are the three
  // typed values; changed is both the expected return and whether newPw ends up stored.
  struct Case {
    const char* what;
    const char* loginName;
    const char* staffCode;
    const char* storedStaff;  // MM of 0001 before
    const char* storedAdmin;  // AdminPassword before
    const char* oldPw, *newPw, *verify;
    bool changed;
    const char* message;
    ui::Icon icon;
  } cases[] = {
      {"staff", "zhang", "0001", "1234", "", "1234", "n3w", "n3w", true, "密码更改成功！", ui::Icon::Information},
      {"staff, the old one in another case", "zhang", "0001", "abcd", "", "ABCD", "x", "x", false,
       "[原密码]错，请重新填写！", ui::Icon::Warning},
      {"staff, empty new password", "zhang", "0001", "abcd", "", "abcd", "", "", false, "[新密码]还没有填写呢！",
       ui::Icon::Warning},
      {"staff, verification differs", "zhang", "0001", "abcd", "", "abcd", "new1", "new2", false,
       "[新密码]与[验证密码]不一致！，请重新填写！", ui::Icon::Warning},
      {"staff, a quote", "zhang", "0001", "abcd", "", "abcd", "o'k''", "o'k''", true, "密码更改成功！",
       ui::Icon::Information},
      // The administrator with an empty AdminPassword types the default administrator password.
      {"administrator, default", "admin", "000", "abcd", "", "8888", "Adm1n", "Adm1n", true, "密码更改成功！",
       ui::Icon::Information},
      {"administrator, stored", "admin", "0000", "abcd", "Secret", "Secret", "it's", "it's", true, "密码更改成功！",
       ui::Icon::Information},
      {"administrator, stored, another case", "admin", "000", "abcd", "Secret", "secret", "x", "x", false,
       "[原密码]错，请重新填写！", ui::Icon::Warning},
      {"administrator, the default no longer holds", "admin", "000", "abcd", "Secret", "8888", "x", "x", false,
       "[原密码]错，请重新填写！", ui::Icon::Warning},
  };
  // Both stored passwords are reset for every case, because an earlier success leaves its new
  // password in the database. Clearing msgs lets the size check count only this case's boxes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msgs.clear();
    db().exec("update BM_YG set MM=? where BM='0001'", {QString::fromUtf8(c.storedStaff)});
    db().exec("update GG_XTBL set AdminPassword=?", {QString::fromUtf8(c.storedAdmin)});
    // The administrator path is chosen by the login name alone; the cases use both "000" and
    // "0000" as staff codes.
    const bool admin = QString::fromUtf8(c.loginName) == u"admin";
    // "login-pw" differs from every old password, so the check at 89 can only pass if the change
    // never copies into LoginPassword.
    loginAs(QString::fromUtf8(c.loginName), QString::fromUtf8(c.staffCode), "login-pw");
    const QString before = admin ? adminPassword() : staffPassword("0001");

    EXPECT_EQ(ChangeLoginPassword(QString::fromUtf8(c.oldPw), QString::fromUtf8(c.newPw),
                                  QString::fromUtf8(c.verify)),
              c.changed);
    // Each call, whether refused or successful, shows exactly one box.
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(msgs.shown[0].title, "提示：");
    EXPECT_EQ(msgs.shown[0].icon, c.icon);
    const QString after = admin ? adminPassword() : staffPassword("0001");
    // On refusal the stored value is unchanged. For example, "abcd" is stored and "ABCD" is typed,
    // so the call returns false and MM stays "abcd".
    EXPECT_EQ(after, c.changed ? QString::fromUtf8(c.newPw) : before);
    // The other kind of password is never touched.
    if (admin) EXPECT_EQ(staffPassword("0001"), QString::fromUtf8(c.storedStaff));
    else EXPECT_EQ(adminPassword(), QString::fromUtf8(c.storedAdmin));
    // Staff 0002 keeps the fixture's "5678" in every case, so an update that reached other staff
    // rows would show here.
    EXPECT_EQ(staffPassword("0002"), "5678");
    // The screen lock keeps asking for the password of the login.
    EXPECT_EQ(app().login.LoginPassword, "login-pw");
  }
}

// The record is deleted after login, so the update has no row to change. The test expects an Error
// box with the failure prefix instead of success.
TEST_P(ChangePassTest, AStaffRecordThatIsGoneIsNoSuccess) {
  db().exec("insert into BM_YG(BM, MC, DLMC, MM, QY_FLAG) values('0099', '临时工', 'temp', '', 'T')");
  // The empty old password matches the empty stored MM, so the refusal can only come from the
  // missing row.
  loginAs("temp", "0099", "");
  db().exec("delete from BM_YG where BM='0099'");
  EXPECT_FALSE(ChangeLoginPassword("", "new", "new"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Error);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("密码更改失败！原因：")) << msgs.shown[0].text.toStdString();
  // The failure text must not echo the typed new password.
  EXPECT_FALSE(msgs.shown[0].text.contains("new"));
  EXPECT_EQ(db().scalar("select count(*) from BM_YG where MM='new'").toInt(), 0);
}

// Drives the real dialog with key events only, checking which widget holds focus after each step.
TEST_P(ChangePassTest, DialogUnderKeysStaysOpenAfterAChange) {
  loginAs("zhang", "0001", "1234");
  admin::TFormChangePass form;
  form.show();
  // Key clicks need an active window to reach a focused widget; without this wait, focusWidget
  // stays null and the focus checks fail.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(form.windowTitle(), "登录密码修改 - 张收银");
  auto* oldBox = form.findChild<QLineEdit*>("LabeledEdit_OLD");
  auto* newBox = form.findChild<QLineEdit*>("LabeledEdit_NEW");
  auto* verify = form.findChild<QLineEdit*>("LabeledEdit_V");
  auto* ok = form.findChild<QPushButton*>("btOK");
  ASSERT_TRUE(oldBox && newBox && verify && ok);
  for (QLineEdit* e : {oldBox, newBox, verify}) {
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e->maxLength(), 12);
  }
  EXPECT_EQ(ok->text(), "确定[&O]");
  EXPECT_EQ(form.findChild<QPushButton*>("btExit")->text(), "退出[&E]");
  EXPECT_EQ(QApplication::focusWidget(), oldBox);
  // Enter moves from box to box.
  QTest::keyClicks(oldBox, "1234");
  QTest::keyClick(oldBox, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), newBox);
  QTest::keyClicks(newBox, "a'b");
  // Keypad Enter, sent with KeypadModifier, moves focus just as Return does.
  QTest::keyClick(newBox, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(QApplication::focusWidget(), verify);
  QTest::keyClicks(verify, "a'b");
  QTest::keyClick(verify, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), ok);
  // Space presses the focused OK button, and "a'b" is stored with its quote exactly as typed.
  QTest::keyClick(ok, Qt::Key_Space);
  EXPECT_EQ(msgs.texts(), QStringList{"密码更改成功！"});
  EXPECT_EQ(staffPassword("0001"), "a'b");
  EXPECT_TRUE(form.isVisible());
  // Escape closes the dialog, which a success did not do.
  QTest::keyClick(ok, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(app().login.LoginPassword, "1234");
}

// Runs every test of the fixture once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ChangePassTest, TILL_ENGINES);

}  // namespace
