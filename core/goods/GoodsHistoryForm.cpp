/*
 * A dialog listing one goods item's purchase or sales lines over a date range, with a period box,
 * a read-only grid, a partner-name filter, column sorting, export and print. The constructor
 * builds the widgets, seeds the query and loads at once. rows_ is shared by the grid and every
 * handler: loadHistory refills it, sortByColumn reorders it in place, and applyFilter hides grid
 * rows by index afterwards. Export and print never touch rows_; they build a filtered copy with
 * its own total.
 */
#include "core/goods/GoodsHistoryForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/print/TablePrint.h"
#include "core/rules/Periods.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// Not auto-default, so a button that takes focus does not become the dialog's default button and
// claim Enter.
QPushButton* historyButton(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  return b;
}

// An invalid business date falls back to the system date. It feeds the default range and the
// print's date line.
QDate businessDate() { return app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate(); }

}  // namespace

TFormGoodsHistory::~TFormGoodsHistory() { ui::DropChildWidgets(this); }

TFormGoodsHistory::TFormGoodsHistory(QWidget* owner, HistoryKind kind, const QString& caption, const QString& title,
                                     const QString& deptCode, const QString& deptName, const QString& goodsCode,
                                     const QString& goodsName, const QString& colourCode, const QString& colourName)
    : QDialog(owner), title_(title) {
  query_.kind = kind;
  // An empty department or colour becomes "%", the marker HistoryStatement treats as "no condition
  // on this field".
  query_.dept = deptCode.isEmpty() ? QStringLiteral("%") : deptCode;
  query_.goods = goodsCode;
  query_.colour = colourCode.isEmpty() ? QStringLiteral("%") : colourCode;
  setWindowTitle(caption + QStringLiteral("(部门:") + deptName + QStringLiteral("  品名:") + goodsName +
                 QStringLiteral("  颜色:") + colourName + QLatin1Char(')'));

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  period_ = new QComboBox(this);
  from_ = new QDateTimeEdit(this);
  to_ = new QDateTimeEdit(this);
  for (QDateTimeEdit* d : {from_, to_}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
  }
  btLoad_ = historyButton(QStringLiteral("汇总[&H]"), this);
  top->addWidget(new QLabel(QStringLiteral("时段："), this));
  top->addWidget(period_);
  top->addWidget(new QLabel(QStringLiteral("从"), this));
  top->addWidget(from_);
  top->addWidget(new QLabel(QStringLiteral("到"), this));
  top->addWidget(to_);
  top->addWidget(btLoad_);
  top->addSpacing(16);
  top->addWidget(new QLabel(kind == HistoryKind::Purchase ? QStringLiteral("过滤[供货商]：") : QStringLiteral("过滤[客户]："), this));
  filter_ = new QLineEdit(this);
  top->addWidget(filter_, 1);
  lay->addLayout(top);

  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);
  lay->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btExport_ = historyButton(QStringLiteral("导出[&O]"), this);
  btPrint_ = historyButton(QStringLiteral("打印[&P]"), this);
  auto* btExit = historyButton(QStringLiteral("退出[&E]"), this);
  for (QPushButton* b : {btExport_, btPrint_, btExit}) bottom->addWidget(b);
  lay->addLayout(bottom);

  // The default range runs from 1 January of the business date's year to the business date itself.
  FillPeriodItems(period_);
  const QDate today = businessDate();
  from_->setDate(QDate(today.year(), 1, 1));
  to_->setDate(today);

  // Picking a period only rewrites the two date edits; nothing reloads until 汇总 is pressed.
  connect(period_, &QComboBox::currentTextChanged, this, [this](const QString& name) { ApplyPeriod(name, from_, to_); });
  connect(btLoad_, &QPushButton::clicked, this, &TFormGoodsHistory::loadHistory);
  connect(filter_, &QLineEdit::textChanged, this, &TFormGoodsHistory::applyFilter);
  // Header clicks go to sortByColumn, which reorders the row set itself, not just the view.
  connect(grid_->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormGoodsHistory::sortByColumn);
  // Both write what the list shows: the lines the filter leaves, with their total.
  connect(btExport_, &QPushButton::clicked, this, [this] {
    db::RowSet shown;
    // Uses the filter text at click time, so the written total covers only the lines left visible.
    ShownHistory(rows_, filter_->text(), shown);
    ExportToExcel(*grid_, shown, title_, QStringLiteral("黑体"), 18, this);
  });
  connect(btPrint_, &QPushButton::clicked, this, [this] {
    db::RowSet shown;
    ShownHistory(rows_, filter_->text(), shown);
    PrintDataSet(title_, QString(), QStringLiteral("制表日期：") + businessDate().toString(QStringLiteral("yyyy-MM-dd")), shown, 9,
                 false, 0, 0, this);
  });
  connect(btExit, &QPushButton::clicked, this, &TFormGoodsHistory::reject);
  ui::installEnterToNext(this);
  resize(900, 480);
  // The first load uses the default dates set above.
  loadHistory();
}

void TFormGoodsHistory::loadHistory() {
  // The dates are read from the editors at each load, so edits made since the last load take
  // effect here.
  query_.from = from_->date();
  query_.to = to_->date();
  RunGuarded(this, [this] { LoadHistory(rows_, query_); });
  grid_->setRowSet(&rows_);
  SetupGridColumns(grid_, QString());
  // A fresh load comes back in statement order (newest first). The sort state is cleared so the
  // next click on any column starts ascending.
  sortColumn_ = -1;
  grid_->view()->horizontalHeader()->setSortIndicatorShown(false);
  // Row count and order have changed, so the hidden flags, which are tied to row positions, must
  // be recomputed.
  applyFilter();
}

void TFormGoodsHistory::sortByColumn(int column) {
  if (column < 0 || column >= grid_->columnCount()) return;
  // Clicking the same column flips the direction; a different column starts ascending. For
  // example, column 2 gives ascending, column 2 again gives descending, then column 3 gives
  // ascending.
  sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
  sortColumn_ = column;
  SortHistory(rows_, grid_->column(column).fieldName, sortDescending_);
  QHeaderView* header = grid_->view()->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  // SortHistory reloads the rows in a new order, so each position's hidden flag is set again.
  applyFilter();
}

void TFormGoodsHistory::applyFilter() {
  const QString text = filter_->text();
  // The in-grid total row has an empty DWMC, so any non-empty filter hides it as well.
  for (int r = 0; r < rows_.rowCount(); ++r) grid_->view()->setRowHidden(r, !HistoryRowShown(rows_, r, text));
}

void TFormGoodsHistory::done(int r) {
  // Accept, reject and the exit button all end in done(), so the row set is closed on every way
  // out.
  rows_.close();
  QDialog::done(r);
}

// Each subclass only fixes the kind, the window caption and the export/print title.
TFormCX_RKJL::TFormCX_RKJL(QWidget* owner, const QString& deptCode, const QString& deptName, const QString& goodsCode,
                           const QString& goodsName, const QString& colourCode, const QString& colourName)
    : TFormGoodsHistory(owner, HistoryKind::Purchase, QStringLiteral("商品采购入库记录"), QStringLiteral("采购入库记录"), deptCode,
                        deptName, goodsCode, goodsName, colourCode, colourName) {}

TFormCX_XSJL::TFormCX_XSJL(QWidget* owner, const QString& deptCode, const QString& deptName, const QString& goodsCode,
                           const QString& goodsName, const QString& colourCode, const QString& colourName)
    : TFormGoodsHistory(owner, HistoryKind::Sales, QStringLiteral("商品销售出库记录"), QStringLiteral("销售出库记录"), deptCode,
                        deptName, goodsCode, goodsName, colourCode, colourName) {}

}  // namespace till
