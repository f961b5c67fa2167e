/*
 * A modal dialog lists held sales tickets and returns the number the cashier picks. The top row
 * sets the date range and the operator and department limits. "汇总" reloads the list with them. The
 * filter box narrows the list as the cashier types, and Up, Down and Enter in it move the grid
 * cursor and choose. The grid shows the rows owned by `list_`, so each reload or filter change
 * appears in it directly. On every close the two limit checkboxes are written back to the ini
 * file.
 */
#include "frontdesk/sales/HeldTicketsForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/rules/Periods.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::frontdesk {

namespace {

const QString kLayout = QStringLiteral("FormXS_TD");
const QString kPublicSection = QStringLiteral("Public");

QDateEdit* dateBox(QWidget* parent) {
  auto* d = new QDateEdit(app().BusinessDate, parent);
  d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  d->setCalendarPopup(true);
  return d;
}

QPushButton* settlementButton(const QString& caption, QWidget* parent, QHBoxLayout* row) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  row->addWidget(b);
  return b;
}

}  // namespace

TFormXS_TD::~TFormXS_TD() { ui::DropChildWidgets(this); }

TFormXS_TD::TFormXS_TD(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("提单") + QStringLiteral("(操作员：") + app().login.StaffName + QStringLiteral(")"));
  const IniFile& ini = *app().DefaultIni;

  auto* lay = new QVBoxLayout(this);
  auto* range = new QHBoxLayout;
  cbPeriod = new QComboBox(this);
  FillPeriodItems(cbPeriod);
  edFrom = dateBox(this);
  edTo = dateBox(this);
  range->addWidget(cbPeriod);
  range->addWidget(edFrom);
  range->addWidget(new QLabel(QStringLiteral("至"), this));
  range->addWidget(edTo);
  ckOnlyMine = new QCheckBox(QStringLiteral("仅提取当前操作员的挂单"), this);
  // Both limits default to on when the ini has no value; `done` stores whatever the cashier leaves
  // them at.
  ckOnlyMine->setChecked(ini.readBool(kPublicSection, QStringLiteral("LIMIT_CZY"), true));
  ckOnlyMyDept = new QCheckBox(QStringLiteral("仅提取当前操作员所在部门的挂单"), this);
  ckOnlyMyDept->setChecked(ini.readBool(kPublicSection, QStringLiteral("LIMIT_BM"), true));
  range->addWidget(ckOnlyMine);
  range->addWidget(ckOnlyMyDept);
  btSummary = settlementButton(QStringLiteral("汇总[&H]"), this, range);
  range->addStretch();
  lay->addLayout(range);

  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("过滤："), this));
  cbFilterKind = new QComboBox(this);
  cbFilterKind->addItems(HeldTicketFilterKinds());
  cbFilterKind->setCurrentIndex(0);
  edFilter = new QLineEdit(this);
  ui::setTag(edFilter, ui::kTagKeepsEnter);  // Enter chooses
  // The filter box's keys pass through `eventFilter` first, so the list can be driven without
  // leaving the box.
  edFilter->installEventFilter(this);
  filter->addWidget(cbFilterKind);
  filter->addWidget(edFilter, 1);
  lay->addLayout(filter);

  using ui::gridColumn;
  QList<ui::GridColumn> cols = {
      gridColumn("RQ", "单据日期", 140),  gridColumn("ID", "单据编号", 120), gridColumn("ZY", "摘要", 160),
      gridColumn("DWMC", "客户", 140),    gridColumn("ZSL", "总数量", 70),   gridColumn("ZJE", "总金额", 80),
      gridColumn("ZSE", "总税额", 70),    gridColumn("ZHJ", "总合计", 80),   gridColumn("ZZK", "总折扣", 70),
      gridColumn("BMMC", "部门", 100),    gridColumn("JBRMC", "经办人", 70), gridColumn("BZ", "备注", 160),
  };
  cols[0].displayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
  // Columns 4 to 8 are ZSL through ZZK, the quantity and money totals.
  for (int c = 4; c <= 8; ++c) cols[c].displayFormat = QStringLiteral("0.00");
  grid = new ui::DataGrid(this);
  // The grid reads the list's row set by pointer, so `list_` must outlive the grid.
  grid->setRowSet(&list_.rows(), cols);
  grid->setReadOnly(true);
  lay->addWidget(grid, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btChoose = settlementButton(QStringLiteral("选中[&O]"), this, bottom);
  btColumns = settlementButton(QStringLiteral("表栏[&B]"), this, bottom);
  btExit = settlementButton(QStringLiteral("退出[&E]"), this, bottom);
  lay->addLayout(bottom);

  // Picking a period only changes the two dates; the list is read again only through "汇总".
  connect(cbPeriod, &QComboBox::currentTextChanged, this, [this](const QString& name) { ApplyPeriod(name, edFrom, edTo); });
  connect(btSummary, &QPushButton::clicked, this, &TFormXS_TD::reload);
  // Clearing the text fires `textChanged` when there was text, so the list is re-read under the
  // new kind with an empty filter.
  connect(cbFilterKind, &QComboBox::currentIndexChanged, this, [this] { edFilter->clear(); });
  connect(edFilter, &QLineEdit::textChanged, this, &TFormXS_TD::applyFilter);
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, &TFormXS_TD::choose);
  // Both views are connected, so a double click on the frozen columns also chooses.
  connect(grid->frozenView(), &QAbstractItemView::doubleClicked, this, &TFormXS_TD::choose);
  connect(btChoose, &QPushButton::clicked, this, &TFormXS_TD::choose);
  connect(btColumns, &QPushButton::clicked, this, [this] { ShowColumnSetup(grid, kLayout); });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);

  // The first load covers the business date only, since both date boxes start there. If it fails,
  // the warning is shown and the dialog still opens; filtering then reads nothing until a later
  // "汇总" opens the list.
  reload();
  SetupGridColumns(grid, kLayout);
  ui::installEnterToNext(this);
  edFilter->setFocus();
  ui::SetupListWindow(this, grid);
  ui::ResizeOnScreen(this, QSize(900, 420), ui::ScreenFor(owner));
}

void TFormXS_TD::reload() {
  try {
    list_.load({edFrom->date(), edTo->date(), ckOnlyMine->isChecked(), ckOnlyMyDept->isChecked()});
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), this);
  }
}

void TFormXS_TD::applyFilter() {
  try {
    list_.setFilter(cbFilterKind->currentText(), edFilter->text());
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), this);
  }
}

void TFormXS_TD::choose() {
  // With no current row this stores an empty number, and the dialog still closes as accepted.
  chosen_ = list_.currentNumber();
  accept();
}

bool TFormXS_TD::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edFilter && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    db::RowSet& rows = list_.rows();
    if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
      // The key is consumed even on an empty list, so the text cursor never moves on Up or Down.
      if (rows.rowCount() > 0) rows.setCurrentRow(rows.currentRow() + (k->key() == Qt::Key_Up ? -1 : 1));
      return true;
    }
    if (ui::isEnterKey(k)) {
      choose();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormXS_TD::done(int result) {
  // `done` runs for choose, exit and the window's close alike, so the limits are saved however the
  // dialog ends.
  IniFile& ini = *app().DefaultIni;
  ini.writeBool(kPublicSection, QStringLiteral("LIMIT_CZY"), ckOnlyMine->isChecked());
  ini.writeBool(kPublicSection, QStringLiteral("LIMIT_BM"), ckOnlyMyDept->isChecked());
  list_.close();
  QDialog::done(result);
}

QString ChooseHeldTicket(QWidget* owner) {
  TFormXS_TD form(owner);
  // A cancelled dialog gives an empty number, the same as choosing from an empty list.
  return form.exec() == QDialog::Accepted ? form.chosenNumber() : QString();
}

}  // namespace till::frontdesk
