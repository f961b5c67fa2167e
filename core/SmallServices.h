#pragma once
// Small helpers that many forms share: distinct values for a combo box, amounts for footers and
// displays, the number test of typed filter text and the name of a code.

#include <QString>
#include <QVariantList>

class QComboBox;

namespace till {

// Fills the combo's items with the non-empty values of "select distinct " + expression, in the
// order returned. The expression is the caller's own column-and-table text; values it needs go
// in `args` as bound parameters.
void FillDistinctItems(const QString& expression, QComboBox* combo, const QVariantList& args = {});

// The value rounded half away from zero to `decimals` and written with that many decimals,
// without leading blanks ("12.35"); the empty text for 0 unless `force` is set. `width` is the
// field width the text was laid out in; the blanks it added are removed.
QString FormatAmount(int width, int decimals, bool force, double value);

// True when the text is a plain decimal number ("12.5", "-3"); false for the empty text, a
// thousands separator, an exponent, "nan", "inf" and hexadecimal.
bool IsNumber(const QString& text);

// MC of the row of `table` whose BM is the code; the empty text for an empty code, when no row
// matches and on any database error. The table name comes from the program.
QString LookupName(const QString& table, const QString& code);

}  // namespace till
