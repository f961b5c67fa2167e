/*
 * Both helpers turn the text into GBK bytes first, so the scrambled text and the MD5 digest depend
 * on the GBK encoding rather than on Qt's UTF-16 form.
 */
#include "core/text/StoredText.h"

#include "core/text/Gbk.h"

#include <QCryptographicHash>

namespace till {

QByteArray scrambleBytes(const QByteArray& bytes) {
  QByteArray out = bytes;
  // Byte 0x41 at index 0 becomes 0x41^0x01 = 0x40; at index 255 the key is (255+1)&0xFF = 0, so
  // the key repeats every 256 bytes.
  for (qsizetype i = 0; i < out.size(); ++i) out[i] = char(uchar(out[i]) ^ uchar((i + 1) & 0xFF));
  return out;
}

QString ScrambleText(const QString& text, int mode) {
  if (mode != 0 && mode != 1) return {};
  return fromGbk(scrambleBytes(toGbk(text)));
}

QString MD5Hex(const QString& text, QChar flag) {
  const QString hex =
      QString::fromLatin1(QCryptographicHash::hash(toGbk(text), QCryptographicHash::Md5).toHex()).toUpper();
  if (flag == u'Q') return u'\'' + hex + u'\'';
  return hex;
}

}  // namespace till
