/*
 * Copies resources or files to disk and unpacks zip archives with libzip into a folder, refusing
 * any entry that would land outside it. UnpackNavigator copies the archive to temp.zip in the
 * application folder, unpacks it into Navigator, then deletes the copy. UnzipToFolder checks each
 * entry's name, Unix mode and parent folder before extractFile writes it. The first failing entry
 * stops the whole unpack, and entries written before it stay on disk.
 */
#include "admin/NavigatorPages.h"

#include "core/Gbk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <optional>

namespace till::admin {

namespace {

// Copies `source` (a resource or a file) to `file`; a partly written file is removed.
bool copyToFile(const QString& source, const QString& file) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  char buf[64 * 1024];
  while (!in.atEnd()) {
    const qint64 n = in.read(buf, sizeof buf);
    // A read error or a short write removes the partial output file.
    if (n < 0 || out.write(buf, n) != n) {
      out.close();
      out.remove();
      return false;
    }
  }
  // Flushing surfaces write errors still in the buffer; on success the file closes when `out`
  // leaves scope.
  if (out.flush()) return true;
  out.close();
  out.remove();
  return false;
}

// An entry's name as stored: UTF-8, or GBK as the back office's Windows tools write it.
QString entryName(zip_t* z, zip_uint64_t i) {
  const char* raw = zip_get_name(z, i, ZIP_FL_ENC_RAW);
  if (!raw) return {};
  const QByteArray bytes(raw);
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString name = utf8.decode(bytes);
  // ZIP_FL_ENC_RAW hands back the stored bytes unconverted, so a name that is not valid UTF-8 can
  // still be read as GBK.
  return utf8.hasError() ? fromGbk(bytes) : name;
}

// The entry's path below the folder ("a/b.html"; "" for the folder itself), nothing when it
// would leave the folder.
std::optional<QString> safeRelativePath(QString name) {
  name.replace(u'\\', u'/');
  // Absolute names are refused, and so are drive-letter names such as "C:x".
  if (name.startsWith(u'/') || (name.size() > 1 && name.at(1) == u':')) return std::nullopt;
  QStringList parts;
  // Empty parts drop out, so "a//b/" gives "a/b", and "." parts vanish. A ".." anywhere refuses
  // the entry instead of being resolved: "a/../b" gives nothing.
  for (const QString& p : name.split(u'/', Qt::SkipEmptyParts)) {
    if (p == u"..") return std::nullopt;
    if (p != u".") parts << p;
  }
  return parts.join(u'/');
}

// True when `path` (an existing folder) lies in `root` (canonical).
bool inside(const QString& path, const QString& root) {
  const QString c = QFileInfo(path).canonicalFilePath();
  // Canonical paths resolve links, so a folder is judged by where it really is. Matching root +
  // "/" keeps a sibling such as "/x/root2" from passing for "/x/root".
  return !c.isEmpty() && (c == root || c.startsWith(root + u'/'));
}

bool extractFile(zip_t* z, zip_uint64_t i, const zip_stat_t& st, const QString& target, zip_uint32_t mode) {
  QFile::remove(target);  // always overwritten; an old link there is replaced, never followed
  zip_file_t* f = zip_fopen_index(z, i, 0);
  if (!f) return false;
  // zip_fclose runs on every return path below.
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(f, zip_fclose);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  char buf[64 * 1024];
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    if (out.write(buf, n) != n) return false;
    total += zip_uint64_t(n);
  }
  // A byte count that differs from the size the archive records fails the entry.
  if ((st.valid & ZIP_STAT_SIZE) && total != st.size) return false;
  if (!out.flush()) return false;
  if (st.valid & ZIP_STAT_MTIME) out.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
  out.close();
  // Only execute bits are taken from a Unix mode, added to whatever permissions the new file got;
  // the archive's read and write bits are ignored.
  if (mode & 0111) {
    QFileDevice::Permissions p = out.permissions();
    if (mode & S_IXUSR) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & S_IXGRP) p |= QFileDevice::ExeGroup;
    if (mode & S_IXOTH) p |= QFileDevice::ExeOther;
    out.setPermissions(p);
  }
  return true;
}

}  // namespace

QString resourcePath(const QString& type, const QString& name) {
  return QStringLiteral(":/") + type + u'/' + name;
}

bool SaveResourceToFile(const QString& type, const QString& name, const QString& file) {
  return copyToFile(resourcePath(type, name), file);
}

bool UnzipToFolder(const QString& zipFile, const QString& folder) {
  if (!QFileInfo(zipFile).isFile()) return false;
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) return false;
  // zip_discard closes the read-only archive without writing anything back.
  const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(z, zip_discard);
  const QDir root(folder);
  if (!root.mkpath(QStringLiteral("."))) return false;
  // The canonical root that `inside` compares every parent folder against.
  const QString rootPath = QFileInfo(root.absolutePath()).canonicalFilePath();
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t n = 0; n < count; ++n) {
    const auto i = zip_uint64_t(n);
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) != 0) return false;
    const QString name = entryName(z, i);
    const std::optional<QString> relative = safeRelativePath(name);
    if (!relative) return false;
    if (relative->isEmpty()) continue;  // "./": the folder itself
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_uint32_t mode = 0;
    // Unix-made entries keep their file mode in the high 16 bits of the external attributes. For
    // any other entry the mode stays 0, so no link, folder or execute bits are read from it.
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
      mode = attributes >> 16;
    // A symbolic-link entry refuses the whole archive.
    if (S_ISLNK(mode)) return false;
    const bool isFolder = name.endsWith(u'/') || name.endsWith(u'\\') || S_ISDIR(mode);
    const QString target = root.filePath(*relative);
    const QString parent = isFolder ? target : QFileInfo(target).absolutePath();
    // The folder is made before the check because a canonical path exists only for an existing
    // folder.
    if (!QDir().mkpath(parent) || !inside(parent, rootPath)) return false;
    if (!isFolder && !extractFile(z, i, st, target, mode)) return false;
  }
  return true;
}

bool UnpackNavigator(const QString& appPath, const QString& archive) {
  const QDir home(appPath);
  const QString zip = home.filePath(QStringLiteral("temp.zip"));
  // The copy gives libzip a real file path even when `archive` is a Qt resource such as
  // ":/type/name".
  if (!copyToFile(archive, zip)) return false;
  const bool unpacked = UnzipToFolder(zip, home.filePath(QStringLiteral("Navigator")));
  // The temporary copy is removed whether or not unpacking succeeded.
  QFile::remove(zip);
  return unpacked;
}

}  // namespace till::admin
