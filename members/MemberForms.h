#pragma once
// The member forms that the card windows open for one member: the stored-value top-up
// (TFormJS_CZD) and the points redemption (TFormHY_DFD). Their module registers them here when the
// program starts, so the card windows do not depend on it; until then the buttons show nothing.
//
// The member register also opens two forms of the front-desk reports this way: the query-condition
// builder (TFormCX_TJ), which gives it a condition for its list, and a customer's consumption
// record (TFormCX_XFJL).

#include "core/db/Condition.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till::members {

// Shows the form for the member modally (created with the application as owner, freed on close).
using MemberFormOpener = std::function<void(QWidget* owner, const QString& memberCode)>;

void RegisterTopUpForm(MemberFormOpener opener);       // an empty one removes it
void RegisterRedemptionForm(MemberFormOpener opener);

// False, and nothing shown, while no form is registered.
bool OpenTopUpForMember(QWidget* owner, const QString& memberCode);
bool OpenRedemptionForMember(QWidget* owner, const QString& memberCode);

// The query-condition builder for a report key without a dataset, shown modally: on OK true with
// the condition it built (empty when it holds no item), on cancel false with `condition` as it
// was. The condition may name only the columns of `columns` (unqualified); every value in it is
// bound.
using QueryConditionBuilder =
    std::function<bool(QWidget* owner, const QString& reportKey, const QStringList& columns, db::SqlCondition& condition)>;
void RegisterQueryConditionBuilder(QueryConditionBuilder builder);  // an empty one removes it
// False, and the condition unchanged, while none is registered.
bool BuildQueryCondition(QWidget* owner, const QString& reportKey, const QStringList& columns,
                         db::SqlCondition& condition);

// A customer's consumption record, shown modally for the customer's code.
void RegisterConsumptionRecord(MemberFormOpener opener);
bool OpenConsumptionRecord(QWidget* owner, const QString& customerCode);

}  // namespace till::members
