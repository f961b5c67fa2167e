#include "core/pickers/PartnerMatchListForm.h"

#include "core/pickers/PartnerPicker.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"

#include <QCoreApplication>

namespace till {

bool ShowPartnerList(db::RowSet& partners) {
  bool cancelled = false;
  RunGuarded(nullptr, [&] {
    // Rows the operator may not see never count towards a choice.
    if (DropHiddenPartners(partners) < 2) return;
    LabelPartnerList(partners);
    int row = 0;
    {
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
