/*
 * Converts a Gregorian date into a lunar year, month and day using two constant tables: one of
 * month-length bits per year and one of leap-month nibbles. LunarLeapMonth and LunarMonthDays read
 * the tables, and LunarYearDays adds them up. DaysToLunar takes the day count from 1901-01-01,
 * subtracts whole lunar years, then subtracts months in calendar order, with each leap month
 * placed right after its namesake. LunarOf checks the date's range and counts days from the
 * anchor; SolarToLunar formats the result.
 */
#include "core/rules/Lunar.h"

namespace till {

namespace {

constexpr int kFirstYear = 1901;
constexpr int kYears = 150;  // lunar 1901 to 2050

// The Chinese lunisolar calendar, one entry per lunar year from 1901 (made with
// scripts/dev/lunar-table.cpp). Month lengths: from bit 15 downwards one bit per month in
// calendar order (a leap month right after the month it doubles), set for 30 days, clear for 29.
// Leap months: the doubled month of each year, 0 for none; two years a byte, the earlier year in
// the high nibble.
const quint16 kMonthLengths[kYears] = {
    0x4AE0, 0xA570, 0x5268, 0xD260, 0xD950, 0x6AA8, 0x56A0, 0x9AD0, 0x4AE8, 0x4AE0,  // 1901
    0xA4D8, 0xA4D0, 0xD250, 0xD528, 0xB540, 0xD6A0, 0x96D0, 0x95B0, 0x49B8, 0x4970,  // 1911
    0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA8, 0x2B60, 0x9570, 0x4978, 0x4970, 0x64B0,  // 1921
    0xD4A0, 0xEA50, 0x6D48, 0x5AD0, 0x2B60, 0x9370, 0x92E0, 0xC968, 0xC950, 0xD4A0,  // 1931
    0xDA50, 0xB550, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, 0xB4A8, 0x6CA0,  // 1941
    0xB550, 0x55A8, 0x4DB0, 0x25B0, 0x92B8, 0x52B0, 0xA950, 0xE950, 0x6AA0, 0xAD50,  // 1951
    0xAB50, 0x4B60, 0xA570, 0xA570, 0x5260, 0xE930, 0xD950, 0x5AA8, 0x56A0, 0x96D0,  // 1961
    0x4AE8, 0x4AD0, 0xA4D0, 0xD268, 0xD250, 0xD528, 0xB540, 0xB6A0, 0x96D0, 0x95B0,  // 1971
    0x49B0, 0xA4B8, 0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA0, 0xAB60, 0x9570, 0x4978,  // 1981
    0x4970, 0x64B0, 0x6A50, 0xEA50, 0x6B28, 0x5AC0, 0xAB60, 0x9370, 0x92E0, 0xC960,  // 1991
    0xD4A8, 0xD4A0, 0xDA50, 0x5AA8, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950,  // 2001
    0xB4A0, 0xB650, 0xAD50, 0x55A8, 0x4BA0, 0xA5B0, 0x52B8, 0x5270, 0xA930, 0x74A8,  // 2011
    0x6AA0, 0xAD50, 0x4DA8, 0x4B60, 0xA570, 0xA4F0, 0x5260, 0xE930, 0xD520, 0xDAA0,  // 2021
    0x6B50, 0x96D0, 0x4AE8, 0x4AD0, 0xA4D0, 0xD258, 0xD250, 0xD520, 0xDAA0, 0xB5A0,  // 2031
    0x56D0, 0x4AD8, 0x49B0, 0xA4B8, 0xA4B0, 0xAA50, 0xB528, 0x6D20, 0xADA0, 0x55B0,  // 2041
};
const quint8 kLeapMonths[kYears / 2] = {
    0x00, 0x50, 0x04, 0x00, 0x20, 0x60, 0x05, 0x00, 0x30, 0x70, 0x06, 0x00, 0x40, 0x02, 0x06,  // 1901
    0x00, 0x50, 0x03, 0x07, 0x00, 0x60, 0x04, 0x00, 0x20, 0x70, 0x05, 0x00, 0x30, 0x80, 0x06,  // 1931
    0x00, 0x40, 0x03, 0x07, 0x00, 0x50, 0x04, 0x08, 0x00, 0x60, 0x04, 0x0A, 0x00, 0x70, 0x05,  // 1961
    0x00, 0x30, 0x80, 0x05, 0x00, 0x40, 0x02, 0x07, 0x00, 0x50, 0x04, 0x09, 0x00, 0x60, 0x04,  // 1991
    0x00, 0x20, 0x60, 0x05, 0x00, 0x30, 0xB0, 0x06, 0x00, 0x50, 0x02, 0x07, 0x00, 0x50, 0x03,  // 2021
};

// The anchor: Gregorian 1901-01-01 is lunar 1900, month 11, day 11.
const QDate kAnchor(1901, 1, 1);
// Days 0 to 48 fall in the tail of lunar 1900: month 11 from its 11th to its 29th (19 days), then
// month 12 with 30 days, and 19 + 30 = 49.
constexpr int kDaysToLunarNewYear1901 = 49;

}  // namespace

int LunarLeapMonth(int year) {
  if (year < kFirstYear || year >= kFirstYear + kYears) return 0;
  const int i = year - kFirstYear;
  const quint8 b = kLeapMonths[i / 2];
  // Two years share a byte: 1901 (i = 0) takes the high nibble of byte 0, and 1902 (i = 1) takes
  // its low nibble.
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

int LunarMonthDays(int year, int month, bool leap) {
  if (year < kFirstYear || year >= kFirstYear + kYears || month < 1 || month > 12) return 0;
  const int l = LunarLeapMonth(year);
  if (leap && l != month) return 0;
  // Months up to the leap month read bit 16 - month, the leap month takes the next bit, and later
  // months shift down by one. With l = 4, month 4 reads bit 12, leap 4 bit 11 and month 5 bit 10.
  int bit;
  if (leap) bit = 15 - l;
  else if (l == 0 || month <= l) bit = 16 - month;
  else bit = 15 - month;
  return (kMonthLengths[year - kFirstYear] >> bit) & 1 ? 30 : 29;
}

int LunarYearDays(int year) {
  int days = 0;
  for (int m = 1; m <= 12; ++m) days += LunarMonthDays(year, m, false);
  const int l = LunarLeapMonth(year);
  if (l) days += LunarMonthDays(year, l, true);
  return days;
}

std::optional<LunarDate> DaysToLunar(qint64 days) {
  if (days < 0) return std::nullopt;
  if (days < kDaysToLunarNewYear1901) {
    if (days <= 18) return LunarDate{1900, 11, int(days) + 11, false};
    return LunarDate{1900, 12, int(days) - 18, false};
  }
  qint64 n = days - kDaysToLunarNewYear1901;
  int year = kFirstYear;
  // Whole years are subtracted until n lies inside one; stepping past lunar 2050 gives no date.
  while (n >= LunarYearDays(year)) {
    n -= LunarYearDays(year);
    if (++year >= kFirstYear + kYears) return std::nullopt;
  }
  const int leap = LunarLeapMonth(year);
  for (int m = 1; m <= 12; ++m) {
    const int len = LunarMonthDays(year, m, false);
    // n is a 0-based offset into the month, so the day is n + 1.
    if (n < len) return LunarDate{year, m, int(n) + 1, false};
    n -= len;
    // The leap month's days come right after its namesake's, in the same order as the table's
    // bits.
    if (m == leap) {
      const int leapLen = LunarMonthDays(year, m, true);
      if (n < leapLen) return LunarDate{year, m, int(n) + 1, true};
      n -= leapLen;
    }
  }
  return std::nullopt;  // not reached: n is below the year's length
}

std::optional<LunarDate> LunarOf(const QDate& date) {
  // Dates before the anchor would give a negative day count; 2050-12-31 is the last date
  // converted.
  if (!date.isValid() || date < kAnchor || date > QDate(2050, 12, 31)) return std::nullopt;
  return DaysToLunar(kAnchor.daysTo(date));
}

QString SolarToLunar(const QDate& date) {
  const std::optional<LunarDate> d = LunarOf(date);
  if (!d) return {};
  // Fields are zero-padded, so lunar 2023 month 2 day 9 is "20230209". A day of a leap month gives
  // the same text as the same day of its namesake.
  return QStringLiteral("%1%2%3")
      .arg(d->year, 4, 10, QLatin1Char('0'))
      .arg(d->month, 2, 10, QLatin1Char('0'))
      .arg(d->day, 2, 10, QLatin1Char('0'));
}

}  // namespace till
