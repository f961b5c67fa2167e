// The sales ticket's life without its form: new tickets with drawn or typed numbers, the header's
// defaults, the customer with its price basis, balances and overdue check, department and
// salesperson, opening stored tickets with the rights they need, the checks of a save, printing,
// the whole-ticket discount and the keys the form remembers.

#include "core/keys/DocumentKeys.h"
#include "tests/frontdesk/sales/SalesFixture.h"

using namespace till;
using namespace till::frontdesk;
using till::test::SalesFixture;
using Focus = SalesTicketUi::Focus;

namespace {

class SalesTicketTest : public SalesFixture {};

TEST_P(SalesTicketTest, TheDefaultCustomerAndItsFallbacks) {
  struct Case {
    const char* name;
    QString defaultCode;
    bool ordinaryCustomers;
    QString customer;
  } cases[] = {
      {"the default customer", "0002", true, "0002"},
      {"no default: the first ordinary customer", "", true, "0001"},
      {"a code that matches no active customer", "9999", true, "0001"},
      {"the default customer, the walk-in customer known", "0002", true, "0002"},
      {"no ordinary customer: the walk-in customer is created", "", false, "40001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.ordinaryCustomers) db().exec("update BM_WLDW set DWLX=2 where DWLX=4");
    app().settings.DefaultCustomerCode = c.defaultCode;
    open();
    EXPECT_EQ(headText("DWBM"), c.customer);
    ticket.reset();
  }
  EXPECT_EQ(storedText("select MC from BM_WLDW where BM='40001'"), "零散客户");
  EXPECT_EQ(storedText("select JP from BM_WLDW where BM='40001'"), "LSKH");
  EXPECT_DOUBLE_EQ(stored("select DWLX from BM_WLDW where BM='40001'"), 4);
  EXPECT_EQ(storedText("select QY_FLAG from BM_WLDW where BM='40001'"), "T");
}

TEST_P(SalesTicketTest, PriceLevelAndDiscountOfTheCustomer) {
  struct Case {
    const char* name;
    QString customer;
    double memberDiscount;  // SYZK of 1001
    double storeDiscount;
    double ticketDiscount;
    QString priceField;
  } cases[] = {
      {"ordinary customer", "0001", 98, 100, 100, "LSJ"},
      {"member", "1001", 98, 100, 98, "HYJ"},
      {"member without a discount", "1001", 0, 100, 100, "HYJ"},
      {"store-wide discount for an ordinary customer", "0001", 98, 95, 95, "LSJ"},
      {"store-wide discount above the member's", "1001", 90, 95, 90, "HYJ"},
      {"store-wide discount below the member's", "1001", 98, 95, 95, "HYJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().exec("update BM_WLDW set SYZK=? where BM='1001'", {c.memberDiscount});
    app().settings.StoreDiscountPercent = c.storeDiscount;
    SalesTicket& tk = open();
    tk.SetCustomerText(c.customer, false);
    EXPECT_EQ(tk.TicketDiscount, c.ticketDiscount);
    EXPECT_EQ(tk.PriceField, c.priceField);
    EXPECT_EQ(head("ZDZK"), 100);  // the header's discount stays
    ticket.reset();
  }
}

TEST_P(SalesTicketTest, AMembersBalancesAndHerStoredValueMethod) {
  db().exec("update BM_WLDW set SB_FLAG='T', YINSYE=12.5 where BM='1001'");
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  EXPECT_TRUE(tk.IsMember);
  EXPECT_TRUE(tk.DoublePoints);
  EXPECT_TRUE(tk.balances.advance.shown);
  EXPECT_EQ(tk.balances.advance.value, 500);
  EXPECT_EQ(tk.balances.receivable.value, 12.5);
  EXPECT_FALSE(tk.balances.payable.shown);
  EXPECT_EQ(tk.balances.points.value, 950);
  EXPECT_EQ(tk.balances.remaining.value, 950);
  EXPECT_EQ(headText("JSFSBM"), "03");  // the first stored-value method
  EXPECT_EQ(headText("JSFSMC"), "现金");
  tk.SetCustomerText("0001", false);
  EXPECT_FALSE(tk.IsMember);
  EXPECT_FALSE(tk.balances.advance.shown);
}

TEST_P(SalesTicketTest, TypedCustomerTexts) {
  SalesTicket& tk = open();
  // A part of a mobile number that two members share: the list, cancelled on its second row.
  ui.partnerRow = 1;
  ui.cancelPartnerList = true;
  tk.header().setText(0, "DWBM", "1380000000");
  EXPECT_EQ(ui.partnerLists, std::vector<int>{2});
  EXPECT_EQ(headText("DWBM"), "1002");
  EXPECT_TRUE(focusedOn(Focus::Customer));
  EXPECT_EQ(ui.overdueAsked, QStringList{"1002"});
  // No match: the ticket's customer becomes empty and lines are priced as for an ordinary one.
  tk.header().setText(0, "DWBM", "nobody");
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的客户！"});
  EXPECT_EQ(headText("DWBM"), "");
  EXPECT_EQ(headText("DWMC"), "");
  EXPECT_EQ(head("SKQX"), 0);
  EXPECT_FALSE(tk.IsMember);
  EXPECT_EQ(tk.PriceField, "LSJ");
  EXPECT_FALSE(tk.balances.advance.shown);
  // Saving needs a customer.
  tk.entry().EntryBoxEnter("6900000000024");
  tk.saving().Hold();
  EXPECT_EQ(msgs.lastText(), "请先填写[客户]！");
  EXPECT_TRUE(focusedOn(Focus::Customer));
}

TEST_P(SalesTicketTest, OverdueReceivablesCanStopTheChoice) {
  db().exec("update BM_WLDW set XYTS=30 where BM='0002'");
  SalesTicket& tk = open();
  EXPECT_TRUE(ui.overdueAsked.isEmpty());  // ordinary customers are not looked up
  ui.stopForOverdue = true;
  tk.SetCustomerText("0002", true);
  EXPECT_EQ(ui.overdueAsked, QStringList{"0002"});
  EXPECT_EQ(headText("DWBM"), "0001");  // the previous customer stays
  ui.stopForOverdue = false;
  tk.SetCustomerText("0002", true);
  EXPECT_EQ(headText("DWBM"), "0002");
  EXPECT_EQ(head("SKQX"), 30);
}

TEST_P(SalesTicketTest, TheSalesperson) {
  struct Case {
    const char* name;
    QString login, staffCode;
    bool chosenByHand;
    QString salesperson;
  } cases[] = {
      {"a cashier sells himself", "li", "0002", false, "0002"},
      {"the administrator: the department's first staff member", "Admin", "000", false, "0001"},
      {"chosen by hand", "li", "0002", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().login.LoginName = c.login;
    app().login.StaffCode = c.staffCode;
    app().DefaultIni->writeBool("POS", "BX", c.chosenByHand);
    open();
    EXPECT_EQ(headText("JBRBM"), c.salesperson);
    ticket.reset();
  }
  // Leaving the salesperson box with BX moves to the finalize button.
  open().LeaveSalesperson();
  EXPECT_TRUE(focusedOn(Focus::FinalizeButton));
}

TEST_P(SalesTicketTest, TheDepartmentGivesStockDepartmentAndStaff) {
  SalesTicket& tk = open();
  tk.SetDepartment("0102");  // a section keeps its stock under its department
  EXPECT_EQ(headText("BMBM"), "0102");
  EXPECT_EQ(headText("BMMC"), "人民路维修部");
  EXPECT_EQ(tk.ChosenDept, "0102");
  EXPECT_EQ(tk.StockDept, "0101");
  // The salesperson the ticket takes by itself, so that a cashier whose salesperson box is read
  // only can still finalize.
  EXPECT_EQ(headText("JBRBM"), "0001");
  EXPECT_EQ(headText("JBRMC"), "张收银");
  EXPECT_GE(tk.staff().rowCount(), 2);
  tk.SetSalesperson("0002");  // without POS_ChangeYYY the box is read-only
  EXPECT_EQ(headText("JBRBM"), "0001");
  tk.rights.salespersonFixed = false;
  tk.SetSalesperson("0002");
  EXPECT_EQ(headText("JBRMC"), "李店长");
  // The next ticket keeps the chosen department.
  tk.NewTicket();
  EXPECT_EQ(headText("BMBM"), "0102");
}

// The administrator is given the first department of the list, which in the demo is the head
// office that keeps no goods: his tickets start in the first department whose stock holds goods,
// so that a code finds its goods. A staff member's department is his own. After a change of
// department the ticket takes its salesperson again (none while one must be chosen by hand), so
// that the ticket can be finalized.
TEST_P(SalesTicketTest, EveryLoginSellsFromADepartmentWithGoodsAndKeepsASalesperson) {
  const struct {
    const char* name;
    QString login, staffCode, deptCode;
    bool chosenByHand;
    QString startDept, salesperson, afterChange;  // salesperson in 0102 after the change
  } cases[] = {
      {"the administrator at the head office", "admin", "000", "01", false, "0101", "0001", "0001"},
      {"the administrator at a section that sells from its store", "ADMIN", "000", "0102", false, "0102", "0001", "0001"},
      {"a cashier of the store", "li", "0002", "0101", false, "0101", "0002", "0002"},
      {"a salesperson chosen by hand", "admin", "000", "01", true, "0101", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginState& l = app().login;
    l.LoginName = c.login;
    l.StaffCode = c.staffCode;
    l.DeptCode = c.deptCode;
    app().DefaultIni->writeBool("POS", "BX", c.chosenByHand);
    LoadSettings();
    SalesTicket& tk = open();
    EXPECT_EQ(headText("BMBM"), c.startDept);
    EXPECT_EQ(headText("JBRBM"), c.salesperson);
    tk.entry().EntryBoxEnter("6900000000024");
    EXPECT_EQ(lineText("SPBM", 0), "0201001");
    EXPECT_EQ(msgs.texts(), QStringList());
    tk.SetDepartment(c.startDept == u"0102" ? "0101" : "0102");
    EXPECT_EQ(headText("JBRBM"), c.afterChange);
    if (!c.afterChange.isEmpty()) {
      EXPECT_FALSE(headText("JBRMC").isEmpty());
      EXPECT_TRUE(tk.saving().SaveTicket(false));
      EXPECT_EQ(msgs.texts(), QStringList());
    }
    msgs.clear();
    ticket.reset();
  }
}

TEST_P(SalesTicketTest, OpeningStoredTicketsNeedsTheRights) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  const QString id = tk.TicketId;
  tk.saving().Hold();
  ASSERT_EQ(msgs.texts(), QStringList());
  // Another cashier without the right to see others' tickets.
  app().login.StaffName = "李店长";
  tk.OpenNumber(id);
  EXPECT_FALSE(tk.isOpen());
  EXPECT_EQ(tk.IdText, "");
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有[查看他人单据]！\r\r请在[系统维护->权限设置->其它]中设置！"});
  msgs.clear();
  app().login.RightsOther += ",'SEE_ALL_DJ'";
  tk.OpenNumber(id);
  ASSERT_TRUE(tk.isOpen());
  EXPECT_FALSE(tk.IsNewTicket);
  EXPECT_EQ(lines().rowCount(), 1);
  EXPECT_DOUBLE_EQ(head("YJS"), 27);
  EXPECT_EQ(tk.StockDept, "0101");
  // A number not stored yet needs the right to add tickets.
  app().login.RightsDoc = "'XSD1'";
  tk.OpenNumber("NEW-1");
  EXPECT_FALSE(tk.isOpen());
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有该单据的[新增权]！\r\r请在[系统维护->权限设置->单据]中设置！"});
  msgs.clear();
  app().login.RightsDoc = "";
  tk.OpenNumber(id);
  EXPECT_FALSE(tk.isOpen());
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有该单据的[查看权]！\r\r请在[系统维护->权限设置->单据]中设置！"});
}

TEST_P(SalesTicketTest, NeighbourTicketsAndAnAuditedOne) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  const QString sold = tk.TicketId;
  ui.pay = paying({{"01", "27"}});
  ASSERT_TRUE(tk.saving().Finalize(false));
  ASSERT_TRUE(tk.IsNewTicket);
  EXPECT_TRUE(tk.RunAction(action::PreviousDocument));
  EXPECT_EQ(tk.TicketId, sold);
  EXPECT_TRUE(tk.isAudited());
  // An audited ticket is only looked at.
  EXPECT_FALSE(tk.RunAction(action::Hold));
  EXPECT_FALSE(tk.saving().Finalize(false));
  tk.entry().EntryBoxEnter("6900000000031");
  EXPECT_EQ(lines().rowCount(), 1);
  EXPECT_FALSE(tk.entry().DeleteLine(0));
  EXPECT_EQ(tk.entry().AppendLine(), -1);
  EXPECT_TRUE(tk.RunAction(action::NextDocument));
  EXPECT_EQ(tk.TicketId, prefix() + "0002");
}

TEST_P(SalesTicketTest, TypedNumbersWhenNumberingIsOff) {
  app().DefaultIni->writeBool("POS", "DH", false);
  SalesTicket& tk = open();
  EXPECT_FALSE(tk.isOpen());
  EXPECT_TRUE(tk.IdEditable);
  EXPECT_TRUE(focusedOn(Focus::IdBox));
  tk.SetIdText("M-100");
  tk.LeaveIdBox();
  ASSERT_TRUE(tk.isOpen());
  EXPECT_EQ(headText("ID"), "M-100");
  tk.entry().EntryBoxEnter("6900000000024");
  tk.saving().Hold();
  EXPECT_EQ(storedText("select ID from XSD_ZB where ID='M-100'"), "M-100");
  EXPECT_DOUBLE_EQ(stored("select count(*) from GG_LSH"), 0);
  EXPECT_FALSE(tk.isOpen());  // the next ticket waits for its number
}

TEST_P(SalesTicketTest, ANumberTakenMeanwhileMovesOn) {
  test::FakeTicketUi otherUi;
  SalesTicket other(&otherUi, nullptr, db());
  other.Create();
  SalesTicket& tk = open();
  ASSERT_EQ(other.TicketId, tk.TicketId);  // drawn, not yet claimed
  other.entry().EntryBoxEnter("6900000000031");
  tk.entry().EntryBoxEnter("6900000000024");
  other.saving().Hold();
  tk.saving().Hold();
  EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=?", {prefix() + "0001"}), "0301001");
  EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=?", {prefix() + "0002"}), "0201001");
  EXPECT_EQ(storedText("select ID from XSD_ZB where ID=?", {prefix() + "0002"}), prefix() + "0002");
  EXPECT_EQ(tk.TicketId, prefix() + "0003");
}

TEST_P(SalesTicketTest, TheChecksOfASave) {
  SalesTicket& tk = open();
  tk.saving().Hold();
  EXPECT_EQ(msgs.texts(), QStringList{"还没有填写商品明细呢！"});
  msgs.clear();
  struct Case {
    const char* name;
    QString entry;
    std::function<void()> change;
    QString missing;
    Focus focus;
  } cases[] = {
      {"a handset without serial", "0101001", [this] { lines().setValue(line(), "YSBM", "001"); }, "串号卡号",
       Focus::GridSerial},
      {"without serial and colour: the colour is named", "0101001", {}, "颜色", Focus::GridColour},
      {"no quantity", "0201001", [this] { lines().setValue(line(), "SL", 0); }, "数量", Focus::GridQuantity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines().setCurrentRow(0);
    tk.entry().AppendLine();
    tk.entry().EntryBoxEnter("6900000000031");  // a complete line before the faulty one
    tk.entry().AppendLine();
    tk.entry().FindGoods(c.entry, 1);
    if (c.change) c.change();
    const int faulty = line();
    tk.saving().Hold();
    EXPECT_EQ(msgs.texts(), QStringList{"当前行的[" + c.missing + "]还没有填写呢！"});
    EXPECT_EQ(line(), faulty);
    EXPECT_TRUE(focusedOn(c.focus));
    EXPECT_TRUE(tk.IsNewTicket);  // nothing saved
    EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_ZB where ID=?", {tk.TicketId}), 0);
    msgs.clear();
    while (lines().rowCount() > 0) lines().deleteRow(0);
  }
}

TEST_P(SalesTicketTest, OneHandsetGoesOnOneLineOnly) {
  app().settings.ALLOW_FKC = true;  // negative stock would not stop the second line
  SalesTicket& tk = open();
  for (int i = 0; i < 2; ++i) {
    tk.entry().AppendLine();
    tk.entry().FindGoods("0101001", 1);
    lines().setValue(line(), "YSBM", "001");
    lines().setValue(line(), "CHKH", "860000000000011");
  }
  tk.saving().Hold();
  EXPECT_EQ(msgs.texts(), QStringList{"当前行的[串号卡号][860000000000011]与第1行重复！"});
  EXPECT_EQ(line(), 1);
  EXPECT_TRUE(focusedOn(Focus::GridSerial));
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_ZB where ID=?", {tk.TicketId}), 0);
  msgs.clear();
  lines().setValue(1, "CHKH", "860000000000029");  // another handset: the ticket is held
  tk.saving().Hold();
  EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join("|").toStdString();
  EXPECT_DOUBLE_EQ(stored("select count(*) from XSD_MX where SPBM='0101001' and ID like ?", {prefix() + "%"}), 2);
}

TEST_P(SalesTicketTest, ATicketChangedElsewhereIsNotSavedAgain) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000024");
  const QString id = tk.TicketId;
  tk.saving().Hold();
  tk.OpenNumber(id);
  db().exec("update XSD_ZB set SH='T' where ID=?", {id});  // another till finalized it
  tk.entry().EntryBoxEnter("+2");
  tk.saving().Hold();
  EXPECT_EQ(msgs.texts(),
            QStringList{"当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！"});
  EXPECT_DOUBLE_EQ(stored("select SL from XSD_MX where ID=?", {id}), 1);
  EXPECT_EQ(tk.TicketId, id);
}

TEST_P(SalesTicketTest, PrintingBeforeAndAfterTheFinalize) {
  SalesTicket& tk = open();
  EXPECT_EQ(printer.loads, 1);
  tk.entry().EntryBoxEnter("6900000000024");
  const QString id = tk.TicketId;
  tk.RunAction(action::Print);
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有[预打印]！\r\r请在[系统维护->权限设置->其它]中设置！"});
  EXPECT_TRUE(printer.printed.isEmpty());
  EXPECT_TRUE(tk.IsNewTicket);
  msgs.clear();
  app().login.RightsOther += ",'POS_PrePrint'";
  tk.saving().Print();
  EXPECT_EQ(printer.printed, QStringList{id});
  EXPECT_EQ(msgs.texts(), QStringList{"打印完成！"});
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {id}), "F");  // saved first
  // Printed with the finalize when POS/DY is set.
  tk.pos.DY = true;
  ui.pay = paying({{"01", "27"}});
  ASSERT_TRUE(tk.saving().Finalize(false));
  EXPECT_EQ(printer.printed, QStringList({id, id}));
  // Without the print right nothing prints.
  app().login.RightsDoc = "'XSD1','XSD2'";
  tk.OpenNumber(id);
  msgs.clear();
  tk.saving().Print();
  EXPECT_EQ(printer.printed.size(), 2);
  EXPECT_EQ(msgs.texts(), QStringList{"对不起，您没有该单据的[打印权]！\r\r请在[系统维护->权限设置->单据]中设置！"});
  // The print-format setup loads the format again, on an audited ticket too.
  EXPECT_TRUE(tk.RunAction(action::PrintFormatSetup));
  EXPECT_EQ(printer.loads, 2);
}

TEST_P(SalesTicketTest, TheWholeTicketDiscount) {
  SalesTicket& tk = open();
  tk.entry().EntryBoxEnter("6900000000017");   // discountable, 2399
  tk.entry().EntryBoxEnter("0501001");         // a fee at 10: not discountable
  ui.inputs = {"90"};
  tk.RunAction(action::WholeDiscount);
  EXPECT_EQ(ui.queries, QStringList{"整单折扣|请输入整单折扣：|0"});
  EXPECT_EQ(head("ZDZK"), 90);
  EXPECT_EQ(tk.TicketDiscount, 90);
  EXPECT_DOUBLE_EQ(lines().number(0, "ZK"), 90);
  EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 2159.1);
  EXPECT_DOUBLE_EQ(lines().number(1, "ZK"), 100);
  EXPECT_DOUBLE_EQ(lines().number(1, "DJ"), 10);
  EXPECT_DOUBLE_EQ(head("ZJE"), 2159.1 + 10);
  ui.inputs = {"abc"};
  tk.RunAction(action::WholeDiscount);
  EXPECT_EQ(head("ZDZK"), 100);
  EXPECT_DOUBLE_EQ(lines().number(0, "ZK"), 100);
  EXPECT_DOUBLE_EQ(lines().number(0, "DJ"), 2399);
  // Without the right to change prices nothing is asked.
  ui.queries.clear();
  app().login.RightsOther = "";
  tk.RunAction(action::WholeDiscount);
  EXPECT_TRUE(ui.queries.isEmpty());
}

TEST_P(SalesTicketTest, MemberCardSignOffAndTheKeysTheFormRemembers) {
  SalesTicket& tk = open();
  ui.cardMember = "1002";
  ui.cardNumber = "C9";
  tk.RunAction(action::MemberCard);
  EXPECT_EQ(headText("DWBM"), "1002");
  EXPECT_EQ(tk.CardNo, "C9");
  tk.entry().EntryBoxEnter("6900000000024");
  tk.RunAction(action::PriceSignOff);
  EXPECT_EQ(ui.signedOff, QStringList{tk.TicketId});
  EXPECT_FALSE(tk.IsNewTicket);
  EXPECT_EQ(lines().rowCount(), 1);
  tk.SetSaleType("批发");
  tk.VoiceOn = false;
  tk.FastSearch = true;
  tk.Close();
  EXPECT_FALSE(tk.isOpen());
  EXPECT_EQ(app().DefaultIni->readString("XSD_POS", "LX"), "批发");
  EXPECT_FALSE(app().DefaultIni->readBool("XSD_POS", "Sound", true));
  EXPECT_TRUE(app().DefaultIni->readBool("XSD_POS", "SearchFast", false));
  // The next form starts with the remembered sale type.
  EXPECT_EQ(open().SaleType, "批发");
  EXPECT_EQ(headText("LX"), "批发");
}

TEST_P(SalesTicketTest, UnsavedChangesAndTheConsumptionRecord) {
  SalesTicket& tk = open();
  EXPECT_FALSE(tk.HasUnsavedChanges());  // started and untouched: nothing to lose
  tk.header().setText(0, "BZ", "x");
  EXPECT_TRUE(tk.HasUnsavedChanges());  // a new ticket exists only here
  tk.entry().EntryBoxEnter("6900000000024");
  const QString id = tk.TicketId;
  tk.saving().Hold();
  tk.OpenNumber(id);
  EXPECT_FALSE(tk.HasUnsavedChanges());
  tk.entry().EntryBoxEnter("+2");
  EXPECT_TRUE(tk.HasUnsavedChanges());
  EXPECT_FALSE(tk.CanShowConsumption());
  EXPECT_EQ(msgs.lastText(), "对不起，您没有[查看消费记录]！\r\r请在[系统维护->权限设置->其它]中设置！");
  app().login.RightsOther += ",'POS_SEE_XFJL'";
  EXPECT_TRUE(tk.CanShowConsumption());
  tk.header().setText(0, "DWBM", "nobody");
  msgs.clear();
  EXPECT_FALSE(tk.CanShowConsumption());
  EXPECT_EQ(msgs.texts(), QStringList{"请先填写[客户]！"});
}

TEST_P(SalesTicketTest, ReportVariablesTheTicketAnswers) {
  db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('C2','1001','在用')");
  db().exec("insert into HY_CARD (CARD,KHBM,STATE) values ('C1','1001','在用')");
  SalesTicket& tk = open();
  tk.SetCustomerText("1001", false);
  for (int i = 1; i <= 9; ++i) {
    if (i > 1) tk.entry().AppendLine();
    tk.entry().FindGoods("0501001", 1);
    tk.entry().EntryBoxEnter(QString::number(i) + ".00");
  }
  ui.pay = paying({{"01", "40"}, {"03", "5"}});
  ASSERT_TRUE(tk.saving().Settle());
  SalesSave& s = tk.saving();
  EXPECT_EQ(s.ReportVariable("AllRows"), QVariant(7));
  EXPECT_FALSE(s.ReportVariable("HYKH").has_value());  // the shared values give the member's card
  tk.CardNo = "C2";
  EXPECT_EQ(s.ReportVariable("HYKH"), QVariant("C2"));
  EXPECT_DOUBLE_EQ(s.ReportVariable("JSFS#01")->toDouble(), 40);
  EXPECT_DOUBLE_EQ(s.ReportVariable("JSFS#03")->toDouble(), 5);
  EXPECT_DOUBLE_EQ(s.ReportVariable("JSFS#05")->toDouble(), 0);
  EXPECT_FALSE(s.ReportVariable("DWMC").has_value());  // the shared report values answer it
  s.RowsPerPage = 4;
  EXPECT_EQ(s.PageSubtotals(), (std::vector<double>{10, 26, 9}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesTicketTest, TILL_ENGINES);

}  // namespace
