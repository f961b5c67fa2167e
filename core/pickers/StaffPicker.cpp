#include "core/pickers/StaffPicker.h"

#include "core/AppState.h"
#include "core/DataModule.h"

namespace till {

RowFilter StaffFilter() {
  return RowFilter({{QStringLiteral("编码"), QStringLiteral("BM"), false},
                    {QStringLiteral("名称"), QStringLiteral("MC"), false},
                    {QStringLiteral("登录名称"), QStringLiteral("DLMC"), false}});
}

StaffPicker::StaffPicker() : SmallPicker(StaffFilter()) {}

void StaffPicker::open(const QString& deptCode) {
  // The columns the picker shows and tests; passwords and rights stay in the database.
  QString sql = QStringLiteral("select BM,MC,DLMC,BMBM,QY_FLAG from BM_YG where QY_FLAG=?");
  QVariantList args{QStringLiteral("T")};
  if (app().settings.LIMIT_YG && !deptCode.isEmpty() && deptCode != u"%") {
    // The department and the ones below it: codes that begin with its code, compared exactly.
    sql += QStringLiteral(" and substr(BMBM,1,%1)=?").arg(deptCode.size());
    args << deptCode;
  }
  rows_.open(mainDb(), sql + QStringLiteral(" order by BM"), args);
}

}  // namespace till
