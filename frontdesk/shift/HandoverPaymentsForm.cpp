/*
 * Builds the read-only payment-method view of one handover: the lines for the given number are
 * read into rows_ before the grid binds to them, and then the operator's saved column layout for
 * TFormXS204 is applied.
 */
#include "frontdesk/shift/HandoverPaymentsForm.h"

#include "core/keys/GridLayouts.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/shift/CashierReports.h"

#include <QVBoxLayout>

namespace till {

TFormXS204* TFormXS204::CreateForHandover(QWidget* owner, const QString& id) { return new TFormXS204(owner, id); }

TFormXS204::TFormXS204(QWidget* owner, const QString& id)
    : TReportForm(owner, "FormXS204", QStringLiteral("交(接)班单结算情况") + QStringLiteral("  单号：") + id) {
  OpenHandoverLines(rows_, id);
  grid_->setRowSet(&rows_, HandoverLineColumns());
  SetupGridColumns(grid_, QStringLiteral("TFormXS204"));
  (new QVBoxLayout(this))->addWidget(grid_);
  resize(480, 300);
}

}  // namespace till
