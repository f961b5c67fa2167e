// The receipt-format editor offscreen, driven with real key events: load a file, edit the port,
// the blank lines, the cut and the areas, save, and load the saved file again.

#include "core/AppState.h"
#include "core/IniFile.h"
#include "core/print/ReceiptFormat.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/text/Gbk.h"
#include "core/ui/Messages.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace till;
using till::test::AppStateScope;

namespace {

// ASSERT_TRUE inside this void helper only returns from the helper, so the calling test keeps
// running after a failed write. The failure message names the path.
void writeFormatBytes(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(till::test::writeFileBytes(path, bytes)) << path.toStdString();
}

QByteArray readBytes(const QString& path) { return till::test::readFileBytes(path); }

// Types the text as key presses that carry it (any script, not only Latin-1).
void typeText(QWidget* w, const QString& text) {
  // Each QChar becomes one press and one release with Key_unknown and the character as the event
  // text, so the widget inserts the text and not a key code.
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Runs `drive` once the modal form is shown and active.
void whenShown(std::function<void(TFormSetupXPFormat*)> drive) {
  // singleShot(0) queues the lambda until an event loop runs, which is the loop inside exec(). So
  // whenShown must be called before exec(). The lambda keeps its own copy of drive because it runs
  // after this function returns.
  QTimer::singleShot(0, [drive] {
    // The dialog that exec() opened is the active modal widget. If it is missing or of another
    // type, the test records a failure and drives nothing.
    auto* form = qobject_cast<TFormSetupXPFormat*>(QApplication::activeModalWidget());
    if (!form) {
      ADD_FAILURE() << "no modal dialog";
      return;
    }
    // Waiting for activation lets focus and the key events that follow reach the form's children.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    drive(form);
  });
}

class ReceiptFormatFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // dir is a fresh temporary directory for each test, so every test starts from this file. The
    // file name is non-ASCII.
    path = dir.path() + "/销售小票.xpf";
    writeFormatBytes(path, toGbk("[Public]\r\nXPPort=LPT2\r\nKH_BT=1\r\nQZ_Auto=0\r\nXPPrinter=Kitchen\r\n"
                           "[Title]\r\nCount=2\r\nT0=\"   星辰手机店\"\r\nT1=单号:[id]\r\n"
                           "[Data]\r\nCount=1\r\nD0=[spmc,16][je,8]\r\n"));
  }

  AppStateScope scope;
  // msgs records each message as text and title in shown, which lets the tests count and compare
  // messages.
  ui::ScopedRecordingMessages msgs;
  QTemporaryDir dir;
  QString path;
};

TEST_F(ReceiptFormatFormTest, LoadEditSaveAndLoadAgain) {
  // CreateForFile fills the controls from the file before the dialog is shown, so the checks below
  // see the loaded state.
  std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(nullptr, path));
  EXPECT_EQ(form->windowTitle(), "小票打印格式设计 - " + path);
  EXPECT_EQ(form->ComboBox_Port->currentText(), "LPT2");
  EXPECT_EQ(form->Edit_KH_BT->text(), "1");
  EXPECT_EQ(form->Edit_KH_BW->text(), "0");  // missing: "0"
  EXPECT_FALSE(form->CheckBox_QZ_Auto->isChecked());
  EXPECT_EQ(form->Memo_Title->toPlainText(), "   星辰手机店\n单号:[id]");
  EXPECT_EQ(form->Memo_Data->toPlainText(), "[spmc,16][je,8]");
  EXPECT_EQ(form->Memo_Footer->toPlainText(), "");
  EXPECT_EQ(form->btSave->text(), "保存[&S]");
  EXPECT_EQ(form->btExit->text(), "退出[&E]");
  EXPECT_TRUE(form->Memo_Help->isReadOnly());
  EXPECT_TRUE(form->Memo_Help->toPlainText().contains("二、打印变量"));
  EXPECT_TRUE(form->Memo_Help->toPlainText().contains("商品名称：[spmc]"));
  EXPECT_FALSE(form->Memo_Help->toPlainText().contains("[bmmc]"));  // no help name

  whenShown([this](TFormSetupXPFormat* f) {
    // The port box first: choose "驱动" with the keyboard, then Tab on through the boxes.
    f->ComboBox_Port->setFocus();
    // Selecting all makes the typed text replace "LPT2" in the combo's line edit instead of adding
    // to it.
    f->ComboBox_Port->lineEdit()->selectAll();
    typeText(f->ComboBox_Port, "驱动");
    // The focus checks that follow pin the Tab order: port, KH_BT, KH_BW, QZ_Auto, Title, Data,
    // Footer.
    QTest::keyClick(f->ComboBox_Port, Qt::Key_Tab);
    EXPECT_TRUE(f->Edit_KH_BT->hasFocus());
    f->Edit_KH_BT->selectAll();
    QTest::keyClicks(f->Edit_KH_BT, "2");
    QTest::keyClick(f->Edit_KH_BT, Qt::Key_Tab);
    f->Edit_KH_BW->selectAll();
    QTest::keyClicks(f->Edit_KH_BW, "3");
    QTest::keyClick(f->Edit_KH_BW, Qt::Key_Tab);
    EXPECT_TRUE(f->CheckBox_QZ_Auto->hasFocus());
    // Space turns QZ_Auto from unchecked to checked, which saved.QZ_Auto reads back as true.
    QTest::keyClick(f->CheckBox_QZ_Auto, Qt::Key_Space);
    QTest::keyClick(f->CheckBox_QZ_Auto, Qt::Key_Tab);
    // The head: a new line at the end, an empty line between (Enter stays in the area).
    EXPECT_TRUE(f->Memo_Title->hasFocus());
    // Ctrl+End puts the caret after "单号:[id]", so the new lines are added at the end.
    QTest::keyClick(f->Memo_Title, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(f->Memo_Title, Qt::Key_Return);
    // The first Return ends line two and the second leaves line three empty. The title then has
    // four lines: T2 is empty and T3 holds the date line.
    QTest::keyClick(f->Memo_Title, Qt::Key_Return);
    typeText(f->Memo_Title, "日期:[rq]");
    // Tab moves focus out of the memo and inserts no tab character, as the next focus check shows.
    // The Data area is passed through unchanged.
    QTest::keyClick(f->Memo_Title, Qt::Key_Tab);
    EXPECT_TRUE(f->Memo_Data->hasFocus());
    QTest::keyClick(f->Memo_Data, Qt::Key_Tab);
    EXPECT_TRUE(f->Memo_Footer->hasFocus());
    typeText(f->Memo_Footer, "合计:[zhj,10]");
    QTest::keyClick(f->Memo_Footer, Qt::Key_Return);
    typeText(f->Memo_Footer, "  谢谢惠顾  ");
    QTest::keyClick(f->Memo_Footer, Qt::Key_S, Qt::AltModifier);  // 保存[&S]
    // A mnemonic clicks its button a moment later, as a pressed button shows.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !msgs.shown.empty(); }, 3000));
    // Saving leaves the dialog open. Only the Escape below closes it.
    EXPECT_TRUE(f->isVisible());
    QTest::keyClick(f->Memo_Footer, Qt::Key_Escape);
  });
  // Escape makes exec() return Rejected, even though the file was already saved.
  EXPECT_EQ(form->exec(), QDialog::Rejected);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "保存成功！");
  EXPECT_EQ(msgs.shown[0].title, "提示：");

  // The raw bytes must hold the new fourth title line, index 3, encoded with toGbk.
  const QByteArray bytes = readBytes(path);
  EXPECT_TRUE(bytes.contains(toGbk("T3=日期:[rq]\r\n"))) << bytes.toStdString();  // GBK, as the shop's programs read it
  IniFile file(path);
  const ReceiptFormat saved = ReceiptFormat::read(file);
  EXPECT_EQ(saved.XPPort, "驱动");
  EXPECT_EQ(saved.KH_BT, "2");
  EXPECT_EQ(saved.KH_BW, "3");
  EXPECT_TRUE(saved.QZ_Auto);
  // XPPrinter was "Kitchen" in the loaded file. The test expects it to read back empty after the
  // form saves.
  EXPECT_EQ(saved.XPPrinter, "");
  EXPECT_EQ(saved.Title, (QStringList{"   星辰手机店", "单号:[id]", "", "日期:[rq]"}));
  EXPECT_EQ(saved.Data, QStringList{"[spmc,16][je,8]"});
  EXPECT_EQ(saved.Footer, (QStringList{"合计:[zhj,10]", "  谢谢惠顾  "}));

  // Loaded again, the dialog shows what was saved.
  std::unique_ptr<TFormSetupXPFormat> again(TFormSetupXPFormat::CreateForFile(nullptr, path));
  EXPECT_EQ(again->ComboBox_Port->currentText(), "驱动");
  EXPECT_EQ(again->Edit_KH_BT->text(), "2");
  EXPECT_EQ(again->Edit_KH_BW->text(), "3");
  EXPECT_TRUE(again->CheckBox_QZ_Auto->isChecked());
  // areaLines splits the memo text into lines so it can be compared with the lists that were read
  // back.
  EXPECT_EQ(areaLines(again->Memo_Title->toPlainText()), saved.Title);
  EXPECT_EQ(areaLines(again->Memo_Footer->toPlainText()), saved.Footer);
}

TEST_F(ReceiptFormatFormTest, ExitClosesWithoutSaving) {
  // The bytes from before show that Exit writes nothing.
  const QByteArray before = readBytes(path);
  std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(nullptr, path));
  whenShown([](TFormSetupXPFormat* f) {
    QTest::keyClicks(f->Memo_Title, "changed");
    // The test then expects no message and unchanged bytes, so Exit neither saves nor asks.
    QTest::keyClick(f->Memo_Title, Qt::Key_E, Qt::AltModifier);  // 退出[&E]
  });
  form->exec();
  EXPECT_TRUE(msgs.shown.empty());
  EXPECT_EQ(readBytes(path), before);
}

TEST_F(ReceiptFormatFormTest, AFileThatCannotBeWrittenSaysSo) {
  // The parent folder does not exist. Loading gives defaults, and saving must fail.
  const QString bad = dir.path() + "/no-such-folder/x.xpf";
  std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(nullptr, bad));
  EXPECT_EQ(form->ComboBox_Port->currentText(), "LPT1");  // defaults of a missing file
  EXPECT_EQ(form->Edit_KH_BT->text(), "0");
  whenShown([](TFormSetupXPFormat* f) {
    QTest::keyClicks(f->Memo_Title, "x");
    // Space on the focused Save button clicks it, and Escape then closes the dialog.
    QTest::keyClick(f->btSave, Qt::Key_Space);
    QTest::keyClick(f->btSave, Qt::Key_Escape);
  });
  form->exec();
  ASSERT_EQ(msgs.shown.size(), 1u);
  // Only the prefix is fixed. The reason after it comes from the failed write.
  EXPECT_TRUE(msgs.shown[0].text.startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
}

// A file no receipt format can be is neither read nor written over; an area of thirty million
// lines loads its first ones with the reason; letters, a minus or a huge number typed into the
// blank-line boxes are refused when saving.
TEST_F(ReceiptFormatFormTest, WhatNoPrinterTakesIsRefused) {
  const QString huge = dir.path() + "/huge.xpf";
  // The T0 value alone is kMaxReceiptFormatBytes long, so with the section header and keys the
  // file is over the limit.
  writeFormatBytes(huge, "[Title]\r\nCount=1\r\nT0=" + QByteArray(kMaxReceiptFormatBytes, 'x') + "\r\n");
  {
    std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(nullptr, huge));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, "小票打印格式文件太大(最多256KB)");
    EXPECT_EQ(form->Memo_Title->toPlainText(), "");
    // With nothing loaded and Save disabled, the oversized file cannot be overwritten from this
    // form.
    EXPECT_FALSE(form->btSave->isEnabled());
  }

  msgs.clear();
  // Count claims 30000000 lines but only D0 and D1 exist. Loading caps the area at
  // kMaxReceiptAreaLines and keeps those two lines first.
  writeFormatBytes(path, "[Data]\r\nCount=30000000\r\nD0=[spmc]\r\nD1=[je]\r\n");
  std::unique_ptr<TFormSetupXPFormat> form(TFormSetupXPFormat::CreateForFile(nullptr, path));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "表体区行数超出范围(最多200行)：30000000");
  EXPECT_EQ(areaLines(form->Memo_Data->toPlainText()).size(), kMaxReceiptAreaLines);
  EXPECT_EQ(areaLines(form->Memo_Data->toPlainText()).mid(0, 2), QStringList({"[spmc]", "[je]"}));

  // These are the bytes a refused save must leave untouched.
  const QByteArray before = readBytes(path);
  // blanksBefore goes into KH_BT and blanksAfter into KH_BW. An empty reason means the save must
  // succeed.
  struct Case {
    const char* blanksBefore;
    const char* blanksAfter;
    QString reason;
  } cases[] = {
      {"abc", "0", "表头空行必须是0～100的整数"},
      {"0", "-1", "表尾空行超出范围(0～100)：-1"},
      {"2147483648", "0", "表头空行超出范围(0～100)：2147483648"},
      {"100", "100", {}},
  };
  // Data is reset to one line before the cases run.
  form->Memo_Data->setPlainText("[spmc]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blanksBefore);
    msgs.clear();
    // c is captured by reference. It outlives the lambda because exec() below runs the lambda
    // before the loop moves on.
    whenShown([&c](TFormSetupXPFormat* f) {
      f->Edit_KH_BT->selectAll();
      QTest::keyClicks(f->Edit_KH_BT, c.blanksBefore);
      f->Edit_KH_BW->selectAll();
      QTest::keyClicks(f->Edit_KH_BW, c.blanksAfter);
      QTest::keyClick(f->btSave, Qt::Key_Space);
      QTest::keyClick(f->btSave, Qt::Key_Escape);
    });
    form->exec();
    ASSERT_EQ(msgs.shown.size(), 1u);
    if (c.reason.isEmpty()) {
      EXPECT_EQ(msgs.shown[0].text, "保存成功！");
    } else {
      EXPECT_EQ(msgs.shown[0].text, "保存失败！原因：" + c.reason);
      // Each refused save must leave the file the same, byte for byte.
      EXPECT_EQ(readBytes(path), before);
    }
  }
}

}  // namespace
