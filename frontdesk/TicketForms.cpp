/*
 * Returns the single TicketForms table, built on first use.
 */
#include "frontdesk/TicketForms.h"

namespace till::frontdesk {

TicketForms& ticketForms() {
  static TicketForms forms;
  return forms;
}

}  // namespace till::frontdesk
