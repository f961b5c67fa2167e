/*
 * Reads one page of a table or join in the order of a unique key and drives the pager buttons.
 * ReadPage checks the names and counts the records once per query, caching the count in the
 * PageCursor. It then takes the cheapest way to the page: after the last key of the page before,
 * before the first key of the page after, backwards from the end for the last page, or after the
 * largest key of all earlier pages. It records the page's first and last key in the cursor for
 * later neighbours. OpenPagedQuery loads the result into a row set, and UpdatePager shows the
 * counts and sets the buttons.
 */
#include "core/Paging.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>

namespace till {
namespace {

// Descending reads are put back into ascending key order with this.
db::Rows reversed(const db::Rows& rows) {
  std::vector<QVariantList> data(rows.data().rbegin(), rows.data().rend());
  return db::Rows(rows.columns(), std::move(data));
}

QString signatureOf(const PagedQuery& q) {
  QStringList parts{q.table, q.from, q.key, q.columns, q.condition.sql, QString::number(q.pageSize)};
  for (const QVariant& a : q.condition.args) parts << a.toString();
  // The unit separator between parts keeps different queries from producing the same text, e.g.
  // table "AB" with key "C" versus "A" with "BC".
  return parts.join(QChar(0x1f));
}

// The key as "column" or, over joined tables, "alias.column"; the column as the rows name it.
bool validKey(const PagedQuery& q, QString* column) {
  const QStringList parts = q.key.split(QLatin1Char('.'));
  // Without a join only a bare column is allowed; with one, "alias.column" too; each part must be
  // an identifier.
  if (parts.size() > (q.from.isEmpty() ? 1 : 2)) return false;
  for (const QString& p : parts)
    if (!db::isIdentifier(p)) return false;
  *column = parts.last();
  return true;
}

}  // namespace

db::Rows ReadPage(db::Database& db, const PagedQuery& q, int page, int& pages, int& records, PageCursor* cursor) {
  QString keyColumn;
  if ((q.from.isEmpty() && !db::isIdentifier(q.table)) || !validKey(q, &keyColumn))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表名或字段名"));
  const QString source = q.from.isEmpty() ? q.table : q.from;
  const QString cond = q.condition.isEmpty() ? QString() : QLatin1Char('(') + q.condition.sql + QLatin1Char(')');
  const QString head = QStringLiteral("select %1 from %2").arg(q.columns, source);
  const QString order = QStringLiteral(" order by ") + q.key;
  const auto where = [&cond](const QString& more) {
    QStringList parts;
    if (!cond.isEmpty()) parts << cond;
    if (!more.isEmpty()) parts << more;
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
  };

  if (q.pageSize <= 0) {
    db::Rows rows = db.query(head + where({}) + order, q.condition.args);
    // Without paging the counts are zeroed only for an empty result; otherwise the caller's values
    // stay.
    if (rows.empty()) pages = records = 0;
    return rows;
  }

  const int n = q.pageSize;
  page = std::max(page, 1);
  // A changed query drops the remembered keys and count, since they described other rows.
  if (cursor && cursor->signature_ != signatureOf(q)) {
    cursor->clear();
    cursor->signature_ = signatureOf(q);
  }
  if (cursor && cursor->records_ >= 0) {
    records = cursor->records_;
  } else {
    records = db.scalar(QStringLiteral("select count(*) from ") + source + where({}), q.condition.args).toInt();
    if (cursor) cursor->records_ = records;
  }
  // Ceiling division: 45 records at 20 a page give 3 pages.
  pages = (records + n - 1) / n;
  if (records == 0 || page > pages) {
    pages = records = 0;
    // The "1=0" query returns no rows but still carries the column list of a real read.
    return db.query(head + where(QStringLiteral("1=0")), q.condition.args);
  }
  const auto known = [cursor](int p) -> const PageCursor::Bounds* {
    if (!cursor) return nullptr;
    const auto it = cursor->bounds_.find(p);
    return it == cursor->bounds_.end() ? nullptr : &it->second;
  };

  db::Rows rows;
  QVariantList args = q.condition.args;
  const QString lim = db.dialect().limit(n);
  if (page == 1) {
    rows = db.query(head + where({}) + order + lim, args);
  } else if (const PageCursor::Bounds* before = known(page - 1)) {
    args << before->last;
    rows = db.query(head + where(q.key + QStringLiteral(">?")) + order + lim, args);
  } else if (const PageCursor::Bounds* after = known(page + 1)) {
    args << after->first;
    // The page just after is known: read the n rows before its first key in descending order, then
    // restore ascending order.
    rows = reversed(db.query(head + where(q.key + QStringLiteral("<?")) + order + QStringLiteral(" desc") + lim, args));
  } else if (page == pages) {
    // The last page holds the remainder: 45 records at 20 a page leave 45 - 20*2 = 5 rows, read
    // from the end.
    const int rest = records - n * (pages - 1);
    rows = reversed(db.query(head + where({}) + order + QStringLiteral(" desc") + db.dialect().limit(rest), args));
  } else {
    // A page far from every page the list knows: it starts after the largest key of the pages before it.
    const QString prior = QStringLiteral("%1>(select max(PRIOR_KEYS.ID) from (select %1 as ID from %2%3%4%5) PRIOR_KEYS)")
                              .arg(q.key, source, where({}), order, db.dialect().limit(n * (page - 1)));
    // The condition appears twice, in the outer where and inside the subquery, so its values are
    // bound twice in that order.
    args << q.condition.args;
    rows = db.query(head + where(prior) + order + lim, args);
  }

  const int keyCol = rows.columnIndex(keyColumn);
  // Bounds are stored only when the key column is among the columns read and the page has rows.
  if (cursor && keyCol >= 0 && !rows.empty())
    cursor->bounds_[page] = {rows.value(0, keyCol), rows.value(rows.size() - 1, keyCol)};
  return rows;
}

void OpenPagedQuery(db::RowSet& rs, db::Database& db, const PagedQuery& q, int page, int& pages, int& records,
                    PageCursor* cursor) {
  rs.load(ReadPage(db, q, page, pages, records, cursor));
}

void UpdatePager(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next, QAbstractButton* last,
                 QLabel* label, int pageSize, int page, int pages, int records) {
  const auto set = [&](bool firstOn, bool priorOn, bool nextOn, bool lastOn) {
    if (first) first->setEnabled(firstOn);
    if (prior) prior->setEnabled(priorOn);
    if (next) next->setEnabled(nextOn);
    if (last) last->setEnabled(lastOn);
  };
  // A page size of 0 means no paging: the label is hidden and all four buttons are off.
  if (pageSize == 0) {
    set(false, false, false, false);
    if (label) label->setVisible(false);
    return;
  }
  if (label) {
    label->setVisible(true);
    label->setText(QStringLiteral("第%1页 共%2页 记录总数：%3").arg(page).arg(pages).arg(records));
  }
  // Page 2 of 3 enables all four buttons; page 3 of 3 only first and prior.
  if (pages <= 1)
    set(false, false, false, false);
  else if (page == 1)
    set(false, false, true, true);
  else
    set(true, true, page != pages, page != pages);
}

}  // namespace till
