// Text receipts: padding, placeholders, the exact byte stream of a receipt built from a format
// file, printing on a port file and on a fake print system, and the codes that read the account
// set (on both engines).

#include "core/AppState.h"
#include "core/IniFile.h"
#include "core/print/ReceiptFormat.h"
#include "core/print/TextReceipt.h"
#include "core/text/Gbk.h"
#include "tests/support/FakePrograms.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace till;
using till::test::AppStateScope;
using till::test::DbTest;
using till::test::FakePrograms;

namespace {

QByteArray g(const QString& s) { return toGbk(s); }

void writeReceiptBytes(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(till::test::writeFileBytes(path, bytes)) << path.toStdString();
}

QByteArray readReceiptBytes(const QString& path) { return till::test::readFileBytes(path); }

TEST(PadText, CountsBytes) {
  const QByteArray five = g("星辰手机壳");     // ten bytes
  const QByteArray six = g("星辰手机壳套");    // twelve bytes
  struct Case { QByteArray text; int width; const char* align; QByteArray result; } cases[] = {
      {"abc", 0, "L", "abc"},
      {"abc", 5, "L", "abc  "},
      {"abc", 5, "R", "  abc"},
      {"abcdef", 3, "L", "abc"},
      {"abcdef", 3, "R", "def"},     // right alignment keeps the last bytes
      {"abc", 5, "X", "  abc"},      // any alignment but "L" is right
      {"", 4, "L", "    "},
      {five, 10, "L", five},
      {six, 10, "L", six.left(10)},
      {six, 11, "L", six.left(11)},  // a cut may split a character
  };
  for (const Case& c : cases) EXPECT_EQ(PadText(c.text, c.width, c.align), c.result) << c.text.toHex().data();
  EXPECT_EQ(g("手机"), QByteArray::fromHex("cad6bbfa"));
}

class FillTest : public testing::Test {
 protected:
  void SetUp() override {
    app().settings.PriceDecimals = 2;
    app().settings.QuantityDecimals = 0;
    app().login.StaffCode = "0007";
    app().login.StaffName = "王收银";
    app().HostName = "TILL-01";
  }
  QByteArray fill(const QString& templ) { return FillReceiptLine(header, line, templ); }

  AppStateScope scope_;
  ui::ScopedRecordingMessages scope_msgs;
  ReceiptRecord header{{"ID", "XSD2403120001"}, {"RQ", QDateTime(QDate(2024, 3, 12), QTime(0, 0))},
                       {"ZZK", 1.5}, {"TJE", 2}, {"ZHJ", 2448}, {"ZL", 0}, {"DWMC", "陈会员"}};
  ReceiptRecord line{{"SPMC", "星辰手机壳"}, {"DJ", 12.5}, {"JE", 0}, {"SL", 2}, {"ZK", 85.5}, {"sptm", "690"}};
};

TEST_F(FillTest, Placeholders) {
  struct Case { const char* templ; QByteArray result; } cases[] = {
      {"[spmc,10]", g("星辰手机壳")},
      {"[dj,8]", "   12.50"},
      {"[DJ,8]", "   12.50"},            // codes are looked up in lower case
      {"[ dj , 8 ]", "   12.50"},
      {"[dj]", "12.50"},
      {"[je,8]", "        "},            // 0 is an empty text, filled with blanks
      {"[je]", ""},
      {"[zl,6]|", "      |"},
      {"[abc,5]", "abc"},                // unknown: the code itself, without the width
      {"[]", ""},
      {"[dj,x]", "12.50"},               // a width that is no whole number: no width
      {"[dj,-3]", "12.50"},
      {"[sl,3]x[zk]", "  2x85.50"},
      {"[zk_add_tj]", "3.50"},
      {"[sptm]/[SPTM,5]", "690/690  "},  // record fields ignore case
      {"[dwmc,4]", g("陈会")},
      {"[nosuchfield]", "nosuchfield"},
      {"[bmmc]|[ppmc]", "|"},            // fields the record does not hold are empty
      {"[id] [rq]", "XSD2403120001 2024-03-12"},
      {"[czybm]-[czymc]@[jqh]", g("0007-王收银@TILL-01")},
      {"a[dj", "a[dj"},                  // no end separator: left as it is
      {"[[dj]]", "[dj]"},                // the code is "[dj": unknown, printed as itself, then "]"
      {"价格:[dj,6]元", g("价格: 12.50元")},
      {"[zhj,6]|[dj,4]|", "2448.00|12.50|"},  // a figure longer than its width prints whole
  };
  for (const Case& c : cases) EXPECT_EQ(fill(c.templ), c.result) << c.templ;

  line.set("SPMC", "星辰手机壳套");  // six characters: the first ten bytes
  EXPECT_EQ(fill("[spmc,10]"), g("星辰手机壳套").left(10));
  line.set("SPMC", "壳[红]");        // brackets in a value start no placeholder
  EXPECT_EQ(fill("[spmc]-[dj]"), g("壳[红]-12.50"));
  header.set("RQ", QDateTime(QDate(2024, 3, 12), QTime(9, 30, 5)));
  EXPECT_EQ(fill("[rq]"), "2024-03-12 09:30:05");
  header.set("RQ", "2024-03-12 18:00:00");  // as SQLite keeps it
  EXPECT_EQ(fill("[rq]"), "2024-03-12 18:00:00");

  const QString now = QString::fromLatin1(fill("[now]"));
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(now).hasMatch()) << now.toStdString();
}

TEST_F(FillTest, CustomSeparators) {
  app().settings.SeparatorL = "{";
  app().settings.SeparatorR = "}";
  EXPECT_EQ(fill("{spmc}{dj,8}|{ sl ,2}"), g("星辰手机壳   12.50| 2"));
  EXPECT_EQ(fill("[dj] {dj}"), "[dj] 12.50");
  app().settings.SeparatorL = "<<";  // longer separators work alike
  app().settings.SeparatorR = ">>";
  EXPECT_EQ(fill("<<dj,6>>>"), " 12.50>");
}

// A small format file as the shop's Windows program writes it: GBK, CR LF, a line with blanks
// kept between quotes.
QByteArray formatFile() {
  return g("[Public]\r\nXPPort=LPT1\r\nKH_BT=0\r\nKH_BW=0\r\nQZ_Auto=0\r\n"
           "[Title]\r\nCount=3\r\nT0=\"   星辰手机店\"\r\nT1=单号:{id} 日期:{rq}\r\nT2=商品          数量      金额\r\n"
           "[Data]\r\nCount=2\r\nD0={spmc,14}{sl,4}{je,10}\r\nD1=\"  {spbm} [备注] {zk,6}\"\r\n"
           "[Footer]\r\nCount=2\r\nF0=合计:{zhj,10} 找零:{zl}\r\nF1={abc,5}|{jqh}|{czybm}\r\n");
}

class ReceiptTest : public FillTest {
 protected:
  void SetUp() override {
    FillTest::SetUp();
    app().settings.SeparatorL = "{";
    app().settings.SeparatorR = "}";
    path = dir.path() + "/销售小票.xpf";
    writeReceiptBytes(path, formatFile());
    header = {{"ID", "XSD2403120001"}, {"RQ", QDateTime(QDate(2024, 3, 12), QTime(9, 30, 5))}, {"ZHJ", 2448}, {"ZL", 0}};
    lines.rows = {
        {{"SPBM", "0101001"}, {"SPMC", "星辰X1手机"}, {"SL", 1}, {"JE", 2399}, {"ZK", 100}},
        {{"SPBM", "0201001"}, {"SPMC", "快充数据线[1米]"}, {"SL", 2}, {"JE", 49}, {"ZK", 85.5}},
    };
  }

  QByteArray expected(const QByteArray& start = "\r\n", const QByteArray& end = "\r\n", bool cut = false) const {
    return "\x1C\x26" + start +
           g("   星辰手机店\r\n单号:XSD2403120001 日期:2024-03-12 09:30:05\r\n商品          数量      金额\r\n"
             "星辰X1手机       1   2399.00\r\n  0101001 [备注] 100.00\r\n"
             "快充数据线[1米   2     49.00\r\n  0201001 [备注]  85.50\r\n"
             "合计:   2448.00 找零:\r\nabc|TILL-01|0007\r\n") +
           end + (cut ? "\x1B\x69" : "") + "\x1C\x2E";
  }

  QTemporaryDir dir;
  QString path;
  ReceiptLines lines;
};

TEST_F(ReceiptTest, TheExactBytes) {
  IniFile file(path);
  const ReceiptFormat format = ReceiptFormat::read(file);
  EXPECT_EQ(format.Title.value(0), "   星辰手机店");
  EXPECT_EQ(BuildTextReceipt(header, lines, format), expected());

  ReceiptFormat more = format;  // blank lines before and after, and the cut
  more.KH_BT = "2";
  more.KH_BW = "1";
  more.QZ_Auto = true;
  EXPECT_EQ(BuildTextReceipt(header, lines, more), expected("\r\n\r\n\r\n", "\r\n\r\n", true));

  more.KH_BT = "x";  // no number: as 0
  more.KH_BW = "";
  more.QZ_Auto = false;
  EXPECT_EQ(BuildTextReceipt(header, lines, more), expected());
}

// Counts of documents are whole numbers, amounts of money carry their two decimals.
TEST_F(ReceiptTest, HandoverCountsAreWholeNumbers) {
  ReceiptFormat f;
  f.Title = {"{kdsl,4}|{tdsl}|{czsl}|{bbsk}"};
  const ReceiptRecord handover{{"SL1", 16}, {"SL2", 2}, {"SL3", QVariant()}, {"XJ1", 12999}};
  ReceiptLines none;
  EXPECT_EQ(BuildTextReceipt(handover, none, f), "\x1C\x26\r\n  16|2||12999.00\r\n\r\n\x1C\x2E");
}

// What a receipt printer cannot take is refused with the reason before the bytes are built: a
// format file of 100 MB of blank lines, a 60 MB receipt or a number that overflows never come
// to be, and nothing reaches the printer.
TEST_F(ReceiptTest, HostileNumbersAreRefusedBeforeAnythingIsBuilt) {
  const QString device = dir.path() + "/lp0";
  app().DefaultIni->writeString("Devices", "LPT1", device);
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    QString value;
    QString reason;
  } cases[] = {
      {"blank lines before", "Public", "KH_BT", "50000000", "表头空行超出范围(0～100)：50000000"},
      {"blank lines after", "Public", "KH_BW", "2147483647", "表尾空行超出范围(0～100)：2147483647"},
      {"beyond any integer", "Public", "KH_BW", "99999999999999999999999", "表尾空行超出范围(0～100)：99999999999999999999999"},
      {"data lines", "Data", "Count", "30000000", "表体区行数超出范围(最多200行)：30000000"},
      {"head lines beyond any integer", "Title", "Count", "99999999999999999999", "表头区行数超出范围(最多200行)：99999999999999999999"},
      {"foot lines", "Footer", "Count", "201", "表尾区行数超出范围(最多200行)：201"},
      {"a width", "Data", "D0", "{spmc,2000000000}", "打印宽度超出范围(最多200个字符)：{spmc,2000000000}"},
      {"a width beyond any integer", "Data", "D1", "{je,99999999999}", "打印宽度超出范围(最多200个字符)：{je,99999999999}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeReceiptBytes(path, formatFile());
    writeReceiptBytes(device, {});
    scope_msgs.clear();
    IniFile file(path);
    file.writeString("Public", "XPPort", "LPT1");
    file.writeString(c.section, c.key, c.value);
    EXPECT_FALSE(PrintTextReceipt(header, lines, file));
    ASSERT_EQ(scope_msgs.shown.size(), 1u);
    EXPECT_EQ(scope_msgs.shown[0].text, "打印失败！原因：" + c.reason);
    EXPECT_EQ(readReceiptBytes(device), QByteArray());
  }

  // A count below 0 feeds what 0 does (one line break) and the receipt prints, as such files
  // always did; a minus beyond any integer too.
  for (const char* below : {"-1", "-5", "-99999999999999999999"}) {
    SCOPED_TRACE(below);
    writeReceiptBytes(path, formatFile());
    writeReceiptBytes(device, {});
    scope_msgs.clear();
    IniFile file(path);
    file.writeString("Public", "XPPort", "LPT1");
    file.writeString("Public", "KH_BT", below);
    file.writeString("Public", "KH_BW", below);
    EXPECT_TRUE(PrintTextReceipt(header, lines, file)) << scope_msgs.lastText().toStdString();
    EXPECT_TRUE(scope_msgs.shown.empty());
    EXPECT_EQ(readReceiptBytes(device), expected());  // one line break before and after, as for 0
  }

  // The bounds themselves still print.
  writeReceiptBytes(path, formatFile());
  {
    IniFile file(path);
    file.writeString("Public", "KH_BT", "100");
    file.writeString("Data", "D0", "{spmc,200}");
    const QByteArray bytes = BuildTextReceipt(header, lines, ReceiptFormat::read(file));
    EXPECT_TRUE(bytes.startsWith("\x1C\x26" + QByteArray("\r\n").repeated(101) + g("   星辰手机店")));
    EXPECT_TRUE(bytes.contains(g("星辰X1手机") + QByteArray(200 - 10, ' ') + "\r\n"));
  }

  // A receipt longer than any a printer takes: 200 data lines of 200 bytes for 40 document lines.
  ReceiptFormat long_;
  long_.Data = QStringList(kMaxReceiptAreaLines, "{spmc,200}");
  ReceiptLines many;
  many.rows.assign(40, lines.rows.front());
  try {
    BuildTextReceipt(header, many, long_);
    ADD_FAILURE() << "a receipt of 1.6 MB was built";
  } catch (const ReceiptFormatError& e) {
    EXPECT_EQ(e.text, "小票内容太长(最多1024KB)");
  }
}

TEST_F(ReceiptTest, HeadSeesTheCurrentLineFootTheFirst) {
  ReceiptFormat f;
  f.Title = {"{spbm}"};
  f.Footer = {"{spbm}"};
  lines.current = 1;
  EXPECT_EQ(BuildTextReceipt(header, lines, f), "\x1C\x26\r\n0201001\r\n0101001\r\n\r\n\x1C\x2E");
  ReceiptLines none;
  EXPECT_EQ(BuildTextReceipt(header, none, f), "\x1C\x26\r\n\r\n\r\n\r\n\x1C\x2E");
}

TEST_F(ReceiptTest, PrintsOnThePortFile) {
  const QString device = dir.path() + "/lp0";
  writeReceiptBytes(device, {});
  app().DefaultIni->writeString("Devices", "LPT1", device);
  IniFile file(path);
  lines.current = 1;
  EXPECT_TRUE(PrintTextReceipt(header, lines, file));
  EXPECT_TRUE(scope_msgs.shown.empty()) << scope_msgs.lastText().toStdString();
  EXPECT_EQ(readReceiptBytes(device), expected());
  EXPECT_EQ(lines.current, 0);  // left on the first line
}

TEST_F(ReceiptTest, APortThatCannotBeOpenedEndsThePrint) {
  const QString outside = dir.path() + "/outside.txt";
  struct Case { QString port; QString message; } cases[] = {
      {"LPT2", "打印失败！原因：未能打开LPT2端口！"},  // /dev/lp1, absent here
      {outside, "打印失败！原因：未能打开" + outside + "端口！"},  // a path is no port
      {"", "打印失败！原因：未能打开端口！"},
  };
  app().DefaultIni->writeString("Devices", "LPT2", dir.path() + "/missing/lp1");
  for (const Case& c : cases) {
    scope_msgs.clear();
    IniFile file(path);
    file.writeString("Public", "XPPort", c.port);
    EXPECT_FALSE(PrintTextReceipt(header, lines, file));
    ASSERT_EQ(scope_msgs.shown.size(), 1u);
    EXPECT_EQ(scope_msgs.shown[0].text, c.message);
    EXPECT_EQ(scope_msgs.shown[0].title, "提示");
  }
  EXPECT_FALSE(QFile::exists(outside));
}

TEST_F(ReceiptTest, PrinterRouteSendsARawJob) {
  FakePrograms bin;
  bin.addLp();
  bin.addLpstat({"Kitchen", "Till Printer; rm -rf x"});
  IniFile file(path);
  file.writeString("Public", "XPPort", "驱动");
  file.writeString("Public", "XPPrinter", "Till Printer; rm -rf x");
  EXPECT_TRUE(PrintTextReceipt(header, lines, file));
  EXPECT_EQ(bin.lines("lp.args"), (QStringList{"-d", "Till Printer; rm -rf x", "-o", "raw"}));
  EXPECT_EQ(bin.read("lp.data"), expected());

  file.writeString("Public", "XPPrinter", "Gone");  // not installed: the default printer
  EXPECT_TRUE(PrintTextReceipt(header, lines, file));
  EXPECT_EQ(bin.lines("lp.args"), (QStringList{"-o", "raw"}));

  bin.addLp(1);
  EXPECT_FALSE(PrintTextReceipt(header, lines, file));
  ASSERT_EQ(scope_msgs.shown.size(), 1u);
  EXPECT_EQ(scope_msgs.shown[0].text, "打印失败！原因：没有正确安装打印机驱动程序！");
}

TEST(ReceiptFormatFile, ExtensionsOfReceiptFormats) {
  EXPECT_TRUE(IsReceiptFormatFile("a/销售小票.xpf"));
  EXPECT_TRUE(IsReceiptFormatFile("plain.txt"));
  EXPECT_TRUE(IsReceiptFormatFile("noext"));
  EXPECT_FALSE(IsReceiptFormatFile("x.FRF"));
  EXPECT_FALSE(IsReceiptFormatFile("x.rmf"));
  EXPECT_FALSE(IsReceiptFormatFile("x.rtpl"));
}

TEST(ReceiptFormatFile, WriteAndReadBack) {
  AppStateScope scope;
  QTemporaryDir dir;
  const QString path = dir.path() + "/f.xpf";
  writeReceiptBytes(path, g("[Public]\r\nXPPort=驱动\r\nXPPrinter=Kitchen\r\n[Other]\r\nKeep=1\r\n"));
  ReceiptFormat f;
  f.XPPort = "LPT2";
  f.KH_BT = "3";
  f.KH_BW = "abc";  // as typed
  f.QZ_Auto = true;
  f.Title = {"   居中的店名   ", "", "\"引号\"", "'x'", "[id]"};
  f.Data = {"[spmc,10][je,8]", ""};
  {
    IniFile file(path);
    file.setWriteEncoding(IniFile::Encoding::Gbk);
    QString error;
    ASSERT_TRUE(f.write(file, &error)) << error.toStdString();
  }
  const QByteArray bytes = readReceiptBytes(path);
  EXPECT_TRUE(bytes.contains(g("T0=\"   居中的店名   \"\r\n"))) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Keep=1\r\n"));
  IniFile file(path);
  const ReceiptFormat r = ReceiptFormat::read(file);
  EXPECT_EQ(r.XPPort, "LPT2");
  EXPECT_EQ(r.KH_BT, "3");
  EXPECT_EQ(r.KH_BW, "abc");
  EXPECT_EQ(r.blankLinesAfter(), 0);
  EXPECT_TRUE(r.QZ_Auto);
  EXPECT_EQ(r.XPPrinter, "");  // lost with the erased section
  EXPECT_EQ(r.Title, f.Title);
  EXPECT_EQ(r.Data, f.Data);
  EXPECT_EQ(r.Footer, QStringList());

  IniFile readOnly(dir.path() + "/missing/f.xpf");
  QString error;
  EXPECT_FALSE(f.write(readOnly, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(ReceiptFormatFile, MissingKeysTakeTheirDefaults) {
  AppStateScope scope;
  QTemporaryDir dir;
  const QString path = dir.path() + "/f.xpf";
  writeReceiptBytes(path, "[Title]\nCount=3\nT0=a\nT2=c\n");
  IniFile file(path);
  const ReceiptFormat r = ReceiptFormat::read(file);
  EXPECT_EQ(r.XPPort, "LPT1");
  EXPECT_EQ(r.KH_BT, "0");
  EXPECT_EQ(r.KH_BW, "0");
  EXPECT_FALSE(r.QZ_Auto);
  EXPECT_EQ(r.Title, (QStringList{"a", "", "c"}));
  EXPECT_TRUE(r.Data.isEmpty());
}

TEST(ReceiptFormatFile, AreaTextRoundTrips) {
  const QList<QStringList> cases = {{}, {""}, {"a"}, {"a", ""}, {"", "b", ""}, {"a", "", "b"}};
  for (const QStringList& lines : cases) EXPECT_EQ(areaLines(areaText(lines)), lines) << lines.join('|').toStdString();
  EXPECT_EQ(areaLines("a\nb\n"), (QStringList{"a", "b"}));  // the final break adds no line
  EXPECT_EQ(areaLines("a\r\nb"), (QStringList{"a", "b"}));
}

// ---------------------------------------------------------------- codes that read the account set

class ReceiptDbTest : public DbTest {
 protected:
  // Columns and tables the codes read, where this account set's catalogue does not carry them yet.
  void ensureColumn(const QString& table, const QString& column, const QString& type) {
    for (const QString& c : db().columnNames(table))
      if (c.compare(column, Qt::CaseInsensitive) == 0) return;
    db().exec("alter table " + table + " add column " + column + " " + type);
  }
  void ensureTable(const QString& table, const QString& columns) {
    if (!db().tableExists(table)) db().exec("create table " + table + " (" + columns + ")");
  }
};

TEST_P(ReceiptDbTest, CustomerGoodsAndStockCodes) {
  ensureColumn("BM_WLDW", "LJJF", "numeric(16,4)");
  ensureColumn("BM_WLDW", "SYJF", "numeric(16,4)");
  ensureColumn("BM_WLDW", "WLYE", "numeric(16,4)");
  ensureColumn("BM_WLDW", "HYJB", "varchar(2)");
  ensureColumn("BM_SP", "HWBH", "varchar(10)");
  ensureTable("BM_DWLB", "BM varchar(15) not null, MC varchar(50)");
  ensureTable("BM_HYJB", "BM varchar(2) not null, MC varchar(20)");
  ensureTable("HY_CARD", "CARD varchar(30) not null, KHBM varchar(15), STATE varchar(10)");
  db().exec("insert into BM_WLDW (BM,MC,DWLX,LB,HYJB,LJJF,SYJF,WLYE) values ('R900','甲',3,'R1','R9',120.5,80,350.25)");
  db().exec("insert into BM_DWLB (BM,MC) values ('R1','金牌客户')");
  db().exec("insert into BM_HYJB (BM,MC) values ('R9','钻石会员')");
  db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('C0009','R900','在用')");
  db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('C0001','R900','挂失')");  // the card in use prints
  db().exec("update BM_SP set HWBH='A-01' where BM='0101001'");

  const QString templ = "[ljjf]|[syjf]|[qz_all]|[qz_prior]|[hwbh]|[kcsl]|[dwlb]|[hyjb]|[hykh,6]|[kcsl,4]";
  ReceiptRecord header{{"DWBM", "R900"}, {"BMBM", "0101"}, {"WJS", 100.1}};
  const ReceiptRecord line{{"SPBM", "0101001"}};
  EXPECT_EQ(FillReceiptLine(header, line, templ), g("120.5|80|350.25|250.15|A-01|3|金牌客户|钻石会员|C0009 |3   "));

  header.set("DWBM", "NOBODY");  // nothing found: empty values
  EXPECT_EQ(FillReceiptLine(header, {{"SPBM", "NOGOODS"}}, templ), QByteArray("||||||||") + "      |    ");

  // The values come from the row the query found, a line read from the database included.
  const db::Rows rows = db().query("select BM as SPBM, MC as SPMC from BM_SP where BM=?", {"0101001"});
  const ReceiptLines lines = ReceiptLines::fromRows(rows);
  ASSERT_EQ(lines.rows.size(), 1u);
  EXPECT_EQ(FillReceiptLine(header, lines.rows[0], "[spmc]@[hwbh]"), g("星辰X1手机@A-01"));
}

TEST_P(ReceiptDbTest, ADatabaseErrorEndsThePrintWithTheMessage) {
  ensureColumn("BM_WLDW", "WLYE", "numeric(16,4)");
  QTemporaryDir dir;
  const QString device = dir.path() + "/lp0";
  writeReceiptBytes(device, {});
  app().DefaultIni->writeString("Devices", "LPT1", device);
  const QString path = dir.path() + "/f.xpf";
  writeReceiptBytes(path, "[Data]\nCount=1\nD0=[hykh]\n");
  if (db().tableExists("HY_CARD")) db().exec("drop table HY_CARD");
  IniFile file(path);
  ReceiptLines lines;
  lines.rows = {{{"SPBM", "0101001"}}};
  EXPECT_FALSE(PrintTextReceipt({{"DWBM", "0001"}}, lines, file));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.shown[0].text.startsWith("打印失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(readReceiptBytes(device), QByteArray());  // nothing printed
}

INSTANTIATE_TEST_SUITE_P(Engines, ReceiptDbTest, TILL_ENGINES);

}  // namespace
