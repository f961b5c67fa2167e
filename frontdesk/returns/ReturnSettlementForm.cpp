/*
 * Shows a ReturnSettlement as a modal grid over the settlement's own lines, with only the amount
 * column typed and the grid read-only when the return is audited. Every value change, Enter,
 * confirm and reset goes through showSums, which recomputes and rewrites the amount footer. OK
 * accepts only when ReturnSettlement::Confirm succeeds, and CreateForSettlement also requires
 * Confirmed. Closing the settlement is left to the caller.
 */
#include "frontdesk/returns/ReturnSettlementForm.h"

#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/returns/DialogKeys.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

TFormAssignJE1::~TFormAssignJE1() { ui::DropChildWidgets(this, {&s_.lines()}); }

TFormAssignJE1::TFormAssignJE1(ReturnSettlement& settlement, QWidget* owner) : QDialog(owner), s_(settlement) {
  setWindowTitle(u"结算金额分配"_s);
  auto* lay = new QVBoxLayout(this);
  grid = new ui::DataGrid(this);
  QList<ui::GridColumn> cols = {ui::gridColumn(u"XH"_s, u"序号"_s, 50), ui::gridColumn(u"MC"_s, u"结算方式"_s, 120),
                                ui::gridColumn(u"JSJE"_s, u"结算金额"_s, 120, !s_.Audited),
                                ui::gridColumn(u"PH"_s, u"票据号码"_s, 120)};
  cols[0].readOnly = cols[1].readOnly = cols[3].readOnly = true;
  cols[2].displayFormat = u"0.00"_s;
  // Two footer rows: the sum and the remainder under the amounts.
  cols[1].footer = {ui::FooterKind::Text, u"合计\n余款"_s, {}};
  cols[2].footer = {ui::FooterKind::Text, {}, {}};
  grid->setRowSet(&s_.lines(), cols);
  grid->setFooterVisible(true);
  grid->setReadOnly(s_.Audited);
  // The edit is committed first so the amount's hook runs before the sums are shown. The cursor
  // then lands on the amount column of the next line.
  grid->setEnterHandler([this] {
    CommitGridEdit(grid);
    showSums();
    const int next = s_.NextRow(grid->currentRow());
    if (next >= 0) grid->setCurrentCell(next, 2);
    return true;
  });
  lay->addWidget(grid, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btOK = new QPushButton(u"确定(F1或+)"_s, this);
  btReset = new QPushButton(u"重置(F2)"_s, this);
  for (QPushButton* b : {btOK, btReset}) {
    // With no focus and no auto-default, Enter stays with the grid instead of pressing a button.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(b);
  }
  btReset->setVisible(!s_.Audited);
  lay->addLayout(bottom);

  connect(btOK, &QPushButton::clicked, this, &TFormAssignJE1::confirm);
  connect(btReset, &QPushButton::clicked, this, &TFormAssignJE1::reset);
  connect(&s_.lines(), &db::RowSet::valueChanged, this, &TFormAssignJE1::showSums);
  new DialogKeys(this, [this](QKeyEvent* k) { return ownKey(k); });

  // The return's settlement grows with a wide screen, as the return ticket does.
  const QScreen* screen = ui::ScreenFor(owner);
  // Only the XTD_POS kind scales to the screen; other kinds keep 460×340.
  const double factor = s_.kind() == u"XTD_POS" ? ui::FitToScreen(this, screen) : 1.0;
  ui::ResizeOnScreen(this, QSize(460, 340), screen, factor);
  showSums();
  // A current row of -1 is clamped to the first line.
  grid->setCurrentCell(std::max(0, s_.lines().currentRow()), 2);
  grid->view()->setFocus();
}

void TFormAssignJE1::showSums() {
  // The change hook of the amount may not have run yet when the value is announced.
  s_.Recompute();
  // The texts are trimmed of FormatAmount's width-12 padding; an amount of 0 shows as an empty
  // footer row.
  grid->setColumnFooter(2, {ui::FooterKind::Text, s_.SumText().trimmed() + u'\n' + s_.RemainderText().trimmed(), {}});
}

bool TFormAssignJE1::ownKey(QKeyEvent* k) {
  switch (k->key()) {
    case Qt::Key_F1:
    case Qt::Key_Plus:
      confirm();
      return true;
    case Qt::Key_F2:
      // On an audited return F2 is still consumed but does nothing.
      if (!s_.Audited) reset();
      return true;
    default: return false;
  }
}

void TFormAssignJE1::confirm() {
  // Commits a pending cell edit so the amount being typed counts in Confirm.
  CommitGridEdit(grid);
  if (s_.Confirm()) {
    accept();
  } else {
    // A refused confirmation refreshes the footers and keeps the dialog open for correction.
    showSums();
    grid->view()->setFocus();
  }
}

void TFormAssignJE1::reset() {
  s_.Reset();
  showSums();
  grid->setCurrentCell(std::max(0, s_.lines().currentRow()), 2);
  grid->view()->setFocus();
}

bool TFormAssignJE1::CreateForSettlement(QWidget* owner, ReturnSettlement& settlement) {
  TFormAssignJE1 form(settlement, owner);
  // Returns true only when the dialog was accepted and the settlement confirmed.
  return form.exec() == QDialog::Accepted && settlement.Confirmed;
}

}  // namespace till::frontdesk
