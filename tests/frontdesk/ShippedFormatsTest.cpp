// Every format that comes with the program, printed from one shop's documents: a member buys a
// handset with a 15-digit serial at 12999.00 and pays it by card, points and cash; the return of
// it, a top-up, a redemption, a split-off, a replenishment order, a handover and the member's
// card. On every slip (80 mm and 58 mm), sheet and text receipt each value comes out whole, fits
// its place on the paper, and the totals agree with the document.

#include "tests/frontdesk/sales/SalesFixture.h"

#include "core/IniFile.h"
#include "core/print/PrintFormats.h"
#include "core/print/ReceiptFormat.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/rules/Numbers.h"
#include "core/text/Gbk.h"
#include "frontdesk/shift/Handover.h"
#include "frontdesk/sales/SalesTicketDialogs.h"
#include "tests/support/PlacedTexts.h"
#include "tests/support/PrintedPages.h"

#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>


using namespace till;
using namespace till::frontdesk;

namespace {

const QString kSerial = QStringLiteral("860000000000037");
// 陈会员's card in use in the demo shop.
const QString kCard = QStringLiteral("8800001001");

QStringList textsOf(const report::ReportDocument& doc) {
  QStringList texts;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText& t : p.items) texts << t.text;
  return texts;
}

QString money(double v) { return QString::number(v, 'f', 2); }

// The number a text ends with ("应收：13026.00" gives 13026).
double trailingNumber(const QString& text) {
  qsizetype i = text.size();
  while (i > 0 && (text[i - 1].isDigit() || text[i - 1] == u'.' || text[i - 1] == u'-')) --i;
  return text.mid(i).toDouble();
}

// The printed text that starts with `label`, "" when none does.
QString startingWith(const QStringList& texts, const QString& label) {
  for (const QString& t : texts)
    if (t.startsWith(label)) return t;
  return {};
}

class ShippedFormatsTest : public test::SalesFixture {
 protected:
  ShippedFormatsTest() { demoTaxes = true; }

  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db().exec("update BM_SP set LSJ=12999,HYJ=12999,PFJ=12999 where BM='0101001'");
  }

  // The formats that come with the program for the kind, as the kind's folder holds them.
  QStringList formatsOf(const QString& kind, const QString& fullName) {
    const QString dflt = InstallDefaultFormat(kind, fullName);
    EXPECT_FALSE(dflt.isEmpty()) << kind.toStdString();
    QStringList paths;
    for (const QString& file : ShippedFormatFiles(kind)) paths << DefaultFormatFolder(fullName) + file;
    return paths;
  }

  // Lays the template out; one slip on a roll, every text in its place on the paper.
  QStringList printed(const QString& path, DocumentReportData& data) {
    const std::string name = path.toStdString();
    const auto tpl = report::ReportTemplate::load(path);
    EXPECT_TRUE(tpl.has_value()) << name;
    if (!tpl) return {};
    const report::ReportDocument doc = report::LayoutReport(*tpl, data);
    data.setCurrentLine(0);
    EXPECT_EQ(doc.pageCount(), 1) << name;
    if (tpl->page.roll()) {
      EXPECT_DOUBLE_EQ(doc.pageSize().width(), tpl->page.width) << name;
      EXPECT_LT(doc.pageSize().height(), 300) << name;  // as long as the slip's content
    }
    EXPECT_EQ(test::textsOutOfPlace(doc), QStringList()) << name;
    return textsOf(doc);
  }

  // The lines of a text receipt as the printer gets them, each at most 32 bytes as it prints.
  QStringList receiptLines(const QString& path, DocumentReportData& data) {
    const IniFile file(path);
    const QByteArray bytes = BuildTextReceipt(data.header(), data.lines(), ReceiptFormat::read(file));
    QStringList lines;
    for (const QByteArray& l : bytes.mid(2, bytes.size() - 4).split('\n')) {
      const QByteArray line = l.endsWith('\r') ? l.chopped(1) : l;
      EXPECT_LE(line.size(), 32) << path.toStdString() << ": " << fromGbk(line).toStdString();
      lines << fromGbk(line).trimmed();
    }
    return lines;
  }

  // A report template on a roll (a slip), not a sheet.
  static bool isSlip(const QString& path) {
    const auto tpl = report::ReportTemplate::load(path);
    return tpl && tpl->page.roll();
  }

  // A text holding each of `values` whole.
  static void expectShown(const QStringList& texts, const QStringList& values, const QString& format) {
    for (const QString& v : values)
      EXPECT_TRUE(texts.contains(v)) << format.toStdString() << ": " << v.toStdString() << " in " << texts.join(" | ").toStdString();
  }
};

TEST_P(ShippedFormatsTest, TheMembersHandsetSalePrintsWholeOnEveryFormat) {
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  tk.entry().EntryBoxEnter(kSerial);
  tk.entry().EntryBoxEnter("6900000000024");
  ASSERT_EQ(lines().rowCount(), 2);
  ASSERT_DOUBLE_EQ(lineNumber("HJ", 0), 12999);
  const double due = head("YJS");
  const double cashTendered = std::ceil((due - 300 - 9.5) / 100) * 100;
  ui.pay = [cashTendered](SalesPayment& p) {
    p.lines().setText(p.lines().find("BM", "03"), "SK", "300");
    p.PayWithPoints();  // the member's 950 points pay 9.50
    p.lines().setText(p.lines().find("BM", "01"), "SK", QString::number(cashTendered));
    return p.Confirm();
  };
  const QString id = tk.TicketId;
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  ASSERT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "T");

  const double cash = stored("select JSJE from XSD_JS where ID=? and BM='01'", {id});
  const double change = stored("select ZL from XSD_ZB where ID=?", {id});
  const double left = stored("select SYJF from BM_WLDW where BM='1001'");
  ASSERT_DOUBLE_EQ(stored("select CARD_YE from BM_WLDW where BM='1001'"), 200);
  ASSERT_DOUBLE_EQ(cash + 300 + 9.5, due);
  ASSERT_GT(left, 0);  // the points this sale earned

  SalesTicket& again = open(id);
  const double total = again.headerNumber("ZHJ"), tax = again.headerNumber("ZSE");
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(again);
  const QString lineTotal = money(lineNumber("HJ", 1));
  const QStringList formats = formatsOf("XSD_POS", "前台销售单");
  EXPECT_EQ(formats.size(), 4);  // the 80 mm slip, the 58 mm one, the sheet and the text receipt
  for (const QString& path : formats) {
    SCOPED_TRACE(path.toStdString());
    if (printFormatType(path) == PrintFormatType::Receipt) {
      // The text receipt: the figures the receipt's codes carry.
      const QStringList receipt = receiptLines(path, *data);
      EXPECT_TRUE(receipt.contains("1 x   12999.00 =    12999.00")) << receipt.join('\n').toStdString();
      for (const auto& [label, value] : {std::pair{"合计:", total}, {"应收:", due}, {"其中税额:", tax},
                                         {"收款:", cashTendered + 309.5}, {"找零:", change}})
        EXPECT_DOUBLE_EQ(trailingNumber(startingWith(receipt, QString::fromUtf8(label))), value) << label;
      expectShown(receipt, {"结算方式:多账户", "会员卡:" + kCard, "剩余积分:" + generalNumberText(left)}, path);
      continue;
    }
    const QStringList texts = printed(path, *data);
    if (!isSlip(path)) {
      // The sheet: the lines in their cells, the totals, the payment and the member's figures.
      expectShown(texts,
                  {"单号：" + id, "客户：陈会员", "会员卡：" + kCard, kSerial, "12999.00", lineTotal,
                   "应收：" + money(due), "合计：" + money(total), "其中税额：" + money(tax),
                   "实收：" + money(cashTendered + 309.5), "找零：" + money(change), "使用积分：950",
                   "剩余积分：" + generalNumberText(left), "储值卡余额：200.00", "大写金额：" + AmountInWords(due),
                   "结算方式：多账户", "现金：" + money(cash), "储值卡：300.00", "积分抵现：9.50"},
                  path);
    }
    if (isSlip(path))
      expectShown(texts,
                {"串号：" + kSerial, "12999.00", lineTotal, "应收：" + money(due), "合计：" + money(total),
                 "其中税额：" + money(tax), "储值卡：300.00", "积分抵现：9.50", "现金：" + money(cash),
                 "实收：" + money(cashTendered + 309.5), "找零：" + money(change), "使用积分：950",
                 "剩余积分：" + generalNumberText(left), "储值卡余额：200.00", "会员卡：" + kCard},
                path);
    EXPECT_FALSE(texts.contains("银行卡：0.00"));  // a method the ticket did not use is left off
    // The totals agree: the lines add up to the total, the payments to the amount due.
    EXPECT_DOUBLE_EQ(12999 + lineTotal.toDouble(), total);
    double paid = 0;
    for (const char* method : {"现金：", "银行卡：", "储值卡：", "代金券：", "支付宝：", "微信：", "积分抵现："})
      paid += trailingNumber(startingWith(texts, QString::fromUtf8(method)));
    EXPECT_DOUBLE_EQ(RoundMoney(paid), due);
    EXPECT_DOUBLE_EQ(trailingNumber(startingWith(texts, "实收：")) - change, due);
  }

  // Its return, copied from the sale with its card and points given back.
  ReceiptRecord header = data->header();
  header.set("ID", "R" + id);
  header.set("XJS", cash);
  header.set("CZJE", 300);
  ReceiptLines returned = data->lines();
  DocumentReportData ret(header, returned, "销售退货单", due);
  const QStringList returnFormats = formatsOf("XTD_POS", "前台退货单");
  EXPECT_EQ(returnFormats.size(), 4);
  for (const QString& path : returnFormats) {
    SCOPED_TRACE(path.toStdString());
    if (printFormatType(path) == PrintFormatType::Receipt) {
      const QStringList receipt = receiptLines(path, ret);
      EXPECT_TRUE(receipt.contains("1 x   12999.00 =    12999.00")) << receipt.join('\n').toStdString();
      EXPECT_DOUBLE_EQ(trailingNumber(startingWith(receipt, "应退:")), due);
      EXPECT_DOUBLE_EQ(trailingNumber(startingWith(receipt, "已退:")), cash);
      continue;
    }
    const QStringList texts = printed(path, ret);
    expectShown(texts,
                {"12999.00", "应退：" + money(due), "已退：" + money(cash), "其中退储值卡：300.00", "退还积分：950",
                 "储值卡余额：200.00", "会员卡：" + kCard},
                path);
    if (isSlip(path))
      expectShown(texts, {"串号：" + kSerial}, path);
    else
      expectShown(texts, {kSerial, "单号：R" + id, "大写金额：" + AmountInWords(due)}, path);
  }
}

// The shop's other documents, each from its own fixed record with the same handset and member.
TEST_P(ShippedFormatsTest, EveryOtherDocumentPrintsWholeOnEveryFormat) {
  const double pointsLeft = stored("select SYJF from BM_WLDW where BM='1001'");
  const ReceiptRecord handset{{"SPBM", "0101001"}, {"SPMC", "星辰X1手机"}, {"YSMC", "黑色"}, {"CHKH", kSerial},
                              {"SL", 1}, {"DJ", 12999}, {"JE", 12999}};
  ReceiptLines goods;
  goods.rows = {handset};
  ReceiptLines cardLines;
  cardLines.rows = {ReceiptRecord{{"CARD", kCard}, {"FKRQ", QDateTime(QDate(2024, 3, 12), QTime())},
                                  {"YXQZ", QDateTime(QDate(2027, 3, 11), QTime())}}};
  ReceiptLines handoverLines;
  handoverLines.rows = {ReceiptRecord{{"MC", "现金"}, {"SK", 12999.0}, {"TK", 29.0}, {"YE", 12970.0}},
                        ReceiptRecord{{"MC", "储值卡"}, {"SK", 300.0}, {"TK", QVariant()}, {"YE", 300.0}}};
  const ReceiptRecord member{{"BM", "1001"}, {"MC", "陈会员"}, {"SJ", "13800000001"}};
  struct Case {
    const char* kind;
    const char* fullName;
    const char* title;
    ReceiptRecord header;
    ReceiptLines lines;
    QStringList shown;   // on the slips
    QStringList onSheet; // on the sheet or card beside them
  } cases[] = {
      {"CZD", "储值卡充值单", "充值单",
       {{"ID", "2403120100001"}, {"DWBM", "1001"}, {"DWMC", "陈会员"}, {"LXMC", "充值"}, {"JE", 12999}, {"ZS", 1000},
        {"HJ", 13999}, {"JSFSMC", "现金"}, {"BMMC", "一店"}, {"JBRMC", "张收银"}, {"ZDR", "张收银"}},
       {},
       {"单号：2403120100001", "会员：陈会员", "会员卡：" + kCard, "充值金额：12999.00", "赠送金额：1000.00",
        "合计：13999.00", "储值卡余额：500.00"},
       {"12999.00", "1000.00", "13999.00"}},
      {"DFD", "积分兑换单", "兑现积分单",
       {{"ID", "2403120100002"}, {"DWBM", "1001"}, {"DWMC", "陈会员"}, {"DXJF", 950}, {"DXNR", "蓝牙音箱"}},
       {},
       {"单号：2403120100002", "兑现积分：950", "兑现内容：蓝牙音箱", "剩余积分：" + generalNumberText(pointsLeft)},
       {"950.00", "蓝牙音箱"}},
      {"CLD", "拆零单", "拆零单",
       {{"ID", "2403120100003"}, {"SPMC", "星辰X1手机"}, {"YSMC", "黑色"}, {"CHKH", kSerial}, {"SL", 1}, {"DJ", 12999},
        {"JE", 12999}},
       goods,
       {"拆零商品：星辰X1手机", "串号：" + kSerial, "成本：12999.00", "星辰X1手机", "12999.00"},
       {kSerial, "12999"}},
      {"BHD", "补货单", "销售补货单",
       {{"ID", "2403120100004"}, {"JBRMC", "李店长"}, {"ZSL", 1}, {"ZJE", 12999}},
       goods,
       {"经办人：李店长", "星辰X1手机", "12999.00", "合计金额：12999.00", "颜色：黑色"},
       {"星辰X1手机", "12999"}},
      {"JBD", "交接班单", "交(接)班单",
       {{"ID", "2403120100005"}, {"JBR", "张收银"}, {"GBR", "李店长"}, {"SL1", 16}, {"SL2", 1}, {"SL3", 2},
        {"XJ1", 12999.0}, {"XJ2", 29.0}, {"XJ3", 1000.0}, {"CSJE", 500.0}, {"YYJE", 13970.0}, {"QXJE", 14470.0},
        {"BBYE", 500.0}, {"YJS1", 13299.0}, {"EJS1", 13299.0}},
       handoverLines,
       {"开单数量：16", "退单数量：1", "充值单数量：2", "本班收款：12999.00", "现金", "12999.00", "12970.00",
        "结算合计：13270.00", "上交现金：13970.00"},
       {"16", "12999.00", "12970.00"}},
      {"HYK", "会员卡", "会员卡", member, cardLines,
       {"陈会员  金卡会员", "卡号：" + kCard, "发卡日期：2024-03-12", "有效期至：2027-03-11"},
       {"陈会员  金卡会员", "卡号：" + kCard}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DocumentReportData data(c.header, c.lines, QString::fromUtf8(c.title), 0);
    if (QLatin1String(c.kind) == u"JBD")
      data.setVariableHook([](const QString& name, const DocumentReportData& d) {
        return Handover::ReportVariable(name, d.header(), d.lines());
      });
    if (QLatin1String(c.kind) == u"HYK")
      data.setVariableHook([](const QString& name, const DocumentReportData&) -> std::optional<QString> {
        if (name.compare(u"HYJB", Qt::CaseInsensitive) == 0) return QStringLiteral("金卡会员");
        return std::nullopt;
      });
    const QStringList formats = formatsOf(c.kind, QString::fromUtf8(c.fullName));
    EXPECT_EQ(formats.size(), 3);  // the 80 mm slip, the 58 mm one and the sheet
    for (const QString& path : formats) {
      const auto tpl = report::ReportTemplate::load(path);
      ASSERT_TRUE(tpl) << path.toStdString();
      const QStringList texts = printed(path, data);
      const QString shown = texts.join(u'|');
      if (tpl->page.roll()) {
        expectShown(texts, c.shown, path);
      } else {
        for (const QString& v : c.onSheet) EXPECT_TRUE(shown.contains(v)) << path.toStdString() << ": " << v.toStdString();
      }
      EXPECT_FALSE(shown.contains("16.00")) << path.toStdString();  // counts are whole numbers
    }
  }
}

// A goods name of 40 characters on every slip that prints goods names: it wraps whole within the
// slip's width, its band grows by the rows it takes and what follows it moves down, so the slip
// the printer gets is that much longer.
TEST_P(ShippedFormatsTest, ALongGoodsNameWrapsWholeOnEverySlip) {
  const QString longName = QStringLiteral("星辰X1 Pro Max 5G全网通双卡双待 256GB 曜石黑色官方标配限量版");
  ASSERT_EQ(longName.size(), 40);
  const auto record = [](const QString& name) {
    ReceiptLines lines;
    lines.rows = {ReceiptRecord{{"SPBM", "0101001"}, {"SPMC", name}, {"YSMC", "黑色"}, {"CHKH", kSerial}, {"SL", 1},
                                {"DJ", 12999}, {"DJ_HS", 12999}, {"JE", 12999}, {"HJ", 12999}}};
    const ReceiptRecord header{{"ID", "2403120100009"}, {"SPMC", name}, {"YSMC", "黑色"}, {"CHKH", kSerial}, {"SL", 1},
                               {"ZSL", 1}, {"ZHJ", 12999}, {"YJS", 12999}, {"ZJE", 12999}, {"JBRMC", "李店长"}};
    return std::pair{header, lines};
  };
  const auto [longHeader, longLines] = record(longName);
  const auto [shortHeader, shortLines] = record(QStringLiteral("星辰X1手机"));
  int slips = 0;
  for (const auto& [kind, fullName] : {std::pair{"XSD_POS", "前台销售单"}, {"XTD_POS", "前台退货单"}, {"CLD", "拆零单"}, {"BHD", "补货单"}}) {
    for (const QString& path : formatsOf(kind, QString::fromUtf8(fullName))) {
      if (!isSlip(path)) continue;
      SCOPED_TRACE(path.toStdString());
      ++slips;
      const auto tpl = report::ReportTemplate::load(path);
      ASSERT_TRUE(tpl);
      DocumentReportData data(longHeader, longLines, QStringLiteral("单据"), 12999);
      const report::ReportDocument doc = report::LayoutReport(*tpl, data);
      ASSERT_EQ(doc.pageCount(), 1);
      EXPECT_EQ(test::textsOutOfPlace(doc), QStringList());
      const report::ReportPage& page = doc.pages[0];
      int names = 0;
      for (const report::PlacedText& t : page.items) {
        if (!t.text.contains(longName)) continue;
        ++names;
        EXPECT_TRUE(t.wordWrap);
        EXPECT_GT(t.rect.height(), 2 * t.font.size * 25.4 / 72);  // at least two rows
        // Nothing below it in its band lies in its place.
        for (const report::PlacedText& o : page.items) {
          if (&o == &t || o.band != t.band || o.rect.top() <= t.rect.top() + 1e-6) continue;
          EXPECT_GE(o.rect.top(), t.rect.bottom() - 1e-6) << o.text.toStdString();
        }
      }
      EXPECT_GE(names, 1);
      DocumentReportData brief(shortHeader, shortLines, QStringLiteral("单据"), 12999);
      const report::ReportDocument shorter = report::LayoutReport(*tpl, brief);
      const auto printEnd = [](const report::ReportDocument& d) {
        double end = 0;
        for (const report::PlacedText& t : d.pages[0].items) end = std::max(end, t.rect.bottom());
        return end;
      };
      EXPECT_GT(printEnd(doc), printEnd(shorter) + 2);

      if (engine() != db::Engine::SQLite) continue;  // the paper once is enough
      // The print system gets the slip as long as laid out, the name's rows inked.
      QTemporaryDir dir;
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(dir.filePath("slip.pdf"));
      ASSERT_TRUE(report::PrintReport(doc, printer));
      const std::vector<QSizeF> sizes = test::pdfPageSizes(dir.filePath("slip.pdf"));
      ASSERT_EQ(sizes.size(), 1u);
      EXPECT_NEAR(sizes[0].width(), tpl->page.width, test::kPdfPointMm);
      EXPECT_NEAR(sizes[0].height(), doc.pageSize(0).height(), test::kPdfPointMm);
      const QImage image = report::RenderPageImage(doc, 0, 203);
      for (const report::PlacedText& t : page.items) {
        if (!t.text.contains(longName)) continue;
        const double px = 203 / 25.4;
        int inkedRows = 0, dark = 0;
        for (int y = int(t.rect.top() * px); y < int(t.rect.bottom() * px); ++y) {
          int row = 0;
          for (int x = int(t.rect.left() * px); x < int(t.rect.right() * px); ++x) row += qGray(image.pixel(x, y)) < 128;
          if (row > 0 && dark == 0) ++inkedRows;  // a row of text begins
          dark = row;
        }
        EXPECT_GE(inkedRows, 2) << t.text.toStdString();
      }
    }
  }
  EXPECT_EQ(slips, 8);  // 80 mm and 58 mm of each kind
}

INSTANTIATE_TEST_SUITE_P(Engines, ShippedFormatsTest, TILL_ENGINES);

}  // namespace
