#include "core/text/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace till {
namespace {

QByteArray convert(const char* to, const char* from, const QByteArray& in) {
  if (in.isEmpty()) return {};
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return {};
  std::vector<char> out(size_t(in.size()) * 4 + 16);
  char* src = const_cast<char*>(in.constData());
  size_t srcLeft = size_t(in.size());
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with the buffer above
    // A byte or character the other side cannot take: write "?" and go on.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
  }
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  iconv_close(cd);
  return QByteArray(out.data(), qsizetype(out.size() - dstLeft));
}

}  // namespace

QByteArray toGbk(const QString& text) { return convert("GB18030", "UTF-8", text.toUtf8()); }

QString fromGbk(const QByteArray& bytes) { return QString::fromUtf8(convert("UTF-8", "GB18030", bytes)); }

}  // namespace till
