#pragma once
// The operation log GG_LOG: one row per text with the operator, the server time and the computer.

#include <QString>

namespace till {

// Writes one row; any failure is ignored (inside a transaction it runs in a savepoint).
void WriteLog(const QString& text);

}  // namespace till
