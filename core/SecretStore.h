#pragma once
// Secrets kept on this computer (remembered passwords, account-set and gateway passwords) are
// stored sealed with a random key kept in a file only the user can read ("ENC1:" + base64).
// Values written by older versions in the scrambled form, or as plain text, are still read.

#include <QByteArray>
#include <QString>
#include <optional>

namespace till {

class SecretStore {
 public:
  // The store of this user: the key lives in <config folder>/till/secret.key.
  static SecretStore& instance();
  explicit SecretStore(QString keyFile);

  // The stored form of a secret; an empty secret stays empty. Empty as well when no key could be
  // made (the secret is then not kept).
  QString protect(const QString& plain);

  // How a value without the "ENC1:" tag was written.
  enum class Legacy { Plain, Scrambled };
  // The secret, or nothing when a sealed value does not open with this key.
  std::optional<QString> reveal(const QString& stored, Legacy legacy = Legacy::Plain);

  static bool isProtected(const QString& stored) { return stored.startsWith(QStringLiteral("ENC1:")); }
  const QString& keyFile() const { return keyFile_; }

 private:
  bool loadKey(bool create);
  QString keyFile_;
  QByteArray key_;
};

}  // namespace till
