#pragma once
// What the password change decides, without widgets: the logged-in operator's password in the
// account set's database, `MM` of BM_YG for staff (the plain form the back office reads) and
// AdminPassword of GG_XTBL for the administrator (empty meaning DefaultAdminPassword). The new
// password is bound, never pasted into the statement; no password is shown or logged.

#include <QString>

class QWidget;

namespace till::admin {

// Checks the old password and the new one twice, stores it and shows "密码更改成功！"; otherwise
// shows why not. True when stored. The login's own password (the screen lock's) stays as it was.
bool ChangeLoginPassword(const QString& oldPassword, const QString& newPassword, const QString& verify,
                         QWidget* window = nullptr);

}  // namespace till::admin
