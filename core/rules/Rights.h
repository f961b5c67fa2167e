#pragma once
// Rights of the logged-in operator: four lists of quoted codes from the staff record; "admin"
// holds every right. The tests return true when the right is missing.

#include "core/db/Condition.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class QWidget;

namespace till {

// True when the operator lacks the "other" right `code`. With a window the refusal names the
// right ("对不起，您没有[<name>]！…"); without one nothing is shown.
bool LacksRight(QWidget* window, const QString& code);
// The refusal of a missing "other" right, naming it (also for someone else's rights list).
void ShowMissingRight(QWidget* window, const QString& code);
// True when the operator lacks a document right: kind ("XSD_POS" counts as "XSD") and action
// ("See", "Add", "Delete", "Export", "Print", "OK", "Not OK"); always with a message.
bool LacksDocRight(const QString& kind, const QString& action);
// True when the menu right is missing, with the refusal "对不起，您没有[<label>]权！…".
bool CheckMenuRight(const QString& code, const QString& label);

// The department condition of a list, e.g. " and BMBM in (?,?)", with its values appended to
// `args` (bound, never pasted). Empty for the administrator; " and BMBM=''" when the operator
// may see no department.
QString DeptRightFilter(const QString& field, const QString& conjunction, QVariantList& args);
// The same as a condition of its own (no conjunction): empty for the administrator.
db::SqlCondition DeptRightCondition(const QString& field);

// True when the quoted code occurs in the list (the exact lookup of every rights test).
bool RightsListHolds(const QString& list, const QString& code);
bool IsAdministrator();

}  // namespace till
