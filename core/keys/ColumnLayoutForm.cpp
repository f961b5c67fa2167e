/*
 * Edits one operator's column layout of a grid. DisplayStyleEditor holds two row sets: the column
 * rows (GG_TB_GS) and a single frozen-count row (GG_TB_LS). It decides saving, clearing and what
 * closing applies to the grid. TFormSetDisplayStyle loads the editor before binding its grid to
 * columns(), and mirrors the frozen count in a spin box. It closes only when the editor's close
 * accepts. The right SetupBL is asked only while it has not yet passed; once granted, it is
 * remembered for the dialog.
 */
#include "core/keys/ColumnLayoutForm.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/rules/Rights.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace till {

DisplayStyleEditor::DisplayStyleEditor(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields)
    : grid_(grid), layoutName_(layoutName), extraCost_(extraCostFields) {
  columns_.setTable(QStringLiteral("GG_TB_GS"));
  frozen_.setTable(QStringLiteral("GG_TB_LS"));
  // While costs are hidden a cost column cannot be switched to shown: the change is undone.
  columns_.setChangeHook(QStringLiteral("AllowDisplay"), [this](db::RowSet& rs, int row, int col) {
    if (!app().login.HideCost || rs.text(row, QStringLiteral("AllowDisplay")) != u"T") return;
    if (!costColumn(int(rs.integer(row, QStringLiteral("XH"))))) return;
    rs.setHooksEnabled(false);
    rs.setValue(row, col, QStringLiteral("F"));
    rs.setHooksEnabled(true);
  });
}

// grid_ is a QPointer, so a destroyed grid reads as null and no column counts as a cost column.
bool DisplayStyleEditor::costColumn(int c) const {
  return grid_ && c >= 0 && c < grid_->columnCount() && IsCostField(grid_->column(c).fieldName, extraCost_);
}

void DisplayStyleEditor::load() {
  const QString staff = app().login.StaffCode;
  db::Database& db = mainDb();
  columns_.open(db, QStringLiteral("select * from GG_TB_GS where CZYBM=? and BBName=? order by XH"), {staff, layoutName_});
  // Without stored rows, one row is built per grid column except those tagged kTagNoLayoutRow. XH
  // is the grid column index, so skipped columns leave gaps: with four columns and column 2
  // tagged, XH runs 0, 1, 3.
  if (columns_.isEmpty()) {
    for (int c = 0; grid_ && c < grid_->columnCount(); ++c) {
      const ui::GridColumn& col = grid_->column(c);
      if (col.tag == kTagNoLayoutRow) continue;
      const int r = columns_.appendRow();
      columns_.setValue(r, QStringLiteral("CZYBM"), staff);
      columns_.setValue(r, QStringLiteral("BBName"), layoutName_);
      columns_.setValue(r, QStringLiteral("XH"), c);
      columns_.setValue(r, QStringLiteral("DisplayName_Old"), col.caption);
      columns_.setValue(r, QStringLiteral("DisplayWidth"), grid_->columnWidth(c));
      columns_.setValue(r, QStringLiteral("AllowDisplay"), col.visible ? QStringLiteral("T") : QStringLiteral("F"));
    }
  } else {
    // Widths dragged in the grid before the editor opened are taken over.
    for (int r = 0; grid_ && r < columns_.rowCount(); ++r) {
      const int c = int(columns_.integer(r, QStringLiteral("XH")));
      if (c >= 0 && c < grid_->columnCount() && columns_.integer(r, QStringLiteral("DisplayWidth")) != grid_->columnWidth(c))
        columns_.setValue(r, QStringLiteral("DisplayWidth"), grid_->columnWidth(c));
    }
  }
  columns_.setCurrentRow(0);
  frozen_.open(db, QStringLiteral("select * from GG_TB_LS where CZYBM=? and BBName=?"), {staff, layoutName_});
  // The frozen row starts from the grid's current frozen count, or 0 when the grid is gone.
  if (frozen_.isEmpty()) {
    const int r = frozen_.appendRow();
    frozen_.setValue(r, QStringLiteral("CZYBM"), staff);
    frozen_.setValue(r, QStringLiteral("BBName"), layoutName_);
    frozen_.setValue(r, QStringLiteral("LS"), grid_ ? grid_->frozenColumns() : 0);
  }
}

int DisplayStyleEditor::frozenCount() const {
  // Without a frozen row the count is 0, and setFrozenCount below writes nothing.
  return frozen_.isEmpty() ? 0 : int(frozen_.integer(0, QStringLiteral("LS")));
}

void DisplayStyleEditor::setFrozenCount(int count) {
  if (!frozen_.isEmpty() && frozenCount() != count) frozen_.setValue(0, QStringLiteral("LS"), count);
}

bool DisplayStyleEditor::rightPassed(QWidget* window) {
  // A refusal is not remembered, so the right is asked again on the next save or clear.
  if (!rightPassed_) rightPassed_ = !LacksRight(window, QStringLiteral("SetupBL"));
  return rightPassed_;
}

bool DisplayStyleEditor::save(QWidget* window) {
  if (!rightPassed(window)) return false;
  return SaveRowSets(window, {&columns_, &frozen_});
}

bool DisplayStyleEditor::clear(QWidget* window) {
  if (!rightPassed(window)) return false;
  // Deleting from the last row down keeps the indices of the rows still to delete unchanged.
  for (int r = columns_.rowCount() - 1; r >= 0; --r) columns_.deleteRow(r);
  return true;
}

bool DisplayStyleEditor::close(QWidget* window) {
  if (!grid_) return true;
  int shown = 0;
  // Custom captions reach the grid before the check below, even when closing is then refused.
  for (int r = 0; r < columns_.rowCount(); ++r) {
    if (columns_.text(r, QStringLiteral("AllowDisplay")) == u"T") ++shown;
    const int c = int(columns_.integer(r, QStringLiteral("XH")));
    const QString caption = columns_.text(r, QStringLiteral("DisplayName_New"));
    if (!caption.isEmpty() && c >= 0 && c < grid_->columnCount()) grid_->setColumnCaption(c, caption);
  }
  const int frozen = frozenCount();
  // For example, with 2 frozen columns and 2 rows shown, closing is refused with "显示列不能少于3！". With
  // no rows at all, the check is skipped.
  if (columns_.rowCount() > 0 && shown <= frozen) {
    ui::warning(QStringLiteral("显示列不能少于") + QString::number(frozen + 1) + QStringLiteral("！"),
                QStringLiteral("提示："), window);
    return false;
  }
  grid_->setFrozenColumns(frozen);
  // Widths and visibility are applied only with the right, either already passed or asked here
  // without a parent window.
  if (rightPassed_ || !LacksRight(nullptr, QStringLiteral("SetupBL"))) {
    for (int r = 0; r < columns_.rowCount(); ++r) {
      const int c = int(columns_.integer(r, QStringLiteral("XH")));
      if (c < 0 || c >= grid_->columnCount()) continue;
      grid_->setColumnWidth(c, int(columns_.integer(r, QStringLiteral("DisplayWidth"))));
      // A stored row that shows a cost column does not show it to an operator without costs.
      ShowGridColumn(grid_, c, columns_.text(r, QStringLiteral("AllowDisplay")) == u"T", extraCost_);
    }
  }
  return true;
}

// ---------------------------------------------------------------- the form

TFormSetDisplayStyle::~TFormSetDisplayStyle() { ui::DropChildWidgets(this); }

TFormSetDisplayStyle::TFormSetDisplayStyle(QWidget* owner, ui::DataGrid* grid, const QString& layoutName,
                                           const QString& extraCostFields)
    : QDialog(owner), editor_(grid, layoutName, extraCostFields) {
  setWindowTitle(QStringLiteral("表栏设置"));
  editor_.load();

  auto* lay = new QVBoxLayout(this);
  rowsGrid_ = new ui::DataGrid(this);
  using ui::gridColumn;
  const QList<ui::GridColumn> cols = {
      gridColumn("XH", "序号", 40),
      gridColumn("DisplayName_Old", "栏名|默认", 120),
      gridColumn("DisplayName_New", "栏名|自定义", 120, true),
      gridColumn("DisplayWidth", "栏宽", 50, true),
      gridColumn("AllowDisplay", "显示", 40, true, ui::CellEditor::Check),
  };
  rowsGrid_->setRowSet(&editor_.columns(), cols);
  lay->addWidget(rowsGrid_);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("锁定栏数："), this));
  frozenBox_ = new QSpinBox(this);
  frozenBox_->setRange(0, 99);
  frozenBox_->setValue(editor_.frozenCount());
  // Each spin box change goes straight into the frozen row; an unchanged value writes nothing.
  connect(frozenBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { editor_.setFrozenCount(v); });
  bottom->addWidget(frozenBox_);
  bottom->addStretch();
  auto* save = new QPushButton(QStringLiteral("保存[&S]"), this);
  auto* clear = new QPushButton(QStringLiteral("清空[&D]"), this);
  auto* quit = new QPushButton(QStringLiteral("退出[&E]"), this);
  for (QPushButton* b : {save, clear, quit}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  // The results of save and clear are not used; the dialog stays open either way.
  connect(save, &QPushButton::clicked, this, [this] { editor_.save(this); });
  connect(clear, &QPushButton::clicked, this, [this] { editor_.clear(this); });
  connect(quit, &QPushButton::clicked, this, &TFormSetDisplayStyle::reject);
  lay->addLayout(bottom);
  ui::installEnterToNext(this);
  resize(420, 400);
}

void TFormSetDisplayStyle::reject() {
  // Esc and "退出[&E]" both land here; a false from close keeps the dialog open.
  if (editor_.close(this)) QDialog::reject();
}

void ShowColumnSetup(ui::DataGrid* grid, const QString& layoutName, const QString& extraCostFields) {
  TFormSetDisplayStyle form(nullptr, grid, layoutName, extraCostFields);
  form.exec();
}

}  // namespace till
