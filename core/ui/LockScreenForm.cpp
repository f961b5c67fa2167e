#include "core/ui/LockScreenForm.h"

#include "core/AppState.h"
#include "core/text/TextGuard.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TFormLockScreen::~TFormLockScreen() { ui::DropChildWidgets(this); }

TFormLockScreen::TFormLockScreen(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormLockScreen"));
  ui::GuardTextBoxes();  // a box of its own keys, guarded as every box
  setWindowTitle(QStringLiteral("屏幕锁定"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  Label1 = new QLabel(QStringLiteral("请输入当前操作员的[登录密码]以解除屏幕锁定!"), this);
  Edit_Password = new QLineEdit(this);
  Edit_Password->setEchoMode(QLineEdit::Password);
  btOK = new QPushButton(QStringLiteral("确定[&O]"), this);
  btOK->setDefault(true);
  btOK->setAutoDefault(false);
  connect(btOK, &QPushButton::clicked, this, &TFormLockScreen::btOKClick);

  auto* row = new QHBoxLayout;
  row->addWidget(Edit_Password, 1);
  row->addWidget(btOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(row);
  Edit_Password->setFocus();
}

void TFormLockScreen::btOKClick() {
  // Compared with the password of the login state in memory; the form keeps no copy.
  if (Edit_Password->text() == app().login.LoginPassword) {
    accept();
    return;
  }
  ui::messages().show({QStringLiteral("密码错,请重新填写！"), QStringLiteral("提示："), ui::Icon::None, ui::Buttons::Ok,
                       ui::Answer::Ok},
                      this);
  Edit_Password->setFocus();
}

void TFormLockScreen::reject() {}

// Only the right password ends the lock (accept() closes without a close event).
void TFormLockScreen::closeEvent(QCloseEvent* e) { e->ignore(); }

void LockScreen(QWidget* owner) {
  TFormLockScreen form(owner);
  form.exec();
}

}  // namespace till
