/*
 * Appends one GG_LOG row holding the logged-in staff code and name, the text, and the computer's
 * name and address, stamped with the database server's time.
 */
#include "core/OperationLog.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"

namespace till {

void WriteLog(const QString& text) {
  // Without an open main connection nothing is logged and nothing is reported.
  if (!FormDM || !FormDM->MainConnection.isOpen()) return;
  db::Database& db = FormDM->MainConnection;
  const AppState& a = app();
  db.tryExec(QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) values(?,?,") +
                 db.dialect().now() + QStringLiteral(",?,?,?)"),
             {a.login.StaffCode, a.login.StaffName, text.left(200), a.HostName.left(50), a.HostIP.left(50)});
}

}  // namespace till
