// The demo shop keeps its shelf prices with tax, as a shop here does: a handset and an accessory
// cost the customer what their shelf prices say, the amount column the ticket shows adds up to
// the amount due, and the printed ticket (the 80 mm slip the demo ships) shows the same total
// with its tax line.

#include "tests/frontdesk/SalesFixture.h"

#include "core/print/PrintFormats.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "frontdesk/SalesTicketDialogs.h"
#include "frontdesk/XS_XSD_POSForm.h"
#include "tests/support/FormKeys.h"

#include <QImage>
#include <QPainter>

using namespace till;
using namespace till::frontdesk;

namespace {

class DemoShopSaleTest : public test::SalesFixture {
 protected:
  DemoShopSaleTest() { demoTaxes = true; }
};

QStringList textsOf(const report::ReportDocument& doc) {
  QStringList texts;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText& t : p.items) texts << t.text;
  return texts;
}

TEST_P(DemoShopSaleTest, TheCustomerPaysTheShelfPricesOnScreenAndOnPaper) {
  ASSERT_EQ(app().settings.SJ_GZFS, "DJ_HS");  // the demo's prices are prices with tax
  ASSERT_DOUBLE_EQ(app().settings.RT, 13);
  const double handset = stored("select LSJ from BM_SP where BM='0101001'");
  const double cable = stored("select LSJ from SP_PRICE where BMBM='0101' and SPBM='0201001'");  // this shop's shelf
  ASSERT_DOUBLE_EQ(handset, 2399);
  ASSERT_DOUBLE_EQ(cable, 27);

  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("860000000000011");
  EXPECT_DOUBLE_EQ(lineNumber("DJ_HS"), handset);
  EXPECT_DOUBLE_EQ(lineNumber("HJ"), handset);
  EXPECT_DOUBLE_EQ(lineNumber("RT"), 13);
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 2123.01);  // the price without its tax, for the books
  tk.entry().EntryBoxEnter("6900000000024");
  EXPECT_DOUBLE_EQ(lineNumber("HJ"), cable);

  const double due = handset + cable;
  EXPECT_DOUBLE_EQ(head("YJS"), due);
  EXPECT_DOUBLE_EQ(head("ZHJ"), due);
  double shown = 0;  // the amount column the ticket shows (价税合计)
  for (int r = 0; r < lines().rowCount(); ++r) shown += lineNumber("HJ", r);
  EXPECT_DOUBLE_EQ(shown, due);
  EXPECT_EQ(tk.totals().footer().HJ, "2426.00");
  EXPECT_DOUBLE_EQ(head("ZSE"), 279.10);  // 2399 − 2399/1.13 and 27 − 27/1.13

  ui.pay = paying({{"01", "2500"}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  const QString id = prefix() + "0001";
  EXPECT_DOUBLE_EQ(stored("select YJS from XSD_ZB where ID=?", {id}), due);
  EXPECT_DOUBLE_EQ(stored("select XJS from XSD_ZB where ID=?", {id}), due);
  EXPECT_DOUBLE_EQ(stored("select sum(HJ) from XSD_MX where ID=?", {id}), due);

  // On screen: the amount column shown by default is the one that adds up to the amount due.
  {
    std::unique_ptr<TFormXS_XSD_POS> form(TFormXS_XSD_POS::CreateForTicket(nullptr, id));
    test::activate(form.get());
    ui::DataGrid& grid = *form->grid;
    for (const char* shown : {"DJ_HS", "HJ"}) EXPECT_TRUE(grid.column(grid.columnOf(shown)).visible) << shown;
    for (const char* hidden : {"DJ", "JE", "SE"}) EXPECT_FALSE(grid.column(grid.columnOf(hidden)).visible) << hidden;
    EXPECT_EQ(grid.footerText(grid.columnOf("HJ")).trimmed(), "2426.00");
    EXPECT_DOUBLE_EQ(form->Edit_YJS->text().toDouble(), due);
  }

  // The ticket as printed: the cashier's global format, the slip that comes with the demo.
  SalesTicket& again = open(id);
  DocumentPrintFormat format;
  ASSERT_TRUE(format.load("XSD_POS"));
  EXPECT_TRUE(format.path.endsWith("前台销售单打印格式.rtpl")) << format.path.toStdString();
  const auto tpl = report::ReportTemplate::load(format.path);
  ASSERT_TRUE(tpl);
  EXPECT_DOUBLE_EQ(tpl->page.size().width(), 80);
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(again);
  const report::ReportDocument doc = report::LayoutReport(*tpl, *data);
  const QStringList texts = textsOf(doc);
  EXPECT_TRUE(texts.contains("应收：2426.00")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("合计：2426.00"));
  EXPECT_TRUE(texts.contains("其中税额：279.10"));
  EXPECT_TRUE(texts.contains("2399.00"));
  EXPECT_TRUE(texts.contains("27.00"));
  EXPECT_FALSE(texts.contains("调减：0.00"));  // a line without a value is left off
  EXPECT_TRUE(texts.contains("实收：2500.00"));
  EXPECT_TRUE(texts.contains("找零：74.00"));

  if (engine() != db::Engine::SQLite) return;  // the paper once is enough
  ASSERT_EQ(doc.pageCount(), 1);
  QImage page = report::RenderPageImage(doc, 0, 150);
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 80 / 25.4 * 150, 2);
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 500);  // text was painted
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoShopSaleTest, TILL_ENGINES);

}  // namespace
