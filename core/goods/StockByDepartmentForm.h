#pragma once
// "商品库存分布" (TFormKc006): the stock of one goods item per department, with the goods code
// box and its lookup button, the goods name, three lines of information and the department grid
// with its total.

#include "core/db/RowSet.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class DataGrid;
}

class TFormKc006 : public QDialog {
  Q_OBJECT
 public:
  // CreateForGoods: loads the goods item at once.
  TFormKc006(QWidget* owner, const QString& goodsCode);
  ~TFormKc006() override;
  static TFormKc006* CreateForGoods(QWidget* owner, const QString& goodsCode) { return new TFormKc006(owner, goodsCode); }

  QLineEdit* codeEdit() const { return code_; }
  QLineEdit* nameEdit() const { return name_; }
  QPushButton* lookupButton() const { return btLookup_; }
  // The three lines, separated by "\r".
  const QString& infoText() const { return info_; }
  ui::DataGrid* grid() const { return grid_; }
  db::RowSet& rows() { return rows_; }

  // Loads the code in the box; `userLeft` when the user left the box (the initials count too and
  // an unknown code is reported).
  void loadGoods(bool userLeft);
  void done(int r) override;

 private:
  db::RowSet goods_;
  db::RowSet rows_;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* btLookup_ = nullptr;
  QLabel* infoLabel_ = nullptr;
  QString info_;
  ui::DataGrid* grid_ = nullptr;
};

}  // namespace till
