#pragma once
// The list shown when a typed partner code matched several partners (TFormShowWLDW): code, name,
// address, telephone and mobile of the matching partners, read-only; Enter, "+", a double click or
// "选中(&O)" choose, Esc cancels.

#include "core/db/RowSet.h"
#include "core/pickers/PickerForm.h"

namespace till {

class TFormShowWLDW : public TRowChoiceForm {
  Q_OBJECT
 public:
  TFormShowWLDW(QWidget* owner, db::RowSet& partners)
      : TRowChoiceForm(owner, partners, QStringLiteral("<<往来单位>>选择"), 640) {}
};

// For an open partner query: the rows the operator may not see are dropped first; fewer than two
// rows left give false and nothing is shown. Otherwise the list is shown, and whatever the answer
// the query is reopened on the partner of its current row. True when the list was cancelled.
bool ShowPartnerList(db::RowSet& partners);

}  // namespace till
