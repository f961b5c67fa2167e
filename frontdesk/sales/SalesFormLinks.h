#pragma once
// The forms of other subsystems that the sales ticket form opens, set when the program starts;
// an empty entry opens nothing.

#include "frontdesk/sales/SalesTicketUi.h"

#include <QString>

#include <functional>

class QWidget;

namespace till::db {
class RowSet;
}

namespace till::frontdesk {

struct SalesFormLinks {
  // "拆零[&C]": the split-off of the ticket's current line (TFormKC_CLD_POS::CreateForTicketLine
  // with the header and lines), shown modally; true when something was split (result filled).
  std::function<bool(QWidget* owner, db::RowSet& header, db::RowSet& lines, SplitOffResult& result)> splitOff;
  // "补货[&H]": the replenishment order of Default.ini [XSD] ID_BHD (TFormXS_BHD::CreateForOrder,
  // no sales order), shown modally; the order shown last is written back to ID_BHD.
  std::function<void(QWidget* owner)> replenishment;
  // "消费[&X]": the consumption record of a customer (TFormCX_XFJL::CreateForCustomer), modal.
  std::function<void(QWidget* owner, const QString& customerCode)> consumption;
};
SalesFormLinks& salesFormLinks();

}  // namespace till::frontdesk
