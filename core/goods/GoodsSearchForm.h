#pragma once
// "搜索商品" (TFormSearchSP): finds the lines of the open document that carry a goods code, one
// after the other, from the first line again when asked.

#include "core/db/RowSet.h"
#include "core/goods/GoodsInfo.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till {

class TFormSearchSP : public QDialog {
  Q_OBJECT
 public:
  // CreateForLines: the document's lines (with the column SPBM).
  TFormSearchSP(QWidget* owner, db::RowSet& lines);
  ~TFormSearchSP() override;
  static TFormSearchSP* CreateForLines(QWidget* owner, db::RowSet& lines) { return new TFormSearchSP(owner, lines); }

  QLineEdit* codeEdit() const { return code_; }
  QLineEdit* nameEdit() const { return name_; }
  QPushButton* lookupButton() const { return btLookup_; }
  QPushButton* searchButton() const { return btSearch_; }

  // Leaving the code box (or after the lookup button).
  void lookupGoods(bool userLeft);
  void search();

 private:
  void resetCode();

  db::RowSet& lines_;
  LineSearch search_;
  db::RowSet goods_;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* btLookup_ = nullptr;
  QPushButton* btSearch_ = nullptr;
};

// Shows the search modally over the lines; they stay on the line found last (or on their last
// line when a search ran to the end).
void SearchGoods(db::RowSet& lines);

}  // namespace till
