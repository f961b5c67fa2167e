// The input dialog and the screen lock, offscreen, driven with real key events; Qt's own
// buttons in Chinese.

#include "core/AppState.h"
#include "core/ui/InputQueryForm.h"
#include "core/ui/LockScreenForm.h"
#include "core/ui/Messages.h"
#include "core/ui/QtTranslations.h"
#include "tests/support/ModalForms.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace till;
using till::test::AppStateScope;
using till::test::whenShown;

namespace {

TEST(QtTranslations, TheStandardButtonsAreChineseAndNoFilesAreNoError) {
  // The button text is read from a fresh box on each call, so it shows whichever translations are
  // installed at that moment.
  const auto yesText = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
  };
  // This is the baseline with none of this test's translations in place; the next two scopes are
  // compared against it.
  const QString plain = yesText();
  {
    QTemporaryDir empty;
    // An empty temporary directory holds no translation files, so nothing loads, no error is
    // raised, and the button keeps its baseline text.
    const ui::QtTranslations none(QLocale(QLocale::Chinese, QLocale::China), empty.path());
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(yesText(), plain);
  }
  {
    const ui::QtTranslations chinese;
    // The default constructor looks for Qt's installed files; without them there is nothing to
    // check, so the test is skipped rather than failed.
    if (!chinese.loaded()) GTEST_SKIP() << "Qt's translation files are not installed (qt6-translations-l10n)";
    EXPECT_TRUE(yesText().contains(u'是')) << yesText().toStdString();
  }
  EXPECT_EQ(yesText(), plain);  // gone with the object
}

TEST(InputQuery, EnterTakesTheTextEscKeepsIt) {
  // Mode 1 should show the edit as a password and mode 0 as plain text; key is the key that ends
  // the dialog, and result is what the caller's text holds afterwards.
  struct Case { int mode; const char* typed; int key; bool ok; const char* result; } cases[] = {
      {0, "95", Qt::Key_Return, true, "95"},
      {0, "95", Qt::Key_Escape, false, "100"},
      {1, "8888", Qt::Key_Enter, true, "8888"},
      {1, "8888", Qt::Key_Escape, false, "100"},
  };
  for (const Case& c : cases) {
    QString text = "100";
    // The callback is registered before InputQueryText is called, because its key clicks are what
    // end the dialog that call shows.
    whenShown<TFormInputQuery>([&c](TFormInputQuery* f) {
      EXPECT_EQ(f->windowTitle(), "整单折扣");
      EXPECT_EQ(f->Label1->text(), "请输入整单折扣：");
      EXPECT_EQ(f->Edit1->text(), "100");
      EXPECT_TRUE(f->Edit1->hasFocus());
      EXPECT_EQ(f->Edit1->echoMode(), c.mode == 1 ? QLineEdit::Password : QLineEdit::Normal);
      EXPECT_EQ(f->btOK->text(), "确定[&O]");
      EXPECT_EQ(f->btCanel->text(), "取消[&C]");
      EXPECT_TRUE(f->btCanel->isVisible());
      QTest::keyClicks(f->Edit1, c.typed);  // the preset text is selected: typing replaces it
      QTest::keyClick(f->Edit1, Qt::Key(c.key));
    });
    // Both Return and keypad Enter accept and write the typed text back; Escape returns false and
    // leaves the caller's "100" untouched.
    EXPECT_EQ(InputQueryText("整单折扣", "请输入整单折扣：", c.mode, text), c.ok) << c.mode << " " << c.key;
    EXPECT_EQ(text, c.result);
  }
}

TEST(InputQuery, WithoutCancelOnlyOkEnds) {
  QString text;
  whenShown<TFormInputQuery>([](TFormInputQuery* f) {
    EXPECT_FALSE(f->btCanel->isVisible());
    EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(f->btOK->nextInFocusChain(), f->Edit1);
    // The text is typed in two parts around the ignored Escape and close, so "287100" shows that
    // neither of them cleared or ended the edit.
    QTest::keyClicks(f->Edit1, "2871");
    QTest::keyClick(f->Edit1, Qt::Key_Escape);  // ignored
    f->close();                                  // ignored
    EXPECT_TRUE(f->isVisible());
    QTest::keyClicks(f->Edit1, "00");
    QTest::keyClick(f->btOK, Qt::Key_Space);
  });
  EXPECT_TRUE(InputQueryText("支付宝支付", "请输入付款码：", TFormInputQuery::NoCancel, text));
  EXPECT_EQ(text, "287100");
}

TEST(LockScreen, OnlyTheLoginPasswordUnlocks) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  app().login.LoginPassword = "Pw1";
  TFormLockScreen form;
  EXPECT_EQ(form.windowTitle(), "屏幕锁定");
  EXPECT_EQ(form.Label1->text(), "请输入当前操作员的[登录密码]以解除屏幕锁定!");
  EXPECT_EQ(form.Edit_Password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  // "pw1" differs from "Pw1" only in case, so it must be refused.
  QTest::keyClicks(form.Edit_Password, "pw1");  // the case counts
  QTest::keyClick(form.Edit_Password, Qt::Key_Return);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "密码错,请重新填写！");
  EXPECT_EQ(msgs.shown[0].title, "提示：");
  EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::Ok);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Edit_Password->text(), "pw1");  // nothing is cleared
  EXPECT_TRUE(form.Edit_Password->hasFocus());

  // Escape, close() and Alt+F4 are each tried; none may hide the form or raise a second message.
  QTest::keyClick(form.Edit_Password, Qt::Key_Escape);
  form.close();
  QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(msgs.shown.size(), 1u);

  // The refused text stays in the edit, so it is cleared first; otherwise "Pw1" would be appended
  // to "pw1".
  form.Edit_Password->clear();
  QTest::keyClicks(form.Edit_Password, "Pw1");
  QTest::keyClick(form.Edit_Password, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(msgs.shown.size(), 1u);
}

}  // namespace
