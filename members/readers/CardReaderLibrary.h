#pragma once
// A maker's reader library on this computer: a shared library with the entries of
// members/readers/CardReaderEntries.h, loaded with dlopen from the path the settings give (Default.ini,
// section CardLibrary, key = the reader kind: "HCE300=/opt/reader/libhce300.so"; "9.参数配置"
// edits it). A relative path is taken in the program's own folder; nothing is loaded from the
// current folder, a search path or the data root (where documents and downloads are written),
// and nothing is downloaded.
//
// Every entry runs on one thread of the library's own and the caller waits for it at most
// CardReader/Timeout milliseconds (default 30000). A call that has not ended by then counts as a
// failed call; while it still hangs, every further call fails at once, so a dead device never
// holds the till.

#include "members/readers/CardReaderApi.h"

#include <QString>

namespace till::members {

// The file a library path names: an absolute path, or one relative to the program's folder, with
// links resolved. "" (and *error) when it names nothing or a file inside the data root.
QString cardReaderLibraryFile(const QString& path, QString* error = nullptr);

// The library of a kind at `path`, loaded once per kind and path for the run (never unloaded).
// nullptr when the path names no file (or one in the data root), the library cannot be loaded or it lacks one of the
// entries the kind calls; *error then tells why. A library that failed is tried again next time.
CardReaderApi* loadCardReaderLibrary(CardKind kind, const QString& path, QString* error = nullptr);

// True while a library call that was given up on (its time-out passed) still runs.
bool cardReaderLibraryBusy();

// CardReader/Timeout of Default.ini in milliseconds (values below 1 give 30000).
int cardReaderTimeoutMs();

}  // namespace till::members
