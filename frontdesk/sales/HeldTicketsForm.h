#pragma once
// "提单": the held sales tickets of a date range (frontdesk/sales/HeldTickets.h), of the operator and of
// his department when the two boxes are ticked ([Public] LIMIT_CZY and LIMIT_BM of Default.ini,
// read on opening and written on closing), narrowed by typing in "过滤：". Choosing ("选中[&O]",
// a double click in the list, Enter in the filter text) closes with OK and keeps the current
// row's number; Esc and "退出[&E]" close without one. Up and Down in the filter text move the
// list's current row. The period box sets the two dates; "汇总[&H]" reads the list again.
//
// For the sales ticket ("提单(&T)", action 603): call ChooseHeldTicket; on a non-empty number put
// it into the number box and open it with the ticket's own rights tests. Whatever it returned,
// when the number box is not empty and a header is open, the ticket's ZDR becomes StaffName.
// The window's class TFormXS_TD keeps the form's code, the name the back office knows it by.

#include "frontdesk/sales/HeldTickets.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormXS_TD : public QDialog {
  Q_OBJECT
 public:
  explicit TFormXS_TD(QWidget* owner = nullptr);
  ~TFormXS_TD() override;

  // After OK: the chosen ticket's number, empty when the list was empty.
  const QString& chosenNumber() const { return chosen_; }
  HeldTicketList& list() { return list_; }

  QComboBox* cbPeriod = nullptr;
  QDateEdit* edFrom = nullptr;
  QDateEdit* edTo = nullptr;
  QCheckBox* ckOnlyMine = nullptr;    // "仅提取当前操作员的挂单"
  QCheckBox* ckOnlyMyDept = nullptr;  // "仅提取当前操作员所在部门的挂单"
  QPushButton* btSummary = nullptr;   // "汇总[&H]"
  QComboBox* cbFilterKind = nullptr;
  QLineEdit* edFilter = nullptr;
  ui::DataGrid* grid = nullptr;
  QPushButton* btChoose = nullptr;    // "选中[&O]"
  QPushButton* btColumns = nullptr;   // "表栏[&B]"
  QPushButton* btExit = nullptr;      // "退出[&E]"

  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reload();
  void applyFilter();
  void choose();

  HeldTicketList list_;
  QString chosen_;
};

// The sales ticket's retrieval: shows the held tickets and returns the number of the one the
// cashier chose; empty when he closed the dialog without choosing or chose from an empty list.
QString ChooseHeldTicket(QWidget* owner);

}  // namespace till::frontdesk
