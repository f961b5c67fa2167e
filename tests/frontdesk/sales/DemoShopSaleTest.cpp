// The demo shop keeps its shelf prices with tax, as a shop here does: a handset and an accessory
// cost the customer what their shelf prices say, the amount column the ticket shows adds up to
// the amount due, and the printed ticket (the 80 mm slip the demo ships) shows the same total
// with its tax line. Every goods item of the demo sells at its shelf and its minimum price as the
// demo's cashier, on the demo's basis and on an account set kept without tax; the checks and
// figures around the price (minimum price, cost, benefit, the return's amount column, the slip
// after a reduction) each stand on the shop's own price basis; and the demo works as a shop: its
// members with stored value pay by their cards, its goods sit in leaf categories.

#include "tests/frontdesk/sales/SalesFixture.h"

#include "core/print/PrintFormats.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "frontdesk/sales/SalesTicketDialogs.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "frontdesk/shift/ConsumptionRecord.h"
#include "tests/support/FormKeys.h"

#include <QImage>
#include <QPainter>

#include <map>

using namespace till;
using namespace till::frontdesk;
using namespace Qt::StringLiterals;

namespace {

QStringList textsOf(const report::ReportDocument& doc) {
  QStringList texts;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText& t : p.items) texts << t.text;
  return texts;
}

class DemoShopSaleTest : public test::SalesFixture {
 protected:
  DemoShopSaleTest() { demoTaxes = true; }

  // The demo's cashier 张收银 with the rights his staff record gives him.
  void asDemoCashier() {
    LoginState& l = app().login;
    l.RightsMenu = storedText("select QX_CD from BM_YG where BM='0001'");
    l.RightsDoc = storedText("select QX_DJ from BM_YG where BM='0001'");
    l.RightsOther = storedText("select QX_QT from BM_YG where BM='0001'");
    ASSERT_TRUE(l.RightsOther.contains("'SJTZ'"));
    ASSERT_FALSE(l.RightsOther.contains("'CanLowPrice'"));
  }
  // An account set kept on prices without tax: its price lists hold prices without tax.
  void keptWithoutTax() {
    db().exec("update GG_XTBL set SJ_GZFS='DJ'");
    LoadSettings();
    ASSERT_EQ(app().settings.SJ_GZFS, "DJ");
  }
  static QString money(double v) { return QString::number(v, 'f', 2); }
  // What the demo's shelves say for the store 0101, on the account set's price basis: the
  // speaker's special price, the store's own prices of cable and case, else the goods' LSJ.
  static double shelfPrice(const QString& goods) {
    static const std::map<QString, double> shelves = {{"0101001", 2399}, {"0201001", 27}, {"0301001", 22},
                                                       {"0401001", 50},  {"0501001", 10}, {"0601001", 109}};
    return shelves.at(goods);
  }

  // A new ticket of one unit of the goods (by a serial in stock when it takes one), at its shelf
  // price or at the price typed into the entry box.
  SalesTicket& ticketOf(const QString& goods, const QString& typedPrice = {}) {
    SalesTicket& tk = open();
    const QString serial =
        storedText("select min(CHKH) from KC_KCDTB where BMBM='0101' and SPBM=? and KCSL>0 and CHKH<>''", {goods});
    tk.entry().EntryBoxEnter(serial.isEmpty() ? goods : serial);
    EXPECT_EQ(lineText("SPBM"), goods);
    if (!typedPrice.isEmpty()) tk.entry().EntryBoxEnter(typedPrice);
    return tk;
  }

  // Finalized at the exact amount due; the sale is booked, and the amount due, the sum under the
  // amount column the sales window shows and the printed slip's total agree to the cent.
  void finalizeAndCompare(SalesTicket& tk) {
    const QString id = tk.TicketId;
    ui.pay = [](SalesPayment& p) { return p.Confirm(); };
    ASSERT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");
    const double due = stored("select YJS from XSD_ZB where ID=?", {id});
    EXPECT_EQ(money(due), money(stored("select sum(HJ) from XSD_MX where ID=?", {id})));
    EXPECT_EQ(money(due), money(stored("select XJS from XSD_ZB where ID=?", {id})));
    {
      std::unique_ptr<TFormXS_XSD_POS> form(TFormXS_XSD_POS::CreateForTicket(nullptr, id));
      test::activate(form.get());
      ui::DataGrid& grid = *form->grid;
      EXPECT_TRUE(grid.column(grid.columnOf("HJ")).visible);
      EXPECT_FALSE(grid.column(grid.columnOf("JE")).visible);
      EXPECT_EQ(grid.footerText(grid.columnOf("HJ")), money(due));
    }
    const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(open(id));
    DocumentPrintFormat format;
    ASSERT_TRUE(format.load("XSD_POS"));
    const QStringList texts = textsOf(report::LayoutReport(*report::ReportTemplate::load(format.path), *data));
    EXPECT_TRUE(texts.contains("应收：" + money(due))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("合计：" + money(due)));
  }

  // The demo's cable carries the promotion P41 of this kind and these figures only.
  void promotion(const QString& kind, const QString& columns, const QVariantList& values) {
    db().exec("delete from BM_ZPCX where BM='P41'");
    db().exec("insert into BM_ZPCX (BM,LX,QSSJ,JZSJ,QY_FLAG," + columns + ") values ('P41',?,?,?,'T'" +
                  QString(",?").repeated(int(values.size())) + ")",
              QVariantList{kind, QDateTime(today.addDays(-1), QTime()), QDateTime(today.addDays(1), QTime())} + values);
    db().exec("update BM_SP set ZPCX='P41' where BM='0201001'");
  }
  // A ticket of this many cables at their shelf price 27, the customer's when given.
  SalesTicket& cables(int count, const QString& customer = {}) {
    SalesTicket& tk = open();
    if (!customer.isEmpty()) tk.SetCustomerText(customer, false);
    tk.entry().EntryBoxEnter("6900000000024");
    if (count > 1) tk.entry().EntryBoxEnter("+" + QString::number(count));
    lines().setCurrentRow(0);
    return tk;
  }
  std::unique_ptr<SalesPayment> payment() {
    auto p = std::make_unique<SalesPayment>(t().header(), t().settlement(), t().paymentMethods(), t().systemOptions(),
                                            [](int, double) {}, &ui);
    p->IsMember = t().IsMember;
    p->NonDiscountAmount = t().totals().nonDiscountAmount();
    p->Show();
    return p;
  }

  // What the customer pays is what the promotions, the vouchers and the points read: four cables
  // cost 108 on the shop's basis whatever the tax under it.
  void thresholdsOnTheBasis() {
    const QString paid = BasisAmountColumn();
    const char* const amount = PricesWithTax() ? "HJ" : "JE";
    ASSERT_EQ(paid, QLatin1String(amount));
    // Spend 100, 5 off.
    promotion("1", "JE1,ZS1", {100, 5});
    cables(4);
    ASSERT_DOUBLE_EQ(lineNumber(amount, 0), 108);
    EXPECT_DOUBLE_EQ(head("TJE"), 5);
    EXPECT_DOUBLE_EQ(head("YJS"), RoundMoney(head("ZHJ") - 5));
    // Spend 100, a case free.
    promotion("0", "MZJE,ZPBM,ZPSL", {100, "0301001", 1});
    cables(4);
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(lineText("SPBM", 1), "0301001");
    EXPECT_EQ(lineText("ZP", 1), "T");
    EXPECT_DOUBLE_EQ(lineNumber("SL", 1), 1);
    cables(3);  // 81: no case
    EXPECT_EQ(lines().rowCount(), 1);
    db().exec("update BM_SP set ZPCX=NULL where BM='0201001'");
    // Vouchers: 10 for every 100 spent.
    db().exec("update GG_XTBL set DJQ_QY='T', DJQ_MZJE=100, DJQ_DKJE=10");
    struct Voucher {
      int cables;
      double max;
      QString hints;
    } vouchers[] = {{4, 10, " 消费已满108元，可抵扣代金券10元。若再消费92元，即可抵扣代金券20元。"},
                    {8, 20, " 消费已满216元，可抵扣代金券20元。若再消费84元，即可抵扣代金券30元。"},
                    {3, 0, "无提示信息"}};
    for (const Voucher& v : vouchers) {
      SCOPED_TRACE(v.cables);
      cables(v.cables);
      auto p = payment();
      EXPECT_DOUBLE_EQ(p->VoucherMax, v.max);
      EXPECT_EQ(p->Hints, v.hints);
      p->Close();
    }
    db().exec("update GG_XTBL set DJQ_QY='F'");
    // Points: the member pays 24 for a cable and earns 2.4 at 10 a point; 4.00 of it paid by
    // points earns none.
    app().settings.PointsDecimals = 2;
    for (const double byPoints : {0.0, 4.0}) {
      SCOPED_TRACE(byPoints);
      SalesTicket& tk = cables(1, "1001");
      ASSERT_TRUE(tk.IsMember);
      ASSERT_DOUBLE_EQ(lineNumber(amount, 0), 24);
      if (byPoints > 0) {
        const int r = t().settlement().appendRow();
        t().settlement().setValue(r, "XH", 1);
        t().settlement().setValue(r, "LX", 8);
        t().settlement().setValue(r, "JSJE", byPoints);
      }
      ASSERT_TRUE(tk.totals().CheckSettlement()) << msgs.texts().join("\n").toStdString();
      EXPECT_DOUBLE_EQ(head("BCJF"), byPoints > 0 ? 2 : 2.4);
    }
  }

  // A discount never makes a line dearer: two cables at their shelf price 27 (list 29) with 5
  // off stay 49 at a whole-ticket 95 %; a case at 22 (list 25) stays 22 at 90 %, costs 20 at 80 %
  // and 22 again at 100 %.
  void discountsNeverRaiseAPrice() {
    const QString basis = TypedPriceColumn();
    const char* const price = PricesWithTax() ? "DJ_HS" : "DJ";
    // What the lines come to on the basis (the amount due, with tax on a shop with tax).
    const auto onTheBasis = [this] {
      double sum = 0;
      for (int r = 0; r < lines().rowCount(); ++r) sum += lineNumber(BasisAmountColumn().toLatin1().constData(), r);
      return RoundMoney(sum);
    };
    promotion("0", "MZSL,ZSJE", {2, 5});
    SalesTicket& tk = cables(2);
    ASSERT_DOUBLE_EQ(onTheBasis(), 49);
    const double due = head("YJS");
    ui.inputs = {"95"};
    tk.totals().AskWholeTicketDiscount();
    EXPECT_DOUBLE_EQ(lineNumber(price, 0), 27);
    EXPECT_DOUBLE_EQ(onTheBasis(), 49);
    EXPECT_DOUBLE_EQ(head("YJS"), due);
    ASSERT_EQ(basis, QLatin1String(price));
    SalesTicket& cases = open();
    cases.entry().EntryBoxEnter("6900000000031");
    ASSERT_DOUBLE_EQ(lineNumber(price), 22);
    struct Step {
      const char* discount;
      double price;
    } steps[] = {{"90", 22}, {"80", 20}, {"100", 22}, {"95", 22}};
    for (const Step& st : steps) {
      SCOPED_TRACE(st.discount);
      ui.inputs = {st.discount};
      cases.totals().AskWholeTicketDiscount();
      EXPECT_DOUBLE_EQ(lineNumber(price), st.price);
      EXPECT_DOUBLE_EQ(onTheBasis(), st.price);
    }
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  }

  // The manager signs off the handset at 2000 on the shop's price basis: the sign-off shows the
  // prices and amounts of that basis, and the customer pays 2000.
  void signOffOnTheBasis() {
    const bool withTax = PricesWithTax();
    SalesTicket& tk = ticketOf("0101001");
    ASSERT_TRUE(tk.saving().SaveTicket(false)) << msgs.texts().join("\n").toStdString();
    const QString id = tk.TicketId;
    ticket.reset();
    TFormXS_QDYH f(nullptr, id);
    test::activate(&f);
    ui::DataGrid& grid = *f.grid;
    const QStringList shown = withTax ? QStringList{"YJ_HS", "DJ_HS", "HJ"} : QStringList{"YJ", "DJ", "JE"};
    const QStringList hidden = withTax ? QStringList{"YJ", "DJ", "JE", "SE"} : QStringList{"YJ_HS", "DJ_HS", "SE", "HJ"};
    for (const QString& c : shown) EXPECT_TRUE(grid.column(grid.columnOf(c)).visible) << c.toStdString();
    for (const QString& c : hidden) EXPECT_FALSE(grid.column(grid.columnOf(c)).visible) << c.toStdString();
    const char* const price = withTax ? "DJ_HS" : "DJ";
    const char* const amount = withTax ? "HJ" : "JE";
    EXPECT_DOUBLE_EQ(f.signOff().lines().number(0, price), 2399);
    f.signOff().lines().setText(0, price, "2000");
    EXPECT_DOUBLE_EQ(f.signOff().lines().number(0, amount), 2000);
    if (withTax) {
      // The amount the customer pays can be typed too: the price follows from it.
      f.signOff().lines().setText(0, amount, "1990");
      EXPECT_DOUBLE_EQ(f.signOff().lines().number(0, price), 1990);
      f.signOff().lines().setText(0, price, "2000");
    }
    f.Edit_QDR->setText("0002");
    f.Edit_QDR->setModified(true);
    f.Edit_Password->setText("5678");
    msgs.clear();
    f.confirm();
    EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select %1 from XSD_MX where ID=?").arg(QLatin1String(price)), {id}), 2000);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select %1 from XSD_MX where ID=?").arg(QLatin1String(amount)), {id}), 2000);
    SalesTicket& again = open(id);
    EXPECT_DOUBLE_EQ(again.headerNumber("YJS"), withTax ? 2000 : stored("select HJ from XSD_MX where ID=?", {id}));
  }

  // Every active goods item of the demo, at its shelf price and at its minimum price; a price
  // below the minimum is refused with nothing booked.
  void sellEveryGoodsItem() {
    asDemoCashier();
    const QString basis = TypedPriceColumn();
    const db::Rows goods = db().query("select BM,LSJ,ZDJ from BM_SP where QY_FLAG='T' order by BM");
    ASSERT_EQ(goods.size(), 6);
    for (int g = 0; g < goods.size(); ++g) {
      const QString code = goods.text(g, "BM");
      SCOPED_TRACE(code.toStdString());
      const double shelf = shelfPrice(code);
      const double minimum = goods.number(g, "ZDJ");
      SalesTicket& atShelf = ticketOf(code);
      EXPECT_DOUBLE_EQ(lineNumber(basis.toLatin1().constData()), shelf);
      finalizeAndCompare(atShelf);
      if (minimum <= 0) continue;  // no minimum price
      msgs.clear();
      SalesTicket& below = ticketOf(code, money(minimum - 0.01));
      ui.pay = [](SalesPayment& p) { return p.Confirm(); };
      EXPECT_FALSE(below.saving().Finalize(true));
      EXPECT_TRUE(msgs.texts().contains(u"落单失败！原因：当前行商品的售价低于最低售价("_s + generalNumberText(minimum) +
                                        u")！"_s))
          << msgs.texts().join("\n").toStdString();
      EXPECT_NE(storedText("select SH from XSD_ZB where ID=?", {below.TicketId}), "T");
      SalesTicket& atMinimum = ticketOf(code, money(minimum));
      EXPECT_DOUBLE_EQ(lineNumber(basis.toLatin1().constData()), minimum);
      finalizeAndCompare(atMinimum);
    }
  }
};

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

TEST_P(DemoShopSaleTest, EveryGoodsItemSellsAtItsShelfAndItsMinimumPrice) {
  ASSERT_EQ(app().settings.SJ_GZFS, "DJ_HS");
  sellEveryGoodsItem();
}

TEST_P(DemoShopSaleTest, EveryGoodsItemSellsOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  sellEveryGoodsItem();
}

TEST_P(DemoShopSaleTest, PromotionsVouchersAndPointsReadWhatTheCustomerPays) { thresholdsOnTheBasis(); }

TEST_P(DemoShopSaleTest, PromotionsVouchersAndPointsOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  thresholdsOnTheBasis();
}

TEST_P(DemoShopSaleTest, ADiscountNeverMakesALineDearer) { discountsNeverRaiseAPrice(); }

TEST_P(DemoShopSaleTest, ADiscountNeverMakesALineDearerOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  discountsNeverRaiseAPrice();
}

TEST_P(DemoShopSaleTest, TheSignOffIsOnThePriceTheCustomerPays) { signOffOnTheBasis(); }

TEST_P(DemoShopSaleTest, TheSignOffIsOnThePriceWithoutTaxOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  signOffOnTheBasis();
}

TEST_P(DemoShopSaleTest, TheStocksCostIsComparedWithThePriceWithoutTax) {
  // The cable's shelf 27 and minimum 10 are prices with tax; its stock cost 9 is kept without
  // tax: at 10 (8.85 without tax) the cashier sells below cost, which he may not.
  asDemoCashier();
  db().exec("update KC_KCDTB set KCJE=450, CBJJ=9 where BMBM='0101' and SPBM='0201001'");
  SalesTicket& tk = ticketOf("0201001", "10.00");
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 8.85);
  ui.pay = [](SalesPayment& p) { return p.Confirm(); };
  EXPECT_FALSE(tk.saving().Finalize(true));
  EXPECT_EQ(msgs.lastText(), "落单失败！原因：当前行商品的售价低于成本均价！");
  EXPECT_DOUBLE_EQ(stock("0201001"), 50);
  finalizeAndCompare(ticketOf("0201001", "11.00"));  // 9.73 without tax
}

TEST_P(DemoShopSaleTest, TheBenefitComparesTheRetailPriceWithThePriceOnItsBasis) {
  struct Case {
    const char* basis;
    const char* typed;  // the handset's price, on the basis
    double benefit;
  } cases[] = {{"DJ_HS", "", 0}, {"DJ_HS", "2000.00", 399}, {"DJ", "", 0}, {"DJ", "2000.00", 399}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.basis) + " " + c.typed);
    app().settings.SJ_GZFS = c.basis;
    SalesTicket& tk = ticketOf("0101001", c.typed);
    EXPECT_DOUBLE_EQ(head("YHE"), c.benefit);
    // The report's retail total and member discount compare the same way.
    const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(tk);
    EXPECT_EQ(data->variable("LSJHJ"), "2399");
    EXPECT_EQ(data->variable("HY_ZKE"), QString::number(c.benefit));
  }
}

TEST_P(DemoShopSaleTest, TheSlipAfterAReductionPrintsTheTaxOfTheTotalAboveTheReduction) {
  // The tax total is the lines' tax: the tax of 合计, before the reduction is taken off it.
  app().login.RightsDoc += u',' + QLatin1String(test::kCashierDocRights);
  SalesTicket& tk = open();
  const QString id = tk.TicketId;
  tk.entry().EntryBoxEnter("6900000000062");  // the speaker, 109
  tk.entry().EntryBoxEnter("+2");
  tk.entry().EntryBoxEnter("6900000000024");  // the cable, 27
  tk.entry().EntryBoxEnter("+8");
  ASSERT_DOUBLE_EQ(head("ZHJ"), 434);
  tk.header().setText(0, "TJE", "4");
  ASSERT_DOUBLE_EQ(head("YJS"), 430);
  EXPECT_DOUBLE_EQ(head("ZSE"), 49.96);  // 218 − 2 × 96.46 and 216 − 8 × 23.89
  ui.pay = [](SalesPayment& p) { return p.Confirm(); };
  ASSERT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
  DocumentPrintFormat format;
  ASSERT_TRUE(format.load("XSD_POS"));
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(open(id));
  const report::ReportDocument doc = report::LayoutReport(*report::ReportTemplate::load(format.path), *data);
  std::map<QString, double> top;  // the summary's figures by their text, with where they stand
  for (const report::PlacedText& t : doc.pages.at(0).items) top[t.text] = t.rect.top();
  const QString total = "合计：434.00", tax = "其中税额：49.96", reduction = "调减：4.00", due = "应收：430.00";
  for (const QString& text : {total, tax, reduction, due}) EXPECT_TRUE(top.count(text)) << text.toStdString();
  // Read down the slip: the total with its tax, then the reduction, then what the customer pays.
  EXPECT_LT(top[total], top[tax]);
  EXPECT_LT(top[tax], top[reduction]);
  EXPECT_LT(top[reduction], top[due]);
}

TEST_P(DemoShopSaleTest, TheReturnShowsTheAmountItPaysBack) {
  app().login.RightsDoc = "'XTD1','XTD2','XTD5','XTD6'";
  TFormXS_THD_POS form;
  test::activate(&form);
  test::key(Qt::Key_F2);  // the entry box
  test::typeText("6900000000017");  // a handset, 2399 with tax
  test::key(Qt::Key_Return);
  ui::DataGrid& grid = *form.grid;
  ASSERT_EQ(form.ticket().lines().rowCount(), 1);
  EXPECT_TRUE(grid.column(grid.columnOf("HJ")).visible);
  for (const char* hidden : {"JE", "SE", "DJ", "YJ"}) EXPECT_FALSE(grid.column(grid.columnOf(hidden)).visible) << hidden;
  EXPECT_EQ(grid.footerText(grid.columnOf("HJ")), "2399.00");
  EXPECT_EQ(form.Label_YJS->text(), "2399.00");
}

TEST_P(DemoShopSaleTest, AFooterOfZeroStaysEmptyOnANewAndOnAReopenedTicket) {
  app().login.RightsDoc += u',' + QLatin1String(test::kCashierDocRights);
  SalesTicket& tk = open();
  const QString id = tk.TicketId;
  tk.entry().EntryBoxEnter("860000000000011");  // a handset at its retail price: no discount
  ui.pay = [](SalesPayment& p) { return p.Confirm(); };
  ASSERT_TRUE(tk.saving().Finalize(true)) << msgs.texts().join("\n").toStdString();
  {
    TFormXS_XSD_POS fresh;  // a new ticket without lines
    test::activate(&fresh);
    for (const char* f : {"SL", "JE", "HJ", "ZKJE"}) EXPECT_EQ(fresh.grid->footerText(fresh.grid->columnOf(f)), "") << f;
  }
  std::unique_ptr<TFormXS_XSD_POS> form(TFormXS_XSD_POS::CreateForTicket(nullptr, id));
  test::activate(form.get());
  const ui::DataGrid& grid = *form->grid;
  EXPECT_EQ(grid.footerText(grid.columnOf("SL")), "1");
  EXPECT_EQ(grid.footerText(grid.columnOf("JE")), "2123.01");
  EXPECT_EQ(grid.footerText(grid.columnOf("HJ")), "2399.00");
  EXPECT_EQ(grid.footerText(grid.columnOf("ZKJE")), "");  // no discount: empty, not "0.00"
}

TEST_P(DemoShopSaleTest, TheDemoWorksAsAShop) {
  // Its goods sit in leaf categories, where the goods picker lists them and a new item goes.
  EXPECT_EQ(stored("select count(*) from BM_SP S where exists (select 1 from BM_SPLB L where L.FL=S.LB)"), 0);
  EXPECT_EQ(stored("select count(*) from BM_SP S where not exists (select 1 from BM_SPLB L where L.BM=S.LB)"), 0);
  // Its members who hold stored value pay by the card they have in use.
  EXPECT_EQ(stored("select count(*) from BM_WLDW W where W.CARD_YE>0 and not exists "
                   "(select 1 from HY_CARD C where C.KHBM=W.BM and C.STATE='在用')"),
            0);
  asDemoCashier();
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);  // 陈会员, 500 on the card
  ASSERT_TRUE(tk.IsMember);
  tk.entry().EntryBoxEnter("6900000000024");
  const double due = head("YJS");
  ui.pay = paying({{"03", money(due)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  EXPECT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), RoundMoney(500 - due));
}

// Every balance of the demo's members has the documents that made it: what a member's
// consumption record adds up from his top-ups, sales, returns, redemptions and opening balances is
// what his row holds (consumption, points, stored value, advance received). After 陈会员 pays a
// case by his card, his record shows the balance left on the card.
TEST_P(DemoShopSaleTest, TheDemosBalancesHaveTheDocumentsThatMadeThem) {
  const auto expectRecordHoldsTheRow = [this](const QString& member) {
    SCOPED_TRACE(member.toStdString());
    ConsumptionRecord r;
    r.load(member);
    const CarriedValues& c = r.carried();
    const auto row = [this, &member](const char* column) {
      return stored(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {member});
    };
    const double points = r.periodSum("BCJF"), redeemed = r.periodSum("DXJF");
    const double topUps = r.periodSum("CZJE"), byCard = r.periodSum("CZXF");
    EXPECT_DOUBLE_EQ(c.consumption + r.periodSum("YJS"), row("LJXF"));
    EXPECT_DOUBLE_EQ(c.points[0] + points, row("LJJF"));
    EXPECT_DOUBLE_EQ(c.points[1] + redeemed, row("DXJF"));
    EXPECT_DOUBLE_EQ(c.points[2] + points - redeemed, row("SYJF"));
    EXPECT_DOUBLE_EQ(c.stored[0] + topUps, row("CARD_CZ"));
    EXPECT_DOUBLE_EQ(c.stored[1] + byCard, row("CARD_XF"));
    EXPECT_DOUBLE_EQ(c.stored[2] + topUps - byCard, row("CARD_YE"));
    EXPECT_DOUBLE_EQ(row("YUSYE"), row("CARD_YE"));  // a member's advance is what his card holds
    EXPECT_DOUBLE_EQ(row("WLYE"), row("YINSYE") - row("YUSYE") - row("YINFYE") + row("YUFYE"));
    return r.storedValueLines().value(2);
  };
  const db::Rows members = db().query("select BM from BM_WLDW where DWLX=3 order by BM");
  ASSERT_GE(members.size(), 4);
  for (int m = 0; m < members.size(); ++m) expectRecordHoldsTheRow(members.text(m, "BM"));
  ASSERT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 500);

  // 陈会员 pays a case by his card.
  asDemoCashier();
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  tk.entry().EntryBoxEnter("6900000000031");
  const double due = head("YJS");
  ASSERT_GT(due, 0);
  ui.pay = paying({{"03", money(due)}});
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  const double left = RoundMoney(500 - due);
  EXPECT_EQ(expectRecordHoldsTheRow("1001"), ConsumptionRecord::SummaryLine("当前余额：", 0, left));
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoShopSaleTest, TILL_ENGINES);

}  // namespace
