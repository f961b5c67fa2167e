/*
 * Checks and stores a new password for the logged-in operator. The stored password comes from
 * storedAdminPassword for the administrator's login name and from BM_YG otherwise; it is compared
 * with the old one typed, the new one is validated, and the update runs with bound values on the
 * data module's SQL_1. Each refusal shows its message and returns false; a DbError anywhere closes
 * the query and shows its text.
 */
#include "admin/menu/PasswordChange.h"

#include "admin/login/Login.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/ui/Messages.h"

namespace till::admin {

bool ChangeLoginPassword(const QString& oldPassword, const QString& newPassword, const QString& verify,
                         QWidget* window) {
  const LoginState& login = app().login;
  const bool administrator = isAdministratorName(login.LoginName);
  Query& q = FormDM->SQL_1;
  try {
    QString stored;
    if (administrator) {
      stored = storedAdminPassword(q.database());
    } else {
      q.open(QStringLiteral("select MM from BM_YG where BM=?"), {login.StaffCode});
      stored = q.rows().text(0, QStringLiteral("MM"));
      q.close();
    }
    // The comparison is exact and case-sensitive, and it comes before the empty check, so an empty
    // new password is reported only once the old one matches.
    if (oldPassword != stored) {
      ui::warning(QStringLiteral("[原密码]错，请重新填写！"), QStringLiteral("提示："), window);
      return false;
    }
    if (newPassword.isEmpty()) {
      ui::warning(QStringLiteral("[新密码]还没有填写呢！"), QStringLiteral("提示："), window);
      return false;
    }
    if (newPassword != verify) {
      ui::warning(QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"), QStringLiteral("提示："), window);
      return false;
    }
    // A password that reached no row is not changed, and is not reported as changed.
    const int rows = administrator
                         ? q.execute(QStringLiteral("update GG_XTBL set AdminPassword=?"), {newPassword})
                         : q.execute(QStringLiteral("update BM_YG set MM=? where BM=?"), {newPassword, login.StaffCode});
    // execute's count of affected rows; 0 means no row matched, e.g. a staff code absent from
    // BM_YG.
    if (rows < 1) {
      ui::error(administrator ? QStringLiteral("密码更改失败！原因：账套中没有系统参数记录。")
                              : QStringLiteral("密码更改失败！原因：没有找到员工[") + login.StaffCode +
                                    QStringLiteral("]的资料。"),
                applicationTitle(), window);
      return false;
    }
  } catch (const db::DbError& e) {
    q.close();
    ui::error(e.text(), applicationTitle(), window);
    return false;
  }
  ui::info(QStringLiteral("密码更改成功！"), QStringLiteral("提示："), window);
  return true;
}

}  // namespace till::admin
