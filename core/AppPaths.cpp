#include "core/AppPaths.h"

#include "core/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace till {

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

QString appFile(const QString& path) {
  QString p = path;
  p.replace(u'\\', u'/');
  if (QDir::isAbsolutePath(p)) return QDir::cleanPath(p);
  const int slash = p.indexOf(u'/');
  const QString first = slash < 0 ? p : p.left(slash);
  if (slash >= 0 && first.compare(u"data", Qt::CaseInsensitive) == 0) p = QStringLiteral("DATA") + p.mid(slash);
  return QDir::cleanPath(app().AppPath + p);
}

QString accountSetFilePath(const QString& dbName1) {
  QString p = dbName1.trimmed();
  p.replace(u'\\', u'/');
  if (p.isEmpty()) return {};
  // Account-set files stay inside the data root: a path that leads out of it ("/etc/passwd",
  // "../../etc/passwd", a drive of another computer) names the file of that name in DATA/.
  const QString data = dataDir();
  p = p.contains(u'/') ? appFile(p) : data + p;
  if (!p.startsWith(app().AppPath)) {
    const QString name = safeFileName(p);
    if (name.isEmpty()) return {};
    p = data + name;
  }
  if (!p.mid(p.lastIndexOf(u'/') + 1).contains(u'.')) p += QStringLiteral(".db");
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
