/*
 * Shows a member's redemption history in a read-only grid. The constructor loads the labelled rows
 * into the dialog's own row set before the grid is bound to it.
 */
#include "members/documents/RedemptionHistoryForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "members/documents/Redemption.h"

#include <QVBoxLayout>

namespace till::members {

TFormHY_Dxjf::~TFormHY_Dxjf() { ui::DropChildWidgets(this); }

TFormHY_Dxjf::TFormHY_Dxjf(QWidget* owner, const QString& memberName, const QString& memberCode) : QDialog(owner) {
  setObjectName(QStringLiteral("FormHY_Dxjf"));
  setWindowTitle(QStringLiteral("兑现积分历程 - ") + memberName);
  // Loaded first, so the grid receives rows whose fields already carry their labels and widths.
  OpenRedemptionHistory(rows_, memberCode);
  grid_ = new ui::DataGrid(this);
  grid_->setReadOnly(true);
  grid_->setRowSet(&rows_);
  SetupGridColumns(grid_, {});
  auto* top = new QVBoxLayout(this);
  top->addWidget(grid_);
  resize(760, 400);
  ui::installEnterToNext(this);
}

}  // namespace till::members
