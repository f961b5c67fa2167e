/*
 * Shows the payment dialog over a SalesPayment: a grid bound to the payment's lines, four large
 * amount labels read from the header, the hints and the action buttons. Each action button runs
 * its step through run, which commits an open grid edit, runs the step under RunGuarded, refreshes
 * labels and button states and then moves focus as the step asked. Changes to the header also
 * refresh the dialog. PaymentKeys handles F1–F6, Esc, "+", keypad "*" and Enter. An audited ticket
 * gets a read-only grid with footers, and of the action buttons only OK stays visible.
 */
#include "frontdesk/checkout/PaymentForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/checkout/Payment.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

class PaymentKeys : public ui::KeyPreview {
 public:
  explicit PaymentKeys(TFormAssignJE2* form) : ui::KeyPreview(form), f_(form) {}

 protected:
  // Only F1 to F6 are claimed as the dialog's shortcuts.
  bool claimsShortcut(const QKeyEvent* e) override { return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F6; }
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    SalesPayment& p = f_->payment();
    // An audited ticket's settlement is only looked at: OK and Esc close it.
    if (p.Audited && e->key() >= Qt::Key_F2 && e->key() <= Qt::Key_F6) return true;
    switch (e->key()) {
      case Qt::Key_Escape: f_->reject(); return true;
      case Qt::Key_F1: f_->confirm(); return true;
      case Qt::Key_F2: f_->btReset->click(); return true;
      case Qt::Key_F3:
        // F3 acts only while the points button is visible and enabled; F6 acts only while the
        // voucher button is enabled.
        if (f_->btPoints->isVisible() && f_->btPoints->isEnabled()) f_->btPoints->click();
        return true;
      case Qt::Key_F4: f_->btWeChat->click(); return true;
      case Qt::Key_F5: f_->btAlipay->click(); return true;
      case Qt::Key_F6:
        if (f_->btVoucher->isEnabled()) f_->btVoucher->click();
        return true;
      default: break;
    }
    if (e->text() == u"+") {
      f_->confirm();
      return true;
    }
    // Keypad "*" jumps to the SK cell of the current line.
    if (e->key() == Qt::Key_Asterisk && (e->modifiers() & Qt::KeypadModifier)) {
      f_->selectReceived();
      return true;
    }
    // Enter in the grid goes to gridEnter only while no cell editor is open; an open editor gets
    // Enter itself.
    if (ui::isEnterKey(e) && !p.Audited && (receiver == f_->grid->view() || f_->grid->isAncestorOf(receiver)) &&
        !GridEditing(f_->grid)) {
      f_->gridEnter();
      return true;
    }
    // Enter on OK (where a settled grid sends the cashier) confirms.
    if (ui::isEnterKey(e) && QApplication::focusWidget() == f_->btOK) {
      f_->confirm();
      return true;
    }
    if (ui::swallowKeptEnter(e, f_, receiver)) return true;
    // Any other Enter moves to the next control.
    return ui::EnterToNextControl(f_, QApplication::focusWidget(), e, 0);
  }

 private:
  TFormAssignJE2* f_;
};

QPushButton* button(const QString& text, QWidget* parent, QHBoxLayout* row) {
  auto* b = new QPushButton(text, parent);
  // Buttons are not auto-default, so Enter never presses one on its own; PaymentKeys decides what
  // Enter does.
  b->setAutoDefault(false);
  row->addWidget(b);
  return b;
}

QLabel* bigLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setPointSize(20);
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

TFormAssignJE2::~TFormAssignJE2() { ui::DropChildWidgets(this, {&header_}); }

TFormAssignJE2::TFormAssignJE2(QWidget* owner, SalesPayment& payment, db::RowSet& header)
    : QDialog(owner), pay_(payment), header_(header) {
  setObjectName(u"FormAssignJE2"_s);
  setWindowTitle(u"结算金额分配"_s);
  auto* lay = new QVBoxLayout(this);

  using ui::gridColumn;
  const bool audited = pay_.Audited;
  // SK and PH are editable only on a ticket that is not audited; columns 2 to 4 get the shop's
  // decimal formats and footer sums.
  QList<ui::GridColumn> cols = {gridColumn("XH", "序号", 40), gridColumn("MC", "结算方式", 120),
                                gridColumn("SK", "收款(*)", 100, !audited), gridColumn("ZL", "找零", 80),
                                gridColumn("JSJE", "实收", 90), gridColumn("PH", "票据号码", 160, !audited)};
  const DisplayDecimals decimals = DisplayDecimals::load();
  for (int c : {2, 3, 4}) cols[c].displayFormat = decimals.formatOf(cols[c].fieldName);
  cols[1].footer = {ui::FooterKind::Text, u"合计"_s, {}};
  for (int c : {2, 3, 4}) cols[c].footer = {ui::FooterKind::Sum, {}, {}};
  // While editing, change and settled amounts appear only in the big labels, not in the grid.
  if (!audited) cols[3].visible = cols[4].visible = false;
  // An audited ticket's settlement shows what it left unsettled beside its sums.
  if (audited) cols[5].footer = {ui::FooterKind::Text, u"欠款："_s + QString::number(header_.number(0, u"WJS"_s), 'f', 2), {}};
  grid = new ui::DataGrid(this);
  grid->setRowSet(&pay_.lines(), cols);
  grid->setFooterVisible(audited);
  grid->setReadOnly(audited);
  // The grid keeps its cell on Enter, so PaymentKeys and gridEnter decide where Enter goes.
  grid->setEnterMode(ui::DataGrid::EnterMode::Stay);
  lay->addWidget(grid, 1);

  auto* amounts = new QGridLayout;
  Label_YJS = bigLabel(this);
  Label_SK = bigLabel(this);
  Label_WJS = bigLabel(this);
  Label_ZL = bigLabel(this);
  const std::pair<const char16_t*, QLabel*> big[] = {
      {u"应收：", Label_YJS}, {u"收款：", Label_SK}, {u"欠款：", Label_WJS}, {u"找零：", Label_ZL}};
  int i = 0;
  for (const auto& [caption, label] : big) {
    auto* c = new QLabel(QString::fromUtf16(caption), this);
    c->setFont(label->font());
    // The labels fill a 2 by 2 layout: item 0 goes to row 0 in columns 0 and 1, item 1 to row 0 in
    // columns 2 and 3, item 2 to row 1 in columns 0 and 1, and item 3 to row 1 in columns 2 and 3.
    amounts->addWidget(c, i / 2, (i % 2) * 2);
    amounts->addWidget(label, i / 2, (i % 2) * 2 + 1);
    c->setVisible(!audited);
    label->setVisible(!audited);
    ++i;
  }
  lay->addLayout(amounts);
  Label_Hints = new QLabel(this);
  Label_Hints->setObjectName(u"Label_Hints"_s);
  Label_Hints->setWordWrap(true);
  Label_Hints->setVisible(!audited);
  lay->addWidget(Label_Hints);

  auto* row = new QHBoxLayout;
  btOK = button(u"确定(F1或+)"_s, this, row);
  btReset = button(u"重置(F2)"_s, this, row);
  btPoints = button(u"积分支付(F3)"_s, this, row);
  btWeChat = button(u"微信支付(F4)"_s, this, row);
  btAlipay = button(u"支付宝支付(F5)"_s, this, row);
  btVoucher = button(u"代金券支付(F6)"_s, this, row);
  lay->addLayout(row);
  for (QPushButton* b : {btReset, btWeChat, btAlipay, btVoucher}) b->setVisible(!audited);
  btPoints->setVisible(!audited && pay_.PointsButtonShown);

  connect(btOK, &QPushButton::clicked, this, &TFormAssignJE2::confirm);
  // After a reset, the cursor goes back to the SK cell.
  connect(btReset, &QPushButton::clicked, this, [this] {
    run([this] { pay_.Reset(); });
    selectReceived();
  });
  connect(btPoints, &QPushButton::clicked, this, [this] { run([this] { pay_.PayWithPoints(); }); });
  connect(btVoucher, &QPushButton::clicked, this, [this] { run([this] { pay_.AddVoucher(); }); });
  connect(btWeChat, &QPushButton::clicked, this, [this] { run([this] { pay_.PayByProgram(PayKind::WeChat); }); });
  connect(btAlipay, &QPushButton::clicked, this, [this] { run([this] { pay_.PayByProgram(PayKind::Alipay); }); });
  // Header writes from Recompute refresh the labels even while the grid is being edited.
  connect(&header_, &db::RowSet::valueChanged, this, &TFormAssignJE2::refresh);
  new PaymentKeys(this);

  // The labels must be filled before the first show, as no header change has fired yet.
  refresh();
  if (!audited) selectReceived();
  const QScreen* screen = ui::ScreenFor(owner);
  ui::ResizeOnScreen(this, QSize(640, 420), screen, ui::FitToScreen(this, screen));
}

// The labels show the header's amounts with two decimals; the button states come from the
// payment's flags.
void TFormAssignJE2::refresh() {
  const auto money = [this](const char* field) {
    return QString::number(header_.number(0, QLatin1String(field)), 'f', 2);
  };
  Label_YJS->setText(money("YJS"));
  Label_SK->setText(money("SK"));
  Label_WJS->setText(money("WJS"));
  Label_ZL->setText(money("ZL"));
  Label_Hints->setText(pay_.Hints);
  btPoints->setEnabled(pay_.PointsButtonEnabled);
  btVoucher->setEnabled(pay_.VoucherButtonEnabled);
}

// The request is consumed here; None and Grid both put the focus on the grid.
void TFormAssignJE2::applyFocus() {
  if (pay_.FocusRequest == SalesPayment::Focus::Ok)
    btOK->setFocus();
  else
    grid->view()->setFocus();
  pay_.FocusRequest = SalesPayment::Focus::None;
}

void TFormAssignJE2::selectReceived() {
  // A current row of -1 becomes 0, and the cell is set only when lines exist.
  const int row = std::max(pay_.lines().currentRow(), 0);
  if (pay_.lines().rowCount() > 0) grid->setCurrentCell(row, grid->columnOf(u"SK"_s));
  grid->view()->setFocus();
}

void TFormAssignJE2::run(const std::function<void()>& step) {
  // Committing first lets a value still in the editor reach the lines before the step reads them.
  CommitGridEdit(grid);
  RunGuarded(this, step);
  refresh();
  applyFocus();
}

void TFormAssignJE2::confirm() {
  CommitGridEdit(grid);
  bool ok = false;
  // The dialog closes only when Confirm returns true; on a refusal, focus follows the request
  // Confirm left.
  RunGuarded(this, [&] { ok = pay_.Confirm(); });
  if (ok) {
    accept();
    return;
  }
  refresh();
  applyFocus();
}

void TFormAssignJE2::gridEnter() {
  // With everything settled and SK selected, Enter moves to OK.
  if (pay_.EnterMovesToOk(grid->currentColumn() == grid->columnOf(u"SK"_s))) {
    btOK->setFocus();
    return;
  }
  const int n = pay_.lines().rowCount();
  if (n == 0) return;
  // Otherwise Enter moves down a row and wraps: from row 2 of 3 it goes to row 0. The column is
  // kept, and -1 becomes 0.
  const int next = (grid->currentRow() + 1) % n;
  grid->setCurrentCell(next, std::max(grid->currentColumn(), 0));
}

}  // namespace till::frontdesk
