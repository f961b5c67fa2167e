#pragma once
// What the split-off and replenishment tests share: 李店长 of the demo shop logged in with the
// rights of both documents, a boxed set with stock in the shop and its two parts, and the stored
// rows read back.

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Database.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <QString>

namespace till::test {

inline constexpr const char* kAllGoodsDocRights =
    "'CLD1','CLD2','CLD3','CLD4','CLD5','CLD6','CLD7','BHD1','BHD2','BHD3','BHD4','BHD5','BHD6','BHD7'";

class GoodsDocsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 3, 12);
    app().settings.QuantityDecimals = 2;
    app().settings.PriceDecimals = 2;
    loginAs(kAllGoodsDocRights);
    // The set (kind "Q": a colour, no serial) and its parts.
    addGoods("0901001", "礼盒套装", "LHTZ", 300);
    addGoods("0901002", "礼盒耳机", "LHEJ", 0);
    addGoods("0901003", "礼盒充电器", "LHCDQ", 0);
    db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,YSMC,CHKH,KCSL,KCJE,CBJJ) values (?,?,?,?,?,?,?,?)",
              {"0101", "0901001", "001", "黑色", "", 5, 500, 100});
  }

  void loginAs(const QString& docRights) {
    const db::Rows r = db().query("select * from BM_YG where BM=?", {"0002"});
    LoginState& l = app().login;
    l.StaffCode = "0002";
    l.StaffID = r.text(0, "ID");
    l.StaffName = r.text(0, "MC");
    l.LoginName = r.text(0, "DLMC");
    l.DeptCode = "0101";
    l.RightsDoc = docRights;
    l.RightsOther = "'SEE_CB','SEE_ALL_DJ'";
    l.RightsDept = "'01','0101','0102'";
  }

  void addGoods(const QString& code, const QString& name, const QString& jp, double lsj) {
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,?,?,?,?,?,?,?)",
              {code, "69" + code, name, jp, "09", "Q", "其他", "个", 0, lsj, "T"});
  }

  db::Rows stock(const QString& goods, const QString& colour = "001") {
    return db().query("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=? and CHKH=''",
                      {"0101", goods, colour});
  }
  db::Rows stored(const QString& table, const QString& id) {
    return db().query("select * from " + table + " where ID=? order by ID", {id});
  }
  QStringList shown() const { return msgs.texts(); }
};

}  // namespace till::test
