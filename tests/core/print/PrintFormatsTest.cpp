// Print formats on both engines: the lookup for an operator with custom ("1") or global ("2")
// formats and for the administrator, the global copy taken from GG_PZ.FileData and fetched again
// after a newer upload, names reduced to their file name, file dates, the company-data check, the
// refusal of the print-format key, and printing a document by its format (".frf" refused, a
// receipt format per copy, a report template on a PDF printer).

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/IniFile.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/PrintFormats.h"
#include "core/print/ReceiptFormat.h"
#include "core/print/ReportTemplate.h"
#include "core/print/ReportValues.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace till;
using till::test::AppStateScope;
using till::test::DbTest;

namespace {

const QString kSalesFormat = QStringLiteral("前台销售单");

void putFormatFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(till::test::writeFileMakingFolders(path, bytes)) << path.toStdString();
}

void setFileTime(const QString& path, const QDateTime& t) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

class PrintFormatsTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    root = appPath() + "PrintFormatDJ/";
    custom = root + "自定义打印格式/" + kSalesFormat + "/";
    dflt = root + kSalesFormat + "/";
    global = root + "全局打印格式/";
  }

  void loginAs(const QString& staff, const QString& loginName) {
    app().login.StaffCode = staff;
    app().login.LoginName = loginName;
  }
  void operatorWith(const char* mode) {
    db().exec("update BM_YG set PrintFormatDJ=? where BM='0002'", {QString::fromLatin1(mode)});
    loginAs("0002", "li");
  }
  void upload(const QString& kind, const QByteArray& bytes, const QDateTime& when) {
    db().exec("update GG_PZ set FileData=?,AddDate=? where ShortName=?",
              {bytes.isNull() ? QVariant() : QVariant(bytes), when.isValid() ? QVariant(when) : QVariant(), kind});
  }
  QString find(const QString& kind, bool* preview = nullptr) {
    QString path;
    bool pv = false;
    FindPrintFormat(path, pv, kind);
    if (preview) *preview = pv;
    return path;
  }

  QString root, custom, dflt, global;
};

TEST_P(PrintFormatsTest, CustomFormatsOfAnOperator) {
  operatorWith("1");
  IniFile& ini = *app().PrintFormatIni;
  putFormatFile(appPath() + "evil.xpf", "outside");
  putFormatFile(root + "evil2.xpf", "outside");
  QTemporaryDir elsewhere;
  putFormatFile(elsewhere.filePath("abs.xpf"), "outside");
  struct Case {
    const char* what;
    QString iniFile;  // null: no FileName in the section
    QStringList files;
    QString expected;
  } cases[] = {
      {"a custom file", "my.xpf", {custom + "my.xpf"}, custom + "my.xpf"},
      {"custom before default", "both.xpf", {custom + "both.xpf", dflt + "both.xpf"}, custom + "both.xpf"},
      {"the default folder", "dflt.xpf", {dflt + "dflt.xpf"}, dflt + "dflt.xpf"},
      {"the row's file name: the template that comes with the program", QString(), {}, dflt + "XSD_POS.rtpl"},
      {"a missing file", "gone.xpf", {}, ""},
      {"..\\ reduced to the file name", "..\\..\\..\\evil.xpf", {custom + "evil.xpf"}, custom + "evil.xpf"},
      {"..\\ never leaves the folders", "..\\..\\evil2.xpf", {}, ""},
      {"an absolute path reduced too", elsewhere.filePath("abs.xpf"), {}, ""},
      {"a report of the old engine is found", "old.frf", {custom + "old.frf"}, custom + "old.frf"},
  };
  for (const Case& c : cases) {
    ini.eraseSection("XSD_POS");
    if (!c.iniFile.isNull()) ini.writeString("XSD_POS", "FileName", c.iniFile);
    for (const QString& f : c.files) putFormatFile(f, "format");
    EXPECT_EQ(find("XSD_POS"), c.expected) << c.what;
    EXPECT_EQ(FormDM->SQL_1.rows().text(0, "FullName"), kSalesFormat) << c.what;  // the row stays open
  }
  EXPECT_EQ(till::test::readFileBytes(appPath() + "evil.xpf"), "outside");
}

TEST_P(PrintFormatsTest, PreviewRowsAndCopiesOfACustomFormat) {
  operatorWith("1");
  db().exec("update GG_PZ set Preview=1,AllRows=5,AllCopies=2 where ShortName in ('XSD_POS','CZD')");
  IniFile& ini = *app().PrintFormatIni;
  bool preview = false;
  EXPECT_FALSE(find("XSD_POS", &preview).isEmpty());
  EXPECT_TRUE(preview);  // the row's
  EXPECT_EQ(PrintFormatRows(), 5);
  EXPECT_EQ(PrintFormatCopies(), 2);

  ini.writeString("XSD_POS", "Preview", "0");
  ini.writeString("XSD_POS", "AllRows", "12");
  ini.writeString("XSD_POS", "AllCopies", "3");
  find("XSD_POS", &preview);
  EXPECT_FALSE(preview);
  EXPECT_EQ(PrintFormatRows(), 12);
  EXPECT_EQ(PrintFormatCopies(), 3);
  EXPECT_EQ(db().scalar("select AllRows from GG_PZ where ShortName='XSD_POS'").toInt(), 5);  // not saved

  // A kind without lines per page keeps the row's values; 0 means 7 lines and 1 copy.
  ini.writeString("CZD", "AllRows", "12");
  ini.writeString("CZD", "FileName", "card.xpf");
  putFormatFile(root + "自定义打印格式/储值卡充值单/card.xpf", "x");
  EXPECT_FALSE(find("CZD").isEmpty());
  EXPECT_EQ(PrintFormatRows(), 5);
  db().exec("update GG_PZ set AllRows=0,AllCopies=0 where ShortName='CZD'");
  find("CZD");
  EXPECT_EQ(PrintFormatRows(), 7);
  EXPECT_EQ(PrintFormatCopies(), 1);

  DocumentPrintFormat f;
  EXPECT_TRUE(f.load("XSD_POS"));
  EXPECT_EQ(f.rowsPerPage, 12);
  EXPECT_EQ(f.copies, 3);
  EXPECT_FALSE(f.load("NOKIND"));  // no row, no format
  EXPECT_EQ(f.rowsPerPage, 7);
}

TEST_P(PrintFormatsTest, GlobalFormatsAreCopiedFromTheDatabase) {
  struct Case {
    const char* who;
    const char* staff;
    const char* login;
  } cases[] = {{"an operator with global formats", "0001", "zhang"}, {"the administrator", "0002", "admin"}};
  for (const Case& c : cases) {
    QDir(global).removeRecursively();
    db().exec("update BM_YG set PrintFormatDJ='2' where BM='0001'");
    db().exec("update BM_YG set PrintFormatDJ='1' where BM='0002'");  // the administrator ignores it
    db().exec("update GG_PZ set Attribute='A',FileName='C:\\formats\\sales.XPF',Preview=1 where ShortName='XSD_POS'");
    upload("XSD_POS", QByteArray(), QDateTime());
    loginAs(c.staff, c.login);
    app().PrintFormatIni->writeString("XSD_POS", "FileName", "my.xpf");  // not asked for global formats
    putFormatFile(custom + "my.xpf", "mine");

    EXPECT_EQ(find("XSD_POS"), "") << c.who << ": nothing uploaded";
    const QString copy = global + kSalesFormat + "打印格式A.XPF";
    const QDateTime uploaded(QDate(2024, 3, 12), QTime(10, 20, 31));
    upload("XSD_POS", "upload 1", uploaded);
    bool preview = false;
    EXPECT_EQ(find("XSD_POS", &preview), copy) << c.who;
    EXPECT_TRUE(preview) << c.who;
    EXPECT_EQ(till::test::readFileBytes(copy), "upload 1") << c.who;
    EXPECT_EQ(GetFileDate(copy, 1), QDateTime(QDate(2024, 3, 12), QTime(10, 20, 30))) << c.who;  // stamped

    // Not older than the upload: kept as it is.
    putFormatFile(copy, "edited here");
    setFileTime(copy, uploaded);
    EXPECT_EQ(find("XSD_POS"), copy) << c.who;
    EXPECT_EQ(till::test::readFileBytes(copy), "edited here") << c.who;

    // A newer upload is fetched again at the next print.
    upload("XSD_POS", "upload 2", uploaded.addSecs(3600));
    EXPECT_EQ(find("XSD_POS"), copy) << c.who;
    EXPECT_EQ(till::test::readFileBytes(copy), "upload 2") << c.who;

    // A newer row without bytes: the stale copy goes, nothing prints.
    upload("XSD_POS", QByteArray(), uploaded.addSecs(7200));
    EXPECT_EQ(find("XSD_POS"), "") << c.who;
    EXPECT_FALSE(QFileInfo::exists(copy)) << c.who;
    EXPECT_EQ(QDir(global).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.who;  // no temporary files left
  }
}

TEST_P(PrintFormatsTest, GlobalNamesFromTheDatabaseStayInTheirFolder) {
  loginAs("0002", "admin");
  db().exec("update GG_PZ set FullName=?,Attribute=?,FileName=? where ShortName='XSD_POS'",
            {QString("..\\..\\evil"), QString("/x/"), QString("../../a.frf")});
  upload("XSD_POS", "bytes", QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
  const QString path = find("XSD_POS");
  EXPECT_EQ(QFileInfo(path).absolutePath() + "/", global);
  EXPECT_EQ(QFileInfo(path).fileName(), ".frf") << path.toStdString();  // "/x/" + ".frf" reduced
  EXPECT_EQ(GlobalFormatFileName("销售单", "B", "d:\\f\\x.rtpl"), "销售单打印格式B.rtpl");
  EXPECT_EQ(GlobalFormatFileName("销售单", "", "noext"), "销售单打印格式");
  EXPECT_EQ(GlobalFormatFileName("", "", "x.rtpl"), "");
  EXPECT_EQ(CustomFormatFolder(".."), "");
  EXPECT_EQ(DefaultFormatFolder("a/../b"), root + "b/");
}

TEST_P(PrintFormatsTest, OtherModesKeepTheCallersPathWhenItExists) {
  db().exec("update BM_YG set PrintFormatDJ='' where BM='0001'");
  loginAs("0001", "zhang");
  const QString mine = appPath() + "given.xpf";
  putFormatFile(mine, "x");
  QString path = mine;
  bool preview = false;
  EXPECT_TRUE(FindPrintFormat(path, preview, "XSD_POS"));
  EXPECT_EQ(path, mine);
  path = appPath() + "missing.xpf";
  EXPECT_FALSE(FindPrintFormat(path, preview, "XSD_POS"));
  EXPECT_EQ(path, "");
}

TEST_P(PrintFormatsTest, ThePrintFormatKeyRefusesOperatorsWithGlobalFormats) {
  db().exec("update BM_YG set PrintFormatDJ='2' where BM='0001'");
  loginAs("0001", "zhang");
  EXPECT_FALSE(SetupPrintFormat("DJ", "XSD_POS"));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text,
            "您在[基础资料->员工资料->单据打印格式]中设置的是使用[全局打印格式]。\r\r您无权进行[打印格式设置(即自定义格式)]操作！");
  EXPECT_EQ(msgs.shown[0].title, "提示");

  // The administrator is never refused: the chooser opens.
  msgs.clear();
  loginAs("0001", "admin");
  QString caption;
  QTimer::singleShot(0, [&caption] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      caption = w->windowTitle();
      w->close();
    }
  });
  EXPECT_TRUE(SetupPrintFormat("DJ", "XSD_POS"));
  EXPECT_EQ(caption, "<<前台销售单>>打印格式设置 ( 全局打印格式 )");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_FALSE(SetupPrintFormat("BB", "XS201"));
}

TEST_P(PrintFormatsTest, PrintingADocumentByItsFormat) {
  ReceiptLines lines;
  lines.rows.push_back({{"SPBM", "0201001"}, {"JE", 12.5}});
  DocumentReportData data({{"ID", "2403120001"}, {"ZHJ", 12.5}}, lines, "销售出库单", 12.5);
  DocumentPrintFormat format;
  EXPECT_FALSE(PrintDocument(format, data));  // no format: nothing printed, and the kind named
  EXPECT_EQ(msgs.texts(), QStringList{"没有找到[]的打印格式，不能打印！\r\r请在[打印格式设置]中选择打印格式文件。"});

  // The engines of ".frf" and ".rmf" do not exist here.
  for (const char* name : {"old.frf", "old.RMF"}) {
    msgs.clear();
    format.path = appPath() + name;
    putFormatFile(format.path, "binary");
    EXPECT_FALSE(PrintDocument(format, data)) << name;
    ASSERT_EQ(msgs.shown.size(), 1u) << name;
    EXPECT_TRUE(msgs.shown[0].text.startsWith("打印格式文件(" + format.path + ")是")) << msgs.lastText().toStdString();
    EXPECT_TRUE(msgs.shown[0].text.contains("本系统不能使用")) << name;
  }

  // A receipt format prints once per copy.
  msgs.clear();
  const QString device = appPath() + "lp0";
  putFormatFile(device, {});
  app().DefaultIni->writeString("Devices", "LPT1", device);
  format.path = appPath() + "ticket.xpf";
  putFormatFile(format.path, "[Public]\r\nXPPort=LPT1\r\n[Title]\r\nCount=1\r\nT0=[id]\r\n");
  format.copies = 2;
  EXPECT_TRUE(PrintDocument(format, data)) << msgs.lastText().toStdString();
  EXPECT_EQ(till::test::readFileBytes(device).count("2403120001"), 2);

  // A receipt format larger than any is not read.
  msgs.clear();
  putFormatFile(device, {});
  format.path = appPath() + "huge.xpf";
  putFormatFile(format.path, "[Title]\r\nCount=1\r\nT0=" + QByteArray(kMaxReceiptFormatBytes, 'x') + "\r\n");
  EXPECT_FALSE(PrintDocument(format, data));
  EXPECT_EQ(msgs.texts(), QStringList{"打印失败！原因：小票打印格式文件太大(最多256KB)"});
  EXPECT_EQ(till::test::readFileBytes(device), QByteArray());
  msgs.clear();

  // A report template goes to the printer with its copies.
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("ticket.pdf"));
  format.path = InstallDefaultFormat("XSD_POS", kSalesFormat);
  ASSERT_EQ(format.path, dflt + "XSD_POS.rtpl");
  format.copies = 3;
  EXPECT_TRUE(PrintDocument(format, data, nullptr, &printer)) << msgs.lastText().toStdString();
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  EXPECT_EQ(QString::fromLatin1(till::test::readFileBytes(dir.filePath("ticket.pdf"))).count(page), 3);
  EXPECT_EQ(printer.copyCount(), 3);

  // A template that cannot be read.
  msgs.clear();
  format.path = appPath() + "broken.rtpl";
  putFormatFile(format.path, "{broken");
  EXPECT_FALSE(PrintDocument(format, data));
  EXPECT_TRUE(msgs.lastText().startsWith("打印失败！原因：报表格式文件(" + format.path + ")不能读取：")) << msgs.lastText().toStdString();
}

// Every printable kind prints for the demo's three roles out of the box: the cashier and the
// administrator on the global formats the account set carries, the manager on the formats of
// this computer (the row's file name, taken from the program's folder).
TEST_P(PrintFormatsTest, EveryKindHasATemplateThatPrintsForEveryDemoRole) {
  const char* const kinds[] = {"XSD_POS", "XTD_POS", "CZD", "DFD", "CLD", "BHD", "JBD", "HYK"};
  struct Role {
    const char* staff;
    const char* login;
    const char* mode;
  } roles[] = {{"0001", "zhang", "2"}, {"0002", "li", "1"}, {"", "admin", "2"}};
  QTemporaryDir dir;
  int n = 0;
  for (const Role& role : roles) {
    loginAs(role.staff, role.login);
    EXPECT_EQ(PrintFormatMode(), role.mode) << role.login;
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(role.login) + " " + kind);
      DocumentPrintFormat format;
      ASSERT_TRUE(format.load(kind));
      EXPECT_EQ(printFormatType(format.path), PrintFormatType::Report);
      ASSERT_TRUE(report::ReportTemplate::load(format.path)) << format.path.toStdString();
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(++n));
      printer.setOutputFileName(pdf);
      DocumentReportData data(ReceiptRecord(), {}, QStringLiteral("单据"), 0);
      EXPECT_TRUE(PrintDocument(format, data, nullptr, &printer)) << msgs.lastText().toStdString();
      static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
      EXPECT_GE(QString::fromLatin1(till::test::readFileBytes(pdf)).count(page), 1);
    }
  }
  // The narrow slip and the text receipt lie beside the tickets' default template.
  for (const char* file : {"XSD_POS_58.rtpl", "XSD_POS.xpf"}) EXPECT_TRUE(QFile::exists(dflt + file)) << file;
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
}

TEST_P(PrintFormatsTest, APrintWithoutAFormatSaysWhichKindHasNone) {
  db().exec("update GG_PZ set FileName='',FileData=NULL where ShortName='CZD'");
  loginAs("0001", "zhang");
  DocumentPrintFormat format;
  EXPECT_FALSE(format.load("CZD"));
  DocumentReportData data(ReceiptRecord(), {}, QStringLiteral("充值单"), 0);
  EXPECT_FALSE(PrintDocument(format, data));
  EXPECT_EQ(msgs.lastText(), "没有找到[储值卡充值单]的打印格式，不能打印！\r\r请在[打印格式设置]中选择打印格式文件。");
}

// The account sets made before the formats came with the program get them from the upgrade; a
// format the administrator uploaded stays.
TEST_P(PrintFormatsTest, ShippedFormatsFillOnlyTheKindsWithoutOne) {
  db().exec("delete from GG_PZ where ShortName='HYK'");
  db().exec("update GG_PZ set FileName='',FileData=NULL where ShortName='CZD'");
  upload("XSD_POS", "mine", QDateTime::currentDateTime());
  EXPECT_EQ(StoreShippedPrintFormats(db()), 2);
  EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='XSD_POS'").toByteArray(), "mine");
  EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName='HYK'").toString(), "HYK.rtpl");
  EXPECT_EQ(db().scalar("select FullName from GG_PZ where ShortName='HYK'").toString(), "会员卡");
  EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName='CZD'").toString(), "CZD.rtpl");
  QFile shipped(":/PrintFormatDJ/CZD.rtpl");
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='CZD'").toByteArray(), shipped.readAll());
  EXPECT_EQ(StoreShippedPrintFormats(db()), 0);  // nothing left to fill
}

// An account set upgraded from a version whose top-up format was a sheet: the global format and
// the kind's folder still hold that shipped sheet, so the roll slip takes their place (the sheet
// lies beside it); a format the shop changed or uploaded stays.
TEST_P(PrintFormatsTest, FormatsAnEarlierVersionShippedGiveWayToTheSlips) {
  const auto resource = [](const QString& name) {
    QFile f(":/PrintFormatDJ/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
  };
  const QByteArray oldSheet = resource("CZD_sheet.rtpl");  // what CZD.rtpl was
  const QByteArray slip = resource("CZD.rtpl");
  ASSERT_NE(oldSheet, slip);
  upload("CZD", oldSheet, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
  upload("DFD", "the shop's own", QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
  const QString topUps = root + "储值卡充值单/", redemptions = root + "积分兑换单/";
  putFormatFile(topUps + "CZD.rtpl", oldSheet);
  putFormatFile(redemptions + "DFD.rtpl", resource("DFD_sheet.rtpl") + " ");  // changed by the shop

  EXPECT_EQ(StoreShippedPrintFormats(db()), 1);
  EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='CZD'").toByteArray(), slip);
  EXPECT_GT(db().scalar("select AddDate from GG_PZ where ShortName='CZD'").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
  EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName='DFD'").toByteArray(), "the shop's own");

  EXPECT_EQ(InstallDefaultFormat("CZD", "储值卡充值单"), topUps + "CZD.rtpl");
  EXPECT_EQ(till::test::readFileBytes(topUps + "CZD.rtpl"), slip);
  EXPECT_EQ(till::test::readFileBytes(topUps + "CZD_sheet.rtpl"), oldSheet);
  EXPECT_EQ(till::test::readFileBytes(topUps + "CZD_58.rtpl"), resource("CZD_58.rtpl"));
  InstallDefaultFormat("DFD", "积分兑换单");
  EXPECT_EQ(till::test::readFileBytes(redemptions + "DFD.rtpl"), resource("DFD_sheet.rtpl") + " ");

  // The cashier's till fetches the new global format at its next print.
  loginAs("0001", "zhang");
  DocumentPrintFormat format;
  ASSERT_TRUE(format.load("CZD"));
  EXPECT_EQ(till::test::readFileBytes(format.path), slip);
  EXPECT_TRUE(report::ReportTemplate::load(format.path)->page.roll());
}

// The administrator chose the sheet or the card of a kind as its global format: its bytes are
// those the default of an earlier version had, but its name is the sheet's, so every upgrade
// leaves it. Only a format under the default's name with an earlier default's bytes gives way; a
// chosen sheet whose bytes were never stored gets the sheet's bytes, not the slip.
TEST_P(PrintFormatsTest, AChosenSheetOrCardStaysWhateverItsBytes) {
  const auto resource = [](const QString& name) {
    QFile f(":/PrintFormatDJ/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
  };
  const auto choose = [this](const char* kind, const QString& file, const QByteArray& bytes) {
    db().exec("update GG_PZ set FileName=?,FileData=?,AddDate=? where ShortName=?",
              {file, bytes.isNull() ? QVariant() : QVariant(bytes), QDateTime(QDate(2024, 3, 1), QTime(8, 0)),
               QString::fromLatin1(kind)});
  };
  const struct {
    const char* kind;
    QString file;        // FileName as the administrator left it
    QByteArray bytes;    // FileData (null: none stored)
    QString fileAfter;
    QByteArray bytesAfter;
  } cases[] = {
      {"BHD", "BHD_sheet.rtpl", resource("BHD_sheet.rtpl"), "BHD_sheet.rtpl", resource("BHD_sheet.rtpl")},
      {"HYK", "HYK_card.rtpl", resource("HYK_card.rtpl"), "HYK_card.rtpl", resource("HYK_card.rtpl")},
      {"CLD", "cld_SHEET.rtpl", resource("CLD_sheet.rtpl"), "cld_SHEET.rtpl", resource("CLD_sheet.rtpl")},
      {"DFD", "DFD_sheet.rtpl", QByteArray(), "DFD_sheet.rtpl", resource("DFD_sheet.rtpl")},
      {"CZD", "CZD.rtpl", resource("CZD_sheet.rtpl"), "CZD.rtpl", resource("CZD.rtpl")},  // an earlier default
      {"JBD", "JBD.rtpl", resource("JBD_58.rtpl"), "JBD.rtpl", resource("JBD_58.rtpl")},  // the shop's own
  };
  for (const auto& c : cases) choose(c.kind, c.file, c.bytes);
  for (int run = 0; run < 2; ++run) {
    StoreShippedPrintFormats(db());
    for (const auto& c : cases) {
      EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName=?", {c.kind}).toString(), c.fileAfter) << c.kind;
      EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName=?", {c.kind}).toByteArray(), c.bytesAfter)
          << c.kind << " run " << run;
    }
  }
  // The kind's folder keeps the sheet the program put there beside the new slip.
  const QString sheets = root + "补货单/";
  putFormatFile(sheets + "BHD_sheet.rtpl", resource("BHD_sheet.rtpl"));
  putFormatFile(sheets + "BHD.rtpl", resource("BHD_sheet.rtpl"));  // the earlier default
  InstallDefaultFormat("BHD", "补货单");
  EXPECT_EQ(till::test::readFileBytes(sheets + "BHD.rtpl"), resource("BHD.rtpl"));
  EXPECT_EQ(till::test::readFileBytes(sheets + "BHD_sheet.rtpl"), resource("BHD_sheet.rtpl"));
}

// A shop on 58 mm paper or on a text printer upgrades: the global format still holds the narrow
// slip or the text receipt an earlier version shipped, so today's file of the same name takes its
// place, on the same paper and of the same kind, and every till prints it at its next print. Only
// a name the kind no longer ships falls back to the kind's default.
TEST_P(PrintFormatsTest, AnEarlierShippedFormatGivesWayToTodaysFileOfItsName) {
  const auto resource = [](const QString& name) {
    QFile f(":/PrintFormatDJ/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
  };
  struct Case {
    const char* kind;
    const char* chosen;   // FileName as the administrator left it
    const char* earlier;  // the bytes an earlier version shipped under that name
    const char* after;    // FileName after the upgrade, with today's bytes of that file
    double rollWidth;     // the slip's paper; 0 for a text receipt
  };
  const std::vector<std::vector<Case>> upgrades = {
      {{"XSD_POS", "XSD_POS_58.rtpl", "XSD_POS_58.rtpl", "XSD_POS_58.rtpl", 58},
       {"XTD_POS", "xtd_pos.XPF", "XTD_POS.xpf", "XTD_POS.xpf", 0},
       {"BHD", "XSD_POS.xpf", "XSD_POS.xpf", "BHD.rtpl", 80}},  // no such file of the kind's
      {{"XSD_POS", "XSD_POS.xpf", "XSD_POS.xpf", "XSD_POS.xpf", 0},
       {"XTD_POS", "XTD_POS_58.rtpl", "XTD_POS_58.rtpl", "XTD_POS_58.rtpl", 58}},
  };
  const QDateTime uploaded(QDate(2024, 3, 1), QTime(8, 0));
  for (const std::vector<Case>& cases : upgrades) {
    for (const Case& c : cases) {
      const QByteArray earlier = till::test::readFileBytes(QStringLiteral(TILL_FIXTURES_DIR "/earlier-formats/") + c.earlier);
      ASSERT_FALSE(earlier.isEmpty()) << c.earlier;
      ASSERT_NE(earlier, resource(c.earlier)) << c.earlier;
      db().exec("update GG_PZ set FileName=?,FileData=?,AddDate=? where ShortName=?",
                {QString::fromLatin1(c.chosen), earlier, uploaded, QString::fromLatin1(c.kind)});
    }
    EXPECT_EQ(StoreShippedPrintFormats(db()), int(cases.size()));
    EXPECT_EQ(StoreShippedPrintFormats(db()), 0);  // today's files stay
    loginAs("0001", "zhang");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.chosen);
      EXPECT_EQ(db().scalar("select FileName from GG_PZ where ShortName=?", {c.kind}).toString(), c.after);
      EXPECT_EQ(db().scalar("select FileData from GG_PZ where ShortName=?", {c.kind}).toByteArray(), resource(c.after));
      EXPECT_GT(db().scalar("select AddDate from GG_PZ where ShortName=?", {c.kind}).toDateTime(), uploaded);
      // The cashier's till fetches it and prints on the same paper as before the upgrade.
      DocumentPrintFormat format;
      ASSERT_TRUE(format.load(c.kind));
      EXPECT_EQ(till::test::readFileBytes(format.path), resource(c.after));
      if (c.rollWidth == 0) {
        EXPECT_EQ(printFormatType(format.path), PrintFormatType::Receipt);
        continue;
      }
      const auto tpl = report::ReportTemplate::load(format.path);
      ASSERT_TRUE(tpl);
      EXPECT_TRUE(tpl->page.roll());
      EXPECT_DOUBLE_EQ(tpl->page.width, c.rollWidth);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintFormatsTest, TILL_ENGINES);

TEST(GetFileDate, TwoSecondStepsAndMissingFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.rtpl");
  putFormatFile(path, "x");
  setFileTime(path, QDateTime(QDate(2024, 3, 12), QTime(10, 20, 31, 700)));
  EXPECT_EQ(GetFileDate(path, 1), QDateTime(QDate(2024, 3, 12), QTime(10, 20, 30)));
  EXPECT_TRUE(GetFileDate(path, 0).isValid());
  EXPECT_TRUE(GetFileDate(path, 2).isValid());
  EXPECT_EQ(GetFileDate(path, 0).time().second() % 2, 0);
  EXPECT_FALSE(GetFileDate(dir.filePath("none"), 1).isValid());
}

TEST(CheckCompanyInfo, NeedsFullNameAddressAndPhone) {
  AppStateScope scope;
  ui::ScopedRecordingMessages msgs;
  struct Case {
    const char* full;
    const char* address;
    const char* phone;
    bool stops;
  } cases[] = {
      {"演示通讯器材有限公司", "人民路88号", "0571-88886666", false},
      {"", "人民路88号", "0571-88886666", true},
      {"演示通讯器材有限公司", "", "0571-88886666", true},
      {"演示通讯器材有限公司", "人民路88号", "", true},
  };
  for (const Case& c : cases) {
    msgs.clear();
    app().login.CompanyFullName = c.full;
    app().login.CompanyAddress = c.address;
    app().login.CompanyPhone = c.phone;
    app().login.CompanyShortName.clear();  // the short name is not checked
    EXPECT_EQ(CheckCompanyInfo(), c.stops) << c.full << c.address << c.phone;
    ASSERT_EQ(msgs.shown.size(), c.stops ? 1u : 0u);
    if (c.stops) {
      EXPECT_EQ(msgs.shown[0].text, "请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！");
      EXPECT_EQ(msgs.shown[0].title, "提示：");
      EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
    }
  }
}

TEST(PrintFormatKinds, LinesPerPageAndCopies) {
  for (const char* k : {"XSD_POS", "XTD_POS", "XSD", "XTD", "DHD", "RKD", "THD", "DBD"}) EXPECT_TRUE(KindHasLinesPerPage(k)) << k;
  for (const char* k : {"JBD", "CZD", "DFD", "CLD", "BHD", "HYK", "SD", "XSD_PO", ""}) EXPECT_FALSE(KindHasLinesPerPage(k)) << k;
  for (const char* k : {"XSD", "XSD_POS"}) EXPECT_TRUE(KindHasCopies(k)) << k;
  for (const char* k : {"XTD_POS", "JBD", "SD"}) EXPECT_FALSE(KindHasCopies(k)) << k;
  EXPECT_EQ(printFormatType("a.rtpl"), PrintFormatType::Report);
  EXPECT_EQ(printFormatType("a.RTPL"), PrintFormatType::Report);
  EXPECT_EQ(printFormatType("a.xpf"), PrintFormatType::Receipt);
  EXPECT_EQ(printFormatType("noext"), PrintFormatType::Receipt);
  EXPECT_EQ(printFormatType("C:\\a\\b.FRF"), PrintFormatType::Unsupported);
  EXPECT_EQ(printFormatType("b.rmf"), PrintFormatType::Unsupported);
}

}  // namespace
