#pragma once
// What the login form decides, without widgets: the list of account sets, the connection
// parameters of one, the operator check with its messages and the three-misses rule, the login
// state of a successful attempt, the remembered logins and the settings written after a login.
// The account-set switch (admin/login/AccountSetSwitch.h) shares the connect and the operator check.

#include "admin/login/AccountSetConnector.h"
#include "core/AppState.h"
#include "core/db/Database.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace till::admin {

// ---------------------------------------------------------------- settings of the login

// The administrator's password while AdminPassword of GG_XTBL is empty (Public/DefaultAdminPassword).
QString DefaultAdminPassword();
// Put before the stored password of server logins whose name contains "_com" (Public/SqlPasswordPrefix).
QString SqlPasswordPrefix();
// The edition label of an appearance variant, shown in the application title.
QString editionLabel(int softType);
// The application title: ProductTitle + "[" + edition label + "]" (set when the login form opens).
QString applicationTitle();
void setApplicationTitle(const QString& title);

// ---------------------------------------------------------------- account sets

// One row of GG_ZT.
struct AccountSet {
  int XH = 0;
  QString MC;
  QDateTime RQ;
  int DBType = 0;
  QString DBName1;
  QString DBName2;
  QString ServerName;
  QString UserID;
  QString UserPass;  // as stored (protected form, or plain text written by hand)
  int TimeOut = 15;
  int LineNo = 1;
  int Default = 0;
  int ZTType = 0;

  int timeoutSeconds() const { return TimeOut < 1 ? 15 : TimeOut; }
};

// Reads GG_ZT of the local file ordered by XH, when `datesOldRows` after dating rows set up before
// 2011 today. `defaultIndex` is the last row whose Default is 1, else -1. Throws DbError.
QList<AccountSet> loadAccountSets(db::Database& zt, int* defaultIndex, bool datesOldRows = true);


// The password a server login is opened with, from the stored password turned back:
// "md5" in the login name (case-sensitive) → MD5Hex of it; else "_com" → SqlPasswordPrefix + it.
QString serverLoginPassword(const QString& userId, const QString& plainPassword);
// The stored UserPass turned back; a protected value that does not open gives "".
QString revealAccountSetPassword(const QString& stored);

// A server text after the address lookup: "host" or "host,port" (port 5432 when none is given).
// False when the port is not one.
bool splitServerAddress(const QString& server, QString* host, int* port);

// How to connect to an account set, or why not.
struct ConnectPlan {
  enum class Kind { Ready, Refused, GiveUp } kind = Kind::Refused;
  db::ConnectParams params;
  QString message;   // Refused: the message to show
  QString database;  // AccountSetDatabase: the full file path or the server database
};
// Runs SetServiceLine and, for a server, ResolveServerName ("null" → GiveUp, no message).
ConnectPlan planConnect(const AccountSet& set);

// ---------------------------------------------------------------- remembered logins (GG_DL)

struct RememberedLogin {
  QString BM;
  QString MC;
  QString DLMC;
  bool remembered = false;  // JZMM "T" and a password that could be turned back
  QString password;         // the remembered password, when remembered
};

// Every row of GG_DL ordered by BM; an empty table first gets the administrator's row.
QList<RememberedLogin> loadRememberedLogins(db::Database& zt);
// Finds the row of `staffCode` (ignoring case) or appends one; the password is stored protected
// when `remember`, else cleared.
void rememberLogin(db::Database& zt, const QString& staffCode, const QString& staffName, const QString& loginName,
                   const QString& password, bool remember);
void clearRememberedLogins(db::Database& zt);
// A stored MM turned back: protected or the older scrambled form; nothing when it does not open.
std::optional<QString> revealRememberedPassword(const QString& stored);

// ---------------------------------------------------------------- the operator check

// True for the administrator's login name, "admin" in any case.
bool isAdministratorName(const QString& loginName);
// The administrator's password of the account set in use: AdminPassword of GG_XTBL, or
// DefaultAdminPassword while that is empty. Throws DbError.
QString storedAdminPassword(db::Database& db);

// Where the login and the account-set switch check an operator differently.
struct OperatorCheckRules {
  QString adminStaffCode;  // StaffCode of the administrator
  QString refusalTitle;    // title of the unknown-name and stopped-staff messages
  int missesToEnd = 3;     // the wrong password that ends the program
};
enum class OperatorCheck { Passed, Refused, Ended };
// Checks a typed login name (not empty) and password on the account set's database: the
// administrator against his password, anyone else against the staff record found by login name
// or code (the name bound, never pasted into the statement). Fills the operator's part of
// `candidate` (code, ID, name, department, login name; the rights lists of a staff member, the
// administrator keeps those of the candidate) and shows the refusals. A wrong password counts in
// `misses`; the one that reaches rules.missesToEnd gives Ended without a message. Throws DbError.
OperatorCheck checkOperatorOn(db::Database& db, const QString& loginName, const QString& password,
                              const OperatorCheckRules& rules, int& misses, LoginState& candidate);

// ---------------------------------------------------------------- connecting to an account set

// What the login and the account-set switch share: the local list of account sets, the chosen one,
// the connect of MainConnection with its progress, the connected flag and the wrong-password
// counter of one showing of the form. What a connect found out about the account set is kept apart
// (withAccountSet) and reaches the login state only when the whole check succeeds.
class AccountSetSession : public QObject {
  Q_OBJECT
 public:
  // `datesOldRows`: loading the list first dates rows set up before 2011 today (the login does,
  // the switch does not).
  explicit AccountSetSession(bool datesOldRows, QObject* parent = nullptr);
  ~AccountSetSession() override;

  // Close and reopen the local file, then load the account sets. False (after
  // "读取账套配置信息失败！原因：…") when the list could not be read.
  virtual bool openLocal();
  virtual void closeLocal();
  // Also after the account-set editor closed; clears the connected flag. An empty list is said
  // (noAccountSetText()): there is nothing to log in to until an account set is made.
  bool reloadAccountSets();
  static QString noAccountSetText();
  // Said instead of connecting to an account set that lacks tables or columns of the program's
  // catalogue (names as missingFromDatabase gives them): run "升级数据库" first.
  static QString notUpgradedText(const QStringList& missing);
  // Said instead of connecting when the account set's login may not read tables of the catalogue
  // that are there: no upgrade can mend that, only the rights the server gives the login.
  static QString noRightText(const QString& login, const QStringList& tables);

  const QList<AccountSet>& accountSets() const { return sets_; }
  int defaultIndex() const { return defaultIndex_; }

  // Choosing another account set clears the connected flag.
  void chooseAccountSet(int index);
  int chosenIndex() const { return chosen_; }
  bool connected() const { return connected_; }
  bool connecting() const { return connector_.busy(); }
  AccountSetConnector& connector() { return connector_; }

  // Starts connecting MainConnection to the chosen account set. False when nothing started (no
  // account set, a refusal message shown, or the address lookup gave up); otherwise
  // `connectFinished` follows, perhaps before this returns. An account set that lacks what the
  // program needs is closed again after notUpgradedText (the connect fails).
  bool startConnect();
  void abortConnect();

  int wrongPasswords() const { return wrongPasswords_; }

 signals:
  void progress(int percent);
  void connectFinished(bool ok);

 protected:
  // `base` with the account set of the last connect (name, type, database type, database).
  LoginState withAccountSet(LoginState base) const;
  int connectedLineNo() const { return pendingLineNo_; }
  int wrongPasswords_ = 0;

 private:
  void connectDone(bool ok, const QString& reason);

  bool datesOldRows_;
  QList<AccountSet> sets_;
  int defaultIndex_ = -1;
  int chosen_ = -1;
  bool connected_ = false;
  AccountSetConnector connector_;
  LoginState pending_;
  int pendingLineNo_ = 1;
};

// ---------------------------------------------------------------- the login

// One showing of the login form: the account-set session plus the remembered logins.
class LoginSession : public AccountSetSession {
  Q_OBJECT
 public:
  explicit LoginSession(QObject* parent = nullptr);

  // Also loads the remembered logins; `rememberedOpen` tells whether GG_DL could be opened.
  bool openLocal() override;
  void closeLocal() override;
  bool rememberedOpen() const { return rememberedOpen_; }

  const QList<RememberedLogin>& remembered() const { return remembered_; }
  void reloadRemembered();
  // Asks "您确信要清空[登录名称]列表吗?"; Yes deletes every row. True when cleared.
  bool askClearRemembered(QWidget* parent = nullptr);

  enum class Outcome {
    LoggedIn,   // the login state is set and the settings are loaded: close with OK
    Refused,    // a message was shown; the form stays open
    Cancelled,  // the third wrong password: close with Cancel, no message
    Stopped,    // the settings loader found a newer database: close with Cancel
  };
  // Checks the operator on the connected account set and, when he passes, commits the login
  // state, remembers the login, writes the settings and runs the settings loader.
  Outcome checkOperator(const QString& loginName, const QString& password, bool rememberPassword);

 private:
  void writeSettings(const LoginState& state, int lineNo);

  QList<RememberedLogin> remembered_;
  bool rememberedOpen_ = false;
};

}  // namespace till::admin
