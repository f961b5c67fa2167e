/*
 * Runs every bench program: an offscreen Qt application, then each registered set of cases called
 * once per available engine to register its benchmarks, then one benchmark run through a console
 * reporter that also keeps each case's least time per iteration in milliseconds. After the run,
 * those least times are paired as "X" and "X/link" to print round trips. Then the session, the
 * link and the shared bench databases are closed in that order before the benchmark library shuts
 * down. A DbError escaping the run is printed and makes the exit code 1, but the round-trip table
 * and the closing still happen.
 */
#include "bench/BenchMain.h"

#include "bench/Session.h"
#include "core/AppState.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace till::bench {
namespace {
// A function-local static is built on first use, so the Cases objects of other files, constructed
// during static initialization, can append to it whatever order those files initialize in.
std::vector<Cases::Register>& registry() {
  static std::vector<Cases::Register> r;
  return r;
}
}  // namespace

Cases::Cases(Register r) { registry().push_back(std::move(r)); }

namespace {

// The console's report, and the least time per iteration of every case (over its repetitions).
class LeastTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      // Converts to milliseconds by unit, so 2500 in microseconds gives 2.5 ms; nanoseconds fall
      // to the last factor.
      const double ms = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1.0
                                                   : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                   : r.time_unit == benchmark::kSecond      ? 1e3
                                                                                            : 1e-6);
      // Repetitions of a case share its function name: the first inserts, and later ones keep the
      // smaller time.
      auto [it, fresh] = least.emplace(name, ms);
      if (!fresh) it->second = std::min(it->second, ms);
    }
  }
  std::map<std::string, double> least;
};

// Every case "X/link" beside its case "X": the time through the link less the time without, in
// round trips. A round trip costs what "select 1" gains through the link (a case named
// ".../select-1" of the same group), else the link's delay.
void printRoundTrips(const std::map<std::string, double>& least) {
  const std::string suffix = "/link";
  bool header = false;
  for (const auto& [name, linked] : least) {
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string direct = name.substr(0, name.size() - suffix.size());
    const auto d = least.find(direct);
    if (d == least.end()) continue;
    double perTrip = linkDelayMs();
    // The prefix up to and including the last '/', so "Search/SQLite/goods" looks for
    // "Search/SQLite/select-1". With direct 2.0 ms, linked 5.0 ms and 0.5 ms a trip, the row shows
    // 6.0 round trips.
    const std::string group = direct.substr(0, direct.rfind('/') + 1);
    const auto one = least.find(group + "select-1"), oneLinked = least.find(group + "select-1/link");
    if (one != least.end() && oneLinked != least.end() && oneLinked->second > one->second)
      perTrip = oneLinked->second - one->second;
    if (perTrip <= 0) continue;
    if (!header) {
      // The header shows the per-trip cost of the first row printed; rows of other groups divide
      // by their own.
      std::printf("\nRound trips through the link (%.3f ms each, least time of the repetitions):\n", perTrip);
      std::printf("%-52s %12s %12s %12s\n", "step", "server ms", "link ms", "round trips");
      header = true;
    }
    std::printf("%-52s %12.3f %12.3f %12.1f\n", direct.c_str(), d->second, linked, (linked - d->second) / perTrip);
  }
}

}  // namespace

}  // namespace till::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const till::db::Engine e : till::bench::availableEngines())
    for (const auto& r : till::bench::registry()) r(e, till::db::engineName(e).toStdString());
  int rc = 0;
  till::bench::LeastTimes reporter;
  try {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const till::db::DbError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.text()));
    rc = 1;
  }
  till::bench::printRoundTrips(reporter.least);
  till::bench::closeSession();
  till::bench::stopLink();
  till::bench::closeBenchDatabases();
  benchmark::Shutdown();
  return rc;
}
