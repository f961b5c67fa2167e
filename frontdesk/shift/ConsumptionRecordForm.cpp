/*
 * Provides the dialog that shows a consumption record and the entry point that opens it modally.
 * The constructor loads the record before any widget is made, because the summary labels take
 * their text from the loaded values. The documents grid and the lines grid are bound to the
 * record's two row sets. A change of current document row calls showLines, which reloads the lines
 * grid's data. Any read failure is reported as a warning instead of escaping.
 */
#include "frontdesk/shift/ConsumptionRecordForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace till::frontdesk {

namespace {

// The lines grid: every number shown with two decimals.
QList<ui::GridColumn> lineColumns() {
  QList<ui::GridColumn> cols{ui::gridColumn(QStringLiteral("SPBM"), QStringLiteral("商品编码"), 100),
                             ui::gridColumn(QStringLiteral("SPMC"), QStringLiteral("商品名称"), 150),
                             ui::gridColumn(QStringLiteral("PZMC"), QStringLiteral("配置"), 80),
                             ui::gridColumn(QStringLiteral("CDMC"), QStringLiteral("产地"), 70),
                             ui::gridColumn(QStringLiteral("YSMC"), QStringLiteral("颜色"), 60),
                             ui::gridColumn(QStringLiteral("JLDW"), QStringLiteral("单位"), 44)};
  // Only the unit column, the last of the six text columns, has a centred title.
  cols.back().titleAlignment = Qt::AlignCenter;
  const std::pair<const char*, const char*> numbers[] = {{"SL", "数量"}, {"YJ", "原价"}, {"ZK", "折扣(%)"},
                                                         {"DJ", "单价"}, {"JE", "金额"}, {"SE", "税额"},
                                                         {"HJ", "价税合计"}};
  for (const auto& [field, caption] : numbers) {
    // The seven number columns share one width and the two-decimal format.
    ui::GridColumn c = ui::gridColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 72);
    c.displayFormat = QStringLiteral("0.00");
    c.tag = kTagOwnFormat;
    c.titleAlignment = Qt::AlignRight | Qt::AlignVCenter;
    cols << c;
  }
  return cols;
}

QLabel* summaryBox(const QString& title, QVBoxLayout* into, QWidget* parent) {
  auto* box = new QGroupBox(title, parent);
  auto* lay = new QVBoxLayout(box);
  auto* label = new QLabel(box);
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // the amounts line up
  lay->addWidget(label);
  into->addWidget(box);
  return label;
}

}  // namespace

std::unique_ptr<TFormCX_XFJL> TFormCX_XFJL::CreateForCustomer(QWidget* owner, const QString& customerCode) {
  return std::make_unique<TFormCX_XFJL>(owner, customerCode);
}

// Called in the body, this runs while record_, whose documents row set the grids are bound to,
// still exists; the QDialog base destructor runs only after members are destroyed.
TFormCX_XFJL::~TFormCX_XFJL() { ui::DropChildWidgets(this, {&record_.documents()}); }

TFormCX_XFJL::TFormCX_XFJL(QWidget* owner, const QString& customerCode) : QDialog(owner) {
  setWindowTitle(QStringLiteral("客户消费记录"));
  // A failed query throws here, before any widget exists, so the form is never built or shown.
  record_.load(customerCode);

  auto* lay = new QVBoxLayout(this);
  consumptionLabel = new QLabel(record_.consumptionText(), this);
  consumptionLabel->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  lay->addWidget(consumptionLabel);

  auto* middle = new QHBoxLayout;
  documentGrid = new ui::DataGrid(this);
  documentGrid->setRowSet(&record_.documents());
  documentGrid->setReadOnly(true);
  // Unsettled documents get red text; an invalid QColor leaves every other row at the grid's
  // normal colour.
  documentGrid->setRowForeground([this](int row) { return record_.isUnsettled(row) ? QColor(Qt::red) : QColor(); });
  middle->addWidget(documentGrid, 1);
  auto* boxes = new QVBoxLayout;
  pointsBox = summaryBox(QStringLiteral("积分情况"), boxes, this);
  storedValueBox = summaryBox(QStringLiteral("充值情况"), boxes, this);
  boxes->addStretch();
  // Each summary box shows its three lines stacked in one fixed-width label, so the amounts line
  // up.
  pointsBox->setText(record_.pointsLines().join(QLatin1Char('\n')));
  storedValueBox->setText(record_.storedValueLines().join(QLatin1Char('\n')));
  middle->addLayout(boxes);
  // The documents area and the lines grid share the height in the ratio 3 to 2.
  lay->addLayout(middle, 3);

  lineGrid = new ui::DataGrid(this);
  lineGrid->setRowSet(&record_.lines(), lineColumns());
  lineGrid->setReadOnly(true);
  lay->addWidget(lineGrid, 2);

  SetupGridColumns(documentGrid, QString::fromLatin1(kLayoutList));
  SetupGridColumns(lineGrid, QString::fromLatin1(kLayoutLines));
  // A failed lines query while moving between rows shows a warning and keeps the dialog open.
  connect(&record_.documents(), &db::RowSet::currentRowChanged, this, [this](int row) {
    try {
      record_.showLines(row);
    } catch (const db::DbError& e) {
      ui::warning(e.text(), QStringLiteral("提示："), this);
    }
  });
  ui::installEnterToNext(this);
  ui::SetupListWindow(this, documentGrid);
  // The preferred size is fitted to the owner's screen.
  ui::ResizeOnScreen(this, QSize(1100, 600), ui::ScreenFor(owner));
  documentGrid->view()->setFocus();
}

void ShowConsumptionRecordForm(QWidget* owner, const QString& customerCode) {
  // The unique_ptr frees the dialog once exec returns.
  std::unique_ptr<TFormCX_XFJL> form;
  try {
    form = TFormCX_XFJL::CreateForCustomer(owner, customerCode);
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), owner);
    return;
  }
  form->exec();
}

}  // namespace till::frontdesk
