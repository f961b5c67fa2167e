/*
 * Maps a fixed list of period names to from/to date pairs and feeds them to a combo box and a pair
 * of date editors. The list's position decides the case in PeriodRange, so the name order and the
 * case numbers must change together. ApplyPeriod takes its day from the shared app state's
 * business date and leaves the editors untouched when no range results.
 */
#include "core/rules/Periods.h"

#include "core/AppState.h"

#include <QComboBox>
#include <QDateTimeEdit>

namespace till {

const QStringList& PeriodNames() {
  static const QStringList names = {
      QStringLiteral("时段选择"), QStringLiteral("今天"),   QStringLiteral("昨天"),     QStringLiteral("前天"),
      QStringLiteral("本周"),     QStringLiteral("上周"),   QStringLiteral("本月"),     QStringLiteral("上月"),
      QStringLiteral("上旬"),     QStringLiteral("中旬"),   QStringLiteral("下旬"),     QStringLiteral("近七天"),
      QStringLiteral("近一个月"), QStringLiteral("今年"),   QStringLiteral("去年")};
  return names;
}

std::optional<std::pair<QDate, QDate>> PeriodRange(const QString& name, const QDate& d) {
  if (!d.isValid()) return std::nullopt;
  // Week cases trace from this: on a Wednesday (w=3) this week runs d-2 (Monday) to d, and last
  // week runs d-9 (Monday) to d-3 (Sunday).
  const int w = d.dayOfWeek();  // 1 Monday .. 7 Sunday
  const QDate monthStart(d.year(), d.month(), 1);
  const QDate monthEnd(d.year(), d.month(), d.daysInMonth());
  // An unknown name gives index -1 and the first entry gives 0, and both fall to the default case.
  switch (PeriodNames().indexOf(name)) {
    case 1: return std::pair{d, d};
    case 2: return std::pair{d.addDays(-1), d.addDays(-1)};
    case 3: return std::pair{d.addDays(-2), d.addDays(-2)};
    case 4: return std::pair{d.addDays(1 - w), d};
    case 5: return std::pair{d.addDays(1 - w - 7), d.addDays(-w)};
    case 6: return std::pair{monthStart, d};
    case 7: {
      // Stepping back from the 1st always lands on a valid first day; from 2024-03-01 this gives
      // 2024-02-01 to 2024-02-29.
      const QDate prev = monthStart.addMonths(-1);
      return std::pair{prev, QDate(prev.year(), prev.month(), prev.daysInMonth())};
    }
    case 8: return std::pair{monthStart, QDate(d.year(), d.month(), 10)};
    case 9: return std::pair{QDate(d.year(), d.month(), 11), QDate(d.year(), d.month(), 20)};
    case 10: return std::pair{QDate(d.year(), d.month(), 21), monthEnd};
    // Both ends count, so this spans eight calendar days; the next case spans 31.
    case 11: return std::pair{d.addDays(-7), d};
    case 12: return std::pair{d.addDays(-30), d};
    case 13: return std::pair{QDate(d.year(), 1, 1), d};
    case 14: return std::pair{QDate(d.year() - 1, 1, 1), QDate(d.year() - 1, 12, 31)};
    default: return std::nullopt;  // "时段选择" and any other text
  }
}

void FillPeriodItems(QComboBox* combo) {
  combo->clear();
  combo->addItems(PeriodNames());
  combo->setCurrentIndex(0);
  combo->setMaxVisibleItems(20);
}

void ApplyPeriod(const QString& name, QDateTimeEdit* from, QDateTimeEdit* to) {
  const auto range = PeriodRange(name, app().BusinessDate);
  if (!range) return;
  from->setDate(range->first);
  to->setDate(range->second);
}

}  // namespace till
