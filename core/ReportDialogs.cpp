#include "core/ReportDialogs.h"

#include "core/db/Catalogue.h"

#include <QCoreApplication>

namespace till {

namespace {

QueryConditionDialog& conditionDialog() {
  static QueryConditionDialog d;
  return d;
}

ConsumptionRecordDialog& recordDialog() {
  static ConsumptionRecordDialog d;
  return d;
}

}  // namespace

void RegisterQueryConditionDialog(QueryConditionDialog dialog) { conditionDialog() = std::move(dialog); }

bool AskQueryCondition(QWidget* owner, const QString& reportKey, const QStringList& columns,
                       db::SqlCondition& condition) {
  const QueryConditionDialog dialog = conditionDialog();  // a copy: the dialog may register another
  if (!dialog) return false;
  db::SqlCondition chosen;
  const bool ok = dialog(owner, reportKey, columns, chosen);
  QCoreApplication::processEvents();
  if (ok) condition = chosen;
  return ok;
}

void RegisterConsumptionRecord(ConsumptionRecordDialog dialog) { recordDialog() = std::move(dialog); }

bool ShowConsumptionRecord(QWidget* owner, const QString& customerCode) {
  const ConsumptionRecordDialog dialog = recordDialog();
  if (!dialog) return false;
  dialog(owner, customerCode);
  QCoreApplication::processEvents();
  return true;
}

QStringList CatalogueColumns(const QString& table) {
  QStringList names;
  if (const db::TableDef* t = db::Catalogue::builtIn().table(table))
    for (const db::ColumnDef& c : t->columns) names << c.name;
  return names;
}

}  // namespace till
