#include "core/rules/Numbers.h"

#include "core/ui/Messages.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

// The rounding rule works in the x87 extended format: a 64-bit mantissa, and no licence for the
// compiler to reorder or contract the arithmetic.
static_assert(std::numeric_limits<long double>::digits == 64,
              "RoundDecimals needs the 80-bit extended long double of x86-64");
#if defined(__FAST_MATH__)
#error "RoundDecimals must not be built with fast-math"
#endif

namespace till {
namespace {

const QString kTitle = QStringLiteral("提示");

QString outOfRangeText(const QString& label, const QString& value) {
  return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(label, value);
}

// A refusal of the entry check: the number-entry message, or the range's warning.
struct EntryRefusal {
  QString text;
  bool rangeWarning = false;
  bool refused() const { return !text.isEmpty(); }
  void show() const {
    if (rangeWarning)
      ui::warning(text);
    else
      ShowNumberMessage(text);
  }
};

// The entry check shared by SetFieldNumber, InvalidNumber and ParseNumber: the refusal to show,
// or none with the value.
EntryRefusal entryMessage(const DecimalField& field, const QString& text, const QString& label, double& value) {
  value = 0;
  if (text.isEmpty()) return {};
  const QString name = label.isEmpty() ? field.displayLabel : label;
  const std::optional<double> number = parsePlainDecimal(text);
  if (!number) return {QStringLiteral("[%1]的值[%2]不是合法的数字！").arg(name, text)};
  // Characters before the point (a sign counts among them) and after it.
  const qsizetype point = text.indexOf(u'.');
  const qsizetype integerDigits = point < 0 ? text.size() : point;
  const qsizetype decimalDigits = point < 0 ? 0 : text.size() - point - 1;
  if (decimalDigits > field.size) return {QStringLiteral("对于[%1]的值[%2],其小数部分超出允许范围！").arg(name, text)};
  if (integerDigits > 12 - field.size)
    return {QStringLiteral("对于[%1]的值[%2],其整数部分超出允许范围！").arg(name, text)};
  // A number the rounding cannot hold would be computed with as 0 (a top-up of 1000000000.01
  // credited nothing).
  if (!RoundingHolds(field.size, *number) || (field.above && !(*number > *field.above)))
    return {outOfRangeText(name, text)};
  if (const QString refusal = NumberRangeText(name, *number, field.range); !refusal.isEmpty()) return {refusal, true};
  value = *number;
  return {};
}

// 10^0 .. 10^22: exact doubles.
constexpr int kExactPowers = 23;
const std::array<double, kExactPowers>& powersOfTen() {
  static const std::array<double, kExactPowers> table = [] {
    std::array<double, kExactPowers> t{};
    double exact = 1;
    for (std::size_t i = 0; i < t.size(); ++i, exact *= 10) t[i] = exact;
    return t;
  }();
  return table;
}

// The double nearest to 10^-d (the quotient of two exact doubles is the nearest one).
double tenToMinus(int d) {
  if (d >= 0 && d < kExactPowers) return 1.0 / powersOfTen()[static_cast<std::size_t>(d)];
  const std::string text = "1e" + std::to_string(-d);
  return std::strtod(text.c_str(), nullptr);
}

// The range guard of the rounding: a value whose general text is longer than 10 characters
// without a point or 12 with one (or that is not finite) cannot be held.
bool outsideRounding(double rounded, QString* text) {
  // Values from 10^15 on are written in scientific form, which the text rule would let through.
  bool outside = !std::isfinite(rounded) || std::fabs(rounded) >= 1e15;
  if (!outside || text) {
    const QString t = generalNumberText(rounded);
    if (!outside) outside = t.contains(u'.') ? t.size() > 12 : t.size() > 10;
    if (text) *text = t;
  }
  return outside;
}

// Half away from zero to d decimals, without the range guard: the count of 10^-d steps times p,
// the double nearest to 10^-d. The quotient, the addition and the product are computed in extended
// precision (so 1.125 at 2 decimals is 112 steps, p lying just above 0.01), and only the product
// is stored as a double: for about one value in eight that is a neighbour of the double nearest to
// the rounded decimal, and a chain of roundings (a price, then the amount of that price) goes on
// from it. Where a figure is written, AtColumnScale takes the noise off.
double roundHalfAway(int d, double value) {
  const long double p = tenToMinus(d);
  const long double x = value;
  const long double steps = x > 0 ? std::trunc(x / p + 0.5L) : -std::trunc(-x / p + 0.5L);
  return static_cast<double>(steps * p) + 0.0;  // no negative zero
}

}  // namespace

std::optional<double> parsePlainDecimal(QStringView text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  int digits = 0;
  bool point = false;
  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(n));
  if (i > 0 && text[0] == u'-') ascii.push_back('-');
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      ++digits;
      ascii.push_back(static_cast<char>(c));
    } else if (c == u'.' && !point) {
      point = true;
      ascii.push_back('.');
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  const double v = std::strtod(ascii.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v + 0.0;  // "-0" is 0, refused wherever 0 is
}

QString NumberRangeText(const QString& label, double value, const NumberRange& range) {
  const QString name = u'[' + (range.label.isEmpty() ? label : range.label) + u']';
  if (range.sign != NumberSign::Any && value < 0) return name + QStringLiteral("不能小于零！");
  if (range.sign == NumberSign::Positive && value == 0) return name + QStringLiteral("不能为零！");
  // Amounts of two decimals compared without their binary noise (and without the rounding's range
  // guard, which would take a huge excess for 0).
  if (range.atMost && roundHalfAway(6, value - *range.atMost) > 0)
    return name + QStringLiteral("不能大于") +
           (range.atMostLabel.isEmpty() ? generalNumberText(*range.atMost) : u'[' + range.atMostLabel + u']') +
           QStringLiteral("！");
  return {};
}

QString generalNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));  // d.dddddddddddddde±XX
  std::string digits(1, buf[0]);
  digits.append(buf + 2, 14);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    const std::size_t integerLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerLen) {
      out += digits + std::string(integerLen - digits.size(), '0');
    } else {
      out += digits.substr(0, integerLen) + "." + digits.substr(integerLen);
    }
  } else {
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

void SetFieldNumber(DecimalField& field, const QString& text, const QString& label) {
  double value = 0;
  const EntryRefusal refusal = entryMessage(field, text, label, value);
  if (refusal.refused()) {
    refusal.show();
    return;
  }
  field.value = text.isEmpty() ? QVariant() : QVariant(value);
}

QString NumberEntryRefusal(const DecimalField& field, const QString& text, const QString& label, double& value) {
  return entryMessage(field, text, label, value).text;
}

bool InvalidNumber(const DecimalField& field, const QString& text, const QString& label) {
  double value = 0;
  return ParseNumber(field, text, label, value);
}

bool ParseNumber(const DecimalField& field, const QString& text, const QString& label, double& value) {
  const EntryRefusal refusal = entryMessage(field, text, label, value);
  if (!refusal.refused()) return false;
  refusal.show();
  return true;
}

int StrToIntSafe(const QString& text) {
  bool ok = false;
  qsizetype i = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return 0;
  const int v = text.toInt(&ok);
  return ok ? v : 0;
}

double RoundDecimals(int decimals, const QString& label, double value) {
  const double rounded = roundHalfAway(decimals, value);
  QString text;
  if (!outsideRounding(rounded, label.isEmpty() ? nullptr : &text)) return rounded;
  if (!label.isEmpty()) ShowNumberMessage(outOfRangeText(label, text));
  return 0;
}

bool RoundingHolds(int decimals, double value) { return !outsideRounding(roundHalfAway(decimals, value), nullptr); }

double RoundMoney(const QString& label, double value) { return RoundDecimals(2, label, value); }

double AtColumnScale(double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0) return value;
  const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  const qsizetype point = text.indexOf(u'.');
  if (point < 0 || text.size() - point - 1 <= decimals) return value + 0.0;
  QString digits = text.left(point) + text.mid(point + 1, decimals);
  if (text[point + 1 + decimals] >= u'5') {
    qsizetype i = digits.size() - 1;
    for (; i >= 0 && digits[i] == u'9'; --i) digits[i] = u'0';
    if (i < 0 || !digits[i].isDigit())
      digits.insert(i + 1, u'1');
    else
      digits[i] = QChar(digits[i].unicode() + 1);
  }
  if (decimals > 0) digits.insert(digits.size() - decimals, u'.');
  return digits.toDouble() + 0.0;  // no negative zero
}

void ShowNumberMessage(const QString& text) {
  ui::messages().show(ui::Message{text, kTitle, ui::Icon::None, ui::Buttons::Ok, ui::Answer::Ok}, nullptr);
}

QString RoundingRefusal(int decimals, const QString& label, double value) {
  QString text;
  return outsideRounding(roundHalfAway(decimals, value), &text) ? outOfRangeText(label, text) : QString();
}

void ShowOutOfRange(const QString& label, double value) {
  ShowNumberMessage(outOfRangeText(label, generalNumberText(value)));
}

bool IsDecimalText(const QString& text) {
  return text.contains(u'.') && text.size() <= 12 && parsePlainDecimal(text).has_value();
}

bool IsPlusNumber(const QString& text) {
  if (!text.startsWith(u'+')) return false;
  const QStringView rest = QStringView(text).mid(1);
  // Digits and a point only after the plus: a second sign makes it goods text.
  if (rest.startsWith(u'+') || rest.startsWith(u'-')) return false;
  return rest.size() <= 12 && parsePlainDecimal(rest).has_value();
}

QString AmountInWords(double amount) {
  if (!std::isfinite(amount)) return {};
  static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  // Place units of the integer digits, read from the right end: 元 for the last digit.
  static const QString units = QStringLiteral("万仟佰拾亿仟佰拾万仟佰拾元");
  const QChar zero = numerals[0];
  const QChar yuan = u'元', wan = u'万', yi = u'亿';

  const bool negative = amount < 0;
  const double a = negative ? -amount : amount;
  const double whole = std::trunc(a);
  if (whole >= 1e13) return {};
  // Hundredths, to the nearest with ties to even (the default rounding mode).
  double f = std::nearbyint(a > 0 && a < 1 ? a * 100 : (a - whole) * 100);
  long long integer = static_cast<long long>(whole);
  if (f >= 100) {  // an unrounded amount such as 0.999 carries into the yuan
    f -= 100;
    ++integer;
  }
  const int hundredths = static_cast<int>(f);
  if (integer == 0 && hundredths == 0) return QStringLiteral("零元整");
  if (integer >= 10000000000000LL) return {};

  QString text;
  if (integer > 0) {
    const std::string digits = std::to_string(integer);
    const qsizetype count = static_cast<qsizetype>(digits.size());
    QChar previous;  // the numeral appended for the previous digit; null when none
    for (qsizetype i = 0; i < count; ++i) {
      const int digit = digits[static_cast<std::size_t>(i)] - '0';
      const QChar unit = units[units.size() - count + i];
      const bool major = unit == yuan || unit == wan || unit == yi;
      const QChar last = text.isEmpty() ? QChar() : text.back();
      bool keepNumeral = true;
      bool keepUnit = true;
      if (digit == 0 && (last == zero || previous == zero || major)) keepNumeral = false;
      if (digit == 0 && !major) keepUnit = false;
      if (major && last == zero && digit == 0) {
        text.chop(1);
        // 万 right after 亿 is dropped; 元 always stays (standard capital money: 壹万元整).
        if (unit == wan && text.endsWith(yi)) keepUnit = false;
      }
      if (keepNumeral) text += numerals[digit];
      if (keepUnit) text += unit;
      previous = keepNumeral ? numerals[digit] : QChar();
    }
    if (text.size() <= 1) text.clear();
  }

  if (hundredths < 10) {
    if (hundredths == 0)
      text += u'整';
    else
      text += QString(zero) + numerals[hundredths] + u'分';
  } else {
    text += QString(numerals[hundredths / 10]) + u'角';
    if (hundredths % 10 != 0) text += QString(numerals[hundredths % 10]) + u'分';
  }
  return negative ? QStringLiteral("负") + text : text;
}

}  // namespace till
