// The report engine without a database: templates to and from JSON, the expressions, the layout of
// title, headers, lines, summary and footer for 0, 1 and many lines, painting on images, the
// printer's copies and page range, PDF output and the preview.

#include "core/print/ReportEngine.h"
#include "core/print/ReportTemplate.h"
#include "tests/support/PlacedTexts.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace till;
using namespace till::report;

namespace {

// Lines of plain values and variables by name; remembers every variable asked for.
class FakeData : public ReportData {
 public:
  std::vector<std::map<QString, QString>> lines;
  std::map<QString, QString> variables;
  std::map<QString, QString> header;
  QStringList asked;
  int current = -1;

  int lineCount() const override { return int(lines.size()); }
  void setCurrentLine(int line) override { current = line; }
  std::optional<QString> lineField(const QString& name) const override {
    if (current < 0 || current >= int(lines.size())) return std::nullopt;
    const auto& l = lines[size_t(current)];
    const auto it = l.find(name.toUpper());
    return it == l.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  std::optional<QString> field(const QString& dataset, const QString& name) const override {
    if (dataset != u"SQL_ZB") return std::nullopt;
    const auto it = header.find(name.toUpper());
    return it == header.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  std::optional<QString> variable(const QString& name) override {
    asked << name;
    const auto it = variables.find(name.toUpper());
    return it == variables.end() ? std::nullopt : std::optional<QString>(it->second);
  }

  void addLines(int n) {
    for (int i = 0; i < n; ++i)
      lines.push_back({{"SPMC", QStringLiteral("商品%1").arg(i + 1)}, {"JE", QString::number(10.5 * (i + 1))}});
  }
};

TextItem textAt(double x, double y, double w, double h, const QString& text) { return TextItem::at(x, y, w, h, text); }

// A 100 x 100 mm page with 10 mm margins: title 10, page header 5, column header 5, lines 10,
// summary 10, page footer 5 (so the lines end at 85 mm).
ReportTemplate smallTemplate() {
  ReportTemplate t;
  t.page.paper = "Custom";
  t.page.width = 100;
  t.page.height = 100;
  t.page.left = t.page.top = t.page.right = t.page.bottom = 10;
  t.dataset = "SQL_MX";
  t.ensureBand(BandType::Title).height = 10;
  t.band(BandType::Title)->items.push_back(textAt(0, 0, 80, 10, "[TITLE]"));
  t.band(BandType::Title)->items.back().font = {"黑体", 14, true, false, false};
  t.band(BandType::Title)->items.back().align = HAlign::Center;
  t.ensureBand(BandType::PageHeader).height = 5;
  t.band(BandType::PageHeader)->items.push_back(textAt(0, 0, 80, 5, "单号：[SQL_ZB.[ID]]"));
  t.ensureBand(BandType::ColumnHeader).height = 5;
  t.band(BandType::ColumnHeader)->items.push_back(textAt(0, 0, 40, 5, "商品名称"));
  t.ensureBand(BandType::MasterData).height = 10;
  t.band(BandType::MasterData)->items.push_back(textAt(0, 0, 10, 10, "[LINE#]"));
  t.band(BandType::MasterData)->items.push_back(textAt(10, 0, 40, 10, "[SQL_MX.[SPMC]]"));
  t.band(BandType::MasterData)->items.push_back(textAt(50, 0, 30, 10, "[SQL_MX.[JE]]"));
  t.band(BandType::MasterData)->items.back().decimals = 2;
  t.band(BandType::MasterData)->items.back().align = HAlign::Right;
  t.ensureBand(BandType::Summary).height = 10;
  t.band(BandType::Summary)->items.push_back(textAt(0, 0, 80, 10, "合计：[DXJE]"));
  t.ensureBand(BandType::PageFooter).height = 5;
  t.band(BandType::PageFooter)->items.push_back(textAt(0, 0, 80, 5, "第[PAGE#]页 共[TOTALPAGES#]页"));
  return t;
}

QStringList textsOf(const ReportPage& page, BandType band) {
  QStringList out;
  for (const PlacedText* t : page.itemsOf(band)) out << t->text;
  return out;
}

std::vector<double> topsOf(const ReportPage& page, BandType band) {
  std::vector<double> out;
  for (const PlacedText* t : page.itemsOf(band)) out.push_back(t->rect.y());
  return out;
}

// An item marked hideZero is left off while its values are all empty or 0 (a tax line on a
// ticket without tax); text alone, or one value, prints it.
TEST(ReportLayout, AnItemMarkedHideZeroIsLeftOffWithoutAValue) {
  ReportTemplate t = smallTemplate();
  Band& summary = *t.band(BandType::Summary);
  summary.items.clear();
  for (const char* text : {"其中税额：[SQL_ZB.[ZSE]]", "调减：[SQL_ZB.[TJE]]", "[SQL_ZB.[MISSING]]", "应收：[SQL_ZB.[YJS]]",
                           "[SQL_ZB.[ZSE]]/[SQL_ZB.[YJS]]", "谢谢惠顾", "备注：[SQL_ZB.[BZ]]"}) {
    summary.items.push_back(textAt(0, 0, 80, 5, QString::fromUtf8(text)));
    summary.items.back().hideZero = true;
    summary.items.back().decimals = 2;
  }
  FakeData data;
  data.header = {{"ZSE", "0"}, {"TJE", "0.00"}, {"YJS", "12.5"}, {"BZ", "现金"}};
  const ReportDocument doc = LayoutReport(t, data);
  EXPECT_EQ(textsOf(doc.pages.at(0), BandType::Summary),
            (QStringList{"应收：12.50", "0.00/12.50", "谢谢惠顾", "备注：现金"}));
  EXPECT_EQ(ReportTemplate::fromJson(t.toJson()).value(), t);  // kept in the file
}

TEST(ReportTemplate, JsonRoundTripKeepsEverything) {
  ReportTemplate t = smallTemplate();
  TextItem& it = t.band(BandType::MasterData)->items[1];
  it.borders = BorderLeft | BorderBottom;
  it.wordWrap = true;
  it.valign = VAlign::Bottom;
  it.font.underline = true;
  t.band(BandType::MasterData)->linesPerPage = "[AllRows]";
  t.page.landscape = true;
  const auto back = ReportTemplate::fromJson(t.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
  EXPECT_EQ(back->page.size(), QSizeF(100, 100));
}

TEST(ReportTemplate, RefusesWhatIsNoTemplate) {
  struct Case {
    const char* json;
    const char* why;
  } cases[] = {
      {"not json", "格式错误"},
      {"[1,2]", "不是报表格式文件"},
      {R"({"format":"other"})", "不是报表格式文件"},
      {R"({"format":"till-report","version":2})", "版本太新"},
      {R"({"format":"till-report","bands":[{"type":"script","height":5}]})", "未知的栏"},
      {R"({"format":"till-report","bands":[{"type":"title"},{"type":"title"}]})", "重复的栏"},
      {R"({"format":"till-report","bands":[{"type":"title","height":-5}]})", "超出范围"},
      {R"({"format":"till-report","bands":[{"type":"title","height":1e9}]})", "超出范围"},
      {R"({"format":"till-report","page":{"paper":"A9"}})", "未知的纸张"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(ReportTemplate::fromJson(c.json, &error)) << c.json;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << c.json << " -> " << error.toStdString();
  }
}

TEST(ReportTemplate, RefusesWhatNoPrinterPrints) {
  const auto problemOf = [](const std::function<void(ReportTemplate&)>& change) {
    ReportTemplate t = smallTemplate();
    change(t);
    QString error;
    const bool read = ReportTemplate::fromJson(t.toJson(), &error).has_value();
    EXPECT_EQ(read, templateProblem(t).isEmpty());
    return read ? QString() : error;
  };
  struct Case {
    const char* name;
    std::function<void(ReportTemplate&)> change;
    const char* why;  // empty: printable
  } cases[] = {
      {"as it is", [](ReportTemplate&) {}, ""},
      {"the largest sheet", [](ReportTemplate& t) { t.page.width = t.page.height = kMaxPaperMm; }, ""},
      {"a page of 5 metres", [](ReportTemplate& t) { t.page.width = t.page.height = 5000; }, "纸张尺寸超出范围"},
      {"landscape too long", [](ReportTemplate& t) { t.page.width = 1300; t.page.landscape = true; }, "纸张尺寸超出范围"},
      {"a named paper ignores the custom size", [](ReportTemplate& t) { t.page.paper = "A4"; t.page.width = 5000; }, ""},
      {"margins wider than the page", [](ReportTemplate& t) { t.page.left = 60; t.page.right = 60; }, "页边距超出纸张范围"},
      {"margins leave less than 10 mm", [](ReportTemplate& t) { t.page.top = 50; t.page.bottom = 41; }, "页边距超出纸张范围"},
      {"margins leave 10 mm", [](ReportTemplate& t) { t.page.top = 50; t.page.bottom = 40; }, ""},
      {"too many items", [](ReportTemplate& t) { t.band(BandType::MasterData)->items.resize(kMaxItems + 1); }, "报表项目太多"},
      {"as many items as allowed", [](ReportTemplate& t) { t.band(BandType::MasterData)->items.resize(kMaxItems - 5); }, ""},
      // Lines of no height would stack every line of the document in one place.
      {"lines of no height", [](ReportTemplate& t) { t.band(BandType::MasterData)->height = 0; }, "明细栏高度不能小于1毫米"},
      {"lines lower than a millimetre", [](ReportTemplate& t) { t.band(BandType::MasterData)->height = 0.5; }, "明细栏高度"},
      {"empty lines of no height", [](ReportTemplate& t) {
         t.band(BandType::MasterData)->height = 0;
         t.band(BandType::MasterData)->items.clear();
       }, ""},
      {"a roll", [](ReportTemplate& t) { t.page.paper = "Roll"; t.page.width = 80; }, ""},
      {"a roll narrower than paper is", [](ReportTemplate& t) { t.page.paper = "Roll"; t.page.width = 5; }, "超出范围"},
  };
  for (const Case& c : cases) {
    const QString why = problemOf(c.change);
    if (*c.why) EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << c.name << " -> " << why.toStdString();
    else EXPECT_TRUE(why.isEmpty()) << c.name << " -> " << why.toStdString();
  }
}

TEST(ReportTemplate, BandsKeepTheirOrderAndLandscapeSwapsThePaper) {
  ReportTemplate t;
  t.ensureBand(BandType::PageFooter);
  t.ensureBand(BandType::Title);
  t.ensureBand(BandType::MasterData);
  ASSERT_EQ(t.bands.size(), 3u);
  EXPECT_EQ(t.bands[0].type, BandType::Title);
  EXPECT_EQ(t.bands[1].type, BandType::MasterData);
  EXPECT_EQ(t.bands[2].type, BandType::PageFooter);
  t.page.paper = "A4";
  EXPECT_EQ(t.page.size(), QSizeF(210, 297));
  t.page.landscape = true;
  EXPECT_EQ(t.page.size(), QSizeF(297, 210));
}

TEST(ReportTemplate, SplitsTextIntoLiteralsAndExpressions) {
  struct Case {
    QString text;
    std::vector<TextPart> parts;
  } cases[] = {
      {"plain", {{false, "plain"}}},
      {"[TITLE]", {{true, "TITLE"}}},
      {"单号：[SQL_ZB.[ID]]号", {{false, "单号："}, {true, "SQL_ZB.[ID]"}, {false, "号"}}},
      {"第[PAGE#]页[x]", {{false, "第"}, {true, "PAGE#"}, {false, "页"}, {true, "x"}}},
      {"a[b", {{false, "a[b"}}},
      {"a]b[", {{false, "a]b["}}},
      {"[]", {{true, ""}}},
  };
  for (const Case& c : cases) {
    const auto parts = splitExpressions(c.text);
    ASSERT_EQ(parts.size(), c.parts.size()) << c.text.toStdString();
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].expression, c.parts[i].expression) << c.text.toStdString();
      EXPECT_EQ(parts[i].text, c.parts[i].text) << c.text.toStdString();
    }
  }
  EXPECT_TRUE(isPlainFieldName("ZHJ_1"));
  EXPECT_FALSE(isPlainFieldName("ZHJ;drop"));
  EXPECT_FALSE(isPlainFieldName(""));
  EXPECT_FALSE(isPlainFieldName("金额"));
}

TEST(ReportLayout, NoLinesGiveOnePageWithEveryBand) {
  FakeData data;
  data.variables = {{"TITLE", "演示通讯销售出库单"}, {"DXJE", "零元整"}};
  data.header = {{"ID", "2403120001"}};
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  ASSERT_EQ(doc.pageCount(), 1);
  const ReportPage& p = doc.pages[0];
  EXPECT_EQ(textsOf(p, BandType::Title), QStringList{"演示通讯销售出库单"});
  EXPECT_EQ(textsOf(p, BandType::PageHeader), QStringList{"单号：2403120001"});
  EXPECT_TRUE(textsOf(p, BandType::MasterData).isEmpty());
  EXPECT_EQ(textsOf(p, BandType::Summary), QStringList{"合计：零元整"});
  EXPECT_EQ(topsOf(p, BandType::Summary), std::vector<double>{30});
  EXPECT_EQ(textsOf(p, BandType::PageFooter), QStringList{"第1页 共1页"});
  EXPECT_EQ(topsOf(p, BandType::PageFooter), std::vector<double>{85});
  EXPECT_EQ(p.itemsOf(BandType::Title)[0]->rect, QRectF(10, 10, 80, 10));
}

TEST(ReportLayout, OneLineStandsUnderTheColumnHeader) {
  FakeData data;
  data.addLines(1);
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  ASSERT_EQ(doc.pageCount(), 1);
  const ReportPage& p = doc.pages[0];
  EXPECT_EQ(textsOf(p, BandType::MasterData), (QStringList{"1", "商品1", "10.50"}));
  EXPECT_EQ(p.itemsOf(BandType::MasterData)[1]->rect, QRectF(20, 30, 40, 10));
  EXPECT_EQ(topsOf(p, BandType::Summary), std::vector<double>{40});
  EXPECT_EQ(textsOf(p, BandType::PageHeader), QStringList{"单号："});  // a header field the data lacks
}

TEST(ReportLayout, ManyLinesBreakAboveTheFooterWithHeadersOnEveryPage) {
  FakeData data;
  data.addLines(12);
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  ASSERT_EQ(doc.pageCount(), 3);
  // Page 1: the title and the headers take 20 mm, 5 lines fit above 85 mm; page 2: 6 lines.
  const int perPage[] = {5, 6, 1};
  int line = 1;
  for (int i = 0; i < 3; ++i) {
    const ReportPage& p = doc.pages[size_t(i)];
    EXPECT_EQ(textsOf(p, BandType::Title).size(), i == 0 ? 1 : 0) << i;
    EXPECT_EQ(textsOf(p, BandType::PageHeader).size(), 1) << i;
    EXPECT_EQ(textsOf(p, BandType::ColumnHeader), QStringList{"商品名称"}) << i;
    EXPECT_EQ(topsOf(p, BandType::ColumnHeader), std::vector<double>{i == 0 ? 25.0 : 15.0}) << i;
    const auto lines = p.itemsOf(BandType::MasterData);
    ASSERT_EQ(int(lines.size()), perPage[i] * 3) << i;
    EXPECT_EQ(lines.front()->rect.y(), i == 0 ? 30 : 20) << i;
    for (size_t k = 0; k < lines.size(); k += 3) EXPECT_EQ(lines[k]->text, QString::number(line++));
    EXPECT_LE(lines.back()->rect.bottom(), 85 + 1e-9) << i;
    EXPECT_EQ(textsOf(p, BandType::PageFooter), QStringList{QStringLiteral("第%1页 共3页").arg(i + 1)}) << i;
    EXPECT_EQ(textsOf(p, BandType::Summary).size(), i == 2 ? 1 : 0) << i;
  }
  EXPECT_EQ(doc.pages[2].itemsOf(BandType::MasterData)[1]->text, "商品12");
}

TEST(ReportLayout, SummaryThatDoesNotFitGoesToANewPage) {
  FakeData data;
  data.addLines(11);  // pages 1 and 2 are full
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  ASSERT_EQ(doc.pageCount(), 3);
  EXPECT_TRUE(doc.pages[2].itemsOf(BandType::MasterData).empty());
  EXPECT_EQ(topsOf(doc.pages[2], BandType::Summary), std::vector<double>{20});
}

TEST(ReportLayout, LinesPerPageFromAVariableAndOversizedBands) {
  FakeData data;
  data.addLines(7);
  data.variables = {{"ALLROWS", "3"}};
  ReportTemplate t = smallTemplate();
  t.band(BandType::MasterData)->linesPerPage = "[AllRows]";
  EXPECT_EQ(LayoutReport(t, data).pageCount(), 3);  // 3 + 3 + 1
  data.variables = {{"ALLROWS", "0"}};
  EXPECT_EQ(LayoutReport(t, data).pageCount(), 2);  // as many as fit
  t.band(BandType::MasterData)->linesPerPage = "2";
  EXPECT_EQ(LayoutReport(t, data).pageCount(), 4);

  // A line taller than the page still gets a page of its own, and the layout ends.
  t.band(BandType::MasterData)->linesPerPage.clear();
  t.band(BandType::MasterData)->height = 500;
  const ReportDocument doc = LayoutReport(t, data);
  EXPECT_EQ(doc.pageCount(), 8);
}

TEST(ReportLayout, VariablesAreAskedByNameAndUnknownOnesPrintNothing) {
  FakeData data;
  data.addLines(2);
  data.variables = {{"HYKH", "8800123"}};
  ReportTemplate t;
  t.page.paper = "A4";
  Band& b = t.ensureBand(BandType::MasterData);
  b.items.push_back(textAt(0, 0, 50, 5, "卡[HYKH]|[ NOSUCH ]|[SQL_MX.[NOFIELD]]|[SQL_MX.[SPMC]]"));
  b.items.push_back(textAt(50, 0, 50, 5, "[SQL_MX.[A B]]"));  // no plain field: a variable name
  const ReportDocument doc = LayoutReport(t, data);
  ASSERT_EQ(doc.pageCount(), 1);
  EXPECT_EQ(doc.pages[0].items[0].text, "卡8800123|||商品1");
  EXPECT_EQ(doc.pages[0].items[2].text, "卡8800123|||商品2");
  EXPECT_TRUE(data.asked.contains("HYKH"));
  EXPECT_TRUE(data.asked.contains("NOSUCH"));
  EXPECT_TRUE(data.asked.contains("SQL_MX.[NOFIELD]"));
  EXPECT_TRUE(data.asked.contains("SQL_MX.[A B]"));
  EXPECT_FALSE(data.asked.contains("SQL_MX.[SPMC]"));  // a field of the lines is the engine's own
}

TEST(ReportPaint, TextIsDrawnInsideItsRectangle) {
  FakeData data;
  data.variables = {{"TITLE", "演示通讯销售出库单"}};
  data.addLines(1);
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  const QImage img = RenderPageImage(doc, 0, 100);
  ASSERT_EQ(img.width(), 394);  // 100 mm at 100 dpi
  auto darkIn = [&img](const QRectF& mm) {
    const double s = 100 / 25.4;
    int dark = 0;
    for (int y = int(mm.top() * s); y < int(mm.bottom() * s); ++y)
      for (int x = int(mm.left() * s); x < int(mm.right() * s); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++dark;
    return dark;
  };
  EXPECT_GT(darkIn(QRectF(10, 10, 80, 10)), 20);  // the title
  EXPECT_GT(darkIn(QRectF(60, 30, 30, 10)), 5);   // the line's amount, right aligned
  EXPECT_EQ(darkIn(QRectF(10, 52, 80, 30)), 0);   // nothing between the summary and the footer
  EXPECT_EQ(darkIn(QRectF(0, 0, 100, 9)), 0);     // the top margin
}

TEST(ReportPrint, PlanFollowsCopiesCollationAndPageRange) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  ASSERT_FALSE(printer.supportsMultipleCopies());  // the PDF printer leaves the copies to us
  struct Case {
    int copies;
    bool collate;
    int from, to;  // 0: all pages
    std::vector<int> plan;
  } cases[] = {
      {1, true, 0, 0, {0, 1, 2}},
      {2, true, 0, 0, {0, 1, 2, 0, 1, 2}},
      {2, false, 0, 0, {0, 0, 1, 1, 2, 2}},
      {1, true, 2, 3, {1, 2}},
      {2, false, 2, 3, {1, 1, 2, 2}},
      {3, true, 3, 3, {2, 2, 2}},
      {1, true, 5, 9, {}},
  };
  for (const Case& c : cases) {
    printer.setCopyCount(c.copies);
    printer.setCollateCopies(c.collate);
    if (c.from) {
      printer.setPrintRange(QPrinter::PageRange);
      printer.setFromTo(c.from, c.to);
    } else {
      printer.setPrintRange(QPrinter::AllPages);
    }
    EXPECT_EQ(PrintPlan(printer, 3), c.plan) << c.copies << c.collate << c.from;
  }
}

int pdfPages(const QString& path) {
  const QByteArray pdf = till::test::readFileBytes(path);
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  return int(QString::fromLatin1(pdf).count(page));
}

TEST(ReportPrint, PrintsCopiesAndRangeIntoAPdf) {
  QTemporaryDir dir;
  FakeData data;
  data.addLines(12);
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  ASSERT_EQ(doc.pageCount(), 3);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("all.pdf"));
  QString error;
  ASSERT_TRUE(PrintReport(doc, printer, &error)) << error.toStdString();
  EXPECT_EQ(pdfPages(dir.filePath("all.pdf")), 3);

  QPrinter two(QPrinter::HighResolution);
  two.setOutputFormat(QPrinter::PdfFormat);
  two.setOutputFileName(dir.filePath("two.pdf"));
  two.setCopyCount(2);
  two.setPrintRange(QPrinter::PageRange);
  two.setFromTo(2, 3);
  ASSERT_TRUE(PrintReport(doc, two, &error)) << error.toStdString();
  EXPECT_EQ(pdfPages(dir.filePath("two.pdf")), 4);
  EXPECT_EQ(two.pageLayout().fullRectPoints().size(), QPageSize(QSizeF(100, 100), QPageSize::Millimeter).sizePoints());

  QPdfWriter writer(dir.filePath("writer.pdf"));
  ASSERT_TRUE(RenderPages(doc, writer, {0, 2}, &error));
  EXPECT_EQ(pdfPages(dir.filePath("writer.pdf")), 2);
}

TEST(ReportPrint, PreviewShowsEveryPageOnce) {
  FakeData data;
  data.addLines(12);
  const ReportDocument doc = LayoutReport(smallTemplate(), data);
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("preview.pdf"));
  printer.setCopyCount(2);
  int shown = -1;
  QTimer::singleShot(0, [&shown] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no preview";
      return;
    }
    if (auto* view = dialog->findChild<QPrintPreviewWidget*>()) shown = view->pageCount();
    dialog->reject();
  });
  PreviewReport(doc, printer);
  EXPECT_EQ(shown, 3);
}

TEST(ReportTemplates, TheShippedTemplatesLoadAndLayOut) {
  const QStringList files = QDir(":/PrintFormatDJ").entryList({"*.rtpl"}, QDir::Files);
  EXPECT_EQ(files.size(), 24);  // a slip of 80 mm and one of 58 mm of every kind, and a sheet or a card beside them
  for (const QString& file : files) {
    const std::string name = file.toStdString();
    QString error;
    const auto t = ReportTemplate::load(":/PrintFormatDJ/" + file, &error);
    ASSERT_TRUE(t) << name << ": " << error.toStdString();
    FakeData data;
    data.addLines(9);
    data.variables = {{"ALLROWS", "7"}};
    const ReportDocument doc = LayoutReport(*t, data);
    EXPECT_GE(doc.pageCount(), 1) << name;
    if (t->page.roll()) {
      EXPECT_EQ(doc.pageCount(), 1) << name;  // nine lines are one slip
    }
    for (const ReportPage& p : doc.pages)
      for (const PlacedText& item : p.items) {
        EXPECT_LE(item.rect.right(), doc.pageSize().width() - t->page.right + 1e-9) << name;
        EXPECT_LE(item.rect.bottom(), doc.pageSize().height() - t->page.bottom + 1e-9) << name;
      }
  }
}

// A slip on a roll is as long as what it prints: the page footer follows the summary, nine lines
// take one slip and no second page, a document longer than the longest paper goes on as more
// slips, and the PDF's page is the slip's length.
TEST(ReportLayout, ARollIsAsLongAsItsContent) {
  ReportTemplate t = smallTemplate();
  t.page.paper = "Roll";
  t.page.height = 150;  // not used
  t.page.landscape = true;  // not used
  ASSERT_EQ(ReportTemplate::fromJson(t.toJson()).value(), t);
  struct Case {
    int lines;
    int pages;
    double height;  // margins 10 + 10, title 10, headers 5 + 5, lines of 10, summary 10, footer 5
  } cases[] = {{0, 1, 100}, {9, 1, 145}, {200, 2, 1195}};  // never shorter than the roll's width
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    FakeData data;
    data.addLines(c.lines);
    const ReportDocument doc = LayoutReport(t, data);
    ASSERT_EQ(doc.pageCount(), c.pages);
    EXPECT_EQ(doc.pageSize(), QSizeF(100, c.height));
    EXPECT_EQ(doc.pageSize(0), QSizeF(100, c.height));
    const ReportPage& last = doc.pages.back();
    ASSERT_FALSE(last.itemsOf(BandType::PageFooter).empty());
    const double summaryEnd = last.itemsOf(BandType::Summary).front()->rect.bottom();
    EXPECT_DOUBLE_EQ(last.itemsOf(BandType::PageFooter).front()->rect.top(), summaryEnd);
  }

  FakeData nine;
  nine.addLines(9);
  const ReportDocument doc = LayoutReport(t, nine);
  QTemporaryDir dir;
  QPdfWriter pdf(dir.filePath("slip.pdf"));
  ASSERT_TRUE(RenderPages(doc, pdf, {0}));
  EXPECT_NEAR(pdf.pageLayout().fullRect(QPageLayout::Millimeter).height(), 145, 0.5);
  EXPECT_NEAR(pdf.pageLayout().fullRect(QPageLayout::Millimeter).width(), 100, 0.5);
}

// A slip on a roll reaches the print system as what it is, whatever its length: a portrait page
// of the roll's width (a short slip of 80 x 45 mm was a landscape page "Custom.45x80mm" that the
// print queue turned by 90°), at least as long as the roll is wide; past the longest paper the
// next slip is only as long as what it holds. The printer's page layout, which a print queue
// takes as the job's paper and orientation, is the first slip's; every page of the job has its
// own length.
TEST(ReportPrint, ARollSlipReachesThePrinterUprightAndEachSlipHasItsOwnLength) {
  struct Case {
    double width;
    int lines;
    std::vector<double> lengths;  // margins 10 + 10, title 10, headers 5 + 5, lines of 10, summary 10, footer 5
    const char* paper;            // the printer's paper, as a print queue is given it
  } cases[] = {
      {80, 0, {80}, "Custom.80x80mm"},       // 55 mm of print on a page as long as it is wide
      {58, 0, {58}, "Custom.58x58mm"},
      {80, 3, {85}, "Custom.80x85mm"},
      {80, 9, {145}, "Custom.80x145mm"},
      {80, 200, {1195, 895}, "Custom.80x1195mm"},  // the second slip holds 85 lines, not 1195 mm of roll
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 mm, %2 lines").arg(c.width).arg(c.lines).toStdString());
    ReportTemplate t = smallTemplate();
    t.page.paper = "Roll";
    t.page.width = c.width;
    t.page.left = t.page.right = 0;
    FakeData data;
    data.addLines(c.lines);
    const ReportDocument doc = LayoutReport(t, data);
    ASSERT_EQ(doc.pageCount(), int(c.lengths.size()));
    for (int p = 0; p < doc.pageCount(); ++p) {
      EXPECT_EQ(doc.pageSize(p), QSizeF(c.width, c.lengths[size_t(p)])) << p;
      const QPageLayout layout = PageLayoutOf(doc, p);
      EXPECT_EQ(layout.orientation(), QPageLayout::Portrait) << p;
      EXPECT_EQ(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(c.width, c.lengths[size_t(p)])) << p;
    }

    const QString file = dir.filePath(QStringLiteral("slip-%1-%2.pdf").arg(c.width).arg(c.lines));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageOrientation(QPageLayout::Landscape);  // whatever the printer was left on
    QString error;
    ASSERT_TRUE(PrintReport(doc, printer, &error)) << error.toStdString();
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.pageLayout().pageSize().key(), QString::fromLatin1(c.paper));
    EXPECT_EQ(printer.pageLayout().margins(), QMarginsF());
    const std::vector<QSizeF> pages = test::pdfPageSizes(file);
    ASSERT_EQ(pages.size(), c.lengths.size());
    for (size_t p = 0; p < pages.size(); ++p) {
      EXPECT_NEAR(pages[p].width(), c.width, test::kPdfPointMm) << p;
      EXPECT_NEAR(pages[p].height(), c.lengths[p], test::kPdfPointMm) << p;
    }
  }
}

// A sheet keeps its paper and orientation: a landscape A4 list goes out as landscape A4.
TEST(ReportPrint, ASheetKeepsItsPaperAndOrientation) {
  ReportTemplate t = smallTemplate();
  t.page.paper = "A4";
  t.page.landscape = true;
  FakeData data;
  data.addLines(3);
  const ReportDocument doc = LayoutReport(t, data);
  EXPECT_EQ(doc.pageSize(0), QSizeF(297, 210));
  const QPageLayout layout = PageLayoutOf(doc, 0);
  EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
  EXPECT_EQ(layout.pageSize().size(QPageSize::Millimeter), QSizeF(210, 297));
}

// A band that shrinks gives up the rows of the items hideZero left off, so a slip has no gaps
// where a cash sale has no card or points; a row a printed item shares stays.
TEST(ReportLayout, AShrinkingBandGivesUpTheRowsOfItemsLeftOff) {
  ReportTemplate t = smallTemplate();
  Band& summary = *t.band(BandType::Summary);
  summary.height = 25;
  summary.items.clear();
  const struct {
    double x, y, height;
    const char* text;
  } rows[] = {{0, 0, 5, "应收：[SQL_ZB.[YJS]]"}, {0, 5, 5, "储值卡：[SQL_ZB.[CZJE]]"}, {40, 5, 10, "备注：[SQL_ZB.[BZ]]"},
              {0, 10, 5, "积分：[SQL_ZB.[DXJF]]"}, {0, 15, 5, "会员卡：[SQL_ZB.[CARD]]"}, {0, 20, 5, "谢谢惠顾"}};
  for (const auto& r : rows) {
    summary.items.push_back(textAt(r.x, r.y, 40, r.height, QString::fromUtf8(r.text)));
    summary.items.back().hideZero = true;
  }
  FakeData data;
  data.header = {{"YJS", "12999"}, {"CZJE", "0"}, {"BZ", "现金"}, {"DXJF", ""}, {"CARD", ""}};
  for (bool shrink : {false, true}) {
    SCOPED_TRACE(shrink);
    summary.shrink = shrink;
    const ReportDocument doc = LayoutReport(t, data);
    const ReportPage& page = doc.pages.at(0);
    EXPECT_EQ(textsOf(page, BandType::Summary), (QStringList{"应收：12999", "备注：现金", "谢谢惠顾"}));
    const double top = page.itemsOf(BandType::Summary).front()->rect.top();
    // Shrinking: the card row is kept by the remark beside it, the points and card rows go.
    const std::vector<double> tops = shrink ? std::vector<double>{top, top + 5, top + 15} : std::vector<double>{top, top + 5, top + 20};
    EXPECT_EQ(topsOf(page, BandType::Summary), tops);
  }
  EXPECT_EQ(ReportTemplate::fromJson(t.toJson()).value(), t);  // kept in the file
}

// A wrapped text that needs more rows than its place grows downwards: what lies below it in its
// band moves down, what stands beside it stays, the band is as much taller, and a grown line
// that no longer fits above the page footer goes on the next page. A text on one row stays.
TEST(ReportLayout, AWrappedTextGrowsItsBand) {
  ReportTemplate t = smallTemplate();
  Band& lines = *t.band(BandType::MasterData);
  lines.items.clear();
  lines.items.push_back(textAt(0, 0, 40, 5, "[SQL_MX.[SPMC]]"));
  lines.items.back().wordWrap = true;
  lines.items.push_back(textAt(50, 0, 30, 5, "[SQL_MX.[JE]]"));  // beside the name
  lines.items.push_back(textAt(0, 5, 80, 5, "串号：[SQL_MX.[CHKH]]"));  // below it
  const QString longName = QStringLiteral("星辰X1 Pro Max 5G全网通双卡双待 256GB 曜石黑色官方标配限量版");
  FakeData data;
  for (int i = 1; i <= 4; ++i) data.lines.push_back({{"SPMC", "短名"}, {"JE", QString::number(i)}, {"CHKH", "1"}});
  data.lines.push_back({{"SPMC", longName}, {"JE", "5"}, {"CHKH", "5"}});
  data.lines.push_back({{"SPMC", "短名"}, {"JE", "6"}, {"CHKH", "6"}});
  const ReportDocument doc = LayoutReport(t, data);
  EXPECT_EQ(test::textsOutOfPlace(doc), QStringList());
  ASSERT_EQ(doc.pageCount(), 2);
  // Four lines of one row each fill the first page to 70 mm: the grown fifth does not fit above
  // the footer at 85 mm, though a line of its template's height would.
  const auto first = doc.pages[0].itemsOf(BandType::MasterData);
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(topsOf(doc.pages[0], BandType::MasterData),
            (std::vector<double>{30, 30, 35, 40, 40, 45, 50, 50, 55, 60, 60, 65}));
  for (const PlacedText* p : first) EXPECT_DOUBLE_EQ(p->rect.height(), 5);
  const auto second = doc.pages[1].itemsOf(BandType::MasterData);
  ASSERT_EQ(second.size(), 6u);
  const PlacedText& name = *second[0];
  EXPECT_EQ(name.text, longName);
  EXPECT_DOUBLE_EQ(name.rect.top(), 20);  // under the headers; the title was the first page's
  EXPECT_GT(name.rect.height(), 10);       // three rows or more in 40 mm
  EXPECT_DOUBLE_EQ(second[1]->rect.top(), 20);                // beside it: stays
  EXPECT_DOUBLE_EQ(second[2]->rect.top(), name.rect.bottom());  // below it: moves down
  EXPECT_DOUBLE_EQ(second[3]->rect.top(), second[2]->rect.bottom());  // the band is as much taller
  EXPECT_EQ(second[3]->text, "短名");

  // Painted in rows inside its place: ink in its lower rows, none right of it.
  const QImage image = RenderPageImage(doc, 1, 300);
  const double px = 300 / 25.4;
  const auto inked = [&](double x0, double y0, double x1, double y1) {
    for (int y = int(y0 * px); y < int(y1 * px); ++y)
      for (int x = int(x0 * px); x < int(x1 * px); ++x)
        if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
  };
  EXPECT_TRUE(inked(name.rect.left(), name.rect.bottom() - 5, name.rect.right(), name.rect.bottom()));
  EXPECT_FALSE(inked(name.rect.right() + 0.2, name.rect.top(), 60, name.rect.bottom()));
}

}  // namespace
