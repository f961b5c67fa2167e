#pragma once
// The handover records (TFormXS201, "交接班记录", maximized): the handovers of a date range and
// a department, with the cash columns summed in the footer; "打开[&D]" or a double click shows
// one handover's payment-method lines (TFormXS204).

#include "frontdesk/shift/ReportForm.h"

class QComboBox;
class QDateEdit;

namespace till {

namespace ui {
class LookupCombo;
}

class TFormXS201 : public TReportForm {
  Q_OBJECT
 public:
  // Runs the query once. Database errors are thrown (db::DbError).
  explicit TFormXS201(QWidget* owner = nullptr);
  ~TFormXS201() override;

  QDateEdit* DateTimePicker1;
  QDateEdit* DateTimePicker2;
  QComboBox* ComboBox_Period;
  ui::LookupCombo* DBLookupComboboxEh_BM;
  QPushButton* btHZ;
  QPushButton* btExport;
  QPushButton* btPrint;
  QPushButton* btOpen;
  QPushButton* btExit;

  void btHZClick();
  void btOpenClick();
  // The dates as the page header, landscape.
  TablePrintOptions printSetup() const override;

 private:
  db::RowSet depts_;
};

// "交接班记录(&L)": the form with the application as owner, modal, freed; errors are shown.
void ShowHandoverRecords(QWidget* owner);

}  // namespace till
