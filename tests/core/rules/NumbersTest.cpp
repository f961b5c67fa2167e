// Number entry, the rounding rule with its range guard, the entry-box text tests and capital
// money words.

#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace till;

namespace {

// Each template takes the field's label as %1 and the typed text or rounded value as %2, and the
// cases fill them with QString::arg to get the exact text a refusal must show.
const char* const kNotNumber = "[%1]的值[%2]不是合法的数字！";
const char* const kIntegerPart = "对于[%1]的值[%2],其整数部分超出允许范围！";
const char* const kDecimalPart = "对于[%1]的值[%2],其小数部分超出允许范围！";
const char* const kRange = "[%1]的值[%2]超出允许范围！";

// Ties go away from zero in both signs. 1.125 is exact in binary, but dividing it by p (the double
// nearest 0.01, which lies slightly above 0.01) gives a count just under 112.5, so it rounds to
// 1.12 and not 1.13.
TEST(Rounding, HalfAwayFromZeroInExtendedPrecision) {
  struct Case { int decimals; double value; double expected; } cases[] = {
      {0, 2.5, 3},        {0, -2.5, -3},     {2, 2.345, 2.35},   {2, -2.345, -2.35},
      {2, 0, 0},          {2, 1.125, 1.12},  {2, -1.125, -1.12}, {0, 0.49999999999999994, 0},
      {2, 30.599999999999994, 30.6},         {4, 111.11111111, 111.1111},
      {0, 1234567890.4, 1234567890},         {0, -0.5, -1},
  };
  // Every case passes a label, so an out-of-range result would show a message; an empty record
  // proves that all of them stay in range.
  ui::ScopedRecordingMessages msgs;
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundDecimals(c.decimals, "单价", c.value), c.expected) << c.value << " @" << c.decimals;
  }
  EXPECT_TRUE(msgs.shown.empty());
  // RoundMoney rounds to 2 decimals here, as 2.345 to 2.35 shows.
  EXPECT_DOUBLE_EQ(RoundMoney("", 2.345), 2.35);
  // No negative zero comes out of the rule.
  EXPECT_FALSE(std::signbit(RoundDecimals(2, "", -0.001)));
  EXPECT_FALSE(std::signbit(RoundDecimals(2, "", 0.0)));
}

TEST(Rounding, TheLastStepIsTheProductOfTheStepsWithP) {
  // The count of steps times p (the double nearest to 10^-d), in extended precision: for some
  // values a neighbour of the double nearest to the rounded decimal, which a chain of roundings
  // goes on from (70 % of 17798.35 at three decimals lies above 12458.845, so its amount at two
  // is 12458.85).
  const auto asDefined = [](int d, double value) {
    // p is the double nearest 10^-d, computed in double and only then widened, so its
    // representation error stays in the long double arithmetic.
    const long double p = 1.0 / std::pow(10.0, d);
    const long double x = value;
    // Adding a half and truncating, with the negative side mirrored, puts ties away from zero.
    const long double steps = x > 0 ? std::trunc(x / p + 0.5L) : -std::trunc(-x / p + 0.5L);
    // Narrowing the product can land on a neighbour of the double nearest the decimal. Adding 0.0
    // turns a negative zero into a positive one.
    return static_cast<double>(steps * p) + 0.0;
  };
  int neighbours = 0;
  // The values run from about -200 to 2000 in steps of 0.007, plus 0.0004 so they fall between the
  // decimals. Each one must match the definition exactly at 2, 3 and 4 decimals.
  for (long long n = -200000; n <= 2000000; n += 7) {
    for (int d : {2, 3, 4}) {
      const double value = double(n) / 1000 + 0.0004;
      EXPECT_EQ(RoundDecimals(d, "", value), asDefined(d, value)) << value << " @" << d;
      // Counts the results that differ from the nearest double of their decimal, to show that
      // neighbours really come out of the rule.
      neighbours += RoundDecimals(d, "", value) != AtColumnScale(RoundDecimals(d, "", value), d);
    }
  }
  EXPECT_GT(neighbours, 0);
  // 1155.58 at 4 decimals comes out as the neighbour 1155.5800000000002.
  EXPECT_EQ(RoundDecimals(4, "", 1000 + 155.58), 1155.5800000000002);
  // The chain from the line engine: at 3 decimals 12458.845 is held above the decimal, so at 2
  // decimals it goes up to .85.
  EXPECT_EQ(RoundDecimals(2, "", RoundDecimals(3, "", 17798.35 * 70 / 100)), 12458.85);
}

TEST(Rounding, AFigureIsWrittenAtItsColumnsDecimals) {
  // Where a figure is written: the double nearest to the decimal, never one of its neighbours
  // (which a file account set stores and shows as it is, 1155.5800000000002).
  EXPECT_EQ(AtColumnScale(RoundDecimals(4, "", 1000 + 155.58), 4), 1155.58);
  // Rounded to 2 decimals and printed in shortest form, the neighbour reads as 1155.58.
  EXPECT_EQ(QString::number(AtColumnScale(RoundDecimals(4, "", 1000 + 155.58), 2), 'g', QLocale::FloatingPointShortest),
            "1155.58");
  EXPECT_EQ(AtColumnScale(2.00005, 4), 2.0001);  // its shortest text is at the half
  EXPECT_EQ(AtColumnScale(-2.5, 0), -3);
  // The double 9.995 lies a little below the decimal, yet it gives 10, so the half is judged as
  // with 2.00005 and not on the exact binary value.
  EXPECT_EQ(AtColumnScale(9.995, 2), 10);
  EXPECT_EQ(AtColumnScale(-9.995, 2), -10);
  EXPECT_EQ(AtColumnScale(1730.37, 2), 1730.37);
  EXPECT_FALSE(std::signbit(AtColumnScale(-0.0001, 2)));
  // Infinity passes through unchanged.
  EXPECT_TRUE(std::isinf(AtColumnScale(std::numeric_limits<double>::infinity(), 2)));
  int neighbours = 0;
  for (long long n = -200000; n <= 2000000; n += 7) {
    // Each whole count of hundredths or ten-thousandths must come back as exactly its own double
    // once it has gone through the rounding and then the column scale.
    neighbours += AtColumnScale(RoundDecimals(2, "", double(n) / 100), 2) != double(n) / 100;
    neighbours += AtColumnScale(RoundDecimals(4, "", double(n) / 10000), 4) != double(n) / 10000;
  }
  EXPECT_EQ(neighbours, 0);
}

// RoundingRefusal returns the refusal text without showing it; an empty string means the value
// holds.
TEST(Rounding, TheRefusalOfTheRoundingWithoutAMessage) {
  ui::ScopedRecordingMessages msgs;
  EXPECT_EQ(RoundingRefusal(2, "金额", 11995000000), "[金额]的值[11995000000]超出允许范围！");
  // 1234567890.004 rounds to 1234567890, which is ten characters, so it holds.
  EXPECT_EQ(RoundingRefusal(2, "金额", 1234567890.004), "");
  EXPECT_EQ(RoundingRefusal(2, "金额", 99.999), "");
  EXPECT_TRUE(msgs.shown.empty());
}

// The rounded value is judged, not the input: 1234567890.1 is 12 characters and holds, while
// 1234567890.12 is 13 and does not. NaN never holds.
TEST(Rounding, WhatTheRoundingHolds) {
  struct Case { int decimals; double value; bool holds; } cases[] = {
      {2, 1234567890.1, true}, {2, 1234567890.12, false}, {2, 1234567890.001, true},  // rounds to 1234567890
      {0, 9999999999, true},   {0, 12345678901, false},   {2, -12345678.12, true},
      {2, -123456789.12, false},  // the sign is one of the 12 characters
      {4, 0.00004, true}, {2, std::nan(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundingHolds(c.decimals, c.value), c.holds) << c.value << " @" << c.decimals;
}

// Both calls give 0 for an out-of-range value. %2 is the rounded value's text, which is in
// scientific form with an upper-case E for large or infinite values.
TEST(Rounding, RangeGuardByTheTextOfTheRoundedValue) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { int decimals; double value; bool inRange; const char* text; } cases[] = {
      {0, 1234567890, true, "1234567890"},          // 10 characters, no point
      {0, -999999999, true, "-999999999"},
      {0, 12345678901, false, "12345678901"},       // 11 characters, no point
      {0, -1234567890, false, "-1234567890"},       // the sign is one of the characters
      {2, 123456789.12, true, "123456789.12"},      // 12 characters with the point
      {2, 1234567890.12, false, "1234567890.12"},   // 13 characters
      {4, 1234567.8912, true, "1234567.8912"},
      {4, 12345678.9123, false, "12345678.9123"},
      {2, 1.5e20, false, "1.5E20"},                 // scientific text: still far out of range
      {0, 1e15, false, "1E15"},
      {2, inf, false, "INF"},
      {2, -inf, false, "-INF"},
      {2, std::nan(""), false, "NAN"},
  };
  for (const Case& c : cases) {
    ui::ScopedRecordingMessages msgs;
    const double withLabel = RoundDecimals(c.decimals, "金额", c.value);
    const double without = RoundDecimals(c.decimals, "", c.value);
    if (c.inRange) {
      EXPECT_DOUBLE_EQ(withLabel, c.value) << c.text;
      EXPECT_DOUBLE_EQ(without, c.value) << c.text;
      EXPECT_TRUE(msgs.shown.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(withLabel, 0) << c.text;
    EXPECT_EQ(without, 0) << c.text;
    ASSERT_EQ(msgs.shown.size(), 1u) << c.text;  // only the call with a label speaks
    EXPECT_EQ(msgs.shown[0].text, QString(kRange).arg("金额", c.text));
    EXPECT_EQ(msgs.shown[0].title, "提示");
    // This plain title, with no icon and a single Ok button, is what a rounding refusal shows.
    // Range refusals use a title with a colon and a warning icon.
    EXPECT_EQ(msgs.shown[0].icon, ui::Icon::None);
    EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::Ok);
  }
}

// 0.1 + 0.2 reads as 0.3, so the text keeps at most 15 significant digits. Text is plain up to
// 1e14 and down to 0.00001, and beyond those it switches to upper-case scientific form.
TEST(Rounding, GeneralNumberText) {
  struct Case { double value; const char* text; } cases[] = {
      {0, "0"},           {-2.35, "-2.35"},          {0.1 + 0.2, "0.3"},
      {100, "100"},       {1e14, "100000000000000"}, {123456789012345678.0, "1.23456789012346E17"},
      {0.00001, "0.00001"}, {0.000001, "1E-6"},      {-0.0000015, "-1.5E-6"},
  };
  for (const Case& c : cases) EXPECT_EQ(generalNumberText(c.value), c.text) << c.text;
}

// The field's decimals limit the integer digits: at 2 decimals ten digits pass and eleven are
// refused, and at 4 decimals eight pass and nine are refused. A text can fit the field yet still
// fail the rounding.
TEST(NumberEntry, ChecksAgainstTheFieldAsATable) {
  struct Case {
    int size;
    const char* text;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {2, "1234567890.1", nullptr},
      {2, "1234567890.12", kRange},  // fits the field, not the rounding (13 characters): it would be 0
      {0, "12345678901", kRange},    // 11 characters without a point
      {4, "12345678.1234", kRange},
      {4, "-1234567.1234", kRange},
      {2, "-123456789.5", nullptr},
      {2, "12345678901", kIntegerPart},
      {2, "-1234567890", kIntegerPart},  // the sign counts among the integer digits
      {2, "1.234", kDecimalPart},
      {2, "12345678901.234", kDecimalPart},  // both exceeded: the decimal part is named
      {0, "5.", nullptr},
      {0, "5.0", kDecimalPart},
      {4, "12345678", nullptr},
      {4, "123456789", kIntegerPart},
      {2, ".5", nullptr},
      {2, "+7", nullptr},
      {2, "abc", kNotNumber},
      {2, "inf", kNotNumber},
      {2, "nan", kNotNumber},
      {2, "0x1A", kNotNumber},
      {2, "1,234", kNotNumber},
      {2, "1e5", kNotNumber},
      {2, "1.2.3", kNotNumber},
      {2, " 12", kNotNumber},
      {2, "-", kNotNumber},
      {2, ".", kNotNumber},
      {2, "１２", kNotNumber},  // full-width digits
  };
  ui::ScopedRecordingMessages msgs;
  for (const Case& c : cases) {
    msgs.clear();
    const DecimalField field{"单价", c.size, std::nullopt, {}};
    // Preset to -1 so that an accepted parse is seen to write the value.
    double value = -1;
    const bool invalid = ParseNumber(field, c.text, "", value);
    EXPECT_EQ(invalid, c.message != nullptr) << c.text;
    // Both calls return true on refusal. Each one shows its own message, which is why two are
    // expected.
    EXPECT_EQ(InvalidNumber(field, c.text, "含税单价"), c.message != nullptr) << c.text;
    if (!c.message) {
      EXPECT_DOUBLE_EQ(value, QString(c.text).toDouble()) << c.text;
      EXPECT_TRUE(msgs.shown.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(msgs.shown.size(), 2u) << c.text;
    // The field's display label when no label is given, else the label; the text as typed.
    EXPECT_EQ(msgs.shown[0].text, QString(c.message).arg("单价", c.text));
    EXPECT_EQ(msgs.shown[1].text, QString(c.message).arg("含税单价", c.text));
    EXPECT_EQ(msgs.shown[0].title, "提示");
    EXPECT_EQ(msgs.shown[0].icon, ui::Icon::None);
    EXPECT_EQ(msgs.shown[0].buttons, ui::Buttons::Ok);
  }
}

// A refused text leaves the field's value, an accepted one replaces it, and an empty text sets it
// null.
TEST(NumberEntry, SetFieldNumberSetsNullKeepsOrAssigns) {
  ui::ScopedRecordingMessages msgs;
  DecimalField field{"数量", 2, std::nullopt, QVariant(3.0)};
  SetFieldNumber(field, "1.234");
  EXPECT_EQ(field.value, QVariant(3.0));  // refused: the field keeps its value
  EXPECT_EQ(msgs.lastText(), QString(kDecimalPart).arg("数量", "1.234"));
  SetFieldNumber(field, "1234567890.12");  // more than the rounding holds: refused, not taken as 0
  EXPECT_EQ(field.value, QVariant(3.0));
  EXPECT_EQ(msgs.lastText(), QString(kRange).arg("数量", "1234567890.12"));
  SetFieldNumber(field, "1234567890.1");
  EXPECT_DOUBLE_EQ(field.value.toDouble(), 1234567890.1);
  SetFieldNumber(field, "");
  EXPECT_TRUE(field.value.isNull());
  // Only the two refusals spoke; the empty text showed nothing.
  EXPECT_EQ(msgs.shown.size(), 2u);

  double value = 9;
  // An empty text is not invalid and parses as 0.
  EXPECT_FALSE(ParseNumber(field, "", "数量", value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(InvalidNumber(field, ""));
}

TEST(NumberEntry, TaxRateOfMinusHundredOrBelowIsRefused) {
  ui::ScopedRecordingMessages msgs;
  // With -100 given as the third member, -100 and anything below it is refused, while -99.99
  // passes.
  DecimalField rate{"税率", 2, -100.0, QVariant(17.0)};
  struct Case { const char* text; bool refused; } cases[] = {
      {"-100", true}, {"-100.00", true}, {"-250", true}, {"-99.99", false}, {"0", false}, {"17", false},
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(InvalidNumber(rate, c.text), c.refused) << c.text;
    if (c.refused) {
      EXPECT_EQ(msgs.lastText(), QString(kRange).arg("税率", c.text));
    }
  }
  // SetFieldNumber applies the same bound and keeps 17.
  SetFieldNumber(rate, "-100");
  EXPECT_EQ(rate.value, QVariant(17.0));
}

// IsPlusNumber wants a plus followed by at most 12 digits, with no point and no second sign.
// IsDecimalText wants digits with a point, at most 12 characters, and "6901234." counts.
TEST(EntryBox, PlusNumbersAndDecimalTexts) {
  struct Case { const char* text; bool plus; bool decimal; } cases[] = {
      {"+3", true, false},
      {"3", false, false},
      {"+", false, false},
      {"+2.5", true, true},
      {"+123456789012", true, false},    // the rest is 12 characters
      {"+1234567890123", false, false},  // 13
      {"12.5", false, true},
      {"125", false, false},
      {"1234567890.1", false, true},     // 12 characters
      {"1234567890.12", false, false},   // 13 characters
      {"6901234.", false, true},
      {"A12.5", false, false},
      {"+inf", false, false},
      {"+0x10", false, false},
      {"1,234.5", false, false},
      {"1.5e3", false, false},
      // Only digits and a point after the plus: a second sign is goods text.
      {"+-3", false, false},
      {"++3", false, false},
      {"+-0", false, false},
      {"+-2.5", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlusNumber(c.text), c.plus) << c.text;
    EXPECT_EQ(IsDecimalText(c.text), c.decimal) << c.text;
  }
}

// "-0" parses to positive zero, so a Positive range refuses it as zero and not as below zero.
TEST(NumberEntry, MinusZeroIsTheNumberZero) {
  ASSERT_TRUE(parsePlainDecimal(u"-0").has_value());
  EXPECT_FALSE(std::signbit(*parsePlainDecimal(u"-0")));
  EXPECT_FALSE(std::signbit(*parsePlainDecimal(u"-0.00")));
  ui::ScopedRecordingMessages msgs;
  DecimalField quantity{"数量", 4, std::nullopt, QVariant(1.0), {NumberSign::Positive}};
  SetFieldNumber(quantity, "-0");
  EXPECT_EQ(quantity.value, QVariant(1.0));
  EXPECT_EQ(msgs.texts(), QStringList{"[数量]不能为零！"});
}

TEST(NumberEntry, RangesRefuseWithTheWarningOfTheSharedChecks) {
  const NumberRange positive{NumberSign::Positive};
  const NumberRange notNegative{NumberSign::NotNegative};
  const NumberRange upToTotal{NumberSign::NotNegative, 58.0, "总合计"};
  const NumberRange share{NumberSign::NotNegative, 100.0};
  // The fifth member replaces the field's label in the message, as the "0" case for it shows.
  const NumberRange named{NumberSign::Positive, std::nullopt, {}, {}, "整单折扣"};
  struct Case {
    const char* text;
    NumberRange range;
    QString message;  // empty: taken
  } cases[] = {
      {"3", positive, ""},
      {"0", positive, "[数量]不能为零！"},
      {"-0", positive, "[数量]不能为零！"},
      {"-2", positive, "[数量]不能小于零！"},
      {"0", notNegative, ""},
      {"-0.01", notNegative, "[数量]不能小于零！"},
      {"58", upToTotal, ""},
      {"58.01", upToTotal, "[数量]不能大于[总合计]！"},
      {"100", share, ""},
      {"150", share, "[数量]不能大于100！"},
      {"-50", share, "[数量]不能小于零！"},
      {"0", named, "[整单折扣]不能为零！"},
      {"abc", positive, "[数量]的值[abc]不是合法的数字！"},  // the digits are checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui::ScopedRecordingMessages msgs;
    DecimalField f{"数量", 2, std::nullopt, QVariant(7.0), c.range};
    double value = -1;
    EXPECT_EQ(ParseNumber(f, c.text, "", value), !c.message.isEmpty());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(msgs.shown.empty());
      continue;
    }
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].text, c.message);
    // Only "abc" contains an a. Its refusal comes from the digit check, which has the plain title
    // and no icon, while range refusals carry the warning.
    const bool rangeRefusal = !QString(c.text).contains(u'a');
    EXPECT_EQ(msgs.shown[0].title, rangeRefusal ? "提示：" : "提示");
    EXPECT_EQ(msgs.shown[0].icon, rangeRefusal ? ui::Icon::Warning : ui::Icon::None);
    // SetFieldNumber refuses the same texts and keeps 7.
    SetFieldNumber(f, c.text);
    EXPECT_EQ(f.value, QVariant(7.0));
  }
  // NumberRangeText returns the range message without showing it; 0 is neither negative nor above
  // 58, so it is empty.
  EXPECT_EQ(NumberRangeText("调减", 0, upToTotal), "");
  EXPECT_EQ(NumberRangeText("调减", 1e14, upToTotal), "[调减]不能大于[总合计]！");  // more than the rounding holds
}

// Anything other than an optionally signed plain decimal integer that fits an int gives 0.
// 2147483648 is one past the int maximum, so it gives 0 too.
TEST(EntryBox, StrToIntSafe) {
  struct Case { const char* text; int value; } cases[] = {
      {"25", 25},  {"-7", -7}, {"+8", 8},          {"", 0},         {"abc", 0},
      {"1.5", 0},  {"0x10", 0}, {"$10", 0},        {" 3", 0},       {"-", 0},
      {"2147483647", 2147483647}, {"2147483648", 0}, {"1,000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntSafe(c.text), c.value) << c.text;
}

// The cases cover a zero inside a group, an empty group between the ten-thousands and
// hundred-millions units, negatives, cents without jiao, and 9999999999999 at the top of the
// range.
TEST(AmountInWords, WorkedAmounts) {
  struct Case { double amount; const char* text; } cases[] = {
      {0, "零元整"},
      {0.05, "零伍分"},
      {0.5, "伍角"},
      {5.05, "伍元零伍分"},
      {10.5, "壹拾元伍角"},
      {101, "壹佰零壹元整"},
      {1010, "壹仟零壹拾元整"},
      {10000, "壹万元整"},
      {10000.5, "壹万元伍角"},
      {10001, "壹万零壹元整"},
      {100000, "壹拾万元整"},
      {100000000, "壹亿元整"},
      {1000010000, "壹拾亿零壹万元整"},
      {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
      {-12.3, "负壹拾贰元叁角"},
      {-0.5, "负伍角"},
      {3000000000, "叁拾亿元整"},
      {9999999999999, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整"},
      {1000000000000, "壹万亿元整"},
      {20.07, "贰拾元零柒分"},
  };
  for (const Case& c : cases) EXPECT_EQ(AmountInWords(c.amount), c.text) << c.amount;
}

// From 1e13 in either sign, and for infinities and NaN, the text is empty rather than a partial
// reading.
TEST(AmountInWords, BeyondItsRangeGivesAnEmptyText) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double amount : {1e13, -1e13, 3e18, 1e300, inf, -inf, std::nan("")})
    EXPECT_EQ(AmountInWords(amount), "") << amount;
}

TEST(AmountInWords, UnroundedCentsCarryIntoTheYuan) {
  EXPECT_EQ(AmountInWords(0.999), "壹元整");
  EXPECT_EQ(AmountInWords(9.996), "壹拾元整");
  EXPECT_EQ(AmountInWords(0.001), "零元整");
}

}  // namespace
