#pragma once
// A row refused because a unique key of its table already holds its value (a card number twice,
// a definition row twice) is told in the shop's words: the key's fields by the names the
// catalogue gives them, never the engine's own text (the same words on both engines).

#include "core/db/Database.h"

#include <QSqlError>
#include <QString>

namespace till::db {

// "[卡号]已经存在，不能重复！" for a unique-key failure ("[拆零商品][拆零商品编码]…" for a key of
// two columns); "" when `err` is no unique-key failure.
QString UniqueKeyText(const QSqlError& err, Engine engine);

}  // namespace till::db
