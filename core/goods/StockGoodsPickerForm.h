#pragma once
// The stock picker "<<商品资料>>选择" (TFormChoiceSP_KC): the goods of one category with the
// summed stock of one department and one price level, read-only; ticks and choice as in the goods
// picker.

#include "core/goods/GoodsPickerForm.h"

namespace till {

class TFormChoiceSP_KC : public TGoodsPickerForm {
  Q_OBJECT
 public:
  // CreateWithList: the list carries department, price column, document kind and "0" for single
  // choice, and receives the ticked codes.
  TFormChoiceSP_KC(QWidget* owner, QStringList& list);
  ~TFormChoiceSP_KC() override;
  static TFormChoiceSP_KC* CreateWithList(QWidget* owner, QStringList& list) { return new TFormChoiceSP_KC(owner, list); }

  StockGoodsPicker& picker() { return picker_; }
  // The current page with the pager.
  void ShowGoodsInfo() { reload({}); }

 protected:
  void afterLoad() override;

 private:
  StockGoodsPicker picker_;
};

// Shows the stock picker modally; on true the list holds the chosen codes in the order ticked.
bool ChooseStockGoods(QStringList& list);

}  // namespace till
