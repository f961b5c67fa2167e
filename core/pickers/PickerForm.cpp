/*
 * Shared pieces for the picker dialogs: a key preview that maps Escape, F1 to F3, "+", arrows and
 * Enter onto a form's filter box, grid, tree and choose action; grid helpers for stepping over
 * shown rows, committing an open cell editor, fitting widths and filtering rows; builders and
 * signal wiring for pager, filter, category tree and navigator controls; and two dialogs, a
 * read-only row chooser and a small picker driven by a SmallPicker. The wiring helpers take a
 * reload callback that returns false when the list could not change, and then put their widgets
 * back under a shared syncing flag. RunGuarded wraps database work so a db::DbError becomes a
 * message box and a false result.
 */
#include "core/pickers/PickerForm.h"

#include "core/rules/Numbers.h"
#include "core/text/InputMethod.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace till {

// ---------------------------------------------------------------- keys

namespace {

// "+" is a character of a text typed into a cell of the grid ("8G+256G", "+8613800000000"), the
// first one too: while the editor of a text cell is open, and when the grid has the focus on an
// empty editable text cell, where the key starts the typing. Anywhere else (a cell that holds
// text and is not being edited included) it is the choose key.
bool typesIntoTextCell(const ui::DataGrid* grid, const QWidget* focus) {
  // Looks at the main view, then the frozen view; the first one that holds the focus, or holds the
  // open editor that has it, decides.
  if (!grid || !focus) return false;
  for (const QTableView* v : {static_cast<const QTableView*>(grid->view()), static_cast<const QTableView*>(grid->frozenView())}) {
    if (!v) continue;
    const QModelIndex cur = v->currentIndex();
    const db::FieldInfo* f = cur.isValid() ? grid->fieldOf(cur.column()) : nullptr;
    const bool textCell = f && f->type == db::FieldType::Text && grid->column(cur.column()).editor == ui::CellEditor::Text;
    if (focus == v)
      return textCell && (cur.flags() & Qt::ItemIsEditable) && (v->editTriggers() & QAbstractItemView::AnyKeyPressed) &&
             cur.data(Qt::EditRole).toString().isEmpty();
    // Focus inside the view means a cell editor is open; "+" is typed only when it is a line edit
    // on a text cell.
    if (v->isAncestorOf(focus)) return textCell && qobject_cast<const QLineEdit*>(focus);
  }
  return false;
}

}  // namespace

PickerKeys::PickerKeys(QDialog* form, Targets targets) : ui::KeyPreview(form), dialog_(form), t_(std::move(targets)) {}

// Tried in order: the form's own keys, Escape and F1 to F3, "+" as the choose key, Up, Down and
// Enter in the filter box, then Enter moving to the next control; returning true ends the chain
// for that key.
bool PickerKeys::previewKey(QKeyEvent* e, QWidget* receiver) {
  QWidget* focus = QApplication::focusWidget();
  if (t_.formKey && t_.formKey(e)) return true;
  switch (e->key()) {
    case Qt::Key_Escape:
      dialog_->reject();
      return true;
    // F1 to F3 are consumed even when the form has no such target.
    case Qt::Key_F1:
      if (t_.filterEdit) t_.filterEdit->setFocus(Qt::ShortcutFocusReason);
      return true;
    case Qt::Key_F2:
      if (t_.grid) t_.grid->view()->setFocus(Qt::ShortcutFocusReason);
      return true;
    case Qt::Key_F3:
      if (t_.tree) t_.tree->setFocus(Qt::ShortcutFocusReason);
      return true;
    default:
      break;
  }
  // The typed character is compared, not the key code, so "+" from the main keys and from the
  // keypad both count.
  if (e->text() == u"+" && !typesIntoTextCell(t_.grid, focus)) {
    if (t_.choose) t_.choose();
    return true;
  }
  if (focus && focus == t_.filterEdit) {
    // Up and Down in the filter box move the grid's cursor over shown rows, so the list can be
    // walked without leaving the filter.
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && t_.grid) {
      StepGridRow(t_.grid, e->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
    // A filterEnter that returns false lets Enter go on to the next-control step below.
    if (ui::isEnterKey(e) && t_.filterEnter && t_.filterEnter()) return true;
  }
  if (ui::swallowKeptEnter(e, dialog_, receiver)) return true;
  return ui::EnterToNextControl(dialog_, focus, e, 0);
}

// ---------------------------------------------------------------- grid helpers

namespace {

// Returns -1 when every column is hidden.
int firstShownColumn(const QTableView* v) {
  for (int c = 0; c < v->model()->columnCount(); ++c)
    if (!v->isColumnHidden(c)) return c;
  return -1;
}

}  // namespace

// Moves the cursor |delta| shown rows in delta's direction, skipping hidden rows and stopping at
// the last shown row it can reach: with rows 0 to 4, row 2 hidden and the cursor on row 1, delta 1
// lands on row 3 and delta 10 on row 4. Nothing moves on an empty model, a zero delta, or when no
// shown row lies that way.
void StepGridRow(ui::DataGrid* grid, int delta) {
  QTableView* v = grid->view();
  const int n = v->model() ? v->model()->rowCount() : 0;
  if (n == 0 || delta == 0) return;
  const int dir = delta > 0 ? 1 : -1;
  // Widened before llabs, so INT_MIN, used for the first row, has an absolute value that fits.
  const long long wanted = std::llabs(static_cast<long long>(delta));
  // Without a current row the walk starts just outside the list, so the first step reaches row 0
  // going down or row n-1 going up.
  int row = v->currentIndex().isValid() ? v->currentIndex().row() : (dir > 0 ? -1 : n);
  int target = -1;
  long long moved = 0;
  for (int i = row + dir; i >= 0 && i < n; i += dir) {
    if (v->isRowHidden(i)) continue;
    target = i;
    if (++moved == wanted) break;
  }
  if (target < 0) return;
  // Keeps the current column, or takes the first shown one when there is no current cell.
  const int col = v->currentIndex().isValid() ? v->currentIndex().column() : firstShownColumn(v);
  grid->setCurrentCell(target, col);
}

namespace {
// indexWidget on the current cell gives its open editor, or null when none is open.
QWidget* openEditor(const QTableView* v) { return v && v->currentIndex().isValid() ? v->indexWidget(v->currentIndex()) : nullptr; }
}  // namespace

bool GridEditing(const ui::DataGrid* grid) {
  return grid && (openEditor(grid->view()) || openEditor(grid->frozenView()));
}

// Callers run this before reading, saving or leaving the rows, so text still in an open editor
// reaches the model first.
void CommitGridEdit(ui::DataGrid* grid) {
  if (!grid) return;
  for (QTableView* v : {static_cast<QTableView*>(grid->view()), static_cast<QTableView*>(grid->frozenView())}) {
    QWidget* editor = openEditor(v);
    if (!editor) continue;
    // The view's own slots: what the editor holds goes to the model, then the editor closes.
    QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(v, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  }
}

bool NavigatorKey(const QKeyEvent* e, const ui::DataGrid* grid, const std::function<void()>& insert,
                  const std::function<void()>& remove) {
  // Acts only when the grid view itself has focus and no cell is being edited, so Insert and
  // Delete keep their text meaning inside an editor.
  if (!grid->view()->hasFocus() || GridEditing(grid)) return false;
  // The keypad flag is dropped so the keypad's Insert and Delete count like the main ones.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
    insert();
    return true;
  }
  if (e->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
    remove();
    return true;
  }
  return false;
}

// Scales the visible columns in proportion to their widths so they fill the viewport: widths 100
// and 300 in a 500 px viewport become 125 and 375.
void FitColumnsToWidth(ui::DataGrid* grid) {
  QTableView* v = grid->view();
  const int avail = v->viewport()->width();
  int sum = 0;
  for (int c = 0; c < grid->columnCount(); ++c)
    if (grid->column(c).visible) sum += std::max(grid->column(c).width, 1);
  // Before layout the viewport may have no width; then nothing changes.
  if (avail <= 0 || sum <= 0) return;
  int used = 0, lastShown = -1;
  for (int c = 0; c < grid->columnCount(); ++c) {
    if (!grid->column(c).visible) continue;
    // Integer division rounds each share down, so the shares can add up to a few pixels less than
    // avail.
    const int w = std::max(grid->column(c).width, 1) * avail / sum;
    grid->setColumnWidth(c, w);
    used += w;
    lastShown = c;
  }
  if (lastShown >= 0 && used < avail) grid->setColumnWidth(lastShown, grid->column(lastShown).width + avail - used);
}

TRowChoiceForm::~TRowChoiceForm() { ui::DropChildWidgets(this); }

// A read-only list of the given rows in which Enter, double click, "+" and the button all accept
// the dialog with the grid's current row.
TRowChoiceForm::TRowChoiceForm(QWidget* owner, db::RowSet& rows, const QString& caption, int width) : QDialog(owner) {
  setWindowTitle(caption);
  auto* lay = new QVBoxLayout(this);
  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);
  grid_->setRowSet(&rows);
  lay->addWidget(grid_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), this), 1);
  btChoose_ = new QPushButton(QStringLiteral("选中(&O)"), this);
  btChoose_->setAutoDefault(false);
  bottom->addWidget(btChoose_);
  lay->addLayout(bottom);

  connect(btChoose_, &QPushButton::clicked, this, &QDialog::accept);
  grid_->setEnterHandler([this] {
    accept();
    return true;
  });
  // No check box is given, so a double click always chooses and never opens an editor.
  ConnectDoubleClick(grid_, nullptr, [this] { accept(); });
  PickerKeys::Targets keys;
  keys.grid = grid_;
  keys.choose = [this] { accept(); };
  new PickerKeys(this, keys);
  // Starts on the row set's current row, or row 0 when it has none; an empty set gets no current
  // cell.
  if (rows.rowCount() > 0) grid_->setCurrentCell(std::max(rows.currentRow(), 0), 0);
  ui::FitDialogToScreen(this, {width, 360});
  grid_->view()->setFocus();
}

void TRowChoiceForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FitColumnsToWidth(grid_);
}

// Columns are refitted here as well as on every resize, since the viewport has its real width once
// the dialog is shown.
void TRowChoiceForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FitColumnsToWidth(grid_);
}

// The buttons are created as first, previous, next, last; ConnectPager and pageButton rely on that
// index order.
PagerControls AddPagerControls(QHBoxLayout* row, QWidget* parent) {
  PagerControls p;
  const char* captions[] = {"首页", "上页", "下页", "尾页"};
  for (int i = 0; i < 4; ++i) {
    p.buttons[i] = new QPushButton(QString::fromUtf8(captions[i]), parent);
    p.buttons[i]->setAutoDefault(false);
    row->addWidget(p.buttons[i]);
  }
  p.label = new QLabel(parent);
  row->addWidget(p.label);
  row->addStretch();
  row->addWidget(new QLabel(QStringLiteral("每页显示行数："), parent));
  p.pageSize = new QLineEdit(parent);
  p.pageSize->setToolTip(QStringLiteral("值为[0]时不分页"));
  p.pageSize->setMaximumWidth(60);
  row->addWidget(p.pageSize);
  return p;
}

void ConnectPager(QWidget* form, const PagerControls& pager, const PageState& s,
                  const std::function<bool(const std::function<void()>&)>& reload) {
  // Each button asks reload to set the page, so moving is refused like any other change when the
  // current page cannot be left; s is copied into every lambda.
  QObject::connect(pager.buttons[0], &QPushButton::clicked, form, [=] { reload([=] { s.setPage(1); }); });
  QObject::connect(pager.buttons[1], &QPushButton::clicked, form, [=] { reload([=] { s.setPage(s.page() - 1); }); });
  QObject::connect(pager.buttons[2], &QPushButton::clicked, form, [=] { reload([=] { s.setPage(s.page() + 1); }); });
  QObject::connect(pager.buttons[3], &QPushButton::clicked, form, [=] { reload([=] { s.setPage(s.pages()); }); });
  QLineEdit* box = pager.pageSize;
  QObject::connect(box, &QLineEdit::editingFinished, form, [=] {
    // A negative number becomes 0, which the tooltip names as no paging.
    const int n = std::max(StrToIntSafe(box->text()), 0);
    if (n != s.pageSize())
      reload([=] {
        s.setPageSize(n);
        s.setPage(1);
      });
    // The box always ends showing the size in force, so a refused reload puts the old number back.
    box->setText(QString::number(s.pageSize()));
  });
}

void AddFilterBoxes(QBoxLayout* row, QWidget* parent, QComboBox*& item, QLineEdit*& text) {
  row->addWidget(new QLabel(QStringLiteral("过滤："), parent));
  item = new QComboBox(parent);
  row->addWidget(item);
  text = new QLineEdit(parent);
  // Room for what the shop searches by: a mobile number, a code, a name.
  ui::HoldText(text, ui::kMobileSample);
  row->addWidget(text, 1);
}

// The outer layout must already be set on its widget, which parents the splitter; stretch factor 1
// on the right pane gives it the extra width, and its layout has no margins.
QTreeWidget* AddCategorySplit(QBoxLayout* outer, QVBoxLayout*& right) {
  auto* split = new QSplitter(outer->parentWidget());
  outer->addWidget(split, 1);
  auto* tree = new QTreeWidget(split);
  tree->setObjectName(QStringLiteral("tv_lb"));
  auto* side = new QWidget(split);
  split->setStretchFactor(1, 1);
  right = new QVBoxLayout(side);
  right->setContentsMargins(0, 0, 0, 0);
  return tree;
}

// insert returns the new row or -1; on -1, a refusal or a database error, the cursor stays. The
// new row is entered at field's column, or column 0 when the grid lacks that field.
void InsertGridRow(ui::DataGrid* grid, const std::function<int()>& insert, const QString& field) {
  CommitGridEdit(grid);
  int row = -1;
  RunGuarded(grid->window(), [&] { row = insert(); });
  if (row < 0) return;
  grid->setCurrentCell(row, std::max(grid->columnOf(field), 0));
  grid->view()->setFocus();
}

void DeleteGridRow(ui::DataGrid* grid, const std::function<void(int)>& remove) {
  CommitGridEdit(grid);
  const QModelIndex cur = grid->view()->currentIndex();
  // Without a current cell nothing is removed.
  if (!cur.isValid()) return;
  RunGuarded(grid->window(), [&] { remove(cur.row()); });
}

void ConnectListFilterBoxes(QWidget* form, const ListFilterBoxes& boxes, bool& syncing,
                            std::function<void(const QString&)> setDept, std::function<QString()> dept,
                            std::function<int()> pageSize, std::function<void()> firstPage, const ListReload& reload) {
  ui::LookupCombo* box = boxes.dept;
  bool* guard = &syncing;
  // A department change reloads with the new code; when reload refuses, the box is set back to
  // dept() under the guard, so that reset starts no second reload.
  QObject::connect(box, &ui::LookupCombo::keyValueChanged, form, [=](const QVariant& key) {
    if (*guard) return;
    if (!reload([&] { setDept(key.toString()); })) {
      *guard = true;
      box->setKeyValue(dept());
      *guard = false;
    }
  });
  QLineEdit* text = boxes.filterEdit;
  // Switching the filter item empties the text, which in turn fires the textChanged handler below.
  QObject::connect(boxes.filterItem, &QComboBox::currentIndexChanged, form, [text] { text->clear(); });
  QObject::connect(text, &QLineEdit::textChanged, form, [=] {
    // Without paging the list follows each keystroke from page 1; with paging the typed filter is
    // applied on Enter through PagedFilterEnter.
    if (pageSize() == 0) reload(firstPage);
  });
}

void FollowCategoryNode(QTreeWidget* tree, QTreeWidgetItem* node, QTreeWidgetItem* previous, bool& syncing,
                        const ListReload& reload, const std::function<void(QTreeWidgetItem*)>& expand,
                        const std::function<void(QTreeWidgetItem*)>& take) {
  // Ignored while the form is moving the tree itself, or when no node is current.
  if (syncing || !node) return;
  const bool changed = reload([&] {
    // Only non-root nodes are expanded; syncing is raised so tree signals during the expansion
    // start no nested reload.
    if (node->parent()) {
      syncing = true;
      RunGuarded(tree->window(), [&] { expand(node); });
      syncing = false;
    }
    take(node);
  });
  // A refused reload puts the old node back as current, under syncing so that move is not followed
  // in turn.
  if (!changed && previous) {
    syncing = true;
    tree->setCurrentItem(previous);
    syncing = false;
  }
}

// Builds the Enter handler for a filter box: with paging off and text "138" it chooses the current
// row; with paging off and an empty box it returns false so Enter goes on; with paging on it
// reloads page 1.
std::function<bool()> PagedFilterEnter(QLineEdit* filter, std::function<int()> pageSize, std::function<void()> choose,
                                       std::function<void()> reloadFirstPage) {
  return [=] {
    if (pageSize() < 1) {
      if (filter->text().isEmpty()) return false;
      choose();
      return true;
    }
    reloadFirstPage();
    return true;
  };
}

void ConnectNavigatorMoves(RecordNavigator* navigator, ui::DataGrid* grid) {
  // INT_MIN and INT_MAX make StepGridRow walk as far as it can, landing on the first or last shown
  // row.
  QObject::connect(navigator, &RecordNavigator::first, grid, [grid] { StepGridRow(grid, std::numeric_limits<int>::min()); });
  QObject::connect(navigator, &RecordNavigator::prior, grid, [grid] { StepGridRow(grid, -1); });
  QObject::connect(navigator, &RecordNavigator::next, grid, [grid] { StepGridRow(grid, 1); });
  QObject::connect(navigator, &RecordNavigator::last, grid, [grid] { StepGridRow(grid, std::numeric_limits<int>::max()); });
}

// Characters to pixels, at least 2 characters plus 8 px: 15 characters at an average width of 7 px
// give 15*7+8 = 113.
int CharsWide(const QWidget* w, int chars) { return std::max(chars, 2) * w->fontMetrics().averageCharWidth() + 8; }

// With the box checked, or with no box, the double-click edit trigger is removed and a double
// click chooses; unchecked, a double click edits and does not choose. apply runs now and on every
// toggle.
void ConnectDoubleClick(ui::DataGrid* grid, QCheckBox* box, std::function<void()> choose) {
  QTableView* v = grid->view();
  const auto apply = [v, box] {
    QAbstractItemView::EditTriggers t = v->editTriggers();
    if (!box || box->isChecked())
      t &= ~QAbstractItemView::DoubleClicked;
    else
      t |= QAbstractItemView::DoubleClicked;
    v->setEditTriggers(t);
  };
  apply();
  if (box) QObject::connect(box, &QCheckBox::toggled, v, apply);
  QObject::connect(v, &QAbstractItemView::doubleClicked, v, [box, choose](const QModelIndex& index) {
    if (index.isValid() && (!box || box->isChecked())) choose();
  });
}

// Only db::DbError is caught: it is shown with its failed-action text and gives false, while other
// exceptions pass through. Callers set their result flag to false before the call, so a caught
// error reads as a refusal.
bool RunGuarded(QWidget* window, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const db::DbError& e) {
    ui::error(db::FailedActionText(e), QStringLiteral("提示："), window);
    return false;
  }
}

// ---------------------------------------------------------------- navigator

RecordNavigator::RecordNavigator(QWidget* parent, bool withEditing, const QStringList& hints) : QWidget(parent) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  struct B {
    const char* text;
    const char* tip;
  };
  // Four move buttons, then insert and delete, which are made only withEditing, so buttons_ holds
  // 4 or 6 entries; a hint at the same index replaces the default tooltip.
  static const B bs[] = {{"|<", "首记录"}, {"<", "上一条"}, {">", "下一条"}, {">|", "末记录"}, {"+", "插入"}, {"-", "删除"}};
  for (int i = 0; i < 6; ++i) {
    if (!withEditing && i >= 4) break;
    auto* b = new QToolButton(this);
    b->setText(QString::fromLatin1(bs[i].text));
    b->setToolTip(i < hints.size() ? hints[i] : QString::fromUtf8(bs[i].tip));
    // The buttons take no focus, so a click leaves the focus where it was, such as on the grid.
    b->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(b);
    buttons_ << b;
  }
  lay->addStretch();
  connect(buttons_[0], &QToolButton::clicked, this, &RecordNavigator::first);
  connect(buttons_[1], &QToolButton::clicked, this, &RecordNavigator::prior);
  connect(buttons_[2], &QToolButton::clicked, this, &RecordNavigator::next);
  connect(buttons_[3], &QToolButton::clicked, this, &RecordNavigator::last);
  if (withEditing) {
    connect(buttons_[4], &QToolButton::clicked, this, &RecordNavigator::insertRow);
    connect(buttons_[5], &QToolButton::clicked, this, &RecordNavigator::deleteRow);
  }
}

// ---------------------------------------------------------------- the small picker form

TSmallPickerForm::~TSmallPickerForm() { ui::DropChildWidgets(this, {&logic_->rows()}); }

// options_.editor decides whether the grid is editable and whether the navigator, a double-click
// box, Save and Initials are offered; enterChooses decides whether Enter in the grid, or in an
// empty filter box, chooses. The grid gets its rows only in start.
TSmallPickerForm::TSmallPickerForm(QWidget* owner, std::unique_ptr<SmallPicker> logic, const QString& caption,
                                   Options options)
    : QDialog(owner), logic_(std::move(logic)), options_(std::move(options)) {
  setWindowTitle(caption);
  logic_->setWindow(this);
  auto* lay = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  AddFilterBoxes(top, this, filterItem_, filterEdit_);
  // The item box lists the filter's captions, and its index is what setItem receives below.
  filterItem_->addItems(logic_->filter().captions());
  lay->addLayout(top);

  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(!options_.editor);
  ui::UseInputMethod(grid_);
  lay->addWidget(grid_, 1);

  auto* middle = new QHBoxLayout;
  if (options_.editor) {
    navigator_ = new RecordNavigator(this);
    middle->addWidget(navigator_);
    connect(navigator_, &RecordNavigator::insertRow, this, &TSmallPickerForm::insertRow);
    connect(navigator_, &RecordNavigator::deleteRow, this, &TSmallPickerForm::deleteRow);
  } else {
    navigator_ = new RecordNavigator(this, false);
    middle->addWidget(navigator_);
  }
  connect(navigator_, &RecordNavigator::first, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::min()); });
  connect(navigator_, &RecordNavigator::prior, this, [this] { StepGridRow(grid_, -1); });
  connect(navigator_, &RecordNavigator::next, this, [this] { StepGridRow(grid_, 1); });
  connect(navigator_, &RecordNavigator::last, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::max()); });
  status_ = new QLabel(options_.statusText, this);
  middle->addWidget(status_, 1);
  lay->addLayout(middle);

  auto* bottom = new QHBoxLayout;
  if (options_.editor) {
    doubleClick_ = new QCheckBox(QStringLiteral("双击选中"), this);
    doubleClick_->setChecked(true);
    bottom->addWidget(doubleClick_);
  }
  bottom->addStretch();
  btChoose_ = new QPushButton(QStringLiteral("选中[&O]"), this);
  btSave_ = new QPushButton(QStringLiteral("保存[&S]"), this);
  btInitials_ = new QPushButton(QStringLiteral("简拼[&J]"), this);
  btExit_ = new QPushButton(QStringLiteral("退出[&E]"), this);
  for (QPushButton* b : {btChoose_, btSave_, btInitials_, btExit_}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  btSave_->setVisible(options_.editor);
  btInitials_->setVisible(options_.editor);
  lay->addLayout(bottom);

  connect(btChoose_, &QPushButton::clicked, this, &TSmallPickerForm::chooseCurrent);
  connect(btSave_, &QPushButton::clicked, this, &TSmallPickerForm::saveRows);
  connect(btInitials_, &QPushButton::clicked, this, [this] {
    CommitGridEdit(grid_);
    bool written = false;
    RunGuarded(this, [&] { written = logic_->regenerateInitials(); });
    // New initials can change which rows the filter matches, so it is applied again.
    applyFilter();
    if (!written) showFailedRow();
  });
  connect(btExit_, &QPushButton::clicked, this, &TSmallPickerForm::reject);
  connect(filterItem_, &QComboBox::currentIndexChanged, this, [this](int i) {
    logic_->filter().setItem(i);
    // With text present, clearing it fires textChanged, which refilters; filtering here as well
    // would run it twice.
    if (filterEdit_->text().isEmpty())
      applyFilter();
    else
      filterEdit_->clear();
  });
  connect(filterEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    logic_->filter().setText(t);
    applyFilter();
  });

  PickerKeys::Targets keys;
  keys.filterEdit = filterEdit_;
  keys.grid = grid_;
  keys.choose = [this] { chooseCurrent(); };
  keys.filterEnter = [this] {
    // Without enterChooses, Enter in an empty filter box goes on to the next control.
    if (!options_.enterChooses && filterEdit_->text().isEmpty()) return false;
    chooseCurrent();
    return true;
  };
  keys.formKey = [this](QKeyEvent* e) {
    // Insert and Ctrl+Delete work only in editor mode.
    return options_.editor && NavigatorKey(e, grid_, [this] { insertRow(); }, [this] { deleteRow(); });
  };
  new PickerKeys(this, keys);
  if (options_.enterChooses)
    grid_->setEnterHandler([this] {
      chooseCurrent();
      return true;
    });
  ui::FitDialogToScreen(this, {560, 420});
}

// Runs after construction: binds the grid to the picker's rows, refilters whenever rows are reset,
// inserted or removed, and applies filterText.
void TSmallPickerForm::start(const QList<ui::GridColumn>& columns, const QString& filterText) {
  db::RowSet& rows = logic_->rows();
  grid_->setRowSet(&rows, columns);
  connect(&rows, &db::RowSet::reset, this, &TSmallPickerForm::applyFilter);
  connect(&rows, &db::RowSet::rowsInserted, this, &TSmallPickerForm::applyFilter);
  connect(&rows, &db::RowSet::rowsRemoved, this, &TSmallPickerForm::applyFilter);
  ConnectDoubleClick(grid_, doubleClick_, [this] { chooseCurrent(); });
  // setText with the same text would not fire textChanged, so in that case the filter is applied
  // directly.
  if (filterEdit_->text() == filterText)
    applyFilter();
  else
    filterEdit_->setText(filterText);
  // A current cell kept by the filter stays; otherwise the cursor starts on the picker's first
  // shown row.
  if (!grid_->view()->currentIndex().isValid()) {
    const int first = logic_->firstShownRow();
    if (first >= 0) grid_->setCurrentCell(first, firstShownColumn(grid_->view()));
  }
  filterEdit_->setFocus();
}

// Hides each row that shows rejects, in the frozen view too so both views keep the same rows. The
// current row stays when still shown; otherwise the cursor moves to the first shown row in its
// column, or is cleared when no row is shown.
void FilterGridRows(ui::DataGrid* grid, const std::function<bool(int)>& shows) {
  QTableView* v = grid->view();
  const int n = v->model() ? v->model()->rowCount() : 0;
  int first = -1;
  for (int r = 0; r < n; ++r) {
    const bool hidden = !shows(r);
    v->setRowHidden(r, hidden);
    grid->frozenView()->setRowHidden(r, hidden);
    if (!hidden && first < 0) first = r;
  }
  const QModelIndex cur = v->currentIndex();
  if (cur.isValid() && shows(cur.row())) return;
  if (first >= 0)
    grid->setCurrentCell(first, cur.isValid() ? cur.column() : firstShownColumn(v));
  else
    v->setCurrentIndex(QModelIndex());
}

void TSmallPickerForm::applyFilter() {
  FilterGridRows(grid_, [this](int r) { return logic_->shows(r); });
}

void TSmallPickerForm::chooseCurrent() {
  CommitGridEdit(grid_);
  const QModelIndex cur = grid_->view()->currentIndex();
  bool chosen = false;
  // No current row, a refused choose and a database error all leave the dialog open.
  RunGuarded(this, [&] { chosen = cur.isValid() && logic_->choose(cur.row()); });
  if (chosen) accept();
}

void TSmallPickerForm::saveRows() {
  CommitGridEdit(grid_);
  bool saved = false;
  RunGuarded(this, [&] { saved = logic_->save(); });
  if (!saved) showFailedRow();
}

void TSmallPickerForm::showFailedRow() {
  const int failed = logic_->failedRow();
  if (failed < 0) return;
  // The row that lacks a value is shown, also when the filter had hidden it.
  if (!logic_->shows(failed)) filterEdit_->clear();
  // The clear above has already refiltered through textChanged before the cursor moves to the row.
  grid_->setCurrentCell(failed, firstShownColumn(grid_->view()));
}

void TSmallPickerForm::insertRow() {
  // Read-only pickers ignore insert and delete even though the keys reach here.
  if (!logic_->editable()) return;
  CommitGridEdit(grid_);
  int row = -1;
  RunGuarded(this, [&] { row = logic_->insertRow(); });
  if (row < 0) return;
  // Refilters before moving the cursor, then enters the new row at its MC column, or the first
  // shown one when MC is absent.
  applyFilter();
  const int mc = grid_->columnOf(QStringLiteral("MC"));
  grid_->setCurrentCell(row, mc >= 0 ? mc : firstShownColumn(grid_->view()));
  grid_->view()->setFocus();
}

void TSmallPickerForm::deleteRow() {
  if (!logic_->editable()) return;
  CommitGridEdit(grid_);
  const QModelIndex cur = grid_->view()->currentIndex();
  // A current row that the filter hides is not deleted.
  if (!cur.isValid() || !logic_->shows(cur.row())) return;
  RunGuarded(this, [&] { logic_->deleteRow(cur.row()); });
  applyFilter();
}

// Commits the open edit and closes only when the picker allows it; accept and reject end here too.
void TSmallPickerForm::done(int r) {
  CommitGridEdit(grid_);
  bool close = false;
  RunGuarded(this, [&] { close = logic_->canClose(); });
  if (close) QDialog::done(r);
}

}  // namespace till
