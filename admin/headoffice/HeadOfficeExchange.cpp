#include "admin/headoffice/HeadOfficeExchange.h"

#include "admin/login/Login.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SecretStore.h"
#include "core/db/Catalogue.h"
#include "core/db/Schema.h"
#include "core/rules/Balances.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/rules/Rights.h"
#include "core/text/StoredText.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitCursor.h"
#include "frontdesk/stock/StockMove.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace till::admin {

namespace {

const QString kJK = u"JK"_s;
const QString kTitle = u"提示："_s;

IniFile* ini() { return app().DefaultIni.get(); }

// The columns both sides of a copy have, as the source names them; only plain names.
QStringList sharedColumns(const QStringList& source, const QStringList& target) {
  QStringList out;
  for (const QString& c : source) {
    if (!db::isIdentifier(c)) continue;
    for (const QString& t : target)
      if (t.compare(c, Qt::CaseInsensitive) == 0) {
        out << c;
        break;
      }
  }
  return out;
}

// Appends rows to `table` of `to`, copying the columns the table there has. Each row may be
// adjusted first. Returns the rows written.
int appendRows(db::Database& to, const QString& table, const db::Rows& rows,
               const std::function<void(QVariantList&)>& adjust = {}) {
  if (rows.empty()) return 0;
  const QStringList cols = sharedColumns(rows.columns(), to.columnNames(table));
  if (cols.isEmpty()) throw db::DbError(db::DbError::Kind::Statement, u"表[%1]没有可以复制的字段！"_s.arg(table));
  QList<int> at;
  for (const QString& c : cols) at << rows.columnIndex(c);
  QStringList marks;
  for (qsizetype i = 0; i < cols.size(); ++i) marks << u"?"_s;
  std::vector<QVariantList> values;
  values.reserve(rows.size());
  for (const QVariantList& src : rows.data()) {
    QVariantList row = src;
    if (adjust) adjust(row);
    QVariantList v;
    for (int i : at) v << to.bindable(row.value(i));
    values.push_back(std::move(v));
  }
  return to.execBatch(u"insert into %1 (%2) values (%3)"_s.arg(table, cols.join(u','), marks.join(u',')), values);
}

// The rows of one page of a download read from the head office.
constexpr int kDownloadPage = 5000;
// The rows one statement of the merge writes: every statement is one wait for the shop's server.
constexpr int kMergeSlice = 2000;

struct DownloadCancelled {};

// The columns of the primary key of `table`, in key order; empty when it has none.
QStringList primaryKey(db::Database& db, const QString& table) {
  const db::Rows r =
      db.engine() == db::Engine::PostgreSQL
          ? db.query(u"select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid and "
                     "a.attnum = any(i.indkey) where i.indrelid = to_regclass(CAST(? AS text)) and i.indisprimary "
                     "order by array_position(CAST(i.indkey AS int2[]), a.attnum)"_s,
                     {table.toLower()})
          : db.query(u"select name from pragma_table_info(?) where pk > 0 order by pk"_s, {table});
  QStringList key;
  for (int i = 0; i < r.size(); ++i) key << r.value(i, 0).toString();
  return key;
}

// The head office's rows of one table on their way into the shop: kept in a table of the shop's
// connection of its own (a temporary one, which no other till sees and whose writing holds no
// lock of the shop's tables), then merged into the table in one transaction.
class DownloadStage {
 public:
  DownloadStage(db::Database& shop, QString table)
      : shop_(shop), table_(std::move(table)),
        name_(shop.engine() == db::Engine::PostgreSQL ? u"pg_temp.TILL_DOWNLOAD"_s : u"temp.TILL_DOWNLOAD"_s) {
    drop();
  }
  ~DownloadStage() { drop(); }
  DownloadStage(const DownloadStage&) = delete;
  DownloadStage& operator=(const DownloadStage&) = delete;

  qint64 rows() const { return rows_; }

  // Adds a page of the head office's rows, which hold the shop's key (they are read by it).
  void add(const db::Rows& page, const QStringList& key) {
    if (columns_.isEmpty()) {
      if (page.columns().isEmpty()) return;
      columns_ = sharedColumns(page.columns(), shop_.columnNames(table_));
      if (columns_.isEmpty())
        throw db::DbError(db::DbError::Kind::Statement, u"表[%1]没有可以复制的字段！"_s.arg(table_));
      for (const QString& k : key) {
        const auto it = std::find_if(columns_.begin(), columns_.end(),
                                     [&](const QString& c) { return c.compare(k, Qt::CaseInsensitive) == 0; });
        if (it == columns_.end())
          throw db::DbError(db::DbError::Kind::Statement, u"表[%1]没有主键字段[%2]！"_s.arg(table_, k));
        key_ << *it;
      }
      for (const QString& c : columns_) at_ << page.columnIndex(c);
      shop_.exec(u"CREATE TEMP TABLE TILL_DOWNLOAD AS SELECT %1 FROM %2 WHERE 1=0"_s.arg(columns_.join(u','), table_));
      shop_.exec(u"ALTER TABLE %1 ADD COLUMN TILL_SEQ integer"_s.arg(name_));
      shop_.exec(u"ALTER TABLE %1 ADD COLUMN TILL_NEW integer"_s.arg(name_));
      made_ = true;
    }
    if (page.empty()) return;
    const QString head = u"insert into %1 (%2,TILL_SEQ) values "_s.arg(name_, columns_.join(u','));
    const QString one = u'(' + QStringList(QList<QString>(columns_.size() + 1, u"?"_s)).join(u',') + u')';
    // SQLite in the program's own process: one prepared row at a time. The server: many rows to
    // a statement, within its limit of bound values.
    const int perStatement =
        shop_.engine() == db::Engine::PostgreSQL ? std::max<int>(1, 30000 / int(columns_.size() + 1)) : 1;
    std::vector<QVariantList> batch;
    for (int r = 0; r < page.size(); r += perStatement) {
      const int n = std::min(perStatement, page.size() - r);
      QVariantList values;
      for (int i = r; i < r + n; ++i) {
        const QVariantList& src = page.data()[size_t(i)];
        for (int c : at_) values << src.value(c);
        values << ++rows_;
      }
      if (perStatement == 1) batch.push_back(std::move(values));
      else shop_.exec(head + QStringList(QList<QString>(n, one)).join(u','), values);
    }
    if (!batch.empty()) shop_.execBatch(head + one, batch);
  }

  // Makes the table hold the rows staged: in one transaction of the shop, the rows gone deleted,
  // then slice by slice the rows changed updated, then the new ones inserted. `more` hears how far
  // it got (of twice the rows) and says whether to go on (false throws DownloadCancelled, the
  // table as it was).
  void merge(const std::function<bool(qint64 done)>& more) {
    if (!made_) {  // the head office gave no rows at all: the shop keeps none either
      db::Database::Transaction tx(shop_);
      shop_.exec(u"delete from "_s + table_);
      tx.commit();
      return;
    }
    const bool pg = shop_.engine() == db::Engine::PostgreSQL;
    // SQLite names the schema with the index, PostgreSQL with the table.
    const QString index = pg ? u"CREATE INDEX TILL_DOWNLOAD_%1 ON pg_temp.TILL_DOWNLOAD (%2)"_s
                             : u"CREATE INDEX temp.TILL_DOWNLOAD_%1 ON TILL_DOWNLOAD (%2)"_s;
    if (!key_.isEmpty()) shop_.exec(index.arg(u"KEY"_s, key_.join(u',')));
    shop_.exec(index.arg(u"SEQ"_s, u"TILL_SEQ"_s));
    shop_.exec(u"ANALYZE "_s + name_);
    QStringList match, changed, set, picked;
    for (const QString& k : key_) match << u"S.%1=%2.%1"_s.arg(k, table_);
    for (const QString& c : columns_) {
      picked << u"S."_s + c;
      if (key_.contains(c)) continue;
      set << u"%1=S.%1"_s.arg(c);
      changed << u"%2.%1 %3 S.%1"_s.arg(c, table_, pg ? u"is distinct from"_s : u"is not"_s);
    }
    const QString slice = u"S.TILL_SEQ>? and S.TILL_SEQ<=?"_s;
    const QString matched = match.join(u" and "_s);
    db::Database::Transaction tx(shop_);
    if (key_.isEmpty()) shop_.exec(u"delete from "_s + table_);
    else shop_.exec(u"delete from %1 where not exists (select 1 from %2 S where %3)"_s.arg(table_, name_, matched));
    // The server plans the slices by the table's statistics, which must not be those of a table
    // far smaller: the rows changed are updated and the new ones marked while the table has the
    // rows it had, and the new ones are inserted afterwards without reading the table.
    if (pg && !key_.isEmpty()) shop_.tryExec(u"ANALYZE "_s + table_);
    // The server would look the keys up in a trigram index of the key column too (it answers an
    // equality, through a bitmap), far slower than the key's own index and slower still while
    // the index holds pending entries: no bitmap for the merge's statements.
    if (pg) shop_.exec(u"SET LOCAL enable_bitmapscan = off"_s);
    for (qint64 from = 0; !key_.isEmpty() && from < rows_; from += kMergeSlice) {
      if (!more(from)) throw DownloadCancelled();
      const QVariantList bounds{from, from + kMergeSlice};
      if (!set.isEmpty())
        shop_.exec(u"update %1 set %2 from %3 S where %4 and %5 and (%6)"_s.arg(table_, set.join(u','), name_, slice, matched,
                                                                              changed.join(u" or "_s)),
                   bounds);
      shop_.exec(u"update %1 AS S set TILL_NEW=1 where %2 and not exists (select 1 from %3 where %4)"_s.arg(name_, slice, table_, matched),
                 bounds);
    }
    for (qint64 from = 0; from < rows_; from += kMergeSlice) {
      if (!more(rows_ + from)) throw DownloadCancelled();
      shop_.exec(u"insert into %1 (%2) select %3 from %4 S where %5%6"_s.arg(table_, columns_.join(u','), picked.join(u','),
                                                                          name_, slice,
                                                                          key_.isEmpty() ? QString() : u" and S.TILL_NEW=1"_s),
                 {from, from + kMergeSlice});
    }
    if (!more(2 * rows_)) throw DownloadCancelled();
    tx.commit();
  }

 private:
  void drop() {
    if (shop_.isOpen() && !shop_.inTransaction()) shop_.tryExec(u"DROP TABLE IF EXISTS "_s + name_);
  }

  db::Database& shop_;
  QString table_, name_;
  QStringList columns_, key_;
  QList<int> at_;
  qint64 rows_ = 0;
  bool made_ = false;
};

// The lines of one document (`table` keyed by ID).
db::Rows linesOf(db::Database& db, const QString& table, const QString& id) {
  return db.query(u"select * from %1 where ID=?"_s.arg(table), {id});
}

bool existsById(db::Database& db, const QString& table, const QString& key, const QString& value) {
  return db.scalar(u"select count(*) from %1 where %2=?"_s.arg(table, key), {value}).toInt() > 0;
}

QString countLine(const QString& name, int count) { return name + u": "_s + QString::number(count) + u" 条"_s; }

double number(const db::Rows& rows, int row, const char* col) {
  const QString c = QLatin1String(col);
  return rows.hasColumn(c) ? rows.number(row, c) : 0.0;
}

QString text(const db::Rows& rows, int row, const char* col) {
  const QString c = QLatin1String(col);
  return rows.hasColumn(c) ? rows.text(row, c) : QString();
}

// The department whose stock the shop moved for a document of `dept`: a section's stock is kept
// under the department in its FL (GetStockDeptCode on the shop's department list). A department
// the shop no longer lists keeps its own code.
QString stockDeptOf(const QString& dept) {
  QString stock = dept;
  GetStockDeptCode(stock);
  return stock.isEmpty() ? dept : stock;
}

}  // namespace

// ---------------------------------------------------------------- the JK section

HeadOfficeConfig HeadOfficeConfig::load() {
  HeadOfficeConfig c;
  if (!ini()) return c;
  c.Server = ini()->readString(kJK, u"Server"_s);
  c.User = ini()->readString(kJK, u"User"_s);
  c.Password = SecretStore::instance().reveal(ini()->readString(kJK, u"Password"_s)).value_or(QString());
  c.Dbname = ini()->readString(kJK, u"Dbname"_s);
  c.wldw_upload = ini()->readBool(kJK, u"wldw_upload"_s, true);
  c.tjd_download = ini()->readBool(kJK, u"tjd_download"_s, true);
  return c;
}

bool HeadOfficeConfig::saveConnection() const {
  if (!ini()) return false;
  bool ok = ini()->writeString(kJK, u"Server"_s, Server);
  ok = ini()->writeString(kJK, u"User"_s, User) && ok;
  ok = ini()->writeString(kJK, u"Password"_s, SecretStore::instance().protect(Password)) && ok;
  return ini()->writeString(kJK, u"Dbname"_s, Dbname) && ok;
}

void HeadOfficeConfig::saveChecks() const {
  if (!ini()) return;
  ini()->writeBool(kJK, u"wldw_upload"_s, wldw_upload);
  ini()->writeBool(kJK, u"tjd_download"_s, tjd_download);
}

bool headOfficeParams(const HeadOfficeConfig& config, const QString& server, db::ConnectParams* params) {
  db::ConnectParams& p = *params;
  p = db::ConnectParams();
  p.engine = db::Engine::PostgreSQL;
  if (!splitServerAddress(server, &p.host, &p.port)) return false;
  p.database = config.Dbname;
  p.user = config.User;
  // No user: the operating-system user, authenticated by the server without a password.
  if (!config.User.isEmpty())
    p.password = config.User.contains(u"MD5"_s, Qt::CaseSensitive) ? MD5Hex(config.Password) : config.Password;
  p.connectTimeoutSec = 15;
  // A page of a base table (thousands of rows) comes down in one answer over the shop's line,
  // which may be a slow one.
  p.answerTimeoutMs = 5 * 60 * 1000;
  return true;
}

bool ConnectHeadOffice(db::Database& Con_DB) {
  const HeadOfficeConfig config = HeadOfficeConfig::load();
  const QString missing = config.Server.trimmed().isEmpty()   ? u"服务器"_s
                          : config.Dbname.trimmed().isEmpty() ? u"数据库"_s
                                                              : QString();
  if (!missing.isEmpty()) {
    ui::warning(u"["_s + missing + u"]还没有配置！"_s, kTitle);
    return true;
  }
  QString server = config.Server;
  if (ResolveServerName(server)) return true;
  Con_DB.close();
  ui::WaitCursor wait;
  db::ConnectParams params;
  QString reason;
  if (!headOfficeParams(config, server, &params))
    reason = u"服务器[%1]端口不正确！"_s.arg(config.Server);
  else if (Con_DB.open(params, &reason))
    return false;
  ui::warning(u"数据库链接失败！原因："_s + reason, kTitle);
  return true;
}

void UpdateHeadOfficeStock(db::Database& ho, const QString& direction, const db::Rows& rows, int row,
                           const QString& amountColumn, const QString& dept) {
  frontdesk::StockLine line;
  line.SPBM = text(rows, row, "SPBM");
  line.YSBM = text(rows, row, "YSBM");
  line.YSMC = text(rows, row, "YSMC");
  line.SXBM = text(rows, row, "SXBM");
  line.CHKH = text(rows, row, "CHKH");
  // Fee goods never moved stock in the shop, so they move none here either.
  if (IsFeeGoods(line.SXBM)) return;
  const double amount = rows.hasColumn(amountColumn) ? rows.number(row, amountColumn) : 0.0;
  frontdesk::MoveStock(ho, dept, line, number(rows, row, "SL"), amount,
                       direction == u"JS" ? frontdesk::StockDirection::Out : frontdesk::StockDirection::In,
                       u"上传"_s, frontdesk::NegativeStock::Allowed);
}

// ---------------------------------------------------------------- the table lists

const QStringList& uploadTableNames() {
  static const QStringList names = {u"XSD_ZB"_s, u"XTD_ZB"_s, u"BHD_ZB"_s, u"CLD_ZB"_s,
                                    u"PDD_ZB"_s, u"CZD_ZB"_s, u"DFD_ZB"_s, u"JBD_ZB"_s};
  return names;
}

QString ExchangeTable::prefix() const {
  const int bar = TableName.indexOf(u'_');
  return bar < 0 ? TableName : TableName.left(bar + 1);
}

QVariant tickValue(bool on) { return on ? 1 : 0; }

ExchangeTables::ExchangeTables(QObject* parent) : QObject(parent), rows_(this) {
  // A tick set in the grid is saved at once.
  connect(&rows_, &db::RowSet::valueChanged, this, [this](int, int col) {
    if (!saving_ && rows_.field(col).name.compare(u"IsExecute"_s, Qt::CaseInsensitive) == 0) savePending();
  });
}

void ExchangeTables::load(ExchangePage page) {
  page_ = page;
  db::Database& db = mainDb();
  QString where;
  QVariantList args;
  if (page == ExchangePage::Upload) {
    QStringList marks;
    for (const QString& t : uploadTableNames()) {
      marks << u"?"_s;
      args << t;
    }
    where = u"TableName in ("_s + marks.join(u',') + u')';
  } else {
    where = u"IsType in (1,3)"_s;
  }
  {
    db::Database::Transaction tx(db);
    db.exec(u"update GG_TB_ZB set IsExecute=? where IsExecute is null and "_s + where, QVariantList{tickValue(false)} + args);
    db.exec(u"update GG_TB_ZB set DisplayName=BillName where BillName is not null and BillName<>'' and "_s + where, args);
    tx.commit();
  }
  rows_.open(db, u"select ID,TableName,DisplayName,IsExecute,IsType,UpDownFlag,BillName from GG_TB_ZB where "_s + where +
                     u" order by ID"_s,
             args);
  rows_.setTable(u"GG_TB_ZB"_s, {u"ID"_s});
}

bool ExchangeTables::ticked(int row) const { return rows_.flag(row, u"IsExecute"_s); }

void ExchangeTables::setTicked(int row, bool on) {
  saving_ = true;
  rows_.setValue(row, u"IsExecute"_s, tickValue(on));
  saving_ = false;
  savePending();
}

void ExchangeTables::setAllTicked(bool on) {
  saving_ = true;
  for (int r = 0; r < rows_.rowCount(); ++r) rows_.setValue(r, u"IsExecute"_s, tickValue(on));
  saving_ = false;
  savePending();
}

void ExchangeTables::savePending() {
  if (saving_ || !rows_.active() || !rows_.hasPendingChanges()) return;
  saving_ = true;
  try {
    rows_.save(mainDb());
  } catch (...) {
    saving_ = false;
    throw;
  }
  saving_ = false;
}

QList<ExchangeTable> ExchangeTables::tickedTables() const {
  QList<ExchangeTable> out;
  for (int r = 0; r < rows_.rowCount(); ++r) {
    if (!ticked(r)) continue;
    ExchangeTable t;
    t.TableName = rows_.text(r, u"TableName"_s).trimmed();
    t.DisplayName = rows_.text(r, u"DisplayName"_s);
    // The flag is two digits kept as a number: 11 lines and settlement, 10 lines, 1 ("01") settlement.
    t.UpDownFlag = u"%1"_s.arg(rows_.value(r, u"UpDownFlag"_s).toInt(), 2, 10, QChar(u'0'));
    out << t;
  }
  return out;
}

// ---------------------------------------------------------------- upload and download

HeadOfficeExchange::HeadOfficeExchange(std::function<void(const QString&)> log)
    : log_(std::move(log)), Con_DB(u"Con_DB-%1"_s.arg(quintptr(this), 0, 16)) {}

HeadOfficeExchange::~HeadOfficeExchange() = default;

void HeadOfficeExchange::writeLog(const QString& line) {
  if (log_) log_(line);
}

bool HeadOfficeExchange::Upload(const QList<ExchangeTable>& tables, const QDate& from, const QDate& to, bool partners) {
  if (ConnectHeadOffice(Con_DB)) return false;
  ui::WaitCursor wait;
  for (const ExchangeTable& t : tables) {
    // Only the program's own document tables go up; the name comes from the fixed list.
    const qsizetype known = uploadTableNames().indexOf(t.TableName.toUpper());
    if (known < 0) continue;
    ExchangeTable table = t;
    table.TableName = uploadTableNames().at(known);
    try {
      uploadTable(table, from, to);
    } catch (const db::DbError& e) {
      Con_DB.close();
      ui::warning(u"上传"_s + t.DisplayName + u"失败！原因："_s + e.text(), kTitle);
      return false;
    }
  }
  if (partners) {
    struct Step {
      QString table, key, date, name, failure;
    };
    const Step steps[] = {
        {u"BM_WLDW"_s, u"BM"_s, u"DJRQ"_s, u"往来单位"_s, u"上传往来单位资料失败！原因："_s},
        {u"HY_CARD"_s, u"CARD"_s, u"FKRQ"_s, u"会员卡"_s, u"上传会员卡资料失败！原因："_s},
    };
    for (const Step& s : steps) {
      try {
        const int n = uploadNew(s.table, s.key, s.date, from, to);
        if (n > 0) {
          writeLog(countLine(s.name, n));
          writeLog(QString());
        }
      } catch (const db::DbError& e) {
        Con_DB.close();
        ui::warning(s.failure + e.text(), kTitle);
        return false;
      }
    }
  }
  Con_DB.close();
  ui::info(u"上传成功！"_s, kTitle);
  return true;
}

void HeadOfficeExchange::uploadTable(const ExchangeTable& t, const QDate& from, const QDate& to) {
  // The audited documents of the days from … to (the last day whole).
  const db::Rows headers = mainDb().query(u"select * from %1 where RQ>=? and RQ<? and SH=?"_s.arg(t.TableName),
                                          {from.startOfDay(), to.addDays(1).startOfDay(), u"T"_s});
  db::Database::Transaction tx(Con_DB);
  int copied = 0;
  for (int i = 0; i < headers.size(); ++i) {
    const QString id = headers.text(i, u"ID"_s);
    if (existsById(Con_DB, t.TableName, u"ID"_s, id)) continue;  // there already: skipped whole
    uploadDocument(t, headers, i);
    ++copied;
  }
  tx.commit();
  if (copied > 0) {
    writeLog(countLine(t.DisplayName, copied));
    writeLog(QString());
  }
}

void HeadOfficeExchange::uploadDocument(const ExchangeTable& t, const db::Rows& headers, int i) {
  const QString& table = t.TableName;
  const bool ticket = table == u"XSD_ZB" || table == u"XTD_ZB";
  const int ejs = headers.columnIndex(u"EJS"_s), wjs = headers.columnIndex(u"WJS"_s);
  const double xjs = number(headers, i, "XJS"), yjs = number(headers, i, "YJS");
  db::Rows one(headers.columns(), {headers.data()[size_t(i)]});
  appendRows(Con_DB, table, one, [&](QVariantList& row) {
    // The head office books what was settled as settled and the rest as owed.
    if (!ticket) return;
    if (ejs >= 0) row[ejs] = xjs;
    if (wjs >= 0) row[wjs] = RoundMoney(QString(), yjs - xjs);
  });
  if (headers.hasColumn(u"DWBM"_s)) repeatPartnerEffects(table, headers, i);

  const QString dept = stockDeptOf(text(headers, i, "BMBM"));
  if (table == u"CLD_ZB") UpdateHeadOfficeStock(Con_DB, u"JS"_s, headers, i, u"JE"_s, dept);  // the item split off
  const QString id = headers.text(i, u"ID"_s);
  if (t.hasLines()) {
    const QString mx = t.prefix() + u"MX"_s;
    const db::Rows lines = linesOf(mainDb(), mx, id);
    appendRows(Con_DB, mx, lines);
    for (int l = 0; l < lines.size(); ++l) {
      if (table == u"XSD_ZB")
        UpdateHeadOfficeStock(Con_DB, u"JS"_s, lines, l, u"XSCB"_s, dept);
      else if (table == u"XTD_ZB")
        UpdateHeadOfficeStock(Con_DB, u"ZJ"_s, lines, l, u"XSCB"_s, dept);
      else if (table == u"PDD_ZB" || table == u"CLD_ZB")
        UpdateHeadOfficeStock(Con_DB, u"ZJ"_s, lines, l, u"JE"_s, dept);
    }
  }
  if (t.hasSettlement()) {
    const QString js = t.prefix() + u"JS"_s;
    appendRows(Con_DB, js, linesOf(mainDb(), js, id));
  }
}

void HeadOfficeExchange::repeatPartnerEffects(const QString& table, const db::Rows& headers, int i) {
  PartnerRow partner(headers.text(i, u"DWBM"_s));
  partner.open(Con_DB);
  if (!partner.hasRow()) return;  // a partner the head office does not know: no balance moves
  const double owed = number(headers, i, "YJS") - number(headers, i, "XJS");
  const auto add = [&partner](const char* col, double v) {
    const QString c = QLatin1String(col);
    partner.setNumber(c, RoundMoney(QString(), partner.number(c) + v));
  };
  const auto addPoints = [&partner](const char* col, double v) {
    const QString c = QLatin1String(col);
    partner.setNumber(c, RoundDecimals(app().settings.PointsDecimals, QString(), partner.number(c) + v));
  };
  if (table == u"XSD_ZB") {
    UpdatePartnerBalance(partner, u"YINSYE"_s, true, owed, true, Con_DB);
    UpdateMemberAccount(partner, MemberDocTotals::fromRow(headers, i), MemberAccountMode::HeadOffice, Con_DB);
  } else if (table == u"XTD_ZB") {
    UpdatePartnerBalance(partner, u"YINFYE"_s, true, owed, true, Con_DB);
    UpdateMemberAccount(partner, MemberDocTotals::fromRow(headers, i), MemberAccountMode::Reverse, Con_DB);
  } else if (table == u"DFD_ZB") {
    partner.edit();
    const double dxjf = number(headers, i, "DXJF");
    addPoints("DXJF", dxjf);
    addPoints("SYJF", -dxjf);
  } else if (table == u"CZD_ZB") {
    partner.edit();
    const double hj = number(headers, i, "HJ");
    add("CARD_CZ", hj);
    add("CARD_YE", hj);
    add("YUSYE", hj);
    add("WLYE", -hj);
  }
  partner.post(Con_DB);
}

int HeadOfficeExchange::uploadNew(const QString& table, const QString& key, const QString& dateColumn,
                                  const QDate& from, const QDate& to) {
  const db::Rows rows = mainDb().query(u"select * from %1 where %2>=? and %2<?"_s.arg(table, dateColumn),
                                       {from.startOfDay(), to.addDays(1).startOfDay()});
  db::Database::Transaction tx(Con_DB);
  std::vector<QVariantList> fresh;
  for (int i = 0; i < rows.size(); ++i)
    if (!existsById(Con_DB, table, key, rows.text(i, key))) fresh.push_back(rows.data()[size_t(i)]);
  const int n = appendRows(Con_DB, table, db::Rows(rows.columns(), std::move(fresh)));
  tx.commit();
  return n;
}

bool HeadOfficeExchange::Download(const QList<ExchangeTable>& tables, bool promotions, const DownloadProgress& progress) {
  if (ConnectHeadOffice(Con_DB)) return false;
  ui::WaitCursor wait;
  for (const ExchangeTable& t : tables) {
    int n = 0;
    try {
      n = downloadTable(t, progress);
    } catch (const DownloadCancelled&) {
      Con_DB.close();
      ui::warning(u"下载"_s + t.DisplayName + u"已取消，该表保持下载前的数据！"_s, kTitle);
      return false;
    } catch (const db::DbError& e) {
      Con_DB.close();
      ui::warning(u"下载"_s + t.DisplayName + u"失败！原因："_s + e.text(), kTitle);
      return false;
    }
    if (n > 0) {
      writeLog(countLine(t.DisplayName, n));
      writeLog(QString());
    }
  }
  if (promotions) {
    try {
      const int n = downloadPromotions();
      if (n > 0) {
        writeLog(countLine(u"调价(促销)单"_s, n));
        writeLog(QString());
      }
    } catch (const db::DbError& e) {
      ui::warning(u"下载调价(促销)单失败！原因："_s + e.text(), kTitle);
    }
  }
  Con_DB.close();
  ui::info(u"下载成功！"_s, kTitle);
  return true;
}

int HeadOfficeExchange::downloadTable(const ExchangeTable& t, const DownloadProgress& progress) {
  // The name comes from the account set's catalogue copy: only a plain name of a table the shop
  // has is used; any other counts as a table the head office cannot give.
  const QString table = t.TableName;
  db::Database& shop = mainDb();
  if (!db::isIdentifier(table) || !shop.tableExists(table)) return 0;
  QVariantList deptArgs;
  QString deptFilter;
  db::Rows count;
  if (Con_DB.tryQuery(u"select count(*) from GG_TB_MX where TableName=? and MC=?"_s, {table, u"BMBM"_s}, &count) &&
      !count.empty() && db::toNumber(count.value(0, 0)) > 0)
    deptFilter = DeptRightFilter(u"BMBM"_s, u"and"_s, deptArgs);  // an operator takes only the departments he may see
  const QStringList key = primaryKey(shop, table);
  const auto cancelled = [&](qint64 done, qint64 total) { return progress && !progress(t.DisplayName, done, total); };

  // The head office's rows as one snapshot, page by page in key order.
  Con_DB.exec(u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ"_s);
  db::Database::Transaction snapshot(Con_DB);
  const QString where = deptFilter.isEmpty() ? QString() : u" where 1=1"_s + deptFilter;
  db::Rows total;
  if (!Con_DB.tryQuery(u"select count(*) from "_s + table + where, deptArgs, &total)) return 0;  // skipped silently
  const qint64 rowsThere = total.empty() ? 0 : qint64(db::toNumber(total.value(0, 0)));
  // Reading is the first third of the work, updating and inserting the others.
  const qint64 steps = 3 * std::max<qint64>(rowsThere, 1);
  DownloadStage stage(shop, table);
  QVariantList after;  // the key of the last row read
  for (;;) {
    if (cancelled(stage.rows(), steps)) throw DownloadCancelled();
    QString sql = u"select * from "_s + table;
    QVariantList args;
    if (!after.isEmpty()) {
      sql += u" where ("_s + key.join(u',') + u") > ("_s + QStringList(QList<QString>(key.size(), u"?"_s)).join(u',') + u')';
      args = after;
    }
    if (!deptFilter.isEmpty()) sql += (after.isEmpty() ? u" where 1=1"_s : QString()) + deptFilter;
    args << deptArgs;
    if (!key.isEmpty()) sql += u" order by "_s + key.join(u',') + u" limit %1"_s.arg(kDownloadPage);
    db::Rows rows;
    if (!Con_DB.tryQuery(sql, args, &rows)) {
      if (after.isEmpty()) return 0;  // the head office cannot give the table: skipped silently
      Con_DB.query(sql, args);        // a page that fails later fails the table
    }
    stage.add(rows, key);
    if (key.isEmpty() || rows.size() < kDownloadPage) break;
    after.clear();
    for (const QString& k : key) after << rows.value(rows.size() - 1, k);
  }
  snapshot.commit();
  stage.merge([&](qint64 done) { return !cancelled(std::max(rowsThere, stage.rows()) + done, steps); });
  db::refreshStatisticsOf(shop, table);
  return int(stage.rows());
}

int HeadOfficeExchange::downloadPromotions() {
  db::Database& shop = mainDb();
  const QDate day = app().BusinessDate;
  db::Database::Transaction tx(shop);
  // The audited promotions of the business day and the seven days before it.
  const db::Rows headers = Con_DB.query(u"select * from TJD_ZB where RQ>=? and RQ<? and SH=?"_s,
                                        {day.addDays(-7).startOfDay(), day.addDays(1).startOfDay(), u"T"_s});
  int n = 0;
  for (int i = 0; i < headers.size(); ++i) {
    const QString id = headers.text(i, u"ID"_s);
    if (existsById(shop, u"TJD_ZB"_s, u"ID"_s, id)) continue;
    appendRows(shop, u"TJD_ZB"_s, db::Rows(headers.columns(), {headers.data()[size_t(i)]}));
    appendRows(shop, u"TJD_MX"_s, linesOf(Con_DB, u"TJD_MX"_s, id));
    ++n;
  }
  tx.commit();
  return n;
}

}  // namespace till::admin
