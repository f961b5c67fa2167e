#pragma once
// "设置查询.检索.汇总条件" (TFormCX_TJ): the operator puts together the filter of a list from the
// condition items of its report and hands it back as a condition with bound values
// (frontdesk/shift/QueryCondition.h holds the logic). The item list on the left, one value page per
// kind of item in the middle, the conditions on the right; "添加条件 >>" adds the page's value
// for the current item, "<< 删除条件" and "清除(&E)" remove conditions, "确定(&O)" closes with OK
// (saving the conditions when "自动保存查询条件" is ticked), "取消(&C)" and Esc cancel.
//
// For a caller that shows the form itself:
//   auto form = TFormCX_TJ::CreateForReport(this, nullptr, "HYGL", CatalogueColumns("BM_WLDW"));
//   if (form->exec() == QDialog::Accepted) condition = form->condition();
// Or ShowQueryConditionForm below (also registered as AskQueryCondition, core/ReportDialogs.h).

#include "frontdesk/shift/QueryCondition.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace till::ui {
class DataGrid;
class LookupCombo;
}  // namespace till::ui

namespace till::frontdesk {

class TFormCX_TJ : public QDialog {
  Q_OBJECT
 public:
  // The pages of the value kinds, in the stack's order.
  enum Page { LookupPage, PartnerPage, GoodsPage, NumberPage, TextPage, DatePage, NonePage };

  // Reads the items and the saved conditions at once (db::DbError when that fails). `dataset`: the
  // caller's fields (name and title) or none; `columns`: the columns a condition may test.
  static std::unique_ptr<TFormCX_TJ> CreateForReport(QWidget* owner, const QList<ConditionField>* dataset,
                                                     const QString& reportKey, const QStringList& columns);
  TFormCX_TJ(QWidget* owner, const QList<ConditionField>* dataset, const QString& reportKey, const QStringList& columns);
  ~TFormCX_TJ() override;

  QueryConditionBuilder& builder() { return builder_; }
  // After OK: the conditions with their values bound (empty for none), and their shown text.
  const db::SqlCondition& condition() const { return builder_.condition(); }
  const QString& conditionText() const { return builder_.conditionText(); }

  ui::DataGrid* itemGrid = nullptr;
  QStackedWidget* pages = nullptr;
  QLabel* lookupLabel = nullptr;
  ui::LookupCombo* lookupBox = nullptr;
  QLineEdit* Edit_DWBM = nullptr;
  QPushButton* btPartner = nullptr;
  QLabel* partnerName = nullptr;
  QLineEdit* Edit_SPBM = nullptr;
  QPushButton* btGoods = nullptr;
  QLabel* goodsName = nullptr;
  QLineEdit* Edit_NUM = nullptr;
  QComboBox* numberOperator = nullptr;  // " =", " <", " >"
  QLineEdit* Edit_STR = nullptr;
  QDateTimeEdit* dateFrom = nullptr;
  QDateTimeEdit* dateTo = nullptr;
  QComboBox* period = nullptr;
  QPushButton* btAdd = nullptr;
  QPushButton* btDelete = nullptr;
  ui::DataGrid* conditionGrid = nullptr;
  QCheckBox* autoSaveBox = nullptr;
  QPushButton* btClear = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btOk = nullptr;

  void addCondition();
  void deleteCondition();
  void clearConditions();

 private:
  void buildPages();
  void itemChanged(int row);
  void partnerTyped();
  void goodsTyped();
  void pickPartner();
  void pickGoods();
  void takeOk();

  QueryConditionBuilder builder_;
};

// Shows the builder modally for a report key; true on OK with the condition (empty when none was
// chosen), false when cancelled or when the items could not be read (the reason shown).
bool ShowQueryConditionForm(QWidget* owner, const QString& reportKey, const QStringList& columns,
                            db::SqlCondition& condition);


}  // namespace till::frontdesk
