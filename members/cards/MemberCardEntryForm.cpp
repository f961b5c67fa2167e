/*
 * Lays out the card entry dialog: the card box, read-only member and balance boxes, the action
 * buttons and a password group. Every edit and click is passed to a CardEntry held in logic_. Each
 * action runs through action(), which shows database errors and then copies the logic's state back
 * into the boxes with showState. The Outcome of a card check decides where the focus goes,
 * deferred through a zero-delay timer. InputCardKeys makes Enter move between controls and press a
 * focused button. ShowInputCard runs the dialog modally and hands back the result's member code
 * and card number when it is accepted.
 */
#include "members/cards/MemberCardEntryForm.h"

#include "core/CardEntry.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/FormTeardown.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace till::members {

namespace {

// Enter moves to the next control, and presses a button that has the focus (OK after a card).
class InputCardKeys : public ui::KeyPreview {
 public:
  using ui::KeyPreview::KeyPreview;

 protected:
  // A focused button is clicked and the key consumed. Since every button has auto-default turned
  // off, this is how Enter reaches OK after a card is found.
  bool previewKey(QKeyEvent* e, QWidget*) override {
    QWidget* focus = QApplication::focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus); button && ui::isEnterKey(e)) {
      button->click();
      return true;
    }
    return ui::EnterToNextControl(form(), focus, e, 0);
  }
};

// These boxes are read-only and take no focus, so Enter and Tab pass over them.
QLineEdit* shownBox(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

QLineEdit* passwordBox(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setEchoMode(QLineEdit::Password);
  e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  e->setMaxLength(20);
  return e;
}

}  // namespace

TFormInputCard::~TFormInputCard() { ui::DropChildWidgets(this); }

TFormInputCard::TFormInputCard(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("会员卡号输入"));
  setObjectName(QStringLiteral("FormInputCard"));
  logic_.setWindow(this);

  auto* outer = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  outer->addLayout(form);
  cardNo_ = new QLineEdit(this);
  cardNo_->setObjectName(QStringLiteral("Edit_CardNo"));
  cardNo_->setMaxLength(20);
  form->addWidget(new QLabel(QStringLiteral("会员卡号："), this), 0, 0);
  form->addWidget(cardNo_, 0, 1, 1, 3);
  code_ = shownBox(this);
  name_ = shownBox(this);
  form->addWidget(new QLabel(QStringLiteral("会员编码："), this), 1, 0);
  form->addWidget(code_, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("会员名称："), this), 1, 2);
  form->addWidget(name_, 1, 3);
  // The six amounts sit in three rows of two. For example, i=3 gives row 3, with the label in
  // column 2 and the box in column 3.
  const char* amountLabels[CardEntry::kAmounts] = {"累计充值", "累计消费", "当前余额", "累计积分", "兑现积分", "剩余积分"};
  for (int i = 0; i < CardEntry::kAmounts; ++i) {
    amounts_[i] = shownBox(this);
    amounts_[i]->setAlignment(Qt::AlignRight);
    form->addWidget(new QLabel(QString::fromUtf8(amountLabels[i]) + QStringLiteral("："), this), 2 + i / 2, (i % 2) * 2);
    form->addWidget(amounts_[i], 2 + i / 2, (i % 2) * 2 + 1);
  }

  auto* buttons = new QHBoxLayout;
  btOk_ = new QPushButton(QStringLiteral("确定"), this);
  btExit_ = new QPushButton(QStringLiteral("退出[&E]"), this);
  btRead_ = new QPushButton(QStringLiteral("读卡[&R]"), this);
  btIssue_ = new QPushButton(QStringLiteral("发卡[&F]"), this);
  btTopUp_ = new QPushButton(QStringLiteral("充值[&C]"), this);
  btRedeem_ = new QPushButton(QStringLiteral("兑分[&D]"), this);
  for (QPushButton* b : {btOk_, btExit_, btRead_, btIssue_, btTopUp_, btRedeem_}) buttons->addWidget(b);
  outer->addLayout(buttons);

  passwordGroup_ = new QGroupBox(QStringLiteral("修改会员卡密码"), this);
  auto* pw = new QGridLayout(passwordGroup_);
  oldPassword_ = passwordBox(passwordGroup_);
  newPassword_ = passwordBox(passwordGroup_);
  verify_ = passwordBox(passwordGroup_);
  const char* pwLabels[] = {"原 密 码(&O)：", "新 密 码(&M)：", "验证密码(&V)："};
  QLineEdit* pwBoxes[] = {oldPassword_, newPassword_, verify_};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(QString::fromUtf8(pwLabels[i]), passwordGroup_);
    l->setBuddy(pwBoxes[i]);
    pw->addWidget(l, i, 0);
    pw->addWidget(pwBoxes[i], i, 1);
  }
  btChange_ = new QPushButton(QStringLiteral("修改密码[&X]"), passwordGroup_);
  btClear_ = new QPushButton(QStringLiteral("清空密码[&Q]"), passwordGroup_);
  pw->addWidget(btChange_, 0, 2);
  pw->addWidget(btClear_, 1, 2);
  outer->addWidget(passwordGroup_);

  // 1. Without HY_SG the card comes from the reader only.
  if (!CardEntry::mayTypeCard()) {
    // The box is read-only, takes no focus and is painted in the window colour. showState still
    // writes into it the number a read brings.
    cardNo_->setReadOnly(true);
    cardNo_->setFocusPolicy(Qt::NoFocus);
    QPalette p = cardNo_->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    cardNo_->setPalette(p);
  }
  // With auto-default off, no button catches Enter as the dialog default, so InputCardKeys decides
  // what Enter does.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  // An empty card box comes first.
  setTabOrder(cardNo_, btOk_);

  // textEdited fires for the operator's edits only, not for setText in showState, so showing a
  // checked number does not mark it changed again.
  connect(cardNo_, &QLineEdit::textEdited, this, [this](const QString& text) {
    logic_.cardEdited(text);
    showState();
  });
  // editingFinished fires on Enter and when the box loses focus, and leaveCard ignores a number
  // that has not changed.
  connect(cardNo_, &QLineEdit::editingFinished, this, &TFormInputCard::cardLeft);
  connect(btOk_, &QPushButton::clicked, this, [this] {
    if (logic_.cardChanged()) cardLeft();  // a number typed and OK pressed at once
    // OK accepts even when no member was found; the caller then gets an empty result code.
    accept();
  });
  connect(btExit_, &QPushButton::clicked, this, &TFormInputCard::reject);
  connect(btRead_, &QPushButton::clicked, this, &TFormInputCard::readCard);
  connect(btIssue_, &QPushButton::clicked, this, [this] { action([this] { logic_.issueCard(); }); });
  connect(btTopUp_, &QPushButton::clicked, this, [this] { action([this] { logic_.topUp(); }); });
  connect(btRedeem_, &QPushButton::clicked, this, [this] { action([this] { logic_.redeemPoints(); }); });
  // The focus moves to the box named by failedField only when the change is refused.
  connect(btChange_, &QPushButton::clicked, this, [this] {
    bool changed = false;
    action([&] { changed = logic_.changePassword(oldPassword_->text(), newPassword_->text(), verify_->text()); });
    if (!changed) passwordRefused();
  });
  connect(btClear_, &QPushButton::clicked, this, [this] {
    bool cleared = false;
    action([&] { cleared = logic_.clearPassword(); });
    if (!cleared) passwordRefused();
  });
  new InputCardKeys(this);
  cardNo_->setFocus();
}

void TFormInputCard::action(const std::function<void()>& work) {
  RunGuarded(this, work);
  showState();
}

// A single read on the first show only, and only when readOnShow_ is set. It is deferred so the
// dialog is visible before the reader is asked.
void TFormInputCard::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!readOnShow_) return;
  readOnShow_ = false;
  QTimer::singleShot(0, this, &TFormInputCard::readCard);
}

void TFormInputCard::readCard() {
  CardEntry::Outcome o = CardEntry::Outcome::Nothing;
  action([&] { o = logic_.readCard(); });
  outcome(o);
}

void TFormInputCard::cardLeft() {
  CardEntry::Outcome o = CardEntry::Outcome::Nothing;
  action([&] { o = logic_.leaveCard(); });
  outcome(o);
}

// The card box gets the focus back only if it takes Tab focus, which it does not when the card is
// reader-only. A refused card moves no focus.
void TFormInputCard::outcome(CardEntry::Outcome o) {
  switch (o) {
    case CardEntry::Outcome::NotFound:
    case CardEntry::Outcome::MemberMissing:
      if (cardNo_->focusPolicy() & Qt::TabFocus) focusLater(cardNo_);
      break;
    case CardEntry::Outcome::MemberFound:
      focusLater(btOk_);
      break;
    case CardEntry::Outcome::Refused:
    case CardEntry::Outcome::Nothing:
      break;
  }
}

void TFormInputCard::passwordRefused() {
  switch (logic_.failedField()) {
    case CardEntry::Field::OldPassword:
      oldPassword_->setFocus();
      break;
    case CardEntry::Field::NewPassword:
      newPassword_->setFocus();
      break;
    case CardEntry::Field::Card:
    case CardEntry::Field::None:
      break;
  }
}

void TFormInputCard::focusLater(QWidget* w) {
  // Not while the focus is on its way out of the card box.
  QTimer::singleShot(0, w, [w] { w->setFocus(); });
}

// The card box is written only when its text differs, so the operator's cursor stays put while the
// numbers match.
void TFormInputCard::showState() {
  if (cardNo_->text() != logic_.cardText()) cardNo_->setText(logic_.cardText());
  code_->setText(logic_.memberCode());
  name_->setText(logic_.memberName());
  for (int i = 0; i < CardEntry::kAmounts; ++i) amounts_[i]->setText(logic_.amount(i));
}

// memberCode and cardNo are left as they were unless the dialog is accepted. A dialog error shown
// by RunGuarded returns false.
bool ShowInputCard(QWidget* owner, QString& memberCode, QString& cardNo) {
  bool ok = false;
  RunGuarded(owner, [&] {
    TFormInputCard form(owner);
    if (form.exec() != QDialog::Accepted) return;
    memberCode = form.logic().resultCode();
    cardNo = form.logic().resultCard();
    ok = true;
  });
  return ok;
}

}  // namespace till::members
