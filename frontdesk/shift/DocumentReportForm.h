#pragma once
// The cashier's document report (TFormXS202, "单据明细表-" + the cashier's name, maximized): his
// audited sales tickets, return tickets or top-ups, not yet handed over or of today, with an
// arrears filter for the tickets and footer sums; a double click opens the document. Nothing is
// queried before "汇总[&H]".

#include "frontdesk/shift/CashierReports.h"
#include "frontdesk/shift/ReportForm.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace till {

class TFormXS202 : public TReportForm {
  Q_OBJECT
 public:
  explicit TFormXS202(QWidget* owner = nullptr);

  QGroupBox* RadioGroup_Kind;   // "单据类型"
  QGroupBox* RadioGroup_Range;  // "汇总类型"
  QRadioButton* Radio_Kind[3];
  QRadioButton* Radio_Range[2];
  QCheckBox* CheckBox_WJS;
  QPushButton* btHZ;
  QPushButton* btExport;
  QPushButton* btPrint;
  QPushButton* btExit;

  CashierDocKind kind() const;
  CashierRange range() const;
  // The kind of the rows shown; nothing is shown before the first query.
  bool queried() const { return queried_; }

  void btHZClick();
  void btExportClick();
  void btPrintClick();
  void openCurrent();

 private:
  void kindChanged();

  CashierDocKind shownKind_ = CashierDocKind::Sales;
  bool queried_ = false;
};

// "单据明细表(&D)": the form with the application as owner, modal, freed.
void ShowCashierDocuments(QWidget* owner);

}  // namespace till
