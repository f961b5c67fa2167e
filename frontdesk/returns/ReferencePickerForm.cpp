/*
 * Runs the reference picker as a modal dialog with a number row, a range row and a read-only grid
 * over the picker's list. The range row holds the period, the two dates, the department, the
 * partner limit and the summary button. Widget values are copied into the picker's fields only by
 * reload, or for the partner limit also by done; LoadList then refills the row set the grid shows.
 * The number box passes each edit to SetNumberText and, when left, calls LeaveNumberBox. Database
 * calls go through guarded, so their errors are shown over this window. CreateForReference reads
 * the picker's Result after exec, once done has closed the picker.
 */
#include "frontdesk/returns/ReferencePickerForm.h"

#include "core/AppState.h"
#include "core/rules/Periods.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/returns/DialogKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// Appends a button to the given row that never takes focus and never becomes the default button,
// so Enter and Tab stay with the number box and the grid.
QPushButton* queryButton(const QString& caption, QWidget* parent, QHBoxLayout* row) {
  auto* b = new QPushButton(caption, parent);
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  row->addWidget(b);
  return b;
}

// A date box in ISO form (2024-03-01 style) with a calendar to pick from.
QDateEdit* dateBox(const QDate& d, QWidget* parent) {
  auto* e = new QDateEdit(d, parent);
  e->setDisplayFormat(u"yyyy-MM-dd"_s);
  e->setCalendarPopup(true);
  return e;
}

}  // namespace

TFormCX_CKDJ::~TFormCX_CKDJ() { ui::DropChildWidgets(this); }

TFormCX_CKDJ::TFormCX_CKDJ(const QString& deptCode, const QString& partnerCode, const QString& table,
                           const QString& kindCaption, int mode, QWidget* owner)
    : QDialog(owner), picker_(deptCode, partnerCode, table, kindCaption, mode) {
  setWindowTitle(picker_.caption());
  auto* lay = new QVBoxLayout(this);

  panelNumber = new QWidget(this);
  auto* number = new QHBoxLayout(panelNumber);
  number->setContentsMargins(0, 0, 0, 0);
  Edit_ID = new QLineEdit(panelNumber);
  Edit_ID->setObjectName(u"Edit_ID"_s);
  number->addWidget(new QLabel(u"单据编号："_s, panelNumber));
  number->addWidget(Edit_ID, 1);
  auto* hint = new QLabel(u"提示：输入单据编号后，系统仅以单据编号为查询条件"_s, panelNumber);
  number->addWidget(hint);
  lay->addWidget(panelNumber);

  panelRange = new QWidget(this);
  auto* range = new QHBoxLayout(panelRange);
  range->setContentsMargins(0, 0, 0, 0);
  cbPeriod = new QComboBox(panelRange);
  // The period list only moves the two date boxes, through ApplyPeriod connected below; the picker
  // sees the dates on the next reload.
  FillPeriodItems(cbPeriod);
  edFrom = dateBox(picker_.From, panelRange);
  edTo = dateBox(picker_.To, panelRange);
  cbDept = new QComboBox(panelRange);
  db::RowSet& depts = picker_.departments();
  // Each item shows MC and carries BM as its data. findData gives -1 when the picker's Dept is not
  // listed, so std::max selects the first department.
  for (int r = 0; r < depts.rowCount(); ++r) cbDept->addItem(depts.text(r, u"MC"_s), depts.text(r, u"BM"_s));
  cbDept->setCurrentIndex(std::max(0, cbDept->findData(picker_.Dept)));
  ckLimitPartner = new QCheckBox(u"限制往来单位"_s, panelRange);
  ckLimitPartner->setChecked(picker_.LimitPartner);
  ckLimitPartner->setVisible(picker_.partnerLimitShown());
  range->addWidget(cbPeriod);
  range->addWidget(edFrom);
  range->addWidget(new QLabel(u"至"_s, panelRange));
  range->addWidget(edTo);
  range->addWidget(new QLabel(u"部门："_s, panelRange));
  range->addWidget(cbDept);
  range->addWidget(ckLimitPartner);
  btSummary = queryButton(u"汇总[&H]"_s, panelRange, range);
  range->addStretch();
  lay->addWidget(panelRange);
  // Mode 1 shows only the range row. Mode 2 shows only the number box, without its hint. Any other
  // mode shows both rows and the hint.
  panelNumber->setVisible(mode != 1);
  hint->setVisible(mode != 2);
  panelRange->setVisible(mode != 2);

  grid = new ui::DataGrid(this);
  // The grid reads the picker's own list, so each LoadList shows up here without copying.
  grid->setRowSet(&picker_.list(), ReferenceColumns());
  grid->setReadOnly(true);
  grid->setToolTip(u"Ctrl+Enter 或 双击 选中"_s);
  lay->addWidget(grid, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btChoose = queryButton(u"选中[&O]"_s, this, bottom);
  btExit = queryButton(u"退出[&E]"_s, this, bottom);
  lay->addLayout(bottom);

  connect(cbPeriod, &QComboBox::currentTextChanged, this,
          [this](const QString& name) { ApplyPeriod(name, edFrom, edTo); });
  connect(btSummary, &QPushButton::clicked, this, &TFormCX_CKDJ::reload);
  // Every keystroke goes to the picker; the lookup itself runs only when the box loses focus or
  // Enter finishes the edit.
  connect(Edit_ID, &QLineEdit::textEdited, this, [this](const QString& t) { picker_.SetNumberText(t); });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] { guarded([this] { picker_.LeaveNumberBox(); }); });
  // Both views of the grid, the frozen columns and the scrolling part, choose on a double click.
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, &TFormCX_CKDJ::choose);
  connect(grid->frozenView(), &QAbstractItemView::doubleClicked, this, &TFormCX_CKDJ::choose);
  connect(btChoose, &QPushButton::clicked, this, &TFormCX_CKDJ::choose);
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  // ownKey is handed the dialog's key presses so that Ctrl+Enter can choose.
  new DialogKeys(this, [this](QKeyEvent* k) { return ownKey(k); });

  ui::SetupListWindow(this, grid);
  ui::FitDialogToScreen(this, {900, 420});
  Edit_ID->setFocus();
}

// Runs the database work through ShowingDbErrors with this dialog as the window its errors are
// shown in.
void TFormCX_CKDJ::guarded(const std::function<void()>& work) { ShowingDbErrors(this, work); }

// The number box is cleared so that this query runs on the dates, department and partner limit
// alone, not on a number.
void TFormCX_CKDJ::reload() {
  Edit_ID->clear();
  picker_.Dept = cbDept->currentData().toString();
  picker_.From = edFrom->date();
  picker_.To = edTo->date();
  picker_.LimitPartner = ckLimitPartner->isChecked();
  guarded([this] { picker_.LoadList(); });
}

bool TFormCX_CKDJ::ownKey(QKeyEvent* k) {
  // Ctrl+Enter is handled here and reported as used; every other key is left to the dialog.
  if (ui::isEnterKey(k) && (k->modifiers() & Qt::ControlModifier)) {
    // The typed number is looked up first, as leaving its box does.
    if (Edit_ID->hasFocus()) guarded([this] { picker_.LeaveNumberBox(); });
    choose();
    return true;
  }
  return false;
}

void TFormCX_CKDJ::choose() {
  // Accepts only when the picker reports a choice; otherwise the dialog stays open.
  if (picker_.Choose()) accept();
}

// Runs on every way out (chosen, exit button, Esc), so the partner box's last state reaches the
// picker before Close, even when reload never ran.
void TFormCX_CKDJ::done(int result) {
  picker_.LimitPartner = ckLimitPartner->isChecked();
  picker_.Close();
  QDialog::done(result);
}

// The dialog lives on the stack for one exec; a cancelled dialog gives an empty string.
QString TFormCX_CKDJ::CreateForReference(QWidget* owner, const QString& deptCode, const QString& partnerCode,
                                         const QString& table, const QString& kindCaption, int mode) {
  TFormCX_CKDJ form(deptCode, partnerCode, table, kindCaption, mode, owner);
  return form.exec() == QDialog::Accepted ? form.chosenNumber() : QString();
}

}  // namespace till::frontdesk
