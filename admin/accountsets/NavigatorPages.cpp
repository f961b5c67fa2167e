#include "admin/accountsets/NavigatorPages.h"

#include "core/text/Gbk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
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
    if (n < 0 || out.write(buf, n) != n) {
      out.close();
      out.remove();
      return false;
    }
  }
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
  return utf8.hasError() ? fromGbk(bytes) : name;
}

// The entry's path below the folder ("a/b.html"; "" for the folder itself), nothing when it
// would leave the folder or lies deeper than kMaxEntryDepth.
std::optional<QString> safeRelativePath(QString name) {
  name.replace(u'\\', u'/');
  if (name.startsWith(u'/') || (name.size() > 1 && name.at(1) == u':')) return std::nullopt;
  QStringList parts;
  for (const QString& p : name.split(u'/', Qt::SkipEmptyParts)) {
    if (p == u"..") return std::nullopt;
    if (p != u".") parts << p;
  }
  if (parts.size() > kMaxEntryDepth) return std::nullopt;
  return parts.join(u'/');
}

// True when `path` (an existing folder) lies in `root` (canonical).
bool inside(const QString& path, const QString& root) {
  const QString c = QFileInfo(path).canonicalFilePath();
  return !c.isEmpty() && (c == root || c.startsWith(root + u'/'));
}

// Writes one entry to `target`, refusing it once it gives more than its recorded size or more
// than `budget` bytes (what is left of the archive's bound, less what this entry wrote).
bool extractFile(zip_t* z, zip_uint64_t i, const zip_stat_t& st, const QString& target, zip_uint32_t mode, qint64* budget) {
  zip_file_t* f = zip_fopen_index(z, i, 0);
  if (!f) return false;
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(f, zip_fclose);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  char buf[64 * 1024];
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    total += zip_uint64_t(n);
    *budget -= n;
    if (*budget < 0 || ((st.valid & ZIP_STAT_SIZE) && total > st.size)) return false;
    if (out.write(buf, n) != n) return false;
  }
  if ((st.valid & ZIP_STAT_SIZE) && total != st.size) return false;
  if (!out.flush()) return false;
  if (st.valid & ZIP_STAT_MTIME) out.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
  out.close();
  if (mode & 0111) {
    QFileDevice::Permissions p = out.permissions();
    if (mode & S_IXUSR) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & S_IXGRP) p |= QFileDevice::ExeGroup;
    if (mode & S_IXOTH) p |= QFileDevice::ExeOther;
    out.setPermissions(p);
  }
  return true;
}

// Extracts every entry into the empty folder `into` (canonical): false at the first that fails.
bool extractAll(zip_t* z, const QString& into) {
  const zip_int64_t count = zip_get_num_entries(z, 0);
  if (count < 0 || count > kMaxArchiveEntries) return false;
  // What the entries claim is refused before anything is written; what they give is counted too.
  qint64 claimed = 0;
  for (zip_int64_t n = 0; n < count; ++n) {
    zip_stat_t st;
    if (zip_stat_index(z, zip_uint64_t(n), 0, &st) != 0) return false;
    if (st.valid & ZIP_STAT_SIZE) claimed += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kMaxUnpackedBytes) + 1));
    if (claimed > kMaxUnpackedBytes) return false;
  }
  const QDir root(into);
  qint64 budget = kMaxUnpackedBytes;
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
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX)
      mode = attributes >> 16;
    if (S_ISLNK(mode)) return false;
    const bool isFolder = name.endsWith(u'/') || name.endsWith(u'\\') || S_ISDIR(mode);
    // Each entry's place is checked once, where it is made: the staging folder holds no links.
    const QString target = root.filePath(*relative);
    const QString parent = isFolder ? target : QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent) || !inside(parent, into)) return false;
    if (!isFolder && !extractFile(z, i, st, target, mode, &budget)) return false;
  }
  return true;
}

// Moves what `from` holds into the folder `to`, replacing files of the same names; an old link
// there is replaced, never followed, so everything moved stays where `to` is. A folder that `to`
// does not hold yet moves whole.
bool moveInto(const QString& from, const QString& to) {
  const QFileInfoList entries =
      QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString target = to + u'/' + entry.fileName();
    const QFileInfo old(target);
    const bool oldFolder = old.isDir() && !old.isSymLink();
    if (entry.isDir()) {
      if (oldFolder) {
        if (!moveInto(entry.filePath(), target)) return false;
        continue;
      }
      if ((old.exists() || old.isSymLink()) && !QFile::remove(target)) return false;
      if (!QFile::rename(entry.filePath(), target)) return false;
    } else {
      if (oldFolder ? !QDir(target).removeRecursively() : (old.exists() || old.isSymLink()) && !QFile::remove(target))
        return false;
      if (!QFile::rename(entry.filePath(), target)) return false;
    }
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
  const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(z, zip_discard);
  const QDir root(folder);
  if (!root.mkpath(QStringLiteral("."))) return false;
  const QString rootPath = QFileInfo(root.absolutePath()).canonicalFilePath();
  // Unpacked beside the folder first; nothing reaches the folder unless every entry succeeded.
  QTemporaryDir staging(QFileInfo(rootPath).absolutePath() + QStringLiteral("/.") + QFileInfo(rootPath).fileName() +
                        QStringLiteral("-XXXXXX"));
  if (!staging.isValid()) return false;
  const QString stagingPath = QFileInfo(staging.path()).canonicalFilePath();
  return extractAll(z, stagingPath) && moveInto(stagingPath, rootPath);
}

bool UnpackNavigator(const QString& appPath, const QString& archive) {
  const QDir home(appPath);
  const QString zip = home.filePath(QStringLiteral("temp.zip"));
  if (!copyToFile(archive, zip)) return false;
  const bool unpacked = UnzipToFolder(zip, home.filePath(QStringLiteral("Navigator")));
  QFile::remove(zip);
  return unpacked;
}

}  // namespace till::admin
