/*
 * Builds the condition dialog around a QueryConditionBuilder, which holds the items, the lookup
 * values and the conditions; the widgets only show the builder's row sets and feed it values. The
 * constructor opens the builder before creating any widget, so a db::DbError leaves before any
 * widget is made. Moving the current row of the item grid calls itemChanged, which makes that item
 * current in the builder and turns the stack to its kind's page. "添加条件 >>" reads whichever page is
 * showing and calls the matching add method. OK copies the auto-save box into the builder, runs
 * builder_.accept() and then closes the dialog.
 */
#include "frontdesk/shift/QueryConditionForm.h"

#include "core/AppState.h"
#include "core/ReportDialogs.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/rules/Periods.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "frontdesk/shift/ConsumptionRecordForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace till::frontdesk {

namespace {

// Buttons are not auto-default, so Enter, which installEnterToNext uses to move focus, does not
// press whichever button last had focus.
QPushButton* button(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  return b;
}

// Gives the stack index for a kind; the four lookup kinds share one page, and Other falls through
// to NonePage. This relies on buildPages adding the pages in the order of the Page enum.
TFormCX_TJ::Page pageOf(ConditionKind kind) {
  switch (kind) {
    case ConditionKind::Lookup1:
    case ConditionKind::Lookup2:
    case ConditionKind::Lookup3:
    case ConditionKind::Lookup4: return TFormCX_TJ::LookupPage;
    case ConditionKind::Partner: return TFormCX_TJ::PartnerPage;
    case ConditionKind::Goods: return TFormCX_TJ::GoodsPage;
    case ConditionKind::Numeric: return TFormCX_TJ::NumberPage;
    case ConditionKind::Text: return TFormCX_TJ::TextPage;
    case ConditionKind::Date: return TFormCX_TJ::DatePage;
    case ConditionKind::Other: break;
  }
  return TFormCX_TJ::NonePage;
}

// A code box with its pick button and the name beside it.
QWidget* codePage(const QString& label, QLineEdit*& code, QPushButton*& pick, QLabel*& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(new QLabel(label, page));
  auto* row = new QHBoxLayout;
  code = new QLineEdit(page);
  pick = button(QStringLiteral("..."), page);
  pick->setFocusPolicy(Qt::NoFocus);
  row->addWidget(code, 1);
  row->addWidget(pick);
  lay->addLayout(row);
  name = new QLabel(page);
  lay->addWidget(name);
  lay->addStretch();
  return page;
}

}  // namespace

std::unique_ptr<TFormCX_TJ> TFormCX_TJ::CreateForReport(QWidget* owner, const QList<ConditionField>* dataset,
                                                        const QString& reportKey, const QStringList& columns) {
  return std::make_unique<TFormCX_TJ>(owner, dataset, reportKey, columns);
}

TFormCX_TJ::~TFormCX_TJ() { ui::DropChildWidgets(this, {&builder_.items()}); }

TFormCX_TJ::TFormCX_TJ(QWidget* owner, const QList<ConditionField>* dataset, const QString& reportKey,
                       const QStringList& columns)
    : QDialog(owner), builder_(reportKey, columns, dataset) {
  setWindowTitle(QStringLiteral("设置查询.检索.汇总条件"));
  // Runs before any layout: the auto-save box below reads savingEnabled() and autoSave() as open()
  // left them, and the first item is already current when the grids are bound.
  builder_.open();

  auto* lay = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  itemGrid = new ui::DataGrid(this);
  itemGrid->setRowSet(&builder_.items(), {ui::gridColumn(QStringLiteral("XM"), QStringLiteral("条件项目"), 150)});
  itemGrid->setReadOnly(true);
  body->addWidget(itemGrid, 2);

  auto* middle = new QVBoxLayout;
  buildPages();
  middle->addWidget(pages);
  btAdd = button(QStringLiteral("添加条件 >>"), this);
  btDelete = button(QStringLiteral("<< 删除条件"), this);
  middle->addWidget(btAdd);
  middle->addWidget(btDelete);
  middle->addStretch();
  body->addLayout(middle, 2);

  conditionGrid = new ui::DataGrid(this);
  conditionGrid->setRowSet(&builder_.conditions(), {ui::gridColumn(QStringLiteral("XM"), QStringLiteral("条件项目"), 110),
                                                    ui::gridColumn(QStringLiteral("FH"), QStringLiteral("符号"), 40),
                                                    ui::gridColumn(QStringLiteral("Z1"), QStringLiteral("值"), 150)});
  conditionGrid->setReadOnly(true);
  body->addWidget(conditionGrid, 3);
  lay->addLayout(body, 1);

  auto* bottom = new QHBoxLayout;
  autoSaveBox = new QCheckBox(QStringLiteral("自动保存查询条件"), this);
  // Disabled when the report key was empty, because saving is then off; ticked from the value
  // open() read.
  autoSaveBox->setEnabled(builder_.savingEnabled());
  autoSaveBox->setChecked(builder_.autoSave());
  bottom->addWidget(autoSaveBox);
  bottom->addStretch();
  btClear = button(QStringLiteral("清除(&E)"), this);
  btCancel = button(QStringLiteral("取消(&C)"), this);
  btOk = button(QStringLiteral("确定(&O)"), this);
  for (QPushButton* b : {btClear, btCancel, btOk}) bottom->addWidget(b);
  lay->addLayout(bottom);

  // This connection is made after open() had already made the first item current, so the first
  // page is set by the explicit itemChanged call below.
  connect(&builder_.items(), &db::RowSet::currentRowChanged, this, &TFormCX_TJ::itemChanged);
  connect(btAdd, &QPushButton::clicked, this, &TFormCX_TJ::addCondition);
  connect(btDelete, &QPushButton::clicked, this, &TFormCX_TJ::deleteCondition);
  connect(btClear, &QPushButton::clicked, this, &TFormCX_TJ::clearConditions);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btOk, &QPushButton::clicked, this, &TFormCX_TJ::takeOk);

  ui::installEnterToNext(this);
  resize(820, 420);
  // Shows the page of the item open() made current, since no currentRowChanged signal has fired
  // for it yet.
  itemChanged(builder_.currentItem());
  itemGrid->view()->setFocus();
}

void TFormCX_TJ::buildPages() {
  pages = new QStackedWidget(this);

  auto* lookup = new QWidget(pages);
  auto* ll = new QVBoxLayout(lookup);
  lookupLabel = new QLabel(lookup);
  lookupBox = new ui::LookupCombo(lookup);
  // Lists builder_.values() by MC and keys it by BM; the builder refills that row set each time
  // the current item changes.
  lookupBox->setList(&builder_.values(), QStringLiteral("BM"), {QStringLiteral("MC")}, QStringLiteral("MC"));
  ll->addWidget(lookupLabel);
  ll->addWidget(lookupBox);
  ll->addStretch();
  pages->addWidget(lookup);

  pages->addWidget(codePage(QStringLiteral("往来单位："), Edit_DWBM, btPartner, partnerName, pages));
  pages->addWidget(codePage(QStringLiteral("商品："), Edit_SPBM, btGoods, goodsName, pages));

  auto* number = new QWidget(pages);
  auto* nl = new QHBoxLayout(number);
  numberOperator = new QComboBox(number);
  // The entries keep their leading space; addNumber receives currentText() unchanged, for example
  // " <".
  numberOperator->addItems({QStringLiteral(" ="), QStringLiteral(" <"), QStringLiteral(" >")});
  Edit_NUM = new QLineEdit(number);
  // Accepts only digits and "."; an empty box passes, and addNumber then adds nothing.
  Edit_NUM->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit_NUM));
  nl->addWidget(numberOperator);
  nl->addWidget(Edit_NUM, 1);
  nl->setAlignment(Qt::AlignTop);
  pages->addWidget(number);

  auto* text = new QWidget(pages);
  auto* tl = new QVBoxLayout(text);
  Edit_STR = new QLineEdit(text);
  tl->addWidget(Edit_STR);
  tl->addStretch();
  pages->addWidget(text);

  auto* dates = new QWidget(pages);
  auto* dl = new QVBoxLayout(dates);
  period = new QComboBox(dates);
  dateFrom = new QDateTimeEdit(dates);
  dateTo = new QDateTimeEdit(dates);
  // Both dates start on the business date, or on the system date when no valid business date is
  // set.
  const QDate today = app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate();
  for (QDateTimeEdit* d : {dateFrom, dateTo}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setDate(today);
  }
  // The list is filled before the currentTextChanged connection below is made, so filling it does
  // not run ApplyPeriod over the starting dates.
  FillPeriodItems(period);
  dl->addWidget(period);
  dl->addWidget(dateFrom);
  dl->addWidget(dateTo);
  dl->addStretch();
  pages->addWidget(dates);

  // NonePage, the last index, stays empty: an item of an unknown kind offers no value.
  pages->addWidget(new QWidget(pages));  // an item of no known kind

  connect(period, &QComboBox::currentTextChanged, this, [this](const QString& name) { ApplyPeriod(name, dateFrom, dateTo); });
  // Any edit clears the name, so an empty name label marks a code not yet looked up; addCondition
  // relies on this.
  connect(Edit_DWBM, &QLineEdit::textChanged, partnerName, &QLabel::clear);
  connect(Edit_SPBM, &QLineEdit::textChanged, goodsName, &QLabel::clear);
  // editingFinished fires on Enter or when the box loses focus, so a typed code is looked up
  // before the operator moves on.
  connect(Edit_DWBM, &QLineEdit::editingFinished, this, &TFormCX_TJ::partnerTyped);
  connect(Edit_SPBM, &QLineEdit::editingFinished, this, &TFormCX_TJ::goodsTyped);
  connect(btPartner, &QPushButton::clicked, this, &TFormCX_TJ::pickPartner);
  connect(btGoods, &QPushButton::clicked, this, &TFormCX_TJ::pickGoods);
}

void TFormCX_TJ::itemChanged(int row) {
  builder_.setCurrentItem(row);
  const ConditionKind kind = builder_.currentKind();
  pages->setCurrentIndex(pageOf(kind));
  // A lookup item gets its name as the label and an empty selection, so a value picked for the
  // previous item is not carried over.
  if (pageOf(kind) == LookupPage) {
    lookupLabel->setText(builder_.currentItemName() + QStringLiteral("："));
    lookupBox->setKeyValue(QVariant());
  }
}

// An empty box is left alone. Kept leaves the box as typed; otherwise the box and label take what
// the builder returned, both empty when nothing matched.
void TFormCX_TJ::partnerTyped() {
  const QString text = Edit_DWBM->text();
  if (text.isEmpty()) return;
  QString code, name;
  if (builder_.lookupPartner(text, code, name, this) == QueryConditionBuilder::Typed::Kept) return;
  Edit_DWBM->setText(code);
  partnerName->setText(name);
}

void TFormCX_TJ::goodsTyped() {
  const QString text = Edit_SPBM->text();
  if (text.isEmpty()) return;
  QString code, name;
  if (builder_.lookupGoods(text, false, code, name, this) == QueryConditionBuilder::Typed::Kept) return;
  Edit_SPBM->setText(code);
  goodsName->setText(name);
}

// The picker returns false when cancelled, and the box then keeps its text.
void TFormCX_TJ::pickPartner() {
  QString code, name;
  if (!ChoosePartner(code, name, QStringLiteral("GHS"))) return;
  Edit_DWBM->setText(code);
  partnerName->setText(name);
}

// The picked code is written first and then looked up exactly to get its name; if the builder
// returns Kept, the picked code stays in the box without a name.
void TFormCX_TJ::pickGoods() {
  QString code;
  if (!ChooseOneGoods(code)) return;
  Edit_SPBM->setText(code);
  QString found, name;
  if (builder_.lookupGoods(code, true, found, name, this) == QueryConditionBuilder::Typed::Kept) return;
  Edit_SPBM->setText(found);
  goodsName->setText(name);
}

// Dispatches on the visible page, not on the item kind; the builder's false result (nothing added)
// is ignored, so an empty value just adds nothing.
void TFormCX_TJ::addCondition() {
  switch (pages->currentIndex()) {
    case LookupPage:
      builder_.addLookup(lookupBox->keyRow());
      break;
    case PartnerPage:
      // If the lookup finds nothing, code and name are emptied and addCode adds nothing.
      if (partnerName->text().isEmpty()) partnerTyped();  // a code typed but not yet looked up
      builder_.addCode(Edit_DWBM->text(), partnerName->text());
      break;
    case GoodsPage:
      if (goodsName->text().isEmpty()) goodsTyped();
      builder_.addCode(Edit_SPBM->text(), goodsName->text());
      break;
    case NumberPage:
      builder_.addNumber(numberOperator->currentText(), Edit_NUM->text());
      break;
    case TextPage:
      builder_.addText(Edit_STR->text());
      break;
    case DatePage:
      builder_.addDates(dateFrom->date(), dateTo->date());
      break;
    default:
      break;
  }
}

void TFormCX_TJ::deleteCondition() { builder_.deleteCondition(builder_.conditions().currentRow()); }

void TFormCX_TJ::clearConditions() { builder_.clearConditions(); }

// The box must reach the builder before accept(), which decides from it whether to save;
// setAutoSave ignores a tick when saving is disabled.
void TFormCX_TJ::takeOk() {
  builder_.setAutoSave(autoSaveBox->isChecked());
  builder_.accept();
  accept();
}

// `condition` is only written on OK; on cancel or a read failure it keeps what the caller passed
// in.
bool ShowQueryConditionForm(QWidget* owner, const QString& reportKey, const QStringList& columns,
                            db::SqlCondition& condition) {
  std::unique_ptr<TFormCX_TJ> form;
  try {
    form = TFormCX_TJ::CreateForReport(owner, nullptr, reportKey, columns);
  } catch (const db::DbError& e) {
    ui::warning(e.text(), QStringLiteral("提示："), owner);
    return false;
  }
  if (form->exec() != QDialog::Accepted) return false;
  condition = form->condition();
  return true;
}

}  // namespace till::frontdesk
