/*
 * Reads and writes comma-separated text. parseCsv makes a single pass over the characters,
 * tracking whether it is inside quotes and whether the current field has begun. csvRecord quotes
 * only the fields that hold a comma, quote or line break.
 */
#include "core/sheets/Csv.h"

namespace till {

std::vector<QStringList> parseCsv(const QString& input) {
  std::vector<QStringList> out;
  QString text = input;
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QStringList rec;
  QString field;
  bool quoted = false, fieldStarted = false;
  const int n = int(text.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // A quote opens quoting only at the start of a field; elsewhere it is kept as text, so ab"c
    // stays ab"c, and "a"b reads as ab.
    if (c == u'"' && field.isEmpty()) {
      quoted = true;
      fieldStarted = true;
    } else if (c == u',') {
      rec << field;
      field.clear();
      fieldStarted = true;
    } else if (c == u'\r') {
      // part of a CRLF line end
    } else if (c == u'\n') {
      rec << field;
      field.clear();
      // A truly blank line adds no record. A line holding only "" or a comma does, because the
      // field counts as started.
      if (!(rec.size() == 1 && rec[0].isEmpty() && !fieldStarted)) out.push_back(rec);
      rec.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  // A last record without a closing newline is still kept; text that ends in a newline adds
  // nothing more.
  if (fieldStarted || !field.isEmpty() || !rec.isEmpty()) {
    rec << field;
    out.push_back(rec);
  }
  return out;
}

QString csvRecord(const QStringList& fields) {
  QStringList parts;
  for (const QString& f : fields) {
    if (f.contains(u',') || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r')) {
      QString q = f;
      q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
      parts << u'"' + q + u'"';
    } else {
      parts << f;
    }
  }
  return parts.join(u',');
}

}  // namespace till
