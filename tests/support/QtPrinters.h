/*
 * Gives googletest readable printers for QString, QStringList, QVariant and the database engine,
 * each found by argument-dependent lookup in its type's namespace.
 */
#pragma once
// Readable Qt values in test failure messages.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// The items are joined with | inside brackets: the list "a", "b" prints as [a|b], and an empty
// list prints as [].
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }
inline void PrintTo(const QVariant& v, std::ostream* os) { *os << "QVariant(" << v.toString().toStdString() << ')'; }

#include "core/db/Database.h"

namespace till::db {
inline void PrintTo(Engine e, std::ostream* os) { *os << engineName(e).toStdString(); }
}  // namespace till::db
