#pragma once
// The sales ticket on the demo account set without its form: an operator of the demo shop, the
// settings loaded from the account set, the demo's stock (colours on the stock rows of every goods
// kind but cards and fees, which need one before a ticket is saved; the phone cards
// CZK500000000001 and 002), and a stand-in for the form that records where the focus went and
// answers the pickers and dialogs from the test's script.

#include "core/AppState.h"
#include "core/Settings.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/sales/SalesTicket.h"
#include "frontdesk/sales/SalesTotals.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace till::test {

class FakeTicketUi : public frontdesk::SalesTicketUi {
 public:
  QWidget* window() override { return &owner; }
  void focus(Focus f) override { focused.push_back(f); }
  bool choosePartnerRow(db::RowSet& partners) override {
    partnerLists.push_back(partners.rowCount());
    partners.setCurrentRow(partnerRow);
    return !cancelPartnerList;
  }
  bool overdueAllowsSale(const QString& code, const QString&) override {
    overdueAsked << code;
    return !stopForOverdue;
  }
  bool chooseGoodsRow(const db::Rows& rows, const QString& priceField, int& row) override {
    goodsLists.push_back(rows.size());
    goodsListPriceField = priceField;
    row = goodsRow;
    return goodsRow >= 0;
  }
  bool chooseStockGoods(const QString& stockDept, const QString&, QStringList& codes) override {
    stockPickerDepts << stockDept;
    codes = stockGoods;
    return !stockGoods.isEmpty();
  }
  bool splitOffLine(frontdesk::SplitOffResult& r) override {
    r = split;
    return !split.itemCode.isEmpty();
  }
  bool chooseColor(const QString&, const QString& filter, const QString&, QString& code, QString& name) override {
    colourFilters << filter;
    if (colourAnswer.isEmpty()) return false;
    code = colourAnswer;
    name = colourAnswerName;
    return true;
  }
  bool chooseCode(const QString& caption, const QString& table, const QString& filter, QString& code,
                  QString& name) override {
    codeAsked << caption + u'|' + table + u'|' + filter;
    if (codeAnswer.isEmpty()) return false;
    code = codeAnswer;
    name = codeAnswerName;
    return true;
  }
  bool pickSerialNumbers(const db::RowSet&, const QString& stockDept, int mode,
                         std::vector<frontdesk::SerialPick>& picks) override {
    serialPickerCalls << stockDept + u'|' + QString::number(mode);
    picks = serialPicks;
    return !serialPicks.empty();
  }
  bool inputCardNo(QString& member, QString& card) override {
    if (cardMember.isEmpty()) return false;
    member = cardMember;
    card = cardNumber;
    return true;
  }
  bool inputQueryText(const QString& caption, const QString& prompt, int mode, QString& text) override {
    queries << caption + u'|' + prompt + u'|' + QString::number(mode);
    if (inputs.empty()) return false;
    text = inputs.front();
    inputs.pop_front();
    return !text.isNull();
  }
  bool retrieveHeldTicket(QString& number) override {
    number = heldAnswer;
    return retrieveOk;
  }
  bool runPayment(frontdesk::SalesPayment& payment) override {
    ++payments;
    if (!pay) return false;
    return pay(payment);
  }
  void signOffPrices(const QString& id) override {
    signedOff << id;
    if (signOff) signOff(id);
  }

  QWidget owner;
  std::vector<Focus> focused;
  std::vector<int> partnerLists, goodsLists;
  int partnerRow = 0;
  bool cancelPartnerList = false;
  QStringList overdueAsked;
  bool stopForOverdue = false;
  int goodsRow = 0;
  QString goodsListPriceField;
  QStringList stockPickerDepts, stockGoods;
  frontdesk::SplitOffResult split;
  QStringList colourFilters;
  QString colourAnswer, colourAnswerName;
  QStringList codeAsked;
  QString codeAnswer, codeAnswerName;
  QStringList serialPickerCalls;
  std::vector<frontdesk::SerialPick> serialPicks;
  QString cardMember, cardNumber;
  QStringList queries;
  std::deque<QString> inputs;  // a null text cancels
  QString heldAnswer;
  bool retrieveOk = false;
  int payments = 0;
  std::function<bool(frontdesk::SalesPayment&)> pay;  // the cashier in the payment dialog
  QStringList signedOff;
  std::function<void(const QString& id)> signOff;  // the manager in the sign-off dialog
};

// A printer that counts what it printed.
class FakePrinter : public frontdesk::TicketPrinter {
 public:
  void loadPrintFormat(frontdesk::SalesTicket&) override { ++loads; }
  bool printTicket(frontdesk::SalesTicket& t) override {
    printed << t.TicketId;
    return ok;
  }
  int loads = 0;
  bool ok = true;
  QStringList printed;
};

// Rights of the shop's cashier in these tests.
inline constexpr const char* kCashierDocRights = "'XSD1','XSD2','XSD5','XSD6'";
inline constexpr const char* kCashierOtherRights = "'POS_SEE_KCSL','HY_SG','CanUsePFJ','SJTZ','SPTZ','JETJ'";

class SalesFixture : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.LoginName = QStringLiteral("zhang");
    l.StaffCode = QStringLiteral("0001");
    l.StaffID = QStringLiteral("01");
    l.StaffName = QStringLiteral("张收银");
    l.DeptCode = QStringLiteral("0101");
    l.RightsDoc = QLatin1String(kCashierDocRights);
    l.RightsOther = QLatin1String(kCashierOtherRights);
    l.RightsDept = QStringLiteral("'0101','0102'");
    app().HostName = QStringLiteral("TILL-1");
    app().DefaultIni->writeString("Public", "JSFS", "01");
    app().DefaultIni->writeBool("XSD_POS", "Sound", false);
    LoadSettings();
    GetServerDate();
    today = app().BusinessDate;
    // Prices without tax keep the figures of most cases plain; the tax case sets its own rate.
    if (demoTaxes) return;
    db().exec("update BM_SP set RT=0");
    app().settings.RT = 0;
  }
  void TearDown() override {
    ticket.reset();
    DbTest::TearDown();
  }

  // A ticket form as the main menu opens it: a new ticket with a drawn number.
  frontdesk::SalesTicket& open(const QString& number = {}) {
    ticket = std::make_unique<frontdesk::SalesTicket>(&ui, &printer, db());
    ticket->display = [this](int kind, double amount) { displayed.emplace_back(kind, amount); };
    ticket->Create(number);
    return *ticket;
  }
  frontdesk::SalesTicket& t() { return *ticket; }
  // The open ticket held, and retrieved by the cashier of the other till in a ticket of its own:
  // nothing of it stays in memory.
  frontdesk::SalesTicket& holdAndRetrieveElsewhere() {
    const QString id = ticket->TicketId;
    ticket->saving().Hold();
    EXPECT_NE(ticket->TicketId, id) << msgs.texts().join("\n").toStdString();
    ticket.reset();
    app().HostName = app().HostName == "TILL-1" ? "TILL-2" : "TILL-1";
    frontdesk::SalesTicket& tk = open();
    ui.heldAnswer = id;
    ui.retrieveOk = true;
    tk.saving().Retrieve();
    EXPECT_EQ(tk.TicketId, id);
    return tk;
  }
  db::RowSet& lines() { return ticket->lines(); }
  int line() const { return ticket->lines().currentRow(); }
  QString lineText(const char* field, int row = -1) const {
    return ticket->lines().text(row < 0 ? line() : row, QString::fromLatin1(field));
  }
  double lineNumber(const char* field, int row = -1) const {
    return ticket->lines().number(row < 0 ? line() : row, QString::fromLatin1(field));
  }
  bool focusedOn(frontdesk::SalesTicketUi::Focus f) const { return !ui.focused.empty() && ui.focused.back() == f; }
  QString prefix() const { return today.toString("yyMMdd") + "01"; }
  double head(const char* field) const { return ticket->headerNumber(QString::fromLatin1(field)); }
  QString headText(const char* field) const { return ticket->headerText(QString::fromLatin1(field)); }

  double stored(const QString& sql, const QVariantList& args = {}) { return db::toNumber(db().scalar(sql, args)); }
  QString storedText(const QString& sql, const QVariantList& args = {}) {
    const QVariant v = db().scalar(sql, args);
    return v.isNull() ? QString() : v.toString();
  }
  double stock(const QString& goods, const QString& serial = {}, const char* column = "KCSL") {
    return stored(QStringLiteral("select %1 from KC_KCDTB where BMBM='0101' and SPBM=? and CHKH=?").arg(column),
                  {goods, serial});
  }

  // The stand-in for the outside payment program in the data root's "Ali_Wx_Pay": it notes its
  // argument and folder, then answers with answer.xml of that folder (when there is one) after
  // `delay` seconds (when there is a file "delay"). Returns the folder.
  QString installFakePayProgram() {
    const QString folder = appPath() + "Ali_Wx_Pay/";
    QDir().mkpath(folder);
    QFile f(folder + "Ali_Wx_Pay");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "echo \"$1\" > args.txt\n"
            "pwd > cwd.txt\n"
            "[ -f delay ] && exec sleep \"$(cat delay)\"\n"
            "[ -f answer.xml ] && cp answer.xml \"${1}PayOut.xml\"\n"
            "exit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
  }

  // The cashier's payment: amounts typed into the lines of these methods, then OK.
  static std::function<bool(frontdesk::SalesPayment&)> paying(std::vector<std::pair<QString, QString>> amounts) {
    return [amounts](frontdesk::SalesPayment& p) {
      for (const auto& [code, text] : amounts) p.lines().setText(p.lines().find("BM", code), "SK", text);
      return p.Confirm();
    };
  }

  bool demoTaxes = false;  // set before SetUp: the demo's tax rates stay
  FakeTicketUi ui;
  FakePrinter printer;
  std::unique_ptr<frontdesk::SalesTicket> ticket;
  std::vector<std::pair<int, double>> displayed;  // the customer display's requests
  QDate today;
};

}  // namespace till::test
