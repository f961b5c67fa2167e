#pragma once
// The program's own state on a generated account set, for benchmarks that time the cashier's
// steps through the program's logic: a data root in a temporary folder, the data module's main
// connection on the set of the engine, a cashier of shop "0101" logged in and the settings read
// from the set. One session at a time: asking for the other engine reopens the connection.

#include "bench/Generator.h"
#include "core/ui/Messages.h"

namespace till::bench {

// The shop the cashier works in (a stock department of the generated set).
inline constexpr const char* kCashierDept = "0101";

// Opens the session on the engine's set (generating it first when needed) and returns the main
// connection; the login state, Default.ini and the settings are those of a fresh start.
// With `throughLink` the connection goes through bench/delay-proxy.py, started for the run with the
// delay of TILL_BENCH_LINK_MS (a server set only): a step's time there less its time on the direct
// connection is what the link's round trips cost it.
db::Database& openSession(Engine engine, bool throughLink = false);
// The delay of the link (TILL_BENCH_LINK_MS), 0 when the run has none.
double linkDelayMs();
// Ends it (before the application object goes).
void closeSession();
// Stops the link's proxy (at the end of the run).
void stopLink();
// The messages the program showed during the session (recorded, never shown; each takes its
// default answer).
ui::RecordingMessages& sessionMessages();

}  // namespace till::bench
