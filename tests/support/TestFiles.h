#pragma once
// Files of tests written and read as raw bytes (settings files in GBK, device files).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace till::test {

// Replaces the file's contents; false when it cannot be written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The same, making the file's folders first.
inline bool writeFileMakingFolders(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return writeFileBytes(path, bytes);
}

// The file's contents; empty when it cannot be read.
inline QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace till::test
