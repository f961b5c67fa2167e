#pragma once
// The data module: the connection to the account set's database, the connection to the local
// account-set file and the shared queries, one instance for the whole run; and the program-wide
// routines beside it (start identity, skin, server date, host info, server-address lookup).

#include "core/db/Database.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QWidget;

namespace till {

// A named query of the data module: holds the rows it last opened until closed again.
class Query {
 public:
  explicit Query(db::Database& db) : db_(&db) {}
  void open(const QString& sql, const QVariantList& args = {});
  int execute(const QString& sql, const QVariantList& args = {});
  void close();
  // Changes a value of the rows held (not written anywhere); false for an unknown row or column.
  bool setValue(int row, const QString& column, const QVariant& value);
  bool active() const { return active_; }
  const db::Rows& rows() const { return rows_; }
  int recordCount() const { return rows_.size(); }
  bool isEmpty() const { return rows_.empty(); }
  db::Database& database() { return *db_; }

 private:
  db::Database* db_;
  db::Rows rows_;
  bool active_ = false;
};

class TFormDM : public QObject {
  Q_OBJECT
 public:
  explicit TFormDM(QObject* parent = nullptr);
  ~TFormDM() override;

  db::Database MainConnection;
  db::Database ZTConnection;
  Query SQL_1{MainConnection}, SQL_2{MainConnection}, SQL_3{MainConnection}, SQL_4{MainConnection};
  Query SQL_DM_1{MainConnection}, SQL_DM_2{MainConnection};

  // Opens the local account-set file (DATA/zt.db), creating its tables and refreshing its copy of
  // the table catalogue when the program carries a newer one. False with the reason on failure.
  bool openLocalFile(QString* error = nullptr);
  void closeLocalFile();
};

// The one data module of the run; null before the main program block creates it.
extern TFormDM* FormDM;

// The database of the account set in use (FormDM's MainConnection).
db::Database& mainDb();

// Start identity: reads Public/SoftType (default 2), builds ProductTitle and takes the
// single-instance lock named ProductTitle + "-" + role. False when the program must end: a second
// copy ("程序已经运行!" shown) or a SoftType outside 0..2 (the reason on stderr).
bool InitSoftInfo(const QString& role);
void ReleaseSingleInstance();

// Loads the style sheet of the appearance variant: 0 and 1 use skin 0, 2 uses skin 1. The
// program's font (WenQuanYi Micro Hei, 10 points) is the application's font, not a rule of the
// style sheet, so that fonts set on widgets (a larger panel, a form grown for a wider screen)
// keep their sizes.
void ApplySkin();
int skinIndexFor(int softType);

// Web-service line 1..5 → ServiceBaseURL; 0 or less reads Public/LineNo (default 1); others leave it.
void SetServiceLine(int line);
QString serviceLineUrl(int line);
// The built-in base URL of a line, used while Default.ini sets none (or an empty one).
QString defaultServiceLineUrl(int line);

// Reads the server's clock, sets BusinessDate to its date part and returns the date-time.
QDateTime GetServerDate();
// BusinessDate as "yyyyMMdd".
QString TodayStr();
// Statements of the program run without a time-out.
void SetCommandTimeouts(db::Database& db);
// Closes the shared queries and MainConnection, and frees DefaultIni.
void CloseDatabase();

// The computer's name and the last of its non-loopback IPv4 addresses ("0.0.0.0" when none).
void GetHostInfo();
QString pickHostIP(const QList<QHostAddress>& addresses);

// Server-address lookup through the web service: true when the caller must give up ("null").
bool ResolveServerName(QString& server);
// HTTP GET of ServiceBaseURL + "/api/erp/" + method + "?" + query (values already encoded).
QString CallWebApi(const QString& method, const QString& query);
// One GET; any failure gives "".
QString HttpGetText(const QString& url);

// The message shown when the reconnect after a lost connection failed (the server's reason is in
// the log).
void showReconnectFailure();

}  // namespace till
