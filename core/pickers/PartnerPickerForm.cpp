/*
 * Builds and drives the partner picker dialog: a category tree on the left, and on the right kind
 * buttons, a department box, filter boxes, an editable grid over the PartnerPicker's row set, a
 * record navigator, tool buttons and pager controls. The PartnerPicker member holds the list state
 * (kind, category, department, filter, page) and does the loading, saving and choosing; the form
 * turns user actions into calls on it. Every change of list goes through reload, which first
 * commits the open cell editor and has the picker leave the page, and only then applies the change
 * and loads. The syncing_ flag is raised while the form moves widgets back itself, so their change
 * signals start no reload.
 */
#include "core/pickers/PartnerPickerForm.h"

#include "core/keys/GridLayouts.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/lists/Lists.h"
#include "core/lists/Paging.h"
#include "core/rules/Numbers.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace till {

namespace {

QList<ui::GridColumn> partnerColumns(const QWidget* form) {
  using ui::gridColumn;
  using ui::CellEditor;
  // Column width in pixels for a count of average characters, through CharsWide: with an average
  // character width of 7 px, w(4) is 4*7+8 = 36.
  const auto w = [form](int chars) { return CharsWide(form, chars); };
  ui::GridColumn xb = gridColumn("XB", "性别", w(4), true, CellEditor::Pick);
  // The gender cell offers a pick list of two entries, each pair using the same text for what is
  // shown and what is stored.
  xb.pickList = {{QStringLiteral("男"), QStringLiteral("男")}, {QStringLiteral("女"), QStringLiteral("女")}};
  ui::GridColumn xyje = gridColumn("XYJE", "信用金额", w(10), true);
  xyje.displayFormat = QStringLiteral("0.00");
  ui::GridColumn djrq = gridColumn("DJRQ", "登记日期", w(10));
  djrq.displayFormat = QStringLiteral("yyyy/MM/dd");
  // Registration date and unit type are in the column list but start hidden; the birthday column
  // below is sized to a sample date string rather than a character count.
  djrq.visible = false;
  ui::GridColumn dwlx = gridColumn("DWLX", "单位类型", w(4));
  dwlx.visible = false;
  return {gridColumn("BM", "编码", w(15), true),
          gridColumn("MC", "名称", w(30), true),
          xb,
          gridColumn("SR", "生日", ui::textCellWidth(form, ui::kDateSample.toString()), true),
          gridColumn("DZ", "地址", w(30), true),
          gridColumn("DH", "电话", w(15), true),
          gridColumn("SJ", "手机", w(15), true),
          gridColumn("CZ", "传真", w(15), true),
          gridColumn("EMAIL", "邮箱", w(20), true),
          gridColumn("XYTS", "信用天数", w(8), true),
          xyje,
          djrq,
          dwlx,
          gridColumn("JP", "简拼", w(10), true),
          gridColumn("LB", "类别", w(10), true),
          gridColumn("QY_FLAG", "启用", w(4), true, CellEditor::Check),
          gridColumn("HYJB", "会员级别", w(8), true),
          gridColumn("SYJG", "适用价格", w(10), true),
          gridColumn("SYZK", "适用折扣", w(8), true),
          gridColumn("SB_FLAG", "双倍积分", w(8), true, CellEditor::Check),
          gridColumn("SJ_FLAG", "升级", w(4), true, CellEditor::Check),
          gridColumn("LLBM", "所在部门", w(10), true),
          gridColumn("LLR", "联络人", w(10), true)};
}

}  // namespace

TFormChoiceWldw::~TFormChoiceWldw() { ui::DropChildWidgets(this); }

TFormChoiceWldw::TFormChoiceWldw(QWidget* owner, const QString& kind) : QDialog(owner) {
  setWindowTitle(QStringLiteral("<<往来单位>>选择"));
  setObjectName(QString::fromLatin1(PartnerPicker::kLayoutName));
  picker_.setWindow(this);
  // The callback refreshes the pager buttons and label whenever the picker calls it.
  picker_.countInBackground([this] { showPager(); });

  auto* outer = new QHBoxLayout(this);
  QVBoxLayout* lay = nullptr;
  // AddCategorySplit takes outer's parent widget, so outer must already be set on this dialog; it
  // returns the tree and hands back the right-hand layout, whose widget parents the controls
  // below.
  tv_lb = AddCategorySplit(outer, lay);
  QWidget* right = lay->parentWidget();

  // Kind buttons and department.
  auto* kindRow = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  // Button ids 1 to 4 are the kind numbers and kinds_ is indexed by kind minus one; the idToggled
  // handler passes the id straight to selectKind.
  for (int k = 1; k <= 4; ++k) {
    kinds_[k - 1] = new QRadioButton(PartnerKindCaption(k), right);
    group->addButton(kinds_[k - 1], k);
    kindRow->addWidget(kinds_[k - 1]);
  }
  kindRow->addStretch();
  kindRow->addWidget(new QLabel(QStringLiteral("部门："), right));
  dept_ = new ui::LookupCombo(right);
  dept_->setMinimumWidth(180);
  kindRow->addWidget(dept_);
  lay->addLayout(kindRow);

  auto* filterRow = new QHBoxLayout;
  AddFilterBoxes(filterRow, right, filterItem_, filterEdit_);
  lay->addLayout(filterRow);

  grid_ = new ui::DataGrid(right);
  lay->addWidget(grid_, 1);
  ui::UseInputMethod(grid_);

  auto* tools = new QHBoxLayout;
  navigator_ = new RecordNavigator(right);
  tools->addWidget(navigator_);
  tools->addStretch();
  auto* btChoose = new QPushButton(QStringLiteral("选中[&O]"), right);
  auto* btSave = new QPushButton(QStringLiteral("保存[&S]"), right);
  auto* btInitials = new QPushButton(QStringLiteral("简拼[&J]"), right);
  auto* btColumns = new QPushButton(QStringLiteral("表栏[&B]"), right);
  auto* btKeys = new QPushButton(QStringLiteral("热键[&H]"), right);
  auto* btExit = new QPushButton(QStringLiteral("退出[&E]"), right);
  // With auto-default off, Enter in a field is left to PickerKeys instead of pressing one of these
  // buttons.
  for (QPushButton* b : {btChoose, btSave, btInitials, btColumns, btKeys, btExit}) {
    b->setAutoDefault(false);
    tools->addWidget(b);
  }
  lay->addLayout(tools);

  auto* pager = new QHBoxLayout;
  const PagerControls pagerControls = AddPagerControls(pager, right);
  for (int i = 0; i < 4; ++i) pageButtons_[i] = pagerControls.buttons[i];
  pageLabel_ = pagerControls.label;
  pageSize_ = pagerControls.pageSize;
  doubleClick_ = new QCheckBox(QStringLiteral("双击选中"), right);
  // Checked, a double click chooses the row; unchecked, it opens the cell editor instead (see
  // ConnectDoubleClick).
  doubleClick_->setChecked(true);
  pager->addWidget(doubleClick_);
  lay->addLayout(pager);

  // 1. The grid and its layout; the fields first, so numbers and dates take their formats.
  picker_.prepareFields();
  grid_->setRowSet(&picker_.rows(), partnerColumns(this));
  SetupGridColumns(grid_, QString::fromLatin1(PartnerPicker::kLayoutName));
  ConnectDoubleClick(grid_, doubleClick_, [this] { chooseCurrent(); });
  // 2. Page size; 3. filter items.
  pageSize_->setText(QString::number(picker_.pageSize()));
  FillPartnerFilterItems(filterItem_, 0);
  // 5. Departments with sections, within the operator's department rights, and "全部".
  OpenDeptList(deptRows_, false, true, true);
  dept_->setList(&deptRows_, QStringLiteral("BM"), {QStringLiteral("MC")});
  dept_->setKeyValue(QStringLiteral("%"));
  // 6. Rights.
  kinds_[0]->setEnabled(PartnerPicker::suppliersAllowed());
  kinds_[1]->setEnabled(PartnerPicker::membersAllowed());
  kinds_[2]->setEnabled(PartnerPicker::membersAllowed());

  // idToggled fires for the button being unchecked as well as the one checked; only the checked
  // one acts, and not while syncKindButtons puts a button back.
  connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on && !syncing_) selectKind(id);
  });
  connect(tv_lb, &QTreeWidget::currentItemChanged, this, &TFormChoiceWldw::treeNodeChanged);
  // Adapter handed to the shared helpers, so pager, filter and department changes all pass through
  // reload and are refused when the current page cannot be left.
  const ListReload reloadWith = [this](const std::function<void()>& change) { return reload(change); };
  ConnectListFilters(this, {dept_, filterItem_, filterEdit_}, syncing_, picker_, reloadWith);
  ConnectPager(this, pagerControls, PageStateOf(picker_), reloadWith);
  ConnectNavigatorMoves(navigator_, grid_);
  connect(navigator_, &RecordNavigator::insertRow, this, &TFormChoiceWldw::insertRow);
  connect(navigator_, &RecordNavigator::deleteRow, this, &TFormChoiceWldw::deleteRow);
  connect(btChoose, &QPushButton::clicked, this, &TFormChoiceWldw::chooseCurrent);
  connect(btSave, &QPushButton::clicked, this, [this] { SavePartners(false); });
  connect(btInitials, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid_);
    bool written = false;
    // A false result, or a database error that leaves written false, moves the cursor to the row
    // the picker reports as failed.
    RunGuarded(this, [&] { written = picker_.regenerateInitials(); });
    if (!written) showFailedRow();
  });
  connect(btColumns, &QPushButton::clicked, this, [this] {
    ShowColumnSetup(grid_, QString::fromLatin1(PartnerPicker::kLayoutName));
    // The column setup may change which columns show, so gender and birthday are set back to what
    // the current kind allows.
    applyGenderAndBirthday();
  });
  connect(btKeys, &QPushButton::clicked, this, [this] {
    ui::info(QStringLiteral("[F1过滤][F2明细][F3单位类别]"), QStringLiteral("[热键]提示："), this);
  });
  connect(btExit, &QPushButton::clicked, this, &TFormChoiceWldw::reject);

  PickerKeys::Targets keys;
  keys.filterEdit = filterEdit_;
  keys.grid = grid_;
  keys.tree = tv_lb;
  keys.choose = [this] { chooseCurrent(); };
  // Enter in the filter box: with paging off it chooses the current row when the box holds text;
  // with paging on it reloads from page 1 under the typed filter.
  keys.filterEnter = PagedFilterEnter(filterEdit_, [this] { return picker_.pageSize(); }, [this] { chooseCurrent(); },
                                      [this] { reload([this] { picker_.setPage(1); }); });
  // Insert and Ctrl+Delete on the grid are tried before every other picker key.
  keys.formKey = [this](QKeyEvent* e) { return NavigatorKey(e, grid_, [this] { insertRow(); }, [this] { deleteRow(); }); };
  new PickerKeys(this, keys);

  // 7. The kind the caller asked for, as the rights allow; checking its button loads the list.
  const int k = PartnerPicker::initialKind(kind);
  kinds_[k - 1]->setChecked(true);
  ui::FitDialogToScreen(this, {960, 600});
  filterEdit_->setFocus();
}

// Switching kind commits the open cell edit and has the picker leave the current page; if that is
// refused or setKind rejects the kind, the buttons go back to the picker's kind and nothing
// reloads. Otherwise the tree is rebuilt for the new kind, the gender and birthday columns follow
// it, and the list loads.
void TFormChoiceWldw::selectKind(int kind) {
  CommitGridEdit(grid_);
  bool left = false;
  RunGuarded(this, [&] { left = picker_.leavePage(); });
  if (!left || !picker_.setKind(kind)) {
    syncKindButtons();
    return;
  }
  rebuildTree();
  applyGenderAndBirthday();
  load();
}

void TFormChoiceWldw::syncKindButtons() {
  // With syncing_ raised the idToggled handler ignores this check, so restoring the button does
  // not call selectKind again.
  syncing_ = true;
  kinds_[picker_.kind() - 1]->setChecked(true);
  syncing_ = false;
}

void TFormChoiceWldw::rebuildTree() {
  // Building the tree changes its current item; syncing_ keeps treeNodeChanged from reloading on
  // each of those changes.
  syncing_ = true;
  RunGuarded(this, [this] { BuildPartnerCategoryTree(tv_lb, picker_.rootText(), picker_.kind()); });
  syncing_ = false;
  // After a rebuild the category is reset to the root: code "%" with the root's text.
  picker_.setCategory(QStringLiteral("%"), picker_.rootText());
}

// Selecting a node reloads with that node's code and caption as category, expanding a non-root
// node's children first; a refused reload puts the previous node back as current.
void TFormChoiceWldw::treeNodeChanged(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  FollowCategoryNode(
      tv_lb, node, previous, syncing_, [this](const std::function<void()>& change) { return reload(change); },
      [this](QTreeWidgetItem* n) { ExpandPartnerCategoryNode(tv_lb, tv_lb, picker_.kind(), categoryCode(n), true); },
      [this](QTreeWidgetItem* n) { picker_.setCategory(categoryCode(n), n->text(0)); });
}

// The change runs only once the picker has left the page, so a failed save keeps the old kind,
// page, filter or category together with the list on screen. An empty change just reloads the
// current state.
bool TFormChoiceWldw::reload(const std::function<void()>& change) {
  CommitGridEdit(grid_);
  bool left = false;
  RunGuarded(this, [&] { left = picker_.leavePage(); });
  if (!left) {
    showFailedRow();
    return false;
  }
  if (change) change();
  load();
  return true;
}

void TFormChoiceWldw::load() {
  // The filter is read from the boxes on every load, so any reload picks up whatever is typed
  // there.
  picker_.setFilter(filterItem_->currentText(), filterEdit_->text());
  RunGuarded(this, [this] { picker_.loadPage(); });
  showPager();
}

void TFormChoiceWldw::showPager() {
  UpdatePager(pageButtons_[0], pageButtons_[1], pageButtons_[2], pageButtons_[3], pageLabel_, picker_.pageSize(),
              picker_.page(), picker_.pages(), picker_.records());
}

// An empty std::function skips the change step in reload.
bool TFormChoiceWldw::LoadPartnerPage() { return reload({}); }

bool TFormChoiceWldw::SavePartners(bool silent) {
  CommitGridEdit(grid_);
  bool saved = false;
  RunGuarded(this, [&] { saved = picker_.SavePartners(silent); });
  if (!saved) showFailedRow();
  return saved;
}

void TFormChoiceWldw::showFailedRow() {
  const int row = picker_.failedRow();
  // Keeps the current column; currentColumn is -1 when there is none, so the row is then entered
  // at column 0.
  if (row >= 0) grid_->setCurrentCell(row, std::max(grid_->currentColumn(), 0));
}

void TFormChoiceWldw::applyGenderAndBirthday() {
  for (const char* f : {"XB", "SR"}) {
    const int c = grid_->columnOf(QString::fromLatin1(f));
    // A field absent from the grid gives -1 and is skipped.
    if (c >= 0) grid_->setColumnVisible(c, picker_.showsGenderAndBirthday());
  }
}

void TFormChoiceWldw::chooseCurrent() {
  CommitGridEdit(grid_);
  const QModelIndex cur = grid_->view()->currentIndex();
  // With no current row, for example on an empty list, the dialog stays open.
  if (!cur.isValid()) return;
  bool chosen = false;
  RunGuarded(this, [&] { chosen = picker_.choose(cur.row()); });
  // Only a successful choose accepts; a refused or failed one moves to the failed row, if the
  // picker names one.
  if (chosen)
    accept();
  else
    showFailedRow();
}

void TFormChoiceWldw::insertRow() {
  InsertGridRow(grid_, [this] { return picker_.insertRow(); });
}

void TFormChoiceWldw::deleteRow() {
  DeleteGridRow(grid_, [this](int row) { picker_.deleteRow(row); });
}

// accept and reject both end here, so choosing, Exit and Escape all need the picker's consent to
// close; the page size is written only when the dialog really closes.
void TFormChoiceWldw::done(int r) {
  CommitGridEdit(grid_);
  bool close = false;
  RunGuarded(this, [&] { close = picker_.canClose(); });
  if (!close) return;
  picker_.writePageSize();
  QDialog::done(r);
}

bool ChoosePartner(QString& code, QString& name, const QString& kind) { return RunPicker<TFormChoiceWldw>(code, name, kind); }

}  // namespace till
