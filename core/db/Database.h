#pragma once
// One connection to an account-set database (a SQLite file or a PostgreSQL database) and the one
// path every statement of the program goes through: values are bound, never pasted into SQL text;
// a lost connection is recognised and reopened; transactions nest as savepoints.

#include "core/db/Condition.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace till::db {

// The stored values of `DBType`: 0 a file account set, 1 a server account set.
enum class Engine : int { SQLite = 0, PostgreSQL = 1 };

QString engineName(Engine e);  // "SQLite" / "PostgreSQL"

struct ConnectParams {
  Engine engine = Engine::SQLite;
  QString file;  // SQLite: full path of the database file
  QString host;  // PostgreSQL
  int port = 5432;
  QString database;
  QString user;      // empty: the operating-system user
  QString password;  // never logged
  int connectTimeoutSec = 15;
  bool readOnly = false;  // SQLite: the file is opened read-only and left as it is (no WAL switch)
  // PostgreSQL: how long a statement waits for a row that another session holds before it fails
  // with DbError(LockTimeout), so that a till frozen in a transaction never stops the others for
  // longer; 0 waits without end.
  int lockTimeoutMs = 3000;
  // PostgreSQL: how long the till waits for the server's answer to one statement (its rows
  // included) before it takes the line for dead. A silent link (packets dropped both ways, a
  // frozen relay between till and server) gives no other sign: the connection is then treated as
  // lost, as a broken line is (reopened, a commit's outcome looked up). 0 waits without end, for
  // work whose statements may run for minutes (a database made or upgraded).
  int answerTimeoutMs = 15000;
  // PostgreSQL: how long the server keeps a session that sits idle inside a transaction (a till
  // that stopped, or whose line went silent, in the middle of a document) before it ends the
  // session and the transaction with its row locks; 0 keeps it.
  int idleInTransactionMs = 20000;
};

// PostgreSQL: both ends of the line notice a dead link within this many seconds (keepalive probes
// and the TCP user time-out, set for the client and, for the server's side, in the session): a
// statement on a dead link then fails as a lost connection, and the server ends the session of a
// till that went away, with its locks. A relay that keeps both ends' lines open while passing
// nothing hides this from both: the answer time-out and the idle bound of ConnectParams cover it.
inline constexpr int kDeadLinkSeconds = 10;

// A failed statement or connection. `text` is what the user is shown after "原因：": for a lost
// connection, a lock wait that ran out and contention the program's own words; the engine's own
// text goes to the log (category "till.db") and stays in serverText().
class DbError : public std::runtime_error {
 public:
  // Contention: the server rolled the transaction back for a deadlock or a serialization failure
  // (SQLSTATE 40P01, 40001); run again, the same transaction may well succeed. LockTimeout: a row
  // another session holds was not free within the lock time-out (SQLSTATE 55P03; on SQLite the
  // busy time-out); the transaction is rolled back, and it may be run again like contention.
  // TableChanged: another program changed a table (a column added) under a statement this
  // connection kept from before, which the server refused inside a transaction (SQLSTATE 0A000);
  // the statements are prepared again, and the transaction may be run again, once.
  enum class Kind { Statement, ConnectionLost, Connect, Conflict, Usage, Contention, LockTimeout, TableChanged };
  DbError(Kind kind, const QString& text, QString serverText = {}, QString code = {});
  Kind kind() const { return kind_; }
  const QString& text() const { return text_; }
  // The engine's own text and code (SQLSTATE, or SQLite's result code); empty when the program
  // raised the error itself.
  const QString& serverText() const { return serverText_; }
  const QString& code() const { return code_; }
  // The text is the engine's own: an error the program has no words of its own for.
  bool toldByServer() const { return !serverText_.isEmpty() && text_ == serverText_; }
  bool connectionLost() const { return kind_ == Kind::ConnectionLost; }
  bool contention() const { return kind_ == Kind::Contention; }
  bool lockTimeout() const { return kind_ == Kind::LockTimeout; }
  bool tableChanged() const { return kind_ == Kind::TableChanged; }
  // A lost connection at a commit that reached the line but whose outcome could not be read back
  // after the reconnect: the work may have been stored. Any other lost connection of a
  // transaction left nothing of it stored.
  bool outcomeUnknown() const { return outcomeUnknown_; }
  void setOutcomeUnknown() { outcomeUnknown_ = true; }

 private:
  Kind kind_;
  QString text_;
  QString serverText_;
  QString code_;
  bool outcomeUnknown_ = false;
};

// What a form shows of a failed database action that has no message of its own: the error's text
// and, after a lost connection, that the action was not done (or, when the line broke at a commit
// whose outcome could not be read, that this cannot be told).
QString FailedActionText(const DbError& e);

class Dialect;

// The rows of one query, read completely. Column names are matched without regard to case
// (PostgreSQL folds unquoted names to lower case).
class Rows {
 public:
  Rows() = default;
  Rows(QStringList columns, std::vector<QVariantList> data);

  int size() const { return int(data_.size()); }
  bool empty() const { return data_.empty(); }
  const QStringList& columns() const { return columns_; }
  int columnIndex(const QString& name) const;  // -1 when absent
  bool hasColumn(const QString& name) const { return columnIndex(name) >= 0; }

  QVariant value(int row, int col) const;
  QVariant value(int row, const QString& col) const;  // throws DbError(Usage) on an unknown column
  QString text(int row, const QString& col) const;    // null → ""
  double number(int row, const QString& col) const;   // null or text that is no number → 0
  qint64 integer(int row, const QString& col) const;
  QDateTime dateTime(int row, const QString& col) const;  // also parses SQLite's text form
  bool flag(int row, const QString& col) const;           // "T"/1/true → true

  const std::vector<QVariantList>& data() const { return data_; }

 private:
  QStringList columns_;
  std::vector<QVariantList> data_;
};

// Converts values read from either engine.
QDateTime toDateTime(const QVariant& v);
QDate toDate(const QVariant& v);
double toNumber(const QVariant& v);
bool toFlag(const QVariant& v);  // "T"/1/true → true; null → false

class Database {
 public:
  explicit Database(QString connectionName = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens with these parameters (closing any open connection first). On failure returns false
  // and puts the reason in `error`; the password never appears in it.
  bool open(const ConnectParams& params, QString* error = nullptr);
  bool reopen(QString* error = nullptr);  // the last parameters again
  void close();
  bool isOpen() const;
  const ConnectParams& params() const { return params_; }
  Engine engine() const { return params_.engine; }
  const Dialect& dialect() const;
  QSqlDatabase& raw() { return db_; }
  const QString& connectionName() const { return name_; }

  // ---- the execution path ----
  Rows query(const QString& sql, const QVariantList& args = {});
  QVariant scalar(const QString& sql, const QVariantList& args = {});  // first column of the first row, null when none
  int exec(const QString& sql, const QVariantList& args = {});         // rows affected
  // A conditional update that must touch exactly one row: otherwise throws DbError(Conflict, failText).
  void execOne(const QString& sql, const QVariantList& args, const QString& failText);
  // One statement run once per row of values, prepared once (bulk loads inside a transaction).
  // Returns the rows affected in all; stops at the first failure.
  int execBatch(const QString& sql, const std::vector<QVariantList>& rows);
  // Errors ignored: returns false with the reason. Inside a transaction the statement runs in a
  // savepoint, so a failure does not abort the caller's transaction on PostgreSQL. Any other
  // statement that fails inside a transaction makes its commit fail (on both engines).
  bool tryExec(const QString& sql, const QVariantList& args = {}, QString* error = nullptr);
  bool tryQuery(const QString& sql, const QVariantList& args, Rows* rows, QString* error = nullptr);
  qint64 lastInsertId(const QString& table, const QString& identityColumn);

  // ---- several statements in one round trip (core/db/Pipeline.cpp) ----
  // Runs the statements in order and returns the rows of each (none for a statement that returns
  // no rows): on the server in one pipeline, so they cost one round trip together; on SQLite one
  // after the other. A failure is reported as the failing statement alone would report it, and the
  // statements after it are not run. Outside a transaction the server runs them as one (its
  // pipeline's implicit transaction): a failure undoes the ones before it.
  std::vector<Rows> queryTogether(const std::vector<SqlCondition>& statements);
  // Reads statements ahead, in one round trip, that the code about to run will ask for one by one
  // (query or scalar with the same text and values): each takes its answer once, while no other
  // statement has been sent meanwhile; any statement sent drops the answers not yet taken, and so
  // does the end of the scope. On SQLite, and inside a transaction, nothing is read ahead.
  class ReadAhead {
   public:
    ReadAhead(Database& db, const std::vector<SqlCondition>& statements);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

   private:
    Database& db_;
  };

  bool tableExists(const QString& table);
  QStringList columnNames(const QString& table);  // as stored (lower case on PostgreSQL)

  // ---- transactions ----
  // Begin (SQLite: BEGIN IMMEDIATE, so the write lock is taken at once; PostgreSQL: the begin and
  // the reading of the transaction's id go with its first statement, in one round trip, and a
  // transaction that sends no statement costs none), nested levels as savepoints (on the server
  // likewise sent with the level's first statement).
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Throws DbError when the connection was lost meanwhile or the commit fails. When the line
    // breaks at the commit itself (PostgreSQL), the reconnect looks the transaction up: one the
    // server committed returns normally, one it did not throws ConnectionLost, and one whose fate
    // cannot be read throws ConnectionLost with outcomeUnknown().
    void commit();
    void rollback();
    bool active() const { return active_; }

   private:
    // The connection this transaction ran on was lost (reopened or not) or opened again: marks
    // the guard ended, once.
    bool lostByReconnect();
    Database& db_;
    int level_;
    quint64 generation_;
    quint64 losses_;
    bool active_ = true;
    QVariant xid_;  // PostgreSQL, the outermost level: the id the commit is looked up by
  };
  bool inTransaction() const { return txDepth_ > 0; }
  int transactionDepth() const { return txDepth_; }
  // Runs `work`, which begins and commits a transaction of its own, once more each time the server
  // rolled it back for a deadlock or a serialization failure, or a lock it waited for stayed held
  // past the lock time-out, `attempts` times in all. When the last attempt fails so too, throws
  // that DbError (contentionText() or lockTimeoutText()). Inside a transaction of the caller's
  // `work` runs once: the caller's transaction is what would have to run again. A file account
  // set's busy time-out is not waited out again.
  // A table changed under a kept statement (DbError::tableChanged) runs the work once more too.
  // Every run together waits no longer than the answer time-out (an ActionBound of its own).
  void retryOnContention(const std::function<void()>& work, int attempts = 3);
  // Runs `work`, which begins and commits a transaction of its own, once more when another
  // program changed a table under a statement it ran (the statements are prepared again); inside
  // a transaction of the caller it runs once.
  void runAgainAfterTableChange(const std::function<void()>& work);
  // One action of the cashier (a save, a finalize, an approval): all its waits together — for the
  // server's answers, for rows other tills hold, the runs again of retryOnContention and the
  // reconnect after a lost line with its connect time-out — end within the answer time-out, and
  // the failure is then told. Nested bounds share the outermost one.
  class ActionBound {
   public:
    explicit ActionBound(Database& db);
    ~ActionBound();
    ActionBound(const ActionBound&) = delete;
    ActionBound& operator=(const ActionBound&) = delete;

   private:
    Database& db_;
  };
  static QString contentionText();
  static QString lockTimeoutText();
  // The program's words for a lost connection, whatever the engine said.
  static QString lostConnectionText();
  // A lost connection whose cause the program knows: the server gave no answer within the
  // answer time-out, or ended the session after it sat idle inside its transaction too long.
  static QString noAnswerText(int seconds);
  static QString idleEndedText();
  static QString tableChangedText();
  // The program's words for a failed connect (the engine's text goes to the log): a login the
  // server refused (`passwordRefused`: the server asked for a password and did not take it), a
  // database the server does not have, a server that cannot be reached; a file account set that
  // is damaged or cannot be opened.
  static QString connectFailureText(Engine engine, const QString& engineText, bool passwordRefused = false);
  static QString damagedFileText();

  // ---- reconnect ----
  // Called when a statement failed because the connection was lost, after the reconnect was tried:
  // `reopened` tells whether it worked and `reason` why not. The data module shows the message.
  using ReconnectHook = std::function<void(bool reopened, const QString& reason)>;
  void setReconnectHook(ReconnectHook hook) { reconnectHook_ = std::move(hook); }
  // Number of times the connection was (re)opened; a transaction begun before a reconnect is lost.
  // The reconnect also ends the server session that was lost (PostgreSQL) and waits for it to end,
  // so a commit that session was still running is done or undone for good before the new
  // connection reads what it left, and the session's row locks go with it.
  quint64 generation() const { return generation_; }
  // Tells this connection's opening from every other one of the process (any connection, any
  // reopening): what is remembered "for this connection" is keyed by it.
  quint64 openingId() const { return openingId_; }

  // Classifies an error text of either engine as a lost connection.
  static bool isConnectionLostText(const QString& text);

  // Binds a value the way the engine stores it (dates as "yyyy-MM-dd HH:mm:ss" text on SQLite;
  // a text without NUL characters, which no text holds).
  QVariant bindable(const QVariant& v) const;

 private:
  friend class Transaction;
  // Runs a statement; the query stays valid until the next statement. Statements with values are
  // prepared once per connection and kept.
  QSqlQuery& run(const QString& sql, const QVariantList& args);
  void clearStatementCache();
  void ensureUsable();  // throws when no statement may run now
  [[noreturn]] void fail(const QSqlError& err, const QString& sql, bool tableChanged = false);
  // The commit of `xid` whose answer the lost line took: true when the server committed it.
  // False with `known` set when it did not, false with `known` clear when that cannot be read.
  bool committedOnServer(const QVariant& xid, bool* known);
  void handleLost(const QString& reason);
  void rememberSession();
  void endLostSession(const QString& pid, const QString& started);
  void rawExec(const QString& sql);
  void closeConnection();
  bool trySavepoint(const std::function<void()>& work, QString* error);
  // A wait for the server's answer, bounded by the answer time-out: while one is armed, the
  // process's watchdog shuts the connection's socket down once the time-out has passed, so the
  // blocked call returns as on a broken line. Nested waits share the outermost one.
  class AnswerWait {
   public:
    explicit AnswerWait(Database& db);
    ~AnswerWait();
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;

   private:
    Database& db_;
    bool armed_ = false;
  };
  void disarmAnswerWait();
  // ---- core/db/Pipeline.cpp ----
  struct Answer {
    Rows rows;
    int affected = 0;
    bool failed = false;
    QSqlError error;
  };
  // Sends the statements in one round trip (a transaction's pending begin and savepoints in front
  // of them) and
  // returns each one's answer; a statement's failure is in its answer and the ones after it are
  // not run. A broken line is handled and thrown as any statement's.
  std::vector<Answer> pipeline(const std::vector<SqlCondition>& statements);
  // The one statement, with the transaction's pending begin or savepoints in front of it: true
  // with its answer when there were such (a failure thrown), false when it is to run alone.
  bool runAfterBegin(const QString& sql, const QVariantList& args, Answer* answer);
  // The answer read ahead for this statement, taken (a failure read ahead is thrown).
  bool takeReadAhead(const QString& sql, const QVariantList& args, Rows* rows);
  using Clock = std::chrono::steady_clock;
  // The part of the answer time-out kept for the reconnect after a line found dead.
  std::chrono::milliseconds reconnectReserve() const;
  // Until when the wait that starts at `start` may last.
  Clock::time_point answerDue(Clock::time_point start) const;
  // What remains of the action's time before the reserve for a reconnect, or max() unbounded.
  std::chrono::milliseconds actionTimeLeft() const;

  QString name_;
  QSqlDatabase db_;
  ConnectParams params_;
  std::unique_ptr<Dialect> dialect_;
  int txDepth_ = 0;
  quint64 generation_ = 0;
  quint64 openingId_ = 0;
  int savepointSeq_ = 0;
  int failedLevel_ = 0;     // depth of the transaction a failed statement spoiled, 0 none
  int tryDepth_ = 0;        // inside the savepoint of tryExec / tryQuery
  int lostDepth_ = 0;       // guards of a transaction lost by a reconnect that are still open
  quint64 losses_ = 0;      // connections lost, whether the reconnect worked or not
  bool reconnectFailed_ = false;
  ReconnectHook reconnectHook_;
  std::unique_ptr<QSqlQuery> adhoc_;
  QHash<QString, QSqlQuery*> prepared_;
  qint64 schemaVersion_ = -1;
  QString sessionPid_, sessionStart_;  // PostgreSQL: the server session of this connection
  quint64 answerWatch_ = 0;            // the armed wait's entry at the watchdog, 0 none
  std::atomic<bool> answerLate_{false};  // set by the watchdog when it cut a wait short
  std::chrono::steady_clock::time_point waitStarted_{}, lastAnswer_{};
  struct AheadAnswer {
    SqlCondition statement;
    Rows rows;
    std::shared_ptr<DbError> failure;
  };
  std::vector<AheadAnswer> readAhead_;  // answers not yet taken
  // PostgreSQL: the outermost transaction is begun with its first statement, in the same round
  // trip; until then its begin is pending. Its id comes back with that statement.
  bool beginPending_ = false;
  QVariant beginXid_;
  int beginLockMs_ = 0;  // a shorter lock wait the pending begin sets for its transaction, 0 none
  // PostgreSQL: the innermost levels whose savepoints go with the next statement (a level that
  // sends nothing costs nothing).
  int savepointsPending_ = 0;
  std::chrono::steady_clock::time_point armedStart_{}, armedDue_{};  // the armed wait's
  int actionDepth_ = 0;                                             // ActionBound scopes open
  std::chrono::steady_clock::time_point actionDeadline_{};          // the outermost one's end
  // While a lost line is reopened: when the reconnect's waits end (none: not reconnecting).
  std::optional<std::chrono::steady_clock::time_point> reconnectDeadline_;
  std::optional<std::chrono::steady_clock::time_point> lossDeadline_;  // the last reconnect's
  QString endedState_;           // PostgreSQL: the SQLSTATE of the server's last word, if it ended the session
  bool staleStatements_ = false;  // kept statements a table change made stale, dropped after the rollback
};

// Date-time text of SQLite and the program's logs.
inline constexpr const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

}  // namespace till::db
