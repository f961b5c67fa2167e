#pragma once
// A piece of a WHERE clause with its bound values: the text comes from the program (column names,
// operators, "?" marks), every value the user typed is in `args`.

#include <QString>
#include <QVariantList>

namespace till::db {

struct SqlCondition {
  QString sql;
  QVariantList args;

  SqlCondition() = default;
  SqlCondition(QString text, QVariantList values = {}) : sql(std::move(text)), args(std::move(values)) {}

  bool isEmpty() const { return sql.trimmed().isEmpty(); }
  // This condition and another, each in parentheses (an OR inside either stays inside it).
  SqlCondition operator&&(const SqlCondition& other) const {
    if (other.isEmpty()) return isEmpty() ? SqlCondition() : SqlCondition(QLatin1Char('(') + sql + QLatin1Char(')'), args);
    if (isEmpty()) return SqlCondition(QLatin1Char('(') + other.sql + QLatin1Char(')'), other.args);
    QVariantList all = args;
    all << other.args;
    return SqlCondition(QLatin1Char('(') + sql + QStringLiteral(") and (") + other.sql + QLatin1Char(')'), all);
  }
  // " where (…)" or "".
  QString where() const { return isEmpty() ? QString() : QStringLiteral(" where (") + sql + QLatin1Char(')'); }
};

}  // namespace till::db
