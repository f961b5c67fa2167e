/*
 * Keeps the run's one data module (the account set's connection, the local account-set file and
 * six shared queries over MainConnection), reached through the global FormDM that mainDb()
 * dereferences. Beside it sit start-up routines that read Default.ini through app().DefaultIni and
 * fall back to built-in defaults while it is not loaded: InitSoftInfo sets the product title that
 * also names the single-instance lock, and ApplySkin picks a style sheet from SoftType.
 * SetServiceLine sets ServiceBaseURL, which CallWebApi and ResolveServerName use; GetServerDate
 * sets BusinessDate, which TodayStr formats.
 */
#include "core/DataModule.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/net/HttpClient.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHostInfo>
#include <QLockFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace till {

TFormDM* FormDM = nullptr;

// FormDM must exist before any database call; the assertion only checks this in debug builds.
db::Database& mainDb() {
  Q_ASSERT(FormDM);
  return FormDM->MainConnection;
}

// ---------------------------------------------------------------- Query

void Query::open(const QString& sql, const QVariantList& args) {
  // Dropping the old rows first means a failing query leaves the query empty rather than holding
  // the previous result.
  close();
  rows_ = db_->query(sql, args);
  active_ = true;
}

int Query::execute(const QString& sql, const QVariantList& args) {
  close();
  return db_->exec(sql, args);
}

void Query::close() {
  rows_ = db::Rows();
  active_ = false;
}

bool Query::setValue(int row, const QString& column, const QVariant& value) {
  const int col = rows_.columnIndex(column);
  if (row < 0 || row >= rows_.size() || col < 0) return false;
  // The rows are rebuilt from a modified copy of their data, so one changed cell costs a copy of
  // the whole result.
  std::vector<QVariantList> data = rows_.data();
  data[size_t(row)][col] = value;
  rows_ = db::Rows(rows_.columns(), std::move(data));
  return true;
}

// ---------------------------------------------------------------- TFormDM

TFormDM::TFormDM(QObject* parent)
    : QObject(parent), MainConnection(QStringLiteral("MainConnection")), ZTConnection(QStringLiteral("ZTConnection")) {
  // The hook is told whether the reconnect succeeded, and only a failed one shows the message.
  MainConnection.setReconnectHook([](bool reopened, const QString&) {
    // The server's reason is in the log (the failed connect writes it there).
    if (!reopened) showReconnectFailure();
  });
}

TFormDM::~TFormDM() {
  // Clears the global only when it points at this instance, so destroying some other TFormDM never
  // unhooks the live one.
  if (FormDM == this) FormDM = nullptr;
}

bool TFormDM::openLocalFile(QString* error) {
  // The DATA folder has to exist before SQLite can create zt.db in it on first use.
  QDir().mkpath(dataDir());
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = localFilePath();
  if (!ZTConnection.open(p, error)) return false;
  try {
    const db::Catalogue& cat = db::Catalogue::builtIn();
    db::ensureTables(ZTConnection, cat.localTables());
    const QString stored =
        ZTConnection.scalar(QStringLiteral("select Value from TB_VER where Name=?"), {QStringLiteral("catalogue")}).toString();
    // The catalogue tables are rewritten only when the stored fingerprint differs, so most starts
    // skip it. Deleting before inserting keeps a single "catalogue" row.
    if (stored != cat.fingerprint()) {
      db::writeCatalogue(ZTConnection, cat);
      ZTConnection.exec(QStringLiteral("delete from TB_VER where Name=?"), {QStringLiteral("catalogue")});
      ZTConnection.exec(QStringLiteral("insert into TB_VER(Name, Value) values(?, ?)"),
                        {QStringLiteral("catalogue"), cat.fingerprint()});
    }
  } catch (const db::DbError& e) {
    if (error) *error = e.text();
    // Closing on a database error keeps a half-prepared file from staying open after false is
    // returned.
    ZTConnection.close();
    return false;
  }
  return true;
}

void TFormDM::closeLocalFile() { ZTConnection.close(); }

// ---------------------------------------------------------------- start identity and skin

namespace {
std::unique_ptr<QLockFile> g_instanceLock;

QString iniString(const QString& section, const QString& key, const QString& def) {
  // With DefaultIni not loaded (for example after CloseDatabase), every read gives the default.
  return app().DefaultIni ? app().DefaultIni->readString(section, key, def) : def;
}
int iniInt(const QString& section, const QString& key, int def) {
  return app().DefaultIni ? app().DefaultIni->readInteger(section, key, def) : def;
}
}  // namespace

bool InitSoftInfo(const QString& role) {
  AppState& a = app();
  const int softType = iniInt(QStringLiteral("Public"), QStringLiteral("SoftType"), 2);
  // For example, SoftType=3 gives 3 > 2 and stops the start with the message on stderr.
  if (softType < 0 || softType > 2) {
    std::fprintf(stderr, "till: Public/SoftType=%d in Default.ini is not 0, 1 or 2; the program ends.\n", softType);
    return false;
  }
  a.SoftType = softType;
  // The brand word of each variant and the title text are settings of Default.ini.
  const QString brand = iniString(QStringLiteral("Public"), QStringLiteral("BrandWord%1").arg(softType), QString());
  const QString title = iniString(QStringLiteral("Public"), QStringLiteral("SoftName%1").arg(softType),
                                  QStringLiteral("手机连锁零售管理系统"));
  a.ProductTitle = brand + title;

  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QString name = a.ProductTitle + u'-' + role;
  // "/", "\" and ":" become "_", so the lock name stays one file-name component inside the runtime
  // folder.
  name.replace(QRegularExpression(QStringLiteral("[/\\\\:]")), QStringLiteral("_"));
  const QString lockPath = QDir(dir).filePath(name + QStringLiteral(".lock"));
  auto lock = std::make_unique<QLockFile>(lockPath);
  lock->setStaleLockTime(0);  // a lock is stale only when its process is gone
  // A zero timeout returns at once. LockFailedError means another process holds the lock; any
  // other error ends the start without a message box.
  if (!lock->tryLock(0)) {
    if (lock->error() != QLockFile::LockFailedError) {
      std::fprintf(stderr, "till: the single-instance lock %s cannot be made; the program ends.\n",
                   qPrintable(lockPath));
      return false;
    }
    ui::messages().show(ui::Message{QStringLiteral("程序已经运行!"), QStringLiteral("提示"), ui::Icon::Information,
                                    ui::Buttons::Ok, ui::Answer::Ok},
                        nullptr);
    return false;
  }
  // Keeping the lock in a static holds it until ReleaseSingleInstance or the end of the program.
  g_instanceLock = std::move(lock);
  return true;
}

void ReleaseSingleInstance() { g_instanceLock.reset(); }

// 0 → 0, 1 → 0, 2 → 1.
int skinIndexFor(int softType) { return softType <= 0 ? 0 : softType - 1; }

void ApplySkin() {
  QFile f(QStringLiteral(":/skins/skin%1.qss").arg(skinIndexFor(app().SoftType)));
  // The font is set before the sheet is opened, so it applies even when the resource is missing.
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
  if (!f.open(QIODevice::ReadOnly)) return;
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) a->setStyleSheet(QString::fromUtf8(f.readAll()));
}

// ---------------------------------------------------------------- service line and lookup

QString defaultServiceLineUrl(int line) { return QStringLiteral("http://line%1.service.invalid").arg(line); }

QString serviceLineUrl(int line) {
  const QString url = iniString(QStringLiteral("Public"), QStringLiteral("ServiceLineURL%1").arg(line), {}).trimmed();
  return url.isEmpty() ? defaultServiceLineUrl(line) : url;
}

void SetServiceLine(int line) {
  if (line <= 0) line = iniInt(QStringLiteral("Public"), QStringLiteral("LineNo"), 1);
  // A line outside 1..5 (say LineNo=7) leaves ServiceBaseURL unchanged.
  if (line >= 1 && line <= 5) app().ServiceBaseURL = serviceLineUrl(line);
}

QString HttpGetText(const QString& url) {
  // The setting is clamped: 100 becomes 500 ms, 60000 becomes 30000 ms.
  const int timeout = qBound(500, iniInt(QStringLiteral("Public"), QStringLiteral("LookupTimeoutMs"), 5000), 30000);
  const net::HttpReply r = net::httpGet(QUrl(url), timeout);
  if (!r.ok) return {};
  return QString::fromUtf8(r.body);
}

QString CallWebApi(const QString& method, const QString& query) {
  return HttpGetText(app().ServiceBaseURL + QStringLiteral("/api/erp/") + method + u'?' + query);
}

bool ResolveServerName(QString& server) {
  // The name is trimmed and lowercased even when no lookup follows.
  server = server.trimmed().toLower();
  // Only names containing ".org" or ".top" are looked up; any other name returns false and is kept
  // as typed.
  if (!server.contains(QStringLiteral(".org")) && !server.contains(QStringLiteral(".top"))) return false;
  QString code = server, tail;
  const int comma = server.indexOf(u',');
  // The part from the first comma on is kept as it was. "abc.org,1433" looks up "abc.org" and
  // keeps ",1433".
  if (comma >= 0) {
    code = server.left(comma);
    tail = server.mid(comma);
  }
  const QString reply =
      CallWebApi(QStringLiteral("GetServerDynIp"),
                 QStringLiteral("compCode=") + QString::fromLatin1(QUrl::toPercentEncoding(code))).trimmed();
  // On "null", server stays the lowercased name that was looked up.
  if (reply == u"null") return true;
  // The reply decides where the login goes: only a host name or an IPv4 address is taken.
  static const QRegularExpression hostOrIp(
      QStringLiteral("^(?:(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)(?:\\.(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}|"
                     "(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)$"));
  const QString address = hostOrIp.match(reply).hasMatch() ? reply : QString();
  server = address + tail;
  return false;
}

// ---------------------------------------------------------------- server date, host, close

QDateTime GetServerDate() {
  db::Database& db = mainDb();
  FormDM->SQL_DM_1.open(QStringLiteral("select ") + db.dialect().now());
  const QDateTime now = db::toDateTime(FormDM->SQL_DM_1.rows().value(0, 0));
  FormDM->SQL_DM_1.close();
  // Formatting to text and parsing it back keeps only the date, dropping the time of day.
  app().BusinessDate = QDate::fromString(now.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("yyyy-MM-dd"));
  return now;
}

// Before GetServerDate has set BusinessDate, this gives an empty string.
QString TodayStr() { return app().BusinessDate.toString(QStringLiteral("yyyyMMdd")); }

void SetCommandTimeouts(db::Database& db) {
  // Only PostgreSQL connections get the setting; a SQLite connection is left as it is.
  if (db.isOpen() && db.engine() == db::Engine::PostgreSQL) db.tryExec(QStringLiteral("SET statement_timeout = 0"));
}

void CloseDatabase() {
  if (FormDM) {
    for (Query* q : {&FormDM->SQL_1, &FormDM->SQL_2, &FormDM->SQL_3, &FormDM->SQL_4, &FormDM->SQL_DM_1, &FormDM->SQL_DM_2})
      q->close();
    FormDM->MainConnection.close();
  }
  // DefaultIni is freed even when no data module exists.
  app().DefaultIni.reset();
}

QString pickHostIP(const QList<QHostAddress>& addresses) {
  QString ip = QStringLiteral("0.0.0.0");
  for (const QHostAddress& a : addresses)
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) ip = a.toString();
  return ip;
}

void GetHostInfo() {
  AppState& a = app();
  a.HostIP = QStringLiteral("0.0.0.0");
  a.HostName = QHostInfo::localHostName().left(100);
  QString ip = pickHostIP(QHostInfo::fromName(a.HostName).addresses());
  // When the host name resolves to no usable address, the addresses of all local interfaces are
  // tried instead.
  if (ip == u"0.0.0.0") ip = pickHostIP(QNetworkInterface::allAddresses());
  a.HostIP = ip;
}

void showReconnectFailure() {
  ui::error(QStringLiteral("重连数据库发生错误：\r无法连接到数据库服务器，请检查网络和服务器，然后点击主菜单的[8.断网重连]重新连接！"),
            QStringLiteral("提示"));
}

}  // namespace till
