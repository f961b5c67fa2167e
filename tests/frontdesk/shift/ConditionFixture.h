#pragma once
// The operator of the condition-builder tests: 李店长 (staff 0002, department 0101 only) on the
// demo shop, and the members a condition selects when joined to a list's own condition.

#include "core/AppState.h"
#include "core/db/Condition.h"
#include "tests/support/TestDb.h"

#include <QStringList>

namespace till::test {

class ConditionFixture : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    app().login.StaffCode = "0002";
    app().login.LoginName = "li";
    app().login.RightsDept = "'0101'";
    app().BusinessDate = QDate(2024, 3, 20);
  }

  // The list's own condition holds an "or": the picked one must stay apart from it.
  QStringList members(const db::SqlCondition& picked) {
    const db::SqlCondition all = db::SqlCondition(QStringLiteral("DWLX=? or DWLX=?"), {3, 3}) && picked;
    const db::Rows rows =
        db().query(QStringLiteral("select BM from BM_WLDW") + all.where() + QStringLiteral(" order by BM"), all.args);
    QStringList codes;
    for (int r = 0; r < rows.size(); ++r) codes << rows.text(r, QStringLiteral("BM"));
    return codes;
  }
};

}  // namespace till::test
