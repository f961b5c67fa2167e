/*
 * Lists the handovers between two dates for one department, and opens the payment-method lines of
 * the chosen one. The constructor builds the filter bar, wires the buttons and runs the query
 * once. Each later 汇总 reloads the same rows_. The grid binding, the saved layout, the frozen
 * columns and the footer sums are set up only on the first load, when the grid still has no
 * columns.
 */
#include "frontdesk/shift/HandoverRecordsForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/Periods.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/shift/CashierReports.h"
#include "frontdesk/shift/HandoverPaymentsForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace till {

TFormXS201::~TFormXS201() { ui::DropChildWidgets(this); }

TFormXS201::TFormXS201(QWidget* owner) : TReportForm(owner, "FormXS201", QStringLiteral("交接班记录")) {
  ui::OpenMaximized(this, ui::ScreenFor(owner));
  // Both date boxes start at the application's business date, so the first query covers that
  // single day.
  const auto dateBox = [this](const char* name) {
    auto* d = new QDateEdit(app().BusinessDate, this);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
  };
  DateTimePicker1 = dateBox("DateTimePicker1");
  DateTimePicker2 = dateBox("DateTimePicker2");
  ComboBox_Period = new QComboBox(this);
  ComboBox_Period->setObjectName(QStringLiteral("ComboBox_Period"));
  FillPeriodItems(ComboBox_Period);
  OpenDeptList(depts_, false, true, true);
  DBLookupComboboxEh_BM = new ui::LookupCombo(this);
  DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
  DBLookupComboboxEh_BM->setList(&depts_, QStringLiteral("BM"), {QStringLiteral("MC")});
  // The department starts at key "%", and that is the department value the first query receives.
  DBLookupComboboxEh_BM->setKeyValue(QStringLiteral("%"));
  btHZ = addButton("btHZ", QStringLiteral("汇总[&H]"));
  btExport = addButton("btExport", QStringLiteral("导出[&O]"));
  btPrint = addButton("btPrint", QStringLiteral("打印[&P]"));
  btOpen = addButton("btOpen", QStringLiteral("打开[&D]"));
  btExit = addButton("btExit", QStringLiteral("退出[&E]"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("日期："), this));
  bar->addWidget(DateTimePicker1);
  bar->addWidget(new QLabel(QStringLiteral("至"), this));
  bar->addWidget(DateTimePicker2);
  bar->addWidget(ComboBox_Period);
  bar->addWidget(new QLabel(QStringLiteral("部门："), this));
  bar->addWidget(DBLookupComboboxEh_BM, 1);
  for (QPushButton* b : {btHZ, btExport, btPrint, btOpen, btExit}) bar->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(grid_, 1);

  // Choosing a period rewrites both date boxes through ApplyPeriod; this lambda does not rerun the
  // query itself.
  connect(ComboBox_Period, &QComboBox::currentTextChanged, this,
          [this](const QString& name) { ApplyPeriod(name, DateTimePicker1, DateTimePicker2); });
  connect(btHZ, &QPushButton::clicked, this, &TFormXS201::btHZClick);
  connect(btExport, &QPushButton::clicked, this, &TFormXS201::exportRows);
  connect(btPrint, &QPushButton::clicked, this, &TFormXS201::printRows);
  connect(btOpen, &QPushButton::clicked, this, &TFormXS201::btOpenClick);
  connect(btExit, &QPushButton::clicked, this, &TFormXS201::reject);
  // A double click on a row does the same as 打开[&D].
  ConnectDoubleClick(grid_, nullptr, [this] { btOpenClick(); });

  // The constructor runs the query once, so the form opens already filled.
  btHZClick();
}

void TFormXS201::btHZClick() {
  RunGuarded(this, [this] {
    ReportRun run(grid_);
    OpenHandoverRecords(rows_, DateTimePicker1->date(), DateTimePicker2->date(),
                        DBLookupComboboxEh_BM->keyValue().toString());
    // A column count of zero marks the first load. Binding, layout, four frozen columns and the
    // footer are set once, so later reloads only refresh rows_.
    if (grid_->columnCount() == 0) {
      grid_->setRowSet(&rows_, HandoverRecordColumns());
      SetupGridColumns(grid_, QStringLiteral("TFormXS201"));
      grid_->setFrozenColumns(4);
      SetupGridFooter(grid_, QStringLiteral("ID"), QStringLiteral("XJ1,XJ2,XJ3,YYJE"), false);
    }
  });
}

TablePrintOptions TFormXS201::printSetup() const {
  // Starts from the base options and overrides only the header and the orientation. The header
  // reads 日期:, then the first date, then 至, then the second date, with both dates as yyyy-MM-dd.
  TablePrintOptions o = TReportForm::printSetup();
  o.header = QStringLiteral("日期:") + DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
             DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
  o.landscape = true;
  return o;
}

void TFormXS201::btOpenClick() {
  const int row = grid_->currentRow();
  // No current row, or a row past the end, does nothing; a row without a number does nothing
  // either.
  if (row < 0 || row >= rows_.rowCount()) return;
  const QString id = rows_.text(row, QStringLiteral("ID"));
  if (id.isEmpty()) return;
  RunGuarded(this, [&] {
    // The unique_ptr frees the payment form after exec returns, and also if exec throws; a failure
    // to open it is left to RunGuarded.
    std::unique_ptr<TFormXS204> form(TFormXS204::CreateForHandover(nullptr, id));
    form->exec();
  });
}

void ShowHandoverRecords(QWidget* owner) {
  RunGuarded(owner, [owner] {
    // The form lives on the stack and is shown modally. Its construction runs the query, so any
    // database error is raised inside RunGuarded.
    TFormXS201 form(owner);
    form.exec();
  });
}

}  // namespace till
