// Secrets at rest: sealed with the user's key, older scrambled and plain values still read.

#include "core/SecretStore.h"
#include "core/text/StoredText.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

using namespace till;

namespace {

TEST(SecretStore, RoundTripAndKeyFileIsPrivate) {
  QTemporaryDir dir;
  SecretStore store(dir.filePath("till/secret.key"));
  const QString sealed = store.protect("pa55'词");
  EXPECT_TRUE(sealed.startsWith("ENC1:"));
  EXPECT_FALSE(sealed.contains("pa55"));
  EXPECT_NE(store.protect("pa55'词"), sealed);  // a fresh nonce each time
  EXPECT_EQ(store.reveal(sealed).value_or("?"), "pa55'词");
  EXPECT_EQ(store.protect(""), "");
  EXPECT_EQ(QFileInfo(dir.filePath("till/secret.key")).permissions() & 0x0077, 0);  // no group or other bits
  // The same key file opens it from a second store object (the next run of the program).
  SecretStore later(dir.filePath("till/secret.key"));
  EXPECT_EQ(later.reveal(sealed).value_or("?"), "pa55'词");
}

TEST(SecretStore, AValueFromAnotherKeyOrDamagedDoesNotOpen) {
  QTemporaryDir a, b;
  SecretStore mine(a.filePath("k")), other(b.filePath("k"));
  const QString sealed = other.protect("secret");
  mine.protect("x");  // makes this store's own key
  EXPECT_FALSE(mine.reveal(sealed).has_value());
  QByteArray raw = QByteArray::fromBase64(sealed.mid(5).toLatin1());
  raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
  const QString damaged = "ENC1:" + QString::fromLatin1(raw.toBase64());
  EXPECT_FALSE(other.reveal(damaged).has_value());
  EXPECT_FALSE(other.reveal("ENC1:").has_value());
  // Without a key file nothing sealed opens, and no key is made by reading.
  SecretStore none(a.filePath("absent/k"));
  EXPECT_FALSE(none.reveal(sealed).has_value());
  EXPECT_FALSE(QFile::exists(a.filePath("absent/k")));
}

TEST(SecretStore, OlderFormsAreRead) {
  QTemporaryDir dir;
  SecretStore store(dir.filePath("k"));
  EXPECT_EQ(store.reveal("plain", SecretStore::Legacy::Plain).value_or("?"), "plain");
  EXPECT_EQ(store.reveal(ScrambleText("abc", 0), SecretStore::Legacy::Scrambled).value_or("?"), "abc");
  EXPECT_EQ(store.reveal("```", SecretStore::Legacy::Scrambled).value_or("?"), "abc");
}

TEST(StoredText, ScrambleAndDigestVectors) {
  EXPECT_EQ(scrambleBytes("abc"), QByteArray("\x60\x60\x60"));
  EXPECT_EQ(ScrambleText(ScrambleText("abc", 1), 0), "abc");
  EXPECT_EQ(ScrambleText("abc", 2), "");
  EXPECT_EQ(MD5Hex("中"), "5301DA37E5FFCA1823A5CEF67488D4BF");
  EXPECT_EQ(MD5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(MD5Hex("abc", 'Q'), "'900150983CD24FB0D6963F7D28E17F72'");
}

}  // namespace
