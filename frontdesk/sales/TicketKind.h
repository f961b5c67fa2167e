#pragma once
// The two tickets of the till share one logic (frontdesk/sales/SalesTicket.h and its parts): the sales
// ticket and the return ticket, its reduced twin. A ticket kind names the tables, keys and
// columns where the two differ, and says whether the sales ticket's own features apply
// (promotions and gifts, the benefit against retail prices, overdue receivables, the walk-in
// customer, the customer's credit term, the card method for a member's advance, the customer
// display, the spoken amounts, the sale's print copies and company check).

#include <QString>

namespace till::frontdesk {

struct TicketKind {
  QString numberKind;       // document numbers, neighbours, state check: "XSD" / "XTD"
  QString formKey;          // rights, hot keys, grid layout, print format, summary, Default.ini section
  QString headerTable;      // XSD_ZB / XTD_ZB
  QString lineTable;        // XSD_MX / XTD_MX
  QString settlementTable;  // XSD_JS / XTD_JS
  QString termColumn;       // payment term in days: SKQX / FKQX
  QString dueDateColumn;    // its due date: SKQZ / FKQZ
  QString reportTitle;      // "销售出库单" / "销售退货单"
  bool sale = true;         // the sales ticket's own features
  QString dueLabel;         // the amount due YJS in refusals: "应收金额" / "应付"
  QString settledLabel;     // a settlement line's amount JSJE: "实收" / "结算金额"

  static const TicketKind& Sale();
  static const TicketKind& Return();
};

}  // namespace till::frontdesk
