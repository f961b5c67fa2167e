#pragma once
// The split definition of one goods item without widgets (the editor TFormSPSplit shows it): the
// rows of SP_SPLIT name the component goods one unit of the item yields, how many of each and the
// share of the item's cost each carries. A component code typed in the grid is looked up among
// the active goods; the save checks the rows, fills empty shares and writes the whole batch in one
// transaction.

#include "core/db/RowSet.h"
#include "frontdesk/stock/GoodsDocument.h"

#include <QString>

#include <functional>

class QWidget;

namespace till::frontdesk {

class SplitDefinition {
 public:
  explicit SplitDefinition(const QString& goodsCode);

  void setWindow(QWidget* w) { window_ = w; }
  DocumentPickers& pickers() { return pickers_; }

  // Reads the item and its rows (database errors are thrown).
  void open();
  const QString& goodsCode() const { return goods_; }
  // "商品拆零定义 － 品名：" name " 单位：" unit.
  QString caption() const;
  db::RowSet& rows() { return rows_; }

  // A component code typed into a row (also the grid's text hook of SPLIT_SPBM): false when the
  // cursor is to go back to the code cell.
  bool componentText(int row, const QString& text);
  // The goods chooser for one goods item into the row (Ctrl+Enter, the cell's button).
  bool chooseComponent(int row);
  // The row check before the save; fills SPBM and the empty shares. False (after the message)
  // with focusRow() on the row to mend.
  bool CheckMX();
  // "保存[&S]": CheckMX, then every row in one transaction, with the outcome shown.
  bool save();
  bool hasPendingChanges() const { return rows_.active() && rows_.hasPendingChanges(); }
  int focusRow() const { return focusRow_; }
  // Where a refused code typed in the grid sends the cursor back to the code cell.
  void setBackToCode(std::function<void(int row)> f) { backToCode_ = std::move(f); }

 private:
  void takeGoods(int row, const db::RowSet& goods, int goodsRow);

  QString goods_;
  QString name_;
  QString unit_;
  db::RowSet rows_;
  DocumentPickers pickers_ = DocumentPickers::dialogs();
  QWidget* window_ = nullptr;
  int focusRow_ = -1;
  std::function<void(int row)> backToCode_;
};

}  // namespace till::frontdesk
