#include "bench/BenchMain.h"

#include "bench/Session.h"
#include "core/AppState.h"

#include <QApplication>

#include <vector>

namespace till::bench {
namespace {
std::vector<Cases::Register>& registry() {
  static std::vector<Cases::Register> r;
  return r;
}
}  // namespace

Cases::Cases(Register r) { registry().push_back(std::move(r)); }

}  // namespace till::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (const till::db::Engine e : till::bench::availableEngines())
    for (const auto& r : till::bench::registry()) r(e, till::db::engineName(e).toStdString());
  int rc = 0;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const till::db::DbError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.text()));
    rc = 1;
  }
  till::bench::closeSession();
  till::bench::closeBenchDatabases();
  benchmark::Shutdown();
  return rc;
}
