#pragma once
// The date-period presets of the lists and reports with a date range: fifteen names, "时段选择"
// first, each setting a from/to pair relative to the business date; weeks start on Monday.

#include <QDate>
#include <QStringList>

#include <optional>
#include <utility>

class QComboBox;
class QDateTimeEdit;

namespace till {

// The period names in list order.
const QStringList& PeriodNames();

// The from/to dates of a period for the day `d`; none for "时段选择" and any other text.
std::optional<std::pair<QDate, QDate>> PeriodRange(const QString& name, const QDate& d);

// Fills the period names, selects the first and shows up to 20 names in the drop-down.
void FillPeriodItems(QComboBox* combo);
// Sets both dates from BusinessDate; "时段选择" and unknown names leave them as they are.
void ApplyPeriod(const QString& name, QDateTimeEdit* from, QDateTimeEdit* to);

}  // namespace till
