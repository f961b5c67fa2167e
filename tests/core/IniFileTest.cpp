// Settings files: case-insensitive names, raw values, GBK files from Windows, atomic writes.

#include "core/IniFile.h"
#include "core/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace till;

namespace {

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on if the
// open fails.
void writeIniBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(IniFile, SectionsAndKeysIgnoreCaseAndValuesStayRaw) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Default.ini");
  // The keys are written with CRLF line endings and mixed case, plus a comment line and a second
  // section. Flag "  7 " reads as true, and "abc" falls back to the default of 5. keys() keeps the
  // file's spelling and order, and the comment is not counted as a key.
  writeIniBytes(path, "[Public]\r\nSoftType=1\r\nQXSTR=27,112,0,25,250\r\nFlag=  7 \r\nBad=abc\r\n; note\r\n[POS]\r\nx=1\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger("public", "softtype", 2), 1);
  EXPECT_EQ(ini.readString("PUBLIC", "qxstr"), "27,112,0,25,250");
  EXPECT_TRUE(ini.readBool("Public", "Flag"));
  EXPECT_EQ(ini.readInteger("Public", "Bad", 5), 5);
  EXPECT_EQ(ini.readInteger("Public", "Missing", 9), 9);
  EXPECT_FALSE(ini.readBool("Public", "Missing"));
  EXPECT_TRUE(ini.sectionExists("pos"));
  EXPECT_EQ(ini.keys("Public"), (QStringList{"SoftType", "QXSTR", "Flag", "Bad"}));

  // A write replaces the key in place, whatever its case, and keeps the rest of the file.
  ASSERT_TRUE(ini.writeString("PUBLIC", "SOFTTYPE", "0"));
  // Reopening from disk shows the write reached the file. The key keeps its first position and its
  // stored spelling "SoftType", even though it was written as "SOFTTYPE".
  IniFile again(path);
  EXPECT_EQ(again.readInteger("Public", "SoftType", 2), 0);
  EXPECT_EQ(again.keys("Public").first(), "SoftType");
  EXPECT_EQ(again.readString("Public", "QXSTR"), "27,112,0,25,250");
  EXPECT_EQ(again.readInteger("POS", "x"), 1);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("; note"));
}

TEST(IniFile, ReadsGbkAndWritesUtf8) {
  QTemporaryDir dir;
  const QString path = dir.filePath("PrintFormat.ini");
  // The file starts as GBK and reads back decoded. After any write the whole file is UTF-8,
  // including the untouched GBK line.
  writeIniBytes(path, toGbk("[XSD]\r\n格式=销售小票.xpf\r\n"));
  IniFile ini(path);
  EXPECT_EQ(ini.readString("XSD", "格式"), "销售小票.xpf");
  ASSERT_TRUE(ini.writeString("XSD", "名称", "小票"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains(QString("格式=销售小票.xpf").toUtf8()));
  EXPECT_EQ(IniFile(path).readString("xsd", "名称"), "小票");
}

TEST(IniFile, WriteIsAtomicAndReportsFailure) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Default.ini");
  IniFile ini(path);
  ASSERT_TRUE(ini.writeInteger("A", "k", 1));
  ASSERT_TRUE(ini.writeBool("A", "b", true));
  // writeBool stores true as "1".
  EXPECT_EQ(IniFile(path).readString("A", "b"), "1");
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Default.ini"});
  // The folder does not exist, so the write fails, yet the value stays in this object's memory.
  IniFile nowhere(dir.filePath("missing/Default.ini"));
  EXPECT_FALSE(nowhere.writeString("A", "k", "v"));
  EXPECT_FALSE(nowhere.lastError().isEmpty());
  EXPECT_EQ(nowhere.readString("A", "k"), "v");  // kept in memory
  // Root ignores the folder's permission bits, so the read-only check below cannot fail a write
  // when run as root.
  if (geteuid() == 0) return;  // root writes into read-only folders
  // With mode 0500 nothing new can be created in the folder, so the write fails. Mode 0700 is
  // restored before reading back and before QTemporaryDir cleans up.
  ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0500), 0);
  EXPECT_FALSE(ini.writeInteger("A", "k", 2));
  EXPECT_FALSE(ini.lastError().isEmpty());
  chmod(dir.path().toLocal8Bit().constData(), 0700);
  EXPECT_EQ(IniFile(path).readInteger("A", "k"), 1);  // the old file is whole
}

TEST(Gbk, RoundTrip) {
  const QString s = "前台销售 ABC 123 ￥";
  EXPECT_EQ(fromGbk(toGbk(s)), s);
  EXPECT_EQ(toGbk("中"), QByteArray("\xD6\xD0"));
}

}  // namespace
