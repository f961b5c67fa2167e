#pragma once
// "前台销售" (TFormXS_XSD_POS): the sales ticket on the screen. The ticket's logic
// (frontdesk/sales/SalesTicket.h and its parts) decides; this form shows its header, lines and totals,
// hands typed text and button presses to it, forwards the hot keys of "XSD_POS" to
// SalesTicket::RunAction and answers the logic's questions with the pickers, the serial picker,
// the payment dialog and the price sign-off. Refresh() shows the ticket again after every step.

#include "core/keys/DocumentKeys.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/sales/SalesTicket.h"
#include "frontdesk/sales/SalesTicketDialogs.h"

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

class TFormXS_XSD_POS : public TDocumentForm {
  Q_OBJECT
 public:
  // The main menu's form: a new ticket. Throws db::DbError when the form's lists cannot be read.
  explicit TFormXS_XSD_POS(QWidget* owner = nullptr);
  // CreateForTicket: shows the given ticket.
  static TFormXS_XSD_POS* CreateForTicket(QWidget* owner, const QString& ticketId);
  ~TFormXS_XSD_POS() override;

  SalesTicket& ticket() { return *ticket_; }

  // ---- the boxes (names as the shop's form has them)
  QLabel* Label_Title = nullptr;
  QLabel* Label_Info = nullptr;  // "信息："
  QPlainTextEdit* Memo_MSG = nullptr;
  QWidget* toolBar = nullptr;  // 表栏, 热键, 消费, 补货, 拆零
  QLineEdit* Edit_ID = nullptr;
  QLineEdit* Edit_RQ = nullptr;
  QComboBox* Combo_LX = nullptr;
  QLineEdit* Edit_DWBM = nullptr;  // typed text goes through the ticket's customer handler
  QPushButton* btChooseCustomer = nullptr;
  QLineEdit* Edit_DWMC = nullptr;
  QLineEdit* Edit_YUSYE = nullptr;   // "预收余额"
  QLineEdit* Edit_YINSYE = nullptr;  // "应收余额"
  QLineEdit* Edit_YINFYE = nullptr;  // "应付余额"
  QLineEdit* Edit_LJJF = nullptr;    // "累计积分"
  QLineEdit* Edit_SYJF = nullptr;    // "剩余积分"
  ui::LookupCombo* Combo_BM = nullptr;
  ui::FieldEdit* Edit_BZ = nullptr;
  ui::DataGrid* grid = nullptr;
  ui::FieldEdit* Edit_YJS = nullptr;
  QLineEdit* Edit_TJE = nullptr;   // and through its number entry for the reduction
  ui::FieldEdit* Edit_ZHJ = nullptr;
  QLineEdit* Edit_PrevDue = nullptr;       // "前单应收"
  QLineEdit* Edit_PrevReceived = nullptr;  // "前单收款"
  QLineEdit* Edit_PrevChange = nullptr;    // "前单找零"
  QLineEdit* Edit_Codebar = nullptr;       // "商品条码："
  ui::LookupCombo* Combo_JBR = nullptr;
  QLabel* Label_SPMC = nullptr;
  QCheckBox* CheckBox_Sound = nullptr;      // "语音报价"
  QCheckBox* CheckBox_SearchFast = nullptr; // "检索加速"
  QCheckBox* CheckBox_LastPrice = nullptr;  // "使用当前客户最近一次购买价格"
  QPushButton* btHold = nullptr;
  QPushButton* btRetrieve = nullptr;
  QPushButton* btFinalize = nullptr;
  QPushButton* btPrint = nullptr;
  QPushButton* btSettle = nullptr;
  QPushButton* btExit = nullptr;
  QPushButton* btColumns = nullptr;
  QPushButton* btHotKeys = nullptr;
  QPushButton* btConsumption = nullptr;
  QPushButton* btReplenish = nullptr;
  QPushButton* btSplit = nullptr;

  // ---- the document key contract
  bool documentOpen() const override { return ticket_->isOpen(); }
  bool documentAudited() const override { return ticket_->isAudited(); }
  void runHotKey(int xh) override;
  bool formKeyPress(QKeyEvent* e) override;

  // Shows the ticket as the logic holds it.
  void Refresh();
  // Runs a step of the logic (a database error is shown), then shows the ticket again.
  void step(const std::function<void()>& work);

  void done(int r) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Ui;
  TFormXS_XSD_POS(QWidget* owner, const QString& ticketId);
  void build();
  // Narrow screens leave the messages out, wide ones grow the form; maximised from 1024 pixels.
  void fitToScreen(QWidget* owner);
  void buildGrid();
  void setupGrid();
  void connectBoxes();
  void focusOn(SalesTicketUi::Focus f);
  void applyRights();
  void entryEnter();
  void showConsumption();
  void showReplenishment();
  void scheduleRefresh();
  // A header box left after typing: the text goes to the field's handler once.
  void commitTyped(QLineEdit* box, const QString& field);

  std::unique_ptr<Ui> ui_;
  TicketPrinter* printer_ = nullptr;
  std::unique_ptr<SalesTicket> ticket_;
  CustomerDisplay display_;
  bool refreshing_ = false;
  bool closing_ = false;
  bool refreshPending_ = false;
  int shownAudit_ = -1;  // the audit state the boxes were last set for (-1: none yet)
  double scale_ = 1.0;   // how much the form grew for a wide screen
  bool narrow_ = false;  // on a screen narrower than 1024 pixels
};

// The main menu's "前台销售" and the cashier's document report: the form shown modally.
void ShowSalesTicket(QWidget* owner);
void ShowSalesTicketNumber(QWidget* owner, const QString& ticketId);

}  // namespace frontdesk
}  // namespace till
