// The pickers as the cashier opens them, page size 20: the goods picker with a name filter (two
// and three characters) and with a text searched in every column, the stock goods picker of the
// cashier's shop with a name filter and its page 500 (reached from page 499 by "下页"), the
// partner picker with a text searched in every column. Every iteration is a picker opened afresh
// with a filter text of its own (so nothing is known of it yet), beside the bare statements of
// the page and its record count. The pickers count their records in the background as their
// windows do: a case times the page shown (and waits for the count untimed), its "counted" twin
// the page and the record count arrived.

#include "bench/BenchMain.h"
#include "bench/Session.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/goods/GoodsPicker.h"
#include "core/lists/Filters.h"
#include "core/pickers/PartnerPicker.h"
#include "core/pickers/PickerLogic.h"

#include <QCoreApplication>

namespace till::bench {
namespace {

constexpr int kPageSize = 20;

// The brands of the generated goods names (each in a tenth of them), and a letter after one.
const char* const kBrandTexts[] = {"星辰", "华彩", "青柠", "极光", "蓝海", "金盾", "飞鸿", "天成", "雷霆", "白鹭"};
QString filterText(int i, bool threeChars) {
  const QString brand = QString::fromUtf8(kBrandTexts[i % 10]);
  return threeChars ? brand + QChar(u'A' + (i / 10) % 26) : brand;
}
const char* const kDistrictTexts[] = {"城东", "城西", "城南", "城北"};

void fail(benchmark::State& st, const QString& why) {
  const QString shown = sessionMessages().lastText();
  st.SkipWithError((shown.isEmpty() ? why : why + QStringLiteral(" (") + shown + u')').toStdString().c_str());
}

enum class Picker { GoodsName, GoodsName3, GoodsAny, StockName, StockPage500, PartnersAny };

// Page 1 of a picker that counts in the background; then the count awaited, untimed unless
// `countTimed`.
template <class List>
int showPage(List& list, benchmark::State* st, bool countTimed) {
  bool counted = false;
  list.countInBackground([&counted] { counted = true; });
  list.setPage(1);
  list.loadPage();
  const int shown = list.rows().rowCount();
  if (list.records() >= 0) return shown;
  if (st && !countTimed) st->PauseTiming();
  while (!counted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (st && !countTimed) st->ResumeTiming();
  return list.records() > 0 ? shown : 0;
}

// One page of a picker opened afresh; the rows it shows.
int openPage(Picker p, const QString& text, benchmark::State* st = nullptr, bool countTimed = false) {
  const QString dept = QString::fromLatin1(kCashierDept);
  switch (p) {
    case Picker::GoodsName:
    case Picker::GoodsName3:
    case Picker::GoodsAny: {
      QStringList list{QString(), QStringLiteral("1")};
      GoodsPicker g(list);
      g.setPageSize(kPageSize);
      g.setFilter(p == Picker::GoodsAny ? QStringLiteral("全部") : QStringLiteral("名称"), text);
      return showPage(g, st, countTimed);
    }
    case Picker::StockName:
    case Picker::StockPage500: {
      QStringList list{dept, QStringLiteral("LSJ"), QStringLiteral("XSD")};
      StockGoodsPicker g(list);
      g.setPageSize(kPageSize);
      if (p == Picker::StockName) {
        g.setFilter(QStringLiteral("名称"), text);
        return showPage(g, st, countTimed);
      }
      return 0;
    }
    case Picker::PartnersAny: {
      PartnerPicker w;
      w.setKind(4);
      w.setPageSize(kPageSize);
      w.setFilter(QStringLiteral("全部"), text);
      return showPage(w, st, countTimed);
    }
  }
  return 0;
}

// The bare statements of page 1 and its record count, with the filter the picker builds: for the
// stock goods also the stock of the page's goods.
int barePage(db::Database& db, Picker p, const QString& text) {
  const bool partners = p == Picker::PartnersAny;
  const bool stock = p == Picker::StockName;
  const QString item = p == Picker::GoodsAny || partners ? QStringLiteral("全部") : QStringLiteral("名称");
  const QString alias = stock ? QStringLiteral("S.") : QString();
  db::SqlCondition c = partners ? db::SqlCondition(QStringLiteral("DWLX=?"), {4}) : db::SqlCondition();
  c = c && CategoryCondition(alias + QStringLiteral("LB"), QStringLiteral("%"));
  c = c && (partners ? BuildPartnerFilter(item, text, QString(), 0) : BuildGoodsFilter(item, text, alias.left(1), false));
  c = c && db::SqlCondition(alias + QStringLiteral("QY_FLAG=?"), {QStringLiteral("T")});
  const QString dept = QString::fromLatin1(kCashierDept);
  if (stock)
    c = c && db::SqlCondition(QStringLiteral("exists (select 1 from KC_KCDTB K where K.BMBM=? and K.SPBM=S.BM and K.KCSL>0)"), {dept});
  QString from = partners ? QStringLiteral(" from BM_WLDW") : stock ? QStringLiteral(" from BM_SP S") : QStringLiteral(" from BM_SP");
  QString columns = alias + QStringLiteral("*"), key = alias + QStringLiteral("BM");
  // The partner picker reads a short text through the partners' pieces.
  if (const auto pieces = partners ? PartnerFilterShortSearch(item, text, 0, 4) : std::nullopt) {
    from = QStringLiteral(" from ") + pieces->from;
    columns = pieces->columns;
    key = pieces->key;
    c = pieces->pieces && c;
  }
  benchmark::DoNotOptimize(db.scalar(QStringLiteral("select count(*)") + from + c.where(), c.args));
  const db::Rows rows = db.query(
      QStringLiteral("select ") + columns + from + c.where() + QStringLiteral(" order by ") + key + db.dialect().limit(kPageSize),
      c.args);
  if (stock) {
    QStringList marks;
    QVariantList args{dept};
    for (int r = 0; r < rows.size(); ++r) {
      marks << QStringLiteral("?");
      args << rows.value(r, QStringLiteral("BM"));
    }
    benchmark::DoNotOptimize(db.query(
        QStringLiteral("select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=? and KCSL>0 and SPBM in (%1) group by SPBM").arg(marks.join(u',')),
        args));
  }
  return rows.size();
}

enum class Run { Step, Counted, Bare };

void runPicker(benchmark::State& st, Engine engine, Picker p, Run run) {
  try {
    db::Database& db = openSession(engine);
    const bool three = p == Picker::GoodsName3;
    const auto text = [&](int i) {
      return p == Picker::PartnersAny ? QString::fromUtf8(kDistrictTexts[i % 4]) : filterText(i, three);
    };
    if (p == Picker::StockPage500) {
      // Page 500 of the shop's stock goods, reached from page 499 as "下页" does.
      QStringList list{QString::fromLatin1(kCashierDept), QStringLiteral("LSJ"), QStringLiteral("XSD")};
      StockGoodsPicker g(list);
      g.setPageSize(kPageSize);
      g.setPage(499);
      g.loadPage();
      QString last = g.rows().text(g.rows().rowCount() - 1, QStringLiteral("BM"));
      for (auto _ : st) {
        g.setPage(500);
        g.loadPage();
        if (g.rows().rowCount() != kPageSize || g.rows().text(0, QStringLiteral("BM")) <= last)
          return fail(st, QStringLiteral("page 500 does not follow page 499"));
        st.PauseTiming();
        g.setPage(499);
        g.loadPage();
        st.ResumeTiming();
      }
      st.counters["records"] = g.records();
      return;
    }
    for (int i = 0; i < 8; ++i)
      if (openPage(p, text(i)) == 0) return fail(st, QStringLiteral("no rows for ") + text(i));
    int i = 0;
    for (auto _ : st) {
      const QString t = text(i++);
      benchmark::DoNotOptimize(run == Run::Bare ? barePage(db, p, t) : openPage(p, t, &st, run == Run::Counted));
    }
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

Cases pickers([](Engine engine, const std::string& engineName) {
  const struct {
    const char* name;
    Picker p;
    bool hasBare;
  } cases[] = {{"goods/name/page:1", Picker::GoodsName, true},
               {"goods/name-3-chars/page:1", Picker::GoodsName3, true},
               {"goods/any-column/page:1", Picker::GoodsAny, true},
               {"stock-goods/name/page:1", Picker::StockName, true},
               {"stock-goods/page:500", Picker::StockPage500, false},
               {"partners/any-column/page:1", Picker::PartnersAny, true}};
  for (const auto& c : cases)
    for (const Run run : {Run::Step, Run::Counted, Run::Bare}) {
      if (run != Run::Step && !c.hasBare) continue;
      const Picker p = c.p;
      const char* suffix = run == Run::Bare ? "/bare-sql" : run == Run::Counted ? "/counted" : "";
      auto* b = benchmark::RegisterBenchmark(("Picker/" + engineName + "/" + c.name + suffix).c_str(),
                                             [=](benchmark::State& st) { runPicker(st, engine, p, run); });
      b->Unit(benchmark::kMillisecond)->UseRealTime();
      // The page alone is quick, the untimed wait for its count is not: a fixed number of pickers.
      if (run == Run::Step && p != Picker::StockPage500) b->Iterations(20);
    }
});

}  // namespace
}  // namespace till::bench
