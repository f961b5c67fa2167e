#pragma once
// "结算金额分配" (TFormAssignJE2): the payment of a sales ticket (frontdesk/checkout/Payment.h) shown to the
// cashier: the settlement lines with the amount received typed into "收款(*)" and voucher numbers
// into "票据号码", the large amounts due, received, owed and change, the hints, and the buttons
// "确定(F1或+)", "重置(F2)", "积分支付(F3)", "微信支付(F4)", "支付宝支付(F5)", "代金券支付(F6)".
// An audited ticket's settlement is shown read-only with its footers.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace till::db {
class RowSet;
}
namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class SalesPayment;

class TFormAssignJE2 : public QDialog {
  Q_OBJECT
 public:
  // CreateForSettlement over a payment that is shown (SalesPayment::Show ran) and the ticket's
  // header.
  TFormAssignJE2(QWidget* owner, SalesPayment& payment, db::RowSet& header);
  ~TFormAssignJE2() override;

  SalesPayment& payment() { return pay_; }

  ui::DataGrid* grid = nullptr;
  QLabel* Label_YJS = nullptr;  // "应收："
  QLabel* Label_SK = nullptr;   // "收款："
  QLabel* Label_WJS = nullptr;  // "欠款："
  QLabel* Label_ZL = nullptr;   // "找零："
  QLabel* Label_Hints = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btReset = nullptr;
  QPushButton* btPoints = nullptr;
  QPushButton* btWeChat = nullptr;
  QPushButton* btAlipay = nullptr;
  QPushButton* btVoucher = nullptr;

  // What the keys and buttons do: a step of the payment (a database error is shown), then the
  // dialog shows the lines again.
  void confirm();
  void run(const std::function<void()>& step);
  // Enter in the grid: on to OK when everything is settled on the SK column, else the next line.
  void gridEnter();
  void selectReceived();

 private:
  void refresh();
  void applyFocus();

  SalesPayment& pay_;
  db::RowSet& header_;
};

}  // namespace till::frontdesk
