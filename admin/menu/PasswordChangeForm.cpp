/*
 * Builds the password dialog: three masked fields of at most 12 characters and two buttons. OK
 * hands the three texts to ChangeLoginPassword and ignores its result. ChangePassword runs the
 * dialog modally on the stack.
 */
#include "admin/menu/PasswordChangeForm.h"

#include "admin/menu/PasswordChange.h"
#include "core/AppState.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/FormTeardown.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::admin {

namespace {

QLineEdit* passwordBox(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setEchoMode(QLineEdit::Password);
  // Typing stops at 12 characters in each of the three fields.
  e->setMaxLength(12);
  return e;
}

}  // namespace

TFormChangePass::TFormChangePass(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormChangePass"));
  setWindowTitle(QStringLiteral("登录密码修改") + QStringLiteral(" - ") + app().login.StaffName);

  LabeledEdit_OLD = passwordBox(this, "LabeledEdit_OLD");
  LabeledEdit_NEW = passwordBox(this, "LabeledEdit_NEW");
  LabeledEdit_V = passwordBox(this, "LabeledEdit_V");
  btOK = new QPushButton(QStringLiteral("确定[&O]"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  btExit->setObjectName(QStringLiteral("btExit"));
  // With autoDefault off no button becomes the default, so Enter in a field does not press OK or
  // Exit.
  for (QPushButton* b : {btOK, btExit}) b->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("原 密 码："), LabeledEdit_OLD);
  form->addRow(QStringLiteral("新 密 码："), LabeledEdit_NEW);
  form->addRow(QStringLiteral("验证密码："), LabeledEdit_V);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btExit);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
  // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
  top->setSizeConstraint(QLayout::SetFixedSize);

  ui::installEnterToNext(this);
  connect(btOK, &QPushButton::clicked, this, &TFormChangePass::btOkClick);
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  // The old password field has the focus when the dialog opens.
  LabeledEdit_OLD->setFocus();
}

TFormChangePass::~TFormChangePass() { ui::DropChildWidgets(this); }

void TFormChangePass::btOkClick() {
  // The fields keep their text after both success and refusal, since nothing here clears them or
  // closes the dialog.
  ChangeLoginPassword(LabeledEdit_OLD->text(), LabeledEdit_NEW->text(), LabeledEdit_V->text(), this);
}

void ChangePassword(QWidget* owner) {
  // The dialog lives on the stack: exec blocks until it closes, and it is destroyed when this
  // function returns.
  TFormChangePass form(owner);
  form.exec();
}

}  // namespace till::admin
