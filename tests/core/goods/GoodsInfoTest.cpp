// The goods information dialogs without widgets, on both engines: the purchase and sales
// histories (audited lines only, department, department rights, colour, both days whole, newest
// first, the total row, filter and sorting), the stock per department with and without
// SEE_ALL_KC, the goods lookup of a typed code, the pictures in the database and as files (names
// from the database stay in the Picture folder, bare names on a server account set, deleting
// shows the number before, two files of one name stay two pictures, a file another picture names
// is not deleted), the JPEG of quality 75 and the search among a document's lines.

#include "core/goods/GoodsInfo.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <utility>

using namespace till;
using till::test::DbTest;

namespace {

QByteArray jpegOf(QColor colour, int quality = 90) {
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(colour);
  return EncodeJpeg(image, quality);
}

class GoodsInfoTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().BusinessDate = QDate(2024, 6, 18);
    app().login.LoginName = "admin";
    QDir().mkpath(appPath() + "Picture");
    // The histories hold the test's documents only, none of the demo's sales.
    db().exec("delete from XSD_MX");
    db().exec("delete from XSD_ZB");
  }
  // A document of the kind with one line of the goods item.
  void addDoc(const char* kind, const QString& id, const QDateTime& when, const QString& dept, const QString& audited,
              const QString& goods, double qty, double price, const QString& colour = {}, const QString& partner = "客户甲") {
    const QString zb = QString(kind) + "_ZB", mx = QString(kind) + "_MX";
    db().exec(QString("insert into %1(ID,RQ,BMBM,BMMC,DWMC,JBRMC,SH,BZ) values(?,?,?,?,?,'李店长',?,'')").arg(zb),
              {id, when, dept, dept == "0101" ? "人民路门店" : "总部", partner, audited});
    db().exec(QString("insert into %1(ID,XH,SPBM,YSBM,SL,DJ,JE,SE,HJ) values(?,1,?,?,?,?,?,?,?)").arg(mx),
              {id, goods, colour, qty, price, qty * price, 0.17 * qty * price, 1.17 * qty * price});
  }
};

TEST_P(GoodsInfoTest, HistoriesOfAuditedLinesWithTheirTotal) {
  for (const char* kind : {"XSD", "RKD"}) {
    addDoc(kind, "A1", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "0101", "T", "0201001", 2, 15);
    addDoc(kind, "A2", QDateTime(QDate(2024, 6, 18), QTime(23, 0)), "0101", "T", "0201001", 1, 29, "001", "客户乙");
    addDoc(kind, "A3", QDateTime(QDate(2024, 6, 18), QTime(10, 0)), "01", "T", "0201001", 3, 10);
    addDoc(kind, "A4", QDateTime(QDate(2024, 6, 10), QTime(9, 0)), "0101", "F", "0201001", 5, 10);   // not audited
    addDoc(kind, "A5", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), "0101", "T", "0201001", 7, 1);  // before
    addDoc(kind, "A6", QDateTime(QDate(2024, 6, 19), QTime(0, 0)), "0101", "T", "0201001", 9, 1);   // after
    addDoc(kind, "A7", QDateTime(QDate(2024, 3, 1), QTime(8, 0)), "0101", "T", "0301001", 4, 25);   // other goods
  }
  struct Case {
    HistoryKind kind;
    const char* dept;
    const char* colour;
    const char* rights;  // nullptr: the administrator
    QStringList ids;
    double sl, je;
  } cases[] = {
      {HistoryKind::Sales, "%", "%", nullptr, {"A2", "A3", "A1", "合  计"}, 6, 89},
      {HistoryKind::Purchase, "%", "%", nullptr, {"A2", "A3", "A1", "合  计"}, 6, 89},
      {HistoryKind::Sales, "0101", "%", nullptr, {"A2", "A1", "合  计"}, 3, 59},
      {HistoryKind::Sales, "01", "%", nullptr, {"A2", "A3", "A1", "合  计"}, 6, 89},
      {HistoryKind::Purchase, "%", "001", nullptr, {"A2", "合  计"}, 1, 29},
      {HistoryKind::Sales, "%", "%", "'0101'", {"A2", "A1", "合  计"}, 3, 59},
      {HistoryKind::Sales, "%", "%", "", {"合  计"}, 0, 0},
  };
  for (const Case& c : cases) {
    app().login.LoginName = c.rights ? "zhang" : "admin";
    app().login.RightsDept = c.rights ? c.rights : "";
    HistoryQuery q;
    q.kind = c.kind;
    q.dept = c.dept;
    q.colour = c.colour;
    q.goods = "0201001";
    q.from = QDate(2024, 1, 1);
    q.to = QDate(2024, 6, 18);
    db::RowSet rows;
    LoadHistory(rows, q);
    const std::string what = std::string(c.kind == HistoryKind::Sales ? "sales " : "purchase ") + c.dept + " " + c.colour;
    EXPECT_EQ(test::columnTexts(rows, "ID"), c.ids) << what;
    const int total = rows.rowCount() - 1;
    EXPECT_TRUE(IsHistoryTotal(rows, total));
    EXPECT_DOUBLE_EQ(rows.number(total, "SL"), c.sl) << what;
    EXPECT_DOUBLE_EQ(rows.number(total, "JE"), c.je) << what;
    EXPECT_NEAR(rows.number(total, "HJ"), 1.17 * c.je, 0.011 * c.ids.size()) << what;
    EXPECT_EQ(rows.currentRow(), 0);
    EXPECT_EQ(rows.field("DWMC").label, c.kind == HistoryKind::Sales ? "客户" : "供货商");
    EXPECT_EQ(rows.field("DJ").displayFormat, "0.000");
    EXPECT_FALSE(rows.hasPendingChanges());
  }
  // Values are bound: a goods code with a quote finds nothing and breaks nothing.
  HistoryQuery q;
  q.goods = "02'01";
  q.from = QDate(2024, 1, 1);
  q.to = QDate(2024, 6, 18);
  EXPECT_FALSE(HistoryStatement(q).sql.contains("02'01"));
}

TEST_P(GoodsInfoTest, HistoryFilterAndSorting) {
  addDoc("XSD", "B1", QDateTime(QDate(2024, 2, 1), QTime(9, 0)), "0101", "T", "0201001", 2, 15, {}, "张三");
  addDoc("XSD", "B2", QDateTime(QDate(2024, 3, 1), QTime(9, 0)), "0101", "T", "0201001", 10, 12, {}, "李四");
  addDoc("XSD", "B3", QDateTime(QDate(2024, 4, 1), QTime(9, 0)), "0101", "T", "0201001", 1, 30, {}, "张五");
  HistoryQuery q;
  q.goods = "0201001";
  q.from = QDate(2024, 1, 1);
  q.to = QDate(2024, 6, 18);
  db::RowSet rows;
  LoadHistory(rows, q);
  ASSERT_EQ(test::columnTexts(rows, "ID"), QStringList({"B3", "B2", "B1", "合  计"}));
  QStringList shown;
  for (int r = 0; r < rows.rowCount(); ++r)
    if (HistoryRowShown(rows, r, "张")) shown << rows.text(r, "ID");
  EXPECT_EQ(shown, QStringList({"B3", "B1"}));  // the total row has no partner
  EXPECT_TRUE(HistoryRowShown(rows, 3, ""));
  const QString label = rows.field("SL").label;
  SortHistory(rows, "SL", false);
  EXPECT_EQ(test::columnTexts(rows, "ID"), QStringList({"B3", "B1", "B2", "合  计"}));  // 1, 2, 10: by value
  SortHistory(rows, "SL", true);
  EXPECT_EQ(test::columnTexts(rows, "ID"), QStringList({"B2", "B1", "B3", "合  计"}));
  SortHistory(rows, "RQ", false);
  EXPECT_EQ(test::columnTexts(rows, "ID"), QStringList({"B1", "B2", "B3", "合  计"}));
  SortHistory(rows, "DWMC", false);
  EXPECT_EQ(rows.field("SL").label, label);  // the labels stay
  EXPECT_DOUBLE_EQ(rows.number(3, "SL"), 13);
  EXPECT_TRUE(IsHistoryTotal(rows, 3));
}

TEST_P(GoodsInfoTest, StockPerDepartmentWithinTheRights) {
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('01','0201001','','',20,160,8)");
  db().exec("insert into KC_KCDTB(BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values('01','0201001','001','',5,40,8)");
  db::RowSet rows;
  LoadDeptStock(rows, "0201001");
  EXPECT_EQ(test::columnTexts(rows, "MC"), QStringList({"总部", "人民路门店"}));
  EXPECT_DOUBLE_EQ(rows.number(0, "SL"), 25);
  EXPECT_DOUBLE_EQ(rows.number(1, "SL"), 50);
  EXPECT_FALSE(rows.field("BM").visible);
  EXPECT_EQ(rows.field("MC").label, "部门");
  app().login.LoginName = "zhang";
  app().login.RightsDept = "'0101'";
  LoadDeptStock(rows, "0201001");
  EXPECT_EQ(test::columnTexts(rows, "MC"), QStringList({"人民路门店"}));
  app().login.RightsOther = "'SEE_ALL_KC'";
  LoadDeptStock(rows, "0201001");
  EXPECT_EQ(rows.rowCount(), 2);
}

TEST_P(GoodsInfoTest, TheGoodsOfATypedCode) {
  struct Case {
    const char* typed;
    bool initials;
    QStringList found;
  } cases[] = {{"0201001", false, {"0201001"}}, {"sj", false, {}}, {"sj", true, {"0101001", "0201001", "0301001"}},
               {"KCSJX", true, {"0201001"}},   {"x'y", true, {}}};
  for (const Case& c : cases) {
    db::RowSet rows;
    LookupGoods(rows, c.typed, c.initials);
    EXPECT_EQ(test::columnTexts(rows, "BM"), c.found) << c.typed << " " << c.initials;
  }
  db::RowSet rows;
  LookupGoods(rows, "0101001", false);
  EXPECT_EQ(GoodsInfoText(rows, 0), "商品配置：8G+256G\r商品产地：深圳\r计量单位：台");
}

TEST_P(GoodsInfoTest, PicturesInTheDatabase) {
  GoodsPictures p("0201001", 0);
  p.open();
  EXPECT_TRUE(p.show(1).isNull());
  EXPECT_EQ(p.rows().rowCount(), 1);  // a row for the number, not written yet
  EXPECT_FALSE(p.hasPicture(1));
  QTemporaryDir dir;
  const QString file = dir.path() + "/red.JPG";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(jpegOf(Qt::red));
  f.close();
  for (int n : {1, 2, 3}) {
    p.show(n);
    ASSERT_TRUE(p.choose(file));
  }
  EXPECT_EQ(db().scalar("select count(*) from SP_PIC where SPBM='0201001'").toInt(), 3);
  GoodsPictures again("0201001", 0);
  again.open();
  EXPECT_TRUE(again.hasPicture(2));
  EXPECT_FALSE(again.hasPicture(4));
  const QImage shown = again.show(3);
  ASSERT_FALSE(shown.isNull());
  EXPECT_GT(qRed(shown.pixel(5, 5)), 200);
  // Deleting 3 shows 2; deleting 1 shows an empty number 1.
  EXPECT_EQ(again.remove(), 2);
  again.show(1);
  EXPECT_EQ(again.remove(), 1);
  EXPECT_TRUE(again.show(1).isNull());
  EXPECT_EQ(db().scalar("select count(*) from SP_PIC where SPBM='0201001' and PIC is not null").toInt(), 1);
  // A file that is no picture is refused and nothing changes.
  QFile bad(dir.path() + "/bad.JPG");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  EXPECT_FALSE(again.choose(dir.path() + "/bad.JPG"));
  EXPECT_FALSE(again.hasPicture(1));
}

TEST_P(GoodsInfoTest, PictureFilesStayInThePictureFolder) {
  QTemporaryDir elsewhere;
  const QString source = elsewhere.path() + "/blue.JPG";
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(jpegOf(Qt::blue));
  f.close();
  struct Case {
    int dbType;
    QString stored;
  } cases[] = {{1, "blue.JPG"}, {0, QFileInfo(source).absoluteFilePath()}};
  for (const Case& c : cases) {
    app().login.DBType = c.dbType;
    db().exec("delete from SP_PIC");
    QFile::remove(appPath() + "Picture/blue.JPG");
    GoodsPictures p("0301001", 1);
    p.open();
    p.show(2);
    ASSERT_TRUE(p.choose(source));
    EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0301001' and XH=2").toString(), c.stored);
    // The picture is looked for in the Picture folder by its name, where a copy was put.
    EXPECT_TRUE(QFile::exists(appPath() + "Picture/blue.JPG"));
    EXPECT_TRUE(p.hasPicture(2));
    EXPECT_FALSE(p.show(2).isNull());
    EXPECT_TRUE(QFile::exists(source));
  }
  // The default name: goods code, "-", number, ".JPG".
  GoodsPictures d("0301001", 1);
  d.open();
  EXPECT_FALSE(d.hasPicture(4));
  QFile::copy(source, appPath() + "Picture/0301001-4.JPG");
  EXPECT_TRUE(d.hasPicture(4));
  d.show(4);
  EXPECT_EQ(d.fileOf(d.rowOf(4)), appPath() + "Picture/0301001-4.JPG");
  // A name from the database that points elsewhere is taken as a name in the Picture folder, so a
  // delete never reaches outside it.
  const QString victim = elsewhere.path() + "/keep.JPG";
  QFile::copy(source, victim);
  db().exec("insert into SP_PIC(SPBM,XH,FileName) values('0301001',5,?)", {QString("../../") + elsewhere.path() + "/keep.JPG"});
  d.open();
  EXPECT_EQ(d.fileOf(d.rowOf(5)), appPath() + "Picture/keep.JPG");
  EXPECT_FALSE(d.hasPicture(5));
  d.show(5);
  d.remove();
  EXPECT_TRUE(QFile::exists(victim));
  // Deleting a picture file of the folder removes it.
  d.show(2);
  EXPECT_EQ(d.remove(), 1);
  EXPECT_FALSE(QFile::exists(appPath() + "Picture/blue.JPG"));
  // The camera's JPEG written to a chosen file.
  d.show(3);
  const QByteArray shot = jpegOf(Qt::green);
  ASSERT_TRUE(d.storeJpeg(shot, appPath() + "Picture/shot.jpg"));
  EXPECT_TRUE(d.hasPicture(3));
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0301001' and XH=3").toString(), appPath() + "Picture/shot.jpg");
  EXPECT_FALSE(d.storeJpeg(shot, QString()));
}

TEST_P(GoodsInfoTest, TwoPicturesOfOneNameStayTwoFiles) {
  app().login.DBType = 1;
  db().exec("delete from SP_PIC");
  QTemporaryDir cameras;
  QDir(cameras.path()).mkpath("camA");
  QDir(cameras.path()).mkpath("camB");
  const QString a = cameras.path() + "/camA/1.jpg", b = cameras.path() + "/camB/1.jpg";
  for (const auto& [path, colour] : {std::pair{a, QColor(Qt::red)}, std::pair{b, QColor(Qt::blue)}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpegOf(colour));
  }
  GoodsPictures phone("0101001", 1), cable("0201001", 1);
  phone.open();
  phone.show(1);
  ASSERT_TRUE(phone.choose(a));
  cable.open();
  cable.show(1);
  ASSERT_TRUE(cable.choose(b));
  // The second picture of the name is copied under a name of its own, which is stored.
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0101001' and XH=1").toString(), "1.jpg");
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0201001' and XH=1").toString(), "1(1).jpg");
  EXPECT_GT(qRed(phone.show(1).pixel(5, 5)), 200);
  EXPECT_GT(qBlue(cable.show(1).pixel(5, 5)), 200);
  // The same picture chosen again for another number takes the file it already has.
  cable.show(2);
  ASSERT_TRUE(cable.choose(b));
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0201001' and XH=2").toString(), "1(1).jpg");
  EXPECT_FALSE(QFile::exists(appPath() + "Picture/1(2).jpg"));
  // Deleting a picture keeps a file another picture names; the last one to name it deletes it.
  cable.show(1);
  cable.remove();
  EXPECT_TRUE(QFile::exists(appPath() + "Picture/1(1).jpg"));
  cable.show(2);
  cable.remove();
  EXPECT_FALSE(QFile::exists(appPath() + "Picture/1(1).jpg"));
  EXPECT_TRUE(QFile::exists(appPath() + "Picture/1.jpg"));
  EXPECT_GT(qRed(phone.show(1).pixel(5, 5)), 200);
  // A file chosen from the Picture folder is named as it is, and deleting one goods item's
  // picture leaves it to the other that names it too.
  GoodsPictures cover("0301001", 1);
  cover.open();
  cover.show(1);
  ASSERT_TRUE(cover.choose(appPath() + "Picture/1.jpg"));
  EXPECT_EQ(db().scalar("select FileName from SP_PIC where SPBM='0301001' and XH=1").toString(), "1.jpg");
  cover.remove();
  EXPECT_TRUE(QFile::exists(appPath() + "Picture/1.jpg"));
  EXPECT_FALSE(phone.show(1).isNull());
  // A file that is another goods item's default name ("<goods>-<n>.JPG") stays too.
  QFile::copy(a, appPath() + "Picture/0101001-2.JPG");
  db().exec("insert into SP_PIC(SPBM,XH) values('0101001',2)");
  cover.open();
  cover.show(2);
  ASSERT_TRUE(cover.choose(appPath() + "Picture/0101001-2.JPG"));
  cover.remove();
  EXPECT_TRUE(QFile::exists(appPath() + "Picture/0101001-2.JPG"));
  phone.open();
  EXPECT_TRUE(phone.hasPicture(2));
}

TEST_P(GoodsInfoTest, SnapshotsAreJpegOfQuality75) {
  QImage image(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
  const QByteArray q75 = EncodeJpeg(image);
  const QByteArray q100 = EncodeJpeg(image, 100);
  ASSERT_FALSE(q75.isEmpty());
  EXPECT_TRUE(q75.startsWith("\xFF\xD8"));
  EXPECT_LT(q75.size(), q100.size());
  EXPECT_EQ(EncodeJpeg(image, 75), q75);
  GoodsPictures p("0101001", 0);
  p.open();
  p.show(1);
  ASSERT_TRUE(p.storeJpeg(q75));
  EXPECT_EQ(db().scalar("select PIC from SP_PIC where SPBM='0101001' and XH=1").toByteArray(), q75);
}

TEST_P(GoodsInfoTest, SearchAmongTheLines) {
  db::RowSet lines;
  lines.load(db::Rows({"XH", "SPBM"}, {{1, "A"}, {2, "B"}, {3, "C"}, {4, "A"}, {5, "B"}}));
  LineSearch s(lines);
  using R = LineSearch::Result;
  EXPECT_EQ(s.search("B"), R::Found);
  EXPECT_EQ(lines.currentRow(), 1);
  EXPECT_FALSE(s.armed());
  EXPECT_EQ(s.search("B"), R::Found);
  EXPECT_EQ(lines.currentRow(), 4);
  EXPECT_EQ(s.search("B"), R::EndReached);
  EXPECT_EQ(lines.currentRow(), 4);
  s.arm();
  EXPECT_EQ(s.search("B"), R::Found);
  EXPECT_EQ(lines.currentRow(), 1);
  s.arm();
  EXPECT_EQ(s.search("Z"), R::NotFound);
  EXPECT_EQ(lines.currentRow(), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, GoodsInfoTest, TILL_ENGINES);

}  // namespace
