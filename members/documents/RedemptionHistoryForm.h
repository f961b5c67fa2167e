#pragma once
// The redemption history "兑现积分历程 - " + the member name (TFormHY_Dxjf): every approved use of
// the member's points, read only, with the total row.

#include "core/db/RowSet.h"

#include <QDialog>

namespace till {
namespace ui {
class DataGrid;
}

namespace members {

class TFormHY_Dxjf : public QDialog {
  Q_OBJECT
 public:
  // Loads the history at creation. Database errors are thrown (db::DbError).
  static TFormHY_Dxjf* CreateForMember(QWidget* owner, const QString& memberName, const QString& memberCode) {
    return new TFormHY_Dxjf(owner, memberName, memberCode);
  }
  TFormHY_Dxjf(QWidget* owner, const QString& memberName, const QString& memberCode);
  ~TFormHY_Dxjf() override;

  ui::DataGrid* grid() const { return grid_; }
  db::RowSet& rows() { return rows_; }

 private:
  db::RowSet rows_;
  ui::DataGrid* grid_ = nullptr;
};

}  // namespace members
}  // namespace till
