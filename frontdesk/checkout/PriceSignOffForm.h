#pragma once
// "店长签单优惠" (TFormXS_QDYH): the saved ticket's lines with their prices, discount and amounts
// open to the store manager (frontdesk/checkout/PriceSignOff.h), the footers, the signer "签单人(F1)：" with its
// chooser button, the password, "确认[&O]" and "退出[&E]" (Esc: the edits are dropped).

#include "frontdesk/checkout/PriceSignOff.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class TFormXS_QDYH : public QDialog {
  Q_OBJECT
 public:
  ~TFormXS_QDYH() override;
  TFormXS_QDYH(QWidget* owner, const QString& ticketId);
  static TFormXS_QDYH* CreateForTicket(QWidget* owner, const QString& ticketId) {
    return new TFormXS_QDYH(owner, ticketId);
  }

  PriceSignOff& signOff() { return logic_; }

  ui::DataGrid* grid = nullptr;
  QLineEdit* Edit_QDR = nullptr;    // the signer's code
  QPushButton* btChooseQDR = nullptr;
  QLineEdit* Edit_QDRMC = nullptr;  // his name (read only)
  QLineEdit* Edit_Password = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btExit = nullptr;

  void confirm();

 private:
  void showSigner();
  void signerLeft();

  PriceSignOff logic_;
};

// Shows the sign-off of the ticket modally.
void ShowPriceSignOff(QWidget* owner, const QString& ticketId);

}  // namespace till::frontdesk
