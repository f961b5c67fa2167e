#pragma once
// The payment-method lines of one handover (TFormXS204, "交(接)班单结算情况"), read only, in the
// operator's grid layout. Esc closes it.

#include "frontdesk/shift/ReportForm.h"

namespace till {

class TFormXS204 : public TReportForm {
  Q_OBJECT
 public:
  // Database errors are thrown (db::DbError).
  static TFormXS204* CreateForHandover(QWidget* owner, const QString& id);

 private:
  TFormXS204(QWidget* owner, const QString& id);
};

}  // namespace till
