// The upgrade's navigator pages with archives the test makes: a small archive is unpacked into
// Navigator (sub-folders, names in UTF-8 and GBK, times and executable bits kept, older files
// overwritten) and temp.zip is gone; a broken or missing archive, the program's own missing
// resource included, is skipped; entries that would leave the folder, lie too deep or are links
// are refused.

#include "admin/accountsets/NavigatorPages.h"
#include "core/text/Gbk.h"
#include "tests/support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <functional>
#include <vector>

using namespace till;

namespace {

struct Entry {
  QByteArray name;  // as stored
  QByteArray data;  // a folder when the name ends in "/"
  bool gbk = false;
  zip_uint32_t unixMode = 0;  // 0: none recorded
  time_t mtime = 0;
};

// Writes a zip archive of the entries; false when libzip refused something.
bool makeZip(const QString& path, const std::vector<Entry>& entries) {
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const Entry& e : entries) {
    const zip_flags_t enc = e.gbk ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;  // CP437: the bytes as they are
    zip_int64_t i = -1;
    if (e.name.endsWith('/')) {
      i = zip_dir_add(z, e.name.constData(), enc);
    } else {
      zip_source_t* src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
      i = src ? zip_file_add(z, e.name.constData(), src, enc | ZIP_FL_OVERWRITE) : -1;
      if (i < 0 && src) zip_source_free(src);
    }
    if (i < 0) {
      zip_discard(z);
      return false;
    }
    if (e.unixMode) zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    if (e.mtime) zip_file_set_mtime(z, zip_uint64_t(i), e.mtime, 0);
  }
  return zip_close(z) == 0;
}

class NavigatorPagesTest : public testing::Test {
 protected:
  QString home() const { return dir_.path() + u'/'; }
  QString pages() const { return home() + "Navigator/"; }
  QString archive() const { return dir_.path() + "/source.zip"; }
  QTemporaryDir dir_;
};

TEST_F(NavigatorPagesTest, ASmallArchiveIsUnpackedIntoNavigator) {
  const time_t stamp = QDateTime(QDate(2024, 3, 12), QTime(9, 30)).toSecsSinceEpoch();
  ASSERT_TRUE(makeZip(archive(), {{"index.html", "<html>首页</html>", false, 0, stamp},
                                  {"css/", {}},
                                  {"img/logo.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
                                  {"导航.html", "utf8"},
                                  {toGbk("帮助.html"), "gbk", true},
                                  {"tools/open.sh", "#!/bin/sh\n", false, S_IFREG | 0755}}));
  // An older page is overwritten.
  QDir().mkpath(pages());
  test::writeFileBytes(pages() + "index.html", "old and longer than the new page");

  EXPECT_TRUE(admin::UnpackNavigator(home(), archive()));
  EXPECT_EQ(test::readFileBytes(pages() + "index.html"), QByteArray("<html>首页</html>"));
  EXPECT_EQ(QFileInfo(pages() + "index.html").lastModified().toSecsSinceEpoch(), stamp);
  EXPECT_TRUE(QFileInfo(pages() + "css").isDir());
  EXPECT_EQ(test::readFileBytes(pages() + "img/logo.png").size(), 8);
  EXPECT_EQ(test::readFileBytes(pages() + "导航.html"), QByteArray("utf8"));
  EXPECT_EQ(test::readFileBytes(pages() + "帮助.html"), QByteArray("gbk"));
  EXPECT_TRUE(QFileInfo(pages() + "tools/open.sh").isExecutable());
  EXPECT_FALSE(QFileInfo(pages() + "index.html").isExecutable());
  EXPECT_FALSE(QFile::exists(home() + "temp.zip"));
}

TEST_F(NavigatorPagesTest, ABrokenOrMissingArchiveIsSkipped) {
  struct Case {
    const char* what;
    QString source;
    std::function<void()> make;
  } cases[] = {
      {"not a zip", archive(), [this] { test::writeFileBytes(archive(), "PK\x03\x04 broken"); }},
      {"cut short",
       archive(),
       [this] {
         ASSERT_TRUE(makeZip(archive(), {{"index.html", QByteArray(4000, 'x')}}));
         QByteArray bytes = test::readFileBytes(archive());
         test::writeFileBytes(archive(), bytes.left(bytes.size() / 2));
       }},
      {"no such file", dir_.path() + "/none.zip", [] {}},
      {"the program's own resource, which it does not carry", admin::resourcePath("MyRes", "Navigator"), [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_FALSE(admin::UnpackNavigator(home(), c.source));
    EXPECT_FALSE(QFile::exists(home() + "temp.zip"));
    EXPECT_TRUE(!QFileInfo::exists(pages()) || QDir(pages()).isEmpty());
  }
  EXPECT_FALSE(admin::UnpackNavigator(home()));  // the default is that resource
  EXPECT_FALSE(admin::SaveResourceToFile("MyRes", "Navigator", home() + "x.zip"));
  EXPECT_FALSE(QFile::exists(home() + "x.zip"));
  // A resource the program does carry is written as it is.
  ASSERT_TRUE(admin::SaveResourceToFile("ShareDATA", "BM_BM.csv", home() + "x.csv"));
  QFile res(":/ShareDATA/BM_BM.csv");
  ASSERT_TRUE(res.open(QIODevice::ReadOnly));
  EXPECT_EQ(test::readFileBytes(home() + "x.csv"), res.readAll());
}

TEST_F(NavigatorPagesTest, EntriesThatWouldLeaveTheFolderAreRefused) {
  const QString outside = dir_.path() + "/evil.txt";
  for (const QByteArray& name : {QByteArray("../evil.txt"), QByteArray("a/../../evil.txt"), QByteArray("..\\evil.txt"),
                                 QFile::encodeName(outside), QByteArray("C:/evil.txt")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(makeZip(archive(), {{name, "x"}}));
    EXPECT_FALSE(admin::UnzipToFolder(archive(), pages()));
    EXPECT_FALSE(QFile::exists(outside));
  }
  // A link is not made, so nothing can be written through it.
  ASSERT_TRUE(makeZip(archive(), {{"link", "/etc/passwd", false, S_IFLNK | 0777}}));
  EXPECT_FALSE(admin::UnzipToFolder(archive(), pages()));
  EXPECT_FALSE(QFileInfo(pages() + "link").isSymLink());
  EXPECT_FALSE(admin::UnzipToFolder(dir_.path() + "/none.zip", pages()));
}

// The archive's entries claim `size` bytes for the first entry (its local and central headers).
void claimSize(const QString& path, quint32 size) {
  QByteArray bytes = test::readFileBytes(path);
  for (const QByteArray& signature : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
    const qsizetype at = bytes.indexOf(signature);
    ASSERT_GE(at, 0);
    const qsizetype field = at + (signature[2] == '\x03' ? 22 : 24);
    for (int i = 0; i < 4; ++i) bytes[field + i] = char((size >> (8 * i)) & 0xFF);
  }
  test::writeFileBytes(path, bytes);
}

TEST_F(NavigatorPagesTest, ArchivesBeyondTheBoundsAreRefusedAndTheOldPagesStay) {
  const QByteArray huge(int(admin::kMaxUnpackedBytes) + 1, '\0');  // packs to a few dozen kilobytes
  std::vector<Entry> many;
  for (int i = 0; i <= admin::kMaxArchiveEntries; ++i) many.push_back({QByteArray::number(i) + ".html", {}});
  // A name of `parts` parts: folders down to a page.
  const auto deep = [](int parts) { return QByteArray("d/").repeated(parts - 1) + "page.html"; };
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"one entry claims more than the bound", [&] { ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"}, {"big.bin", huge}})); }},
      {"entries that together claim more",
       [&] {
         const QByteArray half(int(admin::kMaxUnpackedBytes / 2) + 1, '\0');
         ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"}, {"a.bin", half}, {"b.bin", half}}));
       }},
      {"an entry that gives more than it claims",
       [&] {
         ASSERT_TRUE(makeZip(archive(), {{"big.bin", huge}, {"index.html", "new"}}));
         claimSize(archive(), 1000);
       }},
      {"too many entries", [&] { ASSERT_TRUE(makeZip(archive(), many)); }},
      {"an entry deeper than the bound",
       [&] { ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"}, {deep(admin::kMaxEntryDepth + 1), "x"}})); }},
      {"a thousand folders deep", [&] { ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"}, {deep(1000), "x"}})); }},
      {"a good entry, then one that would leave the folder",
       [&] { ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"}, {"../evil.txt", "x"}})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(pages()).removeRecursively();
    QDir().mkpath(pages() + "img");
    test::writeFileBytes(pages() + "index.html", "old");
    c.make();
    EXPECT_FALSE(admin::UnzipToFolder(archive(), pages()));
    // The folder is as it was, and nothing is left beside it.
    EXPECT_EQ(test::readFileBytes(pages() + "index.html"), QByteArray("old"));
    EXPECT_EQ(QDir(pages()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"img", "index.html"}));
    EXPECT_EQ(QDir(home()).entryList({"*Navigator*"}, QDir::AllEntries | QDir::Hidden), (QStringList{"Navigator"}));
    EXPECT_FALSE(QFile::exists(home() + "evil.txt"));
  }
  // Within the bounds the pages are replaced and the others kept, into folders old and new and
  // down to the deepest entry allowed.
  ASSERT_TRUE(makeZip(archive(), {{"index.html", "new"},
                                  {"img/", {}},
                                  {"img/a.png", "png"},
                                  {"img/new/b.png", "b"},
                                  {deep(admin::kMaxEntryDepth), "deepest"}}));
  test::writeFileBytes(pages() + "own.html", "kept");
  test::writeFileBytes(pages() + "img/own.png", "kept");
  EXPECT_TRUE(admin::UnzipToFolder(archive(), pages()));
  EXPECT_EQ(test::readFileBytes(pages() + "index.html"), QByteArray("new"));
  EXPECT_EQ(test::readFileBytes(pages() + "img/a.png"), QByteArray("png"));
  EXPECT_EQ(test::readFileBytes(pages() + "img/new/b.png"), QByteArray("b"));
  EXPECT_EQ(test::readFileBytes(pages() + deep(admin::kMaxEntryDepth)), QByteArray("deepest"));
  EXPECT_EQ(test::readFileBytes(pages() + "own.html"), QByteArray("kept"));
  EXPECT_EQ(test::readFileBytes(pages() + "img/own.png"), QByteArray("kept"));
  EXPECT_EQ(QDir(home()).entryList({"*Navigator*"}, QDir::AllEntries | QDir::Hidden), (QStringList{"Navigator"}));
}

}  // namespace
