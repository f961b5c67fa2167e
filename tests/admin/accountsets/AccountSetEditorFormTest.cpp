// The account-set editor offscreen under real key events: a new account set typed into the list,
// its file named, the demo database created from the keyboard, the type switched to a server with
// the page following, Ctrl+/, Esc posting the row, Ctrl+Delete, the browse dialog, and the login's
// "账套[&A]" opening the editor.

#include "admin/login/AccountSetSwitchForm.h"
#include "admin/login/LoginForm.h"
#include "admin/accountsets/AccountSetEditorForm.h"
#include "core/AppPaths.h"
#include "core/FormLinks.h"
#include "core/ui/DataGrid.h"
#include "tests/admin/accountsets/AccountSetFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace till;
using admin::TFormZT_Setup;

namespace {

QWidget* focusedBox() { return QApplication::focusWidget(); }

void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focusedBox(), Qt::Key(k), m); }

void type(const char* text) {
  for (const char* c = text; *c; ++c) QTest::keyClick(focusedBox(), *c);
}

void showAccountSetForm(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

class ZTSetupFormTest : public test::AccountSetTest {};

TEST_P(ZTSetupFormTest, KeyboardMakesAnAccountSetAndItsDemoDatabase) {
  TFormZT_Setup form;
  showAccountSetForm(form);
  EXPECT_EQ(form.windowTitle(), "账套管理");
  auto* pages = form.findChild<QTabWidget*>("PageControl1");
  auto* fileEdit = form.findChild<QLineEdit*>("Edit_DBName1");
  auto* demo = form.findChild<QPushButton*>("btCreateDemo");
  auto* maintain = form.findChild<QPushButton*>("btMaintain");
  QWidget* filePage = form.findChild<QWidget*>("TabSheet_Access");
  QWidget* serverPage = form.findChild<QWidget*>("TabSheet_SQL");
  ASSERT_TRUE(pages && fileEdit && demo && maintain && filePage && serverPage);
  // An empty list shows the file page.
  EXPECT_TRUE(pages->isTabVisible(0));
  EXPECT_FALSE(pages->isTabVisible(1));
  EXPECT_EQ(pages->tabText(0), "请配置[]数据库");
  EXPECT_EQ(form.findChild<QLabel*>("Label_Path")->text(), "系统默认的数据库存放位置是 " + appPath() + "DATA");

  // Insert in the list adds an account set; its name is typed into the cell.
  ui::DataGrid* grid = form.grid();
  grid->view()->setFocus();
  key(Qt::Key_Insert);
  ASSERT_EQ(form.logic().rows().rowCount(), 1);
  EXPECT_EQ(grid->currentColumn(), 1);
  type("keyshop");
  key(Qt::Key_Return);
  EXPECT_EQ(form.logic().field("MC").toString(), "keyshop");
  EXPECT_EQ(pages->tabText(0), "请配置[keyshop]数据库");
  EXPECT_EQ(fileEdit->text(), "MyDB" + QDate::currentDate().toString("yyyyMMdd") + ".db");

  // The file's name, then the demo database from the keyboard.
  fileEdit->setFocus();
  fileEdit->selectAll();
  type("keyshop");
  key(Qt::Key_Return);  // Enter moves on
  EXPECT_NE(focusedBox(), fileEdit);
  EXPECT_EQ(form.logic().field("DBName1").toString(), "keyshop");
  ASSERT_TRUE(filePage->isAncestorOf(demo));
  demo->setFocus();
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }, 20000));
  EXPECT_EQ(msgs.lastText(), "创建演示数据库成功！");
  ASSERT_TRUE(QFile::exists(dataDir() + "keyshop.db"));
  EXPECT_GT(FormDM->MainConnection.scalar("select count(*) from BM_SP").toInt(), 0);

  // The server tick of "数据库类型" switches the page and the maintenance button.
  grid->view()->setFocus();
  grid->setCurrentCell(0, 4);
  key(Qt::Key_Space);
  EXPECT_EQ(form.logic().field("DBType").toInt(), 1);
  EXPECT_FALSE(pages->isTabVisible(0));
  EXPECT_TRUE(pages->isTabVisible(1));
  EXPECT_EQ(pages->tabText(1), "请配置[keyshop]数据库");
  EXPECT_EQ(maintain->text(), "清除数据库日志");
  EXPECT_TRUE(serverPage->isAncestorOf(demo));
  EXPECT_EQ(form.findChild<QLineEdit*>("Edit_UserPass")->echoMode(), QLineEdit::Password);

  // Ctrl+/ shows the server's address.
  msgs.clear();
  key(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(msgs.texts(), QStringList({"您的服务器IP:127.0.0.1"}));

  // Esc closes and the row is kept.
  key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  const db::Rows r = zt().query("select * from GG_ZT");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r.text(0, "MC"), "keyshop");
  EXPECT_EQ(r.integer(0, "DBType"), 1);
  EXPECT_EQ(r.text(0, "DBName1"), "keyshop");
}

TEST_P(ZTSetupFormTest, CtrlDeleteRemovesTheRowAndBrowseFillsTheFile) {
  {
    admin::ZTSetup s;
    ASSERT_TRUE(s.open());
    for (const char* n : {"A", "B"}) {
      s.appendRow();
      s.setField("MC", QString::fromLatin1(n));
    }
  }
  TFormZT_Setup form;
  showAccountSetForm(form);
  ASSERT_EQ(form.logic().rows().rowCount(), 2);
  form.grid()->view()->setFocus();
  form.grid()->setCurrentCell(0, 1);
  key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(msgs.shown.empty());
  ASSERT_EQ(form.logic().rows().rowCount(), 1);
  EXPECT_EQ(zt().scalar("select MC from GG_ZT where XH=1").toString(), "B");
  EXPECT_EQ(zt().scalar("select count(*) from GG_ZT").toInt(), 1);

  msgs.files = {appPath() + "elsewhere/mine.db"};
  form.findChild<QPushButton*>("btBrowse")->click();
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  EXPECT_EQ(msgs.fileDialogs[0].title, "选择数据库");
  EXPECT_EQ(msgs.fileDialogs[0].directory, dataDir());
  EXPECT_EQ(msgs.fileDialogs[0].defaultSuffix, "db");
  EXPECT_EQ(form.findChild<QLineEdit*>("Edit_DBName1")->text(), appPath() + "elsewhere/mine.db");
  // A file outside the data root, or the local file, is said at once and not taken.
  for (const QString& file : {QString("/srv/till/shop.db"), dataDir() + "zt.db"}) {
    msgs.clear();
    msgs.files = {file};
    form.findChild<QPushButton*>("btBrowse")->click();
    ASSERT_EQ(msgs.shown.size(), 1u) << file.toStdString();
    EXPECT_TRUE(msgs.lastText().startsWith("数据库文件[" + file + "]")) << msgs.lastText().toStdString();
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit_DBName1")->text(), appPath() + "elsewhere/mine.db");
  }
  form.reject();
  EXPECT_EQ(zt().scalar("select DBName1 from GG_ZT").toString(), appPath() + "elsewhere/mine.db");
}

// In the editor that opens next: a new default account set, then Esc.
void addDefaultSetInTheEditor(const QString& name) {
  QTimer::singleShot(0, [name] {
    auto* editor = qobject_cast<TFormZT_Setup*>(QApplication::activeModalWidget());
    if (!editor) return;
    editor->logic().appendRow();
    editor->logic().setField("MC", name);
    editor->logic().setField("Default", 1);
    QTest::keyClick(editor, Qt::Key_Escape);
  });
}

TEST_P(ZTSetupFormTest, TheLoginAndTheSwitchOpenTheEditorAndReloadTheirLists) {
  formLinks().accountSetEditor = [](QWidget* owner) { admin::ShowZT_Setup(owner); };
  FormDM->closeLocalFile();  // the login and the switch open it themselves
  {
    admin::TFormLogin login;
    showAccountSetForm(login);
    auto* sets = login.findChild<QComboBox*>("ComboBox_ZT");
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->count(), 0);
    addDefaultSetInTheEditor("新店");
    login.findChild<QPushButton*>("btAccount")->click();
    ASSERT_EQ(sets->count(), 1);
    EXPECT_EQ(sets->currentText(), "新店");
    login.reject();
  }
  {
    admin::TFormChangeZT change;
    showAccountSetForm(change);
    auto* sets = change.findChild<QComboBox*>("ComboBox_ZT");
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->count(), 1);
    addDefaultSetInTheEditor("二店");
    change.findChild<QPushButton*>("btAccount")->click();
    ASSERT_EQ(sets->count(), 2);
    EXPECT_EQ(sets->currentText(), "二店");
    change.reject();
  }
  formLinks().accountSetEditor = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Local, ZTSetupFormTest, testing::Values(db::Engine::SQLite), test::engineName);

}  // namespace
