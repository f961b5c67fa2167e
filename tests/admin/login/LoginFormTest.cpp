// The login form offscreen under real key events: F1/F2/F3, Enter through the controls, the
// remembered password on choosing a name, the connection percent, three misses, Esc, help.

#include "admin/login/LoginForm.h"
#include "tests/admin/login/LoginFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace till;
using admin::TFormLogin;
using till::test::LoginTest;

namespace {

// Gathers the form's controls by their object names. findChild gives nullptr for a name the form
// does not have, so a renamed control shows up here as a null pointer at its first use, not as a
// failed assertion.
struct LoginFormParts {
  explicit LoginFormParts(TFormLogin& f)
      : sets(f.findChild<QComboBox*>("ComboBox_ZT")),
        name(f.findChild<QComboBox*>("DBLookupComboboxEh_LoginName")),
        password(f.findChild<QLineEdit*>("Edit_Password")),
        remember(f.findChild<QCheckBox*>("CheckBox_Password")),
        login(f.findChild<QPushButton*>("btLogin")),
        help(f.findChild<QPushButton*>("btHelp")),
        helpPanel(f.findChild<QFrame*>("Panel_Bottom")),
        msg(f.findChild<QLabel*>("lbMsg")) {}
  QComboBox* sets;
  QComboBox* name;
  QLineEdit* password;
  QCheckBox* remember;
  QPushButton* login;
  QPushButton* help;
  QFrame* helpPanel;
  QLabel* msg;
};

// The window has to be active before key events sent through QTest reach the focus widget. The
// ASSERT only ends this helper, not the calling test, so a test goes on even when the window never
// became active.
void showLoginForm(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Can be null when no widget of the application has focus.
QWidget* focused() { return QApplication::focusWidget(); }

// Also true when focus sits on a child of w. The editable name combo box hands focus to its inner
// line edit, so comparing with the combo box itself would fail.
bool hasFocus(QWidget* w) { return focused() == w || (focused() && w->isAncestorOf(focused())); }

// Takes LoginTest's setup unchanged, so each form opens on the listed default account set "测试账套"
// and finds staff 0014 in the test database.
class LoginFormTest : public LoginTest {};

// Walks the whole login by keys alone. F3, F1 and F2 jump to the password, account-set and name
// boxes. Enter then moves name → password → remember box → login button, and Enter on the button
// presses it.
TEST_P(LoginFormTest, KeyboardLoginReachesOk) {
  TFormLogin form;
  LoginFormParts p(form);
  showLoginForm(form);
  EXPECT_EQ(form.windowTitle(), admin::applicationTitle() + "-前台销售 Ver24.0312");
  EXPECT_EQ(p.sets->currentText(), "测试账套");
  EXPECT_EQ(p.name->currentText(), "admin");  // Public/LoginName, default admin
  EXPECT_EQ(p.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p.password->maxLength(), 12);

  // The first key goes to the form itself, since nothing is focused by the test yet; later keys go
  // to whatever holds focus.
  QTest::keyClick(&form, Qt::Key_F3);
  EXPECT_TRUE(hasFocus(p.password));
  QTest::keyClick(focused(), Qt::Key_F1);
  EXPECT_TRUE(hasFocus(p.sets));
  QTest::keyClick(focused(), Qt::Key_F2);
  ASSERT_TRUE(hasFocus(p.name));
  // Selects the prefilled "admin" so that the typed name replaces it rather than being appended to
  // it.
  p.name->lineEdit()->selectAll();
  QTest::keyClicks(focused(), "zhang");
  QTest::keyClick(focused(), Qt::Key_Return);  // Enter moves on
  ASSERT_TRUE(hasFocus(p.password));
  QTest::keyClicks(focused(), "1234");
  // Key_Enter (the keypad key) is used here on purpose, so that both Enter keys are shown to move
  // focus on.
  QTest::keyClick(focused(), Qt::Key_Enter);
  ASSERT_TRUE(hasFocus(p.remember));
  QTest::keyClick(focused(), Qt::Key_Space);
  EXPECT_TRUE(p.remember->isChecked());
  QTest::keyClick(focused(), Qt::Key_Return);
  ASSERT_TRUE(hasFocus(p.login));
  QTest::keyClick(focused(), Qt::Key_Return);  // on the button Enter presses it
  // The connect and the check run after the click returns, so the result is polled for up to 20 s
  // instead of being read at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return (form.result()) == (int(QDialog::Accepted)); }, 20000)) << "form.result() never became int(QDialog::Accepted)";
  EXPECT_FALSE(form.isVisible());
  // The progress label ends at 100% once the connect has finished.
  EXPECT_EQ(p.msg->text(), "100%");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  // zhang is the demo staff member 0001, and the log-in went through under that code.
  EXPECT_EQ(app().login.StaffCode, "0001");
  EXPECT_TRUE(db().isOpen());
  // The local file closes with the form; the remembered password was stored protected.
  EXPECT_FALSE(FormDM->ZTConnection.isOpen());
  // The form closed the local file when it closed, so the file is reopened here only to read what
  // the login stored in GG_DL.
  QString err;
  ASSERT_TRUE(FormDM->openLocalFile(&err));
  // Because the remember box was ticked, the password was stored in its protected form, which
  // starts with "ENC1:".
  EXPECT_TRUE(FormDM->ZTConnection.scalar("select MM from GG_DL where BM='0001'").toString().startsWith("ENC1:"));
}

// Covers two layers: the session logic fed a name with an embedded NUL, and the form's name box,
// which limits the length and drops control characters.
TEST_P(LoginFormTest, TheLoginNameBoxTakesALoginNameAndNoControlCharacters) {
  // A NUL handed to the logic reaches no statement: the server is asked for the name (PostgreSQL
  // would end the statement at the NUL).
  {
    admin::LoginSession s;
    ASSERT_TRUE(s.openLocal());
    ASSERT_TRUE(test::connectSession(s));
    // fromUtf16 with an explicit length of 6 keeps the NUL inside the string. The whole name is
    // then looked up and not found, so the only message is the one for a missing name.
    EXPECT_EQ(s.checkOperator(QString::fromUtf16(u"nob\u0000ody", 6), "1", false), admin::LoginSession::Outcome::Refused);
    EXPECT_EQ(msgs.texts(), QStringList{"[登录名称]不存在,请重新填写!"});
    // Closes the local file that this session opened, before the form below opens it again for
    // itself.
    s.closeLocal();
  }
  // The box, the program's first, is guarded as every box.
  TFormLogin form;
  LoginFormParts p(form);
  showLoginForm(form);
  QLineEdit* name = p.name->lineEdit();
  EXPECT_EQ(name->maxLength(), 20);  // the login name's column
  name->selectAll();
  // Inserting 32767 characters is cut down to the box's maxLength of 20.
  name->insert(QString(32767, u'z'));
  EXPECT_EQ(name->text(), QString(20, u'z'));
  name->selectAll();
  // The NUL in "zh\0ang" is dropped and the other characters are kept, which leaves "zhang".
  name->insert(QString::fromUtf16(u"zh\u0000ang", 6));
  EXPECT_EQ(name->text(), "zhang");
  // Closes the dialog without logging in.
  form.reject();
}

TEST_P(LoginFormTest, ChoosingARememberedNameFillsThePassword) {
  {
    admin::LoginSession s;
    ASSERT_TRUE(s.openLocal());
    ASSERT_TRUE(test::connectSession(s));
    // A remembered log-in by li adds a GG_DL row holding li's password 5678, protected, next to
    // the administrator's row.
    ASSERT_EQ(s.checkOperator("li", "5678", true), admin::LoginSession::Outcome::LoggedIn);
    s.closeLocal();
  }
  TFormLogin form;
  LoginFormParts p(form);
  showLoginForm(form);
  // Rows by code: 000 admin, 0002 li.
  ASSERT_EQ(p.name->count(), 2);
  // Typing a remembered name and leaving the box is no choice: nothing is filled in.
  p.name->setFocus();
  // Typing "li" and pressing Enter counts as no choice from the list, so neither the password nor
  // the remember box is touched.
  p.name->lineEdit()->selectAll();
  QTest::keyClicks(focused(), "li");
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_TRUE(hasFocus(p.password));
  EXPECT_EQ(p.password->text(), "");
  EXPECT_FALSE(p.remember->isChecked());
  // Choosing from the list is.
  p.name->setFocus();
  // Clearing the current index first makes the first Down land on row 0 (admin) rather than on the
  // next row.
  p.name->setCurrentIndex(-1);
  QTest::keyClick(focused(), Qt::Key_Down);
  EXPECT_EQ(p.name->currentText(), "admin");
  // The administrator's row counts as remembered but holds no password, so the box is ticked while
  // the password stays empty.
  EXPECT_TRUE(p.remember->isChecked());
  EXPECT_EQ(p.password->text(), "");
  // The second Down moves to li's row, which fills in the remembered password 5678.
  QTest::keyClick(focused(), Qt::Key_Down);
  EXPECT_EQ(p.name->currentText(), "li");
  EXPECT_TRUE(p.remember->isChecked());
  EXPECT_EQ(p.password->text(), "5678");
  // The drop-down lists the login name and the staff name.
  const QAbstractItemModel* m = p.name->model();
  // Column 0 holds the login name and column 1 the staff name, so row 1, column 1 is li's staff
  // name.
  EXPECT_EQ(m->columnCount(), 2);
  EXPECT_EQ(m->index(1, 1).data().toString(), "李店长");
}

// The first two wrong passwords each show one warning and keep the form open. The third closes it
// with Rejected and shows no message of its own.
TEST_P(LoginFormTest, ThreeMissesCloseTheFormWithCancel) {
  TFormLogin form;
  LoginFormParts p(form);
  showLoginForm(form);
  // setEditText only types the name; it makes no list choice, so the password box is not filled.
  p.name->setEditText("zhang");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    p.password->setFocus();
    // Selecting first makes each attempt replace the previous "wrong" instead of adding to it.
    p.password->selectAll();
    QTest::keyClicks(p.password, "wrong");
    QTest::mouseClick(p.login, Qt::LeftButton);
    if (attempt < 3) {
      // The check can finish after the click returns, so the test waits until the message count
      // equals the attempt number.
      EXPECT_TRUE(QTest::qWaitFor([&] { return (int(msgs.shown.size())) == (attempt); }, 20000)) << "int(msgs.shown.size()) never became attempt";
      EXPECT_EQ(msgs.lastText(), "[登录密码]不正确,请重新填写!");
      EXPECT_TRUE(form.isVisible());
    }
  }
  // The third miss closes the form without a message, so the test waits for the form to hide
  // instead of waiting for a message.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000)) << "never: !form.isVisible()";
  EXPECT_EQ(form.result(), int(QDialog::Rejected));
  EXPECT_EQ(msgs.shown.size(), 2u);
  EXPECT_TRUE(app().login.StaffCode.isEmpty());
}

// Esc cancels the dialog and also closes the account-set database, the settings file (DefaultIni
// becomes null) and the local file.
TEST_P(LoginFormTest, EscClosesTheDatabaseAndCancels) {
  TFormLogin form;
  showLoginForm(form);
  QTest::keyClick(focused(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), int(QDialog::Rejected));
  EXPECT_FALSE(db().isOpen());
  EXPECT_EQ(app().DefaultIni, nullptr);
  EXPECT_FALSE(FormDM->ZTConnection.isOpen());
}

// The help button toggles the bottom panel and its own arrow text, and the form grows while the
// panel is shown.
TEST_P(LoginFormTest, HelpPanelAndClearingTheList) {
  TFormLogin form;
  LoginFormParts p(form);
  showLoginForm(form);
  EXPECT_TRUE(p.helpPanel->isHidden());
  EXPECT_EQ(p.help->text(), "帮助 >>");
  const int small = form.height();
  QTest::mouseClick(p.help, Qt::LeftButton);
  EXPECT_FALSE(p.helpPanel->isHidden());
  EXPECT_EQ(p.help->text(), "帮助 <<");
  EXPECT_GT(form.height(), small);
  QTest::mouseClick(p.help, Qt::LeftButton);
  EXPECT_TRUE(p.helpPanel->isHidden());

  // A fresh local file lists only the administrator's row.
  EXPECT_EQ(p.name->count(), 1);  // the administrator's row
  // Queues Yes as the answer to the confirmation that the clear button asks.
  msgs.answers = {ui::Answer::Yes};
  QTest::mouseClick(form.findChild<QWidget*>("spClearList"), Qt::LeftButton);
  EXPECT_EQ(msgs.lastText(), "您确信要清空[登录名称]列表吗?");
  EXPECT_EQ(p.name->count(), 0);
  EXPECT_EQ(p.name->currentText(), "admin");  // the typed name stays
}

// Runs every LoginFormTest case once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, LoginFormTest, TILL_ENGINES);

// Runs without DbTest. The test builds its own data module and lists a single server account set
// that points at a local TCP listener which accepts connections and never answers, with TimeOut 2.
TEST(LoginFormServer, PercentShownWhileASilentServerTimesOut) {
  test::AppStateScope scope;
  TFormDM dm;
  // FormDM is a global pointer, while dm lives on this stack frame, so it is set back to nullptr
  // at the end.
  FormDM = &dm;
  ui::ScopedRecordingMessages msgs;
  QString err;
  ASSERT_TRUE(dm.openLocalFile(&err));
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  dm.ZTConnection.exec("insert into GG_ZT(XH, MC, DBType, DBName2, ServerName, UserID, TimeOut, \"Default\", ZTType) "
                       "values(1, '远程账套', 1, 'shop', ?, 'till', 2, 1, 1)",
                       {QStringLiteral("127.0.0.1,%1").arg(silent.serverPort())});
  {
    TFormLogin form;
    LoginFormParts p(form);
    showLoginForm(form);
    QStringList shown;
    // Records the label text at each progress signal, so the whole sequence can be compared
    // afterwards.
    QObject::connect(&form.session(), &admin::LoginSession::progress, [&] { shown << p.msg->text(); });
    QTest::mouseClick(p.login, Qt::LeftButton);
    // The connect runs asynchronously: the click returns at once and only the login button is
    // disabled while it runs.
    EXPECT_FALSE(p.login->isEnabled());  // the form stays responsive, the button waits
    // With TimeOut 2 the label reads 50% after the first one-second tick (1 × 100 / 2).
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.msg->text() == "50%"; }, 5000)) << "never: p.msg->text() == '50%'";
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return (int(msgs.shown.size())) == (1); }, 5000)) << "int(msgs.shown.size()) never became 1";
    EXPECT_EQ(msgs.lastText(), "数据库连接失败！原因：连接服务器超时(2秒)");
    // A timeout ends at 100% like a finished connect; only the message tells the two apart.
    EXPECT_EQ(shown, QStringList({"0%", "50%", "100%"}));
    EXPECT_TRUE(p.login->isEnabled());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.session().connected());
  }
  // Closes the local file and clears the global FormDM before dm goes out of scope.
  dm.closeLocalFile();
  FormDM = nullptr;
}

}  // namespace
