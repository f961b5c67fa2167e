#pragma once
// What the login form decides, without widgets: the list of account sets, the connection
// parameters of one, the operator check with its messages and the three-misses rule, the login
// state of a successful attempt, the remembered logins and the settings written after a login.

#include "admin/AccountSetConnector.h"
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

// Reads GG_ZT of the local file ordered by XH, after dating rows set up before 2011 today.
// `defaultIndex` is the last row whose Default is 1, else -1. Throws DbError.
QList<AccountSet> loadAccountSets(db::Database& zt, int* defaultIndex);


// The password a server login is opened with, from the stored password turned back:
// "md5" in the login name (case-sensitive) → MD5Hex of it; else "_com" → SqlPasswordPrefix + it.
QString serverLoginPassword(const QString& userId, const QString& plainPassword);
// The stored UserPass turned back; a protected value that does not open gives "".
QString revealAccountSetPassword(const QString& stored);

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

// ---------------------------------------------------------------- the login

// The state of one showing of the login form: the chosen account set, the connected flag, the
// wrong-password counter and the connect in progress.
class LoginSession : public QObject {
  Q_OBJECT
 public:
  explicit LoginSession(QObject* parent = nullptr);
  ~LoginSession() override;

  // Close and reopen the local file, then load the account sets and the remembered logins. False
  // (after "读取账套配置信息失败！原因：…") when the account-set list could not be read;
  // `remembered` tells whether GG_DL could be opened.
  bool openLocal();
  void closeLocal();
  bool reloadAccountSets();  // also after the account-set editor closed
  bool rememberedOpen() const { return rememberedOpen_; }

  const QList<AccountSet>& accountSets() const { return sets_; }
  int defaultIndex() const { return defaultIndex_; }
  const QList<RememberedLogin>& remembered() const { return remembered_; }
  void reloadRemembered();
  // Asks "您确信要清空[登录名称]列表吗?"; Yes deletes every row. True when cleared.
  bool askClearRemembered(QWidget* parent = nullptr);

  // Choosing another account set clears the connected flag.
  void chooseAccountSet(int index);
  int chosenIndex() const { return chosen_; }
  bool connected() const { return connected_; }
  bool connecting() const { return connector_.busy(); }
  AccountSetConnector& connector() { return connector_; }

  // Starts connecting MainConnection to the chosen account set. False when nothing started (no
  // account set, a refusal message shown, or the address lookup gave up); otherwise
  // `connectFinished` follows, perhaps before this returns.
  bool startConnect();
  void abortConnect();

  enum class Outcome {
    LoggedIn,   // the login state is set and the settings are loaded: close with OK
    Refused,    // a message was shown; the form stays open
    Cancelled,  // the third wrong password: close with Cancel, no message
    Stopped,    // the settings loader found a newer database: close with Cancel
  };
  // Checks the operator on the connected account set and, when he passes, commits the login
  // state, remembers the login, writes the settings and runs the settings loader.
  Outcome checkOperator(const QString& loginName, const QString& password, bool rememberPassword);
  int wrongPasswords() const { return wrongPasswords_; }

 signals:
  void progress(int percent);
  void connectFinished(bool ok);

 private:
  void connectDone(bool ok, const QString& reason);
  void writeSettings(const LoginState& state, int lineNo);

  QList<AccountSet> sets_;
  int defaultIndex_ = -1;
  int chosen_ = -1;
  QList<RememberedLogin> remembered_;
  bool rememberedOpen_ = false;
  bool connected_ = false;
  int wrongPasswords_ = 0;
  AccountSetConnector connector_;
  // What the connect found out, used only when the whole login succeeds.
  LoginState pending_;
  int pendingLineNo_ = 1;
};

}  // namespace till::admin
