// The quick table print of a small row set: the title on the first page, the page header and the
// column titles on every page, the footer with the page number, the columns fitted to the paper,
// and the pages written into a PDF.

#include "core/db/RowSet.h"
#include "core/print/TablePrint.h"
#include "core/ui/Messages.h"
#include "tests/support/PlacedTexts.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace till;
using namespace till::report;

namespace {

void fill(db::RowSet& rs, int rows) {
  std::vector<QVariantList> data;
  for (int i = 1; i <= rows; ++i)
    data.push_back({QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i), 10.5 * i});
  rs.load(db::Rows({"BM", "MC", "JE"}, std::move(data)));
  db::FieldInfo f = rs.field(1);
  f.label = "名称";
  rs.setFieldDisplay(1, f);
  f = rs.field(2);
  f.label = "金额";
  rs.setFieldDisplay(2, f);
}

QStringList bandTexts(const ReportPage& page, BandType band) {
  QStringList out;
  for (const PlacedText* t : page.itemsOf(band)) out << t->text;
  return out;
}

TEST(TablePrint, HeaderOnEveryPageAndThePageNumberInTheFooter) {
  db::RowSet rs;
  fill(rs, 60);
  rs.setCurrentRow(30);
  TablePrintOptions o;
  o.title = "会员清单";
  o.header = "日期:2024-03-01至2024-03-12";
  o.footer = "制表日期：2024-03-12";
  o.titleAlign = 1;
  const ReportDocument doc = LayoutTable(o, rs);
  EXPECT_EQ(rs.currentRow(), 0);  // set to the first row
  ASSERT_EQ(doc.pageCount(), 2);
  int cells = 0;
  for (int p = 0; p < doc.pageCount(); ++p) {
    const ReportPage& page = doc.pages[size_t(p)];
    EXPECT_EQ(bandTexts(page, BandType::Title), p == 0 ? QStringList{"会员清单"} : QStringList{}) << p;
    EXPECT_EQ(bandTexts(page, BandType::PageHeader), QStringList{"日期:2024-03-01至2024-03-12"}) << p;
    EXPECT_EQ(bandTexts(page, BandType::ColumnHeader), (QStringList{"BM", "名称", "金额"})) << p;
    EXPECT_EQ(bandTexts(page, BandType::PageFooter), QStringList{QStringLiteral("制表日期：2024-03-12    第%1页").arg(p + 1)}) << p;
    const auto heads = page.itemsOf(BandType::ColumnHeader);
    const auto lines = page.itemsOf(BandType::MasterData);
    ASSERT_FALSE(lines.empty());
    EXPECT_DOUBLE_EQ(lines.front()->rect.top(), heads.front()->rect.bottom()) << p;  // the lines start under the titles
    cells += int(lines.size());
    const auto title = page.itemsOf(BandType::Title);
    if (!title.empty()) {
      EXPECT_EQ(title[0]->font.family, "黑体");
      EXPECT_TRUE(title[0]->font.bold);
      EXPECT_EQ(title[0]->align, HAlign::Center);
    }
    EXPECT_EQ(heads[0]->font.family, "宋体");
    EXPECT_EQ(page.itemsOf(BandType::PageHeader)[0]->font.family, "宋体");
    EXPECT_EQ(page.itemsOf(BandType::PageHeader)[0]->align, HAlign::Left);
  }
  EXPECT_EQ(cells, 60 * 3);
  const auto first = doc.pages[0].itemsOf(BandType::MasterData);
  EXPECT_EQ(first[0]->text, "0001");
  EXPECT_EQ(first[1]->text, "商品1");
  EXPECT_EQ(first[2]->text, "10.5");
  EXPECT_EQ(first[2]->align, HAlign::Right);  // numbers to the right
  EXPECT_EQ(doc.pages[1].itemsOf(BandType::MasterData).back()->text, "630");

  QTemporaryDir dir;
  QPdfWriter pdf(dir.filePath("table.pdf"));
  QString error;
  ASSERT_TRUE(RenderPages(doc, pdf, {0, 1}, &error)) << error.toStdString();
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  EXPECT_EQ(QString::fromLatin1(till::test::readFileBytes(dir.filePath("table.pdf"))).count(page), 2);
}

TEST(TablePrint, WithoutFooterTextOnlyThePageNumberAndColumnsFitThePaper) {
  db::RowSet rs;
  fill(rs, 3);
  TablePrintOptions o;
  o.title = "交接班记录";
  o.paperSize = 8;  // A3
  o.landscape = true;
  o.titleAlign = 2;
  std::vector<TableColumn> wide;
  for (int i = 0; i < 12; ++i) wide.push_back({"MC", QStringLiteral("列%1").arg(i), 40, false});
  const ReportDocument doc = LayoutTable(o, rs, wide);
  ASSERT_EQ(doc.pageCount(), 1);
  EXPECT_EQ(doc.pageSize(), QSizeF(420, 297));
  const ReportPage& p = doc.pages[0];
  EXPECT_EQ(bandTexts(p, BandType::PageFooter), QStringList{"第1页"});
  EXPECT_TRUE(p.itemsOf(BandType::PageHeader).empty());  // no header text, no header
  EXPECT_EQ(p.itemsOf(BandType::Title)[0]->align, HAlign::Right);
  const auto heads = p.itemsOf(BandType::ColumnHeader);
  ASSERT_EQ(heads.size(), 12u);
  EXPECT_NEAR(heads.back()->rect.right(), 410, 1e-6);  // 12 × 74 mm shrunk into 400 mm
  EXPECT_EQ(bandTexts(p, BandType::MasterData).mid(0, 2), (QStringList{"商品1", "商品1"}));

  // A caption with brackets is text, never an expression.
  std::vector<TableColumn> odd{{"BM", "[TITLE#]", 0, false}, {"NOSUCH", "无此字段", 0, false}};
  const ReportDocument doc2 = LayoutTable(o, rs, odd);
  EXPECT_EQ(bandTexts(doc2.pages[0], BandType::ColumnHeader), (QStringList{"[TITLE#]", "无此字段"}));
  EXPECT_EQ(doc2.pages[0].itemsOf(BandType::MasterData)[1]->text, "");
}

// A row set of `columns` fields: texts, and numbers shown with their decimals.
struct Field {
  QString name, label;
  QVariant value;  // of every row; a QString is a text
  QString format = {};  // the numbers' display format
};

void fillFields(db::RowSet& rs, const std::vector<Field>& fields, int rows) {
  QStringList names;
  std::vector<QVariantList> data(static_cast<size_t>(rows));
  for (const Field& f : fields) {
    names << f.name;
    for (int r = 0; r < rows; ++r) data[size_t(r)] << f.value;
  }
  rs.load(db::Rows(names, std::move(data)));
  for (size_t c = 0; c < fields.size(); ++c) {
    db::FieldInfo f = rs.field(int(c));
    f.label = fields[c].label;
    if (fields[c].value.typeId() != QMetaType::QString) {
      f.type = db::FieldType::Decimal;
      f.displayFormat = fields[c].format;
    }
    rs.setFieldDisplay(int(c), f);
  }
}

// The texts of a band on every page, page by page.
std::vector<QStringList> textsByPage(const ReportDocument& doc, BandType band) {
  std::vector<QStringList> out;
  for (const ReportPage& p : doc.pages) out.push_back(bandTexts(p, band));
  return out;
}

// The goods history of a shop on A4 upright: more columns than the paper is wide. Every figure is
// printed whole on one row in its cell, the names wrap in theirs and every cell is printed: in a
// smaller font on the upright page, or with three columns more on the page turned on its side.
TEST(TablePrint, EveryFigureOfAWideListPrintsWhole) {
  const QString name = QStringLiteral("星辰X1 Pro Max 5G全网通双卡双待 256GB 曜石黑色官方标配");
  const std::vector<Field> history = {
      {"ID", "单据号码", QStringLiteral("240210020001")},
      {"SPBM", "商品编码", QStringLiteral("0101001")},
      {"SPMC", "商品名称", name},
      {"YSMC", "颜色", QStringLiteral("曜石黑")},
      {"CHKH", "串号", QStringLiteral("860000000000037")},
      {"SL", "数量", 1999.0, "0.000"},
      {"YJ_HS", "含税原价", 1769.03, "0.00"},
      {"ZK", "折扣", 100.0, "0.00"},
      {"DJ_HS", "含税单价", 1769.03, "0.00"},
      {"JE", "金额", 6679.0, "0.00"},
      {"SE", "税额", 768.38, "0.00"},
      {"HJ", "价税合计", 3536290.97, "0.00"},
      {"ZDR", "制单人", QStringLiteral("张收银")},
  };
  std::vector<Field> wider = history;
  for (const Field& f : {Field{"RQ", "日期", QStringLiteral("2024-02-10")}, Field{"BMMC", "部门", QStringLiteral("人民路门店")},
                         Field{"JBRMC", "营业员", QStringLiteral("李店长")}})
    wider.push_back(f);
  for (const auto& [fields, paper] : {std::pair{history, QSizeF(210, 297)}, {wider, QSizeF(297, 210)}}) {
    SCOPED_TRACE(fields.size());
    db::RowSet rs;
    fillFields(rs, fields, 40);
    TablePrintOptions o;
    o.title = "商品销售记录";
    o.footer = "制表日期：2024-03-12";
    const ReportDocument doc = LayoutTable(o, rs);
    EXPECT_EQ(doc.pageSize(), paper);
    EXPECT_EQ(test::textsOutOfPlace(doc), QStringList());
    int cells = 0;
    for (const ReportPage& p : doc.pages) {
      EXPECT_EQ(bandTexts(p, BandType::ColumnHeader).size(), fields.size());  // every column on one sheet
      for (const PlacedText* t : p.itemsOf(BandType::MasterData)) {
        ++cells;
        EXPECT_LE(t->rect.right(), paper.width() - 10 + 1e-6);
        EXPECT_GE(t->font.size, 7);
      }
    }
    EXPECT_EQ(cells, 40 * int(fields.size()));
    const QStringList first = bandTexts(doc.pages[0], BandType::MasterData);
    for (const char* figure : {"240210020001", "860000000000037", "1999.000", "1769.03", "6679.00", "3536290.97"})
      EXPECT_TRUE(first.contains(QString::fromLatin1(figure))) << figure;
    // The cells of a line are framed alike, however many rows its name takes.
    const auto cellsOfPage = doc.pages[0].itemsOf(BandType::MasterData);
    for (size_t i = 0; i < cellsOfPage.size(); ++i) {
      const PlacedText& lead = *cellsOfPage[i - i % fields.size()];
      EXPECT_DOUBLE_EQ(cellsOfPage[i]->rect.top(), lead.rect.top()) << i;
      EXPECT_DOUBLE_EQ(cellsOfPage[i]->rect.bottom(), lead.rect.bottom()) << i;
    }
    // The name takes more than one row; the figures stay on one.
    for (const PlacedText* t : doc.pages[0].itemsOf(BandType::MasterData)) {
      if (t->text == name) {
        EXPECT_TRUE(t->wordWrap);
      }
      if (t->text == "3536290.97") {
        EXPECT_FALSE(t->wordWrap);
      }
    }

    // On the printer: the pages of the layout on their paper.
    const test::Printed printed =
        test::printedBy([&] { EXPECT_TRUE(PrintDataSet(o.title, QString(), o.footer, rs, 9, false, 0, 0)); });
    ASSERT_EQ(printed.pages.size(), size_t(doc.pageCount()));
    for (const QSizeF& page : printed.pages) {
      EXPECT_NEAR(page.width(), paper.width(), test::kPdfPointMm);
      EXPECT_NEAR(page.height(), paper.height(), test::kPdfPointMm);
    }
  }
}

// Columns a little too wide for the paper fit in a smaller font; far too many go on over further
// sheets, each led by the first column again, the pages numbered in turn, every figure whole.
TEST(TablePrint, ASmallerFontThenFurtherSheetsForTheColumns) {
  const auto register_ = [](int numbers) {
    std::vector<Field> fields = {{"BM", "会员编码", QStringLiteral("100000001")}, {"MC", "会员名称", QStringLiteral("陈会员")}};
    for (int i = 0; i < numbers; ++i)
      fields.push_back({QStringLiteral("N%1").arg(i), QStringLiteral("余额%1").arg(i), 3512600.0 + i, "0.00"});
    return fields;
  };
  // One sheet in a smaller font.
  db::RowSet some;
  fillFields(some, register_(12), 5);
  TablePrintOptions o;
  o.title = "会员清单";
  o.landscape = true;
  const ReportDocument smaller = LayoutTable(o, some);
  EXPECT_EQ(test::textsOutOfPlace(smaller), QStringList());
  ASSERT_EQ(smaller.pageCount(), 1);
  const auto cells = smaller.pages[0].itemsOf(BandType::MasterData);
  ASSERT_EQ(cells.size(), 5u * 14);
  EXPECT_LT(cells[0]->font.size, 9);
  EXPECT_TRUE(bandTexts(smaller.pages[0], BandType::MasterData).contains("3512611.00"));

  // Three sheets of columns.
  db::RowSet many;
  const std::vector<Field> fields = register_(40);
  fillFields(many, fields, 5);
  o.footer = "制表日期：2024-03-12";
  const ReportDocument doc = LayoutTable(o, many);
  EXPECT_EQ(test::textsOutOfPlace(doc), QStringList());
  ASSERT_GE(doc.pageCount(), 3);
  QStringList captions;
  for (int p = 0; p < doc.pageCount(); ++p) {
    const ReportPage& page = doc.pages[size_t(p)];
    EXPECT_EQ(bandTexts(page, BandType::PageFooter), QStringList{QStringLiteral("制表日期：2024-03-12    第%1页").arg(p + 1)});
    const QStringList heads = bandTexts(page, BandType::ColumnHeader);
    ASSERT_FALSE(heads.isEmpty());
    EXPECT_EQ(heads[0], "会员编码");  // each sheet leads with the first column
    EXPECT_EQ(bandTexts(page, BandType::MasterData)[0], "100000001");
    for (const PlacedText* t : page.itemsOf(BandType::MasterData)) EXPECT_EQ(t->font.size, 9);
    captions += heads;
  }
  for (const Field& f : fields) EXPECT_TRUE(captions.contains(f.label)) << f.label.toStdString();
  EXPECT_EQ(captions.count("会员编码"), doc.pageCount());
  EXPECT_EQ(captions.count("余额39"), 1);
  EXPECT_EQ(textsByPage(doc, BandType::Title)[0], QStringList{"会员清单"});
}

// PrintDataSet prints: the table goes to the printer on its paper, no preview comes up; a printer
// that cannot be written to is told, and nothing is left behind.
TEST(TablePrint, PrintDataSetPrintsOnThePrinterWithoutAPreview) {
  ui::ScopedRecordingMessages msgs;
  db::RowSet rs;
  fill(rs, 60);
  const test::Printed portrait = test::printedBy([&] {
    EXPECT_TRUE(PrintDataSet("销售出库记录", QString(), "制表日期：2024-03-12", rs, 9, false, 0, 0));
  });
  EXPECT_FALSE(portrait.windowShown);
  EXPECT_EQ(portrait.jobs, 1);
  ASSERT_EQ(portrait.pages.size(), 2u);
  for (const QSizeF& page : portrait.pages) {
    EXPECT_NEAR(page.width(), 210, test::kPdfPointMm);
    EXPECT_NEAR(page.height(), 297, test::kPdfPointMm);
  }
  const test::Printed landscape = test::printedBy([&] { PrintDataSet("会员清单", QString(), QString(), rs, 8, true, 0, 0); });
  ASSERT_FALSE(landscape.pages.empty());
  EXPECT_NEAR(landscape.pages.front().width(), 420, test::kPdfPointMm);
  EXPECT_NEAR(landscape.pages.front().height(), 297, test::kPdfPointMm);
  EXPECT_TRUE(msgs.shown.empty());

  QTemporaryDir dir;
  report::setPrinterFactory([&dir] {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir.filePath("missing/folder/list.pdf"));
    return printer;
  });
  EXPECT_FALSE(PrintDataSet("会员清单", QString(), QString(), rs, 9, false, 0, 0));
  report::setPrinterFactory(nullptr);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "打印失败！原因：没有正确安装打印机驱动程序！");
}

}  // namespace
