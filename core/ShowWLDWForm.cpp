/*
 * Shows the partners a typed code matched, in a read-only grid bound to the caller's row set. The
 * grid's current row when the dialog closes is the choice, and every way of choosing ends in
 * accept(): the button, Enter, a double click or the picker keys. ShowPartnerList filters and
 * labels the rows first, runs the dialog, then reopens the row set on the partner of that row.
 */
#include "core/ShowWLDWForm.h"

#include "core/ChoiceWldw.h"
#include "core/PickerForm.h"
#include "core/ui/DataGrid.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TFormShowWLDW::TFormShowWLDW(QWidget* owner, db::RowSet& partners) : QDialog(owner) {
  setWindowTitle(QStringLiteral("<<往来单位>>选择"));
  auto* lay = new QVBoxLayout(this);
  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);
  grid_->setRowSet(&partners);
  lay->addWidget(grid_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), this), 1);
  btChoose_ = new QPushButton(QStringLiteral("选中(&O)"), this);
  // Not auto-default, so Enter in the grid reaches the grid's own handler instead of pressing the
  // button.
  btChoose_->setAutoDefault(false);
  bottom->addWidget(btChoose_);
  lay->addLayout(bottom);

  connect(btChoose_, &QPushButton::clicked, this, &TFormShowWLDW::accept);
  grid_->setEnterHandler([this] {
    accept();
    return true;
  });
  ConnectDoubleClick(grid_, nullptr, [this] { accept(); });
  PickerKeys::Targets keys;
  keys.grid = grid_;
  keys.choose = [this] { accept(); };
  new PickerKeys(this, keys);
  if (partners.rowCount() > 0) grid_->setCurrentCell(std::max(partners.currentRow(), 0), 0);
  resize(640, 360);
  grid_->view()->setFocus();
}

void TFormShowWLDW::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FitColumnsToWidth(grid_);
}

void TFormShowWLDW::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FitColumnsToWidth(grid_);
}

bool ShowPartnerList(db::RowSet& partners) {
  bool cancelled = false;
  RunGuarded(nullptr, [&] {
    // Rows the operator may not see never count towards a choice.
    if (DropHiddenPartners(partners) < 2) return;
    LabelPartnerList(partners);
    int row = 0;
    {
      // Scoped so that the dialog and its grid are destroyed before ReopenOnPartner changes the
      // row set they were bound to; the row is read while the grid still exists.
      TFormShowWLDW form(nullptr, partners);
      cancelled = form.exec() != QDialog::Accepted;
      row = form.grid()->currentRow();
    }
    ReopenOnPartner(partners, row);
  });
  QCoreApplication::processEvents();
  return cancelled;
}

}  // namespace till
