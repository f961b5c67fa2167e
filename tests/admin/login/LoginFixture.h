#pragma once
// Shared by the login and main-menu tests: account sets of the local file that point at the test
// database, a few extra staff members, and a connect that waits for its end.

#include "admin/login/Login.h"
#include "core/AppPaths.h"
#include "core/DataModule.h"
#include "core/SecretStore.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace till::test {

// The name under which a file account set at `file` is listed: account-set files live inside the
// data root, so a file elsewhere (the test database) is linked into the DATA folder.
inline QString listedFile(const QString& file) {
  if (file.isEmpty() || file.startsWith(app().AppPath)) return file;
  const QString link = dataDir() + QFileInfo(file).fileName();
  if (!QFileInfo(link).isSymLink()) QFile::link(file, link);
  return link;
}

// Lists an account set in the local file pointing at `p` (a SQLite file or a PostgreSQL database).
inline void listAccountSet(db::Database& zt, int xh, const QString& name, const db::ConnectParams& p, int isDefault = 1,
                           int ztType = 1, int timeOut = 5) {
  const bool server = p.engine == db::Engine::PostgreSQL;
  zt.exec(QStringLiteral("insert into GG_ZT(XH, MC, RQ, DBType, DBName1, DBName2, ServerName, UserID, UserPass, TimeOut, "
                         "LineNo, \"Default\", ZTType) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)"),
          {xh, name, QDateTime::currentDateTime(), server ? 1 : 0, server ? QString() : listedFile(p.file),
           server ? p.database : QString(), server ? QStringLiteral("%1,%2").arg(p.host).arg(p.port) : QString(),
           server ? p.user : QString(), server ? SecretStore::instance().protect(p.password) : QString(), timeOut,
           isDefault, ztType});
}

// Starts the connect of the session's chosen account set and waits for its end; true when connected.
inline bool connectSession(admin::AccountSetSession& s, int waitMs = 20000) {
  QSignalSpy done(&s, &admin::AccountSetSession::connectFinished);
  if (!s.startConnect()) return false;
  if (done.isEmpty() && !done.wait(waitMs)) return false;
  return done.first().first().toBool();
}

// A database test with the local file open and the test database listed as the default account
// set "测试账套", plus a staff member 0014 whose login name "0002" is the code of li (the demo
// staff are 0001 zhang, 0002 li and the stopped 0003 wang).
class LoginTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QString err;
    ASSERT_TRUE(FormDM->openLocalFile(&err)) << err.toStdString();
    listAccountSet(FormDM->ZTConnection, 1, QStringLiteral("测试账套"), testDb().params());
    const QString insert = QStringLiteral(
        "insert into BM_YG(BM, ID, MC, BMBM, DLMC, MM, QY_FLAG, QX_CD, QX_DJ, QX_BM, QX_QT) values(?,?,?,?,?,?,?,?,?,?,?)");
    db().exec(insert, {QStringLiteral("0014"), QStringLiteral("14"), QStringLiteral("赵同号"), QStringLiteral("0102"),
                       QStringLiteral("0002"), QStringLiteral("Zz44"), QStringLiteral("T"), QStringLiteral("'QT_XS'"),
                       QStringLiteral("'XSD1'"), QStringLiteral("'0102'"), QStringLiteral("'SJTZ'")});
  }
  void TearDown() override {
    if (FormDM) FormDM->closeLocalFile();
    DbTest::TearDown();
  }
  // One showing of the login: the local file opened, the default account set connected, one check.
  admin::LoginSession::Outcome loginOnce(const QString& name, const QString& password, bool remember) {
    admin::LoginSession s;
    if (!s.openLocal() || !connectSession(s)) {
      ADD_FAILURE() << "no connection: " << msgs.lastText().toStdString();
      return admin::LoginSession::Outcome::Refused;
    }
    return s.checkOperator(name, password, remember);
  }
};

}  // namespace till::test
