#include "admin/login/AccountSetSwitch.h"

#include "core/DataModule.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"

namespace till::admin {

AccountSetSwitch::AccountSetSwitch(QObject* parent) : AccountSetSession(false, parent) {
  if (!FormDM) return;
  const db::Database& m = FormDM->MainConnection;
  loggedIn_ = m.params();
  wasOpen_ = m.isOpen();
  generation_ = m.generation();
}

bool AccountSetSwitch::restoreConnection(QWidget* window) {
  if (result_ == LoggedIn || !FormDM) return true;
  db::Database& m = FormDM->MainConnection;
  if (m.generation() == generation_ && m.isOpen() == wasOpen_) return true;  // left as it was
  QString reason;
  if (m.open(loggedIn_, &reason)) return true;
  ui::warning(QStringLiteral("数据库连接失败！原因：") + reason, QStringLiteral("提示："), window);
  result_ = LoginTried;
  return false;
}

AccountSetSwitch::Outcome AccountSetSwitch::checkOperator(const QString& loginName, const QString& password,
                                                          QWidget* window) {
  if (!connected()) return Outcome::Refused;
  if (CheckRequired(window, loginName, QStringLiteral("登录名称"))) return Outcome::EmptyName;
  // The current login state with the new account set and operator; taken over only when he passes.
  LoginState candidate = withAccountSet(app().login);
  static const OperatorCheckRules rules{QStringLiteral("0000"), QStringLiteral("提示："), 4};
  try {
    switch (checkOperatorOn(FormDM->MainConnection, loginName, password, rules, wrongPasswords_, candidate)) {
      case OperatorCheck::Refused: return Outcome::Refused;
      case OperatorCheck::Ended: return Outcome::Ended;
      case OperatorCheck::Passed: break;
    }
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), window);
    return Outcome::Refused;
  }
  // The list position counts from 1 here, before the database type (the login's is the other way).
  candidate.DocNoInfix = QString::number(chosenIndex() + 1) + QString::number(candidate.DBType);
  app().login = candidate;
  result_ = LoggedIn;
  return Outcome::LoggedIn;
}

}  // namespace till::admin
