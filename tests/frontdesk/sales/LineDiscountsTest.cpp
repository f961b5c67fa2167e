// A line's discounts are figures of the line, on the demo shop's price basis (with tax) and on an
// account set kept without tax: kept when the ticket is held and retrieved on another till and
// when the manager signs off its prices; the line's own discount measured from its price before
// any discount, the whole ticket's from what the line's discount left, never above the price it
// is measured from, and taken back to it. A customer's price starts from that customer's list
// price, and an amount typed in the sign-off keeps the list price and the tax at the line's rate.

#include "tests/frontdesk/sales/SalesFixture.h"

#include "core/keys/DocumentKeys.h"
#include "core/rules/LineCalc.h"
#include "frontdesk/checkout/PriceSignOff.h"

#include <vector>

using namespace till;
using namespace till::frontdesk;

namespace {

const char* const kCaseBarcode = "6900000000031";   // the case 0301001: 22 in the store, list 25
const char* const kCableBarcode = "6900000000024";  // the cable 0201001: 27 in the store, list 29

class LineDiscountsTest : public test::SalesFixture {
 protected:
  LineDiscountsTest() { demoTaxes = true; }

  void keptWithoutTax() {
    db().exec("update GG_XTBL set SJ_GZFS='DJ'");
    LoadSettings();
    ASSERT_EQ(app().settings.SJ_GZFS, "DJ");
  }
  // The line's price and amount on the shop's basis, and its list price.
  static const char* price() { return PricesWithTax() ? "DJ_HS" : "DJ"; }
  static const char* amount() { return PricesWithTax() ? "HJ" : "JE"; }
  static const char* listPrice() { return PricesWithTax() ? "YJ_HS" : "YJ"; }

  // The manager's sign-off (hot key 430), with the discount he types on the line (none: "").
  void signOff(const QString& discount) {
    bool confirmed = false;
    ui.signOff = [&](const QString& id) {
      PriceSignOff s(id, db());
      s.Open();
      if (!discount.isEmpty()) s.lines().setText(0, "ZK", discount);
      s.LeaveSigner("0002");
      confirmed = s.Confirm("5678", nullptr);
    };
    t().RunAction(action::PriceSignOff);
    EXPECT_TRUE(confirmed) << msgs.texts().join("\n").toStdString();
    ui.signOff = {};
  }

  enum Way { Line, Whole, HoldRetrieve, SignOff };
  struct Step {
    Way way;
    const char* value;  // the discount typed (the sign-off's on the line, "" for none)
    double price;       // the line's price on the shop's basis afterwards
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  };

  // A case at 22 (list 25) through each sequence of discounts. No discount puts it above 22 or
  // above what its own discount left it, and every discount taken back gives that price again.
  void discountSequences() {
    const Sequence sequences[] = {
        {"the line's discount taken back after a retrieve",
         {{Line, "80", 20}, {HoldRetrieve, "", 20}, {Line, "100", 22}}},
        {"the whole ticket's taken back after a retrieve",
         {{Whole, "80", 20}, {HoldRetrieve, "", 20}, {Whole, "100", 22}}},
        {"the line's discount changed after a retrieve",
         {{Line, "40", 10}, {HoldRetrieve, "", 10}, {Line, "60", 15}, {Line, "100", 22}}},
        {"the whole ticket's after a larger line discount",
         {{Line, "80", 20},
          {Whole, "95", 20},
          {HoldRetrieve, "", 20},
          {Whole, "60", 15},
          {HoldRetrieve, "", 15},
          {Whole, "100", 20},
          {Line, "100", 22}}},
        {"the line's discount in the sign-off under the whole ticket's",
         {{Whole, "80", 20}, {SignOff, "60", 15}, {Whole, "100", 15}, {HoldRetrieve, "", 15}, {Line, "100", 22}}},
        {"taken back in the sign-off, the whole ticket's after it",
         {{Line, "80", 20},
          {HoldRetrieve, "", 20},
          {SignOff, "100", 22},
          {Whole, "80", 20},
          {SignOff, "", 20},
          {HoldRetrieve, "", 20},
          {Whole, "100", 22}}},
    };
    for (const Sequence& seq : sequences) {
      SCOPED_TRACE(seq.name);
      open().entry().EntryBoxEnter(kCaseBarcode);
      ASSERT_DOUBLE_EQ(lineNumber(price(), 0), 22);
      ASSERT_DOUBLE_EQ(lineNumber(listPrice(), 0), 25);
      int n = 0;
      for (const Step& st : seq.steps) {
        SCOPED_TRACE(::testing::Message() << "step " << ++n << " (" << st.value << ")");
        switch (st.way) {
          case Line: lines().setText(0, "ZK", st.value); break;
          case Whole:
            ui.inputs = {st.value};
            t().totals().AskWholeTicketDiscount();
            EXPECT_DOUBLE_EQ(head("ZDZK"), QString(st.value).toDouble());
            break;
          case HoldRetrieve: holdAndRetrieveElsewhere(); break;
          case SignOff: signOff(st.value); break;
        }
        if (HasFatalFailure()) return;
        ASSERT_EQ(lines().rowCount(), 1);
        EXPECT_DOUBLE_EQ(lineNumber(price(), 0), st.price);
        EXPECT_DOUBLE_EQ(lineNumber(amount(), 0), st.price);
        EXPECT_DOUBLE_EQ(lineNumber(listPrice(), 0), 25);
        // The discount shown is the price's against the list price.
        EXPECT_DOUBLE_EQ(lineNumber("ZK", 0), RoundMoney(st.price / 25 * 100));
        EXPECT_DOUBLE_EQ(head("YJS"), lineNumber("HJ", 0));
      }
      EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
      ticket.reset();
    }
  }

  // A cable for a member at his level price with his discount, then for the walk-in customer, and
  // back: each time the line is what a line entered for that customer is.
  void repricedForAnotherCustomer() {
    struct Priced {
      double list, zk, price;
    };
    const auto entered = [this](const QString& customer) {
      SalesTicket& tk = open();
      tk.SetCustomerText(customer, false);
      tk.entry().EntryBoxEnter(kCableBarcode);
      const Priced p{lineNumber(listPrice(), 0), lineNumber("ZK", 0), lineNumber(price(), 0)};
      ticket.reset();
      return p;
    };
    const Priced member = entered("1001"), walkIn = entered("0001");
    // The member's level price 24 at his discount 98 %: the list price is 24 / 98 %.
    EXPECT_DOUBLE_EQ(member.price, 24);
    EXPECT_DOUBLE_EQ(member.zk, 98);
    EXPECT_DOUBLE_EQ(member.list, 24.49);
    // The walk-in customer's shelf price 27 under the retail price 29.
    EXPECT_DOUBLE_EQ(walkIn.price, 27);
    EXPECT_DOUBLE_EQ(walkIn.list, 29);
    EXPECT_DOUBLE_EQ(walkIn.zk, 93.1);

    SalesTicket& tk = open();
    tk.SetCustomerText("1001", false);
    tk.entry().EntryBoxEnter(kCableBarcode);
    lines().setText(0, "ZK", "90");  // a line discount the new customer's price does not keep
    struct Step {
      const char* customer;
      Priced expected;
    } steps[] = {{"0001", walkIn}, {"1001", member}, {"0001", walkIn}};
    for (const Step& st : steps) {
      SCOPED_TRACE(st.customer);
      tk.SetCustomerText(st.customer, false);
      EXPECT_DOUBLE_EQ(lineNumber(listPrice(), 0), st.expected.list);
      EXPECT_DOUBLE_EQ(lineNumber("ZK", 0), st.expected.zk);
      EXPECT_DOUBLE_EQ(lineNumber(price(), 0), st.expected.price);
      EXPECT_DOUBLE_EQ(head("YJS"), lineNumber("HJ", 0));
    }
    // The walk-in customer's line takes a discount from his own price, and gives it back.
    lines().setText(0, "ZK", "80");
    EXPECT_DOUBLE_EQ(lineNumber(price(), 0), 23.2);
    lines().setText(0, "ZK", "100");
    EXPECT_DOUBLE_EQ(lineNumber(price(), 0), 27);
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  }

  // Two cables at 27 (list 29, tax 13 %) signed off at the amount 49.99 typed on the shop's basis:
  // the price and the discount follow from it, the list price stays, and the tax is the rate's.
  void signedOffAmount() {
    const bool withTax = PricesWithTax();
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(kCableBarcode);
    tk.entry().EntryBoxEnter("+2");
    ASSERT_DOUBLE_EQ(lineNumber(amount(), 0), 54);
    ASSERT_DOUBLE_EQ(lineNumber("RT", 0), 13);
    ui.signOff = [&](const QString& id) {
      PriceSignOff s(id, db());
      s.Open();
      s.lines().setText(0, amount(), "49.99");
      s.LeaveSigner("0002");
      EXPECT_TRUE(s.Confirm("5678", nullptr)) << msgs.texts().join("\n").toStdString();
    };
    tk.RunAction(action::PriceSignOff);
    const QString id = tk.TicketId;
    const auto storedLine = [&](const char* column) {
      return stored(QStringLiteral("select %1 from XSD_MX where ID=?").arg(QLatin1String(column)), {id});
    };
    struct Figure {
      const char* column;
      double value;
    };
    const std::vector<Figure> figures =
        withTax ? std::vector<Figure>{{"HJ", 49.99}, {"JE", 44.24}, {"SE", 5.75}, {"DJ_HS", 25}, {"DJ", 22.12},
                                      {"YJ_HS", 29}, {"YJ", 25.66}, {"ZK", 86.21}, {"RT", 13}}
                : std::vector<Figure>{{"JE", 49.99}, {"HJ", 56.49}, {"SE", 6.5},   {"DJ", 25}, {"DJ_HS", 28.25},
                                      {"YJ", 29},    {"YJ_HS", 32.77}, {"ZK", 86.21}, {"RT", 13}};
    for (const Figure& f : figures) {
      EXPECT_DOUBLE_EQ(storedLine(f.column), f.value) << f.column;
      EXPECT_DOUBLE_EQ(lineNumber(f.column, 0), f.value) << f.column << " on the ticket read again";
    }
    // The customer pays the amount with its tax; the discount is what the list price loses.
    EXPECT_DOUBLE_EQ(head("YJS"), withTax ? 49.99 : 56.49);
    EXPECT_DOUBLE_EQ(head("ZZK"), withTax ? 7.08 : 8.01);
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  }
};

TEST_P(LineDiscountsTest, DiscountSequencesKeepTheirPricesAcrossHoldRetrieveAndSignOff) {
  ASSERT_EQ(app().settings.SJ_GZFS, "DJ_HS");
  discountSequences();
}

TEST_P(LineDiscountsTest, DiscountSequencesOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  discountSequences();
}

TEST_P(LineDiscountsTest, ARepricedLineStartsFromTheNewCustomersListPrice) { repricedForAnotherCustomer(); }

TEST_P(LineDiscountsTest, ARepricedLineOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  repricedForAnotherCustomer();
}

TEST_P(LineDiscountsTest, AnAmountSignedOffKeepsTheListPriceAndTheTaxRate) { signedOffAmount(); }

TEST_P(LineDiscountsTest, AnAmountSignedOffOnAnAccountSetKeptWithoutTax) {
  keptWithoutTax();
  signedOffAmount();
}

INSTANTIATE_TEST_SUITE_P(Engines, LineDiscountsTest, TILL_ENGINES);

}  // namespace
