#pragma once
// The read-only reports of the front desk without widgets: the handover records of a date range
// and the payment-method lines of one handover (TFormXS201, TFormXS204), and what the logged-in
// cashier has audited — either not yet handed over or of the server's current day — as a list of
// documents (TFormXS202) or as one row per goods item (TFormXS203). Nothing here writes to the
// database.

#include "core/DataModule.h"
#include "core/db/Condition.h"
#include "core/db/RowSet.h"
#include "core/ui/DataGrid.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace till {

enum class CashierDocKind { Sales = 0, Returns = 1, TopUps = 2 };
enum class CashierRange { NotHandedOver = 0, Today = 1 };

// "销售出库单", "销售退货单", "会员充值单" and "未交班单据", "今日单据", in list order.
const QStringList& CashierDocKindNames();
const QStringList& CashierRangeNames();
// The header table of a kind: XSD_ZB, XTD_ZB, CZD_ZB.
QString CashierDocTable(CashierDocKind kind);

// The range condition on a header (alias "" or e.g. "Z"), starting with " and": not handed over
// (ID_JBD null or empty), or dated on the database server's current day.
db::SqlCondition CashierRangeCondition(CashierRange range, const QString& alias, db::Database& db);
// The date part of the database server's clock.
QDate ServerToday(db::Database& db);

// ---- TFormXS202: the cashier's audited documents of a kind, by date and number; with
// `arrearsOnly` (sales and returns) only those with an unsettled amount above 0.
void OpenCashierDocuments(db::RowSet& rows, CashierDocKind kind, CashierRange range, bool arrearsOnly,
                          db::Database& db = mainDb());
QList<ui::GridColumn> CashierDocumentColumns(CashierDocKind kind);
// The sum fields of the kind's footer.
QString CashierDocumentSums(CashierDocKind kind);
// Opens the document through its registered form; false when none is registered or no number.
bool OpenCashierDocument(CashierDocKind kind, const QString& id, QWidget* owner = nullptr);

// ---- TFormXS203: the goods table, one row per goods item ordered by code, the totals row
// ("合  计", no code) first. Fills `table` from scratch; category and brand "%" mean all.
void BuildCashierGoods(db::RowSet& table, CashierRange range, const QString& category, const QString& brand,
                       db::Database& db = mainDb());
// The stock department of the goods detail: the FL of the cashier's department when it lies
// below the top level (CC above 0), else the department itself.
QString CashierStockDept(db::Database& db);

// ---- TFormXS201 / TFormXS204
// The handovers dated from `from` to `to` (whole days) of the department (its code as a prefix;
// "%" all the operator may see), by date and number.
void OpenHandoverRecords(db::RowSet& rows, const QDate& from, const QDate& to, const QString& dept,
                         db::Database& db = mainDb());
QList<ui::GridColumn> HandoverRecordColumns();
// The payment-method lines of one handover, by line number.
void OpenHandoverLines(db::RowSet& rows, const QString& id, db::Database& db = mainDb());
QList<ui::GridColumn> HandoverLineColumns();

}  // namespace till
