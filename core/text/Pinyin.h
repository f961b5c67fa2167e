#pragma once
// Pinyin initials, the `JP` column of every name: the first letter of each Chinese character's
// reading, other characters kept. Characters are judged by their GBK code: GB2312's first level
// (lead bytes B0-D7, ordered by reading) by its letter boundaries, the second level (D8-F7,
// ordered by radical) by a table made from this machine's pinyin data (core/text/PinyinLevel2.cpp),
// everything else through the extra characters of `GG_HZ` (`HZ` the character, `SZM` its letter).

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace till {
namespace db {
class Database;
class RowSet;
}

// The initial of one double-byte GBK character (lead, trail): a letter, a blank (the few table
// entries without a reading), or "" when it has none.
QString PinyinInitialOf(unsigned char lead, unsigned char trail);
// The initials of a text. ASCII is copied; a character without an initial adds nothing, so the
// result never holds a part of a character.
QString GetPinyinInitials(const QString& text);

// Asks "您确信要重新生成简拼吗？"; on Yes sets `target` of every row to the initials of `source`
// (cut to the column's width) and writes the row set in one transaction on the account set's
// connection, running `checks` first inside it as the editor's save does (a DbError refuses):
// "生成简拼成功！", or "生成简拼失败！原因：" with the changes left pending. True when written.
// The editor tests its rows as its save does before calling it.
bool RegenerateInitials(const QString& source, const QString& target, db::RowSet& rows, QWidget* parent = nullptr,
                        const std::function<void(db::Database&)>& checks = {});

namespace detail {
// Row lead-0xD8, column trail-0xA1.
extern const char kPinyinLevel2[32][95];
}  // namespace detail

}  // namespace till
