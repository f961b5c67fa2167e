/*
 * Supplies the SQLite and PostgreSQL versions of Dialect, each building SQL text fragments that
 * callers splice into statements so one query works on either engine. makeDialect picks the
 * version by Engine. The objects hold no state, so every method only turns its arguments into
 * text. columnType lowercases the type word first, so "Numeric" and "numeric" match, and returns
 * an empty string for any word it does not know.
 */
#include "core/db/Dialect.h"

namespace till::db {
namespace {

class SqliteDialect final : public Dialect {
 public:
  Engine engine() const override { return Engine::SQLite; }
  QString now() const override { return QStringLiteral("datetime('now','localtime')"); }
  QString addDays(const QString& expr, const QString& days) const override {
    // The parentheses keep an expression given as the day count whole before `||` joins it to '
    // days'. For example, with expr "d" and days "?", the result is datetime(d, (?)||' days'); a
    // bound 3 then becomes the modifier "3 days".
    return QStringLiteral("datetime(%1, (%2)||' days')").arg(expr, days);
  }
  QString datePart(const QString& expr) const override { return QStringLiteral("date(%1)").arg(expr); }
  // SQLite's LIKE ignores the case of ASCII letters; Chinese text has no case.
  QString like() const override { return QStringLiteral("LIKE"); }
  // SQLite has no row-locking clause, so the empty string leaves the SELECT unchanged.
  QString forUpdate() const override { return {}; }
  QString quote(const QString& ident) const override { return QLatin1Char('"') + ident + QLatin1Char('"'); }
  QString toText(const QString& expr) const override { return QStringLiteral("CAST(%1 AS TEXT)").arg(expr); }
  QString columnType(const QString& lx, int kd, int xsw) const override {
    const QString t = lx.toLower();
    // Only the first number is used for text types. For example, ("Numeric", 10, 2) on the next
    // line gives NUMERIC(10,2).
    if (t == u"varchar" || t == u"char" || t == u"nvarchar") return QStringLiteral("VARCHAR(%1)").arg(kd);
    if (t == u"numeric" || t == u"decimal") return QStringLiteral("NUMERIC(%1,%2)").arg(kd).arg(xsw);
    if (t == u"money") return QStringLiteral("NUMERIC(19,4)");
    // An identity column maps to plain INTEGER here, with no autoincrement clause added.
    if (t == u"integer" || t == u"int" || t == u"smallint" || t == u"bit" || t == u"identity") return QStringLiteral("INTEGER");
    if (t == u"float" || t == u"real") return QStringLiteral("REAL");
    if (t == u"datetime") return QStringLiteral("DATETIME");
    if (t == u"text" || t == u"ntext") return QStringLiteral("TEXT");
    if (t == u"image") return QStringLiteral("BLOB");
    return {};
  }
  QString defaultNow() const override { return QStringLiteral("DEFAULT (datetime('now','localtime'))"); }
};

class PostgresDialect final : public Dialect {
 public:
  Engine engine() const override { return Engine::PostgreSQL; }
  QString now() const override { return QStringLiteral("localtimestamp(0)"); }
  QString addDays(const QString& expr, const QString& days) const override {
    // With expr "d" and days "?", this gives (d + (?) * interval '1 day'), so any numeric day
    // count scales the interval.
    return QStringLiteral("(%1 + (%2) * interval '1 day')").arg(expr, days);
  }
  QString datePart(const QString& expr) const override { return QStringLiteral("CAST(%1 AS date)").arg(expr); }
  QString like() const override { return QStringLiteral("ILIKE"); }
  QString forUpdate() const override { return QStringLiteral(" FOR UPDATE"); }
  // Lowercasing makes "ItemNo" become "itemno", which matches a table created with unquoted names.
  // SQLite keeps the identifier's case as given.
  QString quote(const QString& ident) const override { return QLatin1Char('"') + ident.toLower() + QLatin1Char('"'); }
  QString toText(const QString& expr) const override { return QStringLiteral("CAST(%1 AS TEXT)").arg(expr); }
  QString columnType(const QString& lx, int kd, int xsw) const override {
    const QString t = lx.toLower();
    if (t == u"varchar" || t == u"nvarchar") return QStringLiteral("varchar(%1)").arg(kd);
    if (t == u"char") return QStringLiteral("varchar(%1)").arg(kd);  // no blank padding
    if (t == u"numeric" || t == u"decimal") return QStringLiteral("numeric(%1,%2)").arg(kd).arg(xsw);
    if (t == u"money") return QStringLiteral("numeric(19,4)");
    if (t == u"integer" || t == u"int" || t == u"identity") return QStringLiteral("integer");
    // bit becomes smallint rather than boolean, so 0/1 values stay numeric on both engines.
    if (t == u"smallint" || t == u"bit") return QStringLiteral("smallint");
    if (t == u"float" || t == u"real") return QStringLiteral("double precision");
    if (t == u"datetime") return QStringLiteral("timestamp(0)");
    if (t == u"text" || t == u"ntext") return QStringLiteral("text");
    if (t == u"image") return QStringLiteral("bytea");
    return {};
  }
  QString defaultNow() const override { return QStringLiteral("DEFAULT localtimestamp(0)"); }
};

}  // namespace

std::unique_ptr<Dialect> makeDialect(Engine e) {
  // Any engine value other than PostgreSQL gets the SQLite dialect.
  if (e == Engine::PostgreSQL) return std::make_unique<PostgresDialect>();
  return std::make_unique<SqliteDialect>();
}

QString engineName(Engine e) { return e == Engine::PostgreSQL ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }

}  // namespace till::db
