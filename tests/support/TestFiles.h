#pragma once
// Files of tests written and read as raw bytes (settings files in GBK, device files).

#include <QByteArray>
#include <QFile>
#include <QString>

namespace till::test {

// Replaces the file's contents; false when it cannot be written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file's contents; empty when it cannot be read.
inline QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace till::test
