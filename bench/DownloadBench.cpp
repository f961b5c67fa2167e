// The head office's goods coming down into the generated set (bench/HeadOffice.h), through the
// exchange the dialog runs: every goods name changed at the head office (each of the set's goods
// rows written again; the head office's names set back for the next iteration, so an even
// number of iterations leaves the set as generated) and nothing changed (every row compared).

#include "bench/BenchMain.h"
#include "bench/HeadOffice.h"
#include "bench/Session.h"

namespace till::bench {
namespace {

void runDownload(benchmark::State& st, Engine engine, bool changed) {
  try {
    openSession(engine);
    setHeadOfficeNames(HeadOfficeNames::AsGenerated);
    int i = 0, rows = 0;
    for (auto _ : st) {
      st.PauseTiming();
      setHeadOfficeNames(changed && i++ % 2 == 0 ? HeadOfficeNames::Changed : HeadOfficeNames::AsGenerated);
      st.ResumeTiming();
      rows = downloadGoods();
    }
    if (changed && i % 2) {  // the set as generated again
      setHeadOfficeNames(HeadOfficeNames::AsGenerated);
      downloadGoods();
    }
    st.counters["rows"] = rows;
  } catch (const db::DbError& ex) {
    st.SkipWithError(ex.text().toStdString().c_str());
  }
}

Cases download([](Engine engine, const std::string& engineName) {
  if (!qEnvironmentVariableIsEmpty("TILL_BENCH_SKIP_PG") || qEnvironmentVariable("TILL_BENCH_PGHOST").isEmpty()) return;
  for (const bool changed : {true, false})
    benchmark::RegisterBenchmark(("Download/" + engineName + "/goods/" + (changed ? "every-name-changed" : "unchanged")).c_str(),
                                 [engine, changed](benchmark::State& st) { runDownload(st, engine, changed); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
});

}  // namespace
}  // namespace till::bench
