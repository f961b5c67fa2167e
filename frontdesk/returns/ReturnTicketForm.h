#pragma once
// "前台退货": the return ticket's window over its logic (frontdesk/returns/ReturnTicket.h). The window
// shows the return, passes what the cashier types on to the logic and answers its questions with
// the shared dialogs, the serial list, the settlement dialog and the reference picker. The hot
// keys are those of the document key contract for the range "XTD_POS".
// The window's class TFormXS_THD_POS keeps the form's code, the name the back office knows it by.

#include "core/keys/DocumentKeys.h"
#include "frontdesk/returns/ReturnTicket.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {
namespace ui {
class DataGrid;
class FieldEdit;
class LookupCombo;
}  // namespace ui

namespace frontdesk {

class TFormXS_THD_POS : public TDocumentForm {
  Q_OBJECT
 public:
  // A new return (the main menu), or the given number; throws db::DbError when the form's lists
  // cannot be read.
  explicit TFormXS_THD_POS(QWidget* owner = nullptr, const QString& number = {});
  ~TFormXS_THD_POS() override;
  // The cashier's document report: the given return, opened at once.
  static TFormXS_THD_POS* CreateForTicket(QWidget* owner, const QString& number);

  ReturnTicket& logic() { return *ret_; }
  SalesTicket& ticket() { return ret_->ticket(); }

  QLabel* Label_Title = nullptr;  // the banner of GG_XTBL
  QLabel* Label_Info = nullptr;   // "信息："
  QPlainTextEdit* Memo_MSG = nullptr;
  QLineEdit* Edit_ID = nullptr;
  QLabel* Label_RQ = nullptr;
  QComboBox* Combo_LX = nullptr;
  QLineEdit* Edit_DWBM = nullptr;
  QLabel* Label_DWMC = nullptr;
  QPushButton* btChoosePartner = nullptr;
  ui::LookupCombo* Combo_BM = nullptr;
  QLineEdit* Edit_BZ = nullptr;
  QLabel* Label_YUSYE = nullptr;  // "预收余额"
  QLabel* Label_YINSYE = nullptr; // "应收余额"
  QLabel* Label_YINFYE = nullptr; // "应付余额"
  QLabel* Caption_YUSYE = nullptr;  // the captions, shown with their balances only
  QLabel* Caption_YINSYE = nullptr;
  QLabel* Caption_YINFYE = nullptr;
  ui::DataGrid* grid = nullptr;
  QLineEdit* Edit_Codebar = nullptr;  // "商品条码："
  ui::LookupCombo* Combo_JBR = nullptr;  // "营业员："
  QLabel* Label_ZHJ = nullptr;    // "总   计："
  ui::FieldEdit* Edit_TJE = nullptr;  // "调   减："
  QLabel* Label_YJS = nullptr;    // "应   付："
  QPushButton* btOK = nullptr;    // "审核通过(&T)"
  QPushButton* btJS = nullptr;    // "结算(&J)"
  QPushButton* btPrint = nullptr; // "打印(&P)"
  QPushButton* btExit = nullptr;  // "退出[&E]"
  QCheckBox* Check_PrintDJ = nullptr;  // "审核通过后打印单据"
  QPushButton* tbBL = nullptr;    // "表栏[&B]"
  QPushButton* tbHotKey = nullptr;// "热键[&H]"
  QPushButton* tbXF = nullptr;    // "消费[&X]"
  QPushButton* tbCK = nullptr;    // "参考[&K]"

  // The document key contract.
  bool documentOpen() const override;
  bool documentAudited() const override;
  void runHotKey(int xh) override;
  bool formKeyPress(QKeyEvent* e) override;

  // Shows the return in the boxes.
  void refresh();
  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Dialogs;
  void buildWidgets();
  void showBanner();
  void connectWidgets();
  void focusOn(SalesTicketUi::Focus f);
  void commitBoxes();
  void btOKClick();
  void Edit_CodebarEnter();
  // A database action of the cashier; an error is shown and the return stays as it was.
  void guarded(const std::function<void()>& work);

  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<ReturnTicket> ret_;
  bool refreshing_ = false;
  bool closing_ = false;
};

// The main menu's "2.前台退货": a new return, modal.
void ShowReturnTicket(QWidget* owner);
// The cashier's document report: the return of that number, modal.
void ShowReturnTicketFor(QWidget* owner, const QString& number);

}  // namespace frontdesk
}  // namespace till
