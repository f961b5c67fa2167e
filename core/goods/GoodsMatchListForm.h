#pragma once
// The list shown when a typed goods code or initials matched several goods (TFormShowSP,
// "<<商品资料>>选择"): a read-only grid of the matching goods; Enter, "+", a double click or
// "选中(&O)" choose, Esc cancels.

#include "core/db/RowSet.h"
#include "core/pickers/PickerForm.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace till {

class TFormShowSP : public TRowChoiceForm {
  Q_OBJECT
 public:
  TFormShowSP(QWidget* owner, db::RowSet& goods) : TRowChoiceForm(owner, goods, QStringLiteral("<<商品资料>>选择"), 720) {}
};

// For an open goods query: fewer than two rows give false and nothing is shown. Otherwise the
// list is shown (the price columns named, with LSJ, and JJ only for an operator who may see
// costs): a choice gives false with the query on the chosen row; a cancel closes the query and
// gives true.
bool ShowGoodsList(db::RowSet& goods, const QString& priceColumns);

// What became of a typed goods code (the goods dialogs' code box): the goods of the code, or of
// its initials when the user typed it, with the list when several match.
enum class TypedGoods { None, Cancelled, Chosen };
TypedGoods FindTypedGoods(db::RowSet& goods, const QString& code, bool withInitials);
// The code box of the goods dialogs: the label, the code, its lookup button and the read-only name.
struct GoodsCodeBox {
  QLineEdit* code = nullptr;
  QPushButton* lookup = nullptr;
  QLineEdit* name = nullptr;
};
GoodsCodeBox AddGoodsCodeBox(QHBoxLayout* row, QWidget* parent, const QString& label);
// The lookup button of the code box: the goods picker in single-choice mode; true with the code.
bool ChooseOneGoods(QString& code);

}  // namespace till
