// The print-format chooser offscreen on both engines, driven with real key events: an operator
// browses a file of his own, ticks the preview and sets lines per page, and the choice is in
// PrintFormat.ini when the chooser closes; the administrator names a file and closing uploads it
// into GG_PZ for every till; "设计" opens the editor of the file's kind or says why it cannot.

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/PrintFormats.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/print/ReportDesignForm.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace till;
using till::test::DbTest;

namespace {

const QString kSales = QStringLiteral("前台销售单");

void putFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(till::test::writeFileMakingFolders(path, bytes)) << path.toStdString();
}

// Replaces a line edit's text by typing it.
void retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Waits for a modal dialog of type T to appear, hands it to `check` and closes it.
template <typename T>
bool closeNextModal(std::function<void(T*)> check) {
  bool seen = false;
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, check, &seen] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      seen = true;
      check(dialog);
      dialog->reject();
    }
  });
  timer->start();
  const bool ok = QTest::qWaitFor([&seen] { return seen; }, 5000);
  if (!ok) delete timer;
  return ok;
}

class PrintFormatFormTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    custom = appPath() + "PrintFormatDJ/自定义打印格式/" + kSales + "/";
    dflt = appPath() + "PrintFormatDJ/" + kSales + "/";
  }

  std::unique_ptr<TFormPrintFormat_ALL> open(const QString& kind) {
    std::unique_ptr<TFormPrintFormat_ALL> form(TFormPrintFormat_ALL::CreateForFormat(nullptr, "DJ", kind));
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }

  QString custom, dflt;
};

TEST_P(PrintFormatFormTest, AnOperatorChoosesAFileOfHisOwn) {
  db().exec("update BM_YG set PrintFormatDJ='1' where BM='0002'");
  app().login.StaffCode = "0002";
  app().login.LoginName = "li";
  QTemporaryDir elsewhere;
  const QString chosen = elsewhere.filePath("my ticket.xpf");
  putFile(chosen, "[Public]\r\nXPPort=LPT1\r\n");
  msgs.files.push_back(chosen);

  auto form = open("XSD_POS");
  EXPECT_EQ(form->windowTitle(), "<<前台销售单>>打印格式设置 ( 自定义打印格式 )");
  EXPECT_EQ(form->Label_Root->text(), QDir::toNativeSeparators(custom));
  EXPECT_EQ(form->Edit_FileName->text(), "XSD_POS.rtpl");  // the row's
  EXPECT_TRUE(form->Edit_AllRows->isVisible());
  EXPECT_TRUE(form->Edit_AllCopies->isVisible());
  EXPECT_EQ(form->Edit_AllRows->text(), "7");
  EXPECT_EQ(form->Edit_AllCopies->text(), "1");

  QTest::keyClick(form->Edit_FileName, Qt::Key_B, Qt::AltModifier);  // 浏览[&B]
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form->Edit_FileName->text() == "my ticket.xpf"; }, 3000))
      << form->Edit_FileName->text().toStdString();
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  EXPECT_EQ(msgs.fileDialogs[0].title, "选择“前台销售单”打印格式文件");
  // An empty folder of his own: the dialog opens on the formats that come with the program.
  EXPECT_EQ(msgs.fileDialogs[0].directory, dflt);
  EXPECT_TRUE(QFile::exists(dflt + "XSD_POS_58.rtpl"));
  EXPECT_EQ(till::test::readFileBytes(custom + "my ticket.xpf"), till::test::readFileBytes(chosen));  // copied in
  msgs.files.push_back(custom + "my ticket.xpf");  // the next one opens on his own folder
  QTest::keyClick(form->Edit_FileName, Qt::Key_B, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return msgs.fileDialogs.size() == 2; }, 3000));
  EXPECT_EQ(msgs.fileDialogs[1].directory, custom);

  form->CheckBox_Preview->setFocus();
  QTest::keyClick(form->CheckBox_Preview, Qt::Key_Space);
  retype(form->Edit_AllRows, "9");
  QTest::keyClick(form->Edit_AllRows, Qt::Key_Return);  // Enter moves on, it does not close
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form->Edit_AllCopies);
  QTest::keyClick(form->Edit_AllCopies, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();

  const IniFile& ini = *app().PrintFormatIni;
  EXPECT_EQ(ini.readString("XSD_POS", "FileName"), "my ticket.xpf");
  EXPECT_EQ(ini.readString("XSD_POS", "Preview"), "1");
  EXPECT_EQ(ini.readString("XSD_POS", "AllRows"), "9");
  EXPECT_EQ(ini.readString("XSD_POS", "AllCopies"), "1");
  QFile shipped(":/PrintFormatDJ/XSD_POS.rtpl");
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='XSD_POS'").toByteArray(), shipped.readAll());  // no upload

  QString path;
  bool preview = false;
  EXPECT_TRUE(FindPrintFormat(path, preview, "XSD_POS"));
  EXPECT_EQ(path, custom + "my ticket.xpf");
  EXPECT_TRUE(preview);
  EXPECT_EQ(PrintFormatRows(), 9);

  // A kind without lines per page or copies hides both boxes and does not keep them.
  auto card = open("CZD");
  EXPECT_FALSE(card->Edit_AllRows->isVisible());
  EXPECT_FALSE(card->Edit_AllCopies->isVisible());
  card->close();
  EXPECT_TRUE(ini.valueExists("CZD", "FileName"));
  EXPECT_FALSE(ini.valueExists("CZD", "AllRows"));
  EXPECT_FALSE(ini.valueExists("CZD", "AllCopies"));
}

TEST_P(PrintFormatFormTest, TheAdministratorUploadsTheGlobalFormat) {
  app().login.StaffCode = "0002";
  app().login.LoginName = "admin";
  const QByteArray bytes = "{\"format\":\"till-report\",\"bands\":[]}";
  putFile(custom + "sales.rtpl", bytes);
  db().exec("update GG_PZ set FileName='C:\\formats\\XSD_POS.rtpl',Preview=1 where ShortName='XSD_POS'");

  auto form = open("XSD_POS");
  EXPECT_EQ(form->windowTitle(), "<<前台销售单>>打印格式设置 ( 全局打印格式 )");
  EXPECT_EQ(form->Edit_FileName->text(), "XSD_POS.rtpl");  // only the file name of the row's path
  EXPECT_TRUE(form->CheckBox_Preview->isChecked());
  retype(form->Edit_FileName, "sales.rtpl");
  form->CheckBox_Preview->setFocus();
  QTest::keyClick(form->CheckBox_Preview, Qt::Key_Space);
  retype(form->Edit_AllCopies, "2");
  const QDateTime before = GetServerDate().addSecs(-2);
  QTest::keyClick(form->Edit_AllCopies, Qt::Key_E, Qt::AltModifier);  // 退出[&E]
  ASSERT_TRUE(QTest::qWaitFor([&form] { return !form->isVisible(); }, 3000));
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();

  const db::Rows row = db().query("select FileName,Preview,AllRows,AllCopies,AddDate,FileData from GG_PZ where ShortName='XSD_POS'");
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row.text(0, "FileName"), "sales.rtpl");
  EXPECT_FALSE(row.flag(0, "Preview"));
  EXPECT_EQ(row.integer(0, "AllRows"), 7);
  EXPECT_EQ(row.integer(0, "AllCopies"), 2);
  EXPECT_GE(row.dateTime(0, "AddDate"), before);
  EXPECT_EQ(row.value(0, "FileData").toByteArray(), bytes);
  EXPECT_FALSE(app().PrintFormatIni->sectionExists("XSD_POS"));  // the administrator's values live in GG_PZ

  // Every till with global formats prints the upload.
  db().exec("update BM_YG set PrintFormatDJ='2' where BM='0001'");
  app().login.StaffCode = "0001";
  app().login.LoginName = "zhang";
  QString path;
  bool preview = true;
  ASSERT_TRUE(FindPrintFormat(path, preview, "XSD_POS"));
  EXPECT_EQ(path, appPath() + "PrintFormatDJ/全局打印格式/前台销售单打印格式.rtpl");
  EXPECT_EQ(till::test::readFileBytes(path), bytes);
  EXPECT_FALSE(preview);
  EXPECT_EQ(PrintFormatCopies(), 2);

  // Closing again with the same name keeps the row's spelling of it.
  app().login.LoginName = "admin";
  db().exec("update GG_PZ set FileName='D:\\x\\sales.rtpl' where ShortName='XSD_POS'");
  open("XSD_POS")->close();
  EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName='XSD_POS'").toString(), "D:\\x\\sales.rtpl");

  // A name whose file is not there yet: one of the same kind is kept, one of another kind would
  // give the uploaded bytes a wrong extension on every till and waits for its file.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {{"later.xpf", "D:\\x\\sales.rtpl"}, {"later.rtpl", "later.rtpl"}};
  for (const Case& c : cases) {
    auto again = open("XSD_POS");
    retype(again->Edit_FileName, c.typed);
    QTest::keyClick(again->Edit_FileName, Qt::Key_Escape);
    EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName='XSD_POS'").toString(), c.stored) << c.typed;
    EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='XSD_POS'").toByteArray(), bytes) << c.typed;
  }
}

TEST_P(PrintFormatFormTest, DesignOpensTheEditorOfTheFilesKind) {
  app().login.StaffCode = "0002";
  app().login.LoginName = "admin";
  auto form = open("XSD_POS");

  retype(form->Edit_FileName, "missing.rtpl");
  QTest::keyClick(form->Edit_FileName, Qt::Key_D, Qt::AltModifier);  // 设计[&D]
  ASSERT_TRUE(QTest::qWaitFor([this] { return !msgs.shown.empty(); }, 3000));
  EXPECT_EQ(msgs.lastText(), "前台销售单格式文件(" + dflt + "missing.rtpl)不存在！");
  EXPECT_EQ(msgs.shown.back().title, "提示：");

  msgs.clear();
  putFile(custom + "old.frf", "binary");
  retype(form->Edit_FileName, "old.frf");
  QTest::keyClick(form->Edit_FileName, Qt::Key_D, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !msgs.shown.empty(); }, 3000));
  EXPECT_TRUE(msgs.lastText().contains("FastReport")) << msgs.lastText().toStdString();

  // The template that comes with the program opens in the report designer.
  retype(form->Edit_FileName, "XSD_POS.rtpl");
  QTest::keyClick(form->Edit_FileName, Qt::Key_D, Qt::AltModifier);
  QString designed;
  ASSERT_TRUE(closeNextModal<TFormReportDesign>([&designed](TFormReportDesign* d) { designed = d->filePath(); }));
  EXPECT_EQ(designed, dflt + "XSD_POS.rtpl");
  form->activateWindow();  // the offscreen platform gives the focus back to no window by itself
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

  putFile(custom + "ticket.xpf", "[Public]\r\nXPPort=LPT2\r\n");
  retype(form->Edit_FileName, "ticket.xpf");
  QTest::keyClick(form->Edit_FileName, Qt::Key_D, Qt::AltModifier);
  QString port;
  ASSERT_TRUE(closeNextModal<TFormSetupXPFormat>([&port](TFormSetupXPFormat* d) { port = d->filePath(); }));
  EXPECT_EQ(port, custom + "ticket.xpf");
  form->close();
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintFormatFormTest, TILL_ENGINES);

}  // namespace
