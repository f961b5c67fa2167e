// Prints the lunar calendar tables of core/rules/Lunar.cpp (lunar years 1901 to 2050) from ICU's
// Chinese calendar, which follows the new moons and solar terms at UTC+8. Run once by hand when
// the tables are checked; the build does not use it:
//   g++ -O2 scripts/dev/lunar-table.cpp $(pkg-config --cflags --libs icu-i18n icu-uc) -o /tmp/lt && /tmp/lt

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

int main() {
  using namespace icu;
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<TimeZone> tz(TimeZone::createTimeZone("Asia/Shanghai"));
  std::unique_ptr<Calendar> lunar(Calendar::createInstance(tz->clone(), Locale("zh_CN@calendar=chinese"), st));
  GregorianCalendar day(tz->clone(), st);
  day.clear();
  day.set(1901, UCAL_JANUARY, 1, 12, 0, 0);

  unsigned words[150] = {};
  int leap[150] = {}, nextBit[150];
  for (int& b : nextBit) b = 15;
  int year = -1, month = -1, isLeap = -1, length = 0;
  auto endOfMonth = [&] {
    if (year < 1901 || year > 2050) return;
    const int i = year - 1901;
    if (isLeap) leap[i] = month;
    if (length == 30) words[i] |= 1u << nextBit[i];
    else if (length != 29) std::fprintf(stderr, "month of %d days: %d/%d\n", length, year, month);
    --nextBit[i];
  };
  // Every day up to the end of lunar 2050 (early in 2051).
  for (int d = 0; d < 55200 && U_SUCCESS(st); ++d) {
    lunar->setTime(day.getTime(st), st);
    const int y = lunar->get(UCAL_EXTENDED_YEAR, st) - 2637;  // extended year 1 is 2637 BCE
    const int m = lunar->get(UCAL_MONTH, st) + 1;
    const int l = lunar->get(UCAL_IS_LEAP_MONTH, st);
    if (y != year || m != month || l != isLeap) {
      if (year != -1) endOfMonth();
      year = y, month = m, isLeap = l, length = 0;
    }
    ++length;
    day.add(UCAL_DATE, 1, st);
  }
  if (U_FAILURE(st)) {
    std::fprintf(stderr, "ICU: %s\n", u_errorName(st));
    return 1;
  }
  std::printf("const quint16 kMonthLengths[kYears] = {\n");
  for (int i = 0; i < 150; ++i)
    std::printf("%s0x%04X,%s", i % 10 ? " " : "    ", words[i], i % 10 == 9 ? "\n" : "");
  std::printf("};\nconst quint8 kLeapMonths[kYears / 2] = {\n");
  for (int i = 0; i < 150; i += 2)
    std::printf("%s0x%X%X,%s", i % 30 ? " " : "    ", leap[i], leap[i + 1], i % 30 == 28 ? "\n" : "");
  std::printf("};\n");
}
