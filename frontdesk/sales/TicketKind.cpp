/*
 * Builds each ticket kind once, as a function-local static, so Sale() and Return() hand out the
 * same object on every call; the braced values follow the struct's field order.
 */
#include "frontdesk/sales/TicketKind.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

const TicketKind& TicketKind::Sale() {
  static const TicketKind k{u"XSD"_s,  u"XSD_POS"_s, u"XSD_ZB"_s, u"XSD_MX"_s, u"XSD_JS"_s,
                            u"SKQX"_s, u"SKQZ"_s,    u"销售出库单"_s, true,
                            u"应收金额"_s, u"实收"_s};
  return k;
}

const TicketKind& TicketKind::Return() {
  // The return kind differs from the sale kind in every name, and its sale flag is false.
  static const TicketKind k{u"XTD"_s,  u"XTD_POS"_s, u"XTD_ZB"_s, u"XTD_MX"_s, u"XTD_JS"_s,
                            u"FKQX"_s, u"FKQZ"_s,    u"销售退货单"_s, false,
                            u"应付"_s,  u"结算金额"_s};
  return k;
}

}  // namespace till::frontdesk
