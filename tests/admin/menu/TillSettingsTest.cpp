// The front-desk settings dialog offscreen on both engines (its payment methods come from the
// account set): what it shows, the keys it writes (with the device files, time-outs, payment
// program and card folder beside their ports), the drawer test that saves nothing, an empty
// display model, a settings file that cannot be written, the input-method choices and the window
// on a screen of 800×600.

#include "admin/menu/TillSettings.h"
#include "admin/menu/TillSettingsForm.h"
#include "core/DataModule.h"
#include "core/Settings.h"
#include "core/devices/DevicePort.h"
#include "core/ui/LookupCombo.h"
#include "frontdesk/checkout/Payment.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace till;
using admin::TFormSetupPosCS;
using till::test::DbTest;

namespace {

// The height a window manager's title bar takes of a small screen.
constexpr int kTitleBar = 40;

// The boxes of the dialog by key.
struct SetupBoxes {
  explicit SetupBoxes(TFormSetupPosCS& f) : form(f) {}
  QComboBox* box(const char* name) const { return form.findChild<QComboBox*>(name); }
  QCheckBox* check(const char* name) const { return form.findChild<QCheckBox*>(name); }
  QPushButton* button(const QString& text) const {
    for (QPushButton* b : form.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  TFormSetupPosCS& form;
};

void showSetupForm(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Replaces the text of a line or number box by typing (ASCII).
template <class Box>
void retype(Box* box, const char* text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
}

// Replaces the text of an editable box by typing.
void typeInto(QComboBox* b, const QString& text) {
  b->setFocus();
  b->lineEdit()->selectAll();
  QTest::keyClick(b->lineEdit(), Qt::Key_Delete);
  // Characters outside ASCII arrive as an input method would hand them over: text without a key.
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) QTest::keyClick(b->lineEdit(), ch.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, b->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

class SetupPosCSTest : public DbTest {
 protected:
  IniFile& ini() { return *app().DefaultIni; }
  // Default.ini as a computer set up earlier has it, loaded into the program-wide values.
  void configure() {
    const QString pub = "Public";
    ini().writeString(pub, "SRF", "fcitx5");
    ini().writeString(pub, "JSFS", "02");
    ini().writeString(pub, "QXFS", "LPT1");
    ini().writeString(pub, "QXBTL", "9600");
    ini().writeString(pub, "QXSTR", "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)");
    ini().writeString(pub, "GXType", "无顾显");
    ini().writeString(pub, "GXPort", "COM2");
    ini().writeString(pub, "CardType", "HCE300");
    ini().writeString(pub, "CardPort", "USB");
    ini().writeBool("POS", "QX", true);
    LoadSettings();
  }
};

TEST_P(SetupPosCSTest, OpeningShowsTheCurrentValues) {
  configure();
  TFormSetupPosCS form;
  SetupBoxes b(form);
  EXPECT_EQ(form.windowTitle(), "参数配置");
  EXPECT_EQ(b.box("ComboBox_srf")->currentText(), "fcitx5");
  EXPECT_EQ(b.box("DBLookupComboboxEh_JSFS")->currentText(), "02");
  EXPECT_EQ(form.findChild<QLineEdit*>("st_jsfsmc")->text(), "银行卡");
  EXPECT_EQ(b.box("ComboBox_QX_FS")->currentText(), "LPT1");
  EXPECT_EQ(b.box("ComboBox_QX_BTL")->currentText(), "9600");
  EXPECT_EQ(b.box("ComboBox_QX_KZF")->currentText(), "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)");
  EXPECT_EQ(b.box("ComboBox_GX_XH")->currentText(), "");  // "无顾显" means none
  EXPECT_EQ(b.box("ComboBox_GX_DK")->currentText(), "COM2");
  EXPECT_EQ(b.box("ComboBox_Card_XH")->currentText(), "HCE300");
  EXPECT_EQ(b.box("ComboBox_Card_DK")->currentText(), "USB");
  // The POS flags with their defaults: only DH is on unless set.
  EXPECT_TRUE(b.check("CheckBox1")->isChecked());
  EXPECT_TRUE(b.check("CheckBox2")->isChecked());
  EXPECT_FALSE(b.check("CheckBox3")->isChecked());
  EXPECT_FALSE(b.check("CheckBox4")->isChecked());
  EXPECT_FALSE(b.check("CheckBox5")->isChecked());
  EXPECT_EQ(b.check("CheckBox5")->text(), "营业员必选");

  // The choices, and the payment methods in use only.
  EXPECT_EQ(b.box("ComboBox_QX_FS")->count(), 14);
  EXPECT_EQ(b.box("ComboBox_QX_FS")->itemText(13), "驱动");
  EXPECT_EQ(b.box("ComboBox_QX_KZF")->itemText(0), "01:chr(27)+'p'+chr(7)");
  EXPECT_EQ(b.box("ComboBox_Card_DK")->itemText(8), "USB");
  db().exec("update BM_JSFS set QY_FLAG='F' where BM='04'");
  TFormSetupPosCS again;
  auto* jsfs = again.findChild<ui::LookupCombo*>("DBLookupComboboxEh_JSFS");
  for (int r = 0; r < jsfs->list()->rowCount(); ++r) EXPECT_NE(jsfs->list()->text(r, "BM"), "04");
  EXPECT_GT(jsfs->list()->rowCount(), 2);
}

TEST_P(SetupPosCSTest, SaveWritesTheKeysAsTheBoxesShowThem) {
  configure();
  TFormSetupPosCS form;
  SetupBoxes b(form);
  showSetupForm(form);
  typeInto(b.box("ComboBox_srf"), "ibus");
  typeInto(b.box("DBLookupComboboxEh_JSFS"), "01");
  QTest::keyClick(b.box("DBLookupComboboxEh_JSFS")->lineEdit(), Qt::Key_Return);  // Enter moves on
  EXPECT_EQ(form.findChild<QLineEdit*>("st_jsfsmc")->text(), "现金");
  typeInto(b.box("ComboBox_QX_FS"), "COM3");
  typeInto(b.box("ComboBox_QX_BTL"), "19200");
  typeInto(b.box("ComboBox_QX_KZF"), "/usr/bin/kick-drawer --now");  // a program, as free text
  typeInto(b.box("ComboBox_GX_XH"), "VT-LED8CV");
  typeInto(b.box("ComboBox_GX_DK"), "COM5");
  typeInto(b.box("ComboBox_Card_XH"), "自制读卡器");
  typeInto(b.box("ComboBox_Card_DK"), "COM8");
  b.check("CheckBox1")->setFocus();
  QTest::keyClick(b.check("CheckBox1"), Qt::Key_Space);
  QTest::keyClick(b.check("CheckBox4"), Qt::Key_Space);
  QTest::mouseClick(b.button("保存[&O]"), Qt::LeftButton);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "保存成功！");
  EXPECT_EQ(msgs.shown[0].title, "提示：");

  const IniFile disk(ini().fileName());
  const struct { const char* section; const char* key; const char* value; } keys[] = {
      {"Public", "SRF", "ibus"},       {"Public", "JSFS", "01"},          {"Public", "QXFS", "COM3"},
      {"Public", "QXBTL", "19200"},    {"Public", "QXSTR", "/usr/bin/kick-drawer --now"},
      {"Public", "GXType", "VT-LED8CV"}, {"Public", "GXPort", "COM5"},   {"Public", "CardType", "自制读卡器"},
      {"Public", "CardPort", "COM8"},  {"POS", "DH", "0"},              {"POS", "QX", "1"},
      {"POS", "DY", "0"},              {"POS", "LJ", "1"},              {"POS", "BX", "0"},
  };
  for (const auto& k : keys) EXPECT_EQ(disk.readString(k.section, k.key), QString::fromUtf8(k.value)) << k.key;
  EXPECT_TRUE(form.isVisible());  // the dialog stays open
  // Closing reloads the settings from the file.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(app().settings.QXFS, "COM3");
  EXPECT_EQ(app().settings.JSFS, "01");
  EXPECT_EQ(app().settings.GXType, "VT-LED8CV");
}

// Each reader kind keeps the path of its library; the box shows the chosen kind's, and the time
// clock's value sits beside it.
TEST_P(SetupPosCSTest, TheReaderLibraryAndTheClockValueAreSetBesideTheKind) {
  configure();
  ini().writeString("CardLibrary", "HCE300", "/opt/reader/libhce300.so");
  ini().writeString("CardLibrary", "JBC2900", "readers/libclock.so");
  ini().writeString("Public", "CardClockValue", "123456");
  TFormSetupPosCS form;
  SetupBoxes b(form);
  auto* lib = form.findChild<QLineEdit*>("Edit_Card_Lib");
  auto* clock = form.findChild<QLineEdit*>("Edit_Card_Clock");
  ASSERT_TRUE(lib && clock);
  EXPECT_EQ(lib->text(), "/opt/reader/libhce300.so");
  EXPECT_EQ(clock->text(), "123456");
  showSetupForm(form);
  typeInto(b.box("ComboBox_Card_XH"), "JBC2900");
  EXPECT_EQ(lib->text(), "readers/libclock.so");
  retype(lib, "lib/libclock2.so");
  retype(clock, "654321");
  QTest::mouseClick(b.button("保存[&O]"), Qt::LeftButton);
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  const IniFile disk(ini().fileName());
  EXPECT_EQ(disk.readString("Public", "CardType"), "JBC2900");
  EXPECT_EQ(disk.readString("CardLibrary", "JBC2900"), "lib/libclock2.so");
  EXPECT_EQ(disk.readString("CardLibrary", "HCE300"), "/opt/reader/libhce300.so");  // the other kind's stays
  EXPECT_EQ(disk.readString("Public", "CardClockValue"), "654321");
  QTest::keyClick(&form, Qt::Key_Escape);
}

// What this system needs beside a port, a reader and the payment method is set where they are:
// the device file behind the drawer's and the display's port (each port keeps its own; a route
// that is no port has none), the devices' write time-out, the payment program and its time limit,
// and the folder of the reader kept in files. Saved, the till uses them.
TEST_P(SetupPosCSTest, TheDeviceFilesTimeOutsPaymentProgramAndCardFolderAreSetBesideTheirPorts) {
  configure();
  ini().writeString("Devices", "LPT1", "/var/spool/drawer");
  ini().writeString("Devices", "COM2", "/dev/ttyUSB1");
  ini().writeString("Devices", "COM3", "/dev/ttyACM9");
  ini().writeInteger("Devices", "WriteTimeout", 2500);
  ini().writeString("Public", "PayProgram", "/opt/pay/pay-bridge");
  ini().writeInteger("Public", "PayTimeout", 90);
  ini().writeString("CardReader", "CardFolder", "cards");
  TFormSetupPosCS form;
  SetupBoxes b(form);
  auto* drawerDevice = form.findChild<QLineEdit*>("Edit_QX_Device");
  auto* displayDevice = form.findChild<QLineEdit*>("Edit_GX_Device");
  auto* writeTimeout = form.findChild<QSpinBox*>("Spin_WriteTimeout");
  auto* program = form.findChild<QLineEdit*>("Edit_PayProgram");
  auto* payTimeout = form.findChild<QSpinBox*>("Spin_PayTimeout");
  auto* folder = form.findChild<QLineEdit*>("Edit_Card_Folder");
  ASSERT_TRUE(drawerDevice && displayDevice && writeTimeout && program && payTimeout && folder);
  EXPECT_EQ(drawerDevice->text(), "/var/spool/drawer");
  EXPECT_EQ(displayDevice->text(), "/dev/ttyUSB1");
  EXPECT_EQ(writeTimeout->value(), 2500);
  EXPECT_EQ(program->text(), "/opt/pay/pay-bridge");
  EXPECT_EQ(payTimeout->value(), 90);
  EXPECT_EQ(folder->text(), "cards");
  showSetupForm(form);

  // Each route shows its own device file, the usual one as the hint; a route that is no port none.
  struct Route {
    const char* route;
    const char* device;
    const char* usual;
    bool enabled;
  } routes[] = {{"COM3", "/dev/ttyACM9", "/dev/ttyS2", true}, {"LPT2", "", "/dev/lp1", true},
                {"USB1", "", "/dev/usb/lp0", true},            {"指令", "", "不使用端口", false},
                {"驱动", "", "不使用端口", false},              {"COM4", "", "/dev/ttyS3", true}};
  for (const Route& r : routes) {
    SCOPED_TRACE(r.route);
    typeInto(b.box("ComboBox_QX_FS"), QString::fromUtf8(r.route));
    EXPECT_EQ(drawerDevice->text(), QString::fromUtf8(r.device));
    EXPECT_EQ(drawerDevice->placeholderText(), QString::fromUtf8(r.usual));
    EXPECT_EQ(drawerDevice->isEnabled(), r.enabled);
  }
  retype(drawerDevice, "/dev/ttyACM0");
  typeInto(b.box("ComboBox_GX_DK"), "COM5");
  EXPECT_EQ(displayDevice->text(), "");
  retype(displayDevice, "/dev/ttyUSB0");
  // The time-outs take whole numbers in their range only: letters, a minus and a huge number
  // leave what a box may hold.
  for (QSpinBox* box : {writeTimeout, payTimeout}) {
    retype(box, "-x99999999");
    EXPECT_GE(box->value(), box->minimum());
    EXPECT_LE(box->value(), box->maximum());
  }
  retype(writeTimeout, "1500");
  EXPECT_EQ(writeTimeout->value(), 1500);
  retype(payTimeout, "45");
  EXPECT_EQ(payTimeout->value(), 45);
  retype(program, "bridge");
  retype(folder, "/srv/cards");
  QTest::mouseClick(b.button("保存[&O]"), Qt::LeftButton);
  EXPECT_EQ(msgs.lastText(), "保存成功！");

  const IniFile disk(ini().fileName());
  const struct { const char* section; const char* key; const char* value; } keys[] = {
      {"Public", "QXFS", "COM4"},          {"Devices", "COM4", "/dev/ttyACM0"}, {"Devices", "COM5", "/dev/ttyUSB0"},
      {"Devices", "LPT1", "/var/spool/drawer"},  // the port no longer chosen keeps its device
      {"Devices", "COM3", "/dev/ttyACM9"}, {"Devices", "COM2", "/dev/ttyUSB1"}, {"Devices", "WriteTimeout", "1500"},
      {"Public", "PayProgram", "bridge"},  {"Public", "PayTimeout", "45"},     {"CardReader", "CardFolder", "/srv/cards"},
  };
  for (const auto& k : keys)
    EXPECT_EQ(disk.readString(k.section, k.key), QString::fromUtf8(k.value)) << k.section << "/" << k.key;
  QTest::keyClick(&form, Qt::Key_Escape);
  // The till uses what was saved.
  EXPECT_EQ(devices::devicePath(app().settings.QXFS), "/dev/ttyACM0");
  EXPECT_EQ(devices::devicePath(app().settings.GXPort), "/dev/ttyUSB0");
  EXPECT_EQ(devices::writeTimeoutMs(), 1500);
  EXPECT_EQ(frontdesk::PayProgram(), frontdesk::PayFolder() + "bridge");
  EXPECT_EQ(frontdesk::PayTimeoutMs(), 45000);
}

// The USB devices' folder and the five web-service lines are set beside the devices: each box
// shows what Default.ini holds (the built-in value as the hint), a typed value is what the till
// then uses, and an emptied box drops its key so that the built-in value applies again.
TEST_P(SetupPosCSTest, TheUsbFolderAndTheServiceLinesAreSetBesideTheDevices) {
  configure();
  ini().writeString("Devices", "USBDir", "/dev/usb-old");
  ini().writeString("Public", "ServiceLineURL1", "http://one.example");
  ini().writeString("Public", "ServiceLineURL3", "http://three.example");
  TFormSetupPosCS form;
  auto* usb = form.findChild<QLineEdit*>("Edit_USB_Dir");
  ASSERT_TRUE(usb);
  EXPECT_EQ(usb->text(), "/dev/usb-old");
  EXPECT_EQ(usb->placeholderText(), "/dev/usb");
  const struct Line {
    int line;
    const char* shown;  // when the dialog opens
    const char* typed;  // "" empties the box
    const char* used;   // by the till afterwards ("" the built-in one)
  } cases[] = {{1, "http://one.example", "", ""},
               {2, "", "http://two.example:8080/svc", "http://two.example:8080/svc"},
               {3, "http://three.example", "http://3.example", "http://3.example"},
               {4, "", "", ""},
               {5, "", "  http://five.example  ", "http://five.example"}};
  showSetupForm(form);
  for (const Line& c : cases) {
    SCOPED_TRACE(c.line);
    auto* box = form.findChild<QLineEdit*>(QString("Edit_ServiceLine%1").arg(c.line));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), c.shown);
    EXPECT_EQ(box->placeholderText(), defaultServiceLineUrl(c.line));
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, c.typed);
  }
  retype(usb, "/run/usb");
  QTest::mouseClick(SetupBoxes(form).button("保存[&O]"), Qt::LeftButton);
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  QTest::keyClick(&form, Qt::Key_Escape);

  const IniFile disk(ini().fileName());
  EXPECT_EQ(disk.readString("Devices", "USBDir"), "/run/usb");
  EXPECT_EQ(devices::usbPrinterDir(), "/run/usb");
  for (const Line& c : cases) {
    SCOPED_TRACE(c.line);
    const QString used = *c.used ? QString(c.used) : defaultServiceLineUrl(c.line);
    EXPECT_EQ(disk.readString("Public", QString("ServiceLineURL%1").arg(c.line), "none"), *c.used ? used : QString("none"));
    EXPECT_EQ(serviceLineUrl(c.line), used);
    SetServiceLine(c.line);
    EXPECT_EQ(app().ServiceBaseURL, used);
  }
  // Emptied, the USB folder is the usual one again.
  TFormSetupPosCS again;
  EXPECT_EQ(again.findChild<QLineEdit*>("Edit_USB_Dir")->text(), "/run/usb");
  showSetupForm(again);
  retype(again.findChild<QLineEdit*>("Edit_USB_Dir"), "");
  QTest::keyClick(again.findChild<QLineEdit*>("Edit_USB_Dir"), Qt::Key_Delete);
  QTest::mouseClick(SetupBoxes(again).button("保存[&O]"), Qt::LeftButton);
  QTest::keyClick(&again, Qt::Key_Escape);
  EXPECT_EQ(devices::usbPrinterDir(), "/dev/usb");
  EXPECT_EQ(IniFile(ini().fileName()).readString("Devices", "USBDir", "none"), "none");
}

// On the narrowest screen of a till (800×600) the whole window fits, with room for the window's
// title bar, and no caption, box or button is cut.
TEST_P(SetupPosCSTest, TheWindowFitsAScreenOf800By600) {
  configure();
  TFormSetupPosCS form;
  showSetupForm(form);
  const QSize size = form.frameGeometry().size();
  EXPECT_LE(size.width(), 800) << size.width() << "x" << size.height();
  EXPECT_LE(size.height(), 600 - kTitleBar) << size.width() << "x" << size.height();
  int checked = 0;
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->parentWidget() == nullptr || qobject_cast<QComboBox*>(w->parentWidget()) ||
        qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
      continue;
    const bool captioned = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
    const bool box = qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (!captioned && !box) continue;
    ++checked;
    const QSize need = captioned ? w->sizeHint() : w->minimumSizeHint();
    EXPECT_GE(w->width(), need.width()) << w->objectName().toStdString() << " " << w->metaObject()->className();
    EXPECT_GE(w->height(), need.height()) << w->objectName().toStdString();
    EXPECT_TRUE(form.rect().contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
  }
  EXPECT_GT(checked, 30);
  // The drawer's command, the longest choice, shows whole.
  QComboBox* command = form.findChild<QComboBox*>("ComboBox_QX_KZF");
  EXPECT_GE(command->width(), command->sizeHint().width());
}

TEST_P(SetupPosCSTest, AnEmptyDisplayModelIsWrittenEmpty) {
  configure();
  ini().writeString("Public", "GXType", "HK-VC110");
  LoadSettings();
  TFormSetupPosCS form;
  SetupBoxes b(form);
  showSetupForm(form);
  EXPECT_EQ(b.box("ComboBox_GX_XH")->currentText(), "HK-VC110");
  typeInto(b.box("ComboBox_GX_XH"), "");
  QTest::mouseClick(b.button("保存[&O]"), Qt::LeftButton);
  const IniFile disk(ini().fileName());
  EXPECT_TRUE(disk.valueExists("Public", "GXType"));
  EXPECT_EQ(disk.readString("Public", "GXType", "unset"), "");
  form.reject();
  EXPECT_EQ(app().settings.GXType, "");
}

TEST_P(SetupPosCSTest, DrawerTestThenCloseWithoutSavingChangesNothing) {
  configure();
  // LPT2 stands for a file here; LPT1, the saved route, for another.
  const QString lpt1 = appPath() + "lpt1", lpt2 = appPath() + "lpt2";
  ini().writeString("Devices", "LPT1", lpt1);
  ini().writeString("Devices", "LPT2", lpt2);
  ASSERT_TRUE(test::writeFileBytes(lpt1, {}));
  ASSERT_TRUE(test::writeFileBytes(lpt2, {}));
  const QByteArray iniBefore = test::readFileBytes(ini().fileName());
  TFormSetupPosCS form;
  SetupBoxes b(form);
  showSetupForm(form);
  typeInto(b.box("ComboBox_QX_FS"), "LPT2");
  typeInto(b.box("ComboBox_QX_KZF"), "01:chr(27)+'p'+chr(7)");
  typeInto(b.box("ComboBox_QX_BTL"), "4800");
  QTest::mouseClick(b.button("测试钱箱"), Qt::LeftButton);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_EQ(test::readFileBytes(lpt2), QByteArray::fromHex("1b7007"));  // the values on screen
  EXPECT_EQ(test::readFileBytes(lpt1), QByteArray());
  EXPECT_EQ(app().settings.QXFS, "LPT2");  // until the dialog closes
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(test::readFileBytes(ini().fileName()), iniBefore);
  EXPECT_EQ(app().settings.QXFS, "LPT1");
  EXPECT_EQ(app().settings.QXSTR, "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)");
  EXPECT_EQ(app().settings.QXBTL, "9600");
}

TEST_P(SetupPosCSTest, ASettingsFileThatCannotBeWrittenIsNoSuccess) {
  configure();
  app().DefaultIni = std::make_unique<IniFile>(appPath() + "missing/Default.ini");
  TFormSetupPosCS form;
  SetupBoxes b(form);
  showSetupForm(form);
  QTest::mouseClick(b.button("保存[&O]"), Qt::LeftButton);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("保存失败！原因：")) << msgs.shown[0].text.toStdString();
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
}

INSTANTIATE_TEST_SUITE_P(Engines, SetupPosCSTest, TILL_ENGINES);

// ---------------------------------------------------------------- input methods

TEST(InputMethodChoices, StoredValueThenTheInstalledEngines) {
  test::AppStateScope scope;
  test::ScopedEnv env{{"QT_IM_MODULE", "ibus"}, {"GTK_IM_MODULE", nullptr}, {"XMODIFIERS", nullptr}};
  test::FakePrograms programs;
  programs.add("ibus", "[ \"$1\" = list-engine ] || exit 1\n"
                       "printf 'language: 中文\\n  pinyin - 拼音\\n  wubi-jidian86 - 五笔86\\n'");
  struct Case { const char* stored; QStringList choices; } cases[] = {
      {"", {"pinyin", "wubi-jidian86"}},
      {"搜狗拼音", {"搜狗拼音", "pinyin", "wubi-jidian86"}},
      {" PINYIN ", {"PINYIN", "wubi-jidian86"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(admin::inputMethodChoices(QString::fromUtf8(c.stored)), c.choices);
  }
  // Without a framework only the stored value.
  test::ScopedEnv none{{"QT_IM_MODULE", nullptr}};
  EXPECT_EQ(admin::inputMethodChoices("五笔"), QStringList({"五笔"}));
}

}  // namespace
