#pragma once
// The member register's tests: the demo account set with 李店长 holding the register's rights, a
// leaf member category of its own without members ("309"), a category with a sub-category
// ("303" above "30301"), and the members of the member-document fixture (9001 with balances).

#include "members/MemberRegister.h"
#include "tests/members/documents/MemberDocsFixture.h"

#include <QWidget>

namespace till::test {

inline constexpr const char* kRegisterRights = "'HY_SEE','HY_BJ','HY_Delete','HY_DY_DC','HY_FK','HY_CZ','HY_DXJF'";

class MemberRegisterFixture : public MemberDocsTest {
 protected:
  void SetUp() override {
    MemberDocsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    loginAs("0002", "", kRegisterRights);
    addCategory("309", "测试会员", "*");
    addCategory("303", "高级会员", "*");
    addCategory("30301", "钻石会员", "303");
  }

  void addCategory(const QString& code, const QString& name, const QString& parent) {
    db().exec("insert into BM_DWLB (BM,MC,LX,FL,QY_FLAG) values (?,?,?,?,?)", {code, name, 3, parent, "T"});
  }
  // A member of category `lb` in department 0101 with the extra columns.
  void addMember(const QString& code, const QString& name, const QVariant& lb, const QVariantMap& more = {}) {
    QVariantMap m{{"LB", lb}, {"LLBM", "0101"}};
    for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
    addPartner(code, name, "X", 3, m);
  }
  // The other rights of the operator are exactly these.
  void grant(const QString& quotedRights) { app().login.RightsOther = quotedRights; }

  QString memberText(const QString& code, const char* column) {
    return db().scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)), {code}).toString();
  }
  int memberCount(const QString& code) { return db().scalar("select count(*) from BM_WLDW where BM=?", {code}).toInt(); }

  QWidget window;
};

}  // namespace till::test
