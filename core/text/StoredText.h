#pragma once
// Text helpers shared with the back-office product: the reversible scrambler of older stored
// values and the MD5 digest written as upper-case hexadecimal.

#include <QByteArray>
#include <QString>

namespace till {

// Every byte XOR its 1-based position (low eight bits); applying it twice gives the input back.
QByteArray scrambleBytes(const QByteArray& bytes);
// The scrambler on the text's GBK bytes; mode 0 and 1 do the same, any other mode gives "".
QString ScrambleText(const QString& text, int mode);
// MD5 of the text's GBK bytes as 32 upper-case hex digits; with flag 'Q' between single quotes.
QString MD5Hex(const QString& text, QChar flag = QChar());

}  // namespace till
