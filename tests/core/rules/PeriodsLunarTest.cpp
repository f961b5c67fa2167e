// The date-period presets on fixed dates and the lunar calendar across its whole range.

#include "core/rules/Lunar.h"
#include "core/rules/Periods.h"
#include "tests/support/TestDb.h"

#include <QComboBox>
#include <QDateEdit>

using namespace till;
using till::test::AppStateScope;

namespace {

// Parses an ISO date; a malformed literal yields an invalid QDate rather than an error, so it
// fails as a wrong comparison.
QDate day(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

TEST(Periods, RangesAsATable) {
  // Each row gives the reference day, a preset name and the expected inclusive range. Weeks run
  // Monday to Sunday, and months split into thirds at the 10th and 20th. 近一个月 starts 30 days back,
  // so from 2024-03-13 it crosses the 29-day February and lands on 2024-02-12.
  struct Case { const char* today; const char* name; const char* from; const char* to; } cases[] = {
      {"2024-03-13", "今天", "2024-03-13", "2024-03-13"},  // a Wednesday
      {"2024-03-13", "昨天", "2024-03-12", "2024-03-12"},
      {"2024-03-13", "前天", "2024-03-11", "2024-03-11"},
      {"2024-03-13", "本周", "2024-03-11", "2024-03-13"},
      {"2024-03-13", "上周", "2024-03-04", "2024-03-10"},
      {"2024-03-13", "本月", "2024-03-01", "2024-03-13"},
      {"2024-03-13", "上月", "2024-02-01", "2024-02-29"},
      {"2024-03-13", "上旬", "2024-03-01", "2024-03-10"},
      {"2024-03-13", "中旬", "2024-03-11", "2024-03-20"},
      {"2024-03-13", "下旬", "2024-03-21", "2024-03-31"},
      {"2024-03-13", "近七天", "2024-03-06", "2024-03-13"},
      {"2024-03-13", "近一个月", "2024-02-12", "2024-03-13"},
      {"2024-03-13", "今年", "2024-01-01", "2024-03-13"},
      {"2024-03-13", "去年", "2023-01-01", "2023-12-31"},
      {"2024-03-11", "本周", "2024-03-11", "2024-03-11"},  // Monday: Monday to Monday
      {"2024-03-11", "上周", "2024-03-04", "2024-03-10"},
      {"2024-03-17", "本周", "2024-03-11", "2024-03-17"},  // Sunday: the Monday six days before
      {"2024-03-17", "上周", "2024-03-04", "2024-03-10"},
      {"2024-01-15", "上月", "2023-12-01", "2023-12-31"},  // January
      {"2024-01-01", "上周", "2023-12-25", "2023-12-31"},
      {"2024-02-05", "下旬", "2024-02-21", "2024-02-29"},  // leap February
      {"2023-02-05", "下旬", "2023-02-21", "2023-02-28"},
      {"2024-12-31", "下旬", "2024-12-21", "2024-12-31"},
      {"2024-03-31", "上月", "2024-02-01", "2024-02-29"},
  };
  for (const Case& c : cases) {
    const auto r = PeriodRange(QString::fromUtf8(c.name), day(c.today));
    ASSERT_TRUE(r) << c.today << " " << c.name;
    EXPECT_EQ(r->first, day(c.from)) << c.today << " " << c.name;
    EXPECT_EQ(r->second, day(c.to)) << c.today << " " << c.name;
  }
  // A name outside the preset list, including the combo's placeholder item, gives an empty
  // optional.
  EXPECT_FALSE(PeriodRange("时段选择", day("2024-03-13")));
  EXPECT_FALSE(PeriodRange("本季", day("2024-03-13")));
}

TEST(Periods, ComboAndDateControls) {
  AppStateScope scope;
  QComboBox combo;
  combo.addItem("old");
  // Filling replaces the combo's items: "old" is gone, and 15 entries run from the placeholder at
  // 0 to 去年 at 14, with the placeholder selected.
  FillPeriodItems(&combo);
  ASSERT_EQ(combo.count(), 15);
  EXPECT_EQ(combo.itemText(0), "时段选择");
  EXPECT_EQ(combo.itemText(14), "去年");
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.maxVisibleItems(), 20);

  // ApplyPeriod measures from app().BusinessDate, so 上周 lands on the week before 2024-03-13
  // whatever the real clock says.
  app().BusinessDate = day("2024-03-13");
  QDateEdit from(day("2020-01-01")), to(day("2020-01-02"));
  // The placeholder and, further down, an unknown name leave both editors as they were.
  ApplyPeriod("时段选择", &from, &to);
  EXPECT_EQ(from.date(), day("2020-01-01"));
  EXPECT_EQ(to.date(), day("2020-01-02"));
  ApplyPeriod("上周", &from, &to);
  EXPECT_EQ(from.date(), day("2024-03-04"));
  EXPECT_EQ(to.date(), day("2024-03-10"));
  ApplyPeriod("unknown", &from, &to);
  EXPECT_EQ(from.date(), day("2024-03-04"));
}

TEST(Lunar, DatesAsATable) {
  // Expected lunar dates are yyyymmdd strings of lunar year, month and day. A leap month carries
  // its ordinary month number, so 2023-03-22 reads 20230201, and only LunarOf's leap flag tells it
  // apart from the regular second month.
  struct Case { const char* solar; const char* lunar; bool leap; } cases[] = {
      {"1901-01-01", "19001111", false},  // the anchor
      {"1901-01-19", "19001129", false},
      {"1901-01-20", "19001201", false},
      {"1901-02-18", "19001230", false},
      {"1901-02-19", "19010101", false},
      {"1949-10-01", "19490810", false},
      {"2000-01-01", "19991125", false},
      {"2008-08-08", "20080708", false},
      {"2023-03-21", "20230230", false},
      {"2023-03-22", "20230201", true},  // first day of the leap second month
      {"2023-04-19", "20230229", true},
      {"2023-04-20", "20230301", false},
      {"2024-02-10", "20240101", false},
      {"2025-04-27", "20250330", false},  // the third month of 2025 has 30 days
      {"2025-04-28", "20250401", false},
      {"2025-07-25", "20250601", true},   // leap sixth month of 2025
      {"2033-12-22", "20331101", true},   // leap eleventh month of 2033
      {"2050-12-31", "20501118", false},  // the last day converted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SolarToLunar(day(c.solar)), c.lunar) << c.solar;
    const auto d = LunarOf(day(c.solar));
    ASSERT_TRUE(d) << c.solar;
    EXPECT_EQ(d->leap, c.leap) << c.solar;
  }
  // Dates before 1901-01-01, dates after 2050-12-31 and the invalid QDate all convert to an empty
  // string.
  for (const char* outside : {"1900-12-31", "2051-01-01", "1600-01-01"}) EXPECT_EQ(SolarToLunar(day(outside)), "") << outside;
  EXPECT_EQ(SolarToLunar(QDate()), "");
}

TEST(Lunar, TablesHoldTheCheckRows) {
  // Month lengths in calendar order (a leap month right after its month) as a bit word.
  auto word = [](int year) {
    // Bits go from bit 15 down, with 1 for a 30-day month, and a leap month takes the bit right
    // after its month. So 2023's 0x4DA8 begins 0,1,0: month 1 has 29 days, month 2 has 30 and leap
    // month 2 has 29.
    unsigned w = 0;
    int bit = 15;
    for (int m = 1; m <= 12; ++m) {
      w |= unsigned(LunarMonthDays(year, m) == 30) << bit--;
      if (LunarLeapMonth(year) == m) w |= unsigned(LunarMonthDays(year, m, true) == 30) << bit--;
    }
    return w;
  };
  struct Row { int year; unsigned word; int leap; } rows[] = {
      {1901, 0x4AE0, 0}, {1903, 0x5268, 5}, {2001, 0xD4A8, 4}, {2023, 0x4DA8, 2},
      {2024, 0x4B60, 0}, {2025, 0xA570, 6}, {2033, 0x4AE8, 11}, {2050, 0x55B0, 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LunarLeapMonth(r.year), r.leap) << r.year;
    EXPECT_EQ(word(r.year), r.word) << r.year;
  }
  // Asking for the leap form of a month in a year without a leap month gives 0 days.
  EXPECT_EQ(LunarMonthDays(2023, 2, true), 29);
  EXPECT_EQ(LunarMonthDays(2024, 2, true), 0);  // no leap month that year
  // 2023 has a leap month, hence 13 months and 384 days, against 354 for the twelve months of
  // 2024.
  EXPECT_EQ(LunarYearDays(2023), 384);
  EXPECT_EQ(LunarYearDays(2024), 354);
  // The 150 years end the day before lunar new year 2051 (2051-02-11).
  qint64 total = 0;
  for (int y = 1901; y <= 2050; ++y) {
    total += LunarYearDays(y);
    EXPECT_TRUE(LunarYearDays(y) >= 353 && LunarYearDays(y) <= 385) << y;
  }
  EXPECT_EQ(total, day("1901-02-19").daysTo(day("2051-02-11")));
  EXPECT_EQ(LunarYearDays(1900), 0);
  EXPECT_EQ(LunarYearDays(2051), 0);
}

}  // namespace
