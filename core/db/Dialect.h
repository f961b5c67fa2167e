#pragma once
// Every difference between the two engines' SQL lives here.

#include "core/db/Database.h"

namespace till::db {

class Dialect {
 public:
  virtual ~Dialect() = default;
  virtual Engine engine() const = 0;

  // The server's local time, to the second.
  virtual QString now() const = 0;
  // `expr` plus a number of days (an expression or a bound "?").
  virtual QString addDays(const QString& expr, const QString& days) const = 0;
  // The date part of a date-time expression, comparable with a bound date.
  virtual QString datePart(const QString& expr) const = 0;
  // Case-insensitive LIKE operator.
  virtual QString like() const = 0;
  // " LIMIT n" (the place of SQL Server's TOP).
  QString limit(int n) const { return QStringLiteral(" LIMIT %1").arg(n); }
  // Appended to a SELECT that reads rows it will update in the same transaction.
  virtual QString forUpdate() const = 0;
  // A quoted identifier (PostgreSQL folds to lower case, as it does for unquoted names).
  virtual QString quote(const QString& ident) const = 0;
  // Text concatenation operator.
  QString concat() const { return QStringLiteral("||"); }
  // Casts an expression to text.
  virtual QString toText(const QString& expr) const = 0;
  // Substring, 1-based start.
  QString substr(const QString& expr, const QString& start, const QString& len) const {
    return QStringLiteral("substr(%1,%2,%3)").arg(expr, start, len);
  }

  // DDL
  // Column type for a catalogue type word (varchar, numeric, integer, int, identity, datetime, text,
  // image, float, bit, smallint, char, money).
  virtual QString columnType(const QString& lx, int kd, int xsw) const = 0;
  // Default clause for "@@datetime".
  virtual QString defaultNow() const = 0;
};

std::unique_ptr<Dialect> makeDialect(Engine e);

}  // namespace till::db
