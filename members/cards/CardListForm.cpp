/*
 * Builds the card list window around a CardList: a row of tool buttons, the filter boxes with a
 * record navigator, a read-only grid bound to the list's rows, and a pager. Every change of filter
 * text, page size or page button goes through goToPage, which sets the page on the logic and calls
 * ShowCardInfo; that reloads with the boxes' current filter and then refreshes the pager. The
 * background count refreshes the pager too, whenever it finishes. Database work started from the
 * window runs through RunGuarded, so its errors are shown rather than thrown out of the handler.
 * The page size is written back whenever the dialog closes, through done.
 */
#include "members/cards/CardListForm.h"

#include "core/AppState.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/lists/Filters.h"
#include "core/pickers/PickerForm.h"
#include "core/print/TablePrint.h"
#include "core/rules/Numbers.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ScreenFit.h"
#include "members/ToolButtons.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace till::members {

namespace {

// The grid's columns: field name, caption, and a width counted in character widths of the form. SR
// is sized to fit a sample date instead.
QList<ui::GridColumn> cardListColumns(const QWidget* form) {
  using ui::gridColumn;
  const auto w = [form](int chars) { return CharsWide(form, chars); };
  QList<ui::GridColumn> cols{gridColumn("CARD", "卡号", w(20)),       gridColumn("BM", "会员编码", w(15)),
                             gridColumn("MC", "会员名称", w(20)),     gridColumn("DZ", "地址", w(30)),
                             gridColumn("DH", "电话", w(15)),         gridColumn("SJ", "手机", w(15)),
                             gridColumn("CZ", "传真", w(15)),         gridColumn("XB", "性别", w(4)),
                             gridColumn("SR", "生日", ui::textCellWidth(form, ui::kDateSample.toString())),         gridColumn("XQAH", "兴趣爱好", w(20)),
                             gridColumn("DWZY", "单位职业", w(20)),   gridColumn("ZJXFRQ", "最近消费日期", w(10)),
                             gridColumn("JP", "简拼", w(10)),         gridColumn("FKRQ", "发卡日期", w(10)),
                             gridColumn("YXQZ", "有效期至", w(10)),   gridColumn("STATE", "状态", w(6)),
                             gridColumn("CZY", "发卡人", w(10)),      gridColumn("BZ", "备注", w(30))};
  // The three date columns show year-month-day only. SR gets no display format here.
  for (ui::GridColumn& c : cols)
    if (c.fieldName == u"ZJXFRQ" || c.fieldName == u"FKRQ" || c.fieldName == u"YXQZ")
      c.displayFormat = QStringLiteral("yyyy-MM-dd");
  return cols;
}

}  // namespace

// This runs while logic_, whose rows the grid is bound to, still exists. The QDialog base would
// delete the children only after the members are destroyed.
TFormHY_Card_List::~TFormHY_Card_List() { ui::DropChildWidgets(this); }

TFormHY_Card_List::TFormHY_Card_List(QWidget* owner, const db::SqlCondition& condition)
    : QDialog(owner), logic_(condition) {
  setWindowTitle(QStringLiteral("会员卡清单"));
  setObjectName(QString::fromLatin1(CardList::kLayoutName));
  logic_.setWindow(this);
  // The callback can fire after the first page is already shown, so page and record totals may
  // appear late.
  logic_.countInBackground([this] { showPager(); });

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(ToolButtonRow(this, {"保存[&S]", "写卡[&W]", "导出[&O]", "打印[&P]", "表栏[&B]", "退出[&E]"}, buttons_));

  auto* filterRow = new QHBoxLayout;
  AddFilterBoxes(filterRow, this, filterItem_, filterEdit_);
  navigator_ = new RecordNavigator(this);
  navigator_->button(4)->hide();  // the list adds no cards
  filterRow->addWidget(navigator_);
  outer->addLayout(filterRow);

  grid_ = new ui::DataGrid(this);
  outer->addWidget(grid_, 1);

  auto* pager = new QHBoxLayout;
  pager->addWidget(new QLabel(QStringLiteral("每页显示行数："), this));
  pageSize_ = new QLineEdit(this);
  pageSize_->setToolTip(QStringLiteral("值为[0]时不分页"));
  pageSize_->setMaximumWidth(60);
  pager->addWidget(pageSize_);
  const char* pageCaptions[] = {"首页", "上页", "下页", "尾页"};
  for (int i = 0; i < 4; ++i) {
    pageButtons_[i] = new QPushButton(QString::fromUtf8(pageCaptions[i]), this);
    pageButtons_[i]->setAutoDefault(false);
    pager->addWidget(pageButtons_[i]);
  }
  pageLabel_ = new QLabel(this);
  pager->addWidget(pageLabel_);
  pager->addStretch();
  outer->addLayout(pager);

  // This loads the columns with no rows, so the grid can be bound and laid out before any page is
  // loaded.
  logic_.prepareFields();
  grid_->setRowSet(&logic_.rows(), cardListColumns(this));
  grid_->setReadOnly(true);
  // The saved layout is applied after binding, because it works on the columns the grid has just
  // been given.
  SetupGridColumns(grid_, QString::fromLatin1(CardList::kLayoutName));
  FillPartnerFilterItems(filterItem_, 1);

  // Clearing the text reloads page 1 through textChanged, but only if the box held text. If it was
  // already empty, nothing reloads.
  connect(filterItem_, &QComboBox::currentIndexChanged, this, [this] { filterEdit_->clear(); });
  connect(filterEdit_, &QLineEdit::textChanged, this, [this] { goToPage(1); });
  // A new size always restarts at page 1. The tooltip says 0 turns paging off.
  connect(pageSize_, &QLineEdit::textChanged, this, [this](const QString& text) {
    logic_.setPageSize(StrToIntSafe(text));
    goToPage(1);
  });
  connect(pageButtons_[0], &QPushButton::clicked, this, [this] { goToPage(1); });
  // These step relative to logic_.page() as it stands; UpdatePager sets the buttons' state after
  // each load.
  connect(pageButtons_[1], &QPushButton::clicked, this, [this] { goToPage(logic_.page() - 1); });
  connect(pageButtons_[2], &QPushButton::clicked, this, [this] { goToPage(logic_.page() + 1); });
  connect(pageButtons_[3], &QPushButton::clicked, this, [this] { goToPage(logic_.pages()); });
  // The extreme int values ask StepGridRow for the first and the last row.
  connect(navigator_, &RecordNavigator::first, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::min()); });
  connect(navigator_, &RecordNavigator::prior, this, [this] { StepGridRow(grid_, -1); });
  connect(navigator_, &RecordNavigator::next, this, [this] { StepGridRow(grid_, 1); });
  connect(navigator_, &RecordNavigator::last, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::max()); });
  // The row only leaves the grid here; HY_CARD loses it when Save succeeds.
  connect(navigator_, &RecordNavigator::deleteRow, this, [this] {
    RunGuarded(this, [this] { logic_.deleteRow(grid_->currentRow()); });
  });
  connect(buttons_[0], &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { logic_.save(); }); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] {
    RunGuarded(this, [this] { logic_.writeCard(grid_->currentRow()); });
  });
  connect(buttons_[2], &QPushButton::clicked, this,
          [this] { ExportToExcel(grid_, windowTitle(), QStringLiteral("黑体"), 18, this); });
  // The business date is printed under the title, and the printed columns follow the grid's
  // current columns.
  connect(buttons_[3], &QPushButton::clicked, this, [this] {
    PrintDataSet(windowTitle(), QString(), QStringLiteral("制表日期：") + app().BusinessDate.toString(QStringLiteral("yyyy-MM-dd")),
                 logic_.rows(), 8, false, 0, 0, this, TableColumnsOf(*grid_));
  });
  connect(buttons_[4], &QPushButton::clicked, this,
          [this] { ShowColumnSetup(grid_, QString::fromLatin1(CardList::kLayoutName)); });
  connect(buttons_[5], &QPushButton::clicked, this, &TFormHY_Card_List::reject);
  ui::installEnterToNext(this);

  // Setting the page size box loads page 1.
  pageSize_->setText(QString::number(logic_.pageSize()));
  resize(960, 600);
  filterEdit_->setFocus();
}

// This is the single path for every reload, whether from the filter, the page size box or the
// pager buttons.
void TFormHY_Card_List::goToPage(int page) {
  logic_.setPage(page);
  ShowCardInfo();
}

// The filter is read from the boxes on every load. If the load fails, its error is shown and the
// pager is still updated.
void TFormHY_Card_List::ShowCardInfo() {
  logic_.setFilter(filterItem_->currentText(), filterEdit_->text());
  RunGuarded(this, [this] { logic_.loadPage(); });
  showPager();
}

void TFormHY_Card_List::showPager() {
  UpdatePager(pageButtons_[0], pageButtons_[1], pageButtons_[2], pageButtons_[3], pageLabel_, logic_.pageSize(),
              logic_.page(), logic_.pages(), logic_.records());
}

// The page size is saved on every way out: accept, reject, the Exit button and closing the window.
void TFormHY_Card_List::done(int r) {
  logic_.writePageSize();
  QDialog::done(r);
}

// The form lives on the stack and is freed when exec returns. RunGuarded shows a database error
// thrown by the constructor, in which case no window appears.
void ShowCardList(QWidget* owner, const db::SqlCondition& condition) {
  RunGuarded(owner, [&] {
    TFormHY_Card_List form(nullptr, condition);
    form.exec();
  });
  QCoreApplication::processEvents();
}

}  // namespace till::members
