// Every button's Alt+letter on every window of the front desk, the shared pickers and dialogs and
// the member windows, whatever control has the focus (tests/support/FormMnemonics.h): each press
// clicks its button, the letter never reaches a box, and no two shown buttons of a window share
// a letter (the sales ticket's "热键[&H]" and "补货[&R]", the handover's "单据明细表(&D)" and
// "删除挂单(&C)", the redemption's "热键[&H]" and "兑现历程(&R)"). The table lists what each
// window's letters press, on both engines.

#include <QFile>
#include <functional>
#include <memory>

#include "core/ReportDialogs.h"
#include "core/goods/GoodsHistoryForm.h"
#include "core/goods/GoodsInfo.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/keys/ColumnLayoutForm.h"
#include "core/keys/HotKeyEditorForm.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/ColourPickerForm.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/pickers/StaffPickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/print/ReportDesignForm.h"
#include "core/sheets/ImportDataForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/InputQueryForm.h"
#include "core/ui/LockScreenForm.h"
#include "frontdesk/returns/ReferencePickerForm.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/shift/QueryConditionForm.h"
#include "frontdesk/returns/ReturnSerialListForm.h"
#include "frontdesk/stock/SerialPickerForm.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "frontdesk/shift/HandoverRecordsForm.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "frontdesk/shift/HandoverForm.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "frontdesk/sales/HeldTicketsForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "members/cards/CardListForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/documents/RedemptionForm.h"
#include "members/MemberRegisterForm.h"
#include "members/cards/MemberCardEntryForm.h"
#include "members/documents/TopUpForm.h"
#include "members/notices/SmsAccountForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormMnemonics.h"

using namespace till;
using till::test::Made;
using namespace till::frontdesk;

namespace {

class FormMnemonicsTest : public test::SalesFixture {
 protected:
  // Set-up runs in this order: the base set-up first, then a return when the test is skipped or
  // already failed, since nothing below can work without it. It ends with a sales ticket of one
  // line saved under savedTicket, open row sets of goods and partners, a grid bound to the goods,
  // and copies of a print template and a receipt format in the application's folder.
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = QStringLiteral("admin");  // every right: every button is there
    // The barcode puts one line on the ticket, so that SaveTicket(false) has something to save; if
    // the save fails, the ASSERT ends set-up and savedTicket stays unset.
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(QStringLiteral("6900000000024"));
    ASSERT_TRUE(tk.saving().SaveTicket(false));
    // The price sign-off window below is opened for this saved ticket.
    savedTicket = tk.TicketId;
    // setTable names each row set's table before open() reads it; the partners are limited to
    // those whose DWLX is 3.
    goods.setTable("BM_SP");
    goods.open(db(), "select * from BM_SP order by BM");
    partners.setTable("BM_WLDW");
    partners.open(db(), "select * from BM_WLDW where DWLX=3 order by BM");
    // The column layout and import windows take this grid by pointer, and the goods list and
    // partner list take the row sets. All of them are fixture members, so they outlive every
    // window the test makes.
    grid.setRowSet(&goods, {ui::gridColumn("BM", "编码", 80), ui::gridColumn("MC", "名称", 120)});
    // The report designer and the receipt format windows open these copies in the application's
    // folder, not the files under resources; QFile::copy leaves an existing destination file as it
    // is.
    template_ = appPath() + "XSD_POS.rtpl";
    QFile::copy(QStringLiteral(TILL_SOURCE_DIR "/resources/PrintFormatDJ/XSD_POS.rtpl"), template_);
    receipt_ = appPath() + "XSD_POS.xpf";
    QFile::copy(QStringLiteral(TILL_SOURCE_DIR "/resources/PrintFormatDJ/XSD_POS.xpf"), receipt_);
  }

  // template_ and receipt_ hold the full paths of the copied files, so the window factories need
  // no path of their own.
  QString savedTicket, template_, receipt_;
  db::RowSet goods, partners;
  ui::DataGrid grid;
  // The goods picker and the stock goods picker each assign their own values to this list just
  // before the window is made, so whichever was made last decides what it holds.
  QStringList pickerList;
};

// Each entry names a window for failure messages, wraps the factory that makes it in Made, and
// lists the captions of its buttons. The letter after & in each caption is the one its Alt press
// must click.
TEST_P(FormMnemonicsTest, EveryButtonsAltLetterPressesItWhateverHasTheFocus) {
  // Member code shared by the card issue, top-up and points redemption windows, captured by value
  // in their lambdas.
  const QString member = QStringLiteral("1001");
  // The lambdas capturing this read fixture state: ticket, savedTicket, goods, partners, grid,
  // template_ and receipt_. Those that capture nothing build their window from literal codes
  // alone.
  const std::vector<test::LetteredWindow> windows = {
      {"sales ticket",
       Made([] { return TFormXS_XSD_POS::CreateForTicket(nullptr, {}); }),
       {"落单(&L)", "挂单(&G)", "提单(&T)", "打印(&P)", "退出(&E)", "表栏[&B]", "热键[&H]", "消费[&X]", "补货[&R]",
        "拆零[&C]"}},
      {"return ticket",
       Made([] { return TFormXS_THD_POS::CreateForTicket(nullptr, {}); }),
       {"审核通过(&T)", "打印(&P)", "退出[&E]", "表栏[&B]", "热键[&H]", "消费[&X]", "参考[&K]"}},
      {"split-off",
       Made([this] { return TFormKC_CLD_POS::CreateForTicketLine(nullptr, ticket->header(), ticket->lines()); }),
       {"保存[&S]", "新增[&A]", "删除[&D]", "导出[&O]", "打印[&P]", "退出[&E]", "表栏[&B]", "热键[&H]", "审核通过(&T)",
        "定义[&C]"}},
      {"replenishment order",
       Made([] { return TFormXS_BHD::CreateForOrder(nullptr, QString(), QString()); }),
       {"保存[&S]", "新增[&A]", "删除[&D]", "导出[&O]", "打印[&P]", "退出[&E]", "表栏[&B]", "热键[&H]"}},
      {"shift handover",
       Made([] { return TFormXS_JBD::CreateForPlace(nullptr, QStringLiteral("前台")); }),
       {"确认交班(&J)", "交接班记录(&L)", "单据明细表(&D)", "商品明细表(&S)", "删除挂单(&C)", "格式(&G)", "退出(&E)"}},
      {"held tickets", Made([] { return new TFormXS_TD(nullptr); }), {"汇总[&H]", "选中[&O]", "表栏[&B]", "退出[&E]"}},
      {"price sign-off",
       Made([this] { return TFormXS_QDYH::CreateForTicket(nullptr, savedTicket); }),
       {"确认[&O]", "退出[&E]"}},
      {"reference picker",
       Made([] { return new TFormCX_CKDJ("0101", "0001", "XSD_ZB", QStringLiteral("销售出库单"), 2, nullptr); }),
       {"选中[&O]", "退出[&E]"}},
      {"overdue receivables",
       Made([] { return new TFormCX_CQWFKJL(nullptr, QStringLiteral("0002"), QStringLiteral("城东通讯批发部")); }),
       {"继续销售(&O)", "停止销售(&C)"}},
      {"query conditions",
       Made(
           [] { return TFormCX_TJ::CreateForReport(nullptr, nullptr, "HYGL", CatalogueColumns("BM_WLDW")).release(); }),
       {"清除(&E)", "取消(&C)", "确定(&O)"}},
      {"serial list", Made([] { return new TFormInputCHKH1(QString(), QString(), nullptr); }), {"确定(&O)"}},
      {"serial picker",
       Made([] { return new TFormInputCHKH2(nullptr, "0101001", QString(), "0101", 1); }),
       {"确定(&O)", "退出(&E)"}},
      {"split definition",
       Made([] { return TFormSPSplit::CreateForSplitGoods(nullptr, "0101001"); }),
       {"保存[&S]", "退出[&E]"}},
      {"handover records",
       Made([] { return new TFormXS201(nullptr); }),
       {"汇总[&H]", "导出[&O]", "打印[&P]", "打开[&D]", "退出[&E]"}},
      {"cashier's documents",
       Made([] { return new TFormXS202(nullptr); }),
       {"汇总[&H]", "导出[&O]", "打印[&P]", "退出[&E]"}},
      {"cashier's goods",
       Made([] { return new TFormXS203(nullptr); }),
       {"汇总[&H]", "导出[&O]", "打印[&P]", "退出[&E]"}},
      {"goods picker",
       Made([this] {
         // The assignment yields pickerList itself, so the picker is handed the fixture's list
         // holding an empty string and "0".
         return TFormChoiceSP::CreateWithList(nullptr, pickerList = {QString(), "0"});
       }),
       {"选中[&O]", "保存[&S]", "简拼[&J]", "表栏[&B]", "热键[&H]", "退出[&E]", "整行复制(&F)"}},
      {"stock goods picker",
       Made([this] {
         // The stock goods picker gets four values in place of the goods picker's two, passed the
         // same way through the shared list.
         return TFormChoiceSP_KC::CreateWithList(nullptr, pickerList = {"0101", "LSJ", "XSD", "0"});
       }),
       {"选中[&O]", "表栏[&B]", "热键[&H]", "退出[&E]"}},
      {"partner picker",
       Made([] { return TFormChoiceWldw::CreateForKind(nullptr, "KH"); }),
       {"选中[&O]", "保存[&S]", "简拼[&J]", "表栏[&B]", "热键[&H]", "退出[&E]"}},
      {"colour picker",
       Made([] { return TFormChoiceYS::CreateForGoodsStock(nullptr, "0201001", "0101", QString()); }),
       {"选中[&O]", "退出[&E]"}},
      {"staff picker",
       Made([] { return TFormChoiceYG::CreateForDept(nullptr, QStringLiteral("营业员"), "0101", QString()); }),
       {"选中[&O]", "退出[&E]"}},
      {"code picker",
       Made([] { return TFormChoiceCode::CreateForTable(nullptr, QStringLiteral("商品颜色"), "BM_YS", QString()); }),
       {"选中[&O]", "保存[&S]", "简拼[&J]", "退出[&E]"}},
      {"goods list", Made([this] { return new TFormShowSP(nullptr, goods); }), {"选中(&O)"}},
      {"partner list", Made([this] { return new TFormShowWLDW(nullptr, partners); }), {"选中(&O)"}},
      {"goods search",
       Made([this] { return TFormSearchSP::CreateForLines(nullptr, ticket->lines()); }),
       {"从开始处搜索[&S]", "退出[&E]"}},
      {"purchase history",
       Made([] {
         // The purchase history and sales history windows below take the same arguments and differ
         // only in their class.
         return TFormCX_RKJL::CreateForHistory(nullptr, "0101", QString(), "0201001", QString(), QString(), QString());
       }),
       {"汇总[&H]", "导出[&O]", "打印[&P]", "退出[&E]"}},
      {"sales history",
       Made([] {
         return TFormCX_XSJL::CreateForHistory(nullptr, "0101", QString(), "0201001", QString(), QString(), QString());
       }),
       {"汇总[&H]", "导出[&O]", "打印[&P]", "退出[&E]"}},
      {"goods pictures",
       Made([] { return TFormShowPicture::CreateForGoodsPictures(nullptr, "0201001"); }),
       {"选择图片[&C]", "删除图片[&D]", "拍摄图片[&F]", "退出[&E]"}},
      {"hot keys",
       Made([] { return new TFormHotKeyDef(nullptr, "XSD_POS"); }),
       {"保存[&S]", "打印[&P]", "导出[&O]", "退出[&E]"}},
      {"column layout",
       Made([this] { return new TFormSetDisplayStyle(nullptr, &grid, "XSD_POS", QString()); }),
       {"保存[&S]", "清空[&D]", "退出[&E]"}},
      {"import",
       Made([this] { return TFormImportData::CreateForGrid(nullptr, &grid, "WLDW"); }),
       {"导入[&I]", "退出[&E]", "保存定义[&S]", "清空定义[&D]"}},
      {"print formats",
       Made([] { return TFormPrintFormat_ALL::CreateForFormat(nullptr, "DJ", "XSD_POS"); }),
       {"浏览[&B]", "设计[&D]", "退出[&E]"}},
      {"report designer",
       Made([this] { return TFormReportDesign::CreateForFile(nullptr, template_); }),
       {"添加项目[&A]", "预览[&P]", "保存[&S]", "退出[&E]"}},
      {"receipt format",
       Made([this] { return TFormSetupXPFormat::CreateForFile(nullptr, receipt_); }),
       {"保存[&S]", "退出[&E]"}},
      {"input dialog",
       Made([] {
         // A prompt dialog with a title, a prompt, an empty default and 0 as its last argument;
         // its two buttons are OK and Cancel.
         return TFormInputQuery::CreateWithPrompt(nullptr, QStringLiteral("代金券输入"),
                                                  QStringLiteral("请输入代金券编号："), QString(), 0);
       }),
       {"确定[&O]", "取消[&C]"}},
      {"screen lock", Made([] { return new TFormLockScreen(nullptr); }), {"确定[&O]"}},
      {"member register",
       Made([] { return new members::TFormHY_POS(nullptr); }),
       {"保存[&S]", "导入[&I]", "导出[&O]", "打印[&P]", "表栏[&B]", "条件[&T]", "汇总[&H]", "退出[&E]", "发卡[&F]",
        "充值[&C]", "兑分[&D]", "清单[&L]"}},
      {"member card list",
       Made([] { return members::TFormHY_Card_List::CreateWithCondition(nullptr, db::SqlCondition()); }),
       {"保存[&S]", "写卡[&W]", "导出[&O]", "打印[&P]", "表栏[&B]", "退出[&E]"}},
      {"member card issue",
       Made([member] { return members::TFormHY_Card_Sale::CreateForMember(nullptr, member); }),
       {"保存[&S]", "写卡[&W]", "充值[&C]", "打印[&P]", "格式[&G]", "退出[&E]"}},
      {"card entry",
       Made([] { return new members::TFormInputCard(nullptr); }),
       {"退出[&E]", "读卡[&R]", "发卡[&F]", "充值[&C]", "兑分[&D]", "修改密码[&X]", "清空密码[&Q]"}},
      {"top-up",
       Made([member] { return members::TFormJS_CZD::CreateForMember(nullptr, member); }),
       {"保存[&S]", "新增[&A]", "删除[&D]", "打印[&P]", "退出[&E]", "热键[&H]", "审核通过(&T)"}},
      {"points redemption",
       Made([member] { return members::TFormHY_DFD::CreateForMember(nullptr, member); }),
       {"保存[&S]", "新增[&A]", "删除[&D]", "打印[&P]", "退出[&E]", "热键[&H]", "审核通过(&T)", "兑现历程(&R)"}},
      {"notice settings", Made([] { return new members::TFormSendSMS_Option(nullptr); }), {"退出[&E]"}},
  };
  // One call checks every window in the list. Since it runs inside the test body, the fixture's
  // row sets, grid, files and saved ticket are all still alive when the lambdas run.
  test::ExpectLettersPress(windows);
}

// The whole test runs once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, FormMnemonicsTest, TILL_ENGINES);

}  // namespace
