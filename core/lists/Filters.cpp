/*
 * Builds the search conditions of the partner and goods lists from a filter combo item and typed
 * text. Each list has (item, column) pairs: fill shows the item names, and build turns the chosen
 * item into its columns ("全部" means all of them) and the text into a contains pattern. With the
 * data module created and the main database open, db::substringTest builds the test against that
 * database. Otherwise a plain LIKE test uses the login engine's operator. Empty typed text, or an
 * item without columns, gives an empty condition.
 */
#include "core/lists/Filters.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/rules/Lunar.h"
#include "core/text/TypedText.h"

#include <QComboBox>

namespace till {
namespace {

const QString kAll = QStringLiteral("全部");

// The engine of the account set in use decides how LIKE ignores case.
QString likeOperator() {
  // Both dialects are made once and kept. Each call picks one by the login's DBType, and any value
  // but PostgreSQL gets the SQLite one.
  static const auto lite = db::makeDialect(db::Engine::SQLite);
  static const auto pg = db::makeDialect(db::Engine::PostgreSQL);
  return (app().login.DBType == int(db::Engine::PostgreSQL) ? pg : lite)->like();
}

void fill(QComboBox* box, const QList<QPair<QString, QString>>& items) {
  if (!box) return;
  box->clear();
  // Only the names go into the combo, in list order. Index 0 is "全部", the first pair of every
  // built list.
  for (const auto& [item, column] : items) box->addItem(item);
  box->setCurrentIndex(0);
}

// The columns the item searches: its own, or for "全部" every column of the list.
QStringList filterColumns(const QList<QPair<QString, QString>>& items, const QString& item) {
  QStringList columns;
  for (const auto& [name, column] : items) {
    // "全部" skips its own empty column. For kind 0 it gives BM, MC, DZ, DH, SJ, CZ, JP. A name not
    // in the list gives no column, so build returns an empty condition.
    if (item == kAll && !column.isEmpty()) columns << column;
    if (item != kAll && name == item) columns << column;
  }
  return columns;
}

// `table`: the one table the columns belong to, whose trigram structure may answer the search
// (empty: none, as over joined tables).
db::SqlCondition build(const QList<QPair<QString, QString>>& items, const QString& item, const QString& text,
                       const QString& alias, const QString& table = {}) {
  if (TypedText(text).isEmpty()) return {};
  // The alias is spliced into the SQL text, so a non-empty alias must be an identifier. An empty
  // alias is allowed.
  if (!alias.isEmpty() && !db::isIdentifier(alias))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表别名[%1]").arg(alias));
  const QStringList columns = filterColumns(items, item);
  if (columns.isEmpty()) return {};
  const QString pattern = db::ContainsPattern(text);
  if (FormDM && mainDb().isOpen()) return db::substringTest(mainDb(), table, alias, columns, pattern);
  return db::plainSubstringTest(likeOperator(), alias, columns, pattern);
}

}  // namespace

QList<QPair<QString, QString>> partnerFilterItems(int kind) {
  QList<QPair<QString, QString>> items{{kAll, {}},          {QStringLiteral("编码"), "BM"}, {QStringLiteral("名称"), "MC"},
                                       {QStringLiteral("地址"), "DZ"}, {QStringLiteral("电话"), "DH"}, {QStringLiteral("手机"), "SJ"},
                                       {QStringLiteral("传真"), "CZ"}, {QStringLiteral("简拼"), "JP"}};
  // Kind 1 adds the CARD and STATE columns, and kind 2 adds SR. Any other kind keeps the eight
  // base pairs.
  if (kind == 1) items << qMakePair(QStringLiteral("卡号"), QStringLiteral("CARD")) << qMakePair(QStringLiteral("状态"), QStringLiteral("STATE"));
  if (kind == 2) items << qMakePair(QStringLiteral("生日"), QStringLiteral("SR"));
  return items;
}

void FillPartnerFilterItems(QComboBox* box, int kind) { fill(box, partnerFilterItems(kind)); }

db::SqlCondition MemberBirthdayCondition(const QDate& day) {
  // The solar test matches SR ending in month and day: month 03 and day 05 give "%03-05". A
  // non-empty lunar text adds a second test on its last four characters, joined with or.
  db::SqlCondition c(QStringLiteral("SR like ?"), {u'%' + day.toString(QStringLiteral("yyyy-MM-dd")).right(5)});
  const QString lunar = SolarToLunar(day).right(4);
  if (!lunar.isEmpty()) {
    c.sql += QStringLiteral(" or SR like ?");
    c.args << u'%' + lunar;
  }
  return c;
}

db::SqlCondition BuildPartnerFilter(const QString& item, const QString& text, const QString& alias, int kind) {
  // The card list (kind 1) searches the card's columns beside the member's, over both tables.
  return build(partnerFilterItems(kind), item, text, alias, kind == 1 ? QString() : QStringLiteral("BM_WLDW"));
}

std::optional<db::ShortSearch> PartnerFilterShortSearch(const QString& item, const QString& text, int kind,
                                                        int partnerKind) {
  // The result is empty for the card list, for empty text, and when no database is open; the
  // caller then has no short search. partnerKind is the partner kind passed to the search, apart
  // from the list kind that picks the columns.
  if (kind == 1 || TypedText(text).isEmpty() || !FormDM || !mainDb().isOpen()) return {};
  return db::partnerShortSearch(mainDb(), partnerKind, filterColumns(partnerFilterItems(kind), item),
                                db::ContainsPattern(text));
}

QList<QPair<QString, QString>> goodsFilterItems(bool withSerial) {
  QList<QPair<QString, QString>> items{{kAll, {}},          {QStringLiteral("编码"), "BM"}, {QStringLiteral("条码"), "TM"},
                                       {QStringLiteral("名称"), "MC"}, {QStringLiteral("简拼"), "JP"}, {QStringLiteral("配置"), "PZMC"},
                                       {QStringLiteral("产地"), "CDMC"}};
  // CHKH is offered only with serial numbers. HWBH always comes last.
  if (withSerial) items << qMakePair(QStringLiteral("串号卡号"), QStringLiteral("CHKH"));
  items << qMakePair(QStringLiteral("货位编号"), QStringLiteral("HWBH"));
  return items;
}

void FillGoodsFilterItems(QComboBox* box, bool withSerial) { fill(box, goodsFilterItems(withSerial)); }

db::SqlCondition BuildGoodsFilter(const QString& item, const QString& text, const QString& alias, bool withSerial) {
  return build(goodsFilterItems(withSerial), item, text, alias, QStringLiteral("BM_SP"));
}

// No table is given, so db::substringTest gets an empty table name, as over joined tables.
db::SqlCondition BuildColumnFilter(const QList<QPair<QString, QString>>& items, const QString& item,
                                   const QString& text, const QString& alias) {
  return build(items, item, text, alias);
}

}  // namespace till
