/*
 * Thin entry points that call the dialogs registered in formLinks(), returning false while none is
 * set, plus the catalogue column list the condition builder is given.
 */
#include "core/ReportDialogs.h"

#include "core/FormLinks.h"
#include "core/db/Catalogue.h"

#include <QCoreApplication>

namespace till {

bool AskQueryCondition(QWidget* owner, const QString& reportKey, const QStringList& columns,
                       db::SqlCondition& condition) {
  const QueryConditionDialog dialog = formLinks().queryCondition;  // a copy: the dialog may set another
  if (!dialog) return false;
  // A separate result keeps the caller's condition untouched when the dialog is cancelled.
  db::SqlCondition chosen;
  const bool ok = dialog(owner, reportKey, columns, chosen);
  QCoreApplication::processEvents();
  if (ok) condition = chosen;
  return ok;
}

bool ShowConsumptionRecord(QWidget* owner, const QString& customerCode) {
  const PartnerFormOpener dialog = formLinks().consumptionRecord;
  if (!dialog) return false;
  dialog(owner, customerCode);
  QCoreApplication::processEvents();
  return true;
}

QStringList CatalogueColumns(const QString& table) {
  QStringList names;
  // A table the built-in catalogue does not hold gives an empty list.
  if (const db::TableDef* t = db::Catalogue::builtIn().table(table))
    for (const db::ColumnDef& c : t->columns) names << c.name;
  return names;
}

}  // namespace till
