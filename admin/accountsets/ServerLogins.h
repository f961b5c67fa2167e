#pragma once
// The logins of an account set's server, without widgets: PostgreSQL roles that may log in. A new
// login gets the rights of an owner of the account set's database and is a member of the role
// owning its tables (never of a superuser's); its password is the typed one,
// or its MD5 digest (upper-case hex) when the login name contains "md5".
//
// Names and passwords never become SQL text on the client: the server writes every statement with
// format('%I', '%L') from bound values, and the password goes to the server only as the verifier
// the client library computes from it (the way the server stores it), never in the clear.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace till::admin {

class ServerLogins {
 public:
  // `conn`: a connection to the account set's database with the rights to manage logins.
  explicit ServerLogins(db::Database& conn, QWidget* window = nullptr);

  // The password a login keeps for a typed one: MD5Hex when the name contains "md5"
  // (case-sensitive), otherwise the typed text.
  static QString storedPassword(const QString& name, const QString& typed);

  // The names of the roles that may log in, in order.
  QStringList list();
  // "新建[&N]": the checks of the boxes, then the role with its password and the owner's rights on
  // the connection's database, in one transaction. Messages for every outcome.
  bool addLogin(const QString& name, const QString& password, const QString& verify);
  // "修改[&M]": the checks of the boxes, the old password tried by logging in with it, then the
  // new password.
  bool changePassword(const QString& name, const QString& oldPassword, const QString& newPassword, const QString& verify);
  // Takes back the rights on the connection's database and drops the role (never a table).
  bool dropLogin(const QString& name);

 private:
  bool refuseEmpty(const QString& value, const QString& label);
  QString verifier(const QString& name, const QString& password);
  // The statement the server writes from a format text and bound values ("%I", "%L").
  QString statement(const QString& formatText, const QVariantList& args);
  // The same with the connection's database as the first "%I".
  QString databaseStatement(const QString& formatText, const QString& name);
  // The role owning the account set's tables (GG_XTBL's owner), which the logins are made members
  // of; tables a superuser owns are given to the database's owner role first. Empty when the
  // database holds no account set.
  QString accountSetOwner();

  db::Database& conn_;
  QWidget* window_;
};

}  // namespace till::admin
