#pragma once
// The sales replenishment order window TFormXS_BHD: the tool bar, the number, date, department
// and handler, the entry box "商品条码：", the lines in a grid with their footers, the remark,
// maker and auditor, and the audit buttons. It shows ReplenishmentOrder. Esc does not close it;
// "退出[&E]" does. After it closed the caller reads the number last entered in the number box.

#include "frontdesk/stock/GoodsDocumentForm.h"
#include "frontdesk/stock/Replenishment.h"

class QLineEdit;

namespace till {
namespace ui {
class LookupCombo;
}  // namespace ui

namespace frontdesk {

class TFormXS_BHD : public TGoodsDocumentForm {
  Q_OBJECT
 public:
  ~TFormXS_BHD() override;
  // The order of the number (empty: nothing is shown until "新增[&A]"), or a new one filled from
  // the sales order's shortfall. Database errors are thrown.
  static TFormXS_BHD* CreateForOrder(QWidget* owner, const QString& number, const QString& salesOrderId);

  ReplenishmentOrder& document() { return doc_; }
  // The number last entered in the number box (empty when none, or while it is a new order's).
  QString lastNumber() const;

  QLineEdit* Edit_TM = nullptr;
  ui::LookupCombo* Combo_BM = nullptr;
  ui::LookupCombo* Combo_JBR = nullptr;

  bool formKeyPress(QKeyEvent* e) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showOwn() override;
  void enableOwn(bool editable) override;
  void commitBoxes() override;
  void applyFocus() override;
  void runOwnHotKey(int xh) override;

 private:
  explicit TFormXS_BHD(QWidget* owner);
  void entered();

  ReplenishmentOrder doc_;
};

// Shows the order of the number modally (a database error shown) and returns the number last
// entered in its number box.
QString ShowReplenishmentOrder(QWidget* owner, const QString& number);
// The sales ticket's "补货[&R]": the order of Default.ini [XSD] ID_BHD, whose number is written
// back when the window closes.
void ShowReplenishmentForTicket(QWidget* owner);

}  // namespace frontdesk
}  // namespace till
