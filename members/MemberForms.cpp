#include "members/MemberForms.h"

#include <QCoreApplication>

namespace till::members {

namespace {

MemberFormOpener& topUp() {
  static MemberFormOpener f;
  return f;
}

MemberFormOpener& redemption() {
  static MemberFormOpener f;
  return f;
}

bool show(const MemberFormOpener& registered, QWidget* owner, const QString& memberCode) {
  const MemberFormOpener opener = registered;  // a copy: the form may register another one
  if (!opener) return false;
  opener(owner, memberCode);
  QCoreApplication::processEvents();
  return true;
}

}  // namespace

void RegisterTopUpForm(MemberFormOpener opener) { topUp() = std::move(opener); }
void RegisterRedemptionForm(MemberFormOpener opener) { redemption() = std::move(opener); }

bool OpenTopUpForMember(QWidget* owner, const QString& memberCode) { return show(topUp(), owner, memberCode); }
bool OpenRedemptionForMember(QWidget* owner, const QString& memberCode) {
  return show(redemption(), owner, memberCode);
}

}  // namespace till::members
