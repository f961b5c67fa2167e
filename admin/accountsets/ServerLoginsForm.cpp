/*
 * Builds a three-tab dialog over one ServerLogins: new login, new password, and the list of
 * logins. Each tab's button passes its boxes' text to the matching ServerLogins method, which
 * shows its own messages. The list is read from the server only when its tab becomes current and
 * again after a successful removal. The dialog is made only through CreateForConnection, since its
 * constructor is private.
 */
#include "admin/accountsets/ServerLoginsForm.h"

#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace till::admin {

namespace {

QLineEdit* box(QWidget* parent, const char* name, bool masked) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  // Every box takes at most 12 characters, user names included.
  e->setMaxLength(12);
  if (masked) e->setEchoMode(QLineEdit::Password);
  return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  // An auto-default button in a QDialog is pressed by Enter. With this off, Enter does not trigger
  // the focused button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

std::unique_ptr<TFormUserManager> TFormUserManager::CreateForConnection(QWidget* owner, db::Database& conn) {
  // new is used rather than std::make_unique because the constructor is private and make_unique
  // could not reach it.
  return std::unique_ptr<TFormUserManager>(new TFormUserManager(owner, conn));
}

TFormUserManager::~TFormUserManager() { ui::DropChildWidgets(this); }

// The dialog is passed as ServerLogins' window, so its warnings and confirmations are parented to
// it.
TFormUserManager::TFormUserManager(QWidget* owner, db::Database& conn) : QDialog(owner), logins_(conn, this) {
  setObjectName(QStringLiteral("FormUserManager"));
  setWindowTitle(QStringLiteral("PostgreSQL数据库登录用户维护"));
  auto* note = new QLabel(
      QStringLiteral("建议不要直接以系统管理员(sa)登录前台，请为账套新建一个专用的登录用户，"
                     "并在用户名中包含md5字样，这样它的密码在服务器上保存的是密码的MD5摘要。"),
      this);
  note->setWordWrap(true);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));

  // A page: its content, then the page's own button and "退出[&E]".
  int pageNo = 0;
  const auto addPage = [this, &pageNo](const QString& title, QLayout* content, QPushButton* action) {
    auto* page = new QWidget;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Action buttons are created with the dialog as parent and moved onto their page here.
    action->setParent(page);
    buttons->addWidget(action);
    // pageNo counts pages as they are added, so the exit buttons are named btExit1, btExit2 and
    // btExit3 in tab order.
    QPushButton* quit = button(page, QStringLiteral("btExit%1").arg(++pageNo).toLatin1().constData(), QStringLiteral("退出[&E]"));
    buttons->addWidget(quit);
    connect(quit, &QPushButton::clicked, this, &TFormUserManager::reject);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(content, 1);
    lay->addLayout(buttons);
    PageControl1->addTab(page, title);
    return page;
  };
  const auto boxes = [](std::initializer_list<std::pair<const char*, QLineEdit*>> rows) {
    auto* form = new QFormLayout;
    // Labels are UTF-8 byte strings, so they are decoded with fromUtf8.
    for (const auto& [label, edit] : rows) form->addRow(QString::fromUtf8(label), edit);
    return form;
  };

  LabeledEdit_N1 = box(this, "LabeledEdit_N1", false);
  LabeledEdit_P1 = box(this, "LabeledEdit_P1", true);
  LabeledEdit_V1 = box(this, "LabeledEdit_V1", true);
  btNew = button(this, "btNew", QStringLiteral("新建[&N]"));
  addPage(QStringLiteral("新建用户"),
          boxes({{"用户名：", LabeledEdit_N1}, {"密  码：", LabeledEdit_P1}, {"验证密码：", LabeledEdit_V1}}), btNew);

  LabeledEdit_N2 = box(this, "LabeledEdit_N2", false);
  LabeledEdit_O = box(this, "LabeledEdit_O", true);
  LabeledEdit_N = box(this, "LabeledEdit_N", true);
  LabeledEdit_V2 = box(this, "LabeledEdit_V2", true);
  btModify = button(this, "btModify", QStringLiteral("修改[&M]"));
  addPage(QStringLiteral("修改密码"),
          boxes({{"用户名：", LabeledEdit_N2}, {"原密码：", LabeledEdit_O}, {"新密码：", LabeledEdit_N}, {"验证密码：", LabeledEdit_V2}}),
          btModify);

  ListBox_Users = new QListWidget(this);
  ListBox_Users->setObjectName(QStringLiteral("ListBox_Users"));
  btDelete = button(this, "btDelete", QStringLiteral("删除[&D]"));
  auto* listLayout = new QVBoxLayout;
  listLayout->addWidget(ListBox_Users);
  QWidget* pageList = addPage(QStringLiteral("登录用户"), listLayout, btDelete);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(note);
  lay->addWidget(PageControl1);
  connect(btNew, &QPushButton::clicked, this, &TFormUserManager::btNewClick);
  connect(btModify, &QPushButton::clicked, this, &TFormUserManager::btModifyClick);
  connect(btDelete, &QPushButton::clicked, this, &TFormUserManager::btDeleteClick);
  // Only a switch to the list tab reads the logins, so a dialog opened on the first tab queries
  // nothing until that tab is chosen.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this, pageList](int) {
    if (PageControl1->currentWidget() == pageList) refreshList();
  });
  ui::installEnterToNext(this);
  resize(420, 300);
}

void TFormUserManager::btNewClick() {
  logins_.addLogin(LabeledEdit_N1->text(), LabeledEdit_P1->text(), LabeledEdit_V1->text());
}

void TFormUserManager::btModifyClick() {
  logins_.changePassword(LabeledEdit_N2->text(), LabeledEdit_O->text(), LabeledEdit_N->text(), LabeledEdit_V2->text());
}

void TFormUserManager::btDeleteClick() {
  QListWidgetItem* item = ListBox_Users->currentItem();
  // Without a selected login the button does nothing.
  if (!item) return;
  // The list is reread only when the drop succeeded. A refusal, a No or an error leaves it as
  // shown.
  if (logins_.dropLogin(item->text())) refreshList();
}

void TFormUserManager::refreshList() {
  // The list is cleared before the query, so after an error it stays empty under the warning.
  ListBox_Users->clear();
  try {
    ListBox_Users->addItems(logins_.list());
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), this);
  }
}

}  // namespace till::admin
