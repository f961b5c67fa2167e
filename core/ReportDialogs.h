#pragma once
// Two dialogs of the front-desk documents that other parts of the program open: the
// query-condition builder (TFormCX_TJ) and a customer's consumption record (TFormCX_XFJL). The
// program start sets them in core/FormLinks.h (queryCondition, consumptionRecord), so the member
// register need not depend on the front desk; until then both entry points show nothing and
// return false.
//
// The member register, for its "条件[&T]" button and a double click on a member:
//
//   db::SqlCondition picked;
//   if (AskQueryCondition(this, "HYGL", CatalogueColumns("BM_WLDW"), picked)) condition_ = picked;
//   ...
//   ShowConsumptionRecord(this, memberCode);
//
// The condition is text with bound values; join it to the list's own with SqlCondition's &&.

#include "core/db/Condition.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till {

// The builder for a report key ("HYGL": the member list; empty: the shared "PUBLIC" items,
// nothing saved). `columns` are the only column names a condition may test: items of the report
// whose column is not among them are not offered, saved conditions on other columns are dropped.
// True on OK with the chosen conditions in `condition` (empty when none was chosen); false when
// cancelled, `condition` unchanged.
bool AskQueryCondition(QWidget* owner, const QString& reportKey, const QStringList& columns,
                       db::SqlCondition& condition);

// Shows the customer's consumption record modally (a read failure is shown as a message).
// False, and nothing shown, while no dialog is set.
bool ShowConsumptionRecord(QWidget* owner, const QString& customerCode);

// The column names of a table of the program's catalogue, as the catalogue spells them (none for
// a table it does not hold): the fixed list a caller hands to AskQueryCondition.
QStringList CatalogueColumns(const QString& table);

}  // namespace till
