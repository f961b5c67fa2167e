#pragma once
// What the account-set editor decides, without widgets: the list of account sets (GG_ZT of the
// local file) with its upkeep, the page a row shows, and the operations on a row's database:
// connect, create a file or a server database, create the tables from the catalogue of the local
// file, load the initial data, compact a file, vacuum a server database.
//
// File account sets are SQLite files (`DBType` 0), server account sets PostgreSQL databases
// (`DBType` 1). Operations report their own failures through the message service and return false.

#include "core/db/Catalogue.h"
#include "core/db/Database.h"
#include "core/db/RowSet.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace till::admin {

// True when the server a connection reached is this computer: a local socket (no address), a
// loopback address or one of `localAddresses`.
bool serverIsThisComputer(const QVariant& serverAddress, const QList<QHostAddress>& localAddresses);

// Compacts a SQLite file through a copy: locks the file against every other connection, writes a
// compacted copy to `tempPath` (VACUUM INTO), checks the copy (integrity and the row count of every
// table) and only then puts it in the file's place with an atomic rename. Any failure leaves the
// file as it was and gives false with the reason.
bool compactSqliteFile(const QString& path, const QString& tempPath, QString* error);

class ZTSetup : public QObject {
  Q_OBJECT
 public:
  // `window` is the parent of the messages.
  explicit ZTSetup(QWidget* window = nullptr);
  ~ZTSetup() override;

  // Reads GG_ZT of the local file ordered by XH, opening the file when it is closed (and closing
  // it again in close()). Public/CM_MAX is read here. False after a message when it cannot be read.
  bool open();
  // Posts a pending edit (errors ignored) and closes the list.
  void close();

  db::RowSet& rows() { return rows_; }
  int current() const { return rows_.currentRow(); }
  void setCurrent(int row);
  int cmMax() const { return cmMax_; }

  // ---- list upkeep
  // A new row at the end with the values of a new account set (XH = row count + 1, today's date,
  // file "MyDB<yyyymmdd>.db", server database "MyDB<yyyymmdd>", server 127.0.0.1, user "sa",
  // time-out 15, line 1), made current and posted.
  int appendRow();
  // Deletes the current row (never its database), renumbers the rows from the new current one to
  // the end and posts.
  void deleteCurrent();
  // Writes the pending changes of the list; false after a message when that failed.
  bool post();
  // A field of the current row, and its assignment (ticking `Default` clears it on every row with
  // another name).
  QVariant field(const QString& name) const;
  void setField(const QString& name, const QVariant& value);
  // The current row's server password: stored protected, given back in the clear.
  void setPassword(const QString& plain);
  QString password() const;

  // ---- page choice
  struct PageState {
    bool server = false;      // the PostgreSQL page is shown (else the SQLite page)
    QString caption;          // "请配置[" + MC + "]数据库"
    QString maintainCaption;  // "清除数据库日志" / "压缩修复数据库"
  };
  PageState ShowDatabase() const;
  bool serverRow() const;

  // ---- operations on the current row's database
  // The file of the row: a bare name lives in DATA, a name without extension gets ".db"; empty,
  // with the reason in `refusal`, for a path outside the data root or the local file
  // (accountSetFilePath).
  QString databaseFile(QString* refusal = nullptr) const;
  bool ConnectAccessDB(bool openIt);
  bool CreateAccessDB();
  // Mode 0: the maintenance database "postgres" as "sa"/"admin"; 1: the row's database as
  // "sa"/"admin"; 2: the row's database as any user.
  bool ConnectSQLServerDB(int mode);
  bool CreateSQLServerDB();
  bool CreateTable();
  // The create-table statement of a catalogue table for the engine of the page shown; throws
  // DbError when the catalogue has no such table or its definition is not valid.
  QString GetSQL(const QString& table);
  bool InputData(bool demo);
  // The two creation buttons: close MainConnection, create and connect, tables, data, then
  // `buttonCaption` + "成功！".
  bool createDatabase(bool demo, const QString& buttonCaption);
  // "压缩修复数据库" of a file account set.
  bool compactDatabase();
  // "清除数据库日志" of a server account set: VACUUM (FULL, ANALYZE) of its database.
  bool clearServerLog();
  // Connections for the upgrade (file: open; server: mode 2) and the login upkeep (mode 1).
  bool connectForUpgrade();
  bool connectForUserManager();
  // Ctrl+/ on a server row: "您的服务器IP:" + the resolved address, unless the lookup said "null".
  void showServerAddress();

  static QString GetIp(int index);  // 0 first, 1 second address of this computer; "" when none
  static QString GetComputeName();

  // The addresses that count as this computer in the check before a server database is created.
  std::function<QList<QHostAddress>()> localAddresses;

 private:
  db::Catalogue catalogue() const;
  bool connectServer(const QString& database);
  bool ask(const QString& text, const QString& title = QStringLiteral("提示：")) const;
  // The row's file in `path`; true after the refusal when it may not be used.
  bool refuseFile(QString& path) const;
  void renumberFrom(int row);

  QWidget* window_;
  db::RowSet rows_;
  bool openedLocal_ = false;
  int cmMax_ = 0;
  bool settingDefault_ = false;
};

}  // namespace till::admin
