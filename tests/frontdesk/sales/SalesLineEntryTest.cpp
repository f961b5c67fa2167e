// Lines of the sales ticket: the entry box's rules, the goods lookup with the department's stock,
// the price order (last price, special price, department price, price level), serials, colours,
// discounts and plan types typed into the grid, the serial and goods pickers, re-pricing when the
// customer or the sale type changes, and the deletion rules.

#include "tests/frontdesk/sales/SalesFixture.h"

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;
using Focus = SalesTicketUi::Focus;

namespace {

class SalesLineEntryTest : public SalesFixture {};

TEST_P(SalesLineEntryTest, EntryBoxRules) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");  // 13 characters: a goods lookup
  ASSERT_EQ(lineText("SPBM"), "0201001");
  tk.entry().EntryBoxEnter("+3");
  EXPECT_DOUBLE_EQ(lineNumber("SL"), 3);
  EXPECT_DOUBLE_EQ(lineNumber("JE"), 81);
  tk.entry().EntryBoxEnter("+1.23456");  // more decimals than a quantity keeps
  EXPECT_EQ(msgs.texts(), QStringList{"对于[数量]的值[1.23456],其小数部分超出允许范围！"});
  EXPECT_DOUBLE_EQ(lineNumber("SL"), 3);
  msgs.clear();
  tk.entry().EntryBoxEnter("12.50");  // a price, for an operator who may change prices
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 12.5);
  EXPECT_DOUBLE_EQ(lineNumber("JE"), 37.5);
  EXPECT_EQ(lines().rowCount(), 1);
  tk.entry().EntryBoxEnter("");
  EXPECT_TRUE(focusedOn(Focus::FinalizeButton));
  tk.pos.BX = true;
  tk.entry().EntryBoxEnter("");
  EXPECT_TRUE(focusedOn(Focus::Salesperson));
  EXPECT_EQ(msgs.texts(), QStringList());

  // Without the right to change prices the same text is looked up as goods.
  tk.rights.pricesReadOnly = true;
  tk.entry().EntryBoxEnter("12.50");
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
  EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 12.5);
  // The refused scan took back the line it had added for the goods.
  ASSERT_EQ(lines().rowCount(), 1);
  EXPECT_EQ(line(), 0);
  // A 15-digit serial goes on a new line with its goods.
  tk.entry().EntryBoxEnter("860000000000029");
  EXPECT_EQ(lines().rowCount(), 2);
  EXPECT_EQ(lineText("SPBM"), "0101001");
  EXPECT_EQ(lineText("CHKH"), "860000000000029");
  EXPECT_EQ(lineText("YSBM"), "001");
  EXPECT_EQ(lineNumber("XH"), 2);
}

TEST_P(SalesLineEntryTest, GoodsLookupFollowsTheDepartmentsStock) {
  db().exec("update KC_KCDTB set KCSL=0 where SPBM='0601001'");
  db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,JJ,LSJ,QY_FLAG) values ('0201009','6900000000099','无库存线','WKCX',"
            "'02','P',33,40,'T')");
  db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ) values ('0101','0301001','002','',5,30,6)");
  struct Case {
    const char* name;
    bool negativeAllowed;
    QString text;
    bool found;
    QString colour;
    double cost;
  } cases[] = {
      {"no stock: not found", false, "6900000000062", false, {}, 0},
      {"a fee is always found", false, "0501001", true, {}, 0},
      {"negative stock allowed: found at its one row's cost", true, "6900000000062", true, "001", 60},
      {"no stock row at all: the purchase price", true, "6900000000099", true, {}, 33},
      {"two stock rows: no colour and no cost", false, "6900000000031", true, {}, 0},
      {"two stock rows, negative stock allowed: the purchase price", true, "6900000000031", true, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().settings.ALLOW_FKC = c.negativeAllowed;
    SalesTicket& tk = open();
    EXPECT_EQ(tk.entry().FindGoods(c.text, 3), c.found);
    EXPECT_EQ(msgs.texts(), c.found ? QStringList() : QStringList{"无符合条件的商品！"});
    if (c.found) {
      EXPECT_EQ(lineText("YSBM"), c.colour);
      EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), c.cost);
    }
    msgs.clear();
    ticket.reset();
  }
}

TEST_P(SalesLineEntryTest, SeveralMatchesOfferTheGoodsList) {
  SalesTicket& tk = open();
  ui.goodsRow = -1;
  EXPECT_FALSE(tk.entry().FindGoods("sj", 2));  // pinyin initials of three goods, cancelled
  EXPECT_EQ(ui.goodsLists, std::vector<int>{3});
  EXPECT_EQ(ui.goodsListPriceField, "LSJ");
  EXPECT_TRUE(focusedOn(Focus::StepBack));
  EXPECT_EQ(lineText("SPBM"), "");
  ui.goodsRow = 2;
  EXPECT_TRUE(tk.entry().FindGoods("SJ", 3));
  EXPECT_EQ(lineText("SPBM"), "0301001");
  // Fast search leaves the pinyin initials out.
  tk.FastSearch = true;
  EXPECT_FALSE(tk.entry().FindGoods("SJ", 3));
  EXPECT_EQ(msgs.lastText(), "无符合条件的商品！");
}

TEST_P(SalesLineEntryTest, PriceOrder) {
  // A sale to the walk-in customer last week at 20.
  db().exec("insert into XSD_ZB (ID,RQ,DWBM,SH) values ('OLD1',?,'0001','T')", {QDateTime(today.addDays(-7), QTime(9, 0))});
  db().exec("insert into XSD_MX (ID,XH,SPBM,YJ,YJ_HS,ZK,DJ,DJ_HS,RT,SL,JE) values ('OLD1',1,'0201001',29,29,68.97,20,20,0,1,20)");
  struct Case {
    const char* name;
    QString customer;
    QString saleType;
    bool lastPrice;
    QString barcode;
    double dj, zk;
    QString dz, jf;
  } cases[] = {
      {"department price", "0001", "零售", false, "6900000000024", 27, 93.1, "T", "T"},
      {"special price: no discount, no points", "0001", "零售", false, "6900000000062", 109, 84.5, "F", "F"},
      {"retail level", "0001", "零售", false, "6900000000017", 2399, 100, "T", "T"},
      {"wholesale level", "0001", "批发", false, "6900000000017", 2100, 87.54, "T", "T"},
      {"member level and discount", "1001", "零售", false, "6900000000017", 2299, 98, "T", "T"},
      {"the customer's last price", "0001", "零售", true, "6900000000024", 20, 68.97, "T", "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesTicket& tk = open();
    tk.SetSaleType(c.saleType);
    tk.SetCustomerText(c.customer, false);
    tk.SetLastPrice(c.lastPrice);
    tk.entry().FindGoods(c.barcode, 3);
    EXPECT_DOUBLE_EQ(lineNumber("DJ"), c.dj);
    EXPECT_DOUBLE_EQ(lineNumber("ZK"), c.zk);
    EXPECT_DOUBLE_EQ(lineNumber("JE"), c.dj);
    EXPECT_EQ(lineText("DZ"), c.dz);
    EXPECT_EQ(lineText("JF"), c.jf);
    EXPECT_DOUBLE_EQ(head("ZJE"), c.dj);
    ticket.reset();
  }
}

TEST_P(SalesLineEntryTest, ChangingTheCustomerOrTheSaleTypePricesEveryLineAgain) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().EntryBoxEnter("6900000000017");
  ASSERT_DOUBLE_EQ(head("ZJE"), 27 + 2399);
  tk.SetSaleType("批发");
  EXPECT_EQ(tk.PriceField, "PFJ");
  EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 14);  // the department's wholesale price
  EXPECT_DOUBLE_EQ(lines().number(1, "DJ"), 2100);
  EXPECT_DOUBLE_EQ(head("ZJE"), 14 + 2100);
  tk.SetCustomerText("1001", true);
  EXPECT_EQ(tk.PriceField, "HYJ");
  EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 24);
  EXPECT_DOUBLE_EQ(lines().number(1, "DJ"), 2299);
  EXPECT_DOUBLE_EQ(head("ZJE"), 24 + 2299);
  EXPECT_EQ(line(), 1);  // the current line stays
}

TEST_P(SalesLineEntryTest, WarrantyEnds) {
  SalesTicket& tk = open();
  tk.DateBox = QDate(2024, 1, 31);
  tk.entry().FindGoods("0101001", 1);  // by goods: twelve calendar months
  EXPECT_EQ(lines().dateTime(line(), "BXQZ").date(), QDate(2025, 1, 31));
  EXPECT_EQ(lineText("CHKH"), "");  // three serials in stock: none chosen
  tk.entry().AppendLine();
  tk.entry().SerialText("860000000000029", false);  // by serial: twelve times 30 days
  EXPECT_EQ(lines().dateTime(line(), "BXQZ").date(), QDate(2024, 1, 31).addDays(360));
}

TEST_P(SalesLineEntryTest, SerialsTypedIntoTheGrid) {
  SalesTicket& tk = open();
  tk.entry().FindGoods("0101001", 1);
  // A handset without colour takes no serial yet.
  lines().setText(line(), "CHKH", "860000000000029");
  EXPECT_EQ(msgs.texts(), QStringList{"请先输入[颜色]！"});
  EXPECT_TRUE(focusedOn(Focus::GridColour));
  msgs.clear();
  lines().setText(line(), "YSBM", "黑");  // one colour whose name holds the text
  EXPECT_EQ(lineText("YSBM"), "001");
  EXPECT_EQ(lineText("YSMC"), "黑色");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 1600);
  lines().setText(line(), "CHKH", "869999999999999");
  EXPECT_EQ(msgs.texts(), QStringList{"该[串号卡号]在库存中不存在！"});
  EXPECT_TRUE(focusedOn(Focus::StepBack));
  EXPECT_EQ(lineText("CHKH"), "");
  msgs.clear();
  db().exec("update KC_KCDTB set CBJJ=1750 where CHKH='860000000000029'");
  lines().setText(line(), "CHKH", "860000000000029");
  EXPECT_EQ(msgs.texts(), QStringList());
  EXPECT_EQ(lineText("CHKH"), "860000000000029");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 1750);
  EXPECT_DOUBLE_EQ(lineNumber("XSCB"), 1750);  // the sales cost follows before any save
  EXPECT_DOUBLE_EQ(head("ZCB"), 1750);
  // Accessories take no serial.
  tk.entry().AppendLine();
  tk.entry().FindGoods("0201001", 1);
  lines().setText(line(), "CHKH", "X");
  EXPECT_EQ(msgs.lastText(), "[配件]类商品不允许输入[串号卡号]");
}

TEST_P(SalesLineEntryTest, ColoursDiscountsAndPlanTypes) {
  // The demo plan types: 01 畅聊套餐 (CLTC), 02 流量套餐 (LLTC), 03 校园套餐 (XYTC).
  SalesTicket& tk = open();
  lines().setText(line(), "YSBM", "001");
  EXPECT_EQ(msgs.texts(), QStringList{"请先填写[商品编码]！"});
  EXPECT_TRUE(focusedOn(Focus::GridGoodsCode));
  msgs.clear();
  tk.entry().FindGoods("0201001", 1);
  // Several colours match: the colour picker with the text as filter.
  ui.colourAnswer = "002";
  ui.colourAnswerName = "白色";
  lines().setText(line(), "YSBM", "色");
  EXPECT_EQ(ui.colourFilters, QStringList{"色"});
  EXPECT_EQ(lineText("YSBM"), "002");
  EXPECT_DOUBLE_EQ(lineNumber("CBJJ"), 0);  // no white stock
  lines().setText(line(), "ZK", "50");
  EXPECT_DOUBLE_EQ(lineNumber("DJ"), 14.5);  // half of the retail price 29
  // Plan types: one match is taken, several offer the code picker.
  lines().setText(line(), "TCBM", "01");
  EXPECT_EQ(lineText("TCMC"), "畅聊套餐");
  ui.codeAnswer = "02";
  ui.codeAnswerName = "流量套餐";
  lines().setText(line(), "TCBM", "tc");
  EXPECT_EQ(ui.codeAsked, QStringList{"套餐类型|BM_TCLX|tc"});
  EXPECT_EQ(lineText("TCBM"), "02");
  EXPECT_EQ(msgs.texts(), QStringList());
  // A fee takes no colour and no discount.
  tk.entry().AppendLine();
  tk.entry().FindGoods("0501001", 1);
  lines().setText(line(), "YSBM", "001");
  lines().setText(line(), "ZK", "50");
  EXPECT_EQ(msgs.texts(), QStringList({"[费用]类商品不允许输入[颜色]", "该商品不允许打折！"}));
  EXPECT_DOUBLE_EQ(lineNumber("ZK"), 100);
}

TEST_P(SalesLineEntryTest, TheSerialPickerFillsOneLinePerSerial) {
  SalesTicket& tk = open();
  tk.entry().FindGoods("0101001", 1);
  ui.serialPicks = {{"001", "黑色", "860000000000011", "0003", "华南手机供应商", 1800},
                    {"001", "黑色", "860000000000029", "0003", "华南手机供应商", 1790},
                    {"001", "黑色", "860000000000037", "0003", "华南手机供应商", 1810}};
  tk.entry().PickSerialNumbers();
  EXPECT_EQ(ui.serialPickerCalls, QStringList{"0101|1"});
  ASSERT_EQ(lines().rowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(lines().text(r, "SPBM"), "0101001");
    EXPECT_EQ(lines().text(r, "CHKH"), ui.serialPicks[size_t(r)].CHKH);
    EXPECT_EQ(lines().text(r, "DWMC"), "华南手机供应商");
    EXPECT_DOUBLE_EQ(lines().number(r, "SL"), 1);
    EXPECT_DOUBLE_EQ(lines().number(r, "JE"), 2399);
    EXPECT_EQ(lines().integer(r, "XH"), r + 1);
  }
  EXPECT_DOUBLE_EQ(head("ZJE"), 3 * 2399);
  EXPECT_DOUBLE_EQ(head("ZCB"), 1800 + 1790 + 1810);
  // Accessories have no serial picker.
  ui.serialPickerCalls.clear();
  tk.entry().AppendLine();
  tk.entry().FindGoods("0201001", 1);
  tk.entry().PickSerialNumbers();
  EXPECT_TRUE(ui.serialPickerCalls.isEmpty());
}

TEST_P(SalesLineEntryTest, TheGoodsPickerAndTheSplitOff) {
  SalesTicket& tk = open();
  ui.stockGoods = {"0301001", "0201001"};
  tk.RunAction(402);
  EXPECT_EQ(ui.stockPickerDepts, QStringList{"0101"});
  ASSERT_EQ(lines().rowCount(), 2);
  EXPECT_EQ(lines().text(0, "SPBM"), "0301001");
  EXPECT_EQ(lines().text(1, "SPBM"), "0201001");
  // A split-off handed back a component: the current line holds other goods, so a new line.
  ui.split = {"0101001", "0201001", ""};
  tk.entry().SplitOffLine();
  EXPECT_EQ(lines().rowCount(), 3);
  EXPECT_EQ(lineText("SPBM"), "0201001");
  EXPECT_TRUE(focusedOn(Focus::GridQuantity));
}

TEST_P(SalesLineEntryTest, DeletingLines) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  tk.entry().AppendLine();
  ASSERT_EQ(lines().rowCount(), 2);
  // Without the right only the empty line goes; the refusal names the right.
  EXPECT_FALSE(tk.entry().DeleteLine(0));
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有[删除商品]！\r\r请在[系统维护->权限设置->其它]中设置！"});
  msgs.clear();
  EXPECT_TRUE(tk.entry().DeleteLine(1));
  EXPECT_EQ(lines().rowCount(), 1);
  app().login.RightsOther += ",'POS_DeleteSP'";
  tk.rights.lacksDeleteLine = false;
  EXPECT_TRUE(tk.RunAction(801));
  EXPECT_EQ(lines().rowCount(), 0);
  EXPECT_DOUBLE_EQ(head("ZJE"), 0);
  EXPECT_EQ(msgs.texts(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesLineEntryTest, TILL_ENGINES);

}  // namespace
