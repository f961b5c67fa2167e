/*
 * Builds and runs the return ticket's window: the header boxes, the line grid, the entry box, the
 * totals and the buttons, all bound to a ReturnTicket that holds the logic. The nested Dialogs
 * answers both the sales ticket's shared questions and the return's own (goods picker, serial
 * list, settlement, reference picker, consumption record) by opening the matching forms, and moves
 * the focus when the logic asks. Each user action runs the logic inside guarded and then calls
 * refresh, which copies the ticket's state back into the widgets. The refreshing_ flag stops the
 * widgets' own change signals from writing that copy back into the ticket. Closing always goes
 * through done, which may ask about unsaved changes and runs the logic's Close once.
 */
#include "frontdesk/returns/ReturnTicketForm.h"

#include "core/AppState.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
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
#include "core/ui/WaitCursor.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/returns/ReferencePickerForm.h"
#include "frontdesk/shift/ConsumptionRecordForm.h"
#include "frontdesk/returns/DialogKeys.h"
#include "frontdesk/returns/ReturnSerialListForm.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesTicketDialogs.h"
#include "frontdesk/sales/SalesTotals.h"
#include "members/documents/MemberDocumentForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using Focus = SalesTicketUi::Focus;

// The section under which this form's settings are kept: the shared dialogs read theirs with it,
// and the grid's column layout is loaded (SetupGridColumns) and edited (ShowColumnSetup) under it.
const QString kFormKey = u"XTD_POS"_s;

// The buttons are never default and take no focus, so Enter in the entry box or the grid never
// presses one, and a click leaves the focus where it was; commitBoxes exists because of this.
QPushButton* button(const QString& text, QWidget* parent, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Controls enabled only while the return is open and not audited.
void tagged(QWidget* w) { ui::setTag(w, 9); }

// The "shown" columns are read-only and the "editable" ones can be typed into. The barcode, serial
// and configuration widths come from sample texts measured with the form's font. For example, when
// TypedPriceColumn() is "DJ_HS", hidden becomes "YJ,DJ,CDMC,JE,RT,SE", so only the tax-inclusive
// prices are in sight.
QList<ui::GridColumn> lineColumns(const QWidget* form) {
  using ui::gridColumn;
  const auto editable = [](const char* f, const char* caption, int width) {
    return gridColumn(QLatin1String(f), QString::fromUtf8(caption), width, true);
  };
  const auto shown = [](const char* f, const char* caption, int width) {
    ui::GridColumn c = gridColumn(QLatin1String(f), QString::fromUtf8(caption), width);
    c.readOnly = true;
    return c;
  };
  const int barcode = ui::textCellWidth(form, ui::kBarcodeSample.toString());
  const int serial = ui::textCellWidth(form, ui::kSerialSample.toString());
  const int config = ui::textCellWidth(form, ui::kConfigSample.toString());
  QList<ui::GridColumn> c = {
      shown("XH", "序号", 36),         editable("SPBM", "商品编码", 75), shown("SPTM", "条码", barcode),
      shown("SPMC", "商品名称", 100),  shown("PZMC", "配置", config),    shown("CDMC", "产地", 60),
      editable("YSBM", "颜色编码", 60), shown("YSMC", "颜色", 50),      shown("JLDW", "单位", 40),
      editable("CHKH", "串号卡号", serial), editable("SL", "数量", 50),  editable("YJ", "原价", 70),
      editable("YJ_HS", "含税原价", 70), editable("ZK", "折扣", 50),    editable("DJ", "单价", 70),
      editable("DJ_HS", "含税单价", 70), editable("JE", "金额", 70),    editable("RT", "税率", 45),
      editable("SE", "税额", 60),       editable("HJ", "价税合计", 80), editable("ZP", "赠品", 40),
      editable("DZ", "打折", 40),       editable("JF", "积分", 40),     shown("ZKJE", "折扣额", 60),
      shown("CBJJ", "成本价", 70),      shown("XSCB", "销售成本", 70),  shown("XSML", "销售毛利", 70),
  };
  // As on the sales ticket: the amount shown is the one the customer is paid back (its sum is the
  // amount due), the prices beside it are those of the price basis, and the origin and the tax
  // rate are left out, so that quantity, price and amount are in sight on a screen 1024 pixels
  // wide.
  const QString hidden = (TypedPriceColumn() == u"DJ_HS" ? u"YJ,DJ"_s : u"YJ_HS,DJ_HS"_s) + u",CDMC,JE,RT,SE"_s;
  for (ui::GridColumn& col : c) {
    const QString& f = col.fieldName;
    // The gift, discountable and points flags are edited as check boxes; the discount buttons in
    // buildWidgets treat a DZ of "T" as discountable.
    if (f == u"ZP" || f == u"DZ" || f == u"JF") col.editor = ui::CellEditor::Check;
    if (FieldListHolds(hidden, f)) col.visible = false;
  }
  return c;
}

}  // namespace

// What the logic asks of the window: the shared dialogs, the focus, and the return's own dialogs.
class TFormXS_THD_POS::Dialogs : public SalesTicketDialogs, public ReturnDialogs {
 public:
  // form_ is both the parent of every dialog opened here and the target of focus moves.
  explicit Dialogs(TFormXS_THD_POS* form) : SalesTicketDialogs(form, kFormKey), form_(form) {}

  void focus(Focus f) override { form_->focusOn(f); }
  // The candidate rows are loaded into a rowset of their own for the list. The chosen row is the
  // rowset's current row after the list closes, which is an index into `rows` as they were loaded.
  bool chooseGoodsRow(const db::Rows& rows, const QString& priceField, int& row) override {
    db::RowSet goods;
    goods.load(rows);
    if (ShowGoodsList(goods, priceField)) return false;
    row = goods.currentRow();
    return true;
  }
  // An empty choice counts as cancelled, so the logic never gets true with an empty list.
  bool chooseGoods(QStringList& codes) override {
    QStringList list;  // multiple choice
    if (!ChooseGoods(list)) return false;
    codes = list;
    return !codes.isEmpty();
  }
  // The third argument is passed empty; the serials the cashier enters come back in `serials`.
  bool enterSerials(const QString& firstSerial, QStringList& serials) override {
    return TFormInputCHKH1::CreateForSerials(form_, firstSerial, QString(), serials);
  }
  bool settle(ReturnSettlement& settlement) override {
    return TFormAssignJE1::CreateForSettlement(form_, settlement);
  }
  // The picker lists sales tickets (XSD_ZB) for this stock department and customer. It returns an
  // empty number when nothing was chosen, and that is reported as cancelled.
  bool chooseReference(const QString& stockDept, const QString& customer, QString& number) override {
    number = TFormCX_CKDJ::CreateForReference(form_, stockDept, customer, u"XSD_ZB"_s, u"销售出库单"_s, 2);
    return !number.isEmpty();
  }
  void showConsumption(const QString& customerCode) override {
    ShowConsumptionRecordForm(form_, customerCode);
  }

 private:
  TFormXS_THD_POS* form_;
};

// The steps must run in this order. The logic exists before the widgets so the grid can bind to
// its line rowset. Create loads the first return before connectWidgets, so none of the handlers
// fire during that load, and the one explicit refresh at the end then shows the result.
TFormXS_THD_POS::TFormXS_THD_POS(QWidget* owner, const QString& number)
    : TDocumentForm(DocumentForm::ReturnTicket, owner), dialogs_(std::make_unique<Dialogs>(this)) {
  setObjectName(u"FormXS_THD_POS"_s);
  setWindowTitle(app().ProductTitle + u" "_s + QLatin1String(kSoftVersion) + u" － "_s + app().login.CompanyFullName +
                 u"专用"_s);
  // One Dialogs object serves as both the SalesTicketUi and the ReturnDialogs. A null printer lets
  // the logic print with its default format.
  ret_ = std::make_unique<ReturnTicket>(dialogs_.get(), dialogs_.get(), nullptr);
  buildWidgets();
  ret_->Create(number);
  showBanner();
  ApplyDecimals(ticket().lines());
  // The box shows the PrintDJ setting that Create read. From then on its toggle only changes the
  // value in memory, and Close writes it.
  Check_PrintDJ->setChecked(ret_->PrintAfterApproval);
  connectWidgets();
  SetupGridColumns(grid, kFormKey);
  // When the operator's rights make prices read-only, every price, discount, amount, tax and flag
  // column is locked, including columns that were hidden above.
  if (ticket().rights.pricesReadOnly)
    SetColumnsReadOnly(grid, u"YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,ZP,DZ,JF"_s, true, palette().color(QPalette::WindowText));
  refresh();
  // Narrow screens leave the messages out, wide ones grow the form; always maximised.
  const QScreen* screen = ui::ScreenFor(owner);
  ui::FitToScreen(this, screen, {Label_Info, Memo_MSG});
  ui::OpenMaximized(this, screen);
}

TFormXS_THD_POS::~TFormXS_THD_POS() { ui::DropChildWidgets(this, {&ret_->ticket().header(), &ret_->ticket().lines()}); }

// Returns a new window with `owner` as its parent and does not show it.
TFormXS_THD_POS* TFormXS_THD_POS::CreateForTicket(QWidget* owner, const QString& number) {
  return new TFormXS_THD_POS(owner, number);
}

// An empty font name, a size of 0 or less, or a colour string that QColor cannot parse each leaves
// the label's own font or colour in place.
void TFormXS_THD_POS::showBanner() {
  const SalesTicket::Banner& b = ticket().banner;
  Label_Title->setText(b.title);
  QFont font = Label_Title->font();
  if (!b.fontName.isEmpty()) font.setFamily(b.fontName);
  if (b.fontSize > 0) font.setPointSize(b.fontSize);
  Label_Title->setFont(font);
  if (const QColor colour = QColor::fromString(b.fontColor); colour.isValid()) {
    QPalette p = Label_Title->palette();
    p.setColor(QPalette::WindowText, colour);
    Label_Title->setPalette(p);
  }
  Memo_MSG->setPlainText(b.message);
}

void TFormXS_THD_POS::buildWidgets() {
  Label_Title = new QLabel(this);
  Label_Title->setObjectName(u"Label_Title"_s);
  Label_Info = new QLabel(u"信息："_s, this);
  Memo_MSG = new QPlainTextEdit(this);
  Memo_MSG->setObjectName(u"Memo_MSG"_s);
  Memo_MSG->setReadOnly(true);
  Memo_MSG->setFocusPolicy(Qt::NoFocus);
  // Room for two lines of text plus a small margin.
  Memo_MSG->setFixedHeight(Memo_MSG->fontMetrics().lineSpacing() * 2 + 10);
  Edit_ID = new QLineEdit(this);
  Edit_ID->setObjectName(u"Edit_ID"_s);
  Edit_ID->setMaxLength(16);
  ui::HoldText(Edit_ID, ui::kDocumentNumberSample);
  Label_RQ = new QLabel(this);
  Combo_LX = new QComboBox(this);
  Combo_LX->setObjectName(u"Combo_LX"_s);
  Combo_LX->addItems({u"批发"_s, u"零售"_s});
  Edit_DWBM = new QLineEdit(this);
  Edit_DWBM->setObjectName(u"Edit_DWBM"_s);
  Edit_DWBM->setMaxLength(15);
  Label_DWMC = new QLabel(this);
  btChoosePartner = button(u"..."_s, this, "btChoosePartner");
  Combo_BM = new ui::LookupCombo(this);
  Combo_BM->setObjectName(u"Combo_BM"_s);
  Edit_BZ = new QLineEdit(this);
  Edit_BZ->setObjectName(u"Edit_BZ"_s);
  Edit_BZ->setMaxLength(250);
  ui::UseInputMethod(Edit_BZ);
  Label_YUSYE = new QLabel(this);
  Label_YINSYE = new QLabel(this);
  Label_YINFYE = new QLabel(this);

  grid = new ui::DataGrid(this);
  grid->setObjectName(u"grid"_s);
  QList<ui::GridColumn> cols = lineColumns(this);
  for (ui::GridColumn& c : cols) {
    // The "..." buttons of the goods code, colour and serial cells ignore the row they are given
    // and act on the current line, through the return's goods picker, the shared colour picker and
    // the serial list.
    if (c.fieldName == u"SPBM") c.ellipsis = [this](int) { guarded([this] { ret_->ChooseGoods(); }); };
    if (c.fieldName == u"YSBM") c.ellipsis = [this](int) { guarded([this] { ticket().entry().ChooseColour(); }); };
    if (c.fieldName == u"CHKH") c.ellipsis = [this](int) { guarded([this] { ret_->EnterSerials(); }); };
  }
  // The discount's buttons do nothing on a non-discountable line.
  SetDiscountUpDown(cols, [this](int row) { return ticket().lines().text(row, u"DZ"_s) == u"T"; });
  grid->setRowSet(&ticket().lines(), cols);
  // The line number, goods code, barcode and name stay in sight when the grid scrolls sideways
  // (an operator's own layout may freeze another count).
  grid->setFrozenColumns(4);
  // The footer shows the ticket's totals; refresh redraws it after every change.
  ShowTotalsFooter(*grid, ticket().totals());
  grid->setFooterVisible(true);

  Edit_Codebar = new QLineEdit(this);
  Edit_Codebar->setObjectName(u"Edit_Codebar"_s);
  Edit_Codebar->setMaxLength(EntryBoxWidth(ticket().kind()));
  ui::setTag(Edit_Codebar, ui::kTagKeepsEnter);
  Combo_JBR = new ui::LookupCombo(this);
  Combo_JBR->setObjectName(u"Combo_JBR"_s);
  Label_ZHJ = new QLabel(this);
  Label_ZHJ->setObjectName(u"Label_ZHJ"_s);
  // The box is bound to the header's TJE field. Its commit() is true when a typed value was
  // written, and only then does ReductionEntered raise the value to the copied lines' share.
  Edit_TJE = new ui::FieldEdit(ticket().header(), u"TJE"_s, u"调减"_s, this);
  Edit_TJE->setObjectName(u"Edit_TJE"_s);
  Label_YJS = new QLabel(this);
  Label_YJS->setObjectName(u"Label_YJS"_s);
  btOK = button(u"审核通过(&T)"_s, this, "btOK");
  btJS = button(u"结算(&J)"_s, this, "btJS");
  btPrint = button(u"打印(&P)"_s, this, "btPrint");
  btExit = button(u"退出[&E]"_s, this, "btExit");
  Check_PrintDJ = new QCheckBox(u"审核通过后打印单据"_s, this);
  Check_PrintDJ->setFocusPolicy(Qt::NoFocus);
  tbBL = button(u"表栏[&B]"_s, this, "tbBL");
  tbHotKey = button(u"热键[&H]"_s, this, "tbHotKey");
  tbXF = button(u"消费[&X]"_s, this, "tbXF");
  tbCK = button(u"参考[&K]"_s, this, "tbCK");
  // btJS is left out on purpose: refresh enables it only on an audited return, the opposite of
  // these controls. btPrint is left out as well and stays usable either way.
  for (QWidget* w : std::initializer_list<QWidget*>{Combo_LX, Edit_DWBM, btChoosePartner, Combo_BM, Combo_JBR,
                                                    Edit_TJE, Edit_Codebar, btOK, tbCK})
    tagged(w);

  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {tbBL, tbHotKey, tbXF, tbCK}) tools->addWidget(b);
  tools->addWidget(Label_Info);
  tools->addWidget(Memo_MSG, 1);

  auto* head = new QGridLayout;
  // The caption is returned so the three balance captions can be hidden together with their
  // values.
  const auto pair = [&](int row, int col, const QString& label, QWidget* box) {
    auto* caption = new QLabel(label, this);
    head->addWidget(caption, row, col);
    head->addWidget(box, row, col + 1);
    return caption;
  };
  pair(0, 0, u"单据编号："_s, Edit_ID);
  pair(0, 2, u"日期："_s, Label_RQ);
  pair(0, 4, u"销售类型："_s, Combo_LX);
  auto* customer = new QWidget(this);
  auto* customerLay = new QHBoxLayout(customer);
  customerLay->setContentsMargins(0, 0, 0, 0);
  customerLay->addWidget(Edit_DWBM, 2);
  customerLay->addWidget(btChoosePartner);
  customerLay->addWidget(Label_DWMC, 3);
  pair(1, 0, u"客户："_s, customer);
  pair(1, 2, u"部门："_s, Combo_BM);
  pair(1, 4, u"备注："_s, Edit_BZ);
  Caption_YUSYE = pair(2, 0, u"预收余额"_s, Label_YUSYE);
  Caption_YINSYE = pair(2, 2, u"应收余额"_s, Label_YINSYE);
  Caption_YINFYE = pair(2, 4, u"应付余额"_s, Label_YINFYE);

  auto* entry = new QGridLayout;
  entry->addWidget(new QLabel(u"商品条码："_s, this), 0, 0);
  entry->addWidget(Edit_Codebar, 0, 1);
  entry->addWidget(new QLabel(u"营业员："_s, this), 0, 2);
  entry->addWidget(Combo_JBR, 0, 3);
  entry->addWidget(new QLabel(u"总   计："_s, this), 1, 0);
  entry->addWidget(Label_ZHJ, 1, 1);
  entry->addWidget(new QLabel(u"调   减："_s, this), 1, 2);
  entry->addWidget(Edit_TJE, 1, 3);
  entry->addWidget(new QLabel(u"应   付："_s, this), 1, 4);
  entry->addWidget(Label_YJS, 1, 5);

  auto* actions = new QHBoxLayout;
  actions->addWidget(Check_PrintDJ);
  actions->addStretch();
  for (QPushButton* b : {btOK, btJS, btPrint, btExit}) actions->addWidget(b);

  auto* top = new QVBoxLayout(this);
  top->addWidget(ui::MakeTitlePanel(this, Label_Title, u"qtth_"_s, app().SoftType));
  top->addLayout(tools);
  top->addLayout(head);
  top->addWidget(grid, 1);
  top->addLayout(entry);
  top->addLayout(actions);
  // The tab order runs through the header, then the grid, then the entry box, the salesperson and
  // the reduction. The buttons take no focus, so they are outside it.
  QWidget::setTabOrder(Edit_ID, Combo_LX);
  QWidget::setTabOrder(Combo_LX, Edit_DWBM);
  QWidget::setTabOrder(Edit_DWBM, Combo_BM);
  QWidget::setTabOrder(Combo_BM, Edit_BZ);
  QWidget::setTabOrder(Edit_BZ, grid);
  QWidget::setTabOrder(grid, Edit_Codebar);
  QWidget::setTabOrder(Edit_Codebar, Combo_JBR);
  QWidget::setTabOrder(Combo_JBR, Edit_TJE);
}

// Each handler that writes to the ticket returns while refreshing_ is set, because refresh sets
// these boxes itself and would otherwise feed its own values back into the ticket.
void TFormXS_THD_POS::connectWidgets() {
  SalesTicket& t = ticket();
  // Departments are keyed by BM and show MC. The salespeople are keyed by BM and show both code
  // and name.
  Combo_BM->setList(&t.departments(), u"BM"_s, {u"MC"_s});
  Combo_JBR->setList(&t.staff(), u"BM"_s, {u"BM"_s, u"MC"_s}, u"MC"_s);

  // The number is passed to the ticket as it is typed. Leaving the box runs LeaveIdBox, and
  // refresh follows because what is shown may change.
  connect(Edit_ID, &QLineEdit::textEdited, this, [this](const QString& text) { ticket().SetIdText(text); });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] {
    guarded([this] { ticket().LeaveIdBox(); });
    refresh();
  });
  // Only typing by hand counts. The modified flag is cleared before SetCustomerText, so a later
  // editingFinished without new typing does nothing.
  connect(Edit_DWBM, &QLineEdit::editingFinished, this, [this] {
    if (refreshing_ || !Edit_DWBM->isModified()) return;
    Edit_DWBM->setModified(false);
    guarded([this] { ticket().SetCustomerText(Edit_DWBM->text().trimmed(), true); });
    refresh();
  });
  connect(btChoosePartner, &QPushButton::clicked, this, [this] { runHotKey(action::ChoosePartner); });
  connect(Combo_LX, &QComboBox::currentTextChanged, this, [this](const QString& type) {
    if (refreshing_) return;
    guarded([&] { ticket().SetSaleType(type); });
    refresh();
  });
  connect(Combo_BM, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { ticket().SetDepartment(key.toString()); });
    refresh();
  });
  // Leaving the salesperson chosen by hand goes on to the approval.
  Combo_JBR->installEventFilter(this);
  connect(Combo_JBR, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { ticket().SetSalesperson(key.toString()); });
    refresh();
  });
  // The remark goes into the header at each keystroke, and only while the return is editable.
  // refresh leaves the box alone while it has the focus, so the typing is not overwritten.
  connect(Edit_BZ, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (ticket().isOpen() && !ticket().isAudited()) ticket().setHeaderValue(u"BZ"_s, text);
  });
  connect(Edit_TJE, &QLineEdit::editingFinished, this, [this] {
    if (Edit_TJE->commit()) guarded([this] { ret_->ReductionEntered(); });
    refresh();
  });
  // Only the value in memory changes here; Close writes it to [XTD_POS] PrintDJ.
  connect(Check_PrintDJ, &QCheckBox::toggled, this, [this](bool on) { ret_->PrintAfterApproval = on; });
  connect(btOK, &QPushButton::clicked, this, &TFormXS_THD_POS::btOKClick);
  connect(btJS, &QPushButton::clicked, this, [this] {
    guarded([this] { ret_->Settle(); });
    refresh();
  });
  // Pending edits are committed first so the printed return holds what is on screen.
  connect(btPrint, &QPushButton::clicked, this, [this] {
    commitBoxes();
    guarded([this] { ret_->Print(); });
    refresh();
  });
  // Exit goes through reject and therefore through done, with its question about unsaved changes.
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(tbBL, &QPushButton::clicked, this, [this] { ShowColumnSetup(grid, kFormKey); });
  connect(tbHotKey, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(tbXF, &QPushButton::clicked, this, [this] { guarded([this] { ret_->ShowConsumption(); }); });
  connect(tbCK, &QPushButton::clicked, this, [this] {
    guarded([this] { ret_->Reference(); });
    refresh();
  });
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this] { runHotKey(action::GoodsPictures); });
  // The lines and the header change from the grid and from the logic: the totals follow.
  connect(&t.lines(), &db::RowSet::valueChanged, this, [this] {
    if (!refreshing_) refresh();
  });
  connect(&t.header(), &db::RowSet::valueChanged, this, [this] {
    if (!refreshing_) refresh();
  });
}

bool TFormXS_THD_POS::documentOpen() const { return ret_->ticket().isOpen(); }
bool TFormXS_THD_POS::documentAudited() const { return ret_->ticket().isAudited(); }

// Every call into the logic that can reach the database runs through here, so its database errors
// are shown to the cashier.
void TFormXS_THD_POS::guarded(const std::function<void()>& work) { ShowingDbErrors(this, work); }

// The flag makes a nested call a no-op. For example, setKeyValue on Combo_BM may emit
// keyValueChanged; that handler then sees refreshing_ and returns without calling SetDepartment.
void TFormXS_THD_POS::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  SalesTicket& t = ticket();
  const bool open = t.isOpen();
  const bool audited = t.isAudited();
  if (Edit_ID->text() != t.IdText) Edit_ID->setText(t.IdText);
  Edit_ID->setReadOnly(!t.IdEditable);
  // The date is empty when no return is open. A new, unsaved return shows only the date from
  // DateBox, and a saved one shows the header's RQ with its time.
  Label_RQ->setText(!open ? QString()
                    : t.IsNewTicket ? t.DateBox.toString(u"yyyy-MM-dd"_s)
                                    : t.header().dateTime(0, u"RQ"_s).toString(u"yyyy-MM-dd HH:mm:ss"_s));
  // With no return open, the combo shows the ticket's SaleType setting.
  Combo_LX->setCurrentText(open ? t.headerText(u"LX"_s) : t.SaleType);
  Combo_LX->setEnabled(!t.rights.saleTypeFixed);
  // The customer code is not overwritten while the cashier is typing it in the box.
  if (!Edit_DWBM->hasFocus() || !Edit_DWBM->isModified()) Edit_DWBM->setText(t.headerText(u"DWBM"_s));
  Edit_DWBM->setModified(false);
  members::SetBoxLocked(Edit_DWBM, t.rights.customerReadOnly);  // grey and out of the tab order
  Label_DWMC->setText(t.headerText(u"DWMC"_s));
  const auto key = [&](const char* f) {
    const QString v = t.headerText(QLatin1String(f));
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  Combo_BM->setKeyValue(key("BMBM"));
  Combo_JBR->setKeyValue(key("JBRBM"));
  if (!Edit_BZ->hasFocus()) Edit_BZ->setText(t.headerText(u"BZ"_s));
  // A balance and its caption show only when it is not 0.
  const auto balance = [](QLabel* caption, QLabel* l, const SalesTicket::BalanceBox& b) {
    l->setText(b.shown ? FormatPreviousAmount(b.value).trimmed() : QString());
    caption->setVisible(b.shown);
    l->setVisible(b.shown);
  };
  balance(Caption_YUSYE, Label_YUSYE, t.balances.advance);
  balance(Caption_YINSYE, Label_YINSYE, t.balances.receivable);
  balance(Caption_YINFYE, Label_YINFYE, t.balances.payable);
  Label_ZHJ->setText(FormatPreviousAmount(t.headerNumber(u"ZHJ"_s)).trimmed());
  // The reduction box reloads from the header only when it is not being typed in.
  if (!Edit_TJE->hasFocus()) Edit_TJE->refresh();
  members::SetBoxLocked(Edit_TJE, t.rights.reductionReadOnly);
  Label_YJS->setText(FormatPreviousAmount(t.headerNumber(u"YJS"_s)).trimmed());
  ShowTotalsFooter(*grid, t.totals());
  // Editing is allowed only on an open return that is not audited, and the grid's editable columns
  // and appending follow the same rule.
  SetControlsEnabled(this, open && !audited, 5);
  SetBlueColumnsReadOnly(grid, !open || audited);
  grid->setAllowAppend(open && !audited);
  grid->setAllowDelete(false);  // Insert and Ctrl+Delete do nothing; action 801 deletes
  // The settlement button works only on an audited return; before that, Approve opens the
  // settlement as part of the approval.
  btJS->setEnabled(open && audited);
  refreshing_ = false;
}

// Focus targets in the grid go to the named column of the current line, or of row 0 when there is
// no current line.
void TFormXS_THD_POS::focusOn(Focus f) {
  const auto cell = [this](const char* field) {
    const int row = std::max(0, ticket().lines().currentRow());
    grid->setCurrentCell(row, grid->columnOf(QLatin1String(field)));
    grid->view()->setFocus(Qt::ShortcutFocusReason);
  };
  switch (f) {
    case Focus::IdBox: Edit_ID->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::Department: Combo_BM->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::Customer: Edit_DWBM->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::Salesperson: Combo_JBR->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::SaleType: Combo_LX->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::EntryBox:
      if (Edit_Codebar->isEnabled()) Edit_Codebar->setFocus(Qt::ShortcutFocusReason);
      break;
    case Focus::Reduction: Edit_TJE->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::Remark: Edit_BZ->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::FinalizeButton: btOK->setFocus(Qt::ShortcutFocusReason); break;
    case Focus::Grid:
    // Focusing the grid itself and focusing its goods-code cell both land on SPBM.
    case Focus::GridGoodsCode: cell("SPBM"); break;
    case Focus::GridColour: cell("YSBM"); break;
    case Focus::GridSerial: cell("CHKH"); break;
    case Focus::GridQuantity: cell("SL"); break;
    case Focus::StepBack: grid->stepCell(true); break;
  }
}

// The buttons take no focus, so clicking one ends no editing. This delivers what only
// editingFinished would otherwise deliver: the open grid cell, the reduction (with its raise to
// the share) and a customer code typed by hand.
void TFormXS_THD_POS::commitBoxes() {
  CommitGridEdit(grid);
  if (Edit_TJE->commit()) guarded([this] { ret_->ReductionEntered(); });
  if (Edit_DWBM->isModified()) {
    Edit_DWBM->setModified(false);
    guarded([this] { ticket().SetCustomerText(Edit_DWBM->text().trimmed(), true); });
  }
}

void TFormXS_THD_POS::btOKClick() {
  commitBoxes();
  guarded([this] { ret_->Approve(); });
  refresh();
}

// The box is emptied before the logic runs, so it is empty even when the lookup fails or throws.
void TFormXS_THD_POS::Edit_CodebarEnter() {
  const QString text = Edit_Codebar->text().trimmed();
  Edit_Codebar->clear();
  guarded([&] { ret_->EntryBoxEnter(text); });
  refresh();
}

// Focus moves are handled here. Every other action first commits an open grid cell, so a value
// being typed counts, and then goes to RunAction.
void TFormXS_THD_POS::runHotKey(int xh) {
  namespace a = action;
  switch (xh) {
    case a::FocusDocNo: focusOn(Focus::IdBox); return;
    case a::FocusDept: focusOn(Focus::Department); return;
    case a::FocusCustomer: focusOn(Focus::Customer); return;
    case a::FocusSalesperson: focusOn(Focus::Salesperson); return;
    case a::FocusSaleType: focusOn(Focus::SaleType); return;
    case a::FocusEntryBox: focusOn(Focus::EntryBox); return;
    case a::FocusReduction: focusOn(Focus::Reduction); return;
    case a::FocusRemark: focusOn(Focus::Remark); return;
    case a::FocusLines: focusOn(Focus::GridGoodsCode); return;
    case a::ChoosePartner:
      // Choosing a partner does nothing on a closed or audited return. The focus moves to the
      // customer box first unless that box is read-only.
      if (!ticket().isOpen() || ticket().isAudited()) return;
      if (!Edit_DWBM->isReadOnly()) focusOn(Focus::Customer);
      guarded([this] { ticket().ChooseCustomer(); });
      refresh();
      return;
    case a::GoodsPictures:
      // When no line is current, no picture is shown.
      if (const int row = ticket().lines().currentRow(); ticket().isOpen() && row >= 0)
        ShowGoodsPicture(ticket().lines().text(row, u"SPBM"_s));
      return;
    case a::SearchLines:
      if (ticket().isOpen()) SearchGoods(ticket().lines());
      return;
    case a::DeleteLine:
      CommitGridEdit(grid);
      guarded([this] { ret_->RunAction(a::DeleteLine); });
      refresh();
      return;
    default:
      CommitGridEdit(grid);
      guarded([&] { ret_->RunAction(xh); });
      refresh();
      return;
  }
}

bool TFormXS_THD_POS::formKeyPress(QKeyEvent* e) {
  // Escape without modifiers closes the window through reject, and so through done.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    reject();
    return true;
  }
  // Insert adds no line in the grid (the entry box, the pickers and Down on the last line do).
  if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Insert &&
      grid->isAncestorOf(focusWidget()) && !GridEditing(grid))
    return true;
  // Enter in the entry box looks the text up and keeps the focus in the box.
  if (ui::isEnterKey(e) && focusWidget() == Edit_Codebar) {
    Edit_CodebarEnter();
    return true;
  }
  return false;
}

bool TFormXS_THD_POS::eventFilter(QObject* watched, QEvent* event) {
  // closing_ keeps focus losses during closing from running LeaveSalesperson.
  if (!closing_ && watched == Combo_JBR && event->type() == QEvent::FocusOut && ticket().isOpen() &&
      !ticket().isAudited()) {
    // Its own drop-down list or another window taking the focus is no leaving.
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) ticket().LeaveSalesperson();
  }
  return TDocumentForm::eventFilter(watched, event);
}

void TFormXS_THD_POS::done(int r) {
  // A second call while closing returns at once.
  if (closing_) return;
  // Closing with unsaved changes of an open return asks first; No stays.
  if (!ticket().MayLeaveTicket()) return;
  // The flag is set before Close, so focus events during the logic's Close and during teardown
  // take no action.
  closing_ = true;
  guarded([this] { ret_->Close(); });
  TDocumentForm::done(r);
}

// With no number, the window opens on a new return.
void ShowReturnTicket(QWidget* owner) { ShowReturnTicketFor(owner, QString()); }

// The window runs modally and is destroyed on return. A DbError thrown while it is built (Create
// is not guarded) is shown as a warning, and no window opens.
void ShowReturnTicketFor(QWidget* owner, const QString& number) {
  try {
    TFormXS_THD_POS form(owner, number);
    form.exec();
  } catch (const db::DbError& e) {
    ui::warning(e.text(), u"提示："_s, owner);
  }
}

}  // namespace till::frontdesk
