/*
 * Holds the login logic that the login and the account-set switch share: settings read from the
 * [Public] section of Default.ini, account sets read from GG_ZT and turned into connect
 * parameters, remembered logins kept in GG_DL, and the operator check against the stored admin
 * password or against BM_YG. AccountSetSession owns an AccountSetConnector: startConnect plans a
 * connect and starts it into FormDM->MainConnection, and connectDone then checks the schema and
 * the table rights before marking the session connected. A checkOperator then builds a candidate
 * with withAccountSet and copies it into app().login only after the check passes. LoginSession
 * adds the remembered logins, and once a login passes it writes Default.ini and loads the
 * settings.
 */
#include "admin/login/Login.h"

#include "core/AppPaths.h"
#include "core/DataModule.h"
#include "core/SecretStore.h"
#include "core/Settings.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"
#include "core/text/StoredText.h"
#include "core/ui/Messages.h"

#include <QFileInfo>

namespace till::admin {

namespace {

// Without a loaded Default.ini the default is returned, so these settings work before the file is
// opened.
QString publicSetting(const char* key, const QString& def) {
  return app().DefaultIni ? app().DefaultIni->readString(QStringLiteral("Public"), QLatin1String(key), def) : def;
}

QString g_applicationTitle;

const QString kAdmin = QStringLiteral("admin");

}  // namespace

// ---------------------------------------------------------------- settings of the login

QString DefaultAdminPassword() { return publicSetting("DefaultAdminPassword", QStringLiteral("8888")); }

QString SqlPasswordPrefix() { return publicSetting("SqlPasswordPrefix", QStringLiteral("Till_")); }

// 0 and 1 have their own labels; any other value, including a negative one, gets "连锁版".
QString editionLabel(int softType) {
  switch (softType) {
    case 0: return QStringLiteral("标准版");
    case 1: return QStringLiteral("专业版");
    default: return QStringLiteral("连锁版");
  }
}

// A title set through setApplicationTitle wins; setting an empty title falls back to ProductTitle.
QString applicationTitle() { return g_applicationTitle.isEmpty() ? app().ProductTitle : g_applicationTitle; }

void setApplicationTitle(const QString& title) { g_applicationTitle = title; }

// ---------------------------------------------------------------- account sets

QList<AccountSet> loadAccountSets(db::Database& zt, int* defaultIndex, bool datesOldRows) {
  // Only when `datesOldRows` is set (the login session, not the switch): rows dated before
  // 2011-01-01 are re-dated to now before the read.
  if (datesOldRows)
    zt.exec(QStringLiteral("update GG_ZT set RQ=? where RQ<?"), {QDateTime::currentDateTime(), QDate(2011, 1, 1)});
  const db::Rows r = zt.query(QStringLiteral("select * from GG_ZT order by XH"));
  QList<AccountSet> sets;
  int def = -1;
  for (int i = 0; i < r.size(); ++i) {
    AccountSet s;
    s.XH = int(r.integer(i, QStringLiteral("XH")));
    s.MC = r.text(i, QStringLiteral("MC"));
    s.RQ = r.dateTime(i, QStringLiteral("RQ"));
    s.DBType = int(r.integer(i, QStringLiteral("DBType")));
    s.DBName1 = r.text(i, QStringLiteral("DBName1"));
    s.DBName2 = r.text(i, QStringLiteral("DBName2"));
    s.ServerName = r.text(i, QStringLiteral("ServerName"));
    s.UserID = r.text(i, QStringLiteral("UserID"));
    s.UserPass = r.text(i, QStringLiteral("UserPass"));
    s.TimeOut = int(r.integer(i, QStringLiteral("TimeOut")));
    s.LineNo = int(r.integer(i, QStringLiteral("LineNo")));
    s.Default = int(r.integer(i, QStringLiteral("Default")));
    s.ZTType = int(r.integer(i, QStringLiteral("ZTType")));
    // If several rows are marked default, the last one wins: with Default values 0, 1, 1 the index
    // is 2; with none the index is -1.
    if (s.Default == 1) def = i;
    sets << s;
  }
  if (defaultIndex) *defaultIndex = def;
  return sets;
}

QString serverLoginPassword(const QString& userId, const QString& plainPassword) {
  // Checked in order and case-sensitively: a login name containing "md5" gets the MD5 hex of the
  // password, even if it also contains "_com"; otherwise "_com" gets the configured prefix in
  // front of the password, and any other name gets the plain password.
  if (userId.contains(QStringLiteral("md5"), Qt::CaseSensitive)) return MD5Hex(plainPassword);
  if (userId.contains(QStringLiteral("_com"), Qt::CaseSensitive)) return SqlPasswordPrefix() + plainPassword;
  return plainPassword;
}

QString revealAccountSetPassword(const QString& stored) {
  // A stored password that cannot be revealed becomes an empty password.
  return SecretStore::instance().reveal(stored, SecretStore::Legacy::Plain).value_or(QString());
}

// "srv,6543" gives host "srv" and port 6543; "srv" gives port 5432; "srv,abc" gives port 0 and
// false, and so does a port above 65535.
bool splitServerAddress(const QString& server, QString* host, int* port) {
  const int comma = server.indexOf(u',');
  *host = (comma < 0 ? server : server.left(comma)).trimmed();
  *port = comma < 0 ? 5432 : server.mid(comma + 1).trimmed().toInt();
  return *port > 0 && *port <= 65535;
}

ConnectPlan planConnect(const AccountSet& set) {
  ConnectPlan plan;
  // The service line is set first, before any check, so it applies even when the plan is refused
  // or given up.
  SetServiceLine(set.LineNo);
  if (set.DBType != 0) {
    QString server = set.ServerName;
    // A true result gives up with no message; startConnect then returns false without a warning.
    if (ResolveServerName(server)) {
      plan.kind = ConnectPlan::Kind::GiveUp;
      return plan;
    }
    db::ConnectParams& p = plan.params;
    p.engine = db::Engine::PostgreSQL;
    // A bad port returns with only the message set, and the connect is not started.
    if (!splitServerAddress(server, &p.host, &p.port)) {
      plan.message = QStringLiteral("当前所选账套的服务器[%1]端口不正确！").arg(set.ServerName);
      return plan;
    }
    p.database = set.DBName2;
    p.user = set.UserID;
    // No login name: the operating-system user, authenticated by the server without a password.
    if (!set.UserID.isEmpty()) p.password = serverLoginPassword(set.UserID, revealAccountSetPassword(set.UserPass));
    p.connectTimeoutSec = set.timeoutSeconds();
    plan.database = set.DBName2;
    plan.kind = ConnectPlan::Kind::Ready;
    return plan;
  }
  static const QString howTo = QStringLiteral(
      "请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中选中当前账套，然后点击[浏览]按钮选择。");
  // A file account set is refused with a message unless DBName1 names a path that
  // accountSetFilePath accepts and that exists as a regular file; each refusal adds the same
  // how-to text.
  if (set.DBName1.trimmed().isEmpty()) {
    plan.message = QStringLiteral("当前所选账套没有配置数据库文件！\r\r") + howTo;
    return plan;
  }
  QString refusal;
  const QString path = till::accountSetFilePath(set.DBName1, &refusal);
  if (path.isEmpty()) {
    plan.message = refusal + QStringLiteral("\r\r") + howTo;
    return plan;
  }
  if (!QFileInfo(path).isFile()) {
    plan.message = QStringLiteral("当前所选账套配置的数据库文件[") + path + QStringLiteral("]不存在！") +
                   QStringLiteral("\r\r") + howTo;
    return plan;
  }
  plan.params.engine = db::Engine::SQLite;
  plan.params.file = path;
  plan.params.connectTimeoutSec = set.timeoutSeconds();
  plan.database = path;
  plan.kind = ConnectPlan::Kind::Ready;
  return plan;
}

// ---------------------------------------------------------------- remembered logins

std::optional<QString> revealRememberedPassword(const QString& stored) {
  // Returns nothing when the stored value cannot be revealed; the caller then treats the password
  // as not remembered.
  return SecretStore::instance().reveal(stored, SecretStore::Legacy::Scrambled);
}

QList<RememberedLogin> loadRememberedLogins(db::Database& zt) {
  const QString select = QStringLiteral("select * from GG_DL order by BM");
  db::Rows r = zt.query(select);
  // An empty table is seeded with one row for the administrator (code 000, marked as remembered,
  // empty password) and read again, so the list is never empty.
  if (r.empty()) {
    zt.exec(QStringLiteral("insert into GG_DL(BM, MC, DLMC, MM, JZMM) values(?, ?, ?, ?, ?)"),
            {QStringLiteral("000"), QStringLiteral("管理员"), kAdmin, QString(), QStringLiteral("T")});
    r = zt.query(select);
  }
  QList<RememberedLogin> list;
  for (int i = 0; i < r.size(); ++i) {
    RememberedLogin l;
    l.BM = r.text(i, QStringLiteral("BM"));
    l.MC = r.text(i, QStringLiteral("MC"));
    l.DLMC = r.text(i, QStringLiteral("DLMC"));
    // Only rows marked "T" are revealed; a value that cannot be revealed leaves that row without a
    // remembered password.
    if (r.text(i, QStringLiteral("JZMM")) == u"T") {
      const std::optional<QString> pw = revealRememberedPassword(r.text(i, QStringLiteral("MM")));
      l.remembered = pw.has_value();
      if (pw) l.password = *pw;
    }
    list << l;
  }
  return list;
}

void rememberLogin(db::Database& zt, const QString& staffCode, const QString& staffName, const QString& loginName,
                   const QString& password, bool remember) {
  QString mm;
  // When protect yields nothing, JZMM is written as "F" with an empty MM, so no password is stored
  // in readable form.
  if (remember && !password.isEmpty()) {
    mm = SecretStore::instance().protect(password);
    if (mm.isEmpty()) remember = false;  // no key could be made: the password is not kept
  }
  const QString jzmm = remember ? QStringLiteral("T") : QStringLiteral("F");
  db::Database::Transaction tx(zt);
  // The staff code is matched without regard to case, and an existing row is then updated under
  // its own stored spelling of BM; the lookup and the write share one transaction.
  const QVariant found = zt.scalar(QStringLiteral("select BM from GG_DL where lower(BM)=lower(CAST(? AS varchar(10)))"),
                                   {staffCode});
  if (found.isNull())
    zt.exec(QStringLiteral("insert into GG_DL(BM, MC, DLMC, MM, JZMM) values(?, ?, ?, ?, ?)"),
            {staffCode, staffName, loginName, mm, jzmm});
  else
    zt.exec(QStringLiteral("update GG_DL set MC=?, DLMC=?, MM=?, JZMM=? where BM=?"),
            {staffName, loginName, mm, jzmm, found.toString()});
  tx.commit();
}

void clearRememberedLogins(db::Database& zt) { zt.exec(QStringLiteral("delete from GG_DL")); }

// ---------------------------------------------------------------- the operator check

bool isAdministratorName(const QString& loginName) { return loginName.toLower() == kAdmin; }

// A null or empty AdminPassword falls back to DefaultAdminPassword.
QString storedAdminPassword(db::Database& db) {
  const QString stored = db.scalar(QStringLiteral("select AdminPassword as MM from GG_XTBL")).toString();
  return stored.isEmpty() ? DefaultAdminPassword() : stored;
}

OperatorCheck checkOperatorOn(db::Database& db, const QString& loginName, const QString& password,
                              const OperatorCheckRules& rules, int& misses, LoginState& candidate) {
  QString stored;
  candidate.LoginName = loginName;
  // "Admin" or "ADMIN" is taken as the administrator, and the candidate's login name becomes
  // lower-case "admin".
  if (isAdministratorName(loginName)) {
    stored = storedAdminPassword(db);
    candidate.StaffCode = rules.adminStaffCode;
    candidate.StaffID.clear();
    candidate.StaffName = QStringLiteral("管理员");
    candidate.DeptCode.clear();
    candidate.LoginName = kAdmin;
  } else {
    // The login name ignores case; a staff member whose login name matches comes before one
    // whose code matches, then by code.
    const QString byName = QStringLiteral("lower(DLMC)=lower(CAST(? AS varchar(50)))");
    // For "007", a staff member whose DLMC is "007" comes before one whose BM is "007"; the check
    // then uses only the first row.
    const db::Rows r = db.query(QStringLiteral("select * from BM_YG where ") + byName +
                                    QStringLiteral(" or BM=? order by case when ") + byName +
                                    QStringLiteral(" then 0 else 1 end, BM"),
                                {loginName, loginName, loginName});
    if (r.empty()) {
      ui::warning(QStringLiteral("[登录名称]不存在,请重新填写!"), rules.refusalTitle);
      return OperatorCheck::Refused;
    }
    if (!r.flag(0, QStringLiteral("QY_FLAG"))) {
      ui::warning(QStringLiteral("员工[") + r.text(0, QStringLiteral("MC")) + QStringLiteral("]已停止使用!"),
                  rules.refusalTitle);
      return OperatorCheck::Refused;
    }
    AssignStaff(candidate, r);
    stored = r.text(0, QStringLiteral("MM"));
  }
  // The password comparison is exact. `misses` belongs to the caller and grows across attempts:
  // with missesToEnd 3, the first two wrong passwords warn and return Refused, and the third
  // returns Ended with no message.
  if (stored != password) {
    if (++misses >= rules.missesToEnd) return OperatorCheck::Ended;
    ui::warning(QStringLiteral("[登录密码]不正确,请重新填写!"), QStringLiteral("提示"));
    return OperatorCheck::Refused;
  }
  candidate.LoginPassword = password;
  return OperatorCheck::Passed;
}

// ---------------------------------------------------------------- AccountSetSession

AccountSetSession::AccountSetSession(bool datesOldRows, QObject* parent) : QObject(parent), datesOldRows_(datesOldRows) {
  // Progress is forwarded as it is; the connector's end goes through connectDone, which adds the
  // schema check.
  connect(&connector_, &AccountSetConnector::progress, this, &AccountSetSession::progress);
  connect(&connector_, &AccountSetConnector::finished, this, &AccountSetSession::connectDone);
}

// The connector is aborted, so no finished signal reaches connectDone while this object is being
// destroyed.
AccountSetSession::~AccountSetSession() { connector_.abort(); }

bool AccountSetSession::openLocal() {
  // Closing first makes openLocal a reopen when the local file is already open.
  FormDM->closeLocalFile();
  QString err;
  if (!FormDM->openLocalFile(&err)) {
    ui::warning(QStringLiteral("读取账套配置信息失败！原因：") + err, QStringLiteral("提示："));
    return false;
  }
  return reloadAccountSets();
}

void AccountSetSession::closeLocal() {
  abortConnect();
  if (FormDM) FormDM->closeLocalFile();
}

bool AccountSetSession::reloadAccountSets() {
  // Any earlier connect no longer counts once the list is reread; on an error the list, default
  // and choice are all emptied.
  connected_ = false;
  try {
    sets_ = loadAccountSets(FormDM->ZTConnection, &defaultIndex_, datesOldRows_);
  } catch (const db::DbError& e) {
    sets_.clear();
    defaultIndex_ = -1;
    chosen_ = -1;
    ui::warning(QStringLiteral("读取账套配置信息失败！原因：") + e.text(), QStringLiteral("提示："));
    return false;
  }
  chosen_ = defaultIndex_;
  // An empty list (a new or emptied local file) would leave nothing to log in to without a word.
  if (sets_.isEmpty()) ui::info(noAccountSetText(), QStringLiteral("提示："));
  return true;
}

QString AccountSetSession::noAccountSetText() {
  return QStringLiteral("还没有任何账套！\r\r请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中新建账套。");
}

void AccountSetSession::chooseAccountSet(int index) {
  // Choosing the same entry again keeps a running or finished connect; any other choice aborts it
  // and clears the connected state.
  if (index == chosen_) return;
  abortConnect();
  chosen_ = index;
  connected_ = false;
}

bool AccountSetSession::startConnect() {
  // Refuses while a connect is running, for an index outside the list, and for a set without a
  // name.
  if (connector_.busy() || chosen_ < 0 || chosen_ >= sets_.size()) return false;
  const AccountSet& set = sets_[chosen_];
  if (set.MC.isEmpty()) return false;
  pending_ = LoginState{};
  pending_.AccountSetName = set.MC;
  pending_.AccountSetType = set.ZTType;
  pending_.DBType = set.DBType;
  pendingLineNo_ = set.LineNo;
  connected_ = false;
  // MainConnection is closed before planning, so even a plan that gives up or is refused leaves it
  // closed.
  FormDM->MainConnection.close();
  const ConnectPlan plan = planConnect(set);
  if (plan.kind == ConnectPlan::Kind::GiveUp) return false;
  if (plan.kind == ConnectPlan::Kind::Refused) {
    ui::warning(plan.message, QStringLiteral("提示："));
    return false;
  }
  pending_.AccountSetDatabase = plan.database;
  connector_.start(FormDM->MainConnection, plan.params, set.timeoutSeconds());
  return true;
}

void AccountSetSession::abortConnect() { connector_.abort(); }

QString AccountSetSession::notUpgradedText(const QStringList& missing) {
  // Lists at most six names joined with "、": eight missing items give six names followed by "等8项".
  const int shown = std::min<int>(int(missing.size()), 6);
  QString list = missing.mid(0, shown).join(QStringLiteral("、"));
  if (missing.size() > shown) list += QStringLiteral("等%1项").arg(missing.size());
  return QStringLiteral("当前所选账套的数据库缺少本程序需要的表或字段（") + list +
         QStringLiteral("），还没有升级到本程序的版本！\r\r请在当前窗口中点击[账套]按钮，在弹出的[账套管理]窗口中选中当前账套，"
                        "然后点击[升级数据库]按钮，升级之后再登录。");
}

QString AccountSetSession::noRightText(const QString& login, const QStringList& tables) {
  const int shown = std::min<int>(int(tables.size()), 6);
  QString list = tables.mid(0, shown).join(QStringLiteral("、"));
  if (tables.size() > shown) list += QStringLiteral("等%1个表").arg(tables.size());
  return QStringLiteral("当前所选账套的登录名[") + login + QStringLiteral("]没有使用数据库中这些表的权限（") + list +
         QStringLiteral("），不能登录！\r\r请数据库服务器的管理员给这个登录名授权，或在[账套管理]中改用有权限的登录名。");
}

void AccountSetSession::connectDone(bool ok, const QString& reason) {
  if (ok) {
    // An account set the back office made, or an earlier version, may lack what this program
    // writes: said here once, before any document could fail on it.
    QString refusal;
    try {
      QStringList noRight;
      // Missing rights take precedence over missing tables or fields. A refusal closes the
      // connection again and reports failure, so the session never counts as connected to a
      // database it cannot use.
      const QStringList missing =
          db::missingFromDatabase(FormDM->MainConnection, db::Catalogue::builtIn().accountSetTables(), &noRight);
      if (!noRight.isEmpty())
        refusal = noRightText(FormDM->MainConnection.scalar(QStringLiteral("select current_user")).toString(), noRight);
      else if (!missing.isEmpty())
        refusal = notUpgradedText(missing);
    } catch (const db::DbError& e) {
      refusal = QStringLiteral("数据库连接失败！原因：") + e.text();
    }
    if (!refusal.isEmpty()) {
      FormDM->MainConnection.close();
      connected_ = false;
      ui::warning(refusal, QStringLiteral("提示："));
      emit connectFinished(false);
      return;
    }
    // Command time-outs are set only on a connection that passed the schema check.
    SetCommandTimeouts(FormDM->MainConnection);
    connected_ = true;
  } else {
    connected_ = false;
    ui::warning(QStringLiteral("数据库连接失败！原因：") + reason, QStringLiteral("提示："));
  }
  emit connectFinished(ok);
}

// Only the four account-set fields come from the pending connect; everything else keeps the value
// it has in `base`.
LoginState AccountSetSession::withAccountSet(LoginState base) const {
  base.AccountSetName = pending_.AccountSetName;
  base.AccountSetType = pending_.AccountSetType;
  base.DBType = pending_.DBType;
  base.AccountSetDatabase = pending_.AccountSetDatabase;
  return base;
}

// ---------------------------------------------------------------- LoginSession

LoginSession::LoginSession(QObject* parent) : AccountSetSession(true, parent) {}

bool LoginSession::openLocal() {
  // Cleared first, so a failed reopen leaves the remembered list marked as not loaded.
  rememberedOpen_ = false;
  if (!AccountSetSession::openLocal()) return false;
  reloadRemembered();
  return true;
}

void LoginSession::closeLocal() {
  remembered_.clear();
  rememberedOpen_ = false;
  AccountSetSession::closeLocal();
}

void LoginSession::reloadRemembered() {
  try {
    remembered_ = loadRememberedLogins(FormDM->ZTConnection);
    rememberedOpen_ = true;
  } catch (const db::DbError& e) {
    remembered_.clear();
    rememberedOpen_ = false;
    ui::warning(e.text(), QStringLiteral("提示："));
  }
}

bool LoginSession::askClearRemembered(QWidget* parent) {
  // Nothing is asked while the remembered list could not be read; the list in memory is emptied
  // only after the delete succeeds.
  if (!rememberedOpen_) return false;
  if (!ui::askYesNo(QStringLiteral("您确信要清空[登录名称]列表吗?"), QStringLiteral("提示："), false, parent)) return false;
  try {
    clearRememberedLogins(FormDM->ZTConnection);
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), parent);
    return false;
  }
  remembered_.clear();
  return true;
}

LoginSession::Outcome LoginSession::checkOperator(const QString& loginName, const QString& password,
                                                  bool rememberPassword) {
  if (!connected()) return Outcome::Refused;
  // Built apart and taken over only when the whole login succeeds.
  LoginState candidate = withAccountSet(LoginState{});
  static const OperatorCheckRules rules{QStringLiteral("000"), QStringLiteral("提示"), 3};
  try {
    // The server date is read before the empty-name check, so a database error is reported even
    // when no name was entered.
    GetServerDate();
    if (loginName.isEmpty()) {
      ui::warning(QStringLiteral("[登录名称]还没有填写呢!"), QStringLiteral("提示"));
      return Outcome::Refused;
    }
    switch (checkOperatorOn(FormDM->MainConnection, loginName, password, rules, wrongPasswords_, candidate)) {
      case OperatorCheck::Refused: return Outcome::Refused;
      case OperatorCheck::Ended: return Outcome::Cancelled;
      case OperatorCheck::Passed: break;
    }
    rememberLogin(FormDM->ZTConnection, candidate.StaffCode, candidate.StaffName, candidate.LoginName, password,
                  rememberPassword);
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："));
    return Outcome::Refused;
  }
  // The database type comes first and the list position counts from 0: type 1 at position 2 gives
  // "12", where the switch would give "31".
  candidate.DocNoInfix = QString::number(candidate.DBType) + QString::number(chosenIndex());
  app().login = candidate;
  writeSettings(candidate, connectedLineNo());
  LoadSettings();
  // When the settings loaded set StopFlag to 1, the database is closed and the login reports
  // Stopped even though app().login was already replaced.
  if (app().StopFlag == 1) {
    CloseDatabase();
    return Outcome::Stopped;
  }
  return Outcome::LoggedIn;
}

void LoginSession::writeSettings(const LoginState& state, int lineNo) {
  IniFile* ini = app().DefaultIni.get();
  if (!ini) return;
  const QString pub = QStringLiteral("Public"), oem = QStringLiteral("OEM");
  ini->writeString(pub, QStringLiteral("LoginName"), state.LoginName);
  ini->writeInteger(pub, QStringLiteral("LineNo"), lineNo);
  // Edition 0 writes its own OEM keys; any other edition removes them.
  if (app().SoftType == 0) {
    ini->writeInteger(oem, QStringLiteral("OemType"), 0);
    ini->writeString(oem, QStringLiteral("VerType"), editionLabel(0));
    ini->writeString(oem, QStringLiteral("SoftName"), app().ProductTitle);
  } else {
    for (const char* key : {"OemType", "VerType", "SoftName"}) ini->deleteKey(oem, QLatin1String(key));
  }
}

}  // namespace till::admin
