/*
 * A dialog showing one goods item's stock in each department. The code box resolves a goods item
 * into goods_, then fills the name, a three-line information label and a read-only grid of
 * department rows whose footer totals the SL column. The constructor loads the given code at once
 * with userLeft false, so an unknown starting code is passed over silently. done clears the shown
 * data and closes rows_ before the dialog ends.
 */
#include "core/goods/StockByDepartmentForm.h"

#include "core/goods/GoodsInfo.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TFormKc006::~TFormKc006() { ui::DropChildWidgets(this); }

TFormKc006::TFormKc006(QWidget* owner, const QString& goodsCode) : QDialog(owner) {
  setWindowTitle(QStringLiteral("商品库存分布"));
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  const GoodsCodeBox box = AddGoodsCodeBox(top, this, QStringLiteral("商品编码："));
  code_ = box.code;
  btLookup_ = box.lookup;
  name_ = box.name;
  lay->addLayout(top);
  infoLabel_ = new QLabel(this);
  // Room for the three information lines even while the label is empty.
  infoLabel_->setMinimumHeight(infoLabel_->fontMetrics().height() * 3);
  lay->addWidget(infoLabel_);
  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);
  lay->addWidget(grid_, 1);

  connect(code_, &QLineEdit::editingFinished, this, [this] { loadGoods(true); });
  connect(btLookup_, &QPushButton::clicked, this, [this] {
    QString code;
    if (!ChooseOneGoods(code)) return;
    code_->setText(code);
    loadGoods(false);
  });
  ui::installEnterToNext(this);
  resize(520, 420);
  code_->setText(goodsCode);
  loadGoods(false);
}

void TFormKc006::loadGoods(bool userLeft) {
  const QString code = code_->text().trimmed();
  if (code.isEmpty()) return;
  RunGuarded(this, [&] {
    const TypedGoods typed = FindTypedGoods(goods_, code, userLeft);
    // Only leaving the box reports an unknown code; the first load and the lookup button stay
    // silent.
    if (typed == TypedGoods::None && userLeft) ui::warning(QStringLiteral("无符合条件的商品！"), QStringLiteral("提示："), this);
    if (typed != TypedGoods::Chosen) return;
    const int row = goods_.currentRow();
    const QString found = goods_.text(row, QStringLiteral("BM"));
    // The canonical code replaces the typed text without the box emitting change signals.
    code_->blockSignals(true);
    code_->setText(found);
    code_->blockSignals(false);
    name_->setText(goods_.text(row, QStringLiteral("MC")));
    info_ = GoodsInfoText(goods_, row);
    // info_ keeps its "\r" separators, as infoText() returns them; only the label's copy turns
    // them into line breaks.
    infoLabel_->setText(QString(info_).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // Each load rebinds the grid and sets up its columns anew, so the footers are set again
    // afterwards. Field names match without regard to case: MC shows the caption "合 计" and SL the
    // sum.
    LoadDeptStock(rows_, found);
    grid_->setRowSet(&rows_);
    SetupGridColumns(grid_, QString());
    grid_->setFooterVisible(true);
    for (int c = 0; c < grid_->columnCount(); ++c) {
      const QString& f = grid_->column(c).fieldName;
      if (f.compare(u"MC", Qt::CaseInsensitive) == 0)
        grid_->setColumnFooter(c, {ui::FooterKind::Text, QStringLiteral("合 计"), {}});
      else if (f.compare(u"SL", Qt::CaseInsensitive) == 0)
        grid_->setColumnFooter(c, {ui::FooterKind::Sum, {}, {}});
    }
  });
}

// Clears the name, information and department rows whatever the result code is.
void TFormKc006::done(int r) {
  name_->clear();
  info_.clear();
  infoLabel_->clear();
  rows_.close();
  QDialog::done(r);
}

}  // namespace till
