/*
 * Resolves a typed goods code to one row of the caller's goods query and builds the code box of
 * the goods dialogs. FindTypedGoods looks the code up and, when two or more rows match, hands the
 * query to ShowGoodsList. ShowGoodsList labels the columns, shows the price columns and runs the
 * modal TFormShowSP list, leaving the query on the chosen row. AddGoodsCodeBox lays out a label,
 * the code edit, the lookup button and the name edit, and ChooseOneGoods serves that button.
 */
#include "core/goods/GoodsMatchListForm.h"

#include "core/AppState.h"
#include "core/goods/GoodsInfo.h"
#include "core/goods/GoodsPicker.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/keys/GridLayouts.h"
#include "core/pickers/PickerForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace till {

bool ShowGoodsList(db::RowSet& goods, const QString& priceColumns) {
  if (goods.rowCount() < 2) return false;
  LabelGoodsList(goods);
  if (app().settings.Allow_Beep) QApplication::beep();
  // A blank priceColumns shows no price column; "PFJ" shows "PFJ,LSJ".
  if (!priceColumns.trimmed().isEmpty()) ShowPriceFields(goods, priceColumns + QStringLiteral(",LSJ"));
  bool chosen = false;
  int row = 0;
  {
    TFormShowSP form(nullptr, goods);
    chosen = form.exec() == QDialog::Accepted;
    // The grid's row is read while the form still exists; the scope then destroys the form before
    // the query is touched.
    row = form.grid()->currentRow();
  }
  QCoreApplication::processEvents();
  if (!chosen) {
    goods.close();
    return true;
  }
  goods.setCurrentRow(row);
  return false;
}

TypedGoods FindTypedGoods(db::RowSet& goods, const QString& code, bool withInitials) {
  LookupGoods(goods, code, withInitials);
  if (goods.isEmpty()) return TypedGoods::None;
  if (ShowGoodsList(goods, QString())) return TypedGoods::Cancelled;
  // With exactly one match ShowGoodsList returns false without showing anything, and a current row
  // of -1 becomes 0, so that single row is taken.
  goods.setCurrentRow(std::max(goods.currentRow(), 0));
  return TypedGoods::Chosen;
}

GoodsCodeBox AddGoodsCodeBox(QHBoxLayout* row, QWidget* parent, const QString& label) {
  GoodsCodeBox box;
  row->addWidget(new QLabel(label, parent));
  box.code = new QLineEdit(parent);
  row->addWidget(box.code);
  box.lookup = new QPushButton(QStringLiteral("..."), parent);
  box.lookup->setAutoDefault(false);
  box.lookup->setFocusPolicy(Qt::NoFocus);
  row->addWidget(box.lookup);
  box.name = new QLineEdit(parent);
  box.name->setReadOnly(true);
  box.name->setFocusPolicy(Qt::NoFocus);
  row->addWidget(box.name, 1);
  return box;
}

bool ChooseOneGoods(QString& code) {
  // The GoodsPicker constructor reads these two entries as no supplier and single choice, then
  // clears the list.
  QStringList list{QString(), QStringLiteral("0")};
  if (!ChooseGoods(list) || list.isEmpty()) return false;
  code = list.first();
  return true;
}

}  // namespace till
