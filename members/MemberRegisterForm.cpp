/*
 * Puts a dialog over MemberRegister: the tool rows, the category tree, the filter and department
 * boxes, the grid, the pager and the footer boxes are built around logic_, and every change of
 * what is listed goes through reload(). reload() first commits the open cell edit. It then lets
 * MemberRegister save or drop pending changes and reads the boxes into it inside the change it
 * applies, and afterwards redraws the pager and footer. When nothing was loaded, it moves to the
 * row that was refused. syncing_ is raised while the code itself fills the department box and the
 * tree, so those changes load nothing. The member buttons open a window for the current code and
 * then reread that member's row.
 */
#include "members/MemberRegisterForm.h"

#include "core/ReportDialogs.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/pickers/PickerForm.h"
#include "core/print/TablePrint.h"
#include "core/rules/Prices.h"
#include "core/rules/Rights.h"
#include "core/sheets/ExcelExport.h"
#include "core/sheets/ImportDataForm.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/ScreenFit.h"
#include "members/cards/CardListForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/MemberForms.h"
#include "members/ToolButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace till::members {

namespace {

// Widths are character counts scaled to the form's font. The columns passed true as the fourth
// argument are the ones typed into; the looked-up names, the balances, the receivables and the
// last consumption date are passed without it.
QList<ui::GridColumn> memberColumns(const QWidget* form) {
  using ui::CellEditor;
  using ui::gridColumn;
  const auto w = [form](int chars) { return CharsWide(form, chars); };
  ui::GridColumn xb = gridColumn("XB", "性别", w(4), true, CellEditor::Pick);
  // The sex is picked from exactly two choices, each shown and stored as the same text.
  xb.pickList = {{QStringLiteral("男"), QStringLiteral("男")}, {QStringLiteral("女"), QStringLiteral("女")}};
  ui::GridColumn syjg = gridColumn("SYJG", "适用价格", w(10), true, CellEditor::Pick);
  // The price level choices are the names from GetPriceLevelNames split at commas, shown and
  // stored alike. An empty name string still yields one empty choice, because split keeps empty
  // parts.
  for (const QString& name : GetPriceLevelNames(false).split(u',')) syjg.pickList.emplace_back(name, name);
  // Code and name come first, so the two frozen columns set after binding are these two.
  QList<ui::GridColumn> cols{gridColumn("BM", "会员编码", w(15), true),
                             gridColumn("MC", "会员名称", w(20), true),
                             xb,
                             gridColumn("SR", "生日", ui::textCellWidth(form, ui::kDateSample.toString()), true),
                             gridColumn("DH", "电话", w(15), true),
                             gridColumn("SJ", "手机", w(15), true),
                             gridColumn("CZ", "传真", w(15), true),
                             gridColumn("DZ", "地址", w(30), true),
                             gridColumn("SFZ", "身份证号", w(20), true),
                             gridColumn("XQAH", "兴趣爱好", w(20), true),
                             gridColumn("DWZY", "单位职业", w(20), true),
                             gridColumn("HYJB", "会员级别|编码", w(6), true),
                             gridColumn("HYJBMC", "会员级别|名称", w(12)),
                             syjg,
                             gridColumn("SYZK", "适用折扣", w(8), true),
                             gridColumn("LJXF", "累计消费", w(10)),
                             gridColumn("LJJF", "积分|累计", w(10)),
                             gridColumn("DXJF", "积分|兑现", w(10)),
                             gridColumn("SYJF", "积分|剩余", w(10)),
                             gridColumn("CARD_CZ", "储值卡|充值", w(10)),
                             gridColumn("CARD_XF", "储值卡|消费", w(10)),
                             gridColumn("CARD_YE", "储值卡|余额", w(10)),
                             gridColumn("YUSYE", "预收账款", w(10)),
                             gridColumn("YINSYE", "应收账款", w(10)),
                             gridColumn("ZJXFRQ", "最近消费日期", w(10)),
                             gridColumn("DJRQ", "登记日期", w(10), true),
                             gridColumn("XYTS", "信用天数", w(8), true),
                             gridColumn("LLBM", "所在部门|编码", w(8), true),
                             gridColumn("BMMC", "所在部门|名称", w(16)),
                             gridColumn("JP", "简拼", w(10), true),
                             gridColumn("LB", "类别", w(8), true),
                             gridColumn("SB_FLAG", "双倍积分", w(6), true, CellEditor::Check),
                             gridColumn("SJ_FLAG", "自动升级", w(6), true, CellEditor::Check),
                             gridColumn("QY_FLAG", "启用", w(4), true, CellEditor::Check)};
  // Only the two registration and consumption dates get a display format; the birthday SR is only
  // sized from the date sample.
  for (ui::GridColumn& c : cols)
    if (c.fieldName == u"ZJXFRQ" || c.fieldName == u"DJRQ") c.displayFormat = QStringLiteral("yyyy-MM-dd");
  return cols;
}

// Enter as every form has it; Insert and Ctrl+Delete in the grid are the navigator's insert and
// delete.
class RegisterKeys : public ui::EnterToNextFilter {
 public:
  explicit RegisterKeys(TFormHY_POS* form) : ui::EnterToNextFilter(form), form_(form) {}

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    // NavigatorKey reports whether it took the key and, if so, calls the form's insertRow or
    // deleteRow, the same paths as the navigator's buttons; every other key falls through to the
    // Enter handling.
    if (NavigatorKey(e, form_->grid(), [this] { form_->insertRow(); }, [this] { form_->deleteRow(); })) return true;
    return ui::EnterToNextFilter::previewKey(e, receiver);
  }

 private:
  TFormHY_POS* form_;
};

}  // namespace

TFormHY_POS::~TFormHY_POS() { ui::DropChildWidgets(this); }

// The order matters: prepare() must fill the rows' columns and the department box before the grid
// and the department combo bind to them. The connections are made before the tree is built, so the
// first load already runs through reload().
TFormHY_POS::TFormHY_POS(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("VIP会员管理"));
  setObjectName(QStringLiteral("FormHY_POS"));
  logic_.setWindow(this);
  // The callback redraws the pager when the record count that runs in the background arrives, so
  // the page count can follow a load.
  logic_.countInBackground([this] { showPager(); });

  auto* outer = new QVBoxLayout(this);
  // ToolButtonRow stores the buttons in caption order, so these captions must stay in the order of
  // the ToolButton enum; "汇总" lands in btLoad.
  outer->addLayout(
      ToolButtonRow(this, {"保存[&S]", "导入[&I]", "导出[&O]", "打印[&P]", "表栏[&B]", "条件[&T]", "汇总[&H]", "退出[&E]"}, tools_));

  QVBoxLayout* lay = nullptr;
  // AddCategorySplit returns the tree and sets lay to the layout of the pane on its right.
  tv_lb = AddCategorySplit(outer, lay);
  QWidget* right = lay->parentWidget();

  // Same rule as the tool row: the captions follow the MemberButton enum.
  QHBoxLayout* upper = ToolButtonRow(right, {"发卡[&F]", "充值[&C]", "兑分[&D]", "清单[&L]"}, memberButtons_);
  // On a narrow screen the filter and the department take a row of their own below the buttons.
  QHBoxLayout* filters = ui::IsNarrowScreen(ui::ScreenFor(owner)) ? new QHBoxLayout : upper;
  // The filter text is tagged to keep Enter, which filterEnter, connected below, handles.
  AddFilterBoxes(filters, right, filterItem_, filterEdit_);
  ui::setTag(filterEdit_, ui::kTagKeepsEnter);
  filters->addWidget(new QLabel(QStringLiteral("部门："), right));
  dept_ = new ui::LookupCombo(right);
  dept_->setMinimumWidth(160);
  filters->addWidget(dept_);
  navigator_ = new RecordNavigator(right);
  upper->addWidget(navigator_);
  lay->addLayout(upper);
  // On a wide screen filters is upper itself and is added only once.
  if (filters != upper) lay->addLayout(filters);

  grid_ = new ui::DataGrid(right);
  grid_->setToolTip(QStringLiteral("双击－查询客户消费记录"));
  ui::UseInputMethod(grid_);
  lay->addWidget(grid_, 1);

  auto* footer = new QHBoxLayout;
  const PagerControls pager = AddPagerControls(footer, right);
  for (int i = 0; i < 4; ++i) pageButtons_[i] = pager.buttons[i];
  pageLabel_ = pager.label;
  pageSize_ = pager.pageSize;
  totals_ = new QCheckBox(QStringLiteral("显示合计"), right);
  footer->addWidget(totals_);
  birthday_ = new QCheckBox(QStringLiteral("过生日的会员(提前"), right);
  footer->addWidget(birthday_);
  birthdayDays_ = new QLineEdit(right);
  birthdayDays_->setMaximumWidth(40);
  footer->addWidget(birthdayDays_);
  footer->addWidget(new QLabel(QStringLiteral("天)"), right));
  lay->addLayout(footer);

  // 1. The grid and its layout (the fields first, so numbers and dates take their formats);
  // 2. the price levels offered in SYJG.
  logic_.prepare();
  // prepare() has already run, so the field types exist when the grid takes the row set.
  grid_->setRowSet(&logic_.rows(), memberColumns(this));
  // The member's code and name stay in sight while the balances scroll into view (an operator's
  // own layout may freeze another count).
  grid_->setFrozenColumns(2);
  SetupGridColumns(grid_, QString::fromLatin1(MemberRegister::kLayoutName));
  ConnectDoubleClick(grid_, nullptr, [this] { showConsumption(); });
  // 3. Departments: "全部" without a load.
  dept_->setList(&logic_.departmentBox(), QStringLiteral("BM"), {QStringLiteral("MC")});
  syncing_ = true;
  dept_->setKeyValue(QStringLiteral("%"));
  syncing_ = false;
  // 4. Page size and birthday days; 5. filter items.
  pageSize_->setText(QString::number(logic_.pageSize()));
  birthdayDays_->setText(MemberRegister::readBirthdayDays());
  FillPartnerFilterItems(filterItem_, 2);
  // 8. The administrator's columns.
  applyColumns();

  connect(tv_lb, &QTreeWidget::currentItemChanged, this, &TFormHY_POS::treeNodeChanged);
  // The shared filter and pager helpers load through this form's reload, so the boxes are read
  // into logic_ and the footer follows.
  const ListReload reloadWith = [this](const std::function<void()>& change) { return reload(change); };
  ConnectListFilters(this, {dept_, filterItem_, filterEdit_}, syncing_, logic_, reloadWith);
  connect(filterEdit_, &QLineEdit::returnPressed, this, &TFormHY_POS::filterEnter);
  ConnectPager(this, pager, PageStateOf(logic_), reloadWith);
  // The footer is set only after a load, so toggling the totals reloads.
  connect(totals_, &QCheckBox::toggled, this, [this] { reload(); });
  // The birthdays change what is listed: from page 1, so the page shown is one that exists.
  connect(birthday_, &QCheckBox::toggled, this, [this] { reload([this] { logic_.setPage(1); }); });
  ConnectNavigatorMoves(navigator_, grid_);
  connect(navigator_, &RecordNavigator::insertRow, this, &TFormHY_POS::insertRow);
  connect(navigator_, &RecordNavigator::deleteRow, this, &TFormHY_POS::deleteRow);

  connect(tools_[btSave], &QPushButton::clicked, this, &TFormHY_POS::save);
  connect(tools_[btImport], &QPushButton::clicked, this, &TFormHY_POS::importRows);
  connect(tools_[btExport], &QPushButton::clicked, this, &TFormHY_POS::exportList);
  connect(tools_[btPrint], &QPushButton::clicked, this, &TFormHY_POS::printList);
  connect(tools_[btColumns], &QPushButton::clicked, this, [this] {
    ShowColumnSetup(grid_, QString::fromLatin1(MemberRegister::kLayoutName));
    applyColumns();
  });
  connect(tools_[btCondition], &QPushButton::clicked, this, &TFormHY_POS::editCondition);
  // "汇总" reloads the page with the boxes as they are; the sums themselves follow the 显示合计 box.
  connect(tools_[btLoad], &QPushButton::clicked, this, [this] { reload(); });
  // QDialog::reject ends in done(), so leaving by this button also meets the pending-changes
  // question.
  connect(tools_[btExit], &QPushButton::clicked, this, &TFormHY_POS::reject);
  connect(memberButtons_[btCard], &QPushButton::clicked, this, &TFormHY_POS::issueCard);
  connect(memberButtons_[btTopUp], &QPushButton::clicked, this, &TFormHY_POS::topUp);
  connect(memberButtons_[btRedeem], &QPushButton::clicked, this, &TFormHY_POS::redeemPoints);
  connect(memberButtons_[btCardList], &QPushButton::clicked, this, &TFormHY_POS::showCardList);
  new RegisterKeys(this);

  // 9. The category tree; its root is selected, which loads the first page.
  syncing_ = true;
  BuildPartnerCategoryTree(tv_lb, QString::fromUtf8(MemberRegister::kTreeRoot), 3);
  syncing_ = false;
  // While the tree was built, the node changes were ignored under syncing_, so the category is set
  // to the whole tree here and loaded explicitly.
  logic_.setCategory(QStringLiteral("%"), QString::fromUtf8(MemberRegister::kTreeRoot));
  reload();
  resize(1000, 640);
  grid_->view()->setFocus();
}

// The administrator gets the balance columns editable, with titles in the editable colour. Anybody
// else has the balances and the receivables made read-only. For the administrator the receivables
// keep what the columns were given.
void TFormHY_POS::applyColumns() {
  // The administrator types into the cumulative and card columns; nobody into the receivables.
  if (MemberRegister::editsBalances())
    SetColumnsReadOnly(grid_, MemberRegister::balanceColumns(), false, ui::editableTitleColor());
  else
    SetColumnsReadOnly(grid_, MemberRegister::balanceColumns() + u',' + MemberRegister::receivableColumns(), true, QColor());
}

void TFormHY_POS::treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  // The helper is given the reload, the expansion of the node's member categories (kind 3) and the
  // choice of the node's code and text as the category, along with syncing_.
  FollowCategoryNode(
      tv_lb, node, previous, syncing_, [this](const std::function<void()>& change) { return reload(change); },
      [this](QTreeWidgetItem* n) { ExpandPartnerCategoryNode(tv_lb, tv_lb, 3, categoryCode(n), true); },
      [this](QTreeWidgetItem* n) { logic_.setCategory(categoryCode(n), n->text(0)); });
}

bool TFormHY_POS::reload(const std::function<void()>& change) {
  // The commit brings the text of an open cell into the rows before MemberRegister decides whether
  // changes are pending.
  CommitGridEdit(grid_);
  bool loaded = false;
  RunGuarded(this, [&] {
    // The boxes are read inside the change, after any save question and after the caller's change.
    // For example, toggling the birthday box first sets page 1 and then reads the box. A thrown
    // error is shown by RunGuarded and leaves loaded false.
    loaded = logic_.reload([&] {
      if (change) change();
      // The boxes as they are when the page is read.
      logic_.setFilter(filterItem_->currentText(), filterEdit_->text());
      logic_.setBirthday(birthday_->isChecked(), birthdayDays_->text());
    });
  });
  if (!loaded) {
    showFailedRow();
    return false;
  }
  showPager();
  applyFooter();
  return true;
}

void TFormHY_POS::showPager() {
  UpdatePager(pageButtons_[0], pageButtons_[1], pageButtons_[2], pageButtons_[3], pageLabel_, logic_.pageSize(),
              logic_.page(), logic_.pages(), logic_.records());
}

void TFormHY_POS::applyFooter() {
  // The footer sums the points, card and receivable columns; LJXF is not among them.
  if (totals_->isChecked())
    SetupGridFooter(grid_, QStringLiteral("MC"), QStringLiteral("LJJF,DXJF,SYJF,CARD_CZ,CARD_XF,CARD_YE,YUSYE,YINSYE"), false);
  else
    grid_->setFooterVisible(false);
}

void TFormHY_POS::filterEnter() {
  // With a page size of 0, Enter only moves on. Otherwise the filter is applied from page 1, so
  // the page shown exists.
  if (logic_.pageSize() == 0)
    ui::focusNextControl(filterEdit_);
  else
    reload([this] { logic_.setPage(1); });
}

bool TFormHY_POS::save() {
  CommitGridEdit(grid_);
  bool saved = false;
  // An error thrown during the save is shown and leaves saved false, the same as a refusal.
  RunGuarded(this, [&] { saved = logic_.save(); });
  if (!saved) showFailedRow();
  return saved;
}

void TFormHY_POS::showFailedRow() {
  const int row = logic_.failedRow();
  // The current column is kept, or column 0 when there is none (currentColumn -1).
  if (row >= 0) grid_->setCurrentCell(row, std::max(grid_->currentColumn(), 0));
}

void TFormHY_POS::insertRow() {
  // logic_.insertRow gives -1 outside a leaf category, after its own message.
  InsertGridRow(grid_, [this] { return logic_.insertRow(); });
}

void TFormHY_POS::deleteRow() {
  DeleteGridRow(grid_, [this](int row) { logic_.deleteRow(row); });
}

void TFormHY_POS::issueCard() {
  // The right is tested before anything is committed or saved.
  if (LacksRight(this, QStringLiteral("HY_FK"))) return;
  CommitGridEdit(grid_);
  bool saved = false;
  // A member typed but not saved is written first, quietly, so the card is issued to the member
  // this list holds. When that save is refused, the refused row is shown and the card issue does
  // not open.
  RunGuarded(this, [&] { saved = logic_.saveNewMemberForCard(); });
  if (!saved) {
    showFailedRow();
    return;
  }
  openForMember([this](const QString& code) { ShowCardIssue(this, code); });
}

void TFormHY_POS::topUp() {
  if (LacksRight(this, QStringLiteral("HY_CZ"))) return;
  // The code handed on is "" when there is no current row.
  openForMember([this](const QString& code) { OpenTopUpForMember(this, code); });
}

void TFormHY_POS::redeemPoints() {
  if (LacksRight(this, QStringLiteral("HY_DXJF"))) return;
  openForMember([this](const QString& code) { OpenRedemptionForMember(this, code); });
}

void TFormHY_POS::openForMember(const std::function<void(const QString&)>& open) {
  const QString code = logic_.currentCode();
  // The reread runs after open returns. Unsaved edits in the row stay, and only what the window
  // changed in the account is refreshed.
  open(code);
  // The window's documents moved his card balance and points: the row shows them as stored.
  RunGuarded(this, [&] { logic_.rereadMember(code); });
}

void TFormHY_POS::showCardList() {
  if (LacksRight(this, QStringLiteral("HY_FK"))) return;
  // The card list is narrowed only by the builder's condition, not by the department, filter or
  // birthday boxes.
  ShowCardList(this, logic_.queryCondition());
}

void TFormHY_POS::showConsumption() {
  const QString code = logic_.currentCode();
  if (!code.isEmpty()) ShowConsumptionRecord(this, code);
}

void TFormHY_POS::editCondition() {
  // The condition applies with the next load.
  db::SqlCondition c;
  // Only an accepted dialog replaces the condition; the columns offered are those of BM_WLDW.
  if (AskQueryCondition(this, QString::fromLatin1(MemberRegister::kReportKey), CatalogueColumns(QStringLiteral("BM_WLDW")), c))
    logic_.setQueryCondition(c);
}

void TFormHY_POS::importRows() {
  CommitGridEdit(grid_);
  RunGuarded(this, [this] {
    std::unique_ptr<TFormImportData> form(
        TFormImportData::CreateForGrid(this, grid_, QString::fromLatin1(MemberRegister::kImportKey)));
    // The import form is created before import mode goes on, so a failed creation leaves the mode
    // off.
    logic_.setImportMode(true);
    // The guard turns import mode off when exec returns or throws, which gives the appended rows
    // the default level where the sheet gave none.
    struct Off {
      MemberRegister& logic;
      ~Off() { logic.setImportMode(false); }
    } off{logic_};
    form->exec();
  });
}

void TFormHY_POS::exportList() {
  // Export and print need the right and a loaded page; the commit puts a half-typed cell into what
  // is written.
  if (LacksRight(this, QStringLiteral("HY_DY_DC")) || !logic_.isOpen()) return;
  CommitGridEdit(grid_);
  ExportToExcel(grid_, QStringLiteral("会员清单"), QStringLiteral("黑体"), 18, this);
}

void TFormHY_POS::printList() {
  if (LacksRight(this, QStringLiteral("HY_DY_DC")) || !logic_.isOpen()) return;
  CommitGridEdit(grid_);
  // Only the rows of the loaded page are printed, with the grid's columns.
  PrintDataSet(QStringLiteral("会员清单"), QString(), QString(), logic_.rows(), 9, true, 0, 0, this, TableColumnsOf(*grid_));
}

// Every way of closing reaches done(): the exit button, Esc and the title bar.
void TFormHY_POS::done(int r) {
  CommitGridEdit(grid_);
  bool close = false;
  // A refused close or a thrown error leaves the window open and the settings unwritten.
  RunGuarded(this, [&] { close = logic_.canClose(); });
  if (!close) return;
  logic_.writeSettings(birthdayDays_->text());
  QDialog::done(r);
}

void ShowMemberRegister(QWidget* owner) {
  // The form is built inside RunGuarded, so database errors thrown by its constructor are shown
  // and no window opens. The owner only parents those messages.
  RunGuarded(owner, [] {
    TFormHY_POS form(nullptr);
    form.exec();
  });
  QCoreApplication::processEvents();
}

}  // namespace till::members
