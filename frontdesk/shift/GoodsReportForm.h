#pragma once
// The cashier's goods report (TFormXS203, "商品明细表-" + the cashier's name, maximized): per
// goods item what he sold and took back, not yet handed over or today, with cost, margin and the
// stock of his stock department, filtered by goods category and brand. Nothing is queried before
// "汇总[&H]".

#include "frontdesk/shift/CashierReports.h"
#include "frontdesk/shift/ReportForm.h"

class QGroupBox;
class QRadioButton;

namespace till {

namespace ui {
class LookupCombo;
}

class TFormXS203 : public TReportForm {
  Q_OBJECT
 public:
  // Reads the category and brand lists. Database errors are thrown (db::DbError).
  explicit TFormXS203(QWidget* owner = nullptr);
  ~TFormXS203() override;

  QGroupBox* RadioGroup_Range;  // "汇总类型"
  QRadioButton* Radio_Range[2];
  ui::LookupCombo* DBLookupComboboxEh_LB;  // "商品类别："
  ui::LookupCombo* DBLookupComboboxEh_PP;  // "商品品牌："
  QPushButton* btHZ;
  QPushButton* btExport;
  QPushButton* btPrint;
  QPushButton* btExit;

  db::RowSet& categories() { return categories_; }
  db::RowSet& brands() { return brands_; }
  bool queried() const { return queried_; }

  void btHZClick();
  // Landscape.
  TablePrintOptions printSetup() const override;

 private:
  db::RowSet categories_;
  db::RowSet brands_;
  bool queried_ = false;
};

// The active goods categories ordered by code, each name indented by four blanks per level below
// the top, with "全部" (code "%") first.
void OpenCategoryList(db::RowSet& rows);

// "商品明细表(&S)": the form with the application as owner, modal, freed; errors are shown.
void ShowCashierGoods(QWidget* owner);

}  // namespace till
