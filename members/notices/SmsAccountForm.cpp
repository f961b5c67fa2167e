/*
 * Builds the modal SMS settings dialog and moves its values to and from section SMS of
 * Default.ini. The constructor lays out the fields and fills them from ReadSmsOptions. options()
 * reads the fields back, trimming the addresses and bounding the time-out. Every close, including
 * Exit, passes through done(), which saves them with WriteSmsOptions. The "测试" button and the
 * placeholder list act on the current field contents, and the list inserts into whichever template
 * box last had the focus.
 */
#include "members/notices/SmsAccountForm.h"

#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace till::members {
namespace {

// The guidance shown read-only at the foot of the dialog; it is stored as UTF-8 and converted with
// fromUtf8 when shown.
const char* const kNotes =
    "一、短信发送前的准备工作\n"
    "1. 向短信服务商开通短信帐户，把企业ID号、账号和密码填入本窗口，选择供应商类别，并填写服务商提供的网关地址。\n"
    "2. 正式使用前，请先在“测试手机号”中填写自己的手机号码，按“测试”发送一条测试短信：各运营商屏蔽的敏感词不尽相同，测试通过后再向会员发送。\n"
    "\n"
    "二、允许发送的短信内容\n"
    "1. 短信以称呼开头，如“尊敬的会员：”或“尊敬的客户：”。\n"
    "2. 短信以签名结尾，签名格式为“【您公司的简称】”。\n"
    "3. 只发送与本店业务有关的通知，不得发送违法、欺诈或骚扰的内容。\n"
    "\n"
    "三、违约责任\n"
    "发送的内容违反规定而被运营商屏蔽、停用帐户，由此产生的后果由发送方自行承担。\n";

// A radio group of the given captions in a box; the buttons' ids are their positions.
QGroupBox* radioBox(const QString& title, const QStringList& captions, QButtonGroup*& group, QWidget* owner,
                    Qt::Orientation orientation) {
  auto* box = new QGroupBox(title, owner);
  // The cast to the common base is needed because the two branches of the conditional have
  // different layout types.
  QBoxLayout* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box))
                                                     : static_cast<QBoxLayout*>(new QVBoxLayout(box));
  // The group is a child of the box, so it is destroyed with it; the caller receives it through
  // the reference parameter.
  group = new QButtonGroup(box);
  for (int i = 0; i < captions.size(); ++i) {
    auto* b = new QRadioButton(captions[i], box);
    // The id equals the position, so checkedId() maps straight to the stored value: for example
    // "确认后发送" is id 2, which is sending mode 2 (ask first).
    group->addButton(b, i);
    layout->addWidget(b);
  }
  return box;
}

void check(QButtonGroup* group, int id) {
  // A stored id with no button, such as 5, leaves the group unchecked; options() then reads
  // checkedId() -1 as 0.
  if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

TFormSendSMS_Option::~TFormSendSMS_Option() { ui::DropChildWidgets(this); }

TFormSendSMS_Option::TFormSendSMS_Option(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormSendSMS_Option"));
  setWindowTitle(QStringLiteral("短信帐户设置"));

  Edit_UserId = new QLineEdit(this);
  Edit_UserName = new QLineEdit(this);
  Edit_Pwd = new QLineEdit(this);
  Edit_Pwd->setEchoMode(QLineEdit::Password);
  auto* account = new QFormLayout;
  account->addRow(QStringLiteral("企业ID号："), Edit_UserId);
  account->addRow(QStringLiteral("账号："), Edit_UserName);
  account->addRow(QStringLiteral("密码："), Edit_Pwd);
  QGroupBox* provider =
      radioBox(QStringLiteral("供应商"), {QStringLiteral("A类"), QStringLiteral("B类")}, ProviderGroup, this, Qt::Horizontal);
  Edit_UrlA = new QLineEdit(this);
  Edit_UrlB = new QLineEdit(this);
  Edit_Timeout = new QLineEdit(this);
  // The validator still accepts partial input such as "5", so options() bounds the value again.
  Edit_Timeout->setValidator(new QIntValidator(500, 60000, Edit_Timeout));
  Edit_TestMobile = new QLineEdit(this);
  // 11 matches the length IsMobileNumber requires.
  Edit_TestMobile->setMaxLength(11);
  btTest = new QPushButton(QStringLiteral("测试"), this);
  // Not auto-default, so pressing Enter in a field does not fire a test send.
  btTest->setAutoDefault(false);
  // Sends with what the fields hold now, not with the saved keys; SendTestSms stores these options
  // itself before sending.
  connect(btTest, &QPushButton::clicked, this, [this] { SendTestSms(options(), Edit_TestMobile->text()); });
  auto* gateways = new QFormLayout;
  gateways->addRow(QStringLiteral("A类网关地址："), Edit_UrlA);
  gateways->addRow(QStringLiteral("B类网关地址："), Edit_UrlB);
  gateways->addRow(QStringLiteral("超时(毫秒)："), Edit_Timeout);
  auto* test = new QHBoxLayout;
  test->addWidget(Edit_TestMobile);
  test->addWidget(btTest);
  gateways->addRow(QStringLiteral("测试手机号："), test);

  const QStringList ways{QStringLiteral("从不发送"), QStringLiteral("直接发送"), QStringLiteral("确认后发送")};
  // Captures by reference and assigns the member pointers through the reference parameters, so
  // Memo_Content1/2 and SendWay1/2Group are set by the calls below.
  auto templateBox = [&](const QString& title, QPlainTextEdit*& memo, QButtonGroup*& group) {
    auto* box = new QGroupBox(title, this);
    auto* layout = new QHBoxLayout(box);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("短信内容："), box));
    memo = new QPlainTextEdit(box);
    left->addWidget(memo);
    layout->addLayout(left, 1);
    layout->addWidget(radioBox(QStringLiteral("发送方式"), ways, group, box, Qt::Vertical));
    return box;
  };
  QGroupBox* topUp = templateBox(QStringLiteral("充值短信模版"), Memo_Content1, SendWay1Group);
  QGroupBox* sale = templateBox(QStringLiteral("消费短信模版"), Memo_Content2, SendWay2Group);

  List_Placeholders = new QListWidget(this);
  // The leading blanks only indent the list; insertPlaceholder trims them off before inserting.
  for (const QString& p : SmsPlaceholders()) List_Placeholders->addItem(QStringLiteral("    ") + p);
  auto* placeholders = new QVBoxLayout;
  placeholders->addWidget(new QLabel(QStringLiteral("插入模版变量(双击)"), this));
  placeholders->addWidget(List_Placeholders);

  Memo_Notes = new QPlainTextEdit(this);
  Memo_Notes->setReadOnly(true);
  Memo_Notes->setPlainText(QString::fromUtf8(kNotes));
  // The notes cannot take the focus, so they stay out of the tab order.
  Memo_Notes->setFocusPolicy(Qt::NoFocus);

  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  btExit->setAutoDefault(false);
  // Reject still goes through done(), so leaving by Exit also writes the settings.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->addLayout(account);
  left->addWidget(provider);
  left->addLayout(gateways);
  left->addWidget(topUp);
  left->addWidget(sale);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addLayout(placeholders, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btExit);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(Memo_Notes);
  main->addLayout(buttons);

  const SmsOptions o = ReadSmsOptions();
  Edit_UserId->setText(o.UserId);
  Edit_UserName->setText(o.UserName);
  Edit_Pwd->setText(o.Password);
  check(ProviderGroup, o.ProviderType);
  Edit_UrlA->setText(o.ProviderUrlA);
  Edit_UrlB->setText(o.ProviderUrlB);
  Edit_Timeout->setText(QString::number(o.RequestTimeoutMs));
  // An empty stored template shows the default text, and closing the dialog then writes that
  // default back.
  Memo_Content1->setPlainText(o.Content1.isEmpty() ? DefaultTopUpTemplate() : o.Content1);
  Memo_Content2->setPlainText(o.Content2.isEmpty() ? DefaultConsumeTemplate() : o.Content2);
  check(SendWay1Group, o.SendWay1);
  check(SendWay2Group, o.SendWay2);

  // Until either template box gets the focus, insertions go to the top-up template.
  lastTemplate_ = Memo_Content1;
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Only the two template boxes update the target, so clicking into the list or any other widget
    // keeps the last box. The dialog is the connection's context, so the connection ends when the
    // dialog is destroyed.
    if (now == Memo_Content1 || now == Memo_Content2) lastTemplate_ = static_cast<QPlainTextEdit*>(now);
  });
  connect(List_Placeholders, &QListWidget::itemDoubleClicked, this, &TFormSendSMS_Option::insertPlaceholder);

  ui::installEnterToNext(this);
}

SmsOptions TFormSendSMS_Option::options() const {
  SmsOptions o;
  o.UserId = Edit_UserId->text();
  o.UserName = Edit_UserName->text();
  o.Password = Edit_Pwd->text();
  // With no button checked, checkedId() gives -1, which is stored as 0.
  o.ProviderType = qMax(0, ProviderGroup->checkedId());
  o.Content1 = Memo_Content1->toPlainText();
  o.Content2 = Memo_Content2->toPlainText();
  o.SendWay1 = qMax(0, SendWay1Group->checkedId());
  o.SendWay2 = qMax(0, SendWay2Group->checkedId());
  o.ProviderUrlA = Edit_UrlA->text().trimmed();
  o.ProviderUrlB = Edit_UrlB->text().trimmed();
  bool ok = false;
  const int timeout = Edit_Timeout->text().trimmed().toInt(&ok);
  // "abc" gives 10000, "70000" gives 60000 and "200" gives 500.
  o.RequestTimeoutMs = ok ? qBound(500, timeout, 60000) : 10000;
  return o;
}

void TFormSendSMS_Option::insertPlaceholder(QListWidgetItem* item) {
  if (!item || !lastTemplate_) return;
  lastTemplate_->insertPlainText(item->text().trimmed());
  // Returns the focus to the template box, so typing continues there after the double-click.
  lastTemplate_->setFocus();
}

void TFormSendSMS_Option::done(int result) {
  // Accept, reject and Esc all end here, so every key is written on each close before the dialog
  // shuts.
  WriteSmsOptions(options());
  QDialog::done(result);
}

}  // namespace till::members
