/*
 * Works out the data root and maps file names onto it. resolveAppPath chooses the root from the
 * command line, the TILL_HOME environment variable or a folder under home; setAppPath stores it
 * with a trailing slash in app().AppPath and creates its subfolders. appFile, dataDir,
 * localFilePath and accountSetFilePath build on that stored root, so it must be set first.
 */
#include "core/AppPaths.h"

#include "core/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace till {

// args[0] is skipped and a later option wins: "--home /a --home=/b" yields "/b/"; a trailing
// "--home" without a value is ignored.
QString resolveAppPath(const QStringList& args) {
  QString root;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == u"--home" && i + 1 < args.size()) root = args[i + 1];
    else if (args[i].startsWith(u"--home=")) root = args[i].mid(7);
  }
  if (root.isEmpty()) root = qEnvironmentVariable("TILL_HOME");
  if (root.isEmpty()) root = QDir::home().filePath(QStringLiteral(".local/share/till"));
  QString abs = QDir(root).absolutePath();
  if (!abs.endsWith(u'/')) abs += u'/';
  return abs;
}

void setAppPath(const QString& root) {
  QString abs = QDir(root).absolutePath();
  if (!abs.endsWith(u'/')) abs += u'/';
  app().AppPath = abs;
  QDir d(abs);
  for (const char* sub : {"DATA", "backup", "Picture", "PrintFormatDJ", "PrintFormatBB", "Sound"})
    d.mkpath(QLatin1String(sub));
}

// A relative path whose first segment is "data" in any case is moved to "DATA", so "data\x.db"
// becomes AppPath + "DATA/x.db"; a bare name is not rewritten.
QString appFile(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  if (QDir::isAbsolutePath(p)) return QDir::cleanPath(p);
  const int slash = p.indexOf(u'/');
  const QString first = slash < 0 ? p : p.left(slash);
  if (slash >= 0 && first.compare(u"data", Qt::CaseInsensitive) == 0) p = QStringLiteral("DATA") + p.mid(slash);
  return QDir::cleanPath(app().AppPath + p);
}

// A bare name goes into DATA and a last segment without a dot gets ".db", so "shop" becomes
// AppPath + "DATA/shop.db"; blank input returns empty and leaves refusal unchanged.
QString accountSetFilePath(const QString& dbName1, QString* refusal) {
  QString p = dbName1.trimmed();
  p.replace(u'\\', u'/');
  if (p.isEmpty()) return {};
  p = p.contains(u'/') ? appFile(p) : dataDir() + p;
  const QString name = p.mid(p.lastIndexOf(u'/') + 1);
  if (!name.isEmpty() && !name.contains(u'.')) p += QStringLiteral(".db");
  // Account-set files stay inside the data root: a path that leads out of it ("/srv/till/shop.db",
  // "../../etc/passwd", a drive of another computer) is refused, never taken for another file.
  if (!p.startsWith(app().AppPath) || safeFileName(p).isEmpty()) {
    if (refusal)
      *refusal = QStringLiteral("数据库文件[%1]不在本机的数据目录[%2]之内！\r\r账套的数据库文件只能放在数据目录之内"
                                "（通常是其中的DATA文件夹），请把文件移到那里，再重新选择。")
                     .arg(QDir::cleanPath(p), app().AppPath);
    return {};
  }
  // The local file holds the list of account sets and the remembered logins, never an account set.
  const QString local = localFilePath();
  // The canonical path is empty for a file that does not exist yet; comparing it as well catches
  // another spelling of zt.db or a link to it.
  const QString canonical = QFileInfo(p).canonicalFilePath();
  if (p.compare(local, Qt::CaseInsensitive) == 0 ||
      (!canonical.isEmpty() && canonical == QFileInfo(local).canonicalFilePath())) {
    if (refusal)
      *refusal = QStringLiteral("数据库文件[%1]是本机的账套列表文件，不能用作账套的数据库！请换一个文件名。").arg(p);
    return {};
  }
  return p;
}

QString dataDir() { return app().AppPath + QStringLiteral("DATA/"); }

QString localFilePath() { return dataDir() + QStringLiteral("zt.db"); }

QString safeFileName(const QString& name) {
  QString n = name;
  n.replace(u'\\', u'/');
  n = n.mid(n.lastIndexOf(u'/') + 1).trimmed();
  if (n == u"." || n == u"..") return {};
  return n;
}

// QSaveFile writes elsewhere and replaces the target only on commit, so on failure the target
// stays as it was and error receives the reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
    if (error) *error = out.errorString();
    out.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace till
