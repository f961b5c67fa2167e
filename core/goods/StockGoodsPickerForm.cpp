#include "core/goods/StockGoodsPickerForm.h"

#include "core/keys/GridLayouts.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTreeWidget>

namespace till {

TFormChoiceSP_KC::~TFormChoiceSP_KC() { ui::DropChildWidgets(this); }

TFormChoiceSP_KC::TFormChoiceSP_KC(QWidget* owner, QStringList& list)
    : TGoodsPickerForm(owner, picker_, false), picker_(list) {
  setObjectName(QString::fromLatin1(StockGoodsPicker::kLayoutName));
  picker_.setWindow(this);
  grid()->setEnterMode(ui::DataGrid::EnterMode::NextCell);
  ConnectDoubleClick(grid(), nullptr, [this] { chooseCurrent(); });

  installKeys();

  // The stock quantity stays out of sight where the caller's kind and the rights say so.
  QString hidden;
  for (const QString& f : picker_.hiddenColumns().split(QLatin1Char(','), Qt::SkipEmptyParts))
    hidden += QLatin1Char('[') + f + QLatin1Char(']');
  RunGuarded(this, [this] { picker_.prepareFields(); });
  start(StockGoodsColumns(this), hidden);
}

void TFormChoiceSP_KC::afterLoad() {
  // The columns of the first load are known only now: the chosen price level beside LSJ.
  ShowPriceColumns(grid(), picker_.priceColumns());
  for (const QString& f : picker_.hiddenColumns().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int c = grid()->columnOf(f);
    if (c >= 0) grid()->setColumnVisible(c, false);
  }
}

bool ChooseStockGoods(QStringList& list) {
  bool chosen = false;
  RunGuarded(nullptr, [&] {
    TFormChoiceSP_KC form(nullptr, list);
    chosen = form.exec() == QDialog::Accepted;
  });
  QCoreApplication::processEvents();
  return chosen;
}

}  // namespace till
