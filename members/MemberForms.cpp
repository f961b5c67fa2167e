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

MemberFormOpener& consumption() {
  static MemberFormOpener f;
  return f;
}

QueryConditionBuilder& conditionBuilder() {
  static QueryConditionBuilder f;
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

void RegisterQueryConditionBuilder(QueryConditionBuilder builder) { conditionBuilder() = std::move(builder); }

bool BuildQueryCondition(QWidget* owner, const QString& reportKey, const QStringList& columns,
                         db::SqlCondition& condition) {
  const QueryConditionBuilder builder = conditionBuilder();
  if (!builder) return false;
  db::SqlCondition built = condition;
  const bool ok = builder(owner, reportKey, columns, built);
  QCoreApplication::processEvents();
  if (ok) condition = built;
  return ok;
}

void RegisterConsumptionRecord(MemberFormOpener opener) { consumption() = std::move(opener); }
bool OpenConsumptionRecord(QWidget* owner, const QString& customerCode) {
  return show(consumption(), owner, customerCode);
}

}  // namespace till::members
