/*
 * Seals and opens short secrets with libsodium's secretbox, using one random key per user kept in
 * a file. instance builds the store on the user's config folder. protect loads or creates the key
 * and returns "ENC1:" plus base64 of the nonce followed by the tag and ciphertext. reveal strips
 * the tag, checks the length and opens the value, loading the key but never creating one. Values
 * without the tag come back as they are, or unscrambled.
 */
#include "core/SecretStore.h"

#include "core/text/StoredText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

namespace till {

SecretStore& SecretStore::instance() {
  static SecretStore store(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                               .filePath(QStringLiteral("till/secret.key")));
  return store;
}

SecretStore::SecretStore(QString keyFile) : keyFile_(std::move(keyFile)) {
  // sodium_init runs once per process, when the first store is built.
  static const bool ready = sodium_init() >= 0;
  Q_UNUSED(ready);
}

bool SecretStore::loadKey(bool create) {
  // After the first successful load the key is served from memory.
  if (key_.size() == crypto_secretbox_KEYBYTES) return true;
  QFile f(keyFile_);
  if (f.open(QIODevice::ReadOnly)) {
    const QByteArray k = f.readAll();
    // A key file of any other size counts as no key.
    if (k.size() == crypto_secretbox_KEYBYTES) {
      key_ = k;
      return true;
    }
    f.close();
  }
  // When create is true and the file is missing or has the wrong size, a new random key is written
  // in its place.
  if (!create) return false;
  QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  randombytes_buf(k.data(), size_t(k.size()));
  QDir().mkpath(QFileInfo(keyFile_).absolutePath());
  // The key folder is limited to its owner.
  QFile::setPermissions(QFileInfo(keyFile_).absolutePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QSaveFile out(keyFile_);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // Owner-only permissions are set on the temporary file before writing, and again on the final
  // file after commit.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  out.write(k);
  if (!out.commit()) return false;
  QFile::setPermissions(keyFile_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  key_ = k;
  return true;
}

QString SecretStore::protect(const QString& plain) {
  if (plain.isEmpty()) return {};
  if (!loadKey(true)) return {};
  const QByteArray msg = plain.toUtf8();
  // Layout: 24-byte nonce, 16-byte tag, then the message; "hello" gives 45 bytes, or 60 base64
  // characters.
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // A fresh random nonce on every call, so sealing the same secret twice gives different text.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                        size_t(msg.size()), nonce, reinterpret_cast<const unsigned char*>(key_.constData()));
  return QStringLiteral("ENC1:") + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString& stored, Legacy legacy) {
  if (!isProtected(stored)) {
    if (legacy == Legacy::Scrambled) return ScrambleText(stored, 0);
    return stored;
  }
  // mid(5) drops the five characters of "ENC1:".
  const QByteArray raw = QByteArray::fromBase64(stored.mid(5).toLatin1());
  // Shorter than a nonce plus a tag: it cannot be a sealed value.
  if (raw.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
  // Reading never creates a key; without the key file no sealed value opens.
  if (!loadKey(false)) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
  const qsizetype clen = raw.size() - crypto_secretbox_NONCEBYTES;
  QByteArray msg(clen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
  // Opening fails with a different key or altered text, which gives nullopt and never partial
  // plaintext.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 size_t(clen), nonce, reinterpret_cast<const unsigned char*>(key_.constData())) != 0)
    return std::nullopt;
  return QString::fromUtf8(msg);
}

}  // namespace till
