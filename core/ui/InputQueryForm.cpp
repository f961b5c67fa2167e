/*
 * Builds the one-line input dialog from a label, a line edit and OK and cancel buttons, and runs
 * it through InputQueryText, which reads the box only when the dialog was accepted. The mode
 * either masks the box or, for NoCancel, hides the cancel button, drops the window's close button
 * and makes reject do nothing, so only OK can end the dialog.
 */
#include "core/ui/InputQueryForm.h"

#include "core/text/TextGuard.h"
#include "core/ui/FormTeardown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace till {

// Runs before QDialog's own teardown, so no slot of this dialog fires while its members are being
// destroyed.
TFormInputQuery::~TFormInputQuery() { ui::DropChildWidgets(this); }

TFormInputQuery::TFormInputQuery(QWidget* owner, const QString& caption, const QString& prompt, const QString& text,
                                 int mode)
    : QDialog(owner), mode_(mode) {
  setObjectName(QStringLiteral("FormInputQuery"));
  ui::GuardTextBoxes();  // a box of its own keys, guarded as every box
  setWindowTitle(caption);
  Label1 = new QLabel(prompt, this);
  Edit1 = new QLineEdit(text, this);
  Edit1->setMinimumWidth(260);
  if (mode == Masked) Edit1->setEchoMode(QLineEdit::Password);
  btOK = new QPushButton(QStringLiteral("确定[&O]"), this);
  btCanel = new QPushButton(QStringLiteral("取消[&C]"), this);
  // OK is the default and no button is auto-default, so Enter presses OK whichever widget has the
  // focus.
  btOK->setDefault(true);
  btOK->setAutoDefault(false);
  btCanel->setAutoDefault(false);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCanel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCanel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);

  if (mode == NoCancel) {
    // OK takes the cancel button's place and comes first in the tab order.
    btCanel->hide();
    // A title bar with no close button, since this mode offers no way to cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setTabOrder(btOK, Edit1);
  } else {
    setTabOrder(Edit1, btOK);
    setTabOrder(btOK, btCanel);
  }
  // The preset text is selected, so the first key typed replaces it.
  Edit1->setFocus();
  Edit1->selectAll();
}

TFormInputQuery* TFormInputQuery::CreateWithPrompt(QWidget* owner, const QString& caption, const QString& prompt,
                                                   const QString& text, int mode) {
  return new TFormInputQuery(owner, caption, prompt, text, mode);
}

void TFormInputQuery::reject() {
  if (mode_ == NoCancel) return;
  QDialog::reject();
}

bool InputQueryText(const QString& caption, const QString& prompt, int mode, QString& text) {
  // The unique_ptr frees the parentless dialog on both return paths.
  std::unique_ptr<TFormInputQuery> form(TFormInputQuery::CreateWithPrompt(nullptr, caption, prompt, text, mode));
  if (form->exec() != QDialog::Accepted) return false;
  text = form->Edit1->text();
  return true;
}

}  // namespace till
