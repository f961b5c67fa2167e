/*
 * Builds the goods picker dialog. It has a category tree, a filter row and a grid over a
 * GoodsPickerBase's rows. Below the grid sit a record navigator with tool buttons, a tick row and
 * a pager, and a popup opens purchase, sales or stock-distribution forms for the current row. The
 * form only arranges widgets; every list change goes through reload, which commits the open cell
 * edit, asks leavePage, applies the change and calls load. The picker object therefore keeps all
 * page, filter and category state. Subclasses build their columns and then call start;
 * TFormChoiceSP adds row insert, delete, copy, paste, initials and save, and ChooseGoods runs it
 * modally.
 */
#include "core/goods/GoodsPickerForm.h"

#include "core/AppState.h"
#include "core/goods/GoodsHistoryForm.h"
#include "core/goods/StockByDepartmentForm.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/lists/Paging.h"
#include "core/rules/Numbers.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace till {

namespace {

// Caption of the category tree's root; start pairs it with the code "%" both when building the
// tree and as the picker's first category.
const QString kRootText = QStringLiteral("商品类别");

// No button becomes auto-default, so Enter is left to the form's key handling instead of pressing
// whichever button last had focus.
QPushButton* button(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  return b;
}

// Unlike the text helpers, which take a count of characters, this takes a width already in pixels,
// and it shows values with two decimals.
ui::GridColumn decimalColumn(const char* field, const char* caption, int width, bool editable) {
  ui::GridColumn c = ui::gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), width, editable);
  c.displayFormat = QStringLiteral("0.00");
  return c;
}

// The tick column "XZ" is editable with a check editor in both column lists; applySingleChoice
// finds it by this field name, so the name must not change.
ui::GridColumn tickColumn(const QWidget* form) {
  return ui::gridColumn(QStringLiteral("XZ"), QStringLiteral("选择"), CharsWide(form, 4), true, ui::CellEditor::Check);
}

// A barcode column as wide as the 13 digits it holds.
ui::GridColumn barcodeColumn(const QWidget* form, ui::GridColumn c) {
  // The width is measured from the barcode sample in the form's font and replaces the width the
  // caller passed in.
  c.width = ui::textCellWidth(form, ui::kBarcodeSample.toString());
  return c;
}

}  // namespace

// Every column here is created editable; the order of the list is the grid's column order.
QList<ui::GridColumn> GoodsEditorColumns(const QWidget* form) {
  using ui::CellEditor;
  using ui::gridColumn;
  const auto w = [form](int chars) { return CharsWide(form, chars); };
  const auto text = [&](const char* f, const char* caption, int chars) {
    return gridColumn(QString::fromLatin1(f), QString::fromUtf8(caption), w(chars), true);
  };
  const auto flag = [&](const char* f, const char* caption) {
    return gridColumn(QString::fromLatin1(f), QString::fromUtf8(caption), w(4), true, CellEditor::Check);
  };
  // The PPBM and SXBM code columns stay in the grid but are hidden, while PPMC and SXMC show the
  // names.
  ui::GridColumn ppbm = text("PPBM", "品牌编码", 3);
  ppbm.visible = false;
  ui::GridColumn sxbm = text("SXBM", "属性编码", 1);
  sxbm.visible = false;
  ui::GridColumn sxmc = gridColumn(QStringLiteral("SXMC"), QStringLiteral("属性"), w(10), true, CellEditor::Pick);
  // Each pick list entry uses the goods kind's name for both of its parts.
  for (const GoodsKind& k : GoodsKinds()) sxmc.pickList.emplace_back(k.name, k.name);
  QList<ui::GridColumn> cols{tickColumn(form),
                             text("BM", "商品编码", 15),
                             barcodeColumn(form, text("TM", "商品条码", 15)),
                             text("MC", "商品名称", 30),
                             text("PZMC", "配置", 12),
                             text("CDMC", "产地", 10),
                             ppbm,
                             text("PPMC", "品牌", 10),
                             sxbm,
                             sxmc,
                             text("BXQX", "保修期(月)", 6),
                             text("JLDW", "单位", 4),
                             decimalColumn("MJSL", "每件数量", w(8), true),
                             decimalColumn("MIN_KC", "最低库存", w(8), true),
                             decimalColumn("MAX_KC", "最高库存", w(8), true),
                             decimalColumn("RT", "税率(%)", w(6), true),
                             decimalColumn("JJ", "进价", w(10), true),
                             decimalColumn("PFJ", "批发价", w(10), true),
                             decimalColumn("LSJ", "零售价", w(10), true),
                             decimalColumn("HYJ", "会员价", w(10), true),
                             decimalColumn("P1", "售价一", w(10), true),
                             decimalColumn("P2", "售价二", w(10), true),
                             decimalColumn("P3", "售价三", w(10), true),
                             decimalColumn("P4", "售价四", w(10), true),
                             decimalColumn("P5", "售价五", w(10), true),
                             decimalColumn("ZDJ", "最低价", w(10), true),
                             decimalColumn("GZJ", "跟踪价", w(10), true),
                             flag("ZP_FLAG", "赠品"),
                             flag("DZ_FLAG", "打折"),
                             flag("JF_FLAG", "积分"),
                             flag("QY_FLAG", "启用"),
                             text("HWBH", "货位编号", 10),
                             text("JP", "简拼", 10),
                             text("LB", "类别", 10)};
  return cols;
}

// This uses the same layout as the editor, with SL in place of the stock limits and no HYJ-to-GZJ
// price tail. The decimals are created non-editable and the flags read-only, while the shared tick
// column stays editable so rows can still be ticked.
QList<ui::GridColumn> StockGoodsColumns(const QWidget* form) {
  using ui::gridColumn;
  const auto w = [form](int chars) { return CharsWide(form, chars); };
  const auto text = [&](const char* f, const char* caption, int chars) {
    return gridColumn(QString::fromLatin1(f), QString::fromUtf8(caption), w(chars));
  };
  const auto flag = [&](const char* f, const char* caption) {
    ui::GridColumn c = gridColumn(QString::fromLatin1(f), QString::fromUtf8(caption), w(4), false, ui::CellEditor::Check);
    c.readOnly = true;
    return c;
  };
  return {tickColumn(form),
          text("BM", "商品编码", 15),
          barcodeColumn(form, text("TM", "商品条码", 15)),
          text("MC", "商品名称", 30),
          text("PZMC", "配置", 12),
          text("CDMC", "产地", 10),
          text("PPMC", "品牌", 10),
          text("SXMC", "属性", 6),
          text("BXQX", "保修期(月)", 6),
          text("JLDW", "单位", 4),
          decimalColumn("SL", "数量", w(8), false),
          decimalColumn("JJ", "进价", w(10), false),
          decimalColumn("PFJ", "批发价", w(10), false),
          decimalColumn("LSJ", "零售价", w(10), false),
          decimalColumn("HYJ", "会员价", w(10), false),
          decimalColumn("P1", "售价一", w(10), false),
          decimalColumn("P2", "售价二", w(10), false),
          decimalColumn("P3", "售价三", w(10), false),
          decimalColumn("P4", "售价四", w(10), false),
          decimalColumn("P5", "售价五", w(10), false),
          flag("ZP_FLAG", "赠品"),
          flag("DZ_FLAG", "打折"),
          flag("JF_FLAG", "积分"),
          text("JP", "简拼", 10),
          text("HWBH", "货位编号", 10)};
}

// ---------------------------------------------------------------- TGoodsPickerForm

TGoodsPickerForm::~TGoodsPickerForm() { ui::DropChildWidgets(this); }

// AddCategorySplit sets lay to the right-hand column's layout. Its parent widget parents every
// control created below. The editor flag adds the save and initials buttons and the double-click
// box.
TGoodsPickerForm::TGoodsPickerForm(QWidget* owner, GoodsPickerBase& picker, bool editor)
    : QDialog(owner), picker_(picker), editor_(editor) {
  setWindowTitle(QStringLiteral("<<商品资料>>选择"));

  auto* outer = new QHBoxLayout(this);
  QVBoxLayout* lay = nullptr;
  tv_lb = AddCategorySplit(outer, lay);
  QWidget* right = lay->parentWidget();

  auto* filterRow = new QHBoxLayout;
  AddFilterBoxes(filterRow, right, filterItem_, filterEdit_);
  lay->addLayout(filterRow);

  grid_ = new ui::DataGrid(right);
  lay->addWidget(grid_, 1);

  auto* tools = new QHBoxLayout;
  navigator_ = new RecordNavigator(right, editor);
  tools->addWidget(navigator_);
  tools->addStretch();
  btChoose_ = button(QStringLiteral("选中[&O]"), right);
  tools->addWidget(btChoose_);
  if (editor) {
    btSave_ = button(QStringLiteral("保存[&S]"), right);
    btInitials_ = button(QStringLiteral("简拼[&J]"), right);
    tools->addWidget(btSave_);
    tools->addWidget(btInitials_);
  }
  auto* btColumns = button(QStringLiteral("表栏[&B]"), right);
  auto* btKeys = button(QStringLiteral("热键[&H]"), right);
  auto* btExit = button(QStringLiteral("退出[&E]"), right);
  for (QPushButton* b : {btColumns, btKeys, btExit}) tools->addWidget(b);
  lay->addLayout(tools);

  editRow_ = new QHBoxLayout;
  btTickAll_ = button(QStringLiteral("全选(&C)"), right);
  btUntickAll_ = button(QStringLiteral("全撤(&R)"), right);
  editRow_->addWidget(btTickAll_);
  editRow_->addWidget(btUntickAll_);
  editRow_->addStretch();
  lay->addLayout(editRow_);

  pagerRow_ = new QHBoxLayout;
  const PagerControls pagerControls = AddPagerControls(pagerRow_, right);
  for (int i = 0; i < 4; ++i) pageButtons_[i] = pagerControls.buttons[i];
  pageLabel_ = pagerControls.label;
  pageSize_ = pagerControls.pageSize;
  if (editor) {
    doubleClick_ = new QCheckBox(QStringLiteral("双击选中"), right);
    // Only the editor creates this box and it starts checked; in other forms doubleClick_ stays
    // null.
    doubleClick_->setChecked(true);
    pagerRow_->addWidget(doubleClick_);
  }
  lay->addLayout(pagerRow_);

  popup_ = new QMenu(this);
  const char* items[] = {"采购记录(&J)", "销售记录(&X)", "库存分布(&F)"};
  // The action's index i (0, 1 or 2) is what openGoodsInfo switches on, so the order of items must
  // match.
  for (int i = 0; i < 3; ++i)
    connect(popup_->addAction(QString::fromUtf8(items[i])), &QAction::triggered, this, [this, i] { openGoodsInfo(i); });
  grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request gives a position in viewport coordinates, so it is mapped from the viewport, not
  // the view, to place the menu under the mouse.
  connect(grid_->view(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popup_->popup(grid_->view()->viewport()->mapToGlobal(p)); });

  connect(btChoose_, &QPushButton::clicked, this, &TGoodsPickerForm::chooseCurrent);
  // Column setup can make every column visible again, so the tick column is hidden again
  // afterwards in single-choice mode.
  connect(btColumns, &QPushButton::clicked, this, [this] {
    ShowColumnSetup(grid_, picker_.layoutName(), hidden_);
    applySingleChoice();
  });
  connect(btKeys, &QPushButton::clicked, this,
          [this] { ui::info(QStringLiteral("[F1过滤][F2明细][F3商品类别]"), QStringLiteral("[热键]提示："), this); });
  connect(btExit, &QPushButton::clicked, this, &TGoodsPickerForm::reject);
  // The open cell edit is written first so that a pending tick does not overwrite the rows tickAll
  // has just changed.
  connect(btTickAll_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid_);
    picker_.tickAll();
  });
  connect(btUntickAll_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid_);
    picker_.untickAll();
  });
  // Clearing the text fires textChanged, so without paging a change of filter field also reloads
  // the list.
  connect(filterItem_, &QComboBox::currentIndexChanged, this, [this] { filterEdit_->clear(); });
  connect(filterEdit_, &QLineEdit::textChanged, this, [this] {
    // Live filtering only happens when the page size is 0. Each keystroke then reloads from page
    // 1; with paging, Enter in the filter edit triggers the reload instead.
    if (picker_.pageSize() == 0) reload([this] { picker_.setPage(1); });
  });
  // Pager moves go through reload, so the editor's leavePage can refuse them.
  ConnectPager(this, pagerControls, PageStateOf(picker_), [this](const std::function<void()>& change) { return reload(change); });
  ConnectNavigatorMoves(navigator_, grid_);
  connect(tv_lb, &QTreeWidget::currentItemChanged, this, &TGoodsPickerForm::treeNodeChanged);
}

// hidden_ must be set before SetupGridColumns and the column setup button read it. The record
// count runs in the background and refreshes the pager when it finishes, while the first page is
// loaded straight away.
void TGoodsPickerForm::start(const QList<ui::GridColumn>& columns, const QString& hiddenColumns) {
  hidden_ = hiddenColumns;
  picker_.countInBackground([this] { showPager(); });
  grid_->setRowSet(&picker_.rows(), columns);
  SetupGridColumns(grid_, picker_.layoutName(), hidden_);
  applySingleChoice();
  if (picker_.single()) {
    btTickAll_->setEnabled(false);
    btUntickAll_->setEnabled(false);
  }
  pageSize_->setText(QString::number(picker_.pageSize()));
  FillGoodsFilterItems(filterItem_, false);
  // While syncing_ is set, FollowCategoryNode is given the flag, so the current-item changes
  // caused by filling the tree do not each reload the list.
  syncing_ = true;
  RunGuarded(this, [this] { BuildGoodsCategoryTree(tv_lb, QStringLiteral("%"), kRootText, {}, QStringLiteral("BM_SPLB"), true, {}); });
  syncing_ = false;
  // The root category is set on the picker directly instead of through the tree's signal, which
  // the flag has just been used to mute.
  picker_.setCategory(QStringLiteral("%"), kRootText);
  load();
  ui::FitDialogToScreen(this, {1000, 620});
  filterEdit_->setFocus();
}

// Enter in the filter edit gets the page size and both actions from PagedFilterEnter: choosing the
// current row, or reloading from page 1.
void TGoodsPickerForm::installKeys(std::function<bool(QKeyEvent*)> formKey) {
  PickerKeys::Targets keys;
  keys.filterEdit = filterEdit_;
  keys.grid = grid_;
  keys.tree = tv_lb;
  keys.choose = [this] { chooseCurrent(); };
  keys.filterEnter = PagedFilterEnter(filterEdit_, [this] { return picker_.pageSize(); }, [this] { chooseCurrent(); },
                                      [this] { reload([this] { picker_.setPage(1); }); });
  keys.formKey = std::move(formKey);
  new PickerKeys(this, keys);
}

void TGoodsPickerForm::applySingleChoice() {
  // columnOf gives a negative value when the grid has no XZ column, and then nothing is hidden.
  const int c = grid_->columnOf(QStringLiteral("XZ"));
  if (c >= 0 && picker_.single()) grid_->setColumnVisible(c, false);
}

// Expanding a node fills it on demand with the children of its category code. Selecting a node
// sets the picker's category through reload, so a refused leavePage keeps the list as it was.
void TGoodsPickerForm::treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  FollowCategoryNode(
      tv_lb, node, previous, syncing_, [this](const std::function<void()>& change) { return reload(change); },
      [this](QTreeWidgetItem* n) {
        ExpandGoodsCategoryNode(tv_lb, tv_lb, categoryCode(n), {}, QStringLiteral("BM_SPLB"), true);
      },
      [this](QTreeWidgetItem* n) { picker_.setCategory(categoryCode(n), n->text(0)); });
}

// The change is applied only after leavePage agrees. When it refuses, the page, filter and
// category stay as they were and the caller gets false.
bool TGoodsPickerForm::reload(const std::function<void()>& change) {
  CommitGridEdit(grid_);
  if (!leavePage()) return false;
  if (change) change();
  load();
  return true;
}

void TGoodsPickerForm::load() {
  // The filter is read from the widgets on every load, so a pager move or category change also
  // keeps the filter text typed so far.
  picker_.setFilter(filterItem_->currentText(), filterEdit_->text());
  RunGuarded(this, [this] { picker_.loadPage(); });
  showPager();
  // The cursor goes to the first row, and the column is at least 1 so the tick column 0 is not
  // current; for example, a current column of -1 becomes 1.
  if (!picker_.rows().isEmpty()) grid_->setCurrentCell(0, std::max(grid_->currentColumn(), 1));
  afterLoad();
}

void TGoodsPickerForm::showPager() {
  UpdatePager(pageButtons_[0], pageButtons_[1], pageButtons_[2], pageButtons_[3], pageLabel_, picker_.pageSize(),
              picker_.page(), picker_.pages(), picker_.records());
}

void TGoodsPickerForm::chooseCurrent() {
  CommitGridEdit(grid_);
  const QModelIndex cur = grid_->view()->currentIndex();
  // -1 is passed when no row is current, and the picker decides what that means. The dialog closes
  // as accepted only when choose returns true.
  if (picker_.choose(cur.isValid() ? cur.row() : -1)) accept();
}

// Nothing happens without a current row or when that row's BM is empty. Each form runs modally
// inside RunGuarded, so its errors are handled there.
void TGoodsPickerForm::openGoodsInfo(int item) {
  const QModelIndex cur = grid_->view()->currentIndex();
  if (!cur.isValid()) return;
  const QString code = picker_.rows().text(cur.row(), QStringLiteral("BM"));
  const QString name = picker_.rows().text(cur.row(), QStringLiteral("MC"));
  if (code.isEmpty()) return;
  const QString all = QStringLiteral("全部");
  RunGuarded(this, [&] {
    if (item == 0) {
      if (app().login.HideCost) return;  // purchase prices are costs
      TFormCX_RKJL form(this, QStringLiteral("%"), all, code, name, QStringLiteral("%"), all);
      form.exec();
    } else if (item == 1) {
      TFormCX_XSJL form(this, QStringLiteral("%"), all, code, name, QStringLiteral("%"), all);
      form.exec();
    } else if (item == 2) {
      TFormKc006 form(this, code);
      form.exec();
    }
  });
}

// Both accept and reject pass through here. mayClose can keep the dialog open, and the page size
// is written only when it really closes.
void TGoodsPickerForm::done(int r) {
  CommitGridEdit(grid_);
  if (!mayClose()) return;
  picker_.writePageSize();
  QDialog::done(r);
}

// ---------------------------------------------------------------- TFormChoiceSP

TFormChoiceSP::~TFormChoiceSP() { ui::DropChildWidgets(this); }

// The base gets a reference to the picker_ member of this class. The base constructor only stores
// it, and the columns, keys and start come in the body once picker_ exists.
TFormChoiceSP::TFormChoiceSP(QWidget* owner, QStringList& list)
    : TGoodsPickerForm(owner, picker_, true), picker_(list) {
  setObjectName(QString::fromLatin1(GoodsPicker::kLayoutName));
  picker_.setWindow(this);
  btCopy_ = button(QStringLiteral("整行复制(&F)"), this);
  btPaste_ = button(QStringLiteral("整行粘贴(&N)"), this);
  // Paste stays disabled until a row has been copied; after each copy, canPaste decides.
  btPaste_->setEnabled(false);
  // Indexes 2 and 3 put copy and paste after 全选 and 全撤 and ahead of the stretch.
  editRow_->insertWidget(2, btCopy_);
  editRow_->insertWidget(3, btPaste_);

  RunGuarded(this, [this] { picker_.prepareFields(); });
  QList<ui::GridColumn> columns = GoodsEditorColumns(this);
  for (ui::GridColumn& c : columns)
    if (c.fieldName == u"PZMC" || c.fieldName == u"CDMC" || c.fieldName == u"PPMC" || c.fieldName == u"JLDW") {
      const QString field = c.fieldName;
      // The field name is captured by value because the loop variable c does not outlive the loop;
      // the grid passes the row to pick for.
      c.ellipsis = [this, field](int row) { RunGuarded(this, [&] { picker_.pickCode(row, field); }); };
    }
  grid()->setRowForeground([this](int row) {
    const db::RowSet& rows = picker_.rows();
    // Rows inside the row set whose QY_FLAG is not "T" are drawn in the palette's Dark colour. All
    // other rows, including any index past rowCount, get an invalid QColor().
    return row < rows.rowCount() && rows.text(row, QStringLiteral("QY_FLAG")) != u"T" ? palette().color(QPalette::Dark)
                                                                                        : QColor();
  });
  ConnectDoubleClick(grid(), doubleClick_, [this] { chooseCurrent(); });
  ui::UseInputMethod(grid());

  connect(navigator(), &RecordNavigator::insertRow, this, &TFormChoiceSP::insertRow);
  connect(navigator(), &RecordNavigator::deleteRow, this, &TFormChoiceSP::deleteRow);
  connect(btSave_, &QPushButton::clicked, this, [this] { save(); });
  connect(btInitials_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid());
    bool written = false;
    RunGuarded(this, [&] { written = picker_.regenerateInitials(); });
    // If regeneration fails, or throws so that written stays false, the cursor moves to the row
    // the picker reports.
    if (!written) showFailedRow();
  });
  connect(btCopy_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid());
    picker_.copyRow(grid()->currentRow());
    btPaste_->setEnabled(picker_.canPaste());
  });
  connect(btPaste_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid());
    RunGuarded(this, [this] { picker_.pasteRow(grid()->currentRow()); });
  });

  // The editor's keys are checked before the picker keys so that NavigatorKey can claim the insert
  // and delete keys.
  installKeys([this](QKeyEvent* e) { return NavigatorKey(e, grid(), [this] { insertRow(); }, [this] { deleteRow(); }); });

  // start comes last so that every button, handler and key exists before the first page loads.
  start(columns, {});
}

// An exception leaves left false, so a failed check also keeps the current page.
bool TFormChoiceSP::leavePage() {
  bool left = false;
  RunGuarded(this, [&] { left = picker_.leavePage(); });
  if (!left) showFailedRow();
  return left;
}

// An exception leaves close false, so the dialog stays open.
bool TFormChoiceSP::mayClose() {
  bool close = false;
  RunGuarded(this, [&] { close = picker_.canClose(); });
  return close;
}

// An empty change reloads the current page after the usual leavePage question.
bool TFormChoiceSP::LoadGoodsPage() { return reload({}); }

bool TFormChoiceSP::save() {
  CommitGridEdit(grid());
  bool saved = false;
  RunGuarded(this, [&] { saved = picker_.save(false); });
  if (!saved) showFailedRow();
  return saved;
}

void TFormChoiceSP::showFailedRow() {
  // A negative row means there is no row to point at, and the cursor stays where it is.
  const int row = picker_.failedRow();
  if (row >= 0) grid()->setCurrentCell(row, std::max(grid()->currentColumn(), 1));
}

void TFormChoiceSP::insertRow() {
  InsertGridRow(grid(), [this] { return picker_.insertRow(); });
}

void TFormChoiceSP::deleteRow() {
  DeleteGridRow(grid(), [this](int row) { picker_.deleteRow(row); });
}

bool ChooseGoods(QStringList& list) {
  bool chosen = false;
  RunGuarded(nullptr, [&] {
    TFormChoiceSP form(nullptr, list);
    chosen = form.exec() == QDialog::Accepted;
  });
  // Lets events queued while the dialog closed run before the caller continues; chosen stays false
  // if the form threw.
  QCoreApplication::processEvents();
  return chosen;
}

}  // namespace till
