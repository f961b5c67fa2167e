// The SMS account dialog, offscreen, driven with real key and mouse events.

#include "core/AppState.h"
#include "core/SecretStore.h"
#include "core/text/StoredText.h"
#include "core/ui/Messages.h"
#include "members/notices/Notices.h"
#include "members/notices/SmsAccountForm.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestDb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace till;
using namespace till::members;
using till::test::AppStateScope;
using till::test::LoopbackHttpServer;

namespace {

// Runs `drive` on the dialog once it is shown and active.
void whenShown(std::function<void(TFormSendSMS_Option*)> drive) {
  // Queued with a zero delay so the lambda runs only after exec() has started the modal loop; the
  // dialog is then found as the active modal widget rather than through a pointer.
  QTimer::singleShot(0, [drive] {
    auto* form = qobject_cast<TFormSendSMS_Option*>(QApplication::activeModalWidget());
    // A missing dialog records a non-fatal failure and skips the drive instead of dereferencing
    // null.
    if (!form) {
      ADD_FAILURE() << "no settings dialog";
      return;
    }
    // Key clicks go to the focused widget, so the drive waits until the window is active before it
    // sends any.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    drive(form);
  });
}

// Re-read before each key step so the keys follow whichever widget the dialog moved focus to.
QWidget* smsFocused() { return QApplication::focusWidget(); }

void doubleClick(QListWidget* list, int row) {
  // The item rect is in viewport coordinates, which is why both clicks are sent to the viewport
  // and not to the list itself.
  const QRect r = list->visualItemRect(list->item(row));
  // The single click selects the row first; the double click at the same point then fires the
  // list's activation.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Both SetUp and TearDown reset the SMS module state, so an account or templates loaded by one
// test cannot leak into the next; the scope and message recorder are members, so they exist before
// SetUp runs.
class SmsOptionForm : public testing::Test {
 protected:
  void SetUp() override { ResetSmsState(); }
  void TearDown() override { ResetSmsState(); }
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
};

TEST_F(SmsOptionForm, OpensWithTheKeysAndWritesThemAllOnEsc) {
  IniFile& ini = *app().DefaultIni;
  ini.writeString("SMS", "UserId", "CORP01");
  // The password is stored in the old scrambled form with key 0; the dialog must show it as plain
  // text and re-save it sealed.
  ini.writeString("SMS", "Pwd", ScrambleText("old-secret", 0));  // written by an older version
  ini.writeInteger("SMS", "ProviderType", 1);
  ini.writeString("SMS", "Content2", "消费[消费金额]元");
  ini.writeInteger("SMS", "SendWay1", 2);

  TFormSendSMS_Option form;
  EXPECT_EQ(form.windowTitle(), "短信帐户设置");
  EXPECT_EQ(form.Edit_UserId->text(), "CORP01");
  EXPECT_EQ(form.Edit_Pwd->text(), "old-secret");
  EXPECT_EQ(form.Edit_Pwd->echoMode(), QLineEdit::Password);
  // ProviderType 1 selects the second provider button.
  EXPECT_EQ(form.ProviderGroup->checkedButton()->text(), "B类");
  // Content1 was never written, so the box falls back to the default top-up template.
  EXPECT_EQ(form.Memo_Content1->toPlainText(), DefaultTopUpTemplate());  // empty: the default text
  EXPECT_EQ(form.Memo_Content2->toPlainText(), "消费[消费金额]元");
  EXPECT_EQ(form.SendWay1Group->checkedButton()->text(), "确认后发送");
  EXPECT_EQ(form.SendWay2Group->checkedButton()->text(), "从不发送");
  ASSERT_EQ(form.List_Placeholders->count(), 13);
  EXPECT_TRUE(form.Memo_Notes->isReadOnly());
  for (const char* section : {"一、短信发送前的准备工作", "二、允许发送的短信内容", "三、违约责任", "【您公司的简称】"})
    EXPECT_TRUE(form.Memo_Notes->toPlainText().contains(QString::fromUtf8(section))) << section;

  whenShown([](TFormSendSMS_Option* f) {
    f->Edit_UserId->setFocus();
    QTest::keyClick(smsFocused(), Qt::Key_End);
    QTest::keyClicks(smsFocused(), "9");
    QTest::keyClick(smsFocused(), Qt::Key_Return);  // Enter moves on
    EXPECT_EQ(smsFocused(), f->Edit_UserName);
    QTest::keyClicks(smsFocused(), "shop");
    QTest::keyClick(smsFocused(), Qt::Key_Return);
    EXPECT_EQ(smsFocused(), f->Edit_Pwd);
    // Ctrl+A selects the loaded password so the typed text replaces it instead of appending.
    QTest::keyClick(smsFocused(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(smsFocused(), "new&pass");

    // Without the focus in a template box, a placeholder goes into the top-up template.
    f->Memo_Content1->setPlainText("  A");
    f->Memo_Content1->moveCursor(QTextCursor::End);
    // Row 0 supplies "[会员姓名]", inserted at Content1's caret at the end: "  A" becomes "  A[会员姓名]".
    doubleClick(f->List_Placeholders, 0);
    EXPECT_EQ(f->Memo_Content1->toPlainText(), "  A[会员姓名]");
    // Then into the box that had the focus last, at its caret.
    f->Memo_Content2->setFocus();
    f->Memo_Content2->moveCursor(QTextCursor::Start);
    QTest::keyClicks(f->Memo_Content2, "X");
    // Row 7 supplies "[消费金额]", inserted after the "X" just typed at the start of Content2.
    doubleClick(f->List_Placeholders, 7);
    EXPECT_EQ(f->Memo_Content2->toPlainText(), "X[消费金额]消费[消费金额]元");
    // SendWay2Group button 1 is saved as SendWay2 = 1, and provider button 0 as ProviderType 0.
    f->SendWay2Group->button(1)->click();
    f->ProviderGroup->button(0)->click();
    // Escape closes the dialog, and the checks below show that everything is saved on the way out.
    QTest::keyClick(smsFocused(), Qt::Key_Escape);
  });
  form.exec();

  // End followed by "9" appends to the loaded "CORP01".
  EXPECT_EQ(ini.readString("SMS", "UserId"), "CORP019");
  EXPECT_EQ(ini.readString("SMS", "UserName"), "shop");
  const QString pwd = ini.readString("SMS", "Pwd");
  // The stored value is sealed rather than plain, yet ReadSmsOptions below still recovers
  // "new&pass".
  EXPECT_TRUE(SecretStore::isProtected(pwd));
  EXPECT_FALSE(pwd.contains("pass"));
  EXPECT_EQ(ini.readInteger("SMS", "ProviderType", -1), 0);
  // The two leading spaces are trimmed when the template is saved.
  EXPECT_EQ(ini.readString("SMS", "Content1"), "A[会员姓名]");  // trimmed
  EXPECT_EQ(ini.readString("SMS", "Content2"), "X[消费金额]消费[消费金额]元");
  EXPECT_EQ(ini.readInteger("SMS", "SendWay1", -1), 2);
  EXPECT_EQ(ini.readInteger("SMS", "SendWay2", -1), 1);
  EXPECT_EQ(ReadSmsOptions().Password, "new&pass");
  EXPECT_TRUE(msgs.texts().isEmpty());
}

TEST_F(SmsOptionForm, TheExitButtonWritesToo) {
  TFormSendSMS_Option form;
  whenShown([](TFormSendSMS_Option* f) {
    QTest::keyClicks(f->Edit_UserId, "ID7");
    // Alt+E reaches the exit button through its mnemonic and saves the form the same way Escape
    // does.
    QTest::keyClick(f, Qt::Key_E, Qt::AltModifier);
  });
  form.exec();
  EXPECT_EQ(app().DefaultIni->readString("SMS", "UserId"), "ID7");
  EXPECT_EQ(app().DefaultIni->readString("SMS", "Pwd"), "");  // no password: nothing sealed
  EXPECT_EQ(app().DefaultIni->readString("SMS", "Content2"), DefaultConsumeTemplate());
}

// A sale SMS without an account opens the dialog; the account typed there sends it, the
// templates and modes loaded before stay in force.
TEST_F(SmsOptionForm, TheAccountTypedInTheDialogSendsTheNotice) {
  // The loopback gateway answers every request with status 200 and body "1", which the sender
  // counts as a success.
  LoopbackHttpServer gw([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, "1", 0}; });
  IniFile& ini = *app().DefaultIni;
  ini.writeString("SMS", "ProviderUrlA", gw.baseUrl());
  ini.writeString("SMS", "Content2", "消费[消费金额]元");
  ini.writeInteger("SMS", "SendWay2", 1);
  // Queued before SendConsumeSms, because that call opens the dialog modally when no account is
  // stored.
  whenShown([](TFormSendSMS_Option* f) {
    QTest::keyClicks(f->Edit_UserId, "CORP01");
    QTest::keyClicks(f->Edit_UserName, "shop");
    QTest::keyClicks(f->Edit_Pwd, "pw");
    f->Memo_Content2->setPlainText("changed");  // saved, but this run keeps the template it loaded
    QTest::keyClick(f, Qt::Key_Escape);
  });
  NoticeMember m;
  m.BM = "HY1";
  m.SJ = "17700001111";
  // The amount 12.5 fills the "[消费金额]" placeholder of the loaded Content2 template before that
  // template is encoded into CONTENT.
  EXPECT_TRUE(SendConsumeSms(m, "", 0, 12.5));
  ASSERT_EQ(gw.requests().size(), 1);
  const QString target = gw.requests()[0];
  EXPECT_TRUE(target.contains("CORPID=CORP01&USERNAME=shop&PASSWORD=pw&CONTENT=%CF%FB%B7%D112.5%D4%AA&MOBILE=17700001111"))
      << target.toStdString();
  EXPECT_EQ(msgs.texts(), QStringList{"恭喜你第1次成功发送1条短信！"});
  // The edited template reaches the ini file, but the in-memory state keeps the template loaded
  // before the dialog opened.
  EXPECT_EQ(ini.readString("SMS", "Content2"), "changed");
  EXPECT_EQ(smsState().Content2, "消费[消费金额]元");
}

// The gateways' addresses and the time-out are set in the dialog, and "测试" sends one text to
// the number typed beside it, through the gateway on screen.
TEST_F(SmsOptionForm, TheGatewaysAreSetHereAndTheTestTextReachesTheGateway) {
  // This gateway answers with body "100", which the test path also reports as a success.
  LoopbackHttpServer gw([](const QString&, const QByteArray&) { return LoopbackHttpServer::Reply{200, "100", 0}; });
  app().login.CompanyFullName = "演示通讯器材有限公司";
  TFormSendSMS_Option form;
  EXPECT_EQ(form.Edit_UrlA->text(), "");  // no made-up address: the shop's provider gives it
  // The time-out defaults to 10000 ms when nothing is stored.
  EXPECT_EQ(form.Edit_Timeout->text(), "10000");
  const QString base = gw.baseUrl();
  whenShown([&base](TFormSendSMS_Option* f) {
    QTest::keyClicks(f->Edit_UserId, "CORP01");
    QTest::keyClicks(f->Edit_Pwd, "pw");
    // Provider button 1 routes the test text to UrlB, the loopback server; UrlA is saved but not
    // contacted.
    f->ProviderGroup->button(1)->click();
    QTest::keyClicks(f->Edit_UrlA, "http://127.0.0.1:9/a");
    QTest::keyClicks(f->Edit_UrlB, base);
    // Selecting everything first makes "3000" replace the default instead of appending to it.
    f->Edit_Timeout->selectAll();
    QTest::keyClicks(f->Edit_Timeout, "3000");
    // Five digits fail the 11-digit check, so a message is shown and no request is sent.
    QTest::keyClicks(f->Edit_TestMobile, "12345");  // not a mobile number: refused before sending
    QTest::mouseClick(f->btTest, Qt::LeftButton);
    f->Edit_TestMobile->clear();
    QTest::keyClicks(f->Edit_TestMobile, "13912345678");
    QTest::mouseClick(f->btTest, Qt::LeftButton);
    QTest::keyClick(f, Qt::Key_Escape);
  });
  form.exec();
  ASSERT_EQ(gw.requests().size(), 1);
  const QString target = gw.requests()[0];
  // The second gateway takes the password as an MD5 hex digest, not as plain text.
  EXPECT_TRUE(target.startsWith("/tx/?uid=CORP01&pwd=" + MD5Hex("pw") + "&content=")) << target.toStdString();
  EXPECT_TRUE(target.endsWith("&mobile=13912345678")) << target.toStdString();
  // The refusal message comes first, then the success message from the single request that was
  // sent.
  EXPECT_EQ(msgs.texts(), (QStringList{"请填写正确的测试手机号码(11位)！", "恭喜你第1次成功发送1条短信！"}));
  const IniFile& ini = *app().DefaultIni;
  EXPECT_EQ(ini.readString("SMS", "ProviderUrlA"), "http://127.0.0.1:9/a");
  EXPECT_EQ(ini.readString("SMS", "ProviderUrlB"), base);
  EXPECT_EQ(ini.readInteger("SMS", "RequestTimeoutMs", 0), 3000);
  EXPECT_TRUE(SecretStore::isProtected(ini.readString("SMS", "Pwd")));
  // The saved time-out is also what the notice sender uses from now on.
  EXPECT_EQ(NoticeTimeoutMs(), 3000);
}

}  // namespace
