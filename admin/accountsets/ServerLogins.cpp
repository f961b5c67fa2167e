/*
 * Manages a PostgreSQL server's login roles for the back office. Every statement is first written
 * by the server through statement() or databaseStatement(), and then run on the same connection.
 * addLogin computes the password verifier, then creates the role, grants it the database and
 * schema rights, and makes it a member of accountSetOwner()'s role, all in one transaction.
 * changePassword first proves the old password by opening a second connection with it. dropLogin
 * takes back the rights in the reverse order before it drops the role.
 */
#include "admin/accountsets/ServerLogins.h"

#include "core/text/StoredText.h"
#include "core/ui/Messages.h"

#include <QSqlDriver>

#include <libpq-fe.h>

namespace till::admin {

ServerLogins::ServerLogins(db::Database& conn, QWidget* window) : conn_(conn), window_(window) {}

QString ServerLogins::storedPassword(const QString& name, const QString& typed) {
  // The check is case-sensitive, so "shop_md5" stores MD5Hex of the typed text while "shop_MD5"
  // stores the text as typed.
  return name.contains(QStringLiteral("md5"), Qt::CaseSensitive) ? MD5Hex(typed) : typed;
}

// Returns true, after showing a warning, when the box is empty. Callers chain the calls with ||,
// so only the first empty box is reported.
bool ServerLogins::refuseEmpty(const QString& value, const QString& label) {
  if (!value.isEmpty()) return false;
  ui::warning(u'[' + label + QStringLiteral("]还没有填写呢！"), QStringLiteral("提示："), window_);
  return true;
}

QString ServerLogins::verifier(const QString& name, const QString& password) {
  // The verifier needs libpq, so a SQLite or closed connection fails here with a Usage error,
  // before any statement runs.
  if (conn_.engine() != db::Engine::PostgreSQL || !conn_.isOpen())
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("没有连接到服务器数据库"));
  const QVariant handle = conn_.raw().driver()->handle();
  // The driver hands out its libpq connection (named after libpq's struct).
  if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("没有连接到服务器数据库"));
  // The QVariant holds the PGconn pointer itself, so its data is read as a pointer to that
  // pointer.
  PGconn* pg = *static_cast<PGconn* const*>(handle.constData());
  // The algorithm the server is set to store (password_encryption).
  char* enc = PQencryptPasswordConn(pg, password.toUtf8().constData(), name.toUtf8().constData(), nullptr);
  // A null result means libpq could not compute the verifier; libpq's message on the connection
  // becomes the error text.
  if (!enc) throw db::DbError(db::DbError::Kind::Statement, QString::fromUtf8(PQerrorMessage(pg)).trimmed());
  // The text is copied into a QString before PQfreemem, because enc is memory owned by libpq.
  const QString v = QString::fromLatin1(enc);
  PQfreemem(enc);
  return v;
}

QString ServerLogins::statement(const QString& formatText, const QVariantList& args) {
  QStringList casts;
  for (int i = 0; i < args.size(); ++i) casts << QStringLiteral("CAST(? AS text)");
  return conn_
      .scalar(QStringLiteral("select format(CAST(? AS text), %1)").arg(casts.join(u',')), QVariantList{formatText} + args)
      .toString();
}

QString ServerLogins::databaseStatement(const QString& formatText, const QString& name) {
  return conn_
      .scalar(QStringLiteral("select format(CAST(? AS text), current_database(), CAST(? AS text))"), {formatText, name})
      .toString();
}

QString ServerLogins::accountSetOwner() {
  const db::Rows r = conn_.query(QStringLiteral(
      "select r.rolname, r.rolsuper from pg_class c join pg_roles r on r.oid = c.relowner where c.oid = to_regclass('gg_xtbl')"));
  // to_regclass gives null when gg_xtbl does not exist, so the join yields no row. The empty
  // result then tells addLogin to grant no membership.
  if (r.empty()) return {};
  const QString owner = r.text(0, QStringLiteral("rolname"));
  if (!r.flag(0, QStringLiteral("rolsuper"))) return owner;
  // A member of a superuser's role would be a superuser: the account set's tables go to a role
  // of its own first, the owner role of the database (which may not log in), and stay within
  // reach of the superuser. The program's objects only: those of extensions stay as they are,
  // and a sequence of a table's column follows its table.
  const QString role = conn_.scalar(QStringLiteral("select left(current_database(), 57) || '_owner'")).toString();
  // The role is created only when missing, so every later login reuses the same owner role.
  if (conn_.scalar(QStringLiteral("select count(*) from pg_roles where rolname = CAST(? AS text)"), {role}).toInt() == 0)
    conn_.exec(statement(QStringLiteral("CREATE ROLE %I NOLOGIN"), {role}));
  conn_.exec(statement(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %I"), {role}));
  // The role name is quoted once here because the ALTER statements below are put together with
  // arg. The object names come already quoted from their regclass and regprocedure text.
  const QString quoted = conn_.scalar(QStringLiteral("select quote_ident(CAST(? AS text))"), {role}).toString();
  const db::Rows objects = conn_.query(QStringLiteral(
      "select 'TABLE ' || c.oid::regclass::text as o from pg_class c where c.relnamespace = to_regnamespace('public') "
      "and c.relowner = to_regrole(CAST(? AS text)) and c.relkind in ('r','p','v','m','f','S') "
      "and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass and d.objid = c.oid "
      "and d.deptype in ('a','i','e')) "
      "union all select 'FUNCTION ' || p.oid::regprocedure::text from pg_proc p where p.pronamespace = "
      "to_regnamespace('public') and p.proowner = to_regrole(CAST(? AS text)) and not exists (select 1 from pg_depend d "
      "where d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')"),
      {owner, owner});
  for (int i = 0; i < objects.size(); ++i)
    conn_.exec(QStringLiteral("ALTER %1 OWNER TO %2").arg(objects.text(i, QStringLiteral("o")), quoted));
  // The new role is returned in place of the superuser, so logins become members of it.
  return role;
}

QStringList ServerLogins::list() {
  QStringList names;
  const db::Rows r = conn_.query(QStringLiteral("select rolname from pg_roles where rolcanlogin order by rolname"));
  for (int i = 0; i < r.size(); ++i) names << r.text(i, QStringLiteral("rolname"));
  return names;
}

bool ServerLogins::addLogin(const QString& name, const QString& password, const QString& verify) {
  if (refuseEmpty(name, QStringLiteral("用户名")) || refuseEmpty(password, QStringLiteral("密码")) ||
      refuseEmpty(verify, QStringLiteral("验证密码")))
    return false;
  if (password != verify) {
    ui::warning(QStringLiteral("密码]与[验证密码]不一致，请重新填写！"), QStringLiteral("提示："), window_);
    return false;
  }
  try {
    // The verifier is computed before the transaction opens, from the stored form of the password.
    // For "shop_md5" with "abc", libpq hashes MD5Hex("abc").
    const QString v = verifier(name, storedPassword(name, password));
    db::Database::Transaction tx(conn_);
    conn_.exec(statement(QStringLiteral("CREATE ROLE %I LOGIN PASSWORD %L"), {name, v}));
    // The rights of an owner of the account set's database: its tables now and those made later.
    conn_.exec(databaseStatement(QStringLiteral("GRANT ALL PRIVILEGES ON DATABASE %I TO %I"), name));
    for (const char* grant : {"GRANT USAGE, CREATE ON SCHEMA public TO %I",
                              "GRANT ALL PRIVILEGES ON ALL TABLES IN SCHEMA public TO %I",
                              "GRANT ALL PRIVILEGES ON ALL SEQUENCES IN SCHEMA public TO %I",
                              "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO %I",
                              "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON SEQUENCES TO %I"})
      conn_.exec(statement(QLatin1String(grant), {name}));
    // A member of the role owning the account set's tables: what only an owner may do (an
    // upgrade's new columns among it) the login does too.
    const QString owner = accountSetOwner();
    // An empty owner, meaning the database holds no account set, leaves the login with its grants
    // and no membership.
    if (!owner.isEmpty()) conn_.exec(statement(QStringLiteral("GRANT %I TO %I"), {owner, name}));
    tx.commit();
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("新建用户失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  ui::info(QStringLiteral("新建用户成功！"), QStringLiteral("提示："), window_);
  return true;
}

bool ServerLogins::changePassword(const QString& name, const QString& oldPassword, const QString& newPassword,
                                  const QString& verify) {
  if (refuseEmpty(name, QStringLiteral("用户名")) || refuseEmpty(oldPassword, QStringLiteral("原密码")) ||
      refuseEmpty(newPassword, QStringLiteral("新密码")) || refuseEmpty(verify, QStringLiteral("验证密码")))
    return false;
  if (newPassword != verify) {
    ui::warning(QStringLiteral("[新密码]与[验证密码]不一致，请重新填写！"), QStringLiteral("提示："), window_);
    return false;
  }
  try {
    // The old password must open the login, as the server checks it before taking a new one.
    db::ConnectParams p = conn_.params();
    p.user = name;
    p.password = storedPassword(name, oldPassword);
    {
      db::Database probe;
      QString err;
      // A failed login with the old password aborts before the new verifier is computed, and the
      // reason comes from open.
      if (!probe.open(p, &err)) throw db::DbError(db::DbError::Kind::Connect, err);
    }
    const QString v = verifier(name, storedPassword(name, newPassword));
    // A single statement, so no transaction is opened.
    conn_.exec(statement(QStringLiteral("ALTER ROLE %I PASSWORD %L"), {name, v}));
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("修改密码失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  ui::info(QStringLiteral("修改密码成功！"), QStringLiteral("提示："), window_);
  return true;
}

bool ServerLogins::dropLogin(const QString& name) {
  if (refuseEmpty(name, QStringLiteral("用户名"))) return false;
  // The confirmation's last-but-one argument is false, and on a No nothing is revoked.
  if (!ui::askYesNo(QStringLiteral("您确信要删除用户[") + name + QStringLiteral("]吗？"), QStringLiteral("提示："), false, window_))
    return false;
  try {
    db::Database::Transaction tx(conn_);
    // Default privileges are revoked first, then the existing table and sequence rights, then the
    // schema and the database. DROP ROLE comes last because PostgreSQL refuses to drop a role that
    // still holds privileges. If it still fails, the transaction is not committed.
    for (const char* revoke : {"ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON TABLES FROM %I",
                               "ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE ALL ON SEQUENCES FROM %I",
                               "REVOKE ALL PRIVILEGES ON ALL TABLES IN SCHEMA public FROM %I",
                               "REVOKE ALL PRIVILEGES ON ALL SEQUENCES IN SCHEMA public FROM %I",
                               "REVOKE ALL ON SCHEMA public FROM %I"})
      conn_.exec(statement(QLatin1String(revoke), {name}));
    conn_.exec(databaseStatement(QStringLiteral("REVOKE ALL PRIVILEGES ON DATABASE %I FROM %I"), name));
    conn_.exec(statement(QStringLiteral("DROP ROLE %I"), {name}));
    tx.commit();
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("删除用户失败！原因：") + e.text(), QStringLiteral("提示："), window_);
    return false;
  }
  ui::info(QStringLiteral("删除用户成功！"), QStringLiteral("提示："), window_);
  return true;
}

}  // namespace till::admin
