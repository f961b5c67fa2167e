/*
 * Shows a modal point-of-sale sales ticket window over a SalesTicket that holds the logic and the
 * row sets. The nested Ui answers the ticket's requests for focus and dialogs. Each cashier action
 * runs through step(), which does the work guarded and then calls Refresh to copy the ticket's
 * state back into the boxes. Row set signals schedule a deferred Refresh, and refreshing_ stops
 * the boxes' change signals from feeding that copy back into the ticket. closing_, set by done()
 * or the destructor, makes late focus and editing signals do nothing.
 */
#include "frontdesk/sales/SalesTicketForm.h"

#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/IniFile.h"
#include "core/ReportDialogs.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/goods/StockByDepartmentForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/LineCalc.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "core/ui/ProgramImages.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/stock/SerialPickerForm.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "members/documents/MemberDocumentForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::FocusBox;
using members::SetBoxLocked;

// A read-only box that takes no focus, used for values the form only shows. Right alignment is for
// numbers.
QLineEdit* shownBox(QWidget* parent, bool rightAligned = false) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  if (rightAligned) e->setAlignment(Qt::AlignRight);
  return e;
}

// No button acts on Enter by default. Unless takesFocus is set, Tab skips the button.
QPushButton* button(QWidget* parent, const QString& text, bool takesFocus = false) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  if (!takesFocus) b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A shown balance has two decimals, so 12.5 becomes "12.50". A hidden balance shows an empty box.
QString balanceText(bool shown, double v) { return shown ? QString::number(v, 'f', 2) : QString(); }

}  // namespace

// ---------------------------------------------------------------- what the logic asks of the form

class TFormXS_XSD_POS::Ui : public SalesTicketDialogs {
 public:
  // The form is passed as owner, so the shared dialogs open over it.
  explicit Ui(TFormXS_XSD_POS& f) : SalesTicketDialogs(&f), f_(f) {}

  void focus(Focus to) override { f_.focusOn(to); }
  // The rows are loaded into a local set, and its SL column is hidden when the rights lack the
  // stock quantity.
  bool chooseGoodsRow(const db::Rows& rows, const QString& priceField, int& row) override {
    db::RowSet goods;
    goods.load(rows);
    if (f_.ticket().rights.lacksStockQuantity) {
      const int sl = goods.fieldIndex(u"SL"_s);
      if (sl >= 0) {
        db::FieldInfo info = goods.field(sl);
        info.visible = false;
        goods.setFieldDisplay(sl, info);
      }
    }
    // A true result from ShowGoodsList, or no current row after it, means no row is chosen.
    if (ShowGoodsList(goods, priceField) || goods.currentRow() < 0) return false;
    row = goods.currentRow();
    return true;
  }
  bool chooseStockGoods(const QString& stockDept, const QString& priceField, QStringList& codes) override {
    // The list carries the inputs (stock department, price field and the fixed "XSD") in and the
    // chosen codes out. Success needs a non-empty list.
    codes = QStringList{stockDept, priceField, u"XSD"_s};
    return ChooseStockGoods(codes) && !codes.isEmpty();
  }
  bool pickSerialNumbers(const db::RowSet& lines, const QString& stockDept, int mode,
                         std::vector<SerialPick>& picks) override {
    return PickSerials(&f_, lines, stockDept, mode, picks);
  }
  bool splitOffLine(SplitOffResult& result) override {
    const auto& open = formLinks().splitOff;
    // The split-off link may be unset, and then nothing opens and the call fails.
    return open && open(&f_, f_.ticket().header(), f_.ticket().lines(), result);
  }
  bool runPayment(SalesPayment& payment) override {
    TFormAssignJE2 dialog(&f_, payment, f_.ticket().header());
    // Only an accepted dialog counts as a completed payment.
    return dialog.exec() == QDialog::Accepted;
  }
  void signOffPrices(const QString& ticketId) override { ShowPriceSignOff(&f_, ticketId); }

 private:
  TFormXS_XSD_POS& f_;
};

// ---------------------------------------------------------------- creation

TFormXS_XSD_POS::TFormXS_XSD_POS(QWidget* owner) : TFormXS_XSD_POS(owner, QString()) {}

TFormXS_XSD_POS* TFormXS_XSD_POS::CreateForTicket(QWidget* owner, const QString& ticketId) {
  return new TFormXS_XSD_POS(owner, ticketId);
}

TFormXS_XSD_POS::TFormXS_XSD_POS(QWidget* owner, const QString& ticketId)
    : TDocumentForm(DocumentForm::SalesTicket, owner), ui_(std::make_unique<Ui>(*this)) {
  setObjectName(u"FormXS_XSD_POS"_s);
  ticket_ = std::make_unique<SalesTicket>(ui_.get());
  // The ticket reaches the customer display only through this callback.
  ticket_->display = [this](int kind, double amount) { display_.ShowOnCustomerDisplay(kind, amount); };
  // Must come before build(), since build and buildGrid read narrow_.
  narrow_ = ui::IsNarrowScreen(ui::ScreenFor(owner));
  build();
  display_.OpenCustomerDisplay();
  // Create comes after build so the boxes exist. The lookups, the grid setup and the first Refresh
  // come after Create, since they read the ticket's departments, staff and open lines.
  ticket_->Create(ticketId);
  Combo_BM->setList(&ticket_->departments(), u"BM"_s, {u"BM"_s, u"MC"_s}, u"MC"_s);
  Combo_JBR->setList(&ticket_->staff(), u"BM"_s, {u"BM"_s, u"MC"_s}, u"MC"_s);
  setupGrid();
  connectBoxes();
  Refresh();
  fitToScreen(owner);
}

TFormXS_XSD_POS::~TFormXS_XSD_POS() {
  closing_ = true;
  // closing_ is set first so that focus and editing signals sent while widgets go away do no work.
  // The child widgets bound to the ticket's row sets are dropped before the ticket is destroyed.
  ui::DropChildWidgets(this, {&ticket_->header(), &ticket_->lines()});
  display_.CloseCustomerDisplay();
}

void TFormXS_XSD_POS::build() {
  SalesTicket& t = *ticket_;
  setWindowTitle(QCoreApplication::applicationName() + u" Ver24.0312 － "_s + app().login.CompanyFullName + u"专用"_s);

  // The title panel: the banner and the message memo.
  Label_Title = new QLabel(this);
  Label_Title->setObjectName(u"Label_Title"_s);
  Memo_MSG = new QPlainTextEdit(this);
  Memo_MSG->setReadOnly(true);
  Memo_MSG->setFocusPolicy(Qt::NoFocus);
  // Room for two text lines plus 10 pixels.
  Memo_MSG->setFixedHeight(Memo_MSG->fontMetrics().lineSpacing() * 2 + 10);

  Edit_ID = new QLineEdit(this);
  Edit_ID->setObjectName(u"Edit_ID"_s);
  Edit_ID->setMaxLength(16);
  ui::HoldText(Edit_ID, ui::kDocumentNumberSample);
  Edit_RQ = shownBox(this);
  ui::HoldText(Edit_RQ, ui::kDateSample);
  Combo_LX = new QComboBox(this);
  Combo_LX->addItems({QString::fromUtf16(kWholesale), QString::fromUtf16(kRetail)});
  Edit_DWBM = new QLineEdit(this);
  Edit_DWBM->setMaxLength(15);
  Edit_DWBM->setObjectName(u"Edit_DWBM"_s);
  btChooseCustomer = button(this, u"..."_s);
  Edit_DWMC = shownBox(this);
  Edit_YUSYE = shownBox(this, true);
  Edit_YINSYE = shownBox(this, true);
  Edit_YINFYE = shownBox(this, true);
  Edit_LJJF = shownBox(this, true);
  Edit_SYJF = shownBox(this, true);
  Combo_BM = new ui::LookupCombo(this);
  Combo_BM->setObjectName(u"Combo_BM"_s);
  Edit_BZ = new ui::FieldEdit(t.header(), u"BZ"_s, u"备注"_s, this);
  ui::UseInputMethod(Edit_BZ);
  Edit_YJS = new ui::FieldEdit(t.header(), u"YJS"_s, u"应收"_s, this);
  Edit_TJE = new QLineEdit(this);
  Edit_TJE->setObjectName(u"Edit_TJE"_s);
  Edit_ZHJ = new ui::FieldEdit(t.header(), u"ZHJ"_s, u"合计"_s, this);
  for (ui::FieldEdit* e : {Edit_YJS, Edit_ZHJ}) {
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
  }
  for (QLineEdit* e : std::initializer_list<QLineEdit*>{Edit_YJS, Edit_TJE, Edit_ZHJ}) e->setAlignment(Qt::AlignRight);
  Edit_PrevDue = shownBox(this, true);
  Edit_PrevReceived = shownBox(this, true);
  Edit_PrevChange = shownBox(this, true);
  Edit_Codebar = new QLineEdit(this);
  Edit_Codebar->setObjectName(u"Edit_Codebar"_s);
  // The entry box's length follows the ticket kind.
  Edit_Codebar->setMaxLength(EntryBoxWidth(t.kind()));
  ui::setTag(Edit_Codebar, ui::kTagKeepsEnter);
  Combo_JBR = new ui::LookupCombo(this);
  Combo_JBR->setObjectName(u"Combo_JBR"_s);
  Label_SPMC = new QLabel(this);
  CheckBox_Sound = new QCheckBox(u"语音报价"_s, this);
  CheckBox_SearchFast = new QCheckBox(u"检索加速"_s, this);
  CheckBox_LastPrice = new QCheckBox(u"使用当前客户最近一次购买价格"_s, this);

  // This button can take focus because the Tab chain ends on it.
  btFinalize = button(this, u"落单(&L)"_s, true);
  // Enter on the finalize button (where an empty entry box sends the cashier) presses it.
  btFinalize->setAutoDefault(true);
  ui::setTag(btFinalize, ui::kTagKeepsEnter);
  btHold = button(this, u"挂单(&G)"_s);
  btRetrieve = button(this, u"提单(&T)"_s);
  btPrint = button(this, u"打印(&P)"_s);
  btSettle = button(this, u"结算(&J)"_s);
  btExit = button(this, u"退出(&E)"_s);
  btColumns = button(this, u"表栏[&B]"_s);
  btHotKeys = button(this, u"热键[&H]"_s);
  btConsumption = button(this, u"消费[&X]"_s);
  btReplenish = button(this, u"补货[&R]"_s);  // Alt+H is the hot keys'
  btSplit = button(this, u"拆零[&C]"_s);

  // Enabled only while a ticket that is not audited is shown (the entry box and the finalize
  // button too: their tag 8 is above the audit's 5).
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_DWBM, Combo_LX, Combo_BM, Combo_JBR, Edit_TJE,
                                                    btChooseCustomer, btHold, btRetrieve})
    ui::setTag(w, kTagAuditLocked);

  // The grid has to exist before the layout below adds it.
  buildGrid();

  // ---- layout
  auto* top = new QVBoxLayout(this);
  top->addWidget(ui::MakeTitlePanel(this, Label_Title, u"qtxs_"_s, app().SoftType));
  auto* info = new QHBoxLayout;
  Label_Info = new QLabel(u"信息："_s, this);
  info->addWidget(Label_Info);
  info->addWidget(Memo_MSG, 1);
  top->addLayout(info);

  auto* head = new QGridLayout;
  int col = 0;
  // Puts a caption and its box on a row and moves col past them. Four single pairs on row 1 fill
  // columns 0 to 7 and leave col at 8.
  const auto pair = [&](int row, const QString& label, QWidget* box, int span = 1) {
    auto* caption = new QLabel(label, this);
    head->addWidget(caption, row, col);
    head->addWidget(box, row, col + 1, 1, span);
    col += 1 + span;
    return caption;
  };
  pair(1, u"单号："_s, Edit_ID);
  pair(1, u"日期："_s, Edit_RQ);
  pair(1, u"销售类型："_s, Combo_LX)->setObjectName(u"Label_LX"_s);
  pair(1, u"部门："_s, Combo_BM);
  // The tool bar on a row of its own above the header, its left edge on the sale-type label's (on
  // a narrow screen on the date's, so that the number and the date show whole beside it).
  toolBar = new QWidget(this);
  toolBar->setObjectName(u"toolBar"_s);
  auto* tools = new QHBoxLayout(toolBar);
  tools->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b : {btColumns, btHotKeys, btConsumption, btReplenish, btSplit}) tools->addWidget(b);
  tools->addStretch();
  const int toolsFrom = narrow_ ? 2 : 4;
  // With col at 8, the tool bar spans columns 4 to 7. On a narrow screen it spans columns 2 to 7.
  head->addWidget(toolBar, 0, toolsFrom, 1, col - toolsFrom);
  // Each row's pairs start again at column 0.
  col = 0;
  auto* customer = new QWidget(this);
  auto* cl = new QHBoxLayout(customer);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(Edit_DWBM, 2);
  cl->addWidget(btChooseCustomer);
  cl->addWidget(Edit_DWMC, 3);
  // The customer group spans three columns, so the remark's caption starts at column 4.
  pair(2, u"客户："_s, customer, 3);
  pair(2, u"备注："_s, Edit_BZ, 3);
  col = 0;
  pair(3, u"预收余额"_s, Edit_YUSYE);
  pair(3, u"应收余额"_s, Edit_YINSYE);
  pair(3, u"应付余额"_s, Edit_YINFYE);
  pair(3, u"累计积分"_s, Edit_LJJF);
  pair(3, u"剩余积分"_s, Edit_SYJF);
  top->addLayout(head);
  top->addWidget(grid, 1);

  auto* below = new QGridLayout;
  col = 0;
  const auto low = [&](int row, const QString& label, QWidget* box) {
    below->addWidget(new QLabel(label, this), row, col);
    below->addWidget(box, row, col + 1);
    col += 2;
  };
  low(0, u"应收："_s, Edit_YJS);
  low(0, u"调减："_s, Edit_TJE);
  low(0, u"合计："_s, Edit_ZHJ);
  low(0, u"前单应收"_s, Edit_PrevDue);
  low(0, u"前单收款"_s, Edit_PrevReceived);
  low(0, u"前单找零"_s, Edit_PrevChange);
  col = 0;
  low(1, u"商品条码："_s, Edit_Codebar);
  low(1, u"营业员："_s, Combo_JBR);
  below->addWidget(Label_SPMC, 1, col, 1, 4);
  below->addWidget(CheckBox_Sound, 2, 0, 1, 2);
  below->addWidget(CheckBox_SearchFast, 2, 2, 1, 2);
  below->addWidget(CheckBox_LastPrice, 2, 4, 1, 4);
  top->addLayout(below);
  auto* buttons = new QGridLayout;
  buttons->addWidget(btFinalize, 0, 0);
  buttons->addWidget(btHold, 0, 1);
  buttons->addWidget(btRetrieve, 0, 2);
  buttons->addWidget(btPrint, 1, 0);
  buttons->addWidget(btSettle, 1, 1);
  buttons->addWidget(btExit, 1, 2);
  top->addLayout(buttons);

  // Sets the Tab order pair by pair along the chain, from the number box to the finalize button.
  QWidget* chain[] = {Edit_ID, Combo_LX, Combo_BM, Edit_DWBM, Edit_BZ, grid, Edit_TJE, Edit_Codebar, Combo_JBR, btFinalize};
  for (size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TFormXS_XSD_POS::fitToScreen(QWidget* owner) {
  const QScreen* screen = ui::ScreenFor(owner);
  // scale_ also scales the banner's font size in Refresh.
  scale_ = ui::FitToScreen(this, screen, {Label_Info, Memo_MSG});
  // A narrow screen gets a fixed 1000 by 700 window, and any other screen a maximized one.
  if (ui::IsNarrowScreen(screen)) ui::ResizeOnScreen(this, {1000, 700}, screen);
  else ui::OpenMaximized(this, screen);
}

void TFormXS_XSD_POS::buildGrid() {
  using ui::CellEditor;
  using ui::gridColumn;
  SalesTicket& t = *ticket_;
  QList<ui::GridColumn> cols = {
      gridColumn("XH", "序号", 36),           gridColumn("SPBM", "商品编码", 75, true),
      gridColumn("SPTM", "商品条码", ui::textCellWidth(this, ui::kBarcodeSample.toString())), gridColumn("SPMC", "商品名称", 100),
      gridColumn("PZMC", "配置", ui::textCellWidth(this, ui::kConfigSample.toString())), gridColumn("CDMC", "产地", 60),
      gridColumn("YSBM", "颜色编码", 60, true), gridColumn("YSMC", "颜色", 50),
      gridColumn("JLDW", "单位", 40),         gridColumn("CHKH", "串号卡号", ui::textCellWidth(this, ui::kSerialSample.toString()), true),
      gridColumn("SL", "数量", 50, true),     gridColumn("YJ", "原价", 70, true),
      gridColumn("YJ_HS", "含税原价", 70, true), gridColumn("ZK", "折扣%", 50, true),
      gridColumn("DJ", "单价", 70, true),     gridColumn("DJ_HS", "含税单价", 70, true),
      gridColumn("JE", "金额", 80, true),     gridColumn("RT", "税率%", 50, true),
      gridColumn("SE", "税额", 60, true),     gridColumn("HJ", "价税合计", 80, true),
      gridColumn("ZP", "赠品", 40, true, CellEditor::Check), gridColumn("DZ", "打折", 40, true, CellEditor::Check),
      gridColumn("JF", "积分", 40, true, CellEditor::Check), gridColumn("ZKJE", "折扣额", 70),
      gridColumn("CBJJ", "成本价", 70),       gridColumn("XSCB", "销售成本", 70),
      gridColumn("XSML", "销售毛利", 70),     gridColumn("BXQX", "保修期(月)", 60),
      gridColumn("BXQZ", "保修截止", 80),     gridColumn("SJHM", "手机号码", 100, true),
      gridColumn("TCBM", "套餐编码", 60, true), gridColumn("TCMC", "套餐名称", 100),
  };
  // The line amount shown is the one the customer pays (its sum is the amount due), and the prices
  // beside it are those of the price basis: with tax when the shop keeps its prices with tax.
  const QString prices = TypedPriceColumn() == u"DJ_HS" ? u"YJ,DJ"_s : u"YJ_HS,DJ_HS"_s;
  // The origin is left out too, so that quantity, price and amount are in sight on a screen
  // 1024 pixels wide; the operator's layout may show it.
  // On a narrower screen the barcode, the colour code, the unit and the original price go too, so
  // that discount, price and amount stay in sight as well.
  const QString hidden = prices + u",CDMC,JE,RT,SE,ZP,DZ,JF,ZKJE,CBJJ,XSCB,XSML,SJHM,TCBM,TCMC"_s +
                         (narrow_ ? u",SPTM,YSBM,JLDW,YJ,YJ_HS"_s : QString());
  for (ui::GridColumn& c : cols) {
    if (FieldListHolds(hidden, c.fieldName)) c.visible = false;
    // The phone number and plan code columns get kTagNeverLocked.
    if (c.fieldName == u"SJHM" || c.fieldName == u"TCBM") c.tag = kTagNeverLocked;
  }
  // The buttons of the goods, colour, serial and plan cells.
  const auto onLine = [this](void (SalesLineEntry::*fn)()) {
    return [this, fn](int row) {
      ticket_->lines().setCurrentRow(row);
      step([&] { (ticket_->entry().*fn)(); });
    };
  };
  for (ui::GridColumn& c : cols) {
    if (c.fieldName == u"SPBM") c.ellipsis = onLine(&SalesLineEntry::ChooseGoods);
    if (c.fieldName == u"YSBM") c.ellipsis = onLine(&SalesLineEntry::ChooseColour);
    if (c.fieldName == u"CHKH") c.ellipsis = onLine(&SalesLineEntry::PickSerialNumbers);
    if (c.fieldName == u"TCBM") c.ellipsis = onLine(&SalesLineEntry::ChoosePlan);
  }
  // The discount's buttons step through the typed-text check, which refuses a non-discountable
  // line with its message.
  SetDiscountUpDown(cols);
  grid = new ui::DataGrid(this);
  grid->setObjectName(u"grid"_s);
  // The grid edits the ticket's line row set directly.
  grid->setRowSet(&t.lines(), cols);
  // The line number, goods code, barcode and name stay in sight when the grid scrolls sideways
  // (an operator's own layout may freeze another count).
  grid->setFrozenColumns(4);
}

// Also runs again after the column setup dialog, so the footer and the rights are applied again
// over the new layout.
void TFormXS_XSD_POS::setupGrid() {
  // Once the lines are open: decimals, the operator's layout, the footer and the rights.
  SetupGridColumns(grid, QString::fromLatin1(layout::SalesTicket));
  // The sums are the totals' own (Refresh), empty when 0.
  SetupGridFooter(grid, u"SPBM"_s, QString(), true);
  // The goods code column's footer carries the totals caption.
  grid->setColumnFooter(grid->columnOf(u"SPBM"_s), {ui::FooterKind::Text, u"合  计"_s, {}});
  ShowTotalsFooter(*grid, ticket_->totals());
  grid->setFooterVisible(true);
  applyRights();
}

void TFormXS_XSD_POS::applyRights() {
  const SalesTicket::RightsSeen& r = ticket_->rights;
  // The price, discount and amount columns stay read-only in black when the rights fix prices.
  if (r.pricesReadOnly) SetColumnsReadOnly(grid, u"YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,DZ"_s, true, Qt::black);
  if (r.giftFlagsReadOnly) SetColumnsReadOnly(grid, u"ZP,JF"_s, true, Qt::black);
}

void TFormXS_XSD_POS::connectBoxes() {
  SalesTicket& t = *ticket_;
  // Every keystroke goes to the ticket. setText in Refresh does not emit textEdited, so it does
  // not loop back here.
  connect(Edit_ID, &QLineEdit::textEdited, this, [this](const QString& text) { step([&] { ticket_->SetIdText(text); }); });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] {
    // Skipped while closing, since leaving the box at that point would start ticket work on a form
    // that is going away.
    if (!closing_) step([&] { ticket_->LeaveIdBox(); });
  });
  connect(Combo_LX, &QComboBox::activated, this, [this](int) {
    step([&] { ticket_->SetSaleType(Combo_LX->currentText()); });
  });
  connect(Combo_BM, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    // refreshing_ stops Refresh's own setKeyValue from being sent back to the ticket as a change.
    if (!refreshing_) step([&] { ticket_->SetDepartment(key.toString()); });
  });
  connect(Combo_JBR, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (!refreshing_) step([&] { ticket_->SetSalesperson(key.toString()); });
  });
  // The filter catches focus leaving the salesperson box (eventFilter).
  Combo_JBR->installEventFilter(this);
  // The customer code and the reduction are committed only when the box is left, not on each
  // keystroke.
  connect(Edit_DWBM, &QLineEdit::editingFinished, this, [this] { commitTyped(Edit_DWBM, u"DWBM"_s); });
  connect(Edit_TJE, &QLineEdit::editingFinished, this, [this] { commitTyped(Edit_TJE, u"TJE"_s); });
  connect(btChooseCustomer, &QPushButton::clicked, this, [this] { step([&] { ticket_->ChooseCustomer(); }); });
  connect(CheckBox_LastPrice, &QCheckBox::clicked, this, [this](bool on) { step([&] { ticket_->SetLastPrice(on); }); });
  // These flags go straight to the ticket with no step and no Refresh.
  connect(CheckBox_Sound, &QCheckBox::toggled, this, [this](bool on) { ticket_->VoiceOn = on; });
  connect(CheckBox_SearchFast, &QCheckBox::toggled, this, [this](bool on) { ticket_->FastSearch = on; });
  connect(Edit_Codebar, &QLineEdit::returnPressed, this, &TFormXS_XSD_POS::entryEnter);

  connect(btHold, &QPushButton::clicked, this, [this] { runHotKey(action::Hold); });
  connect(btRetrieve, &QPushButton::clicked, this, [this] { runHotKey(action::Retrieve); });
  connect(btFinalize, &QPushButton::clicked, this, [this] { runHotKey(action::Finalize); });
  connect(btPrint, &QPushButton::clicked, this, [this] { step([&] { ticket_->saving().Print(); }); });
  connect(btSettle, &QPushButton::clicked, this, [this] { step([&] { ticket_->saving().Settle(); }); });
  // Exit goes through done(), which may refuse to leave.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btColumns, &QPushButton::clicked, this, [this] {
    ShowColumnSetup(grid, QString::fromLatin1(layout::SalesTicket));
    setupGrid();
  });
  connect(btHotKeys, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(btConsumption, &QPushButton::clicked, this, &TFormXS_XSD_POS::showConsumption);
  connect(btReplenish, &QPushButton::clicked, this, &TFormXS_XSD_POS::showReplenishment);
  connect(btSplit, &QPushButton::clicked, this, [this] {
    // A cell still being edited is committed first, so the split-off sees its value.
    CommitGridEdit(grid);
    step([&] { ticket_->entry().SplitOffLine(); });
  });
  const auto picture = [this](const QModelIndex&) { runHotKey(action::GoodsPictures); };
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, picture);
  connect(grid->frozenView(), &QAbstractItemView::doubleClicked, this, picture);

  // What the hooks change in the row sets shows at once.
  for (db::RowSet* rs : {&t.header(), &t.lines()}) {
    // Any change to the header or the lines, including ones made by dialogs, leads to a Refresh.
    connect(rs, &db::RowSet::reset, this, &TFormXS_XSD_POS::scheduleRefresh);
    connect(rs, &db::RowSet::valueChanged, this, &TFormXS_XSD_POS::scheduleRefresh);
    connect(rs, &db::RowSet::rowsInserted, this, &TFormXS_XSD_POS::scheduleRefresh);
    connect(rs, &db::RowSet::rowsRemoved, this, &TFormXS_XSD_POS::scheduleRefresh);
  }
}

// ---------------------------------------------------------------- showing

void TFormXS_XSD_POS::scheduleRefresh() {
  // Signals during one event loop pass give a single Refresh.
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct Refresh before the timer fires clears the flag, and then the timer does nothing.
    if (refreshPending_) Refresh();
  });
}

void TFormXS_XSD_POS::Refresh() {
  refreshPending_ = false;
  refreshing_ = true;
  SalesTicket& t = *ticket_;
  // Only changed text is set, so the box being typed in is not reset on every refresh.
  if (Edit_ID->text() != t.IdText) Edit_ID->setText(t.IdText);
  SetBoxLocked(Edit_ID, !t.IdEditable);
  Edit_RQ->setText(t.DateBox.toString(u"yyyy-MM-dd"_s));
  // An open ticket shows its header's sale type. With none open, the box shows the ticket's chosen
  // type.
  const QString lx = t.isOpen() ? t.headerText(u"LX"_s) : t.SaleType;
  if (!lx.isEmpty() && Combo_LX->currentText() != lx) Combo_LX->setCurrentText(lx);
  for (ui::FieldEdit* e : {Edit_BZ, Edit_YJS, Edit_ZHJ})
    if (!e->hasFocus()) e->refresh();
  for (const auto& [box, field] : {std::pair{Edit_DWBM, u"DWBM"_s}, std::pair{Edit_TJE, u"TJE"_s}}) {
    if (box->isModified()) continue;  // typed and not yet left
    // With no ticket open, both boxes are emptied.
    const QString shown = t.isOpen() ? t.header().displayText(0, t.header().fieldIndex(field)) : QString();
    if (box->text() != shown) box->setText(shown);
  }
  Edit_DWMC->setText(t.headerText(u"DWMC"_s));
  const SalesTicket::Balances& b = t.balances;
  Edit_YUSYE->setText(balanceText(b.advance.shown, b.advance.value));
  Edit_YINSYE->setText(balanceText(b.receivable.shown, b.receivable.value));
  Edit_YINFYE->setText(balanceText(b.payable.shown, b.payable.value));
  Edit_LJJF->setText(balanceText(b.points.shown, b.points.value));
  Edit_SYJF->setText(balanceText(b.remaining.shown, b.remaining.value));
  // Empty header text becomes a null key, which clears the combo.
  const auto key = [&](const char* field) {
    const QString v = t.headerText(QLatin1String(field));
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  Combo_BM->setKeyValue(key("BMBM"));
  Combo_JBR->setKeyValue(key("JBRBM"));
  Edit_PrevDue->setText(FormatPreviousAmount(t.previous.due));
  Edit_PrevReceived->setText(FormatPreviousAmount(t.previous.received));
  Edit_PrevChange->setText(FormatPreviousAmount(t.previous.change));
  Label_SPMC->setText(t.LastGoodsName);
  CheckBox_Sound->setChecked(t.VoiceOn);
  CheckBox_SearchFast->setChecked(t.FastSearch);
  CheckBox_LastPrice->setChecked(t.LastPrice);
  Label_Title->setText(t.banner.title);
  // The label keeps its own font unless the banner gives a font name, size or colour.
  if (!t.banner.fontName.isEmpty() || t.banner.fontSize > 0 || !t.banner.fontColor.isEmpty()) {
    QFont f = Label_Title->font();
    if (!t.banner.fontName.isEmpty()) f.setFamily(t.banner.fontName);
    // The banner size is scaled to the screen, so 12 points with scale_ 1.25 gives 15.
    if (t.banner.fontSize > 0) f.setPointSizeF(t.banner.fontSize * scale_);
    Label_Title->setFont(f);
    // A colour name, also with the "cl" the older settings put before it ("clRed").
    QColor colour(t.banner.fontColor);
    // The two-letter prefix is dropped and the rest lower-cased, so "clRed" becomes "red".
    if (!colour.isValid() && t.banner.fontColor.startsWith(u"cl"_s, Qt::CaseInsensitive))
      colour = QColor(t.banner.fontColor.mid(2).toLower());
    if (colour.isValid()) {
      QPalette p = Label_Title->palette();
      p.setColor(QPalette::WindowText, colour);
      Label_Title->setPalette(p);
    }
  }
  if (Memo_MSG->toPlainText() != t.banner.message) Memo_MSG->setPlainText(t.banner.message);
  ShowTotalsFooter(*grid, t.totals());

  // The audit state of an opened ticket.
  const int audit = t.isOpen() ? (t.isAudited() ? 1 : 0) : -1;
  // Controls change only when the audit state changes, tracked by shownAudit_.
  if (audit >= 0 && audit != shownAudit_) {
    SetControlsEnabled(this, audit == 0, kTagAuditLocked);
    btFinalize->setEnabled(audit == 0);
    // Settle works only on an audited ticket, and finalize only on one that is not audited.
    btSettle->setEnabled(audit == 1);
    SetBlueColumnsReadOnly(grid, audit == 1);
    shownAudit_ = audit;
  }
  // What the rights fix stays fixed whatever the audit state.
  const SalesTicket::RightsSeen& r = t.rights;
  // The rights are applied on every refresh, after the audit pass, because the sale type and
  // salesperson boxes carry kTagAuditLocked and may have just been enabled.
  if (r.saleTypeFixed) Combo_LX->setEnabled(false);
  if (r.salespersonFixed) Combo_JBR->setEnabled(false);
  SetBoxLocked(Edit_DWBM, r.customerReadOnly || audit == 1);
  SetBoxLocked(Edit_TJE, r.reductionReadOnly || audit == 1);
  refreshing_ = false;
}

void TFormXS_XSD_POS::commitTyped(QLineEdit* box, const QString& field) {
  // Does nothing while closing or when the box was not typed in.
  if (closing_ || !box->isModified()) return;
  // The flag is cleared before the work, so another editingFinished during the step returns at
  // once.
  box->setModified(false);
  const QString text = box->text().trimmed();
  step([&] {
    // With no ticket open, the typed text is dropped, and the next Refresh overwrites the box.
    if (ticket_->isOpen()) ticket_->header().setText(0, field, text);
  });
}

void TFormXS_XSD_POS::step(const std::function<void()>& work) {
  // Every action of the cashier: one that brings the due below an outside payment is undone.
  RunGuarded(this, [&] { ticket_->CoverKeptPayment(work); });
  // Refresh runs after the guarded work, whatever that work did.
  Refresh();
}

void TFormXS_XSD_POS::focusOn(SalesTicketUi::Focus to) {
  using F = SalesTicketUi::Focus;
  const auto cell = [this](const char* field) {
    const int c = grid->columnOf(QLatin1String(field));
    // With no current line, row 0 is used.
    const int row = std::max(ticket_->lines().currentRow(), 0);
    // The cell moves only when the column exists and there are lines, but focus goes to the grid
    // either way.
    if (c >= 0 && ticket_->lines().rowCount() > 0) grid->setCurrentCell(row, c);
    grid->view()->setFocus(Qt::ShortcutFocusReason);
  };
  switch (to) {
    case F::IdBox: FocusBox(Edit_ID); break;
    case F::Department: FocusBox(Combo_BM); break;
    case F::Customer: FocusBox(Edit_DWBM); break;
    case F::Salesperson: FocusBox(Combo_JBR); break;
    case F::SaleType: FocusBox(Combo_LX); break;
    case F::EntryBox:
      // A disabled entry box is not focused.
      if (Edit_Codebar->isEnabled()) FocusBox(Edit_Codebar);
      break;
    case F::Reduction: FocusBox(Edit_TJE); break;
    case F::Remark: FocusBox(Edit_BZ); break;
    case F::FinalizeButton: btFinalize->setFocus(Qt::ShortcutFocusReason); break;
    case F::Grid:
    case F::GridGoodsCode: cell("SPBM"); break;
    case F::GridColour: cell("YSBM"); break;
    case F::GridSerial: cell("CHKH"); break;
    case F::GridQuantity:
      // Quantity is focused only when the grid already has focus.
      if (grid->view()->hasFocus()) cell("SL");
      break;
    case F::StepBack: grid->stepCell(true); break;
  }
}

// ---------------------------------------------------------------- keys and buttons

void TFormXS_XSD_POS::entryEnter() {
  const QString text = Edit_Codebar->text().trimmed();
  step([&] { ticket_->entry().EntryBoxEnter(text); });
  // The text is passed before the box is cleared. An Enter in an empty box leaves the box as it
  // is.
  if (!text.isEmpty()) Edit_Codebar->clear();
}

void TFormXS_XSD_POS::runHotKey(int xh) {
  // What was typed into a cell or a box not yet left reaches the ticket first.
  CommitGridEdit(grid);
  // A focused field box commits its text too.
  if (QWidget* w = focusWidget())
    if (auto* e = qobject_cast<ui::FieldEdit*>(w)) e->commit();
  commitTyped(Edit_DWBM, u"DWBM"_s);
  commitTyped(Edit_TJE, u"TJE"_s);
  SalesTicket& t = *ticket_;
  const int row = t.lines().currentRow();
  // The goods code of the current line, or empty when there is no current line.
  const QString goods = row >= 0 ? t.lines().text(row, u"SPBM"_s) : QString();
  switch (xh) {
    case action::GoodsPictures:
      // Needs a current line with a goods code.
      if (!goods.isEmpty()) ShowGoodsPicture(goods);
      return;
    case action::SearchLines: SearchGoods(t.lines()); return;
    case action::StockByDept:
      if (!goods.isEmpty()) {
        // The stock form is deleted when the modal run ends.
        std::unique_ptr<TFormKc006> f(TFormKc006::CreateForGoods(this, goods));
        f->exec();
      }
      return;
    // Every other action number goes to the ticket through step.
    default: step([&] { t.RunAction(xh); }); return;
  }
}

bool TFormXS_XSD_POS::formKeyPress(QKeyEvent* e) {
  // Only key presses are handled, and all other events pass on.
  if (e->type() != QEvent::KeyPress) return false;
  const bool inGrid = grid->isAncestorOf(focusWidget());
  // Only acts while focus is in the grid and no cell editor is open.
  if (inGrid && !GridEditing(grid)) {
    // Insert and Ctrl+Delete add and delete nothing in the grid; Down on the last line adds one.
    if (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)))
      return true;
    // With 3 lines and row 2 current, AppendLine adds row 3 and the cursor moves to its goods
    // code, or stays in the current column if the grid has no goods code column.
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier && ticket_->lines().rowCount() > 0 &&
        grid->currentRow() == ticket_->lines().rowCount() - 1) {
      const int c = grid->currentColumn();
      int added = -1;
      step([&] { added = ticket_->entry().AppendLine(); });
      if (added >= 0) grid->setCurrentCell(added, grid->columnOf(u"SPBM"_s) >= 0 ? grid->columnOf(u"SPBM"_s) : c);
      // The key is used up even when AppendLine added no line, since that case returns -1.
      return true;
    }
  }
  return false;
}

bool TFormXS_XSD_POS::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the salesperson box calls the ticket directly, with no step and no Refresh.
  if (!closing_ && watched == Combo_JBR && event->type() == QEvent::FocusOut) ticket_->LeaveSalesperson();
  return TDocumentForm::eventFilter(watched, event);
}

void TFormXS_XSD_POS::showConsumption() {
  // The ticket decides whether the record may show.
  if (!ticket_->CanShowConsumption()) return;
  ShowConsumptionRecord(this, ticket_->headerText(u"DWBM"_s));
}

void TFormXS_XSD_POS::showReplenishment() {
  // The replenishment link may be unset, and then nothing opens.
  if (const auto& open = formLinks().replenishment) open(this);
}

// The first close commits an open cell edit and asks the ticket. A refusal keeps the form open.
// Once closing_ is set, a later done only closes the dialog.
void TFormXS_XSD_POS::done(int r) {
  if (!closing_) {
    CommitGridEdit(grid);
    if (!ticket_->MayLeaveTicket()) return;
    closing_ = true;
    ticket_->Close();
    display_.CloseCustomerDisplay();
  }
  TDocumentForm::done(r);
}

// ---------------------------------------------------------------- openers

void ShowSalesTicket(QWidget* owner) { ShowSalesTicketNumber(owner, QString()); }

void ShowSalesTicketNumber(QWidget* owner, const QString& ticketId) {
  std::unique_ptr<TFormXS_XSD_POS> f;
  // If construction fails inside RunGuarded, no form is shown. The unique_ptr deletes the form
  // when the modal run ends.
  if (!RunGuarded(owner, [&] { f.reset(TFormXS_XSD_POS::CreateForTicket(owner, ticketId)); })) return;
  f->exec();
}

}  // namespace till::frontdesk
