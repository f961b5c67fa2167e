#pragma once
// The sales ticket without its form: one ticket at a time, its header (XSD_ZB), goods lines
// (XSD_MX) and settlement lines (XSD_JS) held as row sets that only the save writes, the working
// values the ticket form keeps, the start of a new ticket and the opening of a stored one, the
// header defaults, the customer with the customer's price basis, department, salesperson and sale
// type, and the hot-key actions. Line entry, totals, saving and payment are the parts beside it
// (SalesLineEntry, SalesTotals, SalesSave, SalesPayment); the form TFormXS_XSD_POS shows all of it
// and fills SalesTicketUi with its pickers and dialogs.

#include "core/DataModule.h"
#include "core/db/RowSet.h"
#include "core/keys/GridLayouts.h"
#include "frontdesk/sales/SalesTicketDialogs.h"
#include "frontdesk/sales/SalesTicketUi.h"
#include "frontdesk/sales/TicketKind.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace till::frontdesk {

class SalesLineEntry;
class SalesTotals;
class SalesSave;

// The sale types of the header's LX.
inline constexpr const char16_t* kWholesale = u"批发";
inline constexpr const char16_t* kRetail = u"零售";

class SalesTicket {
 public:
  // The ticket works on the account set in use; `ui` (kept by the caller) answers its questions,
  // `printer` prints it (by default with the print format of the kind, "XSD_POS" for a sale).
  // The return ticket runs on this logic with TicketKind::Return().
  explicit SalesTicket(SalesTicketUi* ui = nullptr, TicketPrinter* printer = nullptr, db::Database& db = mainDb(),
                       const TicketKind& kind = TicketKind::Sale());
  ~SalesTicket();
  SalesTicket(const SalesTicket&) = delete;
  SalesTicket& operator=(const SalesTicket&) = delete;

  // ---- the form's creation (everything that is not a widget), then the first ticket: the given
  // number (CreateForTicket) is opened, an empty one starts a new ticket.
  void Create(const QString& ticketNumber = {});
  // Closing: the remembered keys are written, the display is closed, the print format released.
  void Close();

  // ---- the data
  const TicketKind& kind() const { return kind_; }
  db::Database& database() { return db_; }
  db::RowSet& header() { return header_; }
  db::RowSet& lines() { return lines_; }
  db::RowSet& settlement() { return settlement_; }
  db::RowSet& departments() { return depts_; }
  db::RowSet& staff() { return staff_; }
  const db::Rows& customer() const { return customer_; }  // the customer's BM_WLDW row (or none)
  const db::Rows& paymentMethods() const { return methods_; }
  const db::Rows& promotions() const { return promotions_; }
  const db::Rows& systemOptions() const { return options_; }  // the GG_XTBL row

  SalesLineEntry& entry() { return *entry_; }
  SalesTotals& totals() { return *totals_; }
  SalesSave& saving() { return *save_; }
  SalesTicketUi& ui() { return *ui_; }
  TicketPrinter& printer() { return *printer_; }

  // ---- working values of the open ticket
  QString TicketId;
  bool IsNewTicket = false;
  // A new ticket's drawn number is stored as used already (claimed by a first save, or before
  // the payment program took money under it): the ticket keeps it, and claims nothing more.
  bool NumberClaimed = false;
  QString SaleType;
  QString PriceField = QStringLiteral("LSJ");
  double TicketDiscount = 100;
  QString ChosenDept;
  QString StockDept;
  bool IsMember = false;
  bool DoublePoints = false;
  QString CardNo;
  QStringList VoucherList;  // voucher numbers of the settlement lines (bound one by one when used)
  QString DefaultMethodName;
  bool RecalcOn = true;

  // Default.ini [POS]: automatic numbering, drawer and print after a sale, the add-up flag (read,
  // without effect on the ticket), salesperson chosen by hand.
  struct PosKeys {
    bool DH = true, QX = false, DY = false, LJ = false, BX = false;
  } pos;
  // Rights looked up once when the form is created (true: the operator lacks them).
  struct RightsSeen {
    bool lacksLowPrice = true;      // CanLowPrice
    bool lacksDeleteLine = true;    // POS_DeleteSP
    bool lacksArrears = true;       // POS_AllowArrears
    bool lacksStockQuantity = true; // POS_SEE_KCSL: the goods list hides its stock column
    bool customerReadOnly = true;   // without HY_SG
    bool saleTypeFixed = true;      // without CanUsePFJ
    bool salespersonFixed = true;   // without POS_ChangeYYY
    bool pricesReadOnly = true;     // without SJTZ: YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,DZ
    bool giftFlagsReadOnly = true;  // without SPTZ: ZP,JF
    bool reductionReadOnly = true;  // without JETJ
  } rights;
  // The three check boxes under the grid.
  bool VoiceOn = true;     // "语音报价"
  bool FastSearch = false; // "检索加速"
  bool LastPrice = false;  // "使用当前客户最近一次购买价格"

  // The banner of the title panel and the message memo (GG_XTBL).
  struct Banner {
    QString title, fontName, fontColor, message;
    int fontSize = 0;
  } banner;
  // The five balance boxes: a value shows when `shown`.
  struct BalanceBox {
    double value = 0;
    bool shown = false;
  };
  struct Balances {
    BalanceBox advance, receivable, payable, points, remaining;  // YUSYE, YINSYE, YINFYE, LJJF, SYJF
  } balances;
  // The previous ticket's due, received and change ("前单应收", "前单收款", "前单找零").
  struct Previous {
    double due = 0, received = 0, change = 0;
  } previous;
  // The ID box: its text, whether the cashier may type in it, and whether it changed since the
  // last opening.
  QString IdText;
  bool IdEditable = false;
  // The date box (the business date on a new ticket, the stored date otherwise).
  QDate DateBox;
  // The name of the last goods entered, shown under the grid.
  QString LastGoodsName;

  // The customer display (kind, amount); set by the form that owns the display.
  std::function<void(int kind, double amount)> display;
  void ShowOnCustomerDisplay(int kind, double amount) const;

  // ---- state
  bool isOpen() const { return header_.active() && header_.rowCount() > 0; }
  bool isAudited() const;
  // The header's value (null when no ticket is open).
  QVariant headerValue(const QString& field) const;
  QString headerText(const QString& field) const;
  double headerNumber(const QString& field) const;
  void setHeaderValue(const QString& field, const QVariant& v);

  // ---- ticket life
  // NewTicket: a new ticket under a drawn number (DH), which reads nothing stored under that
  // number (the first save claims it), or an empty editable ID box.
  void NewTicket();
  // NewTicket after a booked document; a failure to start one is shown as `doneText` +
  // "，新单据没有打开！" with its reason, never as a failure of what was booked.
  void StartNextTicket(const QString& doneText);
  // Edit_IDChange: a new text closes header, lines and settlement lines (refused, the box keeping
  // its text, when KeepProgramPayment refuses to leave the ticket).
  void SetIdText(const QString& text);
  // Edit_IDExit: opens the number in the box when it changed since the last opening.
  void LeaveIdBox();
  // Puts a number into the box and opens it (even when it is the number already shown).
  void OpenNumber(const QString& number);
  // Closes the open ticket (what changing the ID box does).
  void CloseTicket();

  // ---- customer, department, salesperson, sale type
  // SQL_ZBDWBMSetText: `typed` when the cashier typed the text into the customer box.
  void SetCustomerText(const QString& text, bool typed);
  // The same customer again, not typed (sale type or last-price box changed).
  void ChooseCustomerAgain();
  void ShowPartnerBalances();
  void ApplyPriceLevel();
  // The customer's row by code with its balances and price level; the header and the lines stay
  // (an opened ticket, the return's reference). False when no partner has the code.
  bool ReadCustomer(const QString& code);
  // The department box's key changed.
  void SetDepartment(const QString& code);
  // The salesperson box's key changed.
  void SetSalesperson(const QString& code);
  // Leaving the salesperson box.
  void LeaveSalesperson();
  void SetSaleType(const QString& type);
  void SetLastPrice(bool on);
  // The customer picker button.
  void ChooseCustomer();

  // An open ticket that is not audited with unsaved header or lines; a new ticket only once
  // something in it changed since it was started.
  bool HasUnsavedChanges() const;
  // Esc, the neighbour tickets, retrieving and closing: true when the shown ticket may be left,
  // after the question "数据还没有保存，您确信要退出吗？" when it has unsaved changes. A payment the
  // payment program took is never dropped (KeepProgramPayment).
  bool MayLeaveTicket();
  // Before the shown ticket is left in any way: when a payment the payment program took is on it
  // and not stored with it as it stands, the ticket is held first (saved with its checks), and the
  // cashier is told where to find it. When that save fails and the database does not hold the
  // payment with the ticket, false after a message naming the payment, and the ticket stays.
  bool KeepProgramPayment();
  // "消费[&X]": true when the consumption record of the customer may be shown (right
  // POS_SEE_XFJL, an open ticket with a customer; the refusals are shown).
  bool CanShowConsumption();

  // ---- hot keys: runs an action of the table (false when it is not available now)
  bool RunAction(int xh);

  // Shows the rights refusal of `code` when the operator lacks it.
  bool LacksRightShown(const QString& code);

  // A cashier's edit of the open sale. While the payment program's payment is on the ticket, an
  // edit that brings the amount due below what it took is undone (the ticket can always be
  // finished): false after the refusal. The row sets' edits and the form's actions run in it.
  bool CoverKeptPayment(const std::function<void()>& edit);

 private:
  // After the price sign-off: the ticket as stored now (a failure leaves it held, to be retrieved).
  void readSignedOffTicket();
  struct Held;
  void readPosKeys();
  void readRights();
  void readBanner();
  void openLists();
  void openTicket(bool readStored = true);  // step list B; a drawn number reads nothing stored
  void appendNewHeader();
  // The department a new ticket starts in when none was chosen in this form.
  QString startingDept() const;
  // The salesperson a ticket takes by itself (none while one must be chosen).
  void setDefaultSalesperson();
  // The department's stock department and staff list; a new ticket of the department the lists
  // were last read for on this connection keeps them (`keep`).
  void openDeptLists(const QString& code, bool keep = false);
  void chooseCustomer(const QString& code, bool typed);
  void takeCustomerRow(const db::Rows& rows, int row);
  void applyAuditState();
  // The header's and the lines' values, row by row.
  QVariantList ticketValues() const;
  // What the stored settlement lines of the ticket hold of the payment program's payments.
  double storedProgramPayments() const;

  db::Database& db_;
  const TicketKind& kind_;
  SalesTicketUi defaultUi_;
  SalesTicketPrinter defaultPrinter_;
  SalesTicketUi* ui_;
  TicketPrinter* printer_;
  db::RowSet header_, lines_, settlement_, depts_, staff_;
  db::Rows customer_, methods_, promotions_, options_;
  bool idChanged_ = false;
  bool newHeader_ = false;  // appendNewHeader is filling a new ticket's header
  QString listsDept_;       // the department StockDept and staff_ were read for, on listsOpening_
  quint64 listsOpening_ = 0;
  QString keptToldFor_;     // the ticket whose stored program payment the cashier was told of
  int coverDepth_ = 0;
  QVariantList startValues_;  // a new ticket's values as it was started
  DisplayDecimals decimals_;  // of the header's amounts (GG_TB_XS)
  std::unique_ptr<SalesLineEntry> entry_;
  std::unique_ptr<SalesTotals> totals_;
  std::unique_ptr<SalesSave> save_;
};

// An amount of the previous-ticket boxes: width 12, 2 decimals, empty when 0.
QString FormatPreviousAmount(double v);

}  // namespace till::frontdesk
