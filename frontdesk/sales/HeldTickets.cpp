/*
 * Builds and runs the query behind the held-ticket picker. `BuildHeldTicketFilter` starts from the
 * text-column condition and, for numeric text, adds equality tests on total quantity and amount.
 * `HeldTicketList` keeps the last range and filter. Each `load` or `setFilter` on an open list
 * runs `read`, which rebuilds the whole statement from both. The filter's values always go in as
 * bound arguments after the range and operator arguments.
 */
#include "frontdesk/sales/HeldTickets.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SmallServices.h"
#include "core/lists/Filters.h"
#include "core/rules/Numbers.h"

#include <QList>
#include <QPair>

namespace till::frontdesk {

namespace {

const QString kAll = QStringLiteral("全部");
const QString kQuantity = QStringLiteral("总数量");
const QString kAmount = QStringLiteral("总金额");

// The kinds searched as text, with their columns.
const QList<QPair<QString, QString>>& textKinds() {
  // An empty column for "全部" is passed to `BuildColumnFilter` as is; the two numeric kinds are
  // left out here and handled after it.
  static const QList<QPair<QString, QString>> kinds{{kAll, {}},
                                                    {QStringLiteral("单号"), QStringLiteral("ID")},
                                                    {QStringLiteral("客户"), QStringLiteral("DWMC")},
                                                    {QStringLiteral("经办人"), QStringLiteral("JBRMC")}};
  return kinds;
}

}  // namespace

const QStringList& HeldTicketFilterKinds() {
  static const QStringList kinds{kAll,        QStringLiteral("单号"), QStringLiteral("客户"), QStringLiteral("经办人"),
                                 kQuantity, kAmount};
  return kinds;
}

db::SqlCondition BuildHeldTicketFilter(const QString& kind, const QString& text) {
  db::SqlCondition c = BuildColumnFilter(textKinds(), kind, text);
  // Non-numeric text keeps only the text condition, so "总数量" with "abc" adds no quantity test.
  if (!IsNumber(text)) return c;
  const double value = *parsePlainDecimal(text);
  QStringList tests;
  // The text condition goes first, so its arguments already in `c.args` stay ahead of the values
  // appended below. Example: "全部" with "12" gives the column tests, then "ZSL = ?" and "ZJE = ?",
  // each bound to 12, joined by "or".
  if (!c.isEmpty()) tests << c.sql;
  if (kind == kAll || kind == kQuantity) {
    tests << QStringLiteral("ZSL = ?");
    c.args << value;
  }
  if (kind == kAll || kind == kAmount) {
    tests << QStringLiteral("ZJE = ?");
    c.args << value;
  }
  c.sql = tests.join(QStringLiteral(" or "));
  return c;
}

void HeldTicketList::load(const HeldTicketRange& range) {
  range_ = range;
  read();
}

void HeldTicketList::setFilter(const QString& kind, const QString& text) {
  filter_ = BuildHeldTicketFilter(kind, text);
  // With the list not yet open, the filter is only stored and applies at the next `load`.
  if (rows_.active()) read();
}

void HeldTicketList::read() {
  const LoginState& login = app().login;
  QString sql = QStringLiteral("select RQ,ID,ZY,DWMC,ZSL,ZJE,ZSE,ZHJ,ZZK,BMMC,JBRMC,BZ from XSD_ZB where RQ>=? and RQ<?");
  // The upper bound is the day after `to` with a strict "<", so every moment of the last day is
  // included.
  QVariantList args{range_.from, range_.to.addDays(1)};
  if (range_.onlyMine) {
    sql += QStringLiteral(" and ZDR=?");
    args << login.StaffName;
  }
  if (range_.onlyMyDept) {
    sql += QStringLiteral(" and BMBM=?");
    args << login.DeptCode;
  }
  sql += QStringLiteral(" and SH=?");
  args << QStringLiteral("F");
  if (!filter_.isEmpty()) {
    // The parentheses keep the filter's "or" tests from escaping the "and" conditions before them.
    sql += QStringLiteral(" and (") + filter_.sql + QLatin1Char(')');
    args << filter_.args;
  }
  sql += QStringLiteral(" order by RQ,ID desc");
  // The table is set only on the first read.
  if (rows_.table().isEmpty()) rows_.setTable(QStringLiteral("XSD_ZB"));  // column types; nothing is written
  rows_.open(mainDb(), sql, args);
}

QString HeldTicketList::currentNumber() const {
  const int r = rows_.currentRow();
  // Guards against no current row or an empty list, giving an empty number instead.
  return r >= 0 && r < rows_.rowCount() ? rows_.text(r, QStringLiteral("ID")) : QString();
}

}  // namespace till::frontdesk
