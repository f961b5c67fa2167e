#include "admin/ChangeZT.h"

#include "core/DataModule.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"

namespace till::admin {

AccountSetSwitch::AccountSetSwitch(QObject* parent) : AccountSetSession(false, parent) {}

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
