#include "core/text/Pinyin.h"

#include "core/DataModule.h"
#include "core/db/RowSet.h"
#include "core/text/Gbk.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QWidget>

#include <iterator>

namespace till {
namespace {

// Start of each letter's run in GB2312's first level (code = lead << 8 | trail).
struct Boundary {
  unsigned short start;
  char letter;
};
constexpr Boundary kLevel1[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'}, {0xB8C1, 'G'},
    {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'}, {0xC5B6, 'O'},
    {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'}, {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'},
    {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};
constexpr unsigned short kShen = 0xB2CE;  // 参 (ren shen, hai shen) lies among the C's but reads S

// The letter an extra character has in GG_HZ, or "" (also when there is no account set).
QString extraInitial(const QString& ch) {
  if (!FormDM || !FormDM->MainConnection.isOpen()) return {};
  db::Rows r;
  if (!mainDb().tryQuery(QStringLiteral("select SZM from GG_HZ where HZ=?"), {ch}, &r) || r.empty()) return {};
  return r.text(0, QStringLiteral("SZM")).left(1);
}

}  // namespace

QString PinyinInitialOf(unsigned char lead, unsigned char trail) {
  const bool gb2312Trail = trail >= 0xA1 && trail <= 0xFE;
  if (lead >= 0xB0 && lead <= 0xD7 && gb2312Trail) {
    const unsigned short code = static_cast<unsigned short>(lead << 8 | trail);
    if (code == kShen) return QStringLiteral("S");
    char letter = 0;
    for (const Boundary& b : kLevel1)
      if (code >= b.start) letter = b.letter;
    return QString(QLatin1Char(letter));
  }
  if (lead >= 0xD8 && lead <= 0xF7 && gb2312Trail)
    return QString(QLatin1Char(detail::kPinyinLevel2[lead - 0xD8][trail - 0xA1]));
  // GBK's extension characters and symbols: the extra characters table.
  const char bytes[2] = {char(lead), char(trail)};
  return extraInitial(fromGbk(QByteArray(bytes, 2)));
}

QString GetPinyinInitials(const QString& text) {
  QString out;
  const QByteArray gbk = toGbk(text);
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.constData());
  const qsizetype n = gbk.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out += QLatin1Char(char(b));
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a lone lead byte cannot come from a text; nothing of it is kept
    const unsigned char t = p[i + 1];
    if (t >= 0x30 && t <= 0x39) {
      // A four-byte character (outside GBK): only the extra characters table knows it.
      if (i + 3 < n) out += extraInitial(fromGbk(gbk.mid(i, 4)));
      i += 4;
      continue;
    }
    out += b >= 0xA0 ? PinyinInitialOf(b, t) : extraInitial(fromGbk(gbk.mid(i, 2)));
    i += 2;
  }
  return out;
}

bool RegenerateInitials(const QString& source, const QString& target, db::RowSet& rows, QWidget* parent,
                        const std::function<void(db::Database&)>& checks) {
  if (!ui::askYesNo(QStringLiteral("您确信要重新生成简拼吗？"), QStringLiteral("提示"), false, parent)) return false;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool wasEnabled = parent && parent->isEnabled();
  if (wasEnabled) parent->setEnabled(false);
  const auto restore = [&] {
    if (wasEnabled) parent->setEnabled(true);
    QApplication::restoreOverrideCursor();
  };
  try {
    const int width = rows.field(target).size;
    for (int r = rows.rowCount() - 1; r >= 0; --r) {
      if (rows.isClientRow(r)) continue;
      QString jp = GetPinyinInitials(rows.text(r, source));
      if (width > 0) jp.truncate(width);
      rows.setValue(r, target, jp);
    }
    db::Database& db = mainDb();
    db::Database::Transaction tx(db);
    if (checks) checks(db);
    rows.applyUpdates(db);
    tx.commit();
    rows.commitUpdates();
  } catch (const db::DbError& e) {
    restore();
    ui::warning(QStringLiteral("生成简拼失败！原因：") + e.text(), QStringLiteral("提示："), parent);
    return false;
  }
  restore();
  ui::info(QStringLiteral("生成简拼成功！"), QStringLiteral("提示："), parent);
  return true;
}

}  // namespace till
