#pragma once
// The main of every bench_* program: an offscreen application, then each registered set of cases
// once per engine this run can use (bench::availableEngines).
//
//   static bench::Cases cases([](db::Engine engine, const std::string& engineName) {
//     benchmark::RegisterBenchmark(("Thing/" + engineName).c_str(), [engine](benchmark::State& st) {
//       db::Database& db = bench::benchDatabase(engine);  // generated on first use, not timed
//       for (auto _ : st) { ... }
//     })->Unit(benchmark::kMillisecond)->UseRealTime();
//   });

#include "bench/Generator.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace till::bench {

class Cases {
 public:
  using Register = std::function<void(Engine engine, const std::string& engineName)>;
  explicit Cases(Register r);
};

}  // namespace till::bench
