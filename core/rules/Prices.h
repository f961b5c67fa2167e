#pragma once
// Price and stock-cost lookups shared by every document form: the stock department of a section,
// the price levels and their columns, the customer's last price, special prices, department
// prices and the stock cost. Each routine reads on the given connection (the account set in use
// by default); database errors reach the caller as db::DbError.

#include "core/DataModule.h"
#include "core/db/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace till {

// ---- stock department ----

// The department a document's stock moves in: a section (`LX` "科室") keeps its stock under the
// department in its `FL`, any other department under itself. `deptCode` is replaced by that code,
// or by "" when the department is not in `BM_BM`. With `deptRow` (a row of the department list
// holding `BM`, `LX` and `FL`) nothing is read.
void GetStockDeptCode(QString& deptCode, const db::Rows* deptRow = nullptr, int row = 0, db::Database& db = mainDb());

// ---- price levels ----

// "批发价,零售价,会员价,售价一,售价二,售价三,售价四,售价五", with "成本价," in front when asked.
QString GetPriceLevelNames(bool withCost);
// The nine level names (cost first) and their price columns, in the same order.
const QStringList& PriceLevelNames();
const QStringList& PriceLevelFields();
// The price column of a level; a name not in the list gives `defaultField`, or "LSJ" when empty.
QString PriceLevelToField(const QString& levelName, const QString& defaultField = {});
// True when `field` is one of the nine price columns (case ignored).
bool IsPriceField(const QString& field);

// ---- goods ----

// The numeric column `field` of the goods row (0 when the goods is missing or the value empty).
// Only numeric columns of `BM_SP` are accepted; any other name throws DbError(Usage).
double GetGoodsField(const QString& field, const QString& goodsCode, db::Database& db = mainDb());

// ---- prices ----

// Receives the columns copied into the current line, in the order they are copied.
using LineFieldSetter = std::function<void(const QString& field, const QVariant& value)>;

// The newest approved sales line of this goods for this customer: `YJ`, `YJ_HS`, `ZK`, `DJ`,
// `DJ_HS` and `RT` are handed to `setLineField` in this order and the line's value of the price
// basis `SJ_GZFS` is returned. 0, and nothing handed over, when the customer never bought it.
// The caller keeps its recalculation guard off around the call.
double GetLastSalePrice(const QString& customerCode, const QString& goodsCode, const LineFieldSetter& setLineField,
                        db::Database& db = mainDb());

// The newest approved special price of the goods valid on `day` (the first and the last day of the
// validity count whole) for the department, a department whose code begins with it, or every
// department ("%"); 0 when there is none. `priceField` must be a price column.
double GetSpecialPrice(const QString& deptCode, const QString& goodsCode, const QString& priceField, const QDate& day,
                       db::Database& db = mainDb());

// The department's own price of the goods (`SP_PRICE`), 0 when there is none.
double GetDepartmentPrice(const QString& deptCode, const QString& goodsCode, const QString& priceField,
                          db::Database& db = mainDb());

// ---- stock cost ----

// The average cost `CBJJ` of the stock row; an empty colour or serial leaves that key out. With
// negative stock allowed (`ALLOW_FKC`) a cost of 0 reads the goods' purchase price `JJ`.
double GetStockCost(const QString& stockDept, const QString& goodsCode, const QString& colour, const QString& serial,
                    db::Database& db = mainDb());
// As GetStockCost with every key compared (an empty colour or serial matches the empty key).
// False when there is no such stock row and negative stock is not allowed.
bool TryGetStockCost(const QString& stockDept, const QString& goodsCode, const QString& colour, const QString& serial,
                     double& cost, db::Database& db = mainDb());

// ---- the statements of the lookups above, to read them ahead together ----

db::SqlCondition GoodsFieldStatement(const QString& field, const QString& goodsCode);
db::SqlCondition LastSalePriceStatement(const QString& customerCode, const QString& goodsCode, db::Database& db);
db::SqlCondition SpecialPriceStatement(const QString& deptCode, const QString& goodsCode, const QString& priceField,
                                       const QDate& day, db::Database& db);
db::SqlCondition DepartmentPriceStatement(const QString& deptCode, const QString& goodsCode, const QString& priceField);

}  // namespace till
