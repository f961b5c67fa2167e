#pragma once
// The list shown when a typed partner code matched several partners (TFormShowWLDW): code, name,
// address, telephone and mobile of the matching partners, read-only; Enter, "+", a double click or
// "选中(&O)" choose, Esc cancels.

#include "core/db/RowSet.h"

#include <QDialog>

class QPushButton;

namespace till {

namespace ui {
class DataGrid;
}

class TFormShowWLDW : public QDialog {
  Q_OBJECT
 public:
  TFormShowWLDW(QWidget* owner, db::RowSet& partners);
  ui::DataGrid* grid() const { return grid_; }
  QPushButton* chooseButton() const { return btChoose_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  ui::DataGrid* grid_ = nullptr;
  QPushButton* btChoose_ = nullptr;
};

// For an open partner query: the rows the operator may not see are dropped first; fewer than two
// rows left give false and nothing is shown. Otherwise the list is shown, and whatever the answer
// the query is reopened on the partner of its current row. True when the list was cancelled.
bool ShowPartnerList(db::RowSet& partners);

}  // namespace till
