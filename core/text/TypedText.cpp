/*
 * Both public filters share one template: it drops the characters a predicate rejects, then cuts
 * the result to a width. The two differ only in whether tab, line feed and carriage return
 * survive.
 */
#include "core/text/TypedText.h"

namespace till {

namespace {

bool typedKeeps(QChar c) { return c.category() != QChar::Other_Control; }
bool storedKeeps(QChar c) { return typedKeeps(c) || c == u'\t' || c == u'\n' || c == u'\r'; }

template <typename Keeps>
QString cleaned(const QString& text, int width, Keeps keeps) {
  QString out;
  // A first scan finds whether anything must go; if nothing does, the input is returned as it is
  // and no new string is built.
  bool clean = true;
  for (const QChar c : text)
    if (!keeps(c)) {
      clean = false;
      break;
    }
  if (clean) {
    out = text;
  } else {
    out.reserve(text.size());
    for (const QChar c : text)
      if (keeps(c)) out += c;
  }
  if (width > 0 && out.size() > width) {
    qsizetype cut = width;
    // Width 3 on "ab" followed by a surrogate pair keeps only "ab": the pair's high half would sit
    // last, so the cut moves back one place.
    if (out.at(cut - 1).isHighSurrogate()) --cut;
    out.truncate(cut);
  }
  return out;
}

}  // namespace

QString TypedText(const QString& text, int width) { return cleaned(text, width, typedKeeps); }

QString StoredText(const QString& text, int width) { return cleaned(text, width, storedKeeps); }

}  // namespace till
