/*
 * Builds the settings dialog, fills it from the stored values and turns its contents back into a
 * PosSetup for saving or for the drawer test. The constructor loads the enabled payment methods
 * and creates one box per PosSetup field. It lays the boxes out in two columns, wires the signals
 * and ends with showSetup(currentPosSetup()). onScreen reads every box back, and the save and test
 * buttons hand that result to savePosSetup or testCashDrawer. Changing a port or reader kind
 * reloads the device file or library stored for that choice, and done reloads the settings however
 * the dialog closes.
 */
#include "admin/menu/TillSettingsForm.h"

#include "core/DataModule.h"
#include "core/Settings.h"
#include "core/db/RowSet.h"
#include "core/devices/DevicePort.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "frontdesk/checkout/Payment.h"
#include "members/notices/Notices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace till::admin {

namespace {

// A box that offers its choices and takes any typed text.
QComboBox* choiceBox(QWidget* parent, const char* name, const QStringList& choices) {
  // The box is editable so that values outside the list can be kept, and NoInsert stops Enter from
  // appending the typed text to the choices.
  auto* b = new QComboBox(parent);
  b->setObjectName(QLatin1String(name));
  b->setEditable(true);
  b->setInsertPolicy(QComboBox::NoInsert);
  b->setCompleter(nullptr);  // the typed text stays as typed
  b->addItems(choices);
  // The box starts with no choice, so the first entry never appears as if it were stored before
  // showSetup puts the real value in.
  b->setCurrentIndex(-1);
  return b;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setPlaceholderText(hint);
  return e;
}

QSpinBox* numberBox(QWidget* parent, const char* name, int min, int max, const QString& unit) {
  auto* b = new QSpinBox(parent);
  b->setObjectName(QLatin1String(name));
  b->setRange(min, max);
  b->setSuffix(unit);
  return b;
}

QCheckBox* flagBox(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QLatin1String(name));
  return c;
}

// findText with an exact, case-sensitive match gives the entry's index, or -1 when the text is not
// a choice; setEditText then shows the stored text either way, so an unlisted value such as a
// typed command line survives.
void setBoxText(QComboBox* b, const QString& text) {
  b->setCurrentIndex(b->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
  b->setEditText(text);
}

}  // namespace

TFormSetupPosCS::TFormSetupPosCS(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSetupPosCS"));
  setWindowTitle(QStringLiteral("参数配置"));
  // Read once, before the boxes exist, because the input-method choices need the stored SRF and
  // showSetup fills everything from it at the end.
  const PosSetup current = currentPosSetup();

  // Only payment methods whose QY_FLAG is "T" are offered, ordered by code.
  paymentMethods_ = new db::RowSet(this);
  paymentMethods_->setTable(QStringLiteral("BM_JSFS"));
  try {
    paymentMethods_->open(mainDb(), QStringLiteral("select * from BM_JSFS where QY_FLAG=? order by BM"),
                          {QStringLiteral("T")});
  } catch (const db::DbError& e) {
    // A failed query only warns: the dialog still opens and the payment-method lookup simply has
    // no rows.
    ui::warning(e.text(), QStringLiteral("提示："), this);
  }

  ComboBox_srf = choiceBox(this, "ComboBox_srf", inputMethodChoices(current.SRF));
  DBLookupComboboxEh_JSFS = new ui::LookupCombo(this);
  DBLookupComboboxEh_JSFS->setObjectName(QStringLiteral("DBLookupComboboxEh_JSFS"));
  DBLookupComboboxEh_JSFS->setEditable(true);
  DBLookupComboboxEh_JSFS->setCompleter(nullptr);
  DBLookupComboboxEh_JSFS->setMaxVisibleItems(12);
  // The lookup keys on BM and lists BM and MC; the matching MC is shown beside it in st_jsfsmc by
  // paymentChosen.
  DBLookupComboboxEh_JSFS->setList(paymentMethods_, QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")});
  st_jsfsmc = new QLineEdit(this);
  st_jsfsmc->setObjectName(QStringLiteral("st_jsfsmc"));
  // The name box is display only, and with no focus it is also left out of the tab chain.
  st_jsfsmc->setReadOnly(true);
  st_jsfsmc->setFocusPolicy(Qt::NoFocus);

  ComboBox_QX_FS = choiceBox(this, "ComboBox_QX_FS", drawerRoutes());
  ComboBox_QX_BTL = choiceBox(this, "ComboBox_QX_BTL", drawerBaudRates());
  ComboBox_QX_KZF = choiceBox(this, "ComboBox_QX_KZF", drawerCommands());
  ComboBox_GX_XH = choiceBox(this, "ComboBox_GX_XH", displayModels());
  ComboBox_GX_DK = choiceBox(this, "ComboBox_GX_DK", displayPorts());
  ComboBox_Card_XH = choiceBox(this, "ComboBox_Card_XH", cardReaderModels());
  ComboBox_Card_DK = choiceBox(this, "ComboBox_Card_DK", cardReaderPorts());
  Edit_Card_Lib = new QLineEdit(this);
  Edit_Card_Lib->setObjectName(QStringLiteral("Edit_Card_Lib"));
  Edit_Card_Lib->setPlaceholderText(QStringLiteral("绝对路径，或程序目录下的相对路径"));
  Edit_Card_Clock = new QLineEdit(this);
  Edit_Card_Clock->setObjectName(QStringLiteral("Edit_Card_Clock"));
  // Six characters, the length of the card clock value.
  Edit_Card_Clock->setMaxLength(6);
  Edit_Card_Folder = textBox(this, "Edit_Card_Folder", QStringLiteral("未设接口库时读卡的目录，默认Cards"));
  Edit_QX_Device = textBox(this, "Edit_QX_Device", QString());
  Edit_GX_Device = textBox(this, "Edit_GX_Device", QString());
  // From 1 ms up to kMaxWriteTimeoutMs (60000), so zero or a negative time-out cannot be entered.
  Spin_WriteTimeout = numberBox(this, "Spin_WriteTimeout", 1, kMaxWriteTimeoutMs, QStringLiteral(" 毫秒"));
  // The hint shows the payment program used when the box is left empty, in the platform's path
  // separators.
  Edit_PayProgram = textBox(this, "Edit_PayProgram", QDir::toNativeSeparators(frontdesk::PayProgram()));
  Spin_PayTimeout = numberBox(this, "Spin_PayTimeout", 1, frontdesk::kMaxPayTimeoutSeconds, QStringLiteral(" 秒"));
  Edit_USB_Dir = textBox(this, "Edit_USB_Dir", QStringLiteral("/dev/usb"));
  for (int line = 1; line <= kServiceLines; ++line) {
    // textBox takes a fixed name, so each line's numbered object name (Edit_ServiceLine1…5) is set
    // just after; the hint is that line's built-in URL.
    Edit_ServiceLines << textBox(this, "", defaultServiceLineUrl(line));
    Edit_ServiceLines.back()->setObjectName(QStringLiteral("Edit_ServiceLine%1").arg(line));
  }
  CheckBox1 = flagBox(this, "CheckBox1", QStringLiteral("自动新增单号"));
  CheckBox2 = flagBox(this, "CheckBox2", QStringLiteral("自动弹出钱箱"));
  CheckBox3 = flagBox(this, "CheckBox3", QStringLiteral("自动打印小票"));
  CheckBox4 = flagBox(this, "CheckBox4", QStringLiteral("相同商品自动累加"));
  CheckBox5 = flagBox(this, "CheckBox5", QStringLiteral("营业员必选"));
  btSave = new QPushButton(QStringLiteral("保存[&O]"), this);
  btSave->setObjectName(QStringLiteral("btSave"));
  btTest = new QPushButton(QStringLiteral("测试钱箱"), this);
  btTest->setObjectName(QStringLiteral("btTest"));
  btSms = new QPushButton(QStringLiteral("短信帐户设置"), this);
  btSms->setObjectName(QStringLiteral("btSms"));
  // With autoDefault off, Enter in a box never clicks Save or Test as the dialog's default button,
  // and Enter is left to installEnterToNext.
  for (QPushButton* b : {btSave, btTest, btSms}) b->setAutoDefault(false);

  // Two columns, so the window fits a screen of 800×600: the program-wide values and the drawer
  // on the left, the display and the card reader on the right.
  auto* general = new QFormLayout;
  general->addRow(QStringLiteral("汉字输入法："), ComboBox_srf);
  auto* payment = new QHBoxLayout;
  payment->addWidget(DBLookupComboboxEh_JSFS);
  payment->addWidget(st_jsfsmc);
  general->addRow(QStringLiteral("结算方式："), payment);
  general->addRow(QStringLiteral("支付程序："), Edit_PayProgram);
  general->addRow(QStringLiteral("支付超时："), Spin_PayTimeout);
  general->addRow(QStringLiteral("设备写入超时："), Spin_WriteTimeout);
  general->addRow(QStringLiteral("USB设备目录："), Edit_USB_Dir);

  auto* drawer = new QGroupBox(this);
  auto* drawerForm = new QFormLayout(drawer);
  drawerForm->addRow(QStringLiteral("弹出方式(端口)："), ComboBox_QX_FS);
  drawerForm->addRow(QStringLiteral("设备文件："), Edit_QX_Device);
  drawerForm->addRow(QStringLiteral("波特率："), ComboBox_QX_BTL);
  drawerForm->addRow(QStringLiteral("控 制 符(指令)："), ComboBox_QX_KZF);
  drawerForm->addRow(QString(), btTest);

  auto* display = new QGroupBox(QStringLiteral("顾显配置"), this);
  auto* displayForm = new QFormLayout(display);
  displayForm->addRow(QStringLiteral("型号："), ComboBox_GX_XH);
  displayForm->addRow(QStringLiteral("端口："), ComboBox_GX_DK);
  displayForm->addRow(QStringLiteral("设备文件："), Edit_GX_Device);

  auto* card = new QGroupBox(QStringLiteral("磁卡.IC卡读写器配置"), this);
  auto* cardForm = new QFormLayout(card);
  cardForm->addRow(QStringLiteral("型号："), ComboBox_Card_XH);
  cardForm->addRow(QStringLiteral("端口："), ComboBox_Card_DK);
  cardForm->addRow(QStringLiteral("接口库："), Edit_Card_Lib);
  cardForm->addRow(QStringLiteral("卡钟值："), Edit_Card_Clock);
  cardForm->addRow(QStringLiteral("读卡目录："), Edit_Card_Folder);

  // The web-service lines three to a row and the flags on one row, so that the window stays
  // within 800×600 (and within the wide screen when it grows with it).
  auto* lines = new QGroupBox(QStringLiteral("服务线路"), this);
  auto* linesGrid = new QGridLayout(lines);
  for (int line = 1; line <= kServiceLines; ++line) {
    const int row = (line - 1) / 3, col = (line - 1) % 3 * 2;
    linesGrid->addWidget(new QLabel(QStringLiteral("%1：").arg(line), lines), row, col);
    linesGrid->addWidget(Edit_ServiceLines[line - 1], row, col + 1);
  }

  auto* flags = new QGridLayout;
  int i = 0;
  // All five flags sit on row 0, in columns 0 to 4, in the order of CheckBox1…5.
  for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) flags->addWidget(c, 0, i++);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btSms);
  buttons->addStretch();
  buttons->addWidget(btSave);

  auto* left = new QVBoxLayout;
  left->addLayout(general);
  left->addWidget(drawer);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(display);
  right->addWidget(card);
  right->addWidget(lines);
  right->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto* top = new QVBoxLayout(this);
  top->addLayout(columns);
  top->addLayout(flags);
  top->addLayout(buttons);

  // Tab and Enter go through the boxes as they stand: down the left column, then the right one.
  QList<QWidget*> order{ComboBox_srf,     DBLookupComboboxEh_JSFS, Edit_PayProgram, Spin_PayTimeout,
                        Spin_WriteTimeout, Edit_USB_Dir,            ComboBox_QX_FS,  Edit_QX_Device,
                        ComboBox_QX_BTL,   ComboBox_QX_KZF,         btTest,          ComboBox_GX_XH,
                        ComboBox_GX_DK,    Edit_GX_Device,          ComboBox_Card_XH, ComboBox_Card_DK,
                        Edit_Card_Lib,     Edit_Card_Clock,         Edit_Card_Folder};
  for (QLineEdit* e : Edit_ServiceLines) order << e;
  order << CheckBox1 << CheckBox2 << CheckBox3 << CheckBox4 << CheckBox5 << btSms << btSave;
  // Each widget is chained to the next one in the list, so the list order is the tab order.
  for (qsizetype n = 1; n < order.size(); ++n) setTabOrder(order[n - 1], order[n]);

  ui::installEnterToNext(this);
  // Whenever the key changes, the name beside it follows.
  connect(DBLookupComboboxEh_JSFS, &ui::LookupCombo::keyValueChanged, this, &TFormSetupPosCS::paymentChosen);
  // Each reader kind keeps its own library: choosing a kind shows the one stored for it.
  connect(ComboBox_Card_XH, &QComboBox::currentTextChanged, this,
          [this](const QString& kind) { Edit_Card_Lib->setText(cardLibraryPath(kind)); });
  // Each port keeps its own device file: choosing a port shows the one stored for it.
  connect(ComboBox_QX_FS, &QComboBox::currentTextChanged, this,
          [this](const QString& port) { showPortDevice(Edit_QX_Device, port); });
  connect(ComboBox_GX_DK, &QComboBox::currentTextChanged, this,
          [this](const QString& port) { showPortDevice(Edit_GX_Device, port); });
  // Save writes exactly what is on screen and leaves the dialog open either way.
  connect(btSave, &QPushButton::clicked, this, &TFormSetupPosCS::btSaveClick);
  connect(btTest, &QPushButton::clicked, this, &TFormSetupPosCS::btTestClick);
  // The SMS account and gateways live in Default.ini too: set up here before the first notice.
  connect(btSms, &QPushButton::clicked, this, [this] { members::ShowSmsSettings(this); });

  // This runs after the signal connections, so the lambdas fire while the boxes are filled;
  // showSetup therefore sets the library and device boxes explicitly afterwards.
  showSetup(current);
}

TFormSetupPosCS::~TFormSetupPosCS() { ui::DropChildWidgets(this); }

void TFormSetupPosCS::showSetup(const PosSetup& p) {
  setBoxText(ComboBox_srf, p.SRF);
  // paymentChosen is called directly so that the name box matches the key just set.
  DBLookupComboboxEh_JSFS->setKeyValue(p.JSFS);
  paymentChosen();
  setBoxText(ComboBox_QX_FS, p.QXFS);
  setBoxText(ComboBox_QX_BTL, p.QXBTL);
  setBoxText(ComboBox_QX_KZF, p.QXSTR);
  setBoxText(ComboBox_GX_XH, p.GXType);
  setBoxText(ComboBox_GX_DK, p.GXPort);
  setBoxText(ComboBox_Card_XH, p.CardType);
  setBoxText(ComboBox_Card_DK, p.CardPort);
  // This comes after the reader kind, whose change signal has already filled the box from
  // cardLibraryPath; the value in the setup is what stays.
  Edit_Card_Lib->setText(p.CardLibrary);
  Edit_Card_Clock->setText(p.CardClockValue);
  Edit_Card_Folder->setText(p.CardFolder);
  // Called explicitly because an empty stored port leaves the port box's text unchanged, so no
  // change signal sets up the device box's hint and enabled state.
  showPortDevice(Edit_QX_Device, p.QXFS);
  showPortDevice(Edit_GX_Device, p.GXPort);
  Spin_WriteTimeout->setValue(p.WriteTimeout);
  Edit_PayProgram->setText(p.PayProgram);
  Spin_PayTimeout->setValue(p.PayTimeout);
  Edit_USB_Dir->setText(p.USBDir);
  // value() gives "" for a line the list lacks, which leaves that box on its built-in hint.
  for (int line = 0; line < kServiceLines; ++line) Edit_ServiceLines[line]->setText(p.ServiceLines.value(line));
  CheckBox1->setChecked(p.DH);
  CheckBox2->setChecked(p.QX);
  CheckBox3->setChecked(p.DY);
  CheckBox4->setChecked(p.LJ);
  CheckBox5->setChecked(p.BX);
}

PosSetup TFormSetupPosCS::onScreen() const {
  PosSetup p;
  p.SRF = ComboBox_srf->currentText();
  // The lookup's text is taken as the payment code, whether it was chosen or typed.
  p.JSFS = DBLookupComboboxEh_JSFS->currentText();
  p.QXFS = ComboBox_QX_FS->currentText();
  p.QXBTL = ComboBox_QX_BTL->currentText();
  p.QXSTR = ComboBox_QX_KZF->currentText();
  p.GXType = ComboBox_GX_XH->currentText();
  p.GXPort = ComboBox_GX_DK->currentText();
  p.CardType = ComboBox_Card_XH->currentText();
  p.CardPort = ComboBox_Card_DK->currentText();
  p.CardLibrary = Edit_Card_Lib->text();
  p.CardClockValue = Edit_Card_Clock->text();
  p.CardFolder = Edit_Card_Folder->text();
  p.QXDevice = Edit_QX_Device->text();
  p.GXDevice = Edit_GX_Device->text();
  p.WriteTimeout = Spin_WriteTimeout->value();
  p.PayProgram = Edit_PayProgram->text();
  p.PayTimeout = Spin_PayTimeout->value();
  p.USBDir = Edit_USB_Dir->text();
  // A default PosSetup already holds five entries, so every index here is within range.
  for (int line = 0; line < kServiceLines; ++line) p.ServiceLines[line] = Edit_ServiceLines[line]->text();
  p.DH = CheckBox1->isChecked();
  p.QX = CheckBox2->isChecked();
  p.DY = CheckBox3->isChecked();
  p.LJ = CheckBox4->isChecked();
  p.BX = CheckBox5->isChecked();
  return p;
}

// Example: for "COM1" the usual path is "/dev/ttyS0", so the box is enabled, shows that as its
// hint and holds whatever is stored for COM1, or nothing. When the route names no port, the box is
// disabled and its hint reads "不使用端口".
void TFormSetupPosCS::showPortDevice(QLineEdit* device, const QString& port) {
  const QString usual = devices::defaultDevicePath(port);
  device->setEnabled(!usual.isEmpty());
  device->setPlaceholderText(usual.isEmpty() ? QStringLiteral("不使用端口") : usual);
  device->setText(portDevice(port));
}

void TFormSetupPosCS::paymentChosen() {
  // keyRow is negative when no row has the current key, and the name is then cleared.
  const int row = DBLookupComboboxEh_JSFS->keyRow();
  st_jsfsmc->setText(row >= 0 ? paymentMethods_->text(row, QStringLiteral("MC")) : QString());
}

void TFormSetupPosCS::btSaveClick() {
  QString error;
  // On failure the reason is shown and the dialog stays open with its values, so the user can
  // retry.
  if (!savePosSetup(onScreen(), &error)) {
    ui::warning(QStringLiteral("保存失败！原因：") + error, QStringLiteral("提示："), this);
    return;
  }
  ui::info(QStringLiteral("保存成功！"), QStringLiteral("提示："), this);
}

// The test uses the on-screen drawer values, not the saved ones; the program-wide values it
// changes are restored in done.
void TFormSetupPosCS::btTestClick() {
  const PosSetup p = onScreen();
  testCashDrawer(p.QXFS, p.QXSTR, p.QXBTL);
}

void TFormSetupPosCS::done(int r) {
  // Saved or not, the program-wide values return to what Default.ini holds.
  LoadSettings();
  paymentMethods_->close();
  QDialog::done(r);
}

// The dialog lives on the stack, so it is destroyed once exec returns.
void SetupPos(QWidget* owner) {
  TFormSetupPosCS form(owner);
  form.exec();
}

}  // namespace till::admin
