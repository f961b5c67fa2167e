#pragma once
// "客户消费记录" (TFormCX_XFJL): one customer's audited top-ups, sales, returns and points
// redemptions of the period with a totals row (unsettled documents in red), the lines of the
// selected sales or return ticket below, the cumulative consumption above the list and two boxes
// of points and stored value that add the period to what the opening balances carried over
// (frontdesk/shift/ConsumptionRecord.h holds the logic). It only reads; Esc closes it.
//
// The tickets' "消费[&X]" and the member register: ShowConsumptionRecordForm(owner, code), or
// ShowConsumptionRecord (core/ReportDialogs.h) where this module is not linked in.

#include "frontdesk/shift/ConsumptionRecord.h"

#include <QDialog>

#include <memory>

class QLabel;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormCX_XFJL : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kLayoutList = "TFormCX_XFJL";
  static constexpr const char* kLayoutLines = "TFormCX_XFJL.MX";

  // Reads the whole record at once (db::DbError when that fails); the caller shows and frees it.
  static std::unique_ptr<TFormCX_XFJL> CreateForCustomer(QWidget* owner, const QString& customerCode);
  TFormCX_XFJL(QWidget* owner, const QString& customerCode);
  ~TFormCX_XFJL() override;

  ConsumptionRecord& record() { return record_; }

  QLabel* consumptionLabel = nullptr;  // "累计消费：…"
  ui::DataGrid* documentGrid = nullptr;
  QLabel* pointsBox = nullptr;         // three lines
  QLabel* storedValueBox = nullptr;    // three lines
  ui::DataGrid* lineGrid = nullptr;

 private:
  ConsumptionRecord record_;
};

// Shows the record modally; a read failure is shown as a message instead.
void ShowConsumptionRecordForm(QWidget* owner, const QString& customerCode);

}  // namespace till::frontdesk
