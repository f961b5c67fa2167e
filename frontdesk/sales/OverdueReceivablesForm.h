#pragma once
// "客户超期未付款记录": a customer's overdue receivables (frontdesk/sales/OverdueReceivables.h), shown by
// the sales ticket before it takes a supplier, dealer or member as the ticket's customer. The
// cashier continues the sale ("继续销售(&O)", offered only with the right CQWFKKHXS) or stops it
// ("停止销售(&C)", Esc, the window's close button).
//
// For the sales ticket: call ShowOverdueReceivables once a customer whose DWLX is 1 to 3 has been
// found (OverdueCheckApplies), and take the customer only when it returns true; otherwise the
// header keeps its previous customer.
// The window's class TFormCX_CQWFKJL keeps the form's code, the name the back office knows it by.

#include "frontdesk/sales/OverdueReceivables.h"

#include <QDialog>

#include <memory>

class QPushButton;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormCX_CQWFKJL : public QDialog {
  Q_OBJECT
 public:
  // Creates the dialog and loads the customer's records at once (db::DbError when that fails).
  static std::unique_ptr<TFormCX_CQWFKJL> CreateForCustomer(QWidget* owner, const QString& customerCode,
                                                            const QString& customerName);
  TFormCX_CQWFKJL(QWidget* owner, const QString& customerCode, const QString& customerName);
  ~TFormCX_CQWFKJL() override;

  // True when the customer has an overdue item; without one the dialog is not shown.
  bool hasRecords() const { return list_.hasRecords(); }
  OverdueReceivables& list() { return list_; }

  ui::DataGrid* grid = nullptr;
  QPushButton* btContinue = nullptr;  // "继续销售(&O)": closes with OK
  QPushButton* btStop = nullptr;      // "停止销售(&C)"

  void done(int result) override;

 private:
  OverdueReceivables list_;
};

// Partner kinds the ticket checks: supplier (1), dealer (2) and member (3); not the walk-in kind 4.
inline bool OverdueCheckApplies(int partnerKind) { return partnerKind >= 1 && partnerKind <= 3; }

// The sales ticket's check before it takes a customer: true when the ticket may take him — he
// has no overdue item, or the cashier chose "继续销售(&O)". False when the cashier stopped, and
// when the records could not be read (the reason shown), so nothing is taken unseen.
bool ShowOverdueReceivables(QWidget* owner, const QString& customerCode, const QString& customerName);

}  // namespace till::frontdesk
