#pragma once
// The colour picker "<<商品颜色>>选择": the active colours with the stock of one goods item per
// colour in a department; read-only when only colours with stock may be sold, otherwise the
// colour table's editor.
// The window's class TFormChoiceYS keeps the form's code, the name the back office knows it by.

#include "core/pickers/ColourPicker.h"
#include "core/pickers/PickerForm.h"

namespace till {

class TFormChoiceYS : public TSmallPickerForm {
  Q_OBJECT
 public:
  TFormChoiceYS(QWidget* owner, const QString& goodsCode, const QString& deptCode, const QString& filterText);
  static TFormChoiceYS* CreateForGoodsStock(QWidget* owner, const QString& goodsCode, const QString& deptCode,
                                            const QString& filterText) {
    return new TFormChoiceYS(owner, goodsCode, deptCode, filterText);
  }
  ColourPicker& picker() { return static_cast<ColourPicker&>(logic()); }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
};

// Shows the picker modally: true with the chosen colour's code and name on OK.
bool ChooseColor(QString& code, QString& name, const QString& goodsCode, const QString& deptCode,
                 const QString& filterText);

}  // namespace till
