#pragma once
// Number entry and rounding: the checks that a typed number fits a decimal field of a document,
// the one rounding rule of the program with its range guard, the small text tests of the tickets'
// entry box and amounts in Chinese capital money words. Nothing here touches the database.
//
// Decimal fields of the documents are fixed-point with 12 digits in all: a field of size s (its
// number of decimals) takes at most 12 - s characters before the point and s after it.
// Every message of these routines is titled "提示" with an OK button and no icon.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace till {

namespace db {
class RowSet;
}

// What a typed number may be besides fitting its field: not below zero, or above zero as well,
// and at most a bound. Its refusals name the field the way the shared checks do (title "提示：",
// warning icon): "[数量]不能为零！", "[收款]不能小于零！", "[调减]不能大于[总合计]！".
enum class NumberSign { Any, NotNegative, Positive };
struct NumberRange {
  NumberRange() = default;
  NumberRange(NumberSign s, std::optional<double> most = std::nullopt, QString mostLabel = {}, QString mostField = {},
              QString name = {})
      : sign(s), atMost(most), atMostLabel(std::move(mostLabel)), atMostField(std::move(mostField)),
        label(std::move(name)) {}

  NumberSign sign = NumberSign::Any;
  std::optional<double> atMost;
  QString atMostLabel;  // the bound's name in brackets; empty: the bound's number is written
  QString atMostField;  // a row set's field of the same row that gives the bound
  QString label;        // the field's name in the refusals; empty: the name the caller gives
  // A field above zero that a row set's row may still hold at 0 (a gift line's quantity, the
  // discount of a line priced 0): true for such a row.
  std::function<bool(const db::RowSet&, int row)> zeroAllowed;

  bool limits() const { return sign != NumberSign::Any || atMost.has_value() || !atMostField.isEmpty(); }
};
// The refusal of `value` by the range ("" when the range allows it), naming the field `label`
// (the range's own label when it has one).
QString NumberRangeText(const QString& label, double value, const NumberRange& range);

// A tax rate lies above this: at -100 a price with tax would be 0 whatever the price.
inline constexpr double kLowestTaxRate = -100;

// The description of one editable decimal field and its value (Null or a double).
struct DecimalField {
  QString displayLabel;  // named in the messages when the caller gives no label
  int size = 2;          // decimals of the field
  // Values at or below this bound are refused with the out-of-range message (the tax rate of a
  // line refuses -100 and below: its tax factor would be zero or negative).
  std::optional<double> above;
  QVariant value;
  // What the value may be (checked after the digits, with the warning of the shared checks).
  NumberRange range{};
};

// The text-setting hook of an editable decimal field: an empty text sets the field to Null, an
// acceptable text sets it to the number, anything else shows the message and keeps the value.
// Besides its digits a text is refused when the rounding to the field's decimals cannot hold its
// number ("[label]的值[text]超出允许范围！"): 1234567890.12 fits a field of 2 decimals but not the
// rounding, which would compute with 0.
void SetFieldNumber(DecimalField& field, const QString& text, const QString& label = {});
// The message the entry check refuses the text with, without showing it ("" and the value, 0 for
// an empty text, when the text is acceptable).
QString NumberEntryRefusal(const DecimalField& field, const QString& text, const QString& label, double& value);
// True (after the message) when the text is not acceptable for the field; an empty text is.
bool InvalidNumber(const DecimalField& field, const QString& text, const QString& label = {});
// True (after the message) when invalid; otherwise false with the value (0 for an empty text).
bool ParseNumber(const DecimalField& field, const QString& text, const QString& label, double& value);

// The integer of the text; 0 for an empty text or anything but an optional sign and digits that
// fit an int.
int StrToIntSafe(const QString& text);

// Half away from zero to `decimals` places: the count of steps of p, the double nearest to
// 10^-decimals, times p, in extended precision, stored as a double (which may lie a binary digit
// off the double nearest to the rounded decimal: a figure is written through AtColumnScale). A
// result whose general text is longer than 10 characters without a point or 12 with one (or that
// is not finite) is out of range: the result is 0, after "[label]的值[text]超出允许范围！" when a
// label is given.
double RoundDecimals(int decimals, const QString& label, double value);
// True when RoundDecimals to `decimals` places can hold the value (it would not give 0 for it).
bool RoundingHolds(int decimals, double value);
// The out-of-range message of the rounding, "[label]的值[value]超出允许范围！", for a value the
// caller refuses by the same rule.
void ShowOutOfRange(const QString& label, double value);
// The message RoundDecimals would show for the value ("[label]的值[rounded]超出允许范围！"), without
// showing it; "" when the rounding holds it.
QString RoundingRefusal(int decimals, const QString& label, double value);
// Shows a message of the number entry and the rounding (title "提示", OK, no icon).
void ShowNumberMessage(const QString& text);
// The number as a decimal column of `decimals` places keeps it, where a figure is written: its
// shortest decimal text rounded half away from zero at that place, as the double nearest to that
// decimal (what the server makes of the number, and what a file account set then holds too). A
// figure the rounding gave, 1155.5800000000002, is written 1155.58; a value computed as 2.00005
// (just below the half in binary) is written 2.0001 at four places. Not finite values stay.
double AtColumnScale(double value, int decimals);
// RoundDecimals to 2 decimals.
double RoundMoney(const QString& label, double value);
// RoundMoney of an amount no message names: out of range it is 0 without a word.
inline double RoundMoney(double value) { return RoundMoney(QString(), value); }

// The ticket entry box: a text with a point, at most 12 characters, that is a number (a price).
bool IsDecimalText(const QString& text);
// The ticket entry box: "+" and a number of at most 12 characters, digits and a point only (a
// quantity; "+-3" is no quantity).
bool IsPlusNumber(const QString& text);

// The amount in capital money words ("壹佰零壹元整", "负壹拾贰元叁角"). Amounts whose integer
// part needs more than 13 places (10^13 and above), and values that are not finite, give "".
QString AmountInWords(double amount);

// Plain decimal text: an optional sign, digits with at most one point, at least one digit. No
// exponent, no grouping, no spaces, no "inf"/"nan", no hexadecimal. "-0" is the number 0.
std::optional<double> parsePlainDecimal(QStringView text);
// The value in the general number format of the range guard: at most 15 significant digits,
// "." as the point, scientific ("1.5E20", "1E-6") below 0.00001 and from 10^15 on; "INF", "-INF"
// and "NAN" for values that are not finite.
QString generalNumberText(double value);

}  // namespace till
