// The sales ticket with the shared dialogs instead of a stand-in: the overdue receivables that
// stop or let the sale go on, the partner list of a typed text, the held tickets; and the ticket
// printed by its print format with its own report variables.

#include "core/pickers/PartnerMatchListForm.h"
#include "core/print/ReportEngine.h"
#include "core/print/ReportValues.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/sales/SalesTicketDialogs.h"
#include "frontdesk/sales/HeldTicketsForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/ModalForms.h"
#include "tests/support/TestFiles.h"

#include <QPushButton>
#include <QTableView>

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;
using till::test::whenShown;

namespace {

// The shared dialogs, and the stand-in's payment for the rest.
class DialogsUi : public SalesTicketDialogs {
 public:
  // The dialogs have no parent widget.
  DialogsUi() : SalesTicketDialogs(nullptr) {}
  // Without a pay callback the payment counts as failed.
  bool runPayment(SalesPayment& p) override { return pay && pay(p); }
  std::function<bool(SalesPayment&)> pay;
};

class SalesDialogsTest : public SalesFixture {
 protected:
  // Builds the ticket on the shared dialogs and an optional printer, then creates it. The
  // fixture's ticket pointer owns it, so the returned reference stays valid for the whole test.
  SalesTicket& openWithDialogs(TicketPrinter* printer = nullptr) {
    ticket = std::make_unique<SalesTicket>(&dialogs, printer, db());
    ticket->Create();
    return *ticket;
  }
  DialogsUi dialogs;
};

// Without the right, the stop key leaves the customer at 0001. Once 'CQWFKKHXS' is added, Alt+O
// accepts 0002 and its name.
TEST_P(SalesDialogsTest, OverdueReceivablesStopOrLetTheSaleGoOn) {
  SalesTicket& tk = openWithDialogs();
  // The demo dealer owes an opening balance and a ticket; the cashier may only stop.
  whenShown<TFormCX_CQWFKJL>([](TFormCX_CQWFKJL* f) {
    EXPECT_FALSE(f->btContinue->isVisible());
    QTest::keyClick(f, Qt::Key_C, Qt::AltModifier);
  });
  tk.SetCustomerText("0002", false);
  EXPECT_EQ(headText("DWBM"), "0001");
  // Appended to the existing comma-separated list of quoted rights rather than replacing it.
  app().login.RightsOther += ",'CQWFKKHXS'";
  whenShown<TFormCX_CQWFKJL>([](TFormCX_CQWFKJL* f) { QTest::keyClick(f, Qt::Key_O, Qt::AltModifier); });
  tk.SetCustomerText("0002", false);
  EXPECT_EQ(headText("DWBM"), "0002");
  EXPECT_EQ(headText("DWMC"), "城东通讯批发部");
}

// Typing the digits into DWBM looks up the matching partners. Without HY_SEE and SEE_ALL_HY,
// members are not offered, so a message appears and the field is cleared. With both rights, the
// list opens, and Down then Return picks member 1002.
TEST_P(SalesDialogsTest, TheListOfPartnersATypedTextMatches) {
  SalesTicket& tk = openWithDialogs();
  // Two members share these digits; without the right to see members neither is offered.
  tk.header().setText(0, "DWBM", "1380000000");
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的客户！"});
  EXPECT_EQ(headText("DWBM"), "");
  msgs.clear();
  app().login.RightsOther += ",'HY_SEE','SEE_ALL_HY'";
  whenShown<TFormShowWLDW>([](TFormShowWLDW* f) {
    f->grid()->view()->setFocus();
    QTest::keyClick(f->grid()->view(), Qt::Key_Down);
    QTest::keyClick(f->grid()->view(), Qt::Key_Return);
  });
  tk.header().setText(0, "DWBM", "1380000000");
  EXPECT_EQ(headText("DWBM"), "1002");
  EXPECT_TRUE(tk.IsMember);
  // msgs was cleared above, so this also checks that no message appeared on the second try.
  EXPECT_EQ(msgs.texts(), QStringList());
}

// Scans a barcode, holds the ticket and retrieves it from the list with Alt+O. The same ID comes
// back with its single line.
TEST_P(SalesDialogsTest, HeldTicketsAreRetrievedFromTheirList) {
  SalesTicket& tk = openWithDialogs();
  tk.entry().EntryBoxEnter("6900000000024");
  const QString held = tk.TicketId;
  tk.saving().Hold();
  whenShown<TFormXS_TD>([](TFormXS_TD* f) {
    EXPECT_EQ(f->grid->rowSet()->rowCount(), 1);  // today's held ticket of this cashier
    QTest::keyClick(f, Qt::Key_O, Qt::AltModifier);
  });
  tk.saving().Retrieve();
  EXPECT_EQ(tk.TicketId, held);
  EXPECT_EQ(lines().rowCount(), 1);
  // Closing the list without a choice keeps the ticket.
  whenShown<TFormXS_TD>([](TFormXS_TD* f) { QTest::keyClick(f, Qt::Key_Escape); });
  tk.saving().Retrieve();
  EXPECT_EQ(tk.TicketId, held);
}

// Staff 0001 gets print format 1, and XSD_POS gets 2 rows per page and 2 copies. The format file
// prints [id] in its title to LPT1, which is mapped to a plain file, and POS/DY switches printing
// on.
TEST_P(SalesDialogsTest, TheTicketPrintsWithItsFormatAndVariables) {
  db().exec("update BM_YG set PrintFormatDJ='1' where BM='0001'");
  IniFile& formats = *app().PrintFormatIni;
  formats.writeString("XSD_POS", "FileName", "ticket.xpf");
  formats.writeString("XSD_POS", "AllRows", "2");
  formats.writeString("XSD_POS", "AllCopies", "2");
  ASSERT_TRUE(test::writeFileMakingFolders(appPath() + "PrintFormatDJ/自定义打印格式/前台销售单/ticket.xpf",
                                           "[Public]\r\nXPPort=LPT1\r\n[Title]\r\nCount=1\r\nT0=[id]\r\n"));
  const QString device = appPath() + "lp0";
  ASSERT_TRUE(test::writeFileMakingFolders(device, {}));
  app().DefaultIni->writeString("Devices", "LPT1", device);
  app().DefaultIni->writeBool("POS", "DY", true);
  SalesTicketPrinter printer;
  // Pays 40 by method 01 and 8 by method 03.
  dialogs.pay = paying({{"01", "40"}, {"03", "8"}});
  SalesTicket& tk = openWithDialogs(&printer);
  EXPECT_FALSE(printer.format().empty());
  EXPECT_EQ(tk.saving().RowsPerPage, 2);
  EXPECT_EQ(tk.saving().Copies, 2);
  tk.SetCustomerText("1001", false);
  for (const char* price : {"10.00", "20.00", "18.00"}) {
    // A new line is appended only when the current one already holds goods, so the first item
    // fills the empty starting line.
    if (lines().rowCount() > 0 && !lineText("SPBM").isEmpty()) tk.entry().AppendLine();
    tk.entry().FindGoods("0501001", 1);
    tk.entry().EntryBoxEnter(price);
  }
  ASSERT_TRUE(tk.saving().Settle());
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(tk);
  EXPECT_EQ(data->variable("AllRows"), "2");
  data->setCurrentLine(0);
  EXPECT_EQ(data->variable("CurrentXJ"), "30");
  data->setCurrentLine(2);
  EXPECT_EQ(data->variable("CurrentXJ"), "18");
  EXPECT_EQ(data->variable("JSFS#01"), "40");
  // A payment method the ticket did not use reads "0".
  EXPECT_EQ(data->variable("JSFS#06"), "0");
  EXPECT_EQ(data->variable("HYKH"), "8800001001");  // the member's card from the shared values
  // A card number set on the ticket takes the place of the member's card; it is cleared again
  // before finalizing.
  tk.CardNo = "C7";
  EXPECT_EQ(SalesTicketReportData(tk)->variable("HYKH"), "C7");
  tk.CardNo.clear();

  // Printed with the finalize, once per copy.
  const QString id = tk.TicketId;
  ASSERT_TRUE(tk.saving().Finalize(false)) << msgs.texts().join("\n").toStdString();
  // The title holds the ticket ID, so two copies put it into the device file twice.
  EXPECT_EQ(test::readFileBytes(device).count(id.toLatin1()), 2);
  EXPECT_EQ(msgs.texts(), QStringList());
}

// Renders the shipped XSD_POS template from the resources. With 3000 received, the change is 3000
// minus YJS, and both amounts are printed with two decimals.
TEST_P(SalesDialogsTest, TheShippedTicketFormatPrintsTheReceivedAmountWithItsDecimals) {
  dialogs.pay = paying({{"01", "3000"}});
  SalesTicket& tk = openWithDialogs(nullptr);
  tk.entry().EntryBoxEnter("6900000000024");
  ASSERT_TRUE(tk.saving().Settle());
  const auto tpl = report::ReportTemplate::load(":/PrintFormatDJ/XSD_POS.rtpl");
  ASSERT_TRUE(tpl);
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(tk);
  const report::ReportDocument doc = report::LayoutReport(*tpl, *data);
  QStringList texts;
  for (const report::ReportPage& p : doc.pages)
    for (const report::PlacedText& t : p.items) texts << t.text;
  // Formats the expected change the way the template is expected to print it: fixed-point with two
  // decimals.
  const QString change = QString::number(3000 - tk.headerNumber("YJS"), 'f', 2);
  EXPECT_TRUE(texts.contains("实收：3000.00")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("找零：" + change)) << texts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesDialogsTest, TILL_ENGINES);

}  // namespace
