// The shift handover form offscreen under real key events, on both engines: the successor, his
// password and the cash left typed in, Alt+J and Esc; the opening cash typed when none is stored;
// F8 and the cash drawer; the sheet printed on confirmation; the buttons to the reports and their
// refusals; closing without a confirmation.

#include "core/devices/CashDrawer.h"
#include "core/print/PrintFormats.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "core/ui/LockScreenForm.h"
#include "core/ui/LookupCombo.h"
#include "frontdesk/shift/HandoverForm.h"
#include "tests/frontdesk/shift/HandoverFixture.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace till;
using till::test::Doc;

// Notes the next modal dialog (object name and title) once it is shown and closes it.
void closeNextModal(QStringList* seen) {
  QTimer::singleShot(0, [seen] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      ADD_FAILURE() << "no modal dialog";
      return;
    }
    *seen << w->objectName() + u'|' + w->windowTitle();
    w->close();
  });
}

class HandoverFormTest : public till::test::HandoverFixture {
 protected:
  std::unique_ptr<TFormXS_JBD> openForm() {
    std::unique_ptr<TFormXS_JBD> f(TFormXS_JBD::CreateForPlace(nullptr, "前台"));
    if (!f) return f;
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
    return f;
  }
  // Key events that carry text QTest cannot type itself.
  void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::KeyAction::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  QString lpFile() {
    const QString path = appPath() + "lp0";
    EXPECT_TRUE(till::test::writeFileBytes(path, {}));
    app().DefaultIni->writeString("Devices", "LPT1", path);
    app().DefaultIni->writeString("Devices", "WriteTimeout", "2000");
    return path;
  }
};

TEST_P(HandoverFormTest, TheCashierHandsOverByKeys) {
  addShift();
  auto f = openForm();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle(), "交接班单-孙收银");
  EXPECT_TRUE(f->DBLookupComboboxEh_GBR->hasFocus() || f->DBLookupComboboxEh_GBR->lineEdit()->hasFocus());
  EXPECT_EQ(f->Edit_ID->text(), f->handover().number());
  EXPECT_EQ(f->DBEdit_CSJE->text(), "150.00");
  EXPECT_FALSE(f->DBEdit_CSJE->isEnabled());  // a stored opening cash stays
  EXPECT_EQ(f->DBEdit_YYJE->text(), "360.00");
  EXPECT_EQ(f->DBEdit_QXJE->text(), "510.00");
  EXPECT_FALSE(f->btPrint->isEnabled());
  EXPECT_EQ(f->DBGridEh_KD->cellText(0, 0), "销售出库单");
  EXPECT_EQ(f->DBGridEh_KD->cellText(0, 1), "3");
  EXPECT_EQ(f->DBGridEh_JS->column(0).caption, "结算方式|编码");
  EXPECT_EQ(f->DBGridEh_JS->footerText(f->DBGridEh_JS->columnOf("SK")), "520.00");
  EXPECT_EQ(f->DBGridEh_JS->footerText(f->DBGridEh_JS->columnOf("YE")), "380.00");
  EXPECT_EQ(f->DBGridEh_JS->footerText(f->DBGridEh_JS->columnOf("MC")), "合计");

  QWidget* combo = f->DBLookupComboboxEh_GBR->lineEdit();
  QTest::keyClicks(combo, "0011");
  QTest::keyClick(combo, Qt::Key_Return);
  EXPECT_EQ(f->DBEdit_GBR->text(), "钱接班");
  EXPECT_TRUE(f->Edit_Password->hasFocus());
  QTest::keyClicks(f->Edit_Password, "Qq9");
  EXPECT_EQ(f->Edit_Password->echoMode(), QLineEdit::Password);
  QTest::keyClick(f->Edit_Password, Qt::Key_Return);
  EXPECT_TRUE(f->DBEdit_LCXJ->hasFocus());  // the disabled opening cash is passed over
  QTest::keyClicks(f->DBEdit_LCXJ, "100");
  QTest::keyClick(f->DBEdit_LCXJ, Qt::Key_Return);
  EXPECT_TRUE(f->DBEdit_BZ->hasFocus());
  typeText(f->DBEdit_BZ, "晚班");
  EXPECT_DOUBLE_EQ(f->handover().header.number(0, "BBYE"), 100);

  msgs.answers = {ui::Answer::Yes};
  QTest::keyClick(f.get(), Qt::Key_J, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->handover().confirmed(); }));
  EXPECT_EQ(msgs.texts(), QStringList({"您确信要交班吗？", "交(接)班成功！"}));
  EXPECT_EQ(msgs.shown.back().title, "提示：");
  EXPECT_FALSE(f->btJB->isEnabled());
  EXPECT_FALSE(f->DBLookupComboboxEh_GBR->isEnabled());
  EXPECT_TRUE(f->btPrint->isEnabled());
  EXPECT_EQ(db().scalar("select BZ from JBD_ZB").toString(), "晚班");
  EXPECT_DOUBLE_EQ(openingCash("0011"), 100);
  EXPECT_EQ(app().login.StaffCode, "0010");  // the form still belongs to the cashier

  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(app().login.StaffCode, "0011");
  EXPECT_EQ(app().login.LoginPassword, "Qq9");
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG where CONTENT like '%交班' or CONTENT like '%接班'").toInt(), 2);
  EXPECT_TRUE(app().DefaultIni->valueExists("JBD", "print"));
  EXPECT_FALSE(app().DefaultIni->readBool("JBD", "print", true));

  // The screen lock now opens with the successor's password, not the cashier's.
  TFormLockScreen lock;
  lock.show();
  lock.Edit_Password->setText("Ab12");
  lock.btOK->click();
  EXPECT_EQ(lock.result(), 0);
  EXPECT_EQ(msgs.lastText(), "密码错,请重新填写！");
  lock.Edit_Password->setText("Qq9");
  lock.btOK->click();
  EXPECT_EQ(lock.result(), QDialog::Accepted);
}

// The successor box takes what the staff picker takes: a code, a name or a login name, whole or
// a part of it, in any case; a part that several hold takes the first of the list. The cashier
// himself, a staff member who left and a text nobody holds choose no one.
TEST_P(HandoverFormTest, TheSuccessorIsTypedAsTheStaffPickerTakesHim) {
  addShift();
  const struct {
    const char* typed;
    const char* successor;  // "" none
  } cases[] = {{"0011", "钱接班"}, {"qian", "钱接班"}, {"QIAN", "钱接班"}, {"li", "李店长"}, {"钱接班", "钱接班"},
               {"张", "张收银"},   {"ian", "钱接班"},  {"00", "张收银"},  {"sun", ""},       {"wang", ""},
               {"nobody", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto f = openForm();
    ASSERT_TRUE(f);
    QWidget* box = f->DBLookupComboboxEh_GBR->lineEdit();
    box->setFocus();
    typeText(box, QString::fromUtf8(c.typed));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(f->DBEdit_GBR->text(), QString::fromUtf8(c.successor));
    EXPECT_EQ(f->DBLookupComboboxEh_GBR->currentText(), QString::fromUtf8(c.successor));
    if (*c.successor) EXPECT_TRUE(f->Edit_Password->hasFocus());
  }
}

TEST_P(HandoverFormTest, AWrongPasswordIsRefusedAndMayBeTypedAgain) {
  auto f = openForm();
  ASSERT_TRUE(f);
  f->DBLookupComboboxEh_GBR->setKeyValue("0011");
  QTest::keyClicks(f->Edit_Password, "bad");
  QTest::keyClick(f.get(), Qt::Key_J, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !msgs.shown.empty(); }));
  EXPECT_EQ(msgs.lastText(), "[密码]错,请重新填写!");
  EXPECT_TRUE(f->btJB->isEnabled());
  f->Edit_Password->clear();
  QTest::keyClicks(f->Edit_Password, "Qq9");
  msgs.answers = {ui::Answer::Yes};
  f->btJB->click();
  EXPECT_TRUE(f->handover().confirmed());
}

TEST_P(HandoverFormTest, OpeningCashIsTypedWhenNoneIsStored) {
  db().exec("update BM_YG set CSJE=0 where BM='0010'");
  Doc d{QStringLiteral("S1")};
  d.yjs = d.ejs = 40;
  d.pays = {{"01", "现金", 0, 40}};
  addDoc("XSD", d);
  auto f = openForm();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->DBEdit_CSJE->isEnabled());
  EXPECT_EQ(f->DBEdit_QXJE->text(), "40.00");
  f->DBEdit_CSJE->setFocus();
  f->DBEdit_CSJE->selectAll();
  QTest::keyClick(f->DBEdit_CSJE, Qt::Key_5);
  EXPECT_EQ(f->DBEdit_QXJE->text(), "45.00");  // follows each change
  QTest::keyClick(f->DBEdit_CSJE, Qt::Key_0);
  EXPECT_EQ(f->DBEdit_QXJE->text(), "90.00");
  QTest::keyClick(f->DBEdit_CSJE, Qt::Key_Return);
  EXPECT_EQ(f->DBEdit_CSJE->text(), "50.00");
  EXPECT_TRUE(f->DBEdit_LCXJ->hasFocus());
  // A text that is no number is refused and the value stays.
  f->DBEdit_CSJE->setFocus();
  f->DBEdit_CSJE->selectAll();
  QTest::keyClicks(f->DBEdit_CSJE, "5x");
  QTest::keyClick(f->DBEdit_CSJE, Qt::Key_Return);
  EXPECT_FALSE(msgs.shown.empty());
  EXPECT_EQ(f->DBEdit_CSJE->text(), "50.00");
  EXPECT_DOUBLE_EQ(f->handover().header.number(0, "QXJE"), 90);
}

TEST_P(HandoverFormTest, F8OpensTheCashDrawer) {
  const QString lp = lpFile();
  app().settings.QXFS = "LPT1";
  app().settings.QXSTR = "01";
  auto f = openForm();
  ASSERT_TRUE(f);
  QTest::keyClick(f->Edit_Password, Qt::Key_F8);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_EQ(till::test::readFileBytes(lp), DrawerCommand("01"));
  EXPECT_TRUE(f->Edit_Password->text().isEmpty());  // the key went to the drawer only
}

TEST_P(HandoverFormTest, TheSheetPrintsOnConfirmationWhenTicked) {
  const QString lp = lpFile();
  // The cashier's own format of this computer: a receipt format on LPT1.
  db().exec("update BM_YG set PrintFormatDJ='1' where BM='0010'");
  const QString folder = CustomFormatFolder("交接班单");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(till::test::writeFileBytes(
      folder + "JBD.txt", "[Public]\r\nXPPort=LPT1\r\nKH_BT=0\r\nKH_BW=0\r\nQZ_Auto=0\r\n[Title]\r\nCount=1\r\n"
                          "T0=JBD [id]\r\n[Data]\r\nCount=0\r\n[Footer]\r\nCount=0\r\n"));
  app().PrintFormatIni->writeString("JBD", "FileName", "JBD.txt");
  app().DefaultIni->writeBool("JBD", "print", true);
  auto f = openForm();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->CheckBox1->isChecked());
  f->DBLookupComboboxEh_GBR->setKeyValue("0011");
  f->Edit_Password->setText("Qq9");
  msgs.answers = {ui::Answer::Yes};
  f->btJB->click();
  ASSERT_TRUE(f->handover().confirmed()) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.lastText(), "交(接)班成功！");
  const QByteArray printed = till::test::readFileBytes(lp);
  EXPECT_TRUE(printed.contains(("JBD " + f->handover().number()).toLatin1())) << printed.toStdString();
  // Printed again by its button.
  f->btPrint->click();
  EXPECT_EQ(till::test::readFileBytes(lp).count(("JBD " + f->handover().number()).toLatin1()), 2);
  f->CheckBox1->setChecked(false);
  f->close();
  EXPECT_FALSE(app().DefaultIni->readBool("JBD", "print", true));
}

TEST_P(HandoverFormTest, ClosingWithoutConfirmingChangesNothing) {
  addShift();
  const LoginState before = app().login;
  auto f = openForm();
  ASSERT_TRUE(f);
  f->DBLookupComboboxEh_GBR->setKeyValue("0011");
  QTest::keyClick(f.get(), Qt::Key_Escape);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_EQ(app().login.StaffCode, before.StaffCode);
  EXPECT_EQ(app().login.LoginPassword, before.LoginPassword);
  EXPECT_EQ(db().scalar("select count(*) from GG_LOG").toInt(), 0);
  EXPECT_EQ(handoverCount(), 0);
  EXPECT_TRUE(stampOf("XSD_ZB", "S1").isEmpty());
  // The menu's routine gives false then.
  QStringList seen;
  closeNextModal(&seen);
  EXPECT_FALSE(ShowHandover(nullptr, "前台"));
  EXPECT_EQ(seen, QStringList({"FormXS_JBD|交接班单-孙收银"}));
}

TEST_P(HandoverFormTest, TheReportButtonsCheckTheirRights) {
  auto f = openForm();
  ASSERT_TRUE(f);
  QStringList seen;
  struct Case { QPushButton* button; const char* form; };
  const Case cases[] = {{f->btJBJL, "FormXS201|交接班记录"},
                        {f->btDJMX, "FormXS202|单据明细表-孙收银"},
                        {f->btSPMX, "FormXS203|商品明细表-孙收银"}};
  for (const Case& c : cases) {
    seen.clear();
    closeNextModal(&seen);
    c.button->click();
    EXPECT_EQ(seen, QStringList({QString::fromUtf8(c.form)}));
  }
  app().login.RightsOther.clear();
  app().login.RightsMenu = "'QT_JB'";
  msgs.clear();
  f->btJBJL->click();
  f->btDJMX->click();
  f->btSPMX->click();
  const QString menuRefusal = "对不起，您没有[销售明细]权！\r\r请在[系统维护->权限设置->菜单->前台]中设置！";
  EXPECT_EQ(msgs.texts(),
            QStringList({"对不起，您没有[查看交接班记录]！\r\r请在[系统维护->权限设置->其它]中设置！", menuRefusal, menuRefusal}));
  for (const ui::Message& m : msgs.shown) {
    EXPECT_EQ(m.title, "提示：");
    EXPECT_EQ(m.icon, ui::Icon::Warning);
  }
}

TEST_P(HandoverFormTest, TheFormatButtonOpensTheChooserOfTheHandoverSheet) {
  auto f = openForm();
  ASSERT_TRUE(f);
  // A cashier on the global formats is told so.
  f->btGS->click();
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("您在[基础资料->员工资料->单据打印格式]")) << msgs.lastText().toStdString();
  // With formats of his own the chooser of the kind JBD opens.
  db().exec("update BM_YG set PrintFormatDJ='1' where BM='0010'");
  QStringList seen;
  closeNextModal(&seen);
  f->btGS->click();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains("<<交接班单>>打印格式设置")) << seen[0].toStdString();
}

TEST_P(HandoverFormTest, HeldTicketsAreDeletedFromTheForm) {
  addShift();
  auto f = openForm();
  ASSERT_TRUE(f);
  // Held tickets of other operators (the demo has some) stay.
  const QString cashier = app().login.StaffName;
  const int othersHeld = db().scalar("select count(*) from XSD_ZB where SH='F' and ZDR<>?", {cashier}).toInt();
  const int kept = db().scalar("select count(*) from XSD_ZB where not (SH='F' and ZDR=?)", {cashier}).toInt();
  ASSERT_GT(db().scalar("select count(*) from XSD_ZB where SH='F' and ZDR=?", {cashier}).toInt(), 0);
  msgs.answers = {ui::Answer::Yes};
  QTest::mouseClick(f->btSCGD, Qt::LeftButton);
  EXPECT_EQ(msgs.texts(), QStringList({"您确信要删除所有被挂起的单据？", "删除成功！"}));
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where SH='F' and ZDR=?", {cashier}).toInt(), 0);
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where SH='F'").toInt(), othersHeld);
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB").toInt(), kept);
}

INSTANTIATE_TEST_SUITE_P(Engines, HandoverFormTest, TILL_ENGINES);

}  // namespace
