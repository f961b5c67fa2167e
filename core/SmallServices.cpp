#include "core/SmallServices.h"

#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/rules/Numbers.h"

#include <QComboBox>

#include <cmath>

namespace till {

void FillDistinctItems(const QString& expression, QComboBox* combo, const QVariantList& args) {
  combo->clear();
  const db::Rows rows = mainDb().query(QStringLiteral("select distinct ") + expression, args);
  for (int i = 0; i < rows.size(); ++i) {
    const QString v = rows.value(i, 0).toString();
    if (!v.isEmpty()) combo->addItem(v);
  }
}

QString FormatAmount(int width, int decimals, bool force, double value) {
  if (value == 0 && !force) return {};
  double shown = RoundDecimals(decimals, {}, value);
  // Past the rounding's range (12 digits in all) the value is written as it is rather than as 0;
  // a value that rounds to zero is written without a sign.
  if (shown == 0) shown = std::fabs(value) >= 0.5 * std::pow(10.0, -decimals) ? value : 0.0;
  return QString::asprintf("%*.*f", width, decimals, shown).trimmed();
}

bool IsNumber(const QString& text) { return !text.isEmpty() && parsePlainDecimal(text).has_value(); }

QString LookupName(const QString& table, const QString& code) {
  if (code.isEmpty() || !db::isIdentifier(table) || !FormDM) return {};
  db::Rows rows;
  if (!mainDb().tryQuery(QStringLiteral("select MC from ") + table + QStringLiteral(" where BM=?"), {code}, &rows))
    return {};
  return rows.empty() ? QString() : rows.text(0, QStringLiteral("MC"));
}

}  // namespace till
