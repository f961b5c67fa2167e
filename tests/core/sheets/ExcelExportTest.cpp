// Export to a workbook, read back from the written .xlsx (unzipped with libzip): the merged title
// in the caller's font, the labels, values and number formats per field type, borders, hidden
// fields left out, the empty list, grids and views as sources, the file name and a write that
// fails without leaving a file behind.

#include "core/db/RowSet.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "core/ui/Messages.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>

using namespace till;
using till::test::DbTest;

namespace {

// ---------------------------------------------------------------- reading the workbook back

QByteArray zipEntry(zip_t* z, const char* name) {
  // Stat supplies the uncompressed size, so the buffer is sized before reading. A missing entry
  // returns an empty array, and readXlsx treats an empty sheet part as a failed read.
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) != 0) return {};
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f) return {};
  QByteArray data(qsizetype(st.size), '\0');
  // The whole entry is read in one call. A short read returns an empty array instead of a
  // truncated part, so damaged XML is never half-parsed.
  const zip_int64_t n = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  return n == zip_int64_t(st.size) ? data : QByteArray();
}

// The type starts as the cell's t attribute, or "n" when it has none. It is cleared to "" once a
// <v> is found in a cell that is not a shared string. So "n" ends up marking a cell with no value.
struct Cell {
  QString type;   // "s" shared string, "" number, "n" blank
  QString value;  // the text, or the number as written
  QString format; // number format code
  // True when the cell's border entry has a thin left or top edge; see the styles pass in
  // readXlsx.
  bool border = false;
  QString font;
  double fontSize = 0;
};

// Holds only what the tests assert on. ok is false when the archive cannot be opened or has no
// first worksheet part.
struct Workbook {
  bool ok = false;
  std::map<QString, Cell> cells;
  QStringList merges;
  std::map<int, double> widths;  // column (from 1) → width
  std::map<int, double> heights; // row (from 1) → height
  QStringList sheets;

  // The pointer points into the map and stays valid while the Workbook is alive and unchanged. It
  // is null for a reference the sheet never wrote.
  const Cell* cell(const QString& ref) const {
    const auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
  }
  QString text(const QString& ref) const { return cell(ref) ? cell(ref)->value : QString("<none>"); }
};

// Gives the few built-in format ids the export is expected to use as their codes. Any other id
// becomes "#id", for example 22 gives "#22", so an unexpected format fails visibly instead of
// matching by chance.
QString builtInFormat(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 14: return "m/d/yy";
    case 49: return "@";
    default: return QString("#%1").arg(id);
  }
}

// Reads fixed part paths rather than following the workbook's relationships, so only the first
// worksheet is checked.
Workbook readXlsx(const QString& path) {
  Workbook wb;
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
  if (!z) return wb;
  const QByteArray sheetXml = zipEntry(z, "xl/worksheets/sheet1.xml");
  const QByteArray stringsXml = zipEntry(z, "xl/sharedStrings.xml");
  const QByteArray stylesXml = zipEntry(z, "xl/styles.xml");
  const QByteArray bookXml = zipEntry(z, "xl/workbook.xml");
  // Every part is copied into its own QByteArray first, so the archive can be closed before any
  // parsing.
  zip_close(z);

  // Each <si> opens a new string and every <t> inside it appends to it, so rich-text runs join
  // into one string. A string's list index equals the index a t="s" cell stores.
  QStringList strings;
  for (QXmlStreamReader x(stringsXml); !x.atEnd();) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"si") strings << QString();
    if (x.isStartElement() && x.name() == u"t") strings.back() += x.readElementText();
  }

  // Custom format codes keyed by numFmtId. Ids missing here fall back to builtInFormat.
  std::map<int, QString> numFmts;
  struct Font { QString name; double size = 0; };
  std::vector<Font> fonts;
  std::vector<bool> borders;
  struct Xf { int numFmt = 0, font = 0, border = 0; };
  std::vector<Xf> xfs;
  // Each flag limits one kind of element to its section. For example, <xf> under cellStyleXfs is
  // skipped, so xfs indexes match the cells' s attribute.
  bool inCellXfs = false, inBorder = false, inFonts = false;
  for (QXmlStreamReader x(stylesXml); !x.atEnd();) {
    x.readNext();
    const auto a = x.attributes();
    if (x.isStartElement()) {
      // The else-if order matters only for names that occur in several sections. The flags decide
      // which section each font, border or xf belongs to.
      if (x.name() == u"numFmt") numFmts[a.value("numFmtId").toInt()] = a.value("formatCode").toString();
      else if (x.name() == u"fonts") inFonts = true;
      else if (x.name() == u"font" && inFonts) fonts.push_back({});
      else if (x.name() == u"sz" && inFonts) fonts.back().size = a.value("val").toDouble();
      else if (x.name() == u"name" && inFonts) fonts.back().name = a.value("val").toString();
      else if (x.name() == u"border") { borders.push_back(false); inBorder = true; }
      else if (inBorder && (x.name() == u"left" || x.name() == u"top") && a.value("style") == u"thin") borders.back() = true;
      else if (x.name() == u"cellXfs") inCellXfs = true;
      else if (x.name() == u"xf" && inCellXfs)
        xfs.push_back({a.value("numFmtId").toInt(), a.value("fontId").toInt(), a.value("borderId").toInt()});
    } else if (x.isEndElement()) {
      // Clearing the flags at each closing tag stops later elements of the same name being counted
      // in the wrong list.
      if (x.name() == u"cellXfs") inCellXfs = false;
      if (x.name() == u"border") inBorder = false;
      if (x.name() == u"fonts") inFonts = false;
    }
  }
  // An out-of-range style index leaves the cell with no format, no border and no font, and the
  // assertions then report it. For example, an xf with numFmtId 49 and no custom code gives "@".
  const auto styled = [&](Cell& c, int s) {
    if (s < 0 || s >= int(xfs.size())) return;
    const Xf& xf = xfs[size_t(s)];
    c.format = numFmts.count(xf.numFmt) ? numFmts[xf.numFmt] : builtInFormat(xf.numFmt);
    // A borderId past the parsed borders counts as no border rather than reading out of range.
    c.border = xf.border < int(borders.size()) && borders[size_t(xf.border)];
    if (xf.font < int(fonts.size())) {
      c.font = fonts[size_t(xf.font)].name;
      c.fontSize = fonts[size_t(xf.font)].size;
    }
  };

  // Only start elements matter here. Each <c> is consumed through its own end tag by the inner
  // loop below.
  for (QXmlStreamReader x(sheetXml); !x.atEnd();) {
    x.readNext();
    if (!x.isStartElement()) continue;
    const auto a = x.attributes();
    if (x.name() == u"c") {
      const QString ref = a.value("r").toString();
      Cell c;
      // A cell without a t attribute starts as "n" and becomes "" only if a value follows.
      c.type = a.hasAttribute("t") ? a.value("t").toString() : QString("n");
      // A cell without s uses style 0, as spreadsheet programs do.
      styled(c, a.hasAttribute("s") ? a.value("s").toInt() : 0);
      // The value element, when the cell has one.
      while (!x.atEnd()) {
        // Reading stops at this cell's </c>. A self-closing <c .../> also reports an end element,
        // so an empty styled cell keeps type "n" and an empty value.
        x.readNext();
        if (x.isEndElement() && x.name() == u"c") break;
        if (x.isStartElement() && x.name() == u"v") {
          c.value = x.readElementText();
          // For shared strings the stored index is replaced by its text. An index past the list
          // yields an empty string.
          if (c.type == u"s") c.value = strings.value(c.value.toInt());
          else c.type = "";
        }
      }
      // A repeated reference overwrites the earlier cell.
      wb.cells[ref] = c;
    } else if (x.name() == u"mergeCell") {
      wb.merges << a.value("ref").toString();
    } else if (x.name() == u"col") {
      // One <col> covers min..max. For example, min=2 max=3 width=20 gives widths[2] and widths[3]
      // both 20.
      for (int i = a.value("min").toInt(); i <= a.value("max").toInt(); ++i) wb.widths[i] = a.value("width").toDouble();
    } else if (x.name() == u"row" && a.hasAttribute("ht")) {
      // Rows are recorded only when they carry an explicit height.
      wb.heights[a.value("r").toInt()] = a.value("ht").toDouble();
    }
  }
  for (QXmlStreamReader x(bookXml); !x.atEnd();) {
    x.readNext();
    // Sheet names are collected in workbook order.
    if (x.isStartElement() && x.name() == u"sheet") wb.sheets << x.attributes().value("name").toString();
  }
  // Success depends only on the first worksheet part being present and non-empty.
  wb.ok = !sheetXml.isEmpty();
  return wb;
}

// Excel's serial number of a date (1900 system).
double serial(const QDate& d) { return double(QDate(1899, 12, 30).daysTo(d)); }

// ---------------------------------------------------------------- the rows exported

db::Rows memberRows() {
  // Eight fields, of which JP is hidden in SetUp. The first row fills every type. The second row
  // leaves most fields null to produce blank cells and tests a fractional and a negative number.
  return db::Rows({"BM", "MC", "JF", "CS", "SR", "DJSJ", "XFSJ", "JP"},
                  {
                      {QString("0012"), QString("张三丰会员卡测试用户"), 12.5, qlonglong(3), QDate(1990, 5, 12),
                       QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15)), QDateTime(QDate(2024, 3, 2), QTime(18, 5, 0)),
                       QString("ZSF")},
                      {QString("0103"), QVariant(), 0.125, qlonglong(-2), QVariant(), QVariant(), QVariant(), QString()},
                  });
}

// Copies the field's display info, changes label, tag and visibility, and writes it back. The tag
// values used are explained in SetUp.
void label(db::RowSet& rs, const QString& field, const QString& text, int tag = 0, bool visible = true) {
  db::FieldInfo f = rs.field(field);
  f.label = text;
  f.tag = tag;
  f.visible = visible;
  rs.setFieldDisplay(rs.fieldIndex(field), f);
}

// Each test gets its own temporary folder, the labelled member rows, and a message recorder.
// Queued files answer file dialogs in order, and an empty queue acts as a cancel.
class ExcelExportTest : public testing::Test {
 protected:
  void SetUp() override {
    // Asserting here aborts the test if no temporary folder could be made, since every path below
    // depends on it.
    ASSERT_TRUE(dir.isValid());
    rs.load(memberRows());
    label(rs, "BM", "编码");
    label(rs, "MC", "名称");
    label(rs, "JF", "积分");
    label(rs, "CS", "次数");
    label(rs, "SR", "生日");
    label(rs, "DJSJ", "登记日期");            // date and time, tag 0: the date only
    label(rs, "XFSJ", "消费时间", 1);         // tag 1: date and time
    label(rs, "JP", "简拼", 0, false);        // hidden: left out
  }
  // Joins the folder and name as given and adds no suffix.
  QString path(const QString& name) const { return dir.path() + "/" + name; }

  QTemporaryDir dir;
  db::RowSet rs;
  ui::ScopedRecordingMessages msgs;
};

TEST_F(ExcelExportTest, TitleLabelsValuesAndFormatsPerType) {
  msgs.files.push_back(path("会员"));
  // Starting on row 1 lets the later check tell a reset to row 0 from an untouched cursor.
  rs.setCurrentRow(1);
  ExportToExcel(rs, "会员清单", "黑体", 18);

  ASSERT_EQ(msgs.fileDialogs.size(), 1u);
  const ui::FileDialog& d = msgs.fileDialogs[0];
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.title, "另存为");
  EXPECT_EQ(d.filter, "Excel files (*.xlsx)");
  EXPECT_EQ(d.defaultSuffix, "xlsx");
  EXPECT_EQ(d.fileName, "会员清单");
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_EQ(rs.currentRow(), 0);  // back to the first row

  // The dialog was answered with "会员", without a suffix, so this checks that the export appended
  // ".xlsx".
  const Workbook wb = readXlsx(path("会员.xlsx"));
  ASSERT_TRUE(wb.ok);
  EXPECT_EQ(wb.sheets, QStringList{"Sheet1"});
  // Row 1: the title over the seven visible columns, in the title font, without border.
  EXPECT_EQ(wb.merges, QStringList{"A1:G1"});
  EXPECT_EQ(wb.text("A1"), "会员清单");
  EXPECT_EQ(wb.cell("A1")->font, "黑体");
  EXPECT_EQ(wb.cell("A1")->fontSize, 18);
  EXPECT_FALSE(wb.cell("A1")->border);
  // The row must be at least as tall as the 18-point title font.
  EXPECT_GE(wb.heights.at(1), 18.0);
  // Row 2: the labels, bordered; the hidden field's column is gone and the others close up.
  const QStringList labels = {"编码", "名称", "积分", "次数", "生日", "登记日期", "消费时间"};
  // Column letters are built as 'A'+c, which works for these seven columns.
  for (int c = 0; c < labels.size(); ++c) {
    const QString ref = QString(QChar('A' + c)) + "2";
    EXPECT_EQ(wb.text(ref), labels[c]) << ref.toStdString();
    EXPECT_TRUE(wb.cell(ref)->border) << ref.toStdString();
  }
  // JP is the eighth field. Because it is hidden, nothing is written in column H.
  EXPECT_EQ(wb.cell("H2"), nullptr);
  EXPECT_EQ(wb.cell("H3"), nullptr);

  // Row 3: each value with its field type's format, bordered.
  struct Case { const char* ref; const char* type; QString value; const char* format; };
  // A null value such as {} skips the exact comparison; F3 and G3 are checked with a tolerance
  // below. The "" for B4 is a non-null empty string, so B4 must really be empty.
  const Case cases[] = {
      {"A3", "s", "0012", "@"},  // a code keeps its leading zeros: text
      {"B3", "s", "张三丰会员卡测试用户", "@"},
      {"C3", "", "12.5", "0.00"},
      {"D3", "", "3", "0_ "},
      {"E3", "", QString::number(serial(QDate(1990, 5, 12))), "yyyy-mm-dd"},
      {"F3", "", {}, "yyyy-mm-dd"},  // date and time of tag 0 shows the date only
      {"G3", "", {}, "yyyy-mm-dd hh:mm:ss"},
      {"B4", "n", "", "@"},  // an empty value: a blank cell that keeps format and border
      {"C4", "", "0.125", "0.00"},
      {"D4", "", "-2", "0_ "},
  };
  for (const Case& c : cases) {
    const Cell* cell = wb.cell(c.ref);
    ASSERT_NE(cell, nullptr) << c.ref;
    EXPECT_EQ(cell->type, c.type) << c.ref;
    if (!c.value.isNull()) {
      EXPECT_EQ(cell->value, c.value) << c.ref;
    }
    EXPECT_EQ(cell->format, c.format) << c.ref;
    EXPECT_TRUE(cell->border) << c.ref;
  }
  // The date and time keep their time in the value.
  EXPECT_NEAR(wb.cell("F3")->value.toDouble(), serial(QDate(2024, 3, 1)) + (9 * 3600 + 30 * 60 + 15) / 86400.0, 1e-6);
  EXPECT_NEAR(wb.cell("G3")->value.toDouble(), serial(QDate(2024, 3, 2)) + (18 * 3600 + 5 * 60) / 86400.0, 1e-6);
  // Fitted columns: the long name is wider than the short code, the date and time wider than the date.
  EXPECT_GT(wb.widths.at(2), wb.widths.at(1));
  EXPECT_GE(wb.widths.at(2), 20);
  EXPECT_GT(wb.widths.at(7), wb.widths.at(6));
}

TEST_F(ExcelExportTest, EmptyListAndASingleColumn) {
  // No rows: the title and the label row, bordered there only.
  db::RowSet empty;
  // These fields have no labels, so the label row is expected to show the field names.
  empty.load(db::Rows({"BM", "MC"}, {}));
  msgs.files.push_back(path("empty.xlsx"));
  ExportToExcel(empty, "空表", "黑体", 18);
  Workbook wb = readXlsx(path("empty.xlsx"));
  ASSERT_TRUE(wb.ok);
  EXPECT_EQ(wb.merges, QStringList{"A1:B1"});
  EXPECT_EQ(wb.text("A2"), "BM");
  EXPECT_TRUE(wb.cell("B2")->border);
  // With no data rows, every written cell must be in row 1 or 2.
  for (const auto& [ref, cell] : wb.cells) EXPECT_TRUE(ref.endsWith('1') || ref.endsWith('2')) << ref.toStdString();

  // One visible column: no merge, the title in A1.
  for (const char* f : {"MC", "JF", "CS", "SR", "DJSJ", "XFSJ"}) label(rs, f, f, 0, false);
  // Only BM is still visible; JP was already hidden in SetUp.
  msgs.files.push_back(path("one.xlsx"));
  ExportToExcel(rs, "编码表", "黑体", 18);
  wb = readXlsx(path("one.xlsx"));
  ASSERT_TRUE(wb.ok);
  EXPECT_TRUE(wb.merges.isEmpty());
  EXPECT_EQ(wb.text("A1"), "编码表");
  EXPECT_EQ(wb.text("A3"), "0012");
  // A single visible column means nothing is written in column B.
  EXPECT_EQ(wb.cell("B3"), nullptr);
}

TEST_F(ExcelExportTest, FileNamesCancelAndReplacing) {
  struct Case { const char* chosen; const char* written; };
  // No suffix gets ".xlsx", ".xls" becomes ".xlsx", ".XLSX" is kept whatever its case, and any
  // other suffix stays with ".xlsx" appended.
  for (const Case& c : {Case{"a", "a.xlsx"}, Case{"b.xls", "b.xlsx"}, Case{"c.XLSX", "c.XLSX"}, Case{"d.txt", "d.txt.xlsx"}})
    EXPECT_EQ(xlsxFileName(path(c.chosen)), path(c.written));

  // A cancel writes nothing.
  ExportToExcel(rs, "会员清单", "黑体", 18);
  // The dialog was still shown once; with no queued answer it counts as cancelled.
  EXPECT_EQ(msgs.fileDialogs.size(), 1u);
  // Hidden files are listed too, so a leftover temporary file would fail this check.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // A title that names folders is proposed as one file name.
  msgs.files.push_back(path("x.xlsx"));
  ExportToExcel(rs, "2024/03 ..\\销售", "黑体", 18);
  // Both slash kinds become "_", while dots and spaces are kept. For example, "2024/03 ..\\销售"
  // becomes "2024_03 .._销售".
  EXPECT_EQ(msgs.fileDialogs.back().fileName, "2024_03 .._销售");

  // An existing workbook is replaced whole, keeping its permissions.
  QFile old(path("x.xlsx"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // 200000 bytes is larger than the new workbook, so a write that only overlaid the old content
  // would leave the file too big.
  old.write(QByteArray(200000, 'x'));
  old.close();
  QFile::setPermissions(path("x.xlsx"), QFile::ReadOwner | QFile::WriteOwner);
  msgs.files.push_back(path("x.xlsx"));
  ExportToExcel(rs, "会员清单", "黑体", 18);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_EQ(readXlsx(path("x.xlsx")).text("A1"), "会员清单");
  EXPECT_LT(QFileInfo(path("x.xlsx")).size(), 200000);
  // The User flags describe the running user's access and vary by platform, so only the remaining
  // bits are compared.
  const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
  EXPECT_EQ(QFile::permissions(path("x.xlsx")) & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
  // Only the target remains, so no temporary or backup file was left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.xlsx"});
}

TEST_F(ExcelExportTest, AFailedWriteSaysSoAndLeavesNoFile) {
  // The chosen name is taken by a non-empty folder.
  ASSERT_TRUE(QDir(dir.path()).mkpath("taken.xlsx/inner"));  // a folder under the chosen name
  struct Case { QString chosen; QString reason; };
  const Case cases[] = {
      {path("missing/m.xlsx"), "文件夹["},
      {path("taken.xlsx"), "是一个文件夹"},
  };
  for (const Case& c : cases) {
    // The recordings are reset so that each case counts only its own messages.
    msgs.clear();
    msgs.files.push_back(c.chosen);
    ExportToExcel(rs, "会员清单", "黑体", 18);
    ASSERT_EQ(msgs.shown.size(), 1u) << c.chosen.toStdString();
    EXPECT_TRUE(msgs.lastText().startsWith("导出失败！原因：")) << msgs.lastText().toStdString();
    EXPECT_TRUE(msgs.lastText().contains(c.reason)) << msgs.lastText().toStdString();
    EXPECT_EQ(msgs.shown[0].icon, ui::Icon::Warning);
  }
  // Neither failure created anything beside the pre-made folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"taken.xlsx"});
  EXPECT_FALSE(QDir(dir.path()).exists("missing"));

  // A failure while the workbook is written (a text longer than a cell holds): the temporary
  // file goes, and an older workbook of that name stays as it was.
  QFile old(path("keep.xlsx"));
  // An existing workbook with known content, to show that a failed write leaves it untouched.
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  db::RowSet longText;
  // 40000 characters is more than the 32767 a spreadsheet cell holds, so the write fails partway.
  longText.load(db::Rows({"BZ"}, {{QString(40000, u'长')}}));
  msgs.clear();
  msgs.files.push_back(path("keep.xlsx"));
  ExportToExcel(longText, "备注", "黑体", 18);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_TRUE(msgs.lastText().startsWith("导出失败！原因：写入工作簿失败：")) << msgs.lastText().toStdString();
  // The temporary file is gone and no second file appeared.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.xlsx"});
  QFile kept(path("keep.xlsx"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
}

TEST_F(ExcelExportTest, AViewExportsItsShownColumnsWithKindsFromTheValues) {
  // Only the first row is fully filled; the second row has just a code, so its other cells are
  // empty.
  QStandardItemModel model(2, 4);
  const QStringList heads = {"编码", "成本", "数量", "日期"};
  for (int c = 0; c < 4; ++c) model.setHorizontalHeaderItem(c, new QStandardItem(heads[c]));
  model.setData(model.index(0, 0), QString("007"));
  model.setData(model.index(0, 1), 8.5);
  model.setData(model.index(0, 2), 4);
  model.setData(model.index(0, 3), QDate(2024, 1, 2));
  model.setData(model.index(1, 0), QString("008"));
  QTableView view;
  view.setModel(&model);
  // Column 1 is hidden, so the three shown columns are exported as A, B and C.
  view.setColumnHidden(1, true);  // the cost is not shown, so it is not exported
  msgs.files.push_back(path("view.xlsx"));
  ExportToExcel(&view, "清单", "黑体", 18);
  const Workbook wb = readXlsx(path("view.xlsx"));
  ASSERT_TRUE(wb.ok);
  EXPECT_EQ(wb.merges, QStringList{"A1:C1"});
  EXPECT_EQ(wb.text("B2"), "数量");
  EXPECT_EQ(wb.text("A3"), "007");
  EXPECT_EQ(wb.cell("A3")->format, "@");
  // The integer 4 in the model is given the integer format, so each column's kind follows its
  // value's type.
  EXPECT_EQ(wb.text("B3"), "4");
  EXPECT_EQ(wb.cell("B3")->format, "0_ ");
  EXPECT_EQ(wb.cell("C3")->format, "yyyy-mm-dd");
  // A QDate value is written as its serial number with a date format.
  EXPECT_EQ(wb.text("C3"), QString::number(serial(QDate(2024, 1, 2))));
}

// ---------------------------------------------------------------- a list of the database

class ExcelExportDbTest : public DbTest {};

TEST_P(ExcelExportDbTest, AGridOfMembersExportsItsShownColumns) {
  // The second member inserted below leaves ZJXFRQ and DH unset, so they read back as null.
  db().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LJJF,ZJXFRQ,DH) values(?,?,?,?,?,?,?)",
            {"H0007", "会员七", "HYQ", 3, 12.3456, QDateTime(QDate(2024, 3, 12), QTime(15, 4, 5)), "0571-1234"});
  db().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LJJF) values(?,?,?,?,?)", {"H0008", "会员八", "HYB", 3, 0});
  db::RowSet members;
  members.setTable("BM_WLDW");
  members.open(db(), "select BM,MC,JP,DWLX,LJJF,ZJXFRQ,DH from BM_WLDW where BM in (?,?) order by BM",
                {"H0007", "H0008"});
  ASSERT_EQ(members.rowCount(), 2);
  ui::DataGrid grid;
  // The grid's column order, with DH before DWLX, sets the sheet order, not the query's order.
  QList<ui::GridColumn> cols = {ui::gridColumn("BM", "会员编码", 80), ui::gridColumn("MC", "会员名称", 120),
                                ui::gridColumn("JP", "简拼", 60),     ui::gridColumn("DH", "电话", 90),
                                ui::gridColumn("DWLX", "类型", 40),   ui::gridColumn("LJJF", "累计积分", 80),
                                ui::gridColumn("ZJXFRQ", "最近消费", 90)};
  grid.setRowSet(&members, cols);
  // Hides grid column 2, JP, so six columns remain.
  grid.setColumnVisible(2, false);
  // Closed before the export to check that the export reopens the list; see the active() check.
  members.close();  // a closed list is opened again first
  msgs.files.push_back(appPath() + "members");
  ExportToExcel(&grid, "会员清单", "黑体", 18);
  EXPECT_TRUE(msgs.shown.empty()) << msgs.lastText().toStdString();
  EXPECT_TRUE(members.active());

  const Workbook wb = readXlsx(appPath() + "members.xlsx");
  ASSERT_TRUE(wb.ok);
  // Six visible grid columns are merged under the title.
  EXPECT_EQ(wb.merges, QStringList{"A1:F1"});
  const QStringList labels = {"会员编码", "会员名称", "电话", "类型", "累计积分", "最近消费"};
  // The labels come from the grid captions in grid order.
  for (int c = 0; c < labels.size(); ++c) EXPECT_EQ(wb.text(QString(QChar('A' + c)) + "2"), labels[c]);
  EXPECT_EQ(wb.text("A3"), "H0007");
  EXPECT_EQ(wb.text("C3"), "0571-1234");
  // The phone number stays text, so its leading digits and dash are kept.
  EXPECT_EQ(wb.cell("C3")->format, "@");
  EXPECT_EQ(wb.text("D3"), "3");
  EXPECT_EQ(wb.cell("D3")->format, "0_ ");
  // The value keeps full precision even though its format shows two decimals.
  EXPECT_NEAR(wb.text("E3").toDouble(), 12.3456, 1e-9);
  EXPECT_EQ(wb.cell("E3")->format, "0.00");
  EXPECT_EQ(wb.cell("F3")->format, "yyyy-mm-dd");
  EXPECT_NEAR(wb.text("F3").toDouble(), serial(QDate(2024, 3, 12)) + (15 * 3600 + 4 * 60 + 5) / 86400.0, 1e-6);
  // The second member has no date, so the cell is written blank and keeps its style.
  EXPECT_EQ(wb.cell("F4")->type, "n");  // no date
  EXPECT_EQ(wb.cell("G3"), nullptr);
}

// Runs each database test once per engine listed in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, ExcelExportDbTest, TILL_ENGINES);

}  // namespace
