// The line recalculation engine on a widget-free line wired like a document form: every column
// write fires the column's change hook, which recalculates under the form's guard and then
// recomputes the totals.

#include "core/AppState.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace till;
using C = LineColumn;

namespace {

// A document form's line with its change hooks, its guard and a count of totals recomputed.
struct FormLine {
  LineRecord line;
  bool guard = true;
  int totals = 0;
  std::vector<C> hooks;  // every change hook fired, in order

  FormLine(double rt, double zk, double sl) {
    line.RT = rt;
    line.ZK = zk;
    line.SL = sl;
    line.changed = [this](C c) {
      hooks.push_back(c);
      LineColumnChanged(c, line, guard, [this] { ++totals; });
    };
  }
  FormLine(const FormLine&) = delete;

  // The user types a value into a column.
  void type(C column, double value) {
    hooks.clear();
    totals = 0;
    line.setValue(column, value);
  }

  // The form writes a value and reprices the line from a mode while holding its guard.
  void reprice(const QString& mode, C column, double value) {
    totals = 0;
    {
      LineRecalcPause pause(guard);
      line.setValue(column, value);
      RecalcLineFrom(mode, line);
    }
    EXPECT_TRUE(guard);
  }
};

struct Expect {
  C column;
  double value;
};

void expectLine(const LineRecord& line, std::initializer_list<Expect> expected, const char* step) {
  for (const Expect& e : expected)
    EXPECT_DOUBLE_EQ(line.value(e.column), e.value) << step << ": " << lineColumnName(e.column).toStdString();
}

class LineCalc : public testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    app().settings.PriceDecimals = 2;
    app().settings.DiscountDecimals = 2;
    app().settings.JD = 2;
  }
  void TearDown() override { resetAppState(); }

  ui::ScopedRecordingMessages msgs;
};

TEST_F(LineCalc, WorkedLineListPriceThenPriceThenTotal) {
  FormLine f(17, 90, 2);

  f.type(C::YJ, 100);
  expectLine(f.line, {{C::YJ_HS, 117}, {C::DJ, 90}, {C::DJ_HS, 105.3}, {C::JE, 180}, {C::HJ, 210.6}, {C::SE, 30.6}},
             "YJ 100");
  EXPECT_EQ(f.totals, 1);
  EXPECT_TRUE(f.guard);
  // The engine's own writes fired their hooks too, and did nothing there.
  EXPECT_EQ(f.hooks, (std::vector<C>{C::YJ, C::YJ_HS, C::DJ, C::DJ_HS, C::JE, C::HJ, C::SE}));

  f.type(C::DJ, 81);
  expectLine(f.line,
             {{C::DJ_HS, 94.77}, {C::ZK, 81}, {C::YJ, 100}, {C::YJ_HS, 117}, {C::JE, 162}, {C::HJ, 189.54}, {C::SE, 27.54}},
             "DJ 81");
  EXPECT_EQ(f.totals, 1);

  // A total typed by hand on the line of the first step: the price back from it, the discount
  // against the list price, which stays, and amount and tax at the line's rate.
  f.line.ZK = 90;
  f.type(C::HJ, 234);
  expectLine(f.line,
             {{C::DJ_HS, 117}, {C::DJ, 100}, {C::YJ_HS, 117}, {C::YJ, 100}, {C::ZK, 100}, {C::JE, 200}, {C::SE, 34},
              {C::HJ, 234}},
             "HJ 234");
  EXPECT_EQ(f.totals, 1);
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(LineCalc, TotalWithoutQuantityKeepsThePriceWithTax) {
  FormLine f(17, 90, 0);
  f.line.DJ_HS = 105.3;
  f.type(C::HJ, 234);
  expectLine(f.line, {{C::DJ_HS, 105.3}, {C::DJ, 90}, {C::YJ_HS, 117}, {C::YJ, 100}, {C::JE, 200}, {C::SE, 34}},
             "HJ 234, SL 0");
}

TEST_F(LineCalc, PriceWithoutListPriceByDiscount) {
  struct Case { double zk; double yj; double yjHs; } cases[] = {
      {100, 50, 50},  // the list price follows the price
      {0, 0, 0},      // no discount to divide by: the list price stays 0
      {80, 62.5, 62.5},
  };
  for (const Case& c : cases) {
    FormLine f(0, c.zk, 1);
    f.type(C::DJ, 50);
    expectLine(f.line, {{C::YJ, c.yj}, {C::YJ_HS, c.yjHs}, {C::ZK, c.zk}, {C::DJ_HS, 50}, {C::JE, 50}}, "DJ 50");
  }
}

TEST_F(LineCalc, EachChangedColumnAsATable) {
  // The line of the worked example after YJ 100: RT 17, ZK 90, SL 2.
  struct Case {
    C column;
    double value;
    std::initializer_list<Expect> expected;
  } cases[] = {
      {C::YJ_HS, 234, {{C::YJ, 200}, {C::DJ_HS, 210.6}, {C::DJ, 180}, {C::JE, 360}, {C::HJ, 421.2}, {C::SE, 61.2}}},
      {C::DJ_HS, 93.6, {{C::DJ, 80}, {C::ZK, 80}, {C::YJ_HS, 117}, {C::YJ, 100}, {C::JE, 160}, {C::HJ, 187.2}}},
      {C::ZK, 50, {{C::DJ, 50}, {C::DJ_HS, 58.5}, {C::YJ, 100}, {C::YJ_HS, 117}, {C::JE, 100}, {C::HJ, 117}, {C::SE, 17}}},
      {C::RT, 13, {{C::YJ_HS, 113}, {C::DJ_HS, 101.7}, {C::DJ, 90}, {C::JE, 180}, {C::HJ, 203.4}, {C::SE, 23.4}}},
      {C::SL, 3, {{C::DJ, 90}, {C::DJ_HS, 105.3}, {C::JE, 270}, {C::HJ, 315.9}, {C::SE, 45.9}}},
      // An amount by hand: the price and the discount from it, the list price stays, the total
      // and the tax at the line's rate.
      {C::JE, 170.2,
       {{C::JE, 170.2}, {C::DJ, 85.1}, {C::DJ_HS, 99.57}, {C::ZK, 85.1}, {C::YJ, 100}, {C::YJ_HS, 117},
        {C::HJ, 199.13}, {C::SE, 28.93}}},
      // The tax by hand: only the total follows, to 2 decimals.
      {C::SE, 20, {{C::JE, 180}, {C::SE, 20}, {C::HJ, 200}, {C::DJ, 90}}},
  };
  for (const Case& c : cases) {
    FormLine f(17, 90, 2);
    f.type(C::YJ, 100);
    f.type(c.column, c.value);
    expectLine(f.line, c.expected, lineColumnName(c.column).toUtf8().constData());
    EXPECT_EQ(f.totals, 1) << lineColumnName(c.column).toStdString();
    EXPECT_TRUE(f.guard);
  }
}

TEST_F(LineCalc, GiftLineKeepsItsAmountsAtZero) {
  for (C column : {C::YJ, C::YJ_HS, C::ZK, C::DJ, C::DJ_HS, C::RT, C::SL, C::JE, C::SE, C::HJ}) {
    FormLine f(17, 90, 2);
    f.line.ZP = true;
    f.line.YJ = 100;
    f.line.DJ = 90;
    f.line.JE = f.line.SE = f.line.HJ = 1;  // left over from before the line became a gift
    f.type(column, 50);
    const std::string name = lineColumnName(column).toStdString();
    EXPECT_EQ(f.line.JE, 0) << name;
    EXPECT_EQ(f.line.SE, 0) << name;
    EXPECT_EQ(f.line.HJ, 0) << name;
    EXPECT_EQ(f.totals, 1) << name;
  }
  // Prices still follow on a gift line.
  FormLine f(17, 90, 2);
  f.line.ZP = true;
  f.type(C::YJ, 100);
  expectLine(f.line, {{C::YJ_HS, 117}, {C::DJ, 90}, {C::DJ_HS, 105.3}, {C::JE, 0}, {C::HJ, 0}, {C::SE, 0}}, "gift YJ");
}

TEST_F(LineCalc, HookWhileTheGuardIsFalseChangesNothing) {
  FormLine f(17, 90, 2);
  f.guard = false;
  f.type(C::YJ, 100);
  expectLine(f.line, {{C::YJ, 100}, {C::YJ_HS, 0}, {C::DJ, 0}, {C::JE, 0}, {C::HJ, 0}}, "guard false");
  EXPECT_EQ(f.totals, 0);
  EXPECT_FALSE(f.guard);
}

TEST_F(LineCalc, OutOfRangeResultNamesTheColumnAndGetsZero) {
  FormLine f(17, 90, 1);
  f.type(C::YJ, 1e10);
  ASSERT_GE(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0].text, "[含税原价]的值[11700000000]超出允许范围！");
  EXPECT_EQ(msgs.shown[0].title, "提示");
  EXPECT_EQ(f.line.YJ_HS, 0);
  // The steps after it go on: DJ 9000000000 fits, its price with tax does not.
  EXPECT_EQ(f.line.DJ, 9000000000.0);
  EXPECT_EQ(f.line.DJ_HS, 0);
  EXPECT_EQ(f.line.JE, 9000000000.0);
  EXPECT_EQ(f.line.HJ, 0);
  EXPECT_EQ(msgs.texts(), (QStringList{"[含税原价]的值[11700000000]超出允许范围！", "[含税单价]的值[10530000000]超出允许范围！",
                                       "[税额]的值[-9000000000]超出允许范围！"}) );
  EXPECT_EQ(f.line.SE, 0);
  EXPECT_EQ(f.totals, 1);
}

TEST_F(LineCalc, ATaxRateOfMinusHundredOrBelowIsRefusedAndTheLineGoesOnWithoutTax) {
  // No box takes such a rate; a goods row may hold one. The prices never divide by zero.
  for (const double rt : {-100.0, -250.0, std::nan("")}) {
    msgs.clear();
    FormLine f(rt, 100, 2);
    f.type(C::HJ, 100);
    EXPECT_EQ(msgs.texts(), QStringList{QStringLiteral("[税率]的值[%1]超出允许范围！").arg(generalNumberText(rt))});
    expectLine(f.line, {{C::RT, 0}, {C::DJ_HS, 50}, {C::DJ, 50}, {C::JE, 100}, {C::SE, 0}}, "HJ 100");
    f.type(C::RT, -100);  // as the engine sees a rate written without the number entry
    expectLine(f.line, {{C::RT, 0}, {C::DJ_HS, 50}, {C::HJ, 100}}, "RT -100");
  }
}

TEST_F(LineCalc, DecimalsComeFromTheSettings) {
  app().settings.PriceDecimals = 4;
  app().settings.DiscountDecimals = 0;
  app().settings.JD = 0;
  FormLine f(17, 100, 3);
  f.line.YJ = 33.3333;
  f.type(C::DJ, 30);
  expectLine(f.line, {{C::DJ_HS, 35.1}, {C::ZK, 90}, {C::YJ_HS, 39}, {C::JE, 90}, {C::HJ, 105}, {C::SE, 15}}, "DJ 30");
  f.type(C::DJ, 12.3456);
  // JD 0: amount and total to whole units; the tax stays at 2 decimals.
  expectLine(f.line, {{C::DJ_HS, 14.4444}, {C::ZK, 37}, {C::JE, 37}, {C::HJ, 43}, {C::SE, 6}}, "DJ 12.3456");
}

TEST_F(LineCalc, RecalcFromThePriceBasis) {
  struct Case {
    const char* basis;
    C column;  // the column a looked-up price is written into
    double price;
    std::initializer_list<Expect> expected;
  } cases[] = {
      {"YJ", C::YJ, 100, {{C::YJ_HS, 117}, {C::DJ, 90}, {C::DJ_HS, 105.3}, {C::JE, 180}, {C::HJ, 210.6}}},
      {"DJ", C::DJ, 81, {{C::DJ_HS, 94.77}, {C::ZK, 81}, {C::YJ_HS, 117}, {C::JE, 162}, {C::HJ, 189.54}}},
      {"YJ_HS", C::YJ_HS, 234, {{C::YJ, 200}, {C::DJ_HS, 210.6}, {C::DJ, 180}, {C::JE, 360}}},
      // The discount from DJ_HS goes to 2 decimals here whatever the discount decimals.
      {"DJ_HS", C::DJ_HS, 100, {{C::DJ, 85.47}, {C::ZK, 85.47}, {C::YJ_HS, 117}, {C::YJ, 100}, {C::JE, 170.94}, {C::HJ, 200}}},
      // A basis the engine does not know reprices from YJ and ZK.
      {"XX", C::YJ, 100, {{C::DJ, 90}, {C::DJ_HS, 105.3}, {C::YJ_HS, 117}, {C::JE, 180}}},
  };
  app().settings.DiscountDecimals = 0;
  for (const Case& c : cases) {
    app().settings.SJ_GZFS = c.basis;
    FormLine f(17, 90, 2);
    f.line.YJ = 100;
    f.line.YJ_HS = 117;
    f.reprice("SJ", c.column, c.price);  // a looked-up price written into the basis column
    EXPECT_EQ(f.totals, 0) << c.basis;  // the caller recomputes the totals itself
    expectLine(f.line, c.expected, c.basis);
  }
}

TEST_F(LineCalc, TicketDiscountReprices) {
  FormLine f(17, 100, 2);
  f.line.YJ = 100;
  f.line.YJ_HS = 117;
  f.line.DJ = 100;
  f.line.DJ_HS = 117;
  f.reprice("ZK_XS", C::ZK, 80);
  expectLine(f.line, {{C::DJ, 80}, {C::DJ_HS, 93.6}, {C::YJ_HS, 117}, {C::JE, 160}, {C::HJ, 187.2}, {C::SE, 27.2}}, "ZK 80");

  // A discount of 0 leaves every price and only recomputes the amounts.
  f.line.SL = 1;
  f.reprice("ZK_XS", C::ZK, 0);
  expectLine(f.line, {{C::DJ, 80}, {C::DJ_HS, 93.6}, {C::YJ, 100}, {C::YJ_HS, 117}, {C::JE, 80}, {C::HJ, 93.6}, {C::SE, 13.6}},
             "ZK 0");
  EXPECT_EQ(f.totals, 0);
}

TEST_F(LineCalc, ADiscountNeverMakesTheLineDearer) {
  // Two cables of list price 29 sold at their department price 27, RT 17: a whole-ticket 95 %
  // would price them 27.55, so they keep 27; 80 % makes them cheaper, and 100 % again gives the
  // line back its own price. On both price bases, the basis price is the one kept.
  for (const char* basis : {"DJ", "DJ_HS"}) {
    SCOPED_TRACE(basis);
    app().settings.SJ_GZFS = basis;
    const bool withTax = QLatin1String(basis) == u"DJ_HS";
    const C kept = withTax ? C::DJ_HS : C::DJ;
    FormLine f(17, 100, 2);
    f.type(withTax ? C::YJ_HS : C::YJ, 29);
    f.type(kept, 27);
    ASSERT_DOUBLE_EQ(f.line.value(kept), 27);
    const double zk = f.line.ZK;
    f.reprice("ZK_XS", C::ZK, 95);
    expectLine(f.line, {{kept, 27}, {C::ZK, zk}, {withTax ? C::HJ : C::JE, 54}}, "95");
    f.reprice("ZK_XS", C::ZK, 80);
    expectLine(f.line, {{kept, 23.2}, {C::ZK, 80}, {withTax ? C::HJ : C::JE, 46.4}}, "80");
    f.reprice("ZK_XS", C::ZK, 100);
    expectLine(f.line, {{kept, 27}, {C::ZK, zk}, {withTax ? C::HJ : C::JE, 54}}, "100");
    // A discount typed on the line follows the same rule.
    f.type(C::ZK, 95);
    expectLine(f.line, {{kept, 27}, {C::ZK, zk}}, "95 typed");
    f.type(C::ZK, 90);
    expectLine(f.line, {{kept, 26.1}, {C::ZK, 90}}, "90 typed");
    // A price typed by hand is the line's own price from then on.
    f.type(kept, 28);
    f.type(C::ZK, 100);
    expectLine(f.line, {{kept, 28}}, "100 after a typed price");
    EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
  }
}

TEST_F(LineCalc, ATypedAmountKeepsTheListPriceAndTheTaxRate) {
  // Two cables of list price 29 at 27, RT 13: the amount the shop reads typed as 49.99. The price
  // and the discount follow from it; list price and rate stay, so the tax is 13 % of the amount.
  struct Case {
    const char* basis;
    C typed;
    std::initializer_list<Expect> expected;
  } cases[] = {
      {"DJ", C::JE,
       {{C::JE, 49.99}, {C::HJ, 56.49}, {C::SE, 6.5}, {C::DJ, 25}, {C::DJ_HS, 28.25}, {C::YJ, 29}, {C::YJ_HS, 32.77},
        {C::ZK, 86.21}}},
      {"DJ_HS", C::HJ,
       {{C::HJ, 49.99}, {C::JE, 44.24}, {C::SE, 5.75}, {C::DJ_HS, 25}, {C::DJ, 22.12}, {C::YJ_HS, 29}, {C::YJ, 25.66},
        {C::ZK, 86.21}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    app().settings.SJ_GZFS = c.basis;
    const bool withTax = PricesWithTax();
    FormLine f(13, 100, 2);
    f.type(withTax ? C::YJ_HS : C::YJ, 29);
    f.type(withTax ? C::DJ_HS : C::DJ, 27);
    f.type(c.typed, 49.99);
    expectLine(f.line, c.expected, c.basis);
    EXPECT_EQ(f.totals, 1);
    // The discount amount the ticket shows is the list price's less the amount.
    EXPECT_DOUBLE_EQ(RoundMoney(f.line.YJ * f.line.SL - f.line.JE), withTax ? 7.08 : 8.01);
  }
  EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
}

TEST_F(LineCalc, DiscountsAreMeasuredFromThePriceBeforeThemAndTakenBack) {
  // A case of list price 25 at 22. The line's own discount is measured from 22, the whole
  // ticket's from what the line's discount left; neither puts the line above the price it is
  // measured from, and 100 gives that price back. A price typed by hand starts afresh.
  enum Way { Line, Whole, Price };
  struct Step {
    Way way;
    double value;
    double price;  // on the shop's basis after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the line's discount taken back", {{Line, 80, 20}, {Line, 90, 22}, {Line, 60, 15}, {Line, 100, 22}}},
      {"the whole ticket's taken back", {{Whole, 80, 20}, {Whole, 95, 22}, {Whole, 40, 10}, {Whole, 100, 22}}},
      {"the whole ticket's after a larger line discount",
       {{Line, 80, 20}, {Whole, 95, 20}, {Whole, 60, 15}, {Whole, 100, 20}, {Line, 100, 22}}},
      {"the line's discount after the whole ticket's",
       {{Whole, 80, 20}, {Line, 60, 15}, {Whole, 100, 15}, {Line, 100, 22}, {Whole, 100, 22}}},
      {"a typed price is the line's own price",
       {{Line, 80, 20}, {Price, 21, 21}, {Line, 100, 21}, {Whole, 40, 10}, {Whole, 100, 21}}},
  };
  for (const char* basis : {"DJ", "DJ_HS"}) {
    app().settings.SJ_GZFS = basis;
    const bool withTax = PricesWithTax();
    const C price = withTax ? C::DJ_HS : C::DJ;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(basis) + ": " + c.name);
      FormLine f(13, 100, 1);
      f.type(withTax ? C::YJ_HS : C::YJ, 25);
      f.type(price, 22);
      for (const Step& st : c.steps) {
        SCOPED_TRACE(st.value);
        if (st.way == Whole)
          f.reprice("ZK_XS", C::ZK, st.value);
        else
          f.type(st.way == Line ? C::ZK : price, st.value);
        EXPECT_DOUBLE_EQ(f.line.value(price), st.price);
        EXPECT_DOUBLE_EQ(f.line.value(withTax ? C::HJ : C::JE), st.price);
        EXPECT_DOUBLE_EQ(f.line.value(withTax ? C::YJ_HS : C::YJ), 25);  // the list price stays
      }
    }
  }
  EXPECT_TRUE(msgs.shown.empty()) << msgs.texts().join("\n").toStdString();
}

TEST_F(LineCalc, ADiscountOfZeroIsAPriceOfZero) {
  for (const char* basis : {"DJ", "DJ_HS"}) {
    SCOPED_TRACE(basis);
    app().settings.SJ_GZFS = basis;
    FormLine f(17, 100, 2);
    f.type(C::YJ, 100);
    f.type(C::ZK, 0);
    expectLine(f.line, {{C::ZK, 0}, {C::DJ, 0}, {C::DJ_HS, 0}, {C::JE, 0}, {C::HJ, 0}, {C::SE, 0}, {C::YJ, 100}}, "ZK 0");
    f.type(C::ZK, 100);
    expectLine(f.line, {{C::DJ, 100}, {C::DJ_HS, 117}, {C::JE, 200}}, "ZK 100");
  }
}

TEST_F(LineCalc, AChainOfRoundingsTakesTheProductWithP) {
  // Price decimals 3, line decimals 2: 70 % of 17798.35 is 12458.845 (as the product of its steps
  // with p holds it, a little above the decimal), so the amount is 12458.85 and the tax 2118.00.
  app().settings.PriceDecimals = 3;
  FormLine f(17, 70, 1);
  f.type(C::YJ, 17798.35);
  EXPECT_DOUBLE_EQ(f.line.DJ, 12458.845);
  EXPECT_DOUBLE_EQ(f.line.JE, 12458.85);
  EXPECT_DOUBLE_EQ(f.line.SE, 2118.00);
}

TEST_F(LineCalc, AChangeWhoseFiguresTheRoundingCannotHoldIsNamed) {
  FormLine f(17, 100, 1);
  f.type(C::DJ, 2399);
  const LineRecord before = f.line;
  EXPECT_EQ(LineChangeRefusal(C::SL, 5000000, f.line), "[金额]的值[11995000000]超出允许范围！");
  EXPECT_EQ(LineChangeRefusal(C::DJ, 1e10, f.line), "[含税单价]的值[11700000000]超出允许范围！");
  EXPECT_EQ(LineChangeRefusal(C::SL, 4000, f.line), "");
  EXPECT_EQ(LineChangeRefusal(C::ZK, 0, f.line), "");
  // Nothing of the trial reached the line, and no message was shown.
  expectLine(f.line, {{C::SL, before.SL}, {C::DJ, 2399}, {C::JE, before.JE}, {C::HJ, before.HJ}}, "after the trials");
  // A discount taken back gives the line its own price again, whose amount may not fit either.
  FormLine g(0, 100, 1);
  g.type(C::YJ, 29);
  g.type(C::ZK, 50);
  g.type(C::SL, 6e8);
  ASSERT_DOUBLE_EQ(g.line.JE, 8.7e9);
  EXPECT_EQ(LineChangeRefusal(C::ZK, 100, g.line), "[金额]的值[17400000000]超出允许范围！");
  EXPECT_EQ(LineChangeRefusal(C::ZK, 55, g.line), "");  // 15.95 a unit: 9570000000
  EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(LineCalc, ColumnNames) {
  EXPECT_EQ(lineColumnByName("dj_hs"), C::DJ_HS);
  EXPECT_EQ(lineColumnByName("HJ"), C::HJ);
  EXPECT_FALSE(lineColumnByName("ZP").has_value());
  EXPECT_EQ(lineColumnLabel(C::HJ), "价税合计");
  EXPECT_EQ(lineColumnName(C::YJ_HS), "YJ_HS");
}

}  // namespace
