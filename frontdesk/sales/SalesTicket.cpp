#include "frontdesk/sales/SalesTicket.h"

#include "core/AppState.h"
#include "core/SmallServices.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/devices/CashDrawer.h"
#include "core/keys/DocumentKeys.h"
#include "core/lists/Lists.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesLookups.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/sales/SalesTotals.h"

#include <QMutex>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

const QString kPosSection = u"POS"_s;

// The customer a sale starts with: the partner `preferred` names when it is in use, else the
// walk-in customer, the first ordinary customer (DWLX 4) by code. The walk-in customer is looked
// for once per connection and read by its code afterwards (again when it is gone or no longer an
// ordinary customer), in the same statement as the preferred one.
db::Rows defaultCustomer(db::Database& db, const QString& preferred) {
  static QMutex guard;
  static QHash<quint64, QString> found;  // the connection's opening → the walk-in customer's code
  QString code;
  {
    const QMutexLocker lock(&guard);
    code = found.value(db.openingId());
  }
  const auto first = [](const db::Rows& rows) { return db::Rows(rows.columns(), {rows.data().front()}); };
  if (!code.isEmpty()) {
    const db::Rows rows =
        preferred.isEmpty()
            ? db.query(u"select * from BM_WLDW where BM=? and DWLX=4"_s, {code})
            : db.query(u"select * from BM_WLDW where (BM=? and QY_FLAG=?) or (BM=? and DWLX=4) "
                       "order by case when BM=? then 0 else 1 end"_s,
                       {preferred, u"T"_s, code, preferred});
    if (!rows.empty()) return first(rows);
  }
  if (!preferred.isEmpty()) {
    const db::SqlCondition lookup = CustomerLookup(db, preferred, false);
    const db::Rows rows = db.query(lookup.sql, lookup.args);
    if (!rows.empty()) return rows;
  }
  db::Rows rows = db.query(u"select * from BM_WLDW where DWLX=4 order by BM"_s + db.dialect().limit(1));
  if (!rows.empty()) {
    const QMutexLocker lock(&guard);
    found.insert(db.openingId(), rows.text(0, u"BM"_s));
  }
  return rows;
}

}  // namespace

db::SqlCondition CustomerLookup(db::Database& db, const QString& text, bool typed) {
  if (!typed) return {u"select * from BM_WLDW where (BM=?\n) and QY_FLAG=?"_s, {text, u"T"_s}};
  const db::SqlCondition part = db::substringTest(db, u"BM_WLDW"_s, QString(), {u"JP"_s, u"DH"_s, u"SJ"_s}, db::ContainsPattern(text));
  QVariantList args{text};
  args << part.args << u"T"_s;
  return {u"select * from BM_WLDW where (BM=?\nor ("_s + part.sql + u")\n) and QY_FLAG=? order by BM"_s, args};
}

QString FormatPreviousAmount(double v) { return FormatAmount(12, 2, false, v); }

SalesTicket::SalesTicket(SalesTicketUi* ui, TicketPrinter* printer, db::Database& db, const TicketKind& kind)
    : db_(db),
      kind_(kind),
      ui_(ui ? ui : &defaultUi_),
      printer_(printer ? printer : &defaultPrinter_),
      entry_(std::make_unique<SalesLineEntry>(*this)),
      totals_(std::make_unique<SalesTotals>(*this)),
      save_(std::make_unique<SalesSave>(*this)) {
  header_.setTable(kind_.headerTable);
  lines_.setTable(kind_.lineTable);
  settlement_.setTable(kind_.settlementTable);

  // The header's own changes.
  header_.setChangeHook(u"BMBM"_s, [this](db::RowSet& rs, int row, int) {
    {
      db::QuietHooks quiet(rs);
      rs.setValue(row, u"JBRBM"_s, QString());
      rs.setValue(row, u"JBRMC"_s, QString());
    }
    const QString code = rs.text(row, u"BMBM"_s);
    if (!isAudited()) {
      ChosenDept = code;
      if (code.isEmpty()) return;
      const int d = depts_.find(u"BM"_s, code);
      if (d >= 0) {
        db::QuietHooks quiet(rs);
        rs.setValue(row, u"BMMC"_s, depts_.text(d, u"MZ"_s));
      }
    }
    openDeptLists(code, newHeader_);
  });
  header_.setChangeHook(u"JBRBM"_s, [this](db::RowSet& rs, int row, int) {
    const QString code = rs.text(row, u"JBRBM"_s);
    if (code.isEmpty() || isAudited()) return;
    QString name;
    const int s = staff_.active() ? staff_.find(u"BM"_s, code) : -1;
    if (s >= 0) name = staff_.text(s, u"MC"_s);
    else name = db::Rows(db_.query(u"select MC from BM_YG where BM=?"_s, {code})).text(0, u"MC"_s);
    db::QuietHooks quiet(rs);
    rs.setValue(row, u"JBRMC"_s, name);
  });
  const auto due = [this](db::RowSet&, int, int) { totals_->DueChanged(); };
  header_.setChangeHook(u"ZHJ"_s, due);
  header_.setChangeHook(u"TJE"_s, due);
  header_.setChangeHook(u"ZDZK"_s, [this](db::RowSet&, int, int) { totals_->TicketDiscountChanged(); });
  header_.setChangeHook(u"LX"_s, [this](db::RowSet& rs, int row, int) {
    if (isAudited()) return;
    SaleType = rs.text(row, u"LX"_s);
    ChooseCustomerAgain();
  });
  header_.setTextHook(u"DWBM"_s, [this](db::RowSet&, int, int, const QString& text) { SetCustomerText(text, true); });
  header_.setTextHook(u"TJE"_s, [this](db::RowSet& rs, int row, int col, const QString& text) {
    DecimalField f{u"调减"_s, 2, std::nullopt, rs.value(row, col)};
    f.range = rs.numberRange(row, col);
    if (InvalidNumber(f, text, u"调减"_s)) return;
    SetFieldNumber(f, text, u"调减"_s);
    totals_->ReductionTyped();
    rs.setValue(row, col, f.value);
  });

  // The numbers the cashier may type: a reduction of 0 up to the total, a whole-ticket discount
  // as a line's, received and settled amounts never below 0.
  header_.setNumberRange(u"TJE"_s, {NumberSign::NotNegative, std::nullopt, u"总合计"_s, u"ZHJ"_s, u"调减"_s});
  header_.setNumberRange(u"ZDZK"_s, {NumberSign::Positive, kTypedDiscountAtMost, {}, {}, u"整单折扣"_s});
  settlement_.setNumberRange(u"SK"_s, {NumberSign::NotNegative, std::nullopt, {}, {}, u"收款"_s});
  settlement_.setNumberRange(u"JSJE"_s, {NumberSign::NotNegative, std::nullopt, {}, {}, kind_.settledLabel});
  if (kind_.sale) {
    const auto cover = [this](const std::function<void()>& edit) { return CoverKeptPayment(edit); };
    header_.setEditScope(cover);
    lines_.setEditScope(cover);
  }
}

// ---------------------------------------------------------------- a payment the program took

struct SalesTicket::Held {
  db::RowSet::Snapshot header, lines;
  double ticketDiscount;
  QString priceField, cardNo, saleType, chosenDept, stockDept, lastGoodsName;
  bool isMember, doublePoints;
  Balances balances;
  db::Rows customer;
};

bool SalesTicket::CoverKeptPayment(const std::function<void()>& edit) {
  QString method;
  const double kept = coverDepth_ == 0 && kind_.sale && isOpen() && !isAudited() ? KeptPayments(settlement_, &method) : 0;
  if (kept <= 0) {
    edit();
    return true;
  }
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(coverDepth_);
  const QString id = TicketId;
  const double before = headerNumber(u"YJS"_s);
  const Held held{header_.snapshot(), lines_.snapshot(), TicketDiscount, PriceField, CardNo, SaleType, ChosenDept,
                  StockDept, LastGoodsName, IsMember, DoublePoints, balances, customer_};
  edit();
  // Another ticket now, or an amount due that still covers the payment (or did not go down).
  const double after = headerNumber(u"YJS"_s);
  if (!isOpen() || isAudited() || TicketId != id || RoundMoney(QString(), after - kept) >= 0 ||
      RoundMoney(QString(), after - before) >= 0)
    return true;
  header_.restore(held.header);
  lines_.restore(held.lines);
  TicketDiscount = held.ticketDiscount;
  PriceField = held.priceField;
  CardNo = held.cardNo;
  SaleType = held.saleType;
  ChosenDept = held.chosenDept;
  StockDept = held.stockDept;
  LastGoodsName = held.lastGoodsName;
  IsMember = held.isMember;
  DoublePoints = held.doublePoints;
  balances = held.balances;
  customer_ = held.customer;
  totals_->ReductionReadBack();
  {
    // The figures of the lines as held; the header holds them already.
    db::QuietHooks quiet(header_);
    totals_->RecalcTotals(false);
  }
  // The customer saw the refused figures: the display shows the ticket's own again.
  ShowOnCustomerDisplay(kDisplayTotal, headerNumber(u"YJS"_s));
  ui::warning(KeptPaymentRefusal(method, kept), u"提示："_s, ui_->window());
  return false;
}

SalesTicket::~SalesTicket() = default;

// ---------------------------------------------------------------- creation and closing

void SalesTicket::readBanner() {
  banner = Banner{};
  try {
    const db::Rows r = db_.query(u"select * from GG_XTBL"_s + db_.dialect().limit(1));
    options_ = r;
    if (r.empty()) return;
    const QString word = r.hasColumn(u"Adv_Word"_s) ? r.text(0, u"Adv_Word"_s) : QString();
    banner.title = u" - "_s + (word.isEmpty() ? app().login.CompanyFullName : word);
    if (r.hasColumn(u"Adv_FontName"_s)) banner.fontName = r.text(0, u"Adv_FontName"_s);
    if (r.hasColumn(u"Adv_FontSize"_s)) banner.fontSize = int(r.integer(0, u"Adv_FontSize"_s));
    if (r.hasColumn(u"Adv_FontColor"_s)) banner.fontColor = r.text(0, u"Adv_FontColor"_s);
    if (r.hasColumn(u"MSG"_s)) banner.message = r.text(0, u"MSG"_s);
  } catch (const db::DbError&) {
    banner = Banner{};
  }
}

void SalesTicket::readRights() {
  rights.lacksStockQuantity = LacksRight(nullptr, u"POS_SEE_KCSL"_s);
  rights.customerReadOnly = LacksRight(nullptr, u"HY_SG"_s);
  rights.saleTypeFixed = LacksRight(nullptr, u"CanUsePFJ"_s);
  const IniFile* ini = app().DefaultIni.get();
  if (rights.saleTypeFixed)
    SaleType = QString::fromUtf16(kRetail);
  else
    SaleType = ini ? ini->readString(kind_.formKey, u"LX"_s, QString::fromUtf16(kRetail)) : QString::fromUtf16(kRetail);
  PriceField = u"LSJ"_s;
  rights.lacksLowPrice = LacksRight(nullptr, u"CanLowPrice"_s);
  rights.lacksDeleteLine = LacksRight(nullptr, u"POS_DeleteSP"_s);
  rights.lacksArrears = LacksRight(nullptr, u"POS_AllowArrears"_s);
  rights.salespersonFixed = LacksRight(nullptr, u"POS_ChangeYYY"_s);
  rights.pricesReadOnly = LacksRight(nullptr, u"SJTZ"_s);
  rights.giftFlagsReadOnly = LacksRight(nullptr, u"SPTZ"_s);
  rights.reductionReadOnly = LacksRight(nullptr, u"JETJ"_s);
  if (!kind_.sale) {
    // The return knows no salesperson right, and SJTZ covers its gift and points flags too.
    rights.salespersonFixed = false;
    rights.giftFlagsReadOnly = rights.pricesReadOnly;
  }
}

void SalesTicket::readPosKeys() {
  const IniFile* ini = app().DefaultIni.get();
  if (!ini) return;
  pos.DH = ini->readBool(kPosSection, u"DH"_s, true);
  pos.QX = ini->readBool(kPosSection, u"QX"_s, false);
  pos.DY = ini->readBool(kPosSection, u"DY"_s, false);
  pos.LJ = ini->readBool(kPosSection, u"LJ"_s, false);
  pos.BX = ini->readBool(kPosSection, u"BX"_s, false);
  if (!kind_.sale) {
    VoiceOn = false;
    return;
  }
  VoiceOn = ini->readBool(kind_.formKey, u"Sound"_s, true);
  FastSearch = ini->readBool(kind_.formKey, u"SearchFast"_s, false);
}

void SalesTicket::openLists() {
  OpenDeptList(depts_, false, true, false);
  methods_ = db_.query(u"select * from BM_JSFS where QY_FLAG=? order by BM"_s, {u"T"_s});
  DefaultMethodName.clear();
  for (int i = 0; i < methods_.size(); ++i)
    if (methods_.text(i, u"BM"_s) == app().settings.JSFS) DefaultMethodName = methods_.text(i, u"MC"_s);
  if (!kind_.sale) return;
  // The promotions in force today, first and last day counting whole.
  const db::Dialect& d = db_.dialect();
  promotions_ = db_.query(u"select * from BM_ZPCX where "_s + d.now() + u" between QSSJ and "_s +
                              d.addDays(u"JZSJ"_s, u"1"_s) + u" and QY_FLAG=?"_s,
                          {u"T"_s});
}

void SalesTicket::Create(const QString& ticketNumber) {
  readBanner();
  RecalcOn = true;
  readRights();
  readPosKeys();
  SetCommandTimeouts(db_);
  printer_->loadPrintFormat(*this);
  entry_->InstallHooks();
  openLists();
  decimals_ = DisplayDecimals::load();
  if (!ticketNumber.isEmpty()) {
    IdText = ticketNumber;
    idChanged_ = true;
    LeaveIdBox();
  } else {
    NewTicket();
  }
}

void SalesTicket::Close() {
  if (IniFile* ini = app().DefaultIni.get()) {
    ini->writeString(kind_.formKey, u"LX"_s, SaleType);
    if (kind_.sale) {
      ini->writeBool(kind_.formKey, u"Sound"_s, VoiceOn);
      ini->writeBool(kind_.formKey, u"SearchFast"_s, FastSearch);
    }
  }
  printer_->release();
  CloseTicket();
}

// ---------------------------------------------------------------- state

bool SalesTicket::isAudited() const { return isOpen() && header_.text(0, u"SH"_s) == u"T"; }

QVariant SalesTicket::headerValue(const QString& field) const { return isOpen() ? header_.value(0, field) : QVariant(); }
QString SalesTicket::headerText(const QString& field) const { return isOpen() ? header_.text(0, field) : QString(); }
double SalesTicket::headerNumber(const QString& field) const { return isOpen() ? header_.number(0, field) : 0; }
void SalesTicket::setHeaderValue(const QString& field, const QVariant& v) {
  if (isOpen()) header_.setValue(0, field, v);
}

void SalesTicket::ShowOnCustomerDisplay(int kind, double amount) const {
  if (display) display(kind, amount);
}

bool SalesTicket::LacksRightShown(const QString& code) { return LacksRight(ui_->window(), code); }

// ---------------------------------------------------------------- ticket life

void SalesTicket::CloseTicket() {
  header_.close();
  lines_.close();
  settlement_.close();
  customer_ = db::Rows();
  balances = Balances{};
  totals_->clearFooter();
}

void SalesTicket::SetIdText(const QString& text) {
  if (text != IdText && !KeepProgramPayment()) return;
  IdText = text;
  CloseTicket();
  idChanged_ = true;
}

void SalesTicket::LeaveIdBox() {
  if (!idChanged_) return;
  idChanged_ = false;
  openTicket();
}

void SalesTicket::OpenNumber(const QString& number) {
  SetIdText(number);
  LeaveIdBox();
}

void SalesTicket::NewTicket() {
  if (pos.DH) {
    QString number;
    NewDocumentNumber(kind_.numberKind, number, db_);
    IdEditable = false;
    // The drawn number is only a proposal, which the first save claims: another till may save
    // under it meanwhile, so nothing stored under it is read.
    SetIdText(number);
    idChanged_ = false;
    openTicket(false);
    ui_->focus(SalesTicketUi::Focus::EntryBox);
  } else {
    SetIdText(QString());
    idChanged_ = false;
    IdEditable = true;
    ui_->focus(SalesTicketUi::Focus::IdBox);
  }
}

void SalesTicket::StartNextTicket(const QString& doneText) {
  try {
    NewTicket();
  } catch (const db::DbError& e) {
    // What was booked stays booked and shown; only the next ticket did not open.
    MsgBoxReason(ui_->window(), doneText + u"，新单据没有打开！"_s, e.text());
  }
}

void SalesTicket::openTicket(bool readStored) {
  TicketId = IdText;
  NumberClaimed = false;
  keptToldFor_.clear();
  if (TicketId.isEmpty()) return;
  if (LacksDocRight(kind_.formKey, u"See"_s)) return;
  if (readStored)
    header_.open(db_, u"select * from "_s + kind_.headerTable + u" where ID=?"_s, {TicketId});
  else
    header_.openEmpty(db_);
  ApplyDecimals(header_, decimals_);
  const bool found = header_.rowCount() > 0;
  if (found && header_.text(0, u"ZDR"_s) != app().login.StaffName && LacksRightShown(u"SEE_ALL_DJ"_s)) {
    SetIdText(QString());
    idChanged_ = false;
    return;
  }
  if (!found && LacksDocRight(kind_.formKey, u"Add"_s)) {
    SetIdText(QString());
    idChanged_ = false;
    return;
  }
  // A new ticket's lines are its own only: rows stored under its number without a header are
  // not taken into it.
  if (found) {
    lines_.open(db_, u"select * from "_s + kind_.lineTable + u" where ID=? order by XH"_s, {TicketId});
    settlement_.open(db_, u"select * from "_s + kind_.settlementTable + u" where ID=? order by XH"_s, {TicketId});
  } else {
    lines_.openEmpty(db_);
    settlement_.openEmpty(db_);
  }
  totals_->clearFooter();
  if (!found) {
    IsNewTicket = true;
    DateBox = app().BusinessDate;
    TicketDiscount = 100;
    appendNewHeader();
    totals_->ReductionReadBack();
    entry_->AppendLine();
    startValues_ = ticketValues();
    ui_->focus(SalesTicketUi::Focus::GridGoodsCode);
    return;
  }
  IsNewTicket = false;
  DateBox = header_.dateTime(0, u"RQ"_s).date();
  TicketDiscount = header_.number(0, u"ZDZK"_s);
  // The department box shows the stored department: its stock department and staff list.
  {
    const QString code = header_.text(0, u"BMBM"_s);
    if (!isAudited()) ChosenDept = code;
    openDeptLists(code);
  }
  ReadCustomer(header_.text(0, u"DWBM"_s));
  totals_->ReductionReadBack();
  if (lines_.rowCount() > 0) totals_->RecalcTotals(false);
}

void SalesTicket::appendNewHeader() {
  const LoginState& login = app().login;
  const int r = header_.appendRow();
  {
    db::QuietHooks quiet(header_);
    header_.setValue(r, u"ID"_s, TicketId);
    header_.setValue(r, u"ZDR"_s, login.StaffName);
    header_.setValue(r, u"ZDZK"_s, 100);
    header_.setValue(r, u"TJE"_s, 0);  // the reduction box shows "0.00" from the start
    header_.setValue(r, u"JSFSBM"_s, app().settings.JSFS);
    header_.setValue(r, u"JSFSMC"_s, DefaultMethodName);
    header_.setValue(r, u"JQH"_s, app().HostName);
    header_.setValue(r, u"ZY"_s, QString());
    header_.setValue(r, u"BZ"_s, QString());
    header_.setValue(r, u"LX"_s, SaleType);
    header_.setValue(r, u"SH"_s, u"F"_s);
  }
  // The department's hook empties the salesperson and opens the department's staff (kept when the
  // last ticket was of the same department).
  {
    const QScopedValueRollback<bool> filling(newHeader_, true);
    header_.setValue(r, u"BMBM"_s, ChosenDept.isEmpty() ? startingDept() : ChosenDept);
  }
  setDefaultSalesperson();
  // No default customer counts as a code that matches none: the first ordinary customer.
  chooseCustomer(app().settings.DefaultCustomerCode, false);
}

QString SalesTicket::startingDept() const {
  // The administrator has no department of his own and is given the first of the list, which
  // may be one that keeps no goods (a head office): his tickets then start in the first
  // department of the list whose stock holds goods, so that he sells as a shop does.
  const LoginState& login = app().login;
  if (login.LoginName.toLower() != u"admin") return login.DeptCode;
  const auto holdsGoods = [this](const QString& dept) {
    QString stock = dept;
    GetStockDeptCode(stock, nullptr, 0, db_);
    return !db::Rows(db_.query(u"select SPBM from KC_KCDTB where BMBM=? and KCSL>0"_s + db_.dialect().limit(1), {stock}))
                .empty();
  };
  if (login.DeptCode.isEmpty() || holdsGoods(login.DeptCode)) return login.DeptCode;
  for (int r = 0; r < depts_.rowCount(); ++r)
    if (const QString code = depts_.text(r, u"BM"_s); holdsGoods(code)) return code;
  return login.DeptCode;
}

void SalesTicket::setDefaultSalesperson() {
  if (pos.BX || header_.rowCount() == 0) return;
  const LoginState& login = app().login;
  QString code = login.StaffCode;
  if (login.LoginName.toLower() == u"admin" && staff_.active() && staff_.rowCount() > 0)
    code = staff_.text(std::max(0, staff_.currentRow()), u"BM"_s);
  header_.setValue(0, u"JBRBM"_s, code);
}

void SalesTicket::openDeptLists(const QString& code, bool keep) {
  if (keep && code == listsDept_ && listsOpening_ == db_.openingId() && staff_.active()) {
    staff_.setCurrentRow(staff_.rowCount() > 0 ? 0 : -1);  // as a list read afresh
    return;
  }
  listsDept_.clear();
  QString stock = code;
  GetStockDeptCode(stock, nullptr, 0, db_);
  StockDept = stock;
  OpenStaffList(staff_, code, false);
  listsDept_ = code;
  listsOpening_ = db_.openingId();
}

// ---------------------------------------------------------------- customer

void SalesTicket::SetCustomerText(const QString& text, bool typed) {
  if (text.isEmpty()) return;
  chooseCustomer(text, typed);
}

void SalesTicket::chooseCustomer(const QString& code, bool typed) {
  if (!isOpen()) return;
  CardNo.clear();
  db::Rows rows;
  // A sale's customer set by the program falls back to the walk-in customer.
  const bool orWalkIn = kind_.sale && !typed;
  if (orWalkIn) {
    rows = defaultCustomer(db_, code);
  } else if (!code.isEmpty()) {
    const db::SqlCondition lookup = CustomerLookup(db_, code, typed);
    const db::Rows found = db_.query(lookup.sql, lookup.args);
    if (found.size() == 1) {
      rows = found;  // the one partner found, as stored
    } else if (found.size() >= 2) {
      db::RowSet partners;
      partners.setTable(u"BM_WLDW"_s);
      partners.load(found);
      partners.setCurrentRow(0);
      if (!ui_->choosePartnerRow(partners) && typed) ui_->focus(SalesTicketUi::Focus::Customer);
      // The partner at the list's cursor, as stored.
      if (partners.currentRow() >= 0)
        rows = db_.query(u"select * from BM_WLDW where BM=?"_s, {partners.text(partners.currentRow(), u"BM"_s)});
    }
  }
  const int row = 0;
  if (rows.empty()) {
    if (typed) {
      ui::warning(u"无符合条件的客户！"_s, u"提示："_s, ui_->window());
      ui_->focus(SalesTicketUi::Focus::Customer);
    } else if (!kind_.sale) {
      // The return replaces no missing customer: a set from the program changes nothing.
      return;
    } else {
      // The walk-in customer, written at once; a failure ends the choice without a message.
      if (!db_.tryExec(u"insert into BM_WLDW (BM,MC,JP,DWLX,QY_FLAG) values (?,?,?,?,?)"_s,
                       {u"40001"_s, u"零散客户"_s, u"LSKH"_s, 4, u"T"_s}))
        return;
      rows = defaultCustomer(db_, QString());
      if (rows.empty()) return;
    }
  }
  // Suppliers, dealers and members are looked up for overdue receivables first.
  if (kind_.sale && !rows.empty() && OverdueCheckApplies(int(rows.integer(row, u"DWLX"_s))) &&
      !ui_->overdueAllowsSale(rows.text(row, u"BM"_s), rows.text(row, u"MC"_s)))
    return;
  takeCustomerRow(rows, row);
}

void SalesTicket::takeCustomerRow(const db::Rows& rows, int row) {
  if (rows.empty()) {
    customer_ = db::Rows(rows.columns(), {});
  } else {
    customer_ = db::Rows(rows.columns(), {rows.data().at(size_t(row))});
  }
  const bool has = !customer_.empty();
  {
    db::QuietHooks quiet(header_);
    header_.setValue(0, u"DWBM"_s, has ? customer_.text(0, u"BM"_s) : QString());
    header_.setValue(0, u"DWMC"_s, has ? customer_.text(0, u"MC"_s) : QString());
    // The sale takes the customer's credit term; a return is due in one day.
    const qint64 term = kind_.sale ? (has ? customer_.integer(0, u"XYTS"_s) : 0) : 1;
    header_.setValue(0, kind_.termColumn, term);
  }
  ShowPartnerBalances();
  ApplyPriceLevel();
  if (lines_.rowCount() > 0) entry_->RepriceAll();
}

bool SalesTicket::ReadCustomer(const QString& code) {
  customer_ = db_.query(u"select * from BM_WLDW where BM=?"_s, {code});
  ShowPartnerBalances();
  ApplyPriceLevel();
  return !customer_.empty();
}

void SalesTicket::ChooseCustomerAgain() { SetCustomerText(headerText(u"DWBM"_s), false); }

void SalesTicket::ChooseCustomer() {
  if (!isOpen() || isAudited()) return;
  QString code, name;
  if (ui_->choosePartner(code, name)) SetCustomerText(code, false);
}

void SalesTicket::ShowPartnerBalances() {
  balances = Balances{};
  const bool has = !customer_.empty();
  const auto number = [&](const char* c) {
    const QString col = QString::fromLatin1(c);
    return has && customer_.hasColumn(col) ? customer_.number(0, col) : 0.0;
  };
  IsMember = has && customer_.integer(0, u"DWLX"_s) == 3;
  DoublePoints = has && customer_.hasColumn(u"SB_FLAG"_s) && customer_.flag(0, u"SB_FLAG"_s);
  const auto show = [](BalanceBox& box, double v) {
    box.value = v;
    box.shown = v != 0;
  };
  show(balances.advance, number("YUSYE"));
  if (kind_.sale && balances.advance.shown && IsMember && isOpen() && !isAudited()) {
    for (int i = 0; i < methods_.size(); ++i)
      if (methods_.integer(i, u"LX"_s) == 2) {
        db::QuietHooks quiet(header_);
        header_.setValue(0, u"JSFSBM"_s, methods_.text(i, u"BM"_s));
        break;
      }
  }
  show(balances.receivable, number("YINSYE"));
  show(balances.payable, number("YINFYE"));
  show(balances.points, number("LJJF"));
  show(balances.remaining, number("SYJF"));
}

void SalesTicket::ApplyPriceLevel() {
  if (IsMember) {
    const double zk = customer_.number(0, u"SYZK"_s);
    TicketDiscount = zk == 0 ? 100 : zk;
    PriceField = PriceLevelToField(customer_.text(0, u"SYJG"_s));
  } else {
    TicketDiscount = 100;
    PriceField = SaleType == QString::fromUtf16(kWholesale) ? u"PFJ"_s : u"LSJ"_s;
  }
  const double store = app().settings.StoreDiscountPercent;
  if (store < 100 && store < TicketDiscount) TicketDiscount = store;
}

// ---------------------------------------------------------------- department, salesperson, sale type

void SalesTicket::SetDepartment(const QString& code) {
  if (!isOpen()) return;
  if (isAudited()) {
    // The box only shows another department's staff on an audited ticket.
    openDeptLists(code);
    return;
  }
  if (code == header_.text(0, u"BMBM"_s)) return;
  header_.setValue(0, u"BMBM"_s, code);
  // The department's staff list is open now: the salesperson the ticket takes by itself there,
  // so that a ticket whose salesperson is not chosen by hand can still be finalized.
  setDefaultSalesperson();
}

void SalesTicket::SetSalesperson(const QString& code) {
  if (!isOpen() || isAudited() || rights.salespersonFixed) return;
  header_.setValue(0, u"JBRBM"_s, code);
}

void SalesTicket::LeaveSalesperson() {
  if (pos.BX) ui_->focus(SalesTicketUi::Focus::FinalizeButton);
}

void SalesTicket::SetSaleType(const QString& type) {
  if (!isOpen() || isAudited() || rights.saleTypeFixed) return;
  header_.setValue(0, u"LX"_s, type);
}

void SalesTicket::SetLastPrice(bool on) {
  LastPrice = on;
  if (isOpen() && !isAudited()) ChooseCustomerAgain();
}

bool SalesTicket::HasUnsavedChanges() const {
  if (!isOpen() || isAudited()) return false;
  if (IsNewTicket) return ticketValues() != startValues_;
  return HasPendingChanges(header_) || HasPendingChanges(lines_);
}

bool SalesTicket::MayLeaveTicket() {
  if (!KeepProgramPayment()) return false;
  return !HasUnsavedChanges() ||
         ui::askYesNo(u"数据还没有保存，您确信要退出吗？"_s, u"提示"_s, false, ui_->window());
}

bool SalesTicket::KeepProgramPayment() {
  if (!kind_.sale || !isOpen() || isAudited()) return true;
  QString method;
  const double kept = KeptPayments(settlement_, &method);
  if (kept <= 0) return true;
  const QString paid = KeptPaymentText(method, kept);
  const bool stored =
      !IsNewTicket && !HasPendingChanges(header_) && !HasPendingChanges(lines_) && !HasPendingChanges(settlement_);
  if (!stored && !save_->SaveTicket(false)) {
    // The payment is in the database with the ticket already (held when it was taken; or another
    // till audited the ticket meanwhile, which no save here can change): leaving drops only this
    // till's later edits, after the unsaved-changes question.
    if (!IsNewTicket && storedProgramPayments() >= kept) return true;
    ui::warning(paid + u"，本单还没有保存，不能离开本单，请先挂单或落单！"_s, u"提示："_s, ui_->window());
    return false;
  }
  // Where the cashier finds the ticket again (once, as it is left).
  if (stored && keptToldFor_ == TicketId) return true;
  keptToldFor_ = TicketId;
  ui::info(paid + u"，本单已经挂单保存，提单后可以继续落单！"_s, u"提示："_s, ui_->window());
  return true;
}

double SalesTicket::storedProgramPayments() const {
  try {
    return RoundMoney(
        QString(), db::toNumber(db_.scalar(u"select sum(SK) from "_s + kind_.settlementTable + u" where ID=? and LX in (5,6)"_s,
                                           {TicketId})));
  } catch (const db::DbError&) {
    return 0;  // what cannot be read is not known to be stored
  }
}

void SalesTicket::readSignedOffTicket() {
  // The sign-off may have changed the stored ticket: header and lines are read again together.
  try {
    const db::Rows h = db_.query(u"select * from "_s + kind_.headerTable + u" where ID=?"_s, {TicketId});
    const db::Rows l = db_.query(u"select * from "_s + kind_.lineTable + u" where ID=? order by XH"_s, {TicketId});
    header_.load(h);
    lines_.load(l);
  } catch (const db::DbError& e) {
    // What the window holds may not be the prices stored any more, and must not be finalized:
    // the ticket is held as it was saved before the sign-off, and is retrieved from there.
    CloseTicket();
    MsgBoxReason(ui_->window(), u"本单没有重新读取！"_s, e.text() + u"，本单已经挂单保存，请提单后继续！"_s);
    StartNextTicket(u"本单已经挂单保存"_s);
    return;
  }
  totals_->RecalcTotals(false);
}

QVariantList SalesTicket::ticketValues() const { return RowSetValues({&header_, &lines_}); }

bool SalesTicket::CanShowConsumption() {
  if (LacksRightShown(u"POS_SEE_XFJL"_s) || !isOpen()) return false;
  if (CheckRequired(ui_->window(), headerValue(u"DWBM"_s), u"客户"_s)) {
    ui_->focus(SalesTicketUi::Focus::Customer);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- hot keys

bool SalesTicket::RunAction(int xh) {
  using Focus = SalesTicketUi::Focus;
  namespace a = action;
  const bool open = isOpen();
  const bool editing = open && !isAudited();
  switch (xh) {
    case a::FocusDocNo: ui_->focus(Focus::IdBox); return true;
    case a::CashDrawer: OpenCashDrawer(); return true;
    case a::PrintFormatSetup:
      ui_->setupPrintFormat();
      printer_->loadPrintFormat(*this);
      return true;
    case a::ScreenLock: ui_->lockScreen(); return true;
    case a::PreviousDocument:
    case a::NextDocument: {
      const QString n =
          GetNeighbourDocNo(kind_.numberKind, TicketId, xh == a::PreviousDocument ? u"prior"_s : u"next"_s);
      if (!n.isEmpty() && MayLeaveTicket()) OpenNumber(n);
      return true;
    }
    default: break;
  }
  if (!editing) return false;
  switch (xh) {
    case a::FocusDept: ui_->focus(Focus::Department); return true;
    case a::FocusCustomer: ui_->focus(Focus::Customer); return true;
    case a::FocusSalesperson: ui_->focus(Focus::Salesperson); return true;
    case a::FocusSaleType: ui_->focus(Focus::SaleType); return true;
    case a::FocusEntryBox: ui_->focus(Focus::EntryBox); return true;
    case a::FocusReduction: ui_->focus(Focus::Reduction); return true;
    case a::FocusRemark: ui_->focus(Focus::Remark); return true;
    case a::FocusLines: ui_->focus(Focus::GridGoodsCode); return true;
    case a::ChoosePartner:
      if (!rights.customerReadOnly) ui_->focus(Focus::Customer);
      ChooseCustomer();
      return true;
    case a::ChooseGoods: ui_->focus(Focus::GridGoodsCode); entry_->ChooseGoods(); return true;
    case a::ChooseColor: ui_->focus(Focus::GridColour); entry_->ChooseColour(); return true;
    case a::ChooseSerial: ui_->focus(Focus::GridSerial); entry_->PickSerialNumbers(); return true;
    case a::MemberCard: {
      QString member, card;
      if (ui_->inputCardNo(member, card)) {
        SetCustomerText(member, false);
        CardNo = card;
      }
      return true;
    }
    case a::WholeDiscount: totals_->AskWholeTicketDiscount(); return true;
    case a::PriceSignOff:
      if (save_->SaveTicket(false)) {
        ui_->signOffPrices(TicketId);
        readSignedOffTicket();
      }
      return true;
    case a::PayExact: save_->Finalize(true); return true;
    case a::Finalize: save_->Finalize(false); return true;
    case a::Hold: save_->Hold(); return true;
    case a::Retrieve: save_->Retrieve(); return true;
    case a::Print: save_->Print(); return true;
    case a::DeleteLine: entry_->DeleteLine(lines_.currentRow()); return true;
    default: return false;
  }
}

}  // namespace till::frontdesk
