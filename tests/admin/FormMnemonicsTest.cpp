// Every button's Alt+letter on the windows of the login, the account sets and the settings,
// whatever control has the focus (tests/support/FormMnemonics.h): each press clicks its button at
// once and the letter never reaches a box. The table lists what each window's letters press.

#include <functional>
#include <memory>

#include "admin/menu/PasswordChangeForm.h"
#include "admin/login/AccountSetSwitchForm.h"
#include "admin/login/LoginForm.h"
#include "admin/menu/TillSettingsForm.h"
#include "admin/accountsets/ServerLoginsForm.h"
#include "admin/headoffice/HeadOfficeConnectionForm.h"
#include "admin/headoffice/HeadOfficeExchangeForm.h"
#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "tests/admin/login/LoginFixture.h"
#include "tests/support/FormMnemonics.h"

using namespace till;
using till::test::Made;

namespace {

// Adds a logged-in session to the login fixture: the login name, staff code, staff name and
// department are set before any window in the test is built.
class FormMnemonicsTest : public test::LoginTest {
 protected:
  void SetUp() override {
    LoginTest::SetUp();
    // A skipped or fatally failed base SetUp leaves no app state to fill, so the login fields are
    // written only when it completed.
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.LoginName = QStringLiteral("admin");
    l.StaffCode = QStringLiteral("0002");
    l.StaffName = QStringLiteral("李店长");
    l.DeptCode = QStringLiteral("0101");
  }
};

// Each entry pairs a label, a factory that builds the window, and the captions whose bracketed
// &-letter must press that button; ExpectLettersPress works through the whole list.
TEST_P(FormMnemonicsTest, EveryButtonsAltLetterPressesItWhateverHasTheFocus) {
  std::vector<test::LetteredWindow> windows = {
      {"login", Made([] { return new admin::TFormLogin(nullptr); }), {"登录[&L]", "退出[&E]", "账套[&A]"}},
      {"account-set switch",
       Made([] { return new admin::TFormChangeZT(nullptr); }),
       {"登录[&L]", "退出[&E]", "账套[&A]"}},
      {"password change", Made([] { return new admin::TFormChangePass(nullptr); }), {"确定[&O]", "退出[&E]"}},
      {"front-desk settings", Made([] { return new admin::TFormSetupPosCS(nullptr); }), {"保存[&O]"}},
      {"head-office connection", Made([] { return new admin::TFormZT_JK_Database(nullptr); }), {"保存[&S]"}},
      {"upload and download",
       Made([] { return new admin::TFormZT_Up_DownData(nullptr); }),
       {"开始上传[&A]", "数据库配置[&S]", "退出[&E]"}},
      {"database upgrade",
       Made([] { return new admin::TFormZT_UpdateDB(nullptr); }),
       {"开始升级[&S]", "打开脚本[&O]", "退出[&E]"}},
  };
  // The database-logins window is listed only on PostgreSQL. It is built for the fixture's open
  // connection, so its factory captures this to reach db().
  if (engine() == db::Engine::PostgreSQL)
    windows.push_back({"database logins",
                       [this] {
                         // CreateForConnection returns a unique_ptr of its own type. release()
                         // hands the object to the unique_ptr<QDialog> the list expects, so
                         // exactly one owner destroys it.
                         return std::unique_ptr<QDialog>(
                             admin::TFormUserManager::CreateForConnection(nullptr, db()).release());
                       },
                       {"新建[&N]", "退出[&E]"}});
  test::ExpectLettersPress(windows);
}

// Runs the case once per engine in TILL_ENGINES; engine() in the body tells which one is running.
INSTANTIATE_TEST_SUITE_P(Engines, FormMnemonicsTest, TILL_ENGINES);

}  // namespace
