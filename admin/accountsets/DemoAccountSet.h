#pragma once
// File account sets made from the catalogue, and the demo account set of a new data root.

#include "core/db/Database.h"

#include <QString>

namespace till::admin {

// Creates (or re-creates) a SQLite account set at `path`: every catalogue table, then the initial
// data (all of it for a demo, without the base tables otherwise). False with the reason on failure.
bool createFileAccountSet(const QString& path, bool demo, QString* error);

// When the local account-set file lists no account set, creates DATA/demo.db as a demo account set
// and lists it as the default one, and sets the till up for it (cash as the default payment method,
// a receipt after each sale) where Default.ini says nothing. True when an account set is listed
// afterwards.
bool ensureDemoAccountSet(db::Database& zt, QString* error);

}  // namespace till::admin
