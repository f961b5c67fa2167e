// The import of a workbook's "Sheet1" into the rows behind a grid: the .xls reader on the
// fixtures (tests/fixtures/make_xls_fixtures.py made them), the mapping's default rows and their
// saving in GG_IMPORT, the messages of opening a workbook, the conversions of the appended rows
// and the caller's save on both engines, the import's refusals and failures, and the dialog
// driven by keys.

#include "core/db/RowSet.h"
#include "core/sheets/ExcelExport.h"
#include "core/sheets/ImportDataForm.h"
#include "core/sheets/XlsReader.h"
#include "core/ui/DataGrid.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace till;
using till::test::DbTest;

namespace {

QString fixture(const char* name) { return QStringLiteral(TILL_FIXTURES_DIR "/") + name; }

// ---------------------------------------------------------------- the reader

TEST(XlsReader, ReadsSheet1ByNameWithTheCellsTypes) {
  XlsWorkbook book(fixture("members.xls"));
  EXPECT_EQ(book.sheetNames(), (QStringList{"说明", "Sheet1"}));
  const XlsSheet sheet = book.sheet("SHEET1");  // sheet names ignore case
  EXPECT_EQ(sheet.columns, (QStringList{"编码", "名称", "积分", "次数", "生日", "登记时间", "电话", "备注", "数量"}));
  EXPECT_EQ(sheet.columnOf("登记时间"), 5);
  EXPECT_EQ(sheet.columnOf("无此栏"), -1);
  // Three data rows: the two formatted but empty rows after them are no data.
  ASSERT_EQ(sheet.rows.size(), 3u);
  const QVariantList& r = sheet.rows[0];
  EXPECT_EQ(r[0], QVariant(QString("0001")));
  EXPECT_EQ(r[2].metaType().id(), QMetaType::Double);
  EXPECT_DOUBLE_EQ(r[2].toDouble(), 12.5);
  EXPECT_EQ(r[3], QVariant(qlonglong(3)));
  EXPECT_EQ(r[4], QVariant(QDate(1990, 5, 12)));
  EXPECT_EQ(r[5], QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15))));
  EXPECT_EQ(xlsCellText(r[6]), "13800138000");
  EXPECT_TRUE(sheet.value(1, 2).isNull());
  EXPECT_EQ(sheet.value(1, 8), QVariant(QString("n/a")));

  try {
    XlsWorkbook(fixture("no-sheet1.xls")).sheet("Sheet1");
    ADD_FAILURE() << "no Sheet1";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.kind(), XlsError::Kind::NoSheet);
    EXPECT_EQ(e.text(), "工作表[Sheet1]不存在");
  }
  EXPECT_TRUE(XlsWorkbook(fixture("empty-sheet1.xls")).sheet("Sheet1").columns.isEmpty());
  try {
    XlsWorkbook book2(fixture("make_xls_fixtures.py"));  // a text file is no workbook
    ADD_FAILURE() << "opened a text file";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.kind(), XlsError::Kind::Open);
    EXPECT_TRUE(e.text().contains("make_xls_fixtures.py")) << e.text().toStdString();
  }
}

// An .xlsx of the given parts (name, XML text), as a spreadsheet program writes one.
void writeXlsx(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, xml] : parts) {
    void* copy = std::malloc(size_t(xml.size()));
    std::memcpy(copy, xml.constData(), size_t(xml.size()));
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(xml.size()), 1);
    ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

const QByteArray kMain = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const QByteArray kRels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
const QByteArray kType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook whose "Sheet1" holds the given rows of cells (the XML inside <sheetData>).
void writeMembersXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& dimension = "A1:E4") {
  writeXlsx(path, {
      {"[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"_rels/.rels", kRels + R"(<Relationship Id="rId1" Type=")" + kType + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", "<workbook" + kMain + R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                          R"(<workbookPr/><sheets><sheet name="说明" sheetId="1" r:id="rId1"/><sheet name="Sheet1" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", kRels + R"(<Relationship Id="rId1" Type=")" + kType + R"(worksheet" Target="worksheets/sheet1.xml"/>)"
                                     R"(<Relationship Id="rId2" Type=")" + kType + R"(worksheet" Target="/xl/worksheets/sheet2.xml"/>)"
                                     R"(<Relationship Id="rId3" Type=")" + kType + R"(sharedStrings" Target="sharedStrings.xml"/>)"
                                     R"(<Relationship Id="rId4" Type=")" + kType + R"(styles" Target="styles.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml", "<sst" + kMain + R"(><si><t>编码</t></si><si><t>名称</t></si>)"
                               R"(<si><r><t>生</t></r><r><t>日</t></r><rPh sb="0" eb="2"><t>せいじつ</t></rPh></si>)"
                               R"(<si><t>0001</t></si><si><t>登记时间</t></si></sst>)"},
      {"xl/styles.xml", "<styleSheet" + kMain + R"(><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy/m/d;@"/></numFmts>)"
                        R"(<cellStyleXfs count="1"><xf numFmtId="22"/></cellStyleXfs>)"
                        R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="22"/><xf numFmtId="49"/></cellXfs></styleSheet>)"},
      {"xl/worksheets/sheet1.xml", "<worksheet" + kMain + R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>会员资料</t></is></c></row></sheetData></worksheet>)"},
      {"xl/worksheets/sheet2.xml", "<worksheet" + kMain + R"(><dimension ref=")" + dimension + R"("/><sheetData>)" + sheetData +
                                       "</sheetData></worksheet>"},
  });
}

const QByteArray kMembersSheet =
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
    R"(<c r="D1" t="inlineStr"><is><t>积分</t></is></c><c r="E1" t="s"><v>4</v></c></row>)"
    R"(<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2" t="inlineStr"><is><t>张三</t></is></c><c r="C2" s="1"><v>45352</v></c>)"
    R"(<c r="D2"><v>12.5</v></c><c r="E2" s="2"><v>45352.5</v></c></row>)"
    R"(<row r="3"><c r="A3" t="str"><f>A2&amp;"x"</f><v>0001x</v></c><c t="b"><v>1</v></c><c r="D3" t="e"><v>#N/A</v></c>)"
    R"(<c r="E3" s="3"><v>13800138000</v></c></row>)"
    R"(<row r="4"><c r="A4" t="inlineStr"><is><t>王五</t></is></c></row>)"
    R"(<row r="65000"><c r="A65000" s="1"/><c r="IV65000" s="2"/></row>)";  // formatting only

TEST(XlsxReader, ReadsSheet1AsTheXlsReaderDoes) {
  const QTemporaryDir dir;
  const QString path = dir.filePath("members.xlsx");
  // The sheet claims 65536 rows and 256 columns; it is read to its last value.
  writeMembersXlsx(path, kMembersSheet, "A1:IV65536");
  const auto book = OpenWorkbook(path);
  EXPECT_EQ(book->sheetNames(), (QStringList{"说明", "Sheet1"}));
  const XlsSheet sheet = book->sheet("sheet1");
  EXPECT_EQ(sheet.columns, (QStringList{"编码", "名称", "生日", "积分", "登记时间"}));  // no phonetic text
  ASSERT_EQ(sheet.rows.size(), 3u);
  const QVariantList& r = sheet.rows[0];
  EXPECT_EQ(r[0], QVariant(QString("0001")));
  EXPECT_EQ(r[1], QVariant(QString("张三")));
  EXPECT_EQ(r[2], QVariant(QDate(2024, 3, 1)));
  EXPECT_EQ(r[3].metaType().id(), QMetaType::Double);
  EXPECT_DOUBLE_EQ(r[3].toDouble(), 12.5);
  EXPECT_EQ(r[4], QVariant(QDateTime(QDate(2024, 3, 1), QTime(12, 0))));
  const QVariantList& r2 = sheet.rows[1];
  EXPECT_EQ(r2[0], QVariant(QString("0001x")));  // a formula's value
  EXPECT_EQ(r2[1], QVariant(qlonglong(1)));       // a cell without its reference follows the one before
  EXPECT_TRUE(r2[3].isNull());                    // an error value
  EXPECT_EQ(xlsCellText(r2[4]), "13800138000");
  EXPECT_EQ(sheet.rows[2][0], QVariant(QString("王五")));
  EXPECT_TRUE(sheet.value(2, 4).isNull());
  try {
    book->sheet("Sheet2");
    ADD_FAILURE() << "no Sheet2";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.kind(), XlsError::Kind::NoSheet);
  }
}

TEST(XlsxReader, ReadsWhatTheExportWrote) {
  const QTemporaryDir dir;
  db::RowSet rows;
  rows.load(db::Rows({"BM", "JF", "CS", "SR", "DJRQ"},
                     {{QString("0001"), 12.5, qlonglong(3), QDate(1990, 5, 12), QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15))}}));
  db::FieldInfo f = rows.field("DJRQ");
  f.tag = 1;  // a date and time that keeps its time
  rows.setFieldDisplay(rows.fieldIndex("DJRQ"), f);
  const auto source = excelRowsOf(rows);
  TCovExcel x;
  x.DataSet = source.get();
  x.FileName = dir.filePath("export.xlsx");
  x.Title = "会员清单";
  x.SaveToExcel();
  const XlsSheet sheet = OpenWorkbook(x.FileName)->sheet("Sheet1");
  // Row 1 is the title, row 2 the labels, as the export lays them out.
  EXPECT_EQ(sheet.columns.value(0), "会员清单");
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_EQ(xlsCellText(sheet.rows[0][0]), "BM");
  const QVariantList& r = sheet.rows[1];
  EXPECT_EQ(r[0], QVariant(QString("0001")));
  EXPECT_DOUBLE_EQ(r[1].toDouble(), 12.5);
  EXPECT_EQ(xlsCellText(r[2]), "3");
  EXPECT_EQ(r[3], QVariant(QDate(1990, 5, 12)));
  EXPECT_EQ(r[4], QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15))));
}

// ---------------------------------------------------------------- hostile files

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

void put16(QByteArray& b, qsizetype at, quint16 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

TEST(XlsReader, ASheetIsReadToItsLastValueWhateverItsDimensionsClaim) {
  const QTemporaryDir dir;
  QByteArray bytes = fileBytes(fixture("members.xls"));
  // The DIMENSIONS record of Sheet1 (the second one) claims 65536 rows and 256 columns.
  const QByteArray dimensions("\x00\x02\x0e\x00", 4);
  const qsizetype at = bytes.indexOf(dimensions, bytes.indexOf(dimensions) + 1);
  ASSERT_GT(at, 0);
  put16(bytes, at + 8, 0);
  put16(bytes, at + 10, 1);  // 65536 rows
  put16(bytes, at + 14, 256);
  const QString claims = dir.filePath("claims.xls");
  writeBytes(claims, bytes);
  const XlsSheet sheet = OpenWorkbook(claims)->sheet("Sheet1");
  EXPECT_EQ(sheet.columns.size(), 9);
  ASSERT_EQ(sheet.rows.size(), 3u);
  EXPECT_EQ(sheet.rows[2][1], QVariant(QString("Wang Wu")));

  // A number at the last row and column spans 16 million cells: refused before anything is read.
  const qsizetype number = bytes.indexOf(QByteArray("\x03\x02\x0e\x00", 4), at);
  ASSERT_GT(number, 0);
  put16(bytes, number + 4, 65535);
  put16(bytes, number + 6, 255);
  const QString far = dir.filePath("far.xls");
  writeBytes(far, bytes);
  try {
    OpenWorkbook(far);
    ADD_FAILURE() << "read a workbook of 16 million cells";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.text(), "不能读取[" + far + "]：" + tooManyCellsReason());
  }
  // A workbook file larger than the limit is not read at all.
  const QString big = dir.filePath("big.xls");
  writeBytes(big, fileBytes(fixture("members.xls")) + QByteArray(kMaxWorkbookBytes, '\0'));
  try {
    XlsWorkbook book(big);
    ADD_FAILURE() << "read a file of " << kMaxWorkbookBytes << " bytes";
  } catch (const XlsError& e) {
    EXPECT_TRUE(e.text().contains("文件太大")) << e.text().toStdString();
  }
}

// `n` rows from row `from` (1-based), each the cells given (`%1` is the row's number).
QByteArray sheetRows(int from, int n, const QString& cells) {
  QByteArray xml;
  for (int r = from; r < from + n; ++r) xml += QStringLiteral("<row r=\"%1\">").arg(r).toUtf8() + cells.arg(r).toUtf8() + "</row>";
  return xml;
}

// Reading Sheet1 of the workbook is refused with that reason.
void expectRefused(const QString& path, const QString& reason) {
  try {
    OpenWorkbook(path)->sheet("Sheet1");
    ADD_FAILURE() << "read";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.kind(), XlsError::Kind::Open);
    EXPECT_EQ(e.text(), "不能读取[" + path + "]：" + reason);
  }
}

TEST(XlsxReader, HostileSheetsAreRefused) {
  const QTemporaryDir dir;
  const QString longText(kMaxCellChars + 1, u'长');
  struct Case {
    const char* name;
    QByteArray cells;
    QString reason;
  } cases[] = {
      // 200 rows with a value in the last column hold 200 × 16384 cells.
      {"far cells in many rows", sheetRows(1, 200, R"(<c r="A%1"><v>1</v></c><c r="XFD%1"><v>1</v></c>)"), tooManyCellsReason()},
      {"a reference beyond the sheet", R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", "工作簿已损坏"},
      {"a row beyond the sheet", R"(<row r="1048577"><c><v>1</v></c></row>)", "工作簿已损坏"},
      {"a shared text that is not there", R"(<row r="1"><c r="A1" t="s"><v>99</v></c></row>)", "工作簿已损坏"},
      {"no well-formed XML", R"(<row r="1"><c r="A1"><v>1</v></row>)", "工作簿已损坏"},
      {"a text too long for one cell", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + longText.toUtf8() + "</t></is></c></row>",
       cellTooLongReason()},
      {"a text of megabytes", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + QByteArray(kMaxCellChars * 12, 'x') + "</t></is></c></row>",
       cellTooLongReason()},
      {"a formula's text too long", R"(<row r="1"><c r="A1" t="str"><v>)" + longText.toUtf8() + "</v></c></row>",
       cellTooLongReason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("hostile.xlsx");
    writeMembersXlsx(path, c.cells);
    expectRefused(path, c.reason);
  }
  // Neither kind of workbook.
  const QString text = dir.filePath("notes.xlsx");
  writeBytes(text, "编码,名称\n");
  try {
    OpenWorkbook(text);
    ADD_FAILURE() << "opened a text file";
  } catch (const XlsError& e) {
    EXPECT_EQ(e.text(), "不能读取[" + text + "]：不是Excel工作簿(.xls或.xlsx)");
  }
}

// The members workbook with another table of shared texts (the sheet's own texts are inline).
void writeSharedStringsXlsx(const QString& path, const QByteArray& sst) {
  writeMembersXlsx(path, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编码</t></is></c></row>)");
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &error);
  ASSERT_NE(z, nullptr);
  void* copy = std::malloc(size_t(sst.size()));
  std::memcpy(copy, sst.constData(), size_t(sst.size()));
  ASSERT_GE(zip_file_add(z, "xl/sharedStrings.xml", zip_source_buffer(z, copy, zip_uint64_t(sst.size()), 1), ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

TEST(XlsxReader, SharedTextsAreBoundedInNumberAndSize) {
  const QTemporaryDir dir;
  const QByteArray open = "<sst" + kMain + ">";
  const QByteArray fullCell = "<si><t>" + QString(kMaxCellChars, u'x').toUtf8() + "</t></si>";
  struct Case {
    const char* name;
    QByteArray sst;
    QString reason;
  } cases[] = {
      // A few hundred kilobytes packed, millions of texts unpacked.
      {"one text too many", open + QByteArray("<si/>").repeated(int(kMaxSharedStrings) + 1) + "</sst>", tooManySharedStringsReason()},
      {"a count that claims too many", "<sst" + kMain + R"( uniqueCount="99999999"><si><t>a</t></si></sst>)",
       tooManySharedStringsReason()},
      {"too many characters", open + fullCell.repeated(int(kMaxSharedStringChars / kMaxCellChars) + 1) + "</sst>",
       tooManySharedCharsReason()},
      {"one text too long", open + "<si><r><t>" + QString(kMaxCellChars, u'x').toUtf8() + "</t></r><r><t>y</t></r></si></sst>",
       cellTooLongReason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("shared.xlsx");
    writeSharedStringsXlsx(path, c.sst);
    expectRefused(path, c.reason);
  }
}

TEST(XlsxReader, TheCellsASheetHoldsAreCountedAndEmptyRowsLeftOut) {
  const QTemporaryDir dir;
  const QString path = dir.filePath("sparse.xlsx");
  // One stray value far down and far right, formatted rows between the data, and a long list in
  // one column beside a row of 21 columns: last row × last column is far above the bound, the
  // cells held are not.
  const int longRows = int(kMaxWorkbookCells / 21) + 10;
  writeMembersXlsx(path, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编码</t></is></c><c r="U1"><v>21</v></c></row>)" +
                             sheetRows(2, longRows, R"(<c r="A%1"><v>%1</v></c>)") +
                             sheetRows(longRows + 2, 3, R"(<c r="A%1" s="1"/><c r="B%1" t="inlineStr"><is><t></t></is></c>)") +
                             R"(<row r="1048576"><c r="XFD1048576"><v>7</v></c></row>)");
  const XlsSheet sheet = OpenWorkbook(path)->sheet("Sheet1");
  ASSERT_EQ(sheet.columns.size(), 16384);
  EXPECT_EQ(sheet.columns[0], "编码");
  EXPECT_EQ(sheet.columns[20], "21");
  EXPECT_EQ(sheet.columns[16383], "F16384");
  ASSERT_EQ(sheet.rows.size(), size_t(longRows) + 1);  // the empty rows are left out
  EXPECT_EQ(sheet.value(0, 0), QVariant(qlonglong(2)));
  EXPECT_TRUE(sheet.value(0, 1).isNull());
  EXPECT_EQ(sheet.value(size_t(longRows) - 1, 0), QVariant(qlonglong(longRows + 1)));
  EXPECT_EQ(sheet.value(size_t(longRows), 16383), QVariant(qlonglong(7)));
  EXPECT_TRUE(sheet.value(size_t(longRows), 0).isNull());

  // Empty rows between data rows are left out too.
  writeMembersXlsx(path, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编码</t></is></c></row>)"
                         R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="3"><c r="A3" s="1"/></row>)"
                         R"(<row r="5"><c r="A5"><v>5</v></c></row>)");
  const XlsSheet gaps = OpenWorkbook(path)->sheet("Sheet1");
  ASSERT_EQ(gaps.rows.size(), 2u);
  EXPECT_EQ(gaps.value(1, 0), QVariant(qlonglong(5)));
}

TEST(XlsReaders, ReadingReportsHowFarItGotAndStopsWhenTold) {
  const QTemporaryDir dir;
  const QString xlsx = dir.filePath("long.xlsx");
  writeMembersXlsx(xlsx, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编码</t></is></c></row>)" +
                             sheetRows(2, 20000, R"(<c r="A%1" t="inlineStr"><is><t>会员%1</t></is></c>)"));
  for (const QString& path : {xlsx, fixture("members.xls")}) {
    SCOPED_TRACE(path.toStdString());
    const auto book = OpenWorkbook(path);
    std::vector<int> seen;
    const XlsSheet sheet = book->sheet("Sheet1", [&](int permille) {
      seen.push_back(permille);
      return true;
    });
    EXPECT_FALSE(sheet.rows.empty());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 1000);
    int calls = 0;
    try {
      book->sheet("Sheet1", [&](int) { return ++calls > 1; });
      ADD_FAILURE() << "not stopped";
    } catch (const XlsError& e) {
      EXPECT_EQ(e.kind(), XlsError::Kind::Cancelled);
    }
    EXPECT_EQ(calls, 1);
  }
}

TEST(XlsReader, ATableOfSharedTextsThatDoesNotHoldTogetherIsNamed) {
  const QTemporaryDir dir;
  const QByteArray original = fileBytes(fixture("members.xls"));
  // The SST record: its id and length (161 bytes), the texts' count and the count of unique ones.
  const qsizetype sst = original.indexOf(QByteArray("\xFC\x00\xA1\x00", 4));
  ASSERT_GT(sst, 0);
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> damage;
    QString reason;
  } cases[] = {
      {"a text longer than the table", [&](QByteArray& b) { put16(b, sst + 12, 5000); }, "工作簿已损坏(共享文字表不完整)"},
      {"a count of texts beyond the bound",
       [&](QByteArray& b) {
         put16(b, sst + 8, 0xFFF0);
         put16(b, sst + 10, 0xFFFF);
       },
       tooManySharedStringsReason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = original;
    c.damage(bytes);
    const QString path = dir.filePath("damaged.xls");
    writeBytes(path, bytes);
    expectRefused(path, c.reason);
  }
}

// ---------------------------------------------------------------- the import over members

class ImportDataTest : public DbTest {
 protected:
  test::TestDatabase::Content content() const override { return test::TestDatabase::Content::Schema; }
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    members.setTable("BM_WLDW");
    members.open(db(), "select * from BM_WLDW order by BM");
    QList<ui::GridColumn> cols = {ui::gridColumn("BM", "编码", 80),      ui::gridColumn("MC", "名称", 100),
                                  ui::gridColumn("JP", "简拼", 60),      ui::gridColumn("LJJF", "累计积分", 80),
                                  ui::gridColumn("XYTS", "信用天数", 60), ui::gridColumn("SR", "生日", 80),
                                  ui::gridColumn("ZJXFRQ", "最近消费", 120), ui::gridColumn("DH", "电话", 90),
                                  ui::gridColumn("DZ", "地址", 120),     ui::gridColumn("YINSYE", "应收余额", 80)};
    grid.setRowSet(&members, cols);
    for (int c = 0; c < grid.columnCount(); ++c) grid.setColumnReadOnly(c, false);  // the list edits them
    grid.setColumnVisible(2, false);  // hidden: no mapping row
  }
  std::unique_ptr<DataImport> imported() {
    auto d = std::make_unique<DataImport>(&members, DataImport::editableColumns(grid), "WLDW");
    d->load();
    return d;
  }
  // The import with members.xls open.
  std::unique_ptr<DataImport> opened() {
    auto d = imported();
    EXPECT_TRUE(d->openWorkbook(fixture("members.xls")));
    return d;
  }
  static void map(DataImport& d, const QString& field, const QString& column) {
    db::RowSet& m = d.mapping();
    const int r = m.find("ZD", field);
    ASSERT_GE(r, 0) << field.toStdString();
    m.setValue(r, "BL", column);
  }

  db::RowSet members;
  ui::DataGrid grid;
};

TEST_P(ImportDataTest, DefaultMappingRowsAreSavedOnlyOnRequest) {
  DataImport d(&members, DataImport::editableColumns(grid), "WLDW");
  d.load();
  db::RowSet& m = d.mapping();
  const QStringList fields = {"BM", "MC", "LJJF", "XYTS", "SR", "ZJXFRQ", "DH", "DZ", "YINSYE"};
  ASSERT_EQ(m.rowCount(), fields.size());
  for (int r = 0; r < m.rowCount(); ++r) {
    EXPECT_EQ(m.text(r, "BBName"), "WLDW");
    EXPECT_EQ(m.integer(r, "XH"), r + 1);
    EXPECT_EQ(m.text(r, "ZD"), fields[r]);
    EXPECT_EQ(m.text(r, "XZ"), "F");
    EXPECT_TRUE(m.text(r, "BL").isEmpty());
    EXPECT_EQ(m.state(r), db::RowState::Inserted);
  }
  EXPECT_EQ(m.text(2, "ZDMC"), "累计积分");
  EXPECT_EQ(m.currentRow(), 0);
  EXPECT_EQ(db().scalar("select count(*) from GG_IMPORT").toInt(), 0);

  // Choosing a column takes the row in, emptying it leaves the row out; 全选 / 全撤.
  map(d, "MC", "名称");
  EXPECT_EQ(m.text(1, "XZ"), "T");
  m.setValue(1, "BL", "");
  EXPECT_EQ(m.text(1, "XZ"), "F");
  EXPECT_TRUE(m.value(1, "BL").isNull());
  d.Choice(true);
  for (int r = 0; r < m.rowCount(); ++r) EXPECT_EQ(m.text(r, "XZ"), "T");
  d.Choice(false);
  EXPECT_EQ(m.text(4, "XZ"), "F");

  map(d, "BM", "编码");
  EXPECT_TRUE(d.saveMapping());
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(db().scalar("select count(*) from GG_IMPORT where BBName=?", {"WLDW"}).toInt(), fields.size());
  // Another caller's key has its own mapping.
  DataImport other(&members, {{"BM", "编码"}}, "KH");
  other.load();
  EXPECT_EQ(other.mapping().rowCount(), 1);

  // Opened again: the saved rows, no defaults beside them.
  const auto again = imported();
  EXPECT_EQ(again->mapping().rowCount(), fields.size());
  EXPECT_EQ(again->mapping().state(0), db::RowState::Unchanged);
  EXPECT_EQ(again->mapping().text(0, "BL"), "编码");
  EXPECT_EQ(again->mapping().text(0, "XZ"), "T");

  // 清空定义 and save: the next opening makes the default rows again.
  again->clearMapping();
  EXPECT_EQ(again->mapping().rowCount(), 0);
  EXPECT_TRUE(again->saveMapping());
  EXPECT_EQ(db().scalar("select count(*) from GG_IMPORT where BBName=?", {"WLDW"}).toInt(), 0);
  const auto fresh = imported();
  EXPECT_EQ(fresh->mapping().rowCount(), fields.size());
  EXPECT_EQ(fresh->mapping().state(0), db::RowState::Inserted);

  // Two tills made the default rows; the second one's save fails and says so.
  const auto first = imported();
  EXPECT_TRUE(first->saveMapping());
  msgs.clear();
  EXPECT_FALSE(fresh->saveMapping());
  EXPECT_TRUE(msgs.lastText().startsWith("保存失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
}

TEST_P(ImportDataTest, OpeningAWorkbookAndItsMessages) {
  const auto p = imported();
  DataImport& d = *p;
  struct Case { QString path; bool opened; QString text; ui::Icon icon; };
  const QString noSheet = fixture("no-sheet1.xls");
  const QString xlsx = appPath() + "members.xlsx";
  writeMembersXlsx(xlsx, kMembersSheet);
  const Case cases[] = {
      {fixture("missing.xls"), false, "[数据源文件]不存在！", ui::Icon::Warning},
      {noSheet, false,
       "打开数据源文件失败！\r\r失败原因：工作表[Sheet1]不存在\r\r解决方法：请先关闭[" + noSheet + "]，然后再尝试导入!",
       ui::Icon::Warning},
      {fixture("empty-sheet1.xls"), false, "[数据源文件]无数据！", ui::Icon::Warning},
      {fixture("members.xls"), true, {}, ui::Icon::None},
      {xlsx, true, {}, ui::Icon::None},  // a current workbook: the same sheet, the same checks
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(d.openWorkbook(c.path), c.opened) << c.path.toStdString();
    EXPECT_EQ(d.sheetOpen(), c.opened);
    if (c.opened) {
      EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
      continue;
    }
    ASSERT_EQ(msgs.shown.size(), 1u) << c.path.toStdString();
    EXPECT_EQ(msgs.shown[0].text, c.text);
    EXPECT_EQ(msgs.shown[0].title, "提示：");
    EXPECT_EQ(msgs.shown[0].icon, c.icon);
  }
  EXPECT_EQ(d.sheetColumns(), (QStringList{"编码", "名称", "生日", "积分", "登记时间"}));
  ASSERT_TRUE(d.openWorkbook(fixture("members.xls")));
  EXPECT_EQ(d.sheetColumns().size(), 9);
  // A path that does not exist leaves the open sheet as it was.
  EXPECT_TRUE(d.openWorkbook(fixture("missing.xls")));
  EXPECT_EQ(d.sheetColumns().value(0), "编码");
  // A file that is no workbook: the reason, as an error; the earlier sheet is closed.
  msgs.clear();
  const QString notXls = appPath() + "notes.xls";
  QFile f(notXls);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("编码,名称\n0001,张三\n");
  f.close();
  EXPECT_FALSE(d.openWorkbook(notXls));
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Error);
  EXPECT_TRUE(msgs.lastText().startsWith("不能读取[" + notXls + "]：")) << msgs.lastText().toStdString();
  EXPECT_FALSE(d.sheetOpen());
  EXPECT_TRUE(d.sheetColumns().isEmpty());
}

TEST_P(ImportDataTest, RowsAreAppendedWithTheirConversionsAndTheCallerSavesThem) {
  const auto p = opened();
  DataImport& d = *p;
  map(d, "BM", "编码");
  map(d, "MC", "名称");
  map(d, "LJJF", "积分");
  map(d, "XYTS", "次数");
  map(d, "SR", "生日");            // a date into a text field
  map(d, "ZJXFRQ", "登记时间");
  map(d, "DH", "电话");            // a number into a text field
  map(d, "DZ", "备注");
  // Chosen without a column: ignored.
  d.mapping().setValue(d.mapping().find("ZD", "YINSYE"), "XZ", "T");
  int frozen = 0;
  d.setFreeze([&frozen](bool on) { frozen += on ? 1 : 10; });

  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 3);
  EXPECT_EQ(frozen, 11);
  ASSERT_EQ(msgs.shown.size(), 2u);
  EXPECT_EQ(msgs.shown[0].text, "您确信要导入数据吗?");
  EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::YesNo);
  EXPECT_EQ(msgs.shown[0].defaultAnswer, ui::Answer::No);
  EXPECT_EQ(msgs.shown[1].text, "导入成功！");
  EXPECT_EQ(msgs.shown[1].title, "提示：");

  ASSERT_EQ(members.rowCount(), 3);
  EXPECT_EQ(members.currentRow(), 2);
  struct Expect { const char* bm; QVariant mc, ljjf, xyts, sr, zjxfrq, dh, dz; };
  const Expect rows[] = {
      {"0001", "张三", 12.5, qlonglong(3), "1990-05-12", QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)), "13800138000", "老客户"},
      {"0002", "李四", {}, qlonglong(7), {}, {}, {}, {}},
      {"0103", "Wang Wu", 0.25, qlonglong(0), "2001-12-31", QDateTime(QDate(2023, 1, 2), QTime(0, 0)), "021-5555", {}},
  };
  for (int r = 0; r < 3; ++r) {
    const Expect& e = rows[r];
    EXPECT_EQ(members.state(r), db::RowState::Inserted);
    EXPECT_EQ(members.text(r, "BM"), e.bm);
    EXPECT_EQ(members.text(r, "MC"), e.mc.toString());
    EXPECT_EQ(members.value(r, "LJJF").isNull(), e.ljjf.isNull()) << r;
    EXPECT_DOUBLE_EQ(members.number(r, "LJJF"), e.ljjf.toDouble());
    EXPECT_EQ(members.integer(r, "XYTS"), e.xyts.toLongLong());
    EXPECT_EQ(members.text(r, "SR"), e.sr.toString());
    EXPECT_EQ(members.dateTime(r, "ZJXFRQ"), e.zjxfrq.toDateTime());
    EXPECT_EQ(members.text(r, "DH"), e.dh.toString());
    EXPECT_EQ(members.text(r, "DZ"), e.dz.toString());
    EXPECT_TRUE(members.value(r, "YINSYE").isNull());
  }

  // The caller saves the rows: both engines keep the values and fill the defaults.
  members.save(db());
  const db::Rows saved = db().query("select BM,SR,DH,ZJXFRQ,LJJF,YINSYE,QY_FLAG from BM_WLDW where BM in (?,?,?) order by BM",
                                    {"0001", "0002", "0103"});
  ASSERT_EQ(saved.size(), 3);
  EXPECT_EQ(saved.text(0, "DH"), "13800138000");
  EXPECT_EQ(saved.text(0, "SR"), "1990-05-12");
  EXPECT_EQ(saved.dateTime(0, "ZJXFRQ"), QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)));
  EXPECT_DOUBLE_EQ(saved.number(2, "LJJF"), 0.25);
  EXPECT_DOUBLE_EQ(saved.number(1, "YINSYE"), 0);
  EXPECT_EQ(saved.text(1, "QY_FLAG"), "T");

  // The sheet's rows are used up: a second import adds nothing and still reports success.
  msgs.clear();
  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 0);
  EXPECT_EQ(msgs.lastText(), "导入成功！");
  EXPECT_EQ(members.rowCount(), 3);
}

TEST_P(ImportDataTest, RefusalsStopBeforeAnyRowIsAdded) {
  // No workbook yet.
  EXPECT_EQ(imported()->import(), 0);
  EXPECT_EQ(msgs.texts(), QStringList{"请先选择[数据源文件]！"});

  struct Case {
    const char* name;
    std::function<void(DataImport&)> prepare;
    ui::Answer answer;
    QStringList texts;
    int currentMappingRow;
  };
  const QString question = "您确信要导入数据吗?";
  const Case cases[] = {
      {"answered No", [](DataImport& x) { map(x, "BM", "编码"); }, ui::Answer::No, {question}, 0},
      {"nothing chosen", [](DataImport&) {}, ui::Answer::Yes, {question, "请先设置[数据源文件表栏]，然后再导入！"}, 0},
      {"a column the sheet lacks",
       [](DataImport& x) {
         map(x, "BM", "编码");
         x.mapping().setValue(4, "BL", "会员卡号");  // chosen, as a saved mapping may hold
         map(x, "DZ", "地址栏");
       },
       ui::Answer::Yes, {question, "当前行的[数据源文件表栏]在[数据源文件]中不存在！"}, 4},
      {"every mapping row deleted", [](DataImport& x) { x.clearMapping(); }, ui::Answer::Yes, {question}, -1},
  };
  for (const Case& c : cases) {
    const auto x = opened();
    c.prepare(*x);
    msgs.clear();
    msgs.answers.push_back(c.answer);
    EXPECT_EQ(x->import(), 0) << c.name;
    EXPECT_EQ(msgs.texts(), c.texts) << c.name;
    EXPECT_EQ(x->mapping().currentRow(), c.currentMappingRow) << c.name;
    EXPECT_EQ(members.rowCount(), 0) << c.name;
    EXPECT_EQ(x->sheetRow(), 0) << c.name;
  }
}

TEST_P(ImportDataTest, ALaterMappingRowWinsAndAFailureKeepsTheRowsBefore) {
  const auto p = opened();
  DataImport& d = *p;
  map(d, "BM", "编码");
  map(d, "MC", "名称");
  map(d, "DZ", "名称");      // the later row takes the column: MC gets nothing
  map(d, "YINSYE", "数量");  // row 2 holds "n/a": no number
  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 1);
  ASSERT_EQ(msgs.shown.size(), 2u);
  EXPECT_TRUE(msgs.lastText().startsWith("导入失败！原因：")) << msgs.lastText().toStdString();
  EXPECT_TRUE(msgs.lastText().contains("n/a")) << msgs.lastText().toStdString();
  EXPECT_EQ(msgs.shown.back().icon, ui::Icon::Warning);
  // The row before the failure stays; the half-filled row is not kept.
  ASSERT_EQ(members.rowCount(), 1);
  EXPECT_EQ(members.text(0, "BM"), "0001");
  EXPECT_TRUE(members.value(0, "MC").isNull());
  EXPECT_EQ(members.text(0, "DZ"), "张三");
  EXPECT_DOUBLE_EQ(members.number(0, "YINSYE"), 5);
  EXPECT_EQ(d.sheetRow(), 1);

  // Without the failing column the import goes on from the row that failed.
  d.mapping().setValue(d.mapping().find("ZD", "YINSYE"), "BL", "");
  msgs.clear();
  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 2);
  EXPECT_EQ(msgs.lastText(), "导入成功！");
  ASSERT_EQ(members.rowCount(), 3);
  EXPECT_EQ(members.text(1, "BM"), "0002");
  EXPECT_EQ(members.text(2, "DZ"), "Wang Wu");
}

TEST_P(ImportDataTest, ACancelledImportKeepsTheRowsBeforeAndGoesOnFromThere) {
  const auto p = opened();
  DataImport& d = *p;
  map(d, "BM", "编码");
  // The cashier presses "取消" while the second row is filled.
  members.setChangeHook("BM", [](db::RowSet& rs, int, int) {
    if (rs.rowCount() != 2) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<QProgressDialog*>(w)) progress->cancel();
  });
  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 2);
  EXPECT_EQ(msgs.lastText(), "导入已取消！已导入2行。");
  ASSERT_EQ(members.rowCount(), 2);
  EXPECT_EQ(d.sheetRow(), 2);
  members.setChangeHook("BM", {});
  msgs.answers.push_back(ui::Answer::Yes);
  EXPECT_EQ(d.import(), 1);
  EXPECT_EQ(msgs.lastText(), "导入成功！");
  ASSERT_EQ(members.rowCount(), 3);
  EXPECT_EQ(members.text(2, "BM"), "0103");
}

// ---------------------------------------------------------------- the dialog

void importKey(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
}

QPushButton* button(QWidget* form, const QString& text) {
  for (QPushButton* b : form->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A button's mnemonic (through the window, as the keyboard sends it); the button clicks itself a
// moment later, once its press has shown: wait for the messages it leads to.
void altKey(QWidget* form, Qt::Key k, const ui::RecordingMessages& msgs, size_t messagesAfter) {
  QTest::keyClick(form->windowHandle(), k, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return msgs.shown.size() >= messagesAfter; }, 2000));
}

// Picks an item of the drop-down of the current cell by moving down to it.
void pickDown(int steps) {
  importKey(Qt::Key_F2);
  auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(0);
  for (int i = 0; i < steps; ++i) importKey(Qt::Key_Down);
  importKey(Qt::Key_Return);
}

TEST_P(ImportDataTest, TheDialogByKeys) {
  std::unique_ptr<TFormImportData> form(TFormImportData::CreateForGrid(nullptr, &grid, "WLDW"));
  EXPECT_EQ(form->windowTitle(), "导入外部数据");
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  ui::DataGrid* mapGrid = form->mappingGrid();
  EXPECT_EQ(mapGrid->columnCount(), 4);
  const int bl = mapGrid->columnOf("BL");
  ASSERT_EQ(mapGrid->column(bl).pickList.size(), 1u);  // "空" until a workbook is open
  EXPECT_EQ(mapGrid->column(bl).pickList[0].second, "空");
  EXPECT_EQ(form->fileEdit()->maxLength(), 255);

  // 浏览...: Tab from the file field, Space; the open dialog as the text asks.
  msgs.files.push_back(fixture("members.xls"));
  form->fileEdit()->setFocus();
  importKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), button(form.get(), "浏览..."));
  importKey(Qt::Key_Space);
  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  EXPECT_FALSE(msgs.fileDialogs[0].save);
  EXPECT_EQ(msgs.fileDialogs[0].title, "选择数据源");
  EXPECT_EQ(msgs.fileDialogs[0].filter, "Excel files (*.xls *.xlsx)");
  EXPECT_EQ(msgs.fileDialogs[0].defaultSuffix, "xls");
  EXPECT_TRUE(msgs.fileDialogs[0].fileName.isEmpty());
  EXPECT_TRUE(msgs.fileDialogs[0].directory.isEmpty());
  EXPECT_EQ(form->fileEdit()->text(), fixture("members.xls"));
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  ASSERT_EQ(mapGrid->column(bl).pickList.size(), 10u);
  EXPECT_EQ(mapGrid->column(bl).pickList[1].second, "编码");

  // The mapping: 编码 → 编码 (first item after "空"), 名称 → 名称 (second).
  mapGrid->view()->setFocus();
  mapGrid->setCurrentCell(0, bl);
  pickDown(1);
  EXPECT_EQ(form->logic().mapping().text(0, "BL"), "编码");
  EXPECT_EQ(form->logic().mapping().text(0, "XZ"), "T");
  EXPECT_EQ(mapGrid->cellText(0, bl), "编码");
  EXPECT_EQ(mapGrid->currentColumn(), mapGrid->columnOf("XZ"));  // Enter went on to the next cell
  importKey(Qt::Key_Down);
  importKey(Qt::Key_Left);
  pickDown(2);
  EXPECT_EQ(form->logic().mapping().text(1, "BL"), "名称");
  // A choice taken back with "空": the row leaves the import again.
  importKey(Qt::Key_Down);
  importKey(Qt::Key_Left);
  pickDown(1);
  EXPECT_EQ(form->logic().mapping().text(2, "XZ"), "T");
  importKey(Qt::Key_Left);
  pickDown(0);
  EXPECT_TRUE(form->logic().mapping().value(2, "BL").isNull());
  EXPECT_EQ(form->logic().mapping().text(2, "XZ"), "F");
  EXPECT_EQ(mapGrid->cellText(2, bl), "");
  // The read-only columns take no typing; the check column toggles with Space.
  mapGrid->setCurrentCell(2, mapGrid->columnOf("XZ"));
  importKey(Qt::Key_Space);
  EXPECT_EQ(form->logic().mapping().text(2, "XZ"), "T");
  importKey(Qt::Key_Space);
  EXPECT_EQ(form->logic().mapping().text(2, "XZ"), "F");
  mapGrid->setCurrentCell(2, mapGrid->columnOf("ZDMC"));
  QTest::keyClicks(QApplication::focusWidget(), "x");
  EXPECT_EQ(QApplication::focusWidget(), mapGrid->view());  // no editor opened
  EXPECT_EQ(form->logic().mapping().text(2, "ZDMC"), "累计积分");
  // No row is added from the grid.
  mapGrid->setCurrentCell(8, bl);
  importKey(Qt::Key_Down);
  importKey(Qt::Key_Insert);
  EXPECT_EQ(form->logic().mapping().rowCount(), 9);

  // 导入[&I] with Alt+I, confirmed.
  ASSERT_TRUE(form->isVisible());
  msgs.answers.push_back(ui::Answer::Yes);
  altKey(form.get(), Qt::Key_I, msgs, 2);
  EXPECT_EQ(msgs.texts(), (QStringList{"您确信要导入数据吗?", "导入成功！"}));
  ASSERT_EQ(members.rowCount(), 3);
  EXPECT_EQ(members.text(2, "BM"), "0103");
  EXPECT_EQ(members.text(2, "MC"), "Wang Wu");
  EXPECT_TRUE(grid.updatesEnabled());

  // 保存定义[&S] with Alt+S writes the mapping.
  altKey(form.get(), Qt::Key_S, msgs, 3);
  EXPECT_EQ(msgs.lastText(), "保存成功！");
  EXPECT_EQ(db().scalar("select BL from GG_IMPORT where BBName=? and XH=?", {"WLDW", 2}).toString(), "名称");

  // Esc closes and lets the workbook go.
  mapGrid->view()->setFocus();
  importKey(Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_FALSE(form->logic().sheetOpen());
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportDataTest, TILL_ENGINES);

}  // namespace
