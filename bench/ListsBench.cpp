// The paged goods and partner lists of the pickers, with and without a filter text, page 1 and
// page 500: page 500 reached from page 499 as the pager's "next" does (key set), read cold
// through the keys of all earlier pages, and the bare statements a page needs.

#include "bench/BenchMain.h"

#include "core/AppState.h"
#include "core/Filters.h"
#include "core/Paging.h"
#include "core/db/Dialect.h"

namespace till::bench {
namespace {

constexpr int kPageSize = 20;

PagedQuery listQuery(bool goods, bool filtered) {
  PagedQuery q;
  q.pageSize = kPageSize;
  q.key = QStringLiteral("BM");
  if (goods) {
    q.table = QStringLiteral("BM_SP");
    q.columns = QStringLiteral("BM,TM,MC,JP,LB,PZMC,CDMC,SXMC,JLDW,LSJ,PFJ,HYJ,HWBH");
    q.condition = db::SqlCondition(QStringLiteral("QY_FLAG=?"), {QStringLiteral("T")});
    if (filtered) q.condition = q.condition && BuildGoodsFilter(QStringLiteral("全部"), kGoodsFilterText, {}, false);
  } else {
    q.table = QStringLiteral("BM_WLDW");
    q.columns = QStringLiteral("BM,MC,JP,LB,DWLX,DH,SJ,DZ,XYTS");
    if (filtered) q.condition = BuildPartnerFilter(QStringLiteral("全部"), kPartnerFilterText, {}, 0);
  }
  return q;
}

void fail(benchmark::State& st, const db::DbError& e) { st.SkipWithError(e.text().toStdString().c_str()); }

enum class Mode { Page1, Page500, Page500Cold, Bare500 };

void runList(benchmark::State& st, Engine engine, bool goods, bool filtered, Mode mode) {
  try {
    db::Database& db = benchDatabase(engine);
    app().login.DBType = int(engine);
    const PagedQuery q = listQuery(goods, filtered);
    int pages = 0, records = 0;
    PageCursor cursor;
    QVariant lastOf499;
    if (mode == Mode::Page500 || mode == Mode::Bare500) {
      const db::Rows prior = ReadPage(db, q, 499, pages, records, &cursor);  // not timed
      if (prior.size() != kPageSize) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("too few rows for page 500"));
      lastOf499 = prior.value(prior.size() - 1, QStringLiteral("BM"));
    }
    const QString where = q.condition.isEmpty() ? QString() : QStringLiteral("(") + q.condition.sql + QStringLiteral(") and ");
    for (auto _ : st) {
      switch (mode) {
        case Mode::Page1:
          benchmark::DoNotOptimize(ReadPage(db, q, 1, pages, records));
          break;
        case Mode::Page500:
          benchmark::DoNotOptimize(ReadPage(db, q, 500, pages, records, &cursor));
          break;
        case Mode::Page500Cold:
          benchmark::DoNotOptimize(ReadPage(db, q, 500, pages, records));
          break;
        case Mode::Bare500: {
          QVariantList args = q.condition.args;
          benchmark::DoNotOptimize(db.scalar(QStringLiteral("select count(*) from ") + q.table + q.condition.where(), args));
          args << lastOf499;
          benchmark::DoNotOptimize(db.query(QStringLiteral("select %1 from %2 where %3BM>? order by BM").arg(q.columns, q.table, where) +
                                                db.dialect().limit(kPageSize),
                                            args));
          break;
        }
      }
    }
    st.counters["records"] = records;
  } catch (const db::DbError& e) {
    fail(st, e);
  }
}

Cases lists([](Engine engine, const std::string& engineName) {
  const struct {
    Mode mode;
    const char* name;
  } modes[] = {{Mode::Page1, "page:1"}, {Mode::Page500, "page:500"}, {Mode::Page500Cold, "page:500/cold"}, {Mode::Bare500, "page:500/bare-sql"}};
  for (const bool goods : {true, false})
    for (const bool filtered : {false, true})
      for (const auto& m : modes) {
        const std::string name = std::string("PagedList/") + engineName + (goods ? "/goods" : "/partners") +
                                 (filtered ? "/filtered/" : "/all/") + m.name;
        const Mode mode = m.mode;
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { runList(st, engine, goods, filtered, mode); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
});

}  // namespace
}  // namespace till::bench
