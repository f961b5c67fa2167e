#pragma once
// Forms of other parts of the program that the tickets open. They register themselves when the
// program starts (registerForms() of app/main.cpp); an empty entry opens nothing.

#include <QString>

#include <functional>

class QWidget;

namespace till::frontdesk {

struct TicketForms {
  // "消费[&X]": the consumption record of a customer (TFormCX_XFJL::CreateForCustomer), modal.
  std::function<void(QWidget* owner, const QString& customerCode)> consumptionRecord;
};
TicketForms& ticketForms();

}  // namespace till::frontdesk
