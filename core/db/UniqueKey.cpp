#include "core/db/UniqueKey.h"

#include "core/db/Catalogue.h"

#include <QRegularExpression>

namespace till::db {

namespace {

// The name a column goes by in the shop: the first word of its catalogue remark.
QString columnLabel(const TableDef* table, const QString& column) {
  const ColumnDef* c = table ? table->column(column) : nullptr;
  const QString remark = c ? c->remark.trimmed().section(u' ', 0, 0) : QString();
  return remark.isEmpty() ? column.toUpper() : remark;
}

QString keyText(const TableDef* table, const QStringList& columns) {
  QString names;
  for (const QString& c : columns) names += u'[' + columnLabel(table, c.trimmed()) + u']';
  return names + QStringLiteral("已经存在，不能重复！");
}

// SQLite: "UNIQUE constraint failed: HY_CARD.CARD" (one "table.column" per key column).
QString sqliteText(const QString& text) {
  static const QRegularExpression re(QStringLiteral("UNIQUE constraint failed: ([A-Za-z0-9_., ]+)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return {};
  QString table;
  QStringList columns;
  for (const QString& part : m.captured(1).split(u',', Qt::SkipEmptyParts)) {
    table = part.trimmed().section(u'.', 0, 0);
    columns << part.trimmed().section(u'.', 1);
  }
  return keyText(Catalogue::builtIn().table(table), columns);
}

// PostgreSQL (SQLSTATE 23505) names the constraint: a table's primary key "<TABLE>_INDEX" or a
// unique index of the catalogue; the columns of the detail when it is neither.
QString postgresText(const QString& text) {
  static const QRegularExpression name(QStringLiteral("unique constraint \"([^\"]+)\""));
  static const QRegularExpression detail(QStringLiteral("Key \\(([^)]+)\\)="));
  const QString constraint = name.match(text).captured(1);
  for (const TableDef& t : Catalogue::builtIn().tables()) {
    QStringList columns;
    if (constraint.compare(t.name + QStringLiteral("_INDEX"), Qt::CaseInsensitive) == 0) columns = t.keyColumns();
    for (const IndexDef& ix : t.indexes)
      if (ix.unique && constraint.compare(ix.name, Qt::CaseInsensitive) == 0) columns = ix.columns;
    if (!columns.isEmpty()) return keyText(&t, columns);
  }
  const QRegularExpressionMatch d = detail.match(text);
  return keyText(nullptr, d.hasMatch() ? d.captured(1).split(u',') : QStringList{constraint});
}

}  // namespace

QString UniqueKeyText(const QSqlError& err, Engine engine) {
  const QString text = err.databaseText() + u'\n' + err.driverText();
  if (engine == Engine::PostgreSQL)
    return err.nativeErrorCode() == u"23505" || text.contains(u"duplicate key value violates unique constraint")
               ? postgresText(text)
               : QString();
  return sqliteText(text);
}

}  // namespace till::db
