#pragma once
// The filter boxes of the partner and goods lists: the item box names a column (or "全部", every
// column of the list) and the typed text is searched anywhere in it. The text is bound, never
// pasted; "%" and "_" typed by the user keep working as wildcards; the search ignores case on
// both engines. The condition for "全部" is the columns' tests joined by " or " — join it with
// others through SqlCondition's && (paging does), which puts it in parentheses.

#include "core/db/Condition.h"
#include "core/db/Search.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QComboBox;

namespace till {

// Partner lists: kind 1 adds 卡号 and 状态 (card lists), kind 2 adds 生日 (member lists).
QList<QPair<QString, QString>> partnerFilterItems(int kind);  // (item, column); 全部 has no column
void FillPartnerFilterItems(QComboBox* box, int kind);
db::SqlCondition BuildPartnerFilter(const QString& item, const QString& text, const QString& alias, int kind);
// The partners' pieces that read the filter's partners of `partnerKind` (BM_WLDW.DWLX) in code
// order, for a text of one or two characters (db::partnerShortSearch); none for the card lists,
// whose filter also searches the cards.
std::optional<db::ShortSearch> PartnerFilterShortSearch(const QString& item, const QString& text, int kind,
                                                        int partnerKind);
// Members whose birthday text SR ends in the solar month and day of `day` ("MM-dd") or in its
// lunar month and day ("MMdd"; left out for a day outside the lunar tables).
db::SqlCondition MemberBirthdayCondition(const QDate& day);

// Goods lists: "with serial" adds 串号卡号 before 货位编号.
QList<QPair<QString, QString>> goodsFilterItems(bool withSerial);
void FillGoodsFilterItems(QComboBox* box, bool withSerial);
db::SqlCondition BuildGoodsFilter(const QString& item, const QString& text, const QString& alias, bool withSerial);

// Any other list's filter over its own items, (item, column) pairs with "全部" first (no column):
// the same LIKE tests as the lists above.
db::SqlCondition BuildColumnFilter(const QList<QPair<QString, QString>>& items, const QString& item,
                                   const QString& text, const QString& alias = {});

}  // namespace till
