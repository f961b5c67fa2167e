#pragma once
// The sales replenishment order window TFormXS_BHD: the tool bar, the number, date, department
// and handler, the entry box "商品条码：", the lines in a grid with their footers, the remark,
// maker and auditor, and the audit buttons. It shows ReplenishmentOrder. Esc does not close it;
// "退出[&E]" does. After it closed the caller reads the number last entered in the number box.

#include "core/DocumentKeys.h"
#include "frontdesk/Replenishment.h"

#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {
namespace ui {
class DataGrid;
class LookupCombo;
}  // namespace ui

namespace frontdesk {

class TFormXS_BHD : public TDocumentForm {
  Q_OBJECT
 public:
  // The order of the number (empty: nothing is shown until "新增[&A]"), or a new one filled from
  // the sales order's shortfall. Database errors are thrown.
  static TFormXS_BHD* CreateForOrder(QWidget* owner, const QString& number, const QString& salesOrderId);

  ReplenishmentOrder& document() { return doc_; }
  // The number last entered in the number box (empty when none).
  QString lastNumber() const;

  QPushButton *btSave = nullptr, *btNew = nullptr, *btDelete = nullptr, *btExport = nullptr, *btPrint = nullptr,
              *btExit = nullptr, *btColumns = nullptr, *btHotKey = nullptr, *btAudit = nullptr, *btUnaudit = nullptr;
  QLineEdit *Edit_ID = nullptr, *Edit_TM = nullptr, *Edit_ZDR = nullptr, *Edit_SHR = nullptr;
  QDateEdit* DateEdit_RQ = nullptr;
  ui::LookupCombo* Combo_BM = nullptr;
  ui::LookupCombo* Combo_JBR = nullptr;
  QPlainTextEdit* Memo_BZ = nullptr;
  ui::DataGrid* grid = nullptr;

  bool documentOpen() const override { return doc_.isOpen(); }
  bool documentAudited() const override { return doc_.audited(); }
  void runHotKey(int xh) override;
  bool formKeyPress(QKeyEvent* e) override;
  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  explicit TFormXS_BHD(QWidget* owner);
  void refresh();
  void applyFocus();
  bool guarded(const std::function<void()>& work);
  void numberLeft();
  void entered();
  void act(const std::function<void()>& work);

  ReplenishmentOrder doc_;
  bool refreshing_ = false;
  bool numberEdited_ = false;
  bool closing_ = false;
};

// Shows the order of the number modally (a database error shown) and returns the number last
// entered in its number box.
QString ShowReplenishmentOrder(QWidget* owner, const QString& number);
// The sales ticket's "补货[&H]": the order of Default.ini [XSD] ID_BHD, whose number is written
// back when the window closes.
void ShowReplenishmentForTicket(QWidget* owner);

}  // namespace frontdesk
}  // namespace till
