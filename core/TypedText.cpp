/*
 * Returns the text without Other_Control characters; a positive width then cuts it to that many
 * UTF-16 units, one fewer when the cut would split a surrogate pair.
 */
#include "core/TypedText.h"

namespace till {

QString TypedText(const QString& text, int width) {
  QString out;
  bool clean = true;
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) {
      clean = false;
      break;
    }
  if (clean) {
    out = text;
  } else {
    out.reserve(text.size());
    for (const QChar c : text)
      if (c.category() != QChar::Other_Control) out += c;
  }
  if (width > 0 && out.size() > width) {
    qsizetype cut = width;
    if (out.at(cut - 1).isHighSurrogate()) --cut;
    out.truncate(cut);
  }
  return out;
}

}  // namespace till
