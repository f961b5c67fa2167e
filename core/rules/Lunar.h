#pragma once
// Gregorian dates to Chinese lunar dates, for members' birthdays kept in the lunar calendar. The
// tables cover the lunar years 1901 to 2050; dates from 1901-01-01 to 2050-12-31 are converted.

#include <QDate>
#include <QString>

#include <optional>

namespace till {

struct LunarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  bool leap = false;  // a day of the year's leap month (which carries that month's number)
};

// The lunar date as "yyyymmdd" ("20230229" for the 29th of the leap second month of 2023); the
// empty text outside 1901-01-01 .. 2050-12-31.
QString SolarToLunar(const QDate& date);
std::optional<LunarDate> LunarOf(const QDate& date);

// The parts of the conversion. Years outside 1901..2050 have no leap month and no days.
int LunarLeapMonth(int year);                             // 0: none
int LunarMonthDays(int year, int month, bool leap = false);  // 29 or 30; 0 when there is no such month
int LunarYearDays(int year);
std::optional<LunarDate> DaysToLunar(qint64 daysSince19010101);

}  // namespace till
