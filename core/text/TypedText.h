#pragma once
// Text that reaches the program from the keyboard, a scanner, the clipboard or a card reader. No
// code, name, number or remark of the shop holds a control character (a NUL, the line break or
// tab a scanner sends after its code, an escape), and PostgreSQL cannot even store a NUL, so they
// are dropped; a box is held to the width of the column it fills.

#include <QString>

namespace till {

// The widest text a single-line box holds when no column gives it a width of its own (the
// remarks, varchar(250)); a longer text would only make a search fail.
inline constexpr int kWidestBoxText = 250;

// `text` without control characters, cut to `width` characters (0: not cut; a character pair
// is never split).
QString TypedText(const QString& text, int width = 0);

// A text on its way into a row, from wherever it came (a workbook, another row, the program):
// the same, except that tabs and line breaks stay (a remark the back office wrote on several
// lines).
QString StoredText(const QString& text, int width = 0);

}  // namespace till
