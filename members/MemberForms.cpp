/*
 * Opens a member form through the opener the program start registered in the form links, passing
 * the member's code; without one it shows nothing and returns false.
 */
#include "members/MemberForms.h"

#include "core/FormLinks.h"

#include <QCoreApplication>

namespace till::members {

namespace {

bool show(const PartnerFormOpener& registered, QWidget* owner, const QString& memberCode) {
  // The copy keeps the opener alive even if the form replaces the registered one while it runs.
  const PartnerFormOpener opener = registered;  // a copy: the form may set another one
  if (!opener) return false;
  opener(owner, memberCode);
  QCoreApplication::processEvents();
  return true;
}

}  // namespace

bool OpenTopUpForMember(QWidget* owner, const QString& memberCode) { return show(formLinks().topUpForMember, owner, memberCode); }
bool OpenRedemptionForMember(QWidget* owner, const QString& memberCode) {
  return show(formLinks().redemptionForMember, owner, memberCode);
}

}  // namespace till::members
