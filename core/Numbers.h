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

#include <optional>

namespace till {

// The description of one editable decimal field and its value (Null or a double).
struct DecimalField {
  QString displayLabel;  // named in the messages when the caller gives no label
  int size = 2;          // decimals of the field
  // Values at or below this bound are refused with the out-of-range message (the tax rate of a
  // line refuses -100 and below: its tax factor would be zero or negative).
  std::optional<double> above;
  QVariant value;
};

// The text-setting hook of an editable decimal field: an empty text sets the field to Null, an
// acceptable text sets it to the number, anything else shows the message and keeps the value.
void SetFieldNumber(DecimalField& field, const QString& text, const QString& label = {});
// True (after the message) when the text is not acceptable for the field; an empty text is.
bool InvalidNumber(const DecimalField& field, const QString& text, const QString& label = {});
// True (after the message) when invalid; otherwise false with the value (0 for an empty text).
bool ParseNumber(const DecimalField& field, const QString& text, const QString& label, double& value);

// The integer of the text; 0 for an empty text or anything but an optional sign and digits that
// fit an int.
int StrToIntSafe(const QString& text);

// Half away from zero to `decimals` places, in extended precision. A result whose general text is
// longer than 10 characters without a point or 12 with one (or that is not finite) is out of
// range: the result is 0, after "[label]的值[text]超出允许范围！" when a label is given.
double RoundDecimals(int decimals, const QString& label, double value);
// RoundDecimals to 2 decimals.
double RoundMoney(const QString& label, double value);

// The ticket entry box: a text with a point, at most 12 characters, that is a number (a price).
bool IsDecimalText(const QString& text);
// The ticket entry box: "+" and a number of at most 12 characters (a quantity).
bool IsPlusNumber(const QString& text);

// The amount in capital money words ("壹佰零壹元整", "负壹拾贰元叁角"). Amounts whose integer
// part needs more than 13 places (10^13 and above), and values that are not finite, give "".
QString AmountInWords(double amount);

// Plain decimal text: an optional sign, digits with at most one point, at least one digit. No
// exponent, no grouping, no spaces, no "inf"/"nan", no hexadecimal.
std::optional<double> parsePlainDecimal(QStringView text);
// The value in the general number format of the range guard: at most 15 significant digits,
// "." as the point, scientific ("1.5E20", "1E-6") below 0.00001 and from 10^15 on; "INF", "-INF"
// and "NAN" for values that are not finite.
QString generalNumberText(double value);

}  // namespace till
