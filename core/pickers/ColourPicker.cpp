/*
 * Loads the active colours of BM_YS (codes from "001"). For a department it also sums the stock of
 * one goods item per colour from KC_KCDTB into KCSL, a column that exists only on the client. When
 * a department is given and ALLOW_FKC is off, stockMode_ is set, the list is cut to colours that
 * have stock, and editable() turns false.
 */
#include "core/pickers/ColourPicker.h"

#include "core/AppState.h"
#include "core/DataModule.h"

#include <QHash>

namespace till {

ColourPicker::ColourPicker(const QString& goodsCode, const QString& deptCode)
    : CodeTablePicker({QStringLiteral("BM_YS"), QStringLiteral("001"), true}), goods_(goodsCode), dept_(deptCode) {
  db::FieldInfo kcsl;
  kcsl.name = QStringLiteral("KCSL");
  kcsl.label = QStringLiteral("库存数量");
  kcsl.type = db::FieldType::Decimal;
  kcsl.decimals = 4;
  kcsl.readOnly = true;
  rows_.addClientField(kcsl);
}

void ColourPicker::open() {
  db::Rows colours = readRows();
  // Colour code to summed stock; a colour is a key only when the query returned it.
  QHash<QString, QVariant> stock;
  stockMode_ = false;
  if (!dept_.isEmpty()) {
    // The department is matched with LIKE, so "%" stands for every department.
    const db::Rows s = mainDb().query(
        QStringLiteral("select YSBM,sum(KCSL) as KCSL from KC_KCDTB where BMBM like ? and SPBM=? and KCSL<>0 group by YSBM"),
        {dept_, goods_});
    for (int r = 0; r < s.size(); ++r) stock.insert(s.text(r, QStringLiteral("YSBM")), s.value(r, QStringLiteral("KCSL")));
    // stockMode_ is decided only here, so editable() reflects the department and setting only
    // after open has run.
    stockMode_ = !app().settings.ALLOW_FKC;
  }
  if (stockMode_) {
    // Only the local copy loses the colours without stock.
    std::vector<QVariantList> kept;
    const int bm = colours.columnIndex(QStringLiteral("BM"));
    for (const QVariantList& row : colours.data())
      if (stock.contains(row.value(bm).toString())) kept.push_back(row);
    colours = db::Rows(colours.columns(), std::move(kept));
  }
  rows_.load(colours);
  const bool hooks = rows_.hooksEnabled();
  // Hooks are off only while KCSL is filled, then restored to their earlier state rather than
  // forced on.
  rows_.setHooksEnabled(false);
  for (int r = 0; r < rows_.rowCount(); ++r) {
    const auto it = stock.constFind(rows_.text(r, QStringLiteral("BM")));
    if (it != stock.constEnd()) rows_.setValue(r, QStringLiteral("KCSL"), db::toNumber(*it));
  }
  rows_.setHooksEnabled(hooks);
  rows_.setCurrentRow(0);
}

}  // namespace till
