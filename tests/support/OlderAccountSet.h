#pragma once
// An account set as the back office or an earlier version of the program left it: a new one
// without what the program adds to it. Taken away is everything the account set can lose without
// losing a value, so it holds less than any earlier version made: every structure beside the
// catalogue's tables and their keys (indexes, triggers, the search tables and the partners'
// pieces; on the server also functions and extensions), every catalogue table without rows, and
// every column that may be NULL and holds nothing but NULL or its default (keys, identities and
// not-null columns stay).

#include "core/db/Database.h"

#include <QStringList>

namespace till::test {

// Takes it away from `db` and returns what went: "TABLE" for a catalogue table,
// "TABLE.COLUMN" for a column, "structure NAME" for anything else.
QStringList takeAwayWhatTheProgramAdds(db::Database& db);

}  // namespace till::test
