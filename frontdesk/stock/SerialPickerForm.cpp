/*
 * Wraps a SerialPicker in a modal dialog. Both constructors hand their arguments to the picker,
 * and build loads the picker's rows before any widget is made. It then lays out the filter box, a
 * grid bound to the picker's own table, and the two buttons. Filter edits go to the picker, and
 * the grid hides the rows the picker does not show. Every confirming path goes through confirm,
 * which commits the grid's edit and closes the dialog only when the picker accepts. PickSerials
 * reads the picked rows from the picker after exec returns Accepted.
 */
#include "frontdesk/stock/SerialPickerForm.h"

#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

TFormInputCHKH2::~TFormInputCHKH2() { ui::DropChildWidgets(this); }

TFormInputCHKH2::TFormInputCHKH2(QWidget* owner, const db::RowSet& line, const QString& stockDept, int mode)
    : QDialog(owner), picker_(line, stockDept, mode) {
  build();
}

TFormInputCHKH2::TFormInputCHKH2(QWidget* owner, const QString& goodsCode, const QString& colour,
                                 const QString& stockDept, int mode)
    : QDialog(owner), picker_(goodsCode, colour, stockDept, mode) {
  build();
}

void TFormInputCHKH2::build() {
  setObjectName(u"FormInputCHKH2"_s);
  setWindowTitle(u"[串号.卡号]选择窗口"_s);
  // Load runs first because the quantity footer and the start row read further down come from the
  // loaded table; a throw from Load goes to RunGuarded rather than out of the constructor.
  RunGuarded(this, [this] { picker_.Load(); });

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(u"串号卡号过滤(F1)："_s, this));
  Edit_Filter = new QLineEdit(this);
  Edit_Filter->setObjectName(u"Edit_Filter"_s);
  ui::setTag(Edit_Filter, ui::kTagKeepsEnter);
  top->addWidget(Edit_Filter, 1);
  lay->addLayout(top);

  using ui::gridColumn;
  QList<ui::GridColumn> cols = {gridColumn("YSBM", "颜色编码", 80), gridColumn("YSMC", "颜色名称", 100),
                                gridColumn("CHKH", "串号卡号", 180), gridColumn("KCSL", "库存数量", 80)};
  // This loop runs before the tick column is appended, so in mode 0 the tick column is the only
  // editable one.
  for (ui::GridColumn& c : cols) c.readOnly = true;
  cols[1].footer = {ui::FooterKind::Text, u"合计"_s, {}};
  // The footer text is computed once, here; the header says it sums every row, so changing the
  // filter does not change it.
  cols[3].footer = {ui::FooterKind::Text, picker_.QuantityFooter(), {}};
  if (picker_.severalRows()) cols << gridColumn("XZ", "选择", 50, true, ui::CellEditor::Check);
  grid = new ui::DataGrid(this);
  grid->setRowSet(&picker_.rows(), cols);
  grid->setFooterVisible(true);
  grid->setEnterMode(ui::DataGrid::EnterMode::NextRow);
  lay->addWidget(grid, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btOK = new QPushButton(u"确定(&O)"_s, this);
  btExit = new QPushButton(u"退出(&E)"_s, this);
  // With auto-default off, Enter does not press whichever button has focus, which leaves Enter to
  // the key handling installed below.
  for (QPushButton* b : {btOK, btExit}) {
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  lay->addLayout(bottom);

  // The OK button confirms without ticking the current row; "+", a double click and Enter in the
  // filter box pass true instead.
  connect(btOK, &QPushButton::clicked, this, [this] { confirm(false); });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(Edit_Filter, &QLineEdit::textChanged, this, &TFormInputCHKH2::applyFilter);
  ConnectDoubleClick(grid, nullptr, [this] { confirm(true); });
  // The Enter callback returns false when the filter box is empty, which lets the key move on;
  // when the box holds text it confirms and returns true.
  new PickerKeys(this, {Edit_Filter, grid, nullptr, [this] { confirm(true); },
                        [this] {
                          // Enter in the filter confirms when it holds text, else moves on.
                          if (Edit_Filter->text().isEmpty()) return false;
                          confirm(true);
                          return true;
                        },
                        {}});
  // startRow is -1 when the table is empty, and then the cursor is left where the grid put it.
  if (picker_.startRow() >= 0) grid->setCurrentCell(picker_.startRow(), 0);
  Edit_Filter->setFocus();
  ui::FitDialogToScreen(this, {560, 400});
}

void TFormInputCHKH2::applyFilter() {
  picker_.setFilter(Edit_Filter->text());
  // The picker decides row by row, through shows, and the grid only hides or shows its rows.
  FilterGridRows(grid, [this](int r) { return picker_.shows(r); });
}

void TFormInputCHKH2::confirm(bool tickCurrent) {
  // The edit is committed first, so a tick still being edited in the XZ cell is in the table
  // before Confirm reads the ticks.
  CommitGridEdit(grid);
  const QModelIndex cur = grid->view()->currentIndex();
  // With no valid cursor the picker gets -1. When no row is shown Confirm returns false and the
  // dialog stays open.
  if (picker_.Confirm(cur.isValid() ? cur.row() : -1, tickCurrent)) accept();
}

bool PickSerials(QWidget* owner, const db::RowSet& line, const QString& stockDept, int mode,
                 std::vector<SerialPick>& picks) {
  TFormInputCHKH2 f(owner, line, stockDept, mode);
  // On a cancel, picks is left untouched.
  if (f.exec() != QDialog::Accepted) return false;
  picks = f.picker().Result();
  // The dialog can be confirmed with no ticked row shown; this case also returns false, with picks
  // empty.
  return !picks.empty();
}

bool PickOneSerial(QWidget* owner, const db::RowSet& line, const QString& stockDept, SerialPick& pick) {
  std::vector<SerialPick> picks;
  if (!PickSerials(owner, line, stockDept, 1, picks)) return false;
  // front() is only reached when PickSerials returned true, which it does only for a non-empty
  // list.
  pick = picks.front();
  return true;
}

}  // namespace till::frontdesk
