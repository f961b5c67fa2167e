#pragma once
// A maker's reader library on this computer: a shared library with the entries of
// members/CardReaderEntries.h, loaded with dlopen from the absolute path the settings give
// (Default.ini, section CardLibrary, key = the reader kind: "HCE300=/opt/reader/libhce300.so").
// Nothing is ever loaded from a relative path or a search path, and nothing is downloaded.
//
// Every entry runs on one thread of the library's own and the caller waits for it at most
// CardReader/Timeout milliseconds (default 30000). A call that has not ended by then counts as a
// failed call; while it still hangs, every further call fails at once, so a dead device never
// holds the till.

#include "members/CardReaderApi.h"

#include <QString>

namespace till::members {

// The library of a kind at `path`, loaded once per kind and path for the run (never unloaded).
// nullptr when the path is not absolute, the library cannot be loaded or it lacks one of the
// entries the kind calls; *error then tells why. A library that failed is tried again next time.
CardReaderApi* loadCardReaderLibrary(CardKind kind, const QString& path, QString* error = nullptr);

// True while a library call that was given up on (its time-out passed) still runs.
bool cardReaderLibraryBusy();

// CardReader/Timeout of Default.ini in milliseconds (values below 1 give 30000).
int cardReaderTimeoutMs();

}  // namespace till::members
