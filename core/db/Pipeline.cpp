// Several statements in one round trip: on the server through the client library's pipeline on
// the driver's own connection (its statements finished first), every value a bound parameter.

#include "core/db/Database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QTime>

#include <libpq-fe.h>

#include <optional>

namespace till::db {

namespace {

PGconn* connectionOf(const QSqlDatabase& db) {
  if (!db.isValid() || !db.driver() || db.driverName() != u"QPSQL") return nullptr;
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(void*))) return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

// The statement with its "?" marks numbered as the server numbers parameters ($1, $2, …); a mark
// inside a quoted text or name stays as it is.
QByteArray numberedMarks(const QString& sql) {
  QString out;
  out.reserve(sql.size() + 16);
  QChar quote;
  int n = 0;
  for (const QChar c : sql) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      out += c;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
      out += c;
    } else if (c == u'?') {
      out += u'$' + QString::number(++n);
    } else {
      out += c;
    }
  }
  return out.toUtf8();
}

// One bound value as the server reads it: text, or the bytes themselves for binary data.
struct Parameter {
  QByteArray bytes;
  bool null = false;
  bool binary = false;
};

Parameter parameterOf(const QVariant& v) {
  Parameter p;
  if (v.isNull()) {
    p.null = true;
    return p;
  }
  switch (v.metaType().id()) {
    case QMetaType::Bool:
      p.bytes = v.toBool() ? "t" : "f";
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      p.bytes = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
      break;
    case QMetaType::QByteArray:
      p.bytes = v.toByteArray();
      p.binary = true;
      break;
    default:
      p.bytes = v.toString().toUtf8();
  }
  return p;
}

// Type ids of the server's built-in types.
enum : Oid {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
  kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700
};

QMetaType metaTypeOf(Oid type) {
  switch (type) {
    case kBool: return QMetaType::fromType<bool>();
    case kBytea: return QMetaType::fromType<QByteArray>();
    case kInt8: return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOid: return QMetaType::fromType<int>();
    case kFloat4:
    case kFloat8:
    case kNumeric: return QMetaType::fromType<double>();
    case kDate: return QMetaType::fromType<QDate>();
    case kTime: return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz: return QMetaType::fromType<QDateTime>();
    default: return QMetaType::fromType<QString>();
  }
}

// A value of a text result as the server's driver hands it to the program (numbers as doubles).
QVariant valueOf(const PGresult* r, int row, int col) {
  const Oid type = PQftype(r, col);
  if (PQgetisnull(r, row, col)) return QVariant(metaTypeOf(type));
  const QByteArray text(PQgetvalue(r, row, col), PQgetlength(r, row, col));
  switch (type) {
    case kBool: return text.startsWith('t');
    case kInt8: return text.toLongLong();
    case kInt2:
    case kInt4:
    case kOid: return text.toInt();
    case kFloat4:
    case kFloat8:
    case kNumeric: return text.toDouble();
    case kDate: return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case kTime: return QTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    case kTimestamp:
      return QDateTime::fromString(QString::fromLatin1(text).replace(u' ', u'T'), Qt::ISODateWithMs);
    case kTimestampTz: {
      QString t = QString::fromLatin1(text).replace(u' ', u'T');
      // The server writes the offset as "+08" or "+05:30".
      if (t.size() > 3 && (t.at(t.size() - 3) == u'+' || t.at(t.size() - 3) == u'-')) t += QStringLiteral(":00");
      return QDateTime::fromString(t, Qt::ISODateWithMs).toLocalTime();
    }
    case kBytea: {
      size_t n = 0;
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.constData()), &n);
      const QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(n));
      PQfreemem(raw);
      return bytes;
    }
    default: return QString::fromUtf8(text);
  }
}

Rows rowsOf(const PGresult* r) {
  QStringList columns;
  const int nc = PQnfields(r);
  for (int c = 0; c < nc; ++c) columns << QString::fromUtf8(PQfname(r, c));
  std::vector<QVariantList> data;
  const int nr = PQntuples(r);
  data.reserve(size_t(nr));
  for (int row = 0; row < nr; ++row) {
    QVariantList values;
    values.reserve(nc);
    for (int c = 0; c < nc; ++c) values << valueOf(r, row, c);
    data.push_back(std::move(values));
  }
  return Rows(std::move(columns), std::move(data));
}

QSqlError errorOf(const PGresult* r, PGconn* conn) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
  return QSqlError(QStringLiteral("Unable to run the statements"), text.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)) : text,
                   QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
}

}  // namespace

std::vector<Rows> Database::queryTogether(const std::vector<SqlCondition>& statements) {
  std::vector<Rows> out;
  out.reserve(statements.size());
  if (engine() != Engine::PostgreSQL || statements.size() < 2) {
    for (const SqlCondition& s : statements) out.push_back(query(s.sql, s.args));
    return out;
  }
  std::vector<Answer> answers = pipeline(statements);
  for (size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].failed) fail(answers[i].error, statements[i].sql);
    out.push_back(std::move(answers[i].rows));
  }
  return out;
}

bool Database::runAfterBegin(const QString& sql, const QVariantList& args, Answer* answer) {
  if (!beginPending_ && savepointsPending_ == 0) return false;
  std::vector<Answer> a = pipeline({{sql, args}});
  if (a.at(0).failed) fail(a[0].error, sql);
  *answer = std::move(a[0]);
  return true;
}

std::vector<Database::Answer> Database::pipeline(const std::vector<SqlCondition>& statements) {
  readAhead_.clear();
  ensureUsable();
  adhoc_.reset();  // the driver's last statement without values is finished before the line is used
  PGconn* conn = connectionOf(db_);
  // A transaction's pending begin goes first, with the reading of its id, then the savepoints of
  // its levels begun since.
  const bool begin = beginPending_;
  std::vector<SqlCondition> sent;
  if (begin) {
    sent = {{QStringLiteral("BEGIN"), {}}, {QStringLiteral("select txid_current()"), {}}};
    if (beginLockMs_ > 0) sent.push_back({QStringLiteral("SET LOCAL lock_timeout = %1").arg(beginLockMs_), {}});
    // The pause before this begin is no pause inside the transaction.
    lastAnswer_ = std::chrono::steady_clock::now();
  }
  for (int level = txDepth_ - savepointsPending_ + 1; level <= txDepth_; ++level)
    sent.push_back({QStringLiteral("SAVEPOINT till_tx_%1").arg(level), {}});
  const size_t ahead = sent.size();  // what goes in front of the statements
  beginPending_ = false;
  savepointsPending_ = 0;
  sent.insert(sent.end(), statements.begin(), statements.end());
  if (sent.empty()) return {};
  std::vector<Answer> answers(sent.size());
  if (!conn || PQstatus(conn) != CONNECTION_OK)
    fail(QSqlError(QString(), QStringLiteral("connection is bad"), QSqlError::ConnectionError), sent.front().sql);
  // Whatever the driver left unread of its last statement (nothing, as its statements are
  // finished after use).
  while (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
    if (PGresult* r = PQgetResult(conn)) PQclear(r);
    else break;
  const AnswerWait wait(*this);
  std::optional<QSqlError> lineError;  // the line failed while sending
  const auto lineFailed = [&] {
    if (!lineError) lineError = errorOf(nullptr, conn);
  };
  size_t queued = 0;
  bool syncSent = false;
  if (!PQenterPipelineMode(conn)) {
    lineFailed();
  } else {
    for (const SqlCondition& s : sent) {
      const QByteArray sql = numberedMarks(s.sql);
      std::vector<Parameter> params;
      params.reserve(size_t(s.args.size()));
      for (const QVariant& a : s.args) params.push_back(parameterOf(bindable(a)));
      std::vector<const char*> values;
      std::vector<int> lengths, formats;
      for (const Parameter& p : params) {
        values.push_back(p.null ? nullptr : p.bytes.constData());
        lengths.push_back(int(p.bytes.size()));
        formats.push_back(p.binary ? 1 : 0);
      }
      if (!PQsendQueryParams(conn, sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                             formats.data(), 0)) {
        lineFailed();
        break;
      }
      ++queued;
    }
    // The sync ends the pipeline (and sends it): its answer comes after every statement's.
    syncSent = PQpipelineSync(conn) == 1;
    if (!syncSent) lineFailed();
  }
  for (size_t i = 0; i < queued && PQstatus(conn) == CONNECTION_OK; ++i) {
    QStringList columns;
    std::vector<QVariantList> data;
    while (PGresult* r = PQgetResult(conn)) {
      switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE:  // the driver's row-at-a-time mode, left on: the rows come one by one
        case PGRES_TUPLES_OK: {
          Rows part = rowsOf(r);
          if (columns.isEmpty()) columns = part.columns();
          for (const QVariantList& row : part.data()) data.push_back(row);
          answers[i].rows = Rows(columns, data);
          break;
        }
        case PGRES_COMMAND_OK:
          answers[i].affected = QByteArray(PQcmdTuples(r)).toInt();
          break;
        case PGRES_PIPELINE_ABORTED:  // after a failure: not run
          answers[i].failed = true;
          break;
        default:
          answers[i].failed = true;
          answers[i].error = errorOf(r, conn);
      }
      PQclear(r);
      if (PQstatus(conn) != CONNECTION_OK) break;
    }
  }
  if (PQstatus(conn) == CONNECTION_OK && PQpipelineStatus(conn) != PQ_PIPELINE_OFF) {
    // The answer to the sync, then the line is the driver's again.
    while (syncSent) {
      PGresult* r = PQgetResult(conn);
      if (!r) continue;  // between the answers of two statements
      const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (synced || PQstatus(conn) != CONNECTION_OK) break;
    }
    PQexitPipelineMode(conn);
  }
  // A broken line is told as any statement's, by the first statement it took the answer of.
  size_t first = 0;
  while (first < answers.size() && !answers[first].failed && first < queued) ++first;
  if (PQstatus(conn) != CONNECTION_OK || lineError) {
    const QSqlError e = lineError ? *lineError
                        : first < answers.size() && answers[first].error.isValid() ? answers[first].error
                                                                                   : errorOf(nullptr, conn);
    fail(e, sent.at(std::min(first, sent.size() - 1)).sql);
  }
  // A begin or savepoint that failed leaves the statements unrun: told as its own failure.
  for (size_t i = 0; i < ahead; ++i)
    if (answers[i].failed) fail(answers[i].error, sent[i].sql);
  if (begin) beginXid_ = answers[1].rows.empty() ? QVariant() : answers[1].rows.value(0, 0);
  answers.erase(answers.begin(), answers.begin() + qsizetype(ahead));
  // After a failure the statements that were not run share its error.
  for (size_t i = 1; i < answers.size(); ++i)
    if (answers[i].failed && !answers[i].error.isValid()) answers[i].error = answers[i - 1].error;
  return answers;
}

Database::ReadAhead::ReadAhead(Database& db, const std::vector<SqlCondition>& statements) : db_(db) {
  db_.readAhead_.clear();
  if (db_.engine() != Engine::PostgreSQL || statements.size() < 2) return;
  std::vector<Answer> answers = db_.pipeline(statements);  // a broken line is told here
  std::vector<AheadAnswer> ahead;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (!answers[i].failed) {
      ahead.push_back({statements[i], std::move(answers[i].rows), nullptr});
      continue;
    }
    // The failure is told by its statement when the code asks for it (the ones after it were not
    // run, and run when asked for); inside a transaction it spoils the transaction at once.
    try {
      db_.fail(answers[i].error, statements[i].sql);
    } catch (const DbError& e) {
      if (e.connectionLost()) throw;
      ahead.push_back({statements[i], Rows(), std::make_shared<DbError>(e)});
    }
    break;
  }
  db_.readAhead_ = std::move(ahead);
}

Database::ReadAhead::~ReadAhead() { db_.readAhead_.clear(); }

bool Database::takeReadAhead(const QString& sql, const QVariantList& args, Rows* rows) {
  for (auto it = readAhead_.begin(); it != readAhead_.end(); ++it)
    if (it->statement.sql == sql && it->statement.args == args) {
      const std::shared_ptr<DbError> failure = it->failure;
      *rows = std::move(it->rows);
      readAhead_.erase(it);
      if (failure) throw DbError(*failure);
      return true;
    }
  return false;
}

}  // namespace till::db
