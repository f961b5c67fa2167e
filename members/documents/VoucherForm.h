#pragma once
// The voucher viewer "调阅记账凭证" (TFormCX_JZPZ): the voucher headers of a voucher number in
// the box "凭证编号：" and the lines of the chosen one, read only, with the footer "合  计" and
// the sums of the debit and credit amounts.

#include "core/db/RowSet.h"

#include <QDialog>

class QComboBox;

namespace till {
namespace ui {
class DataGrid;
}

namespace members {

class TFormCX_JZPZ : public QDialog {
  Q_OBJECT
 public:
  // Loads the voucher at creation. Database errors are thrown (db::DbError).
  static TFormCX_JZPZ* CreateForVoucher(QWidget* owner, const QString& voucherNo) {
    return new TFormCX_JZPZ(owner, voucherNo);
  }
  TFormCX_JZPZ(QWidget* owner, const QString& voucherNo);
  ~TFormCX_JZPZ() override;

  QComboBox* Combo_ID = nullptr;
  ui::DataGrid* grid() const { return grid_; }
  db::RowSet& lines() { return lines_; }

 private:
  void showVoucher(const QString& id);

  db::RowSet lines_;
  ui::DataGrid* grid_ = nullptr;
};

}  // namespace members
}  // namespace till
