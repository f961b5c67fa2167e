#pragma once
// Substring searches ("%text%" on names, initials, codes, telephone numbers) and the structures
// that answer them without reading every row: on PostgreSQL a trigram index (pg_trgm) on each
// searched column, which the server uses for the plain ILIKE by itself; on SQLite one FTS5 table
// with the trigram tokenizer per searched column, kept in step with its table by triggers and keyed by
// the table's rowid (which VACUUM and VACUUM INTO keep). A search of SQLite asks that table for
// the candidates and tests the plain LIKE on them, so it returns exactly the rows of the plain
// LIKE, "%" and "_" typed by the user still working as wildcards. Without the structures (the
// extension could not be created, an account set not upgraded yet) every search is the plain
// LIKE. A partner list searched by one or two characters reads the partners' pieces instead
// (partnerShortSearch below).
//
// The lookups of single rows need plain indexes as well; those are in the catalogue.

#include "core/db/Condition.h"
#include "core/db/Database.h"

#include <QStringList>

#include <optional>

namespace till::db {

// The tables whose columns are searched by substring, and those columns.
struct SearchedTable {
  QString table;
  QStringList columns;
};
const QList<SearchedTable>& searchedTables();

// Makes the structures of every searched table the database holds (again: an FTS5 table is
// filled afresh), and on PostgreSQL the extension first. A step that fails leaves that table to
// the plain LIKE; nothing is thrown.
void createSearchStructures(Database& db);

// The indexes of the catalogue's account-set tables that are missing (errors ignored) and the
// search structures, then the statistics of a file account set: what an existing account set is
// upgraded with.
void upgradeLookupIndexes(Database& db);

// The substring test "<alias.>c1 <like> ? or <alias.>c2 <like> ? …" of one pattern (bound once
// per column), to be put in parentheses where it is joined with other conditions.
SqlCondition plainSubstringTest(const QString& like, const QString& alias, const QStringList& columns,
                                const QString& pattern);
// The same rows for columns of `table` on `db` (on PostgreSQL ILIKE, or LIKE for a pattern without
// letters that have a case, written so that no index applies when the pattern gives a trigram
// index nothing to look up). On SQLite it asks the table's FTS5 structure first when there is
// one, every column is among its searched columns and the pattern holds three characters in a row
// that are no wildcards; an empty `table` (columns of joined tables) asks none.
SqlCondition substringTest(Database& db, const QString& table, const QString& alias, const QStringList& columns,
                           const QString& pattern);

// A search of the partners of one kind by one or two characters (which no trigram structure
// answers) read in code order from the partners' pieces (BM_WLDW_SEARCH_PIECES: every character
// and every two characters in a row of their searched columns and birthday, lower-cased, with
// the partner's kind and code; kept by triggers on every write of the partners, the back
// office's too). The page then costs the rows it shows, wherever the matching partners lie. The
// list reads `columns` from `from` (BM_WLDW keeps its name there) in the order of `key`, whose
// value the rows hold in `keyColumn`, with `pieces` joined to its own condition: that keeps its
// plain test of the text, so the rows are exactly those of the plain LIKE.
struct ShortSearch {
  QString from;
  QString columns;
  QString key;
  QString keyColumn;
  SqlCondition pieces;
};
// None when the pattern is not "%" + one or two characters that are no wildcards + "%", a column
// is not among the pieces' or the pieces are not complete.
std::optional<ShortSearch> partnerShortSearch(Database& db, int kind, const QStringList& columns,
                                              const QString& pattern);

// The pattern of a search for `text` anywhere in a column: "%" + text + "%", the text without
// control characters and cut to the widest column searched (kWidestBoxText). A longer text
// could match only through its wildcards, and SQLite refuses a pattern of more than 50,000 bytes.
QString ContainsPattern(const QString& text);

// True when the pattern gives a trigram structure something to look up: three characters in a
// row that are no wildcards ("%", "_").
bool hasTrigram(const QString& pattern);
// True when no character of the text has a case (Chinese characters, digits, signs): a search
// that ignores case finds what one that keeps it finds.
bool hasNoCase(const QString& text);

}  // namespace till::db
