/*
 * Builds the account-set list, progress label and three buttons on the given form, and runs the
 * connect-then-check sequence of a login click against an AccountSetSession. When the session is
 * already connected, click runs the check callback at once. Otherwise it marks checkAfterConnect_,
 * shows the hourglass and starts a connect, and connectFinished runs the check only if that mark
 * is still set and the connect succeeded. reset and a change of account set drop the pending
 * check.
 */
#include "admin/login/LoginControls.h"

#include "admin/login/Login.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace till::admin {

namespace {

QPushButton* button(QWidget* form, const QString& caption, const char* name) {
  auto* b = new QPushButton(caption, form);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

LoginControls::LoginControls(AccountSetSession& session, QWidget* form, std::function<void()> check)
    : session_(session),
      accountSets_(new QComboBox(form)),
      progress_(new QLabel(form)),
      button_(button(form, QStringLiteral("登录[&L]"), "btLogin")),
      exit_(button(form, QStringLiteral("退出[&E]"), "btExit")),
      account_(button(form, QStringLiteral("账套[&A]"), "btAccount")),
      check_(std::move(check)) {
  accountSets_->setObjectName(QStringLiteral("ComboBox_ZT"));
  accountSets_->setEditable(false);
  progress_->setObjectName(QStringLiteral("lbMsg"));
  connect(&session_, &AccountSetSession::connectFinished, this, &LoginControls::connectFinished);
  connect(&session_, &AccountSetSession::progress, this,
          [this](int percent) { progress_->setText(AccountSetConnector::percentText(percent)); });
  // During fillAccountSets the filling_ flag stops the clear and the refill from reaching the
  // session. A choice made by the user picks the account set, clears the progress text and drops
  // any pending check.
  connect(accountSets_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    if (filling_) return;
    session_.chooseAccountSet(index);
    progress_->clear();
    reset();
  });
}

LoginControls::~LoginControls() {
  // The form may have dropped its widgets already (a window closed while it connects): only the
  // hourglass is given back.
  if (waiting_ && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void LoginControls::fillAccountSets() {
  filling_ = true;
  accountSets_->clear();
  for (const AccountSet& s : session_.accountSets()) accountSets_->addItem(s.MC);
  // A defaultIndex of -1 leaves no item current. Because filling_ is still set, this choice is not
  // passed on to the session.
  accountSets_->setCurrentIndex(session_.defaultIndex());
  filling_ = false;
  progress_->clear();
}

void LoginControls::click() {
  // A click while a connect runs is ignored, so each click gives at most one connect and one
  // check.
  if (session_.connecting()) return;
  if (session_.connected()) {
    check_();
    return;
  }
  // The flag must be set before startConnect because connectFinished may fire before it returns.
  // If it were set later, that early finish would skip the check.
  checkAfterConnect_ = true;
  waiting_ = true;
  button_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool started = session_.startConnect();
  // Example: a file account set opens at once, so connectFinished has already run endWait and the
  // check; started is true and connecting() is false, and the endWait here returns early.
  if (!started || !session_.connecting()) {
    // Nothing to wait for: refused, or already finished (a file opens at once).
    endWait();
    if (!started) checkAfterConnect_ = false;
  }
}

void LoginControls::reset() {
  checkAfterConnect_ = false;
  endWait();
}

void LoginControls::endWait() {
  // waiting_ makes the wait end only once, so each override cursor set by click is restored once,
  // whichever of these calls comes first.
  if (!waiting_) return;
  waiting_ = false;
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  button_->setEnabled(true);
}

void LoginControls::connectFinished(bool ok) {
  endWait();
  // The flag is cleared before the callback runs, so one click gives at most one check.
  const bool check = checkAfterConnect_ && ok;
  checkAfterConnect_ = false;
  if (check) check_();
}

}  // namespace till::admin
