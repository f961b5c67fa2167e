/*
 * Provides the cashier's goods report on top of TReportForm, plus OpenCategoryList, which builds
 * the category list with indented names. The form fills a categories row set and a brands row set,
 * each offered through a lookup combo keyed on BM that starts at "%". btHZClick hands the chosen
 * range and the two keys to BuildCashierGoods, which fills rows_. The first query binds the grid
 * and its saved layout, and queried_ gates export and print. Printing is switched to landscape.
 */
#include "frontdesk/shift/GoodsReportForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/ScreenFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace till {

void OpenCategoryList(db::RowSet& rows) {
  const db::Rows r =
      mainDb().query(QStringLiteral("select BM,MC,FL from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
  // Maps each category code to its parent code FL, so levels can be counted without further
  // queries.
  QHash<QString, QString> parent;
  for (int i = 0; i < r.size(); ++i) parent.insert(r.text(i, QStringLiteral("BM")), r.text(i, QStringLiteral("FL")));
  std::vector<QVariantList> data;
  for (int i = 0; i < r.size(); ++i) {
    // The level: the number of parents up to the top ("*"), a loop in the data counted once.
    int level = 0;
    QString p = r.text(i, QStringLiteral("FL"));
    // A category's level counts how many parent links lead to a known code. For example, "01"
    // whose FL "*" is no code is level 0, and "0101" with FL "01" is level 1, indented four
    // blanks. The cap at the row count stops a loop in the data.
    while (parent.contains(p) && level < r.size()) {
      ++level;
      p = parent.value(p);
    }
    data.push_back({r.value(i, QStringLiteral("BM")), QString(4 * level, u' ') + r.text(i, QStringLiteral("MC")),
                    r.value(i, QStringLiteral("FL"))});
  }
  // The rows keep the code, the indented name and the parent code.
  rows.load(db::Rows({QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("FL")}, std::move(data)));
  // The added row has code "%" and no parent.
  rows.appendClientRow({{QStringLiteral("BM"), QStringLiteral("%")}, {QStringLiteral("MC"), QStringLiteral("全部")}});
  rows.sort({QStringLiteral("BM")});
  // Starts on the first row after sorting by code.
  rows.setCurrentRow(0);
}

// The lookup combos point at categories_ and brands_, which are members of this form.
TFormXS203::~TFormXS203() { ui::DropChildWidgets(this); }

TFormXS203::TFormXS203(QWidget* owner)
    : TReportForm(owner, "FormXS203", QStringLiteral("商品明细表") + QStringLiteral("-") + app().login.StaffName) {
  ui::OpenMaximized(this, ui::ScreenFor(owner));
  RadioGroup_Range = addRadioGroup("RadioGroup_Range", QStringLiteral("汇总类型"), CashierRangeNames(), Radio_Range);

  OpenCategoryList(categories_);
  OpenListWithAll(brands_, QStringLiteral("select BM,MC from BM_PP order by BM"), {}, true);
  // Brands are sorted by code after the list is loaded.
  brands_.sort({QStringLiteral("BM")});
  const auto list = [this](const char* name, db::RowSet& rows) {
    auto* c = new ui::LookupCombo(this);
    c->setObjectName(QLatin1String(name));
    c->setList(&rows, QStringLiteral("BM"), {QStringLiteral("MC")});
    // Both combos start on "%".
    c->setKeyValue(QStringLiteral("%"));
    return c;
  };
  DBLookupComboboxEh_LB = list("DBLookupComboboxEh_LB", categories_);
  DBLookupComboboxEh_PP = list("DBLookupComboboxEh_PP", brands_);
  btHZ = addButton("btHZ", QStringLiteral("汇总[&H]"));
  btExport = addButton("btExport", QStringLiteral("导出[&O]"));
  btPrint = addButton("btPrint", QStringLiteral("打印[&P]"));
  btExit = addButton("btExit", QStringLiteral("退出[&E]"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(RadioGroup_Range);
  bar->addWidget(new QLabel(QStringLiteral("商品类别："), this));
  bar->addWidget(DBLookupComboboxEh_LB, 1);
  bar->addWidget(new QLabel(QStringLiteral("商品品牌："), this));
  bar->addWidget(DBLookupComboboxEh_PP, 1);
  for (QPushButton* b : {btHZ, btExport, btPrint, btExit}) bar->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(grid_, 1);

  connect(btHZ, &QPushButton::clicked, this, &TFormXS203::btHZClick);
  connect(btExport, &QPushButton::clicked, this, [this] {
    if (queried_) exportRows();
  });
  connect(btPrint, &QPushButton::clicked, this, [this] {
    if (queried_) printRows();
  });
  connect(btExit, &QPushButton::clicked, this, &TFormXS203::reject);
}

void TFormXS203::btHZClick() {
  RunGuarded(this, [this] {
    ReportRun run(grid_);
    // The combos' current codes are passed as the category and brand filters.
    BuildCashierGoods(rows_, Radio_Range[1]->isChecked() ? CashierRange::Today : CashierRange::NotHandedOver,
                      DBLookupComboboxEh_LB->keyValue().toString(), DBLookupComboboxEh_PP->keyValue().toString());
    // Later queries refill rows_ but keep the grid's binding and column layout.
    if (!queried_) {
      grid_->setRowSet(&rows_);
      SetupGridColumns(grid_, QStringLiteral("TFormXS203"));
    }
    queried_ = true;
    // The cursor goes to the first cell only when the query returned rows.
    if (rows_.rowCount() > 0) grid_->setCurrentCell(0, 0);
  });
}

TablePrintOptions TFormXS203::printSetup() const {
  TablePrintOptions o = TReportForm::printSetup();
  // Starts from the base options and changes only the orientation.
  o.landscape = true;
  return o;
}

void ShowCashierGoods(QWidget* owner) {
  RunGuarded(owner, [owner] {
    // The form lives on the stack and is destroyed when exec returns.
    TFormXS203 form(owner);
    form.exec();
  });
}

}  // namespace till
