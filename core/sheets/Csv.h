#pragma once
// Comma-separated text (RFC 4180: quoted fields may hold commas, quotes and line breaks).

#include <QString>
#include <QStringList>
#include <vector>

namespace till {

// Splits CSV text into records. A UTF-8 byte-order mark at the start is dropped.
std::vector<QStringList> parseCsv(const QString& text);
// One CSV record, quoting only the fields that need it.
QString csvRecord(const QStringList& fields);

}  // namespace till
