/*
 * Provides the cashier's document report on top of TReportForm. The kind radios, range radios and
 * arrears box pick what btHZClick queries into rows_. Grid columns are rebuilt only when the kind
 * differs from the last one shown or nothing has been queried. queried_ gates export, print and
 * opening a row. Changing the kind closes the rows and clears queried_. openCurrent opens a
 * document, queries again and returns to the same document if it is still listed.
 */
#include "frontdesk/shift/DocumentReportForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/ScreenFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace till {

namespace {

QString layoutName(CashierDocKind kind) {
  // Each kind saves its own column layout, named after its header table.
  return QStringLiteral("TFormXS202.") + CashierDocTable(kind);
}

}  // namespace

TFormXS202::TFormXS202(QWidget* owner)
    : TReportForm(owner, "FormXS202", QStringLiteral("单据明细表") + QStringLiteral("-") + app().login.StaffName) {
  ui::OpenMaximized(this, ui::ScreenFor(owner));
  RadioGroup_Kind = addRadioGroup("RadioGroup_Kind", QStringLiteral("单据类型"), CashierDocKindNames(), Radio_Kind);
  RadioGroup_Range = addRadioGroup("RadioGroup_Range", QStringLiteral("汇总类型"), CashierRangeNames(), Radio_Range);
  CheckBox_WJS = new QCheckBox(QStringLiteral("未结算大于零(即欠帐)"), this);
  CheckBox_WJS->setObjectName(QStringLiteral("CheckBox_WJS"));
  btHZ = addButton("btHZ", QStringLiteral("汇总[&H]"));
  btExport = addButton("btExport", QStringLiteral("导出[&O]"));
  btPrint = addButton("btPrint", QStringLiteral("打印[&P]"));
  btExit = addButton("btExit", QStringLiteral("退出[&E]"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(RadioGroup_Kind);
  bar->addWidget(RadioGroup_Range);
  bar->addWidget(CheckBox_WJS);
  bar->addStretch();
  for (QPushButton* b : {btHZ, btExport, btPrint, btExit}) bar->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  // On a screen too narrow for one row (800 pixels), the buttons take a row of their own so the
  // kinds' and ranges' labels keep their room.
  const QScreen* screen = ui::ScreenFor(owner);
  const QMargins m = lay->contentsMargins();
  // A null screen keeps the single row. The bar's preferred width plus the left and right margins
  // is compared with the screen's usable width.
  if (screen && bar->sizeHint().width() + m.left() + m.right() > screen->availableGeometry().width()) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btHZ, btExport, btPrint, btExit}) {
      // Each button is taken out of the first row before it goes into the second.
      bar->removeWidget(b);
      buttons->addWidget(b);
    }
    lay->addLayout(buttons);
  }
  lay->addWidget(grid_, 1);

  for (QRadioButton* r : Radio_Kind)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // toggled fires on the radio being switched off too; only the one switched on reacts.
      if (on) kindChanged();
    });
  connect(btHZ, &QPushButton::clicked, this, &TFormXS202::btHZClick);
  connect(btExport, &QPushButton::clicked, this, &TFormXS202::btExportClick);
  connect(btPrint, &QPushButton::clicked, this, &TFormXS202::btPrintClick);
  connect(btExit, &QPushButton::clicked, this, &TFormXS202::reject);
  ConnectDoubleClick(grid_, nullptr, [this] { openCurrent(); });
  // The grid starts with the sales columns, matching the initial shownKind_.
  grid_->setRowSet(&rows_, CashierDocumentColumns(CashierDocKind::Sales));
}

CashierDocKind TFormXS202::kind() const {
  // The radio's index is the CashierDocKind value; with none checked, sales are assumed.
  for (int i = 0; i < 3; ++i)
    if (Radio_Kind[i]->isChecked()) return CashierDocKind(i);
  return CashierDocKind::Sales;
}

CashierRange TFormXS202::range() const {
  // Only the second range radio selects today; anything else means not yet handed over.
  return Radio_Range[1]->isChecked() ? CashierRange::Today : CashierRange::NotHandedOver;
}

void TFormXS202::kindChanged() {
  // Another kind closes the shown list; the arrears box belongs to the tickets.
  rows_.close();
  queried_ = false;
  // The arrears filter applies to tickets, so it is hidden for top-ups.
  CheckBox_WJS->setVisible(kind() != CashierDocKind::TopUps);
}

void TFormXS202::btHZClick() {
  RunGuarded(this, [this] {
    ReportRun run(grid_);
    const CashierDocKind k = kind();
    OpenCashierDocuments(rows_, k, range(), CheckBox_WJS->isChecked());
    // After a kind change queried_ is false, so columns, layout and footer are rebuilt even when
    // the grid still has columns.
    if (k != shownKind_ || grid_->columnCount() == 0 || !queried_) {
      grid_->setColumns(CashierDocumentColumns(k));
      SetupGridColumns(grid_, layoutName(k));
      // The footer sums come from the kind's sum columns and are placed under ID.
      SetupGridFooter(grid_, QStringLiteral("ID"), CashierDocumentSums(k), false);
    }
    shownKind_ = k;
    queried_ = true;
  });
}

void TFormXS202::btExportClick() {
  // Before the first query there are no rows to export.
  if (queried_) exportRows();
}

void TFormXS202::btPrintClick() {
  if (queried_) printRows();
}

void TFormXS202::openCurrent() {
  const int row = grid_->currentRow();
  if (!queried_ || row < 0 || row >= rows_.rowCount()) return;
  const QString id = rows_.text(row, QStringLiteral("ID"));
  // With no current column, -1 becomes 0 so the cursor can be put back later.
  const int column = std::max(grid_->currentColumn(), 0);
  // If the document window reports nothing to refresh, no new query runs.
  if (!OpenCashierDocument(shownKind_, id, nullptr)) return;
  // What the document's window changed (a top-up's approval taken back) shows at once, on the
  // same document when it is still listed.
  btHZClick();
  // When the document is no longer listed, the cursor stays where the new query left it.
  if (const int again = rows_.find(QStringLiteral("ID"), id); again >= 0) grid_->setCurrentCell(again, column);
}

void ShowCashierDocuments(QWidget* owner) {
  RunGuarded(owner, [owner] {
    // The form lives on the stack and is destroyed when exec returns.
    TFormXS202 form(owner);
    form.exec();
  });
}

}  // namespace till
