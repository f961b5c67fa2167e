/*
 * Builds the voucher viewer: a combo of the header IDs of one voucher number above a read-only
 * grid of the chosen header's lines, with footer sums of JFJE and DFJE. The first ID loads in the
 * constructor, and picking another ID reopens the same row set.
 */
#include "members/documents/VoucherForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "members/documents/Voucher.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace till::members {

// Running in the body, this comes before lines_ is destroyed; the QWidget destructor, which
// deletes child widgets such as the grid bound to lines_, would only run afterwards.
TFormCX_JZPZ::~TFormCX_JZPZ() { ui::DropChildWidgets(this); }

TFormCX_JZPZ::TFormCX_JZPZ(QWidget* owner, const QString& voucherNo) : QDialog(owner) {
  setObjectName(QStringLiteral("FormCX_JZPZ"));
  setWindowTitle(QStringLiteral("调阅记账凭证"));
  Combo_ID = new QComboBox(this);
  Combo_ID->setObjectName(QStringLiteral("Combo_ID"));
  Combo_ID->setMinimumContentsLength(16);
  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);

  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("凭证编号："), this));
  head->addWidget(Combo_ID);
  head->addStretch();
  auto* top = new QVBoxLayout(this);
  top->addLayout(head);
  top->addWidget(grid_);
  resize(720, 360);

  const QStringList ids = VoucherIds(voucherNo);
  // With no header the ID is empty and the grid shows no lines.
  OpenVoucherLines(lines_, ids.value(0));
  grid_->setRowSet(&lines_);
  SetupGridColumns(grid_, QString());  // the amounts with their decimals
  SetupGridFooter(grid_, QStringLiteral("ZY"), QStringLiteral("JFJE,DFJE"), true);
  const int zy = grid_->columnOf(QStringLiteral("ZY"));
  if (zy >= 0) grid_->setColumnFooter(zy, {ui::FooterKind::Text, QStringLiteral("合  计"), {}});
  // The combo is filled before the connection, so selecting the first item does not load it a
  // second time.
  Combo_ID->addItems(ids);
  connect(Combo_ID, &QComboBox::currentTextChanged, this, &TFormCX_JZPZ::showVoucher);
  ui::installEnterToNext(this);
}

void TFormCX_JZPZ::showVoucher(const QString& id) {
  // An error while reopening is shown here rather than leaving the slot.
  RunGuarded(this, [&] { OpenVoucherLines(lines_, id); });
}

}  // namespace till::members
