// The paged lists as their windows show them, page size 20: the goods and partner lists of the
// pickers (the table in code order, active goods only), the member register and the card list,
// each with all its rows and with a text searched in every column ("全部"). The lists count their
// records in the background as their windows do; a case times what the user waits for:
//
//   page:1            the first page of a new search (its count awaited untimed),
//   page:1/counted    the same with its count arrived,
//   page:1/bare-sql   the count and the page's statement run directly,
//   page:far          a page far from the first reached by "下页" from the page before it,
//   page:far/reload   that page read again (the reload button: counted again, awaited untimed),
//   page:last         "尾页" once the count is known.
//
// The far page is page 500 of a set of scale 1.0 (300 of the filtered members and cards, which
// have fewer pages), a tenth of that at scale 0.1: the same place in the list, with a tenth of
// the rows before it.

#include "bench/BenchMain.h"
#include "bench/Session.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"
#include "core/lists/Filters.h"
#include "core/lists/Paging.h"
#include "members/cards/CardList.h"
#include "members/MemberRegister.h"

#include <QCoreApplication>

#include <cmath>
#include <map>
#include <memory>

namespace till::bench {
namespace {

constexpr int kPageSize = 20;

enum class List { Goods, Partners, Members, Cards };

// A plain paged list of one table, as the pickers page theirs.
class TableList : public ListPages {
 public:
  explicit TableList(PagedQuery q) : q_(std::move(q)) {}
  void loadPage() { OpenPagedQuery(rows_, mainDb(), q_, page_, pages_, records_, &cursor_); }
  db::RowSet& rows() { return rows_; }
  const PagedQuery& query() const { return q_; }

 private:
  PagedQuery q_;
  db::RowSet rows_;
};

PagedQuery tableQuery(bool goods, bool filtered) {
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

// One list of each kind, opened once per engine and kept between the cases (finding a far page
// the first time reads the pages before it); each is one of the types above, behind the calls
// the cases make.
struct AnyList {
  std::function<void(int)> setPage;
  std::function<void()> loadPage;
  std::function<int()> page, pages, records, shown;
  std::function<void(std::function<void()>)> countInBackground;
  std::function<int(db::Database&)> bare;  // the count and page 1's statement, directly; rows read
  std::shared_ptr<void> holder;
};

template <class L>
AnyList wrap(std::shared_ptr<L> l) {
  AnyList a;
  a.setPage = [p = l.get()](int n) { p->setPage(n); };
  a.loadPage = [p = l.get()] { p->loadPage(); };
  a.page = [p = l.get()] { return p->page(); };
  a.pages = [p = l.get()] { return p->pages(); };
  a.records = [p = l.get()] { return p->records(); };
  a.shown = [p = l.get()] { return p->rows().rowCount(); };
  a.countInBackground = [p = l.get()](std::function<void()> f) { p->countInBackground(std::move(f)); };
  a.holder = std::move(l);
  return a;
}

int bareStatements(db::Database& db, const QString& columns, const QString& from, const QString& key,
                   const db::SqlCondition& c) {
  benchmark::DoNotOptimize(db.scalar(QStringLiteral("select count(*) from ") + from + c.where(), c.args));
  return db.query(QStringLiteral("select ") + columns + QStringLiteral(" from ") + from + c.where() +
                      QStringLiteral(" order by ") + key + db.dialect().limit(kPageSize),
                  c.args)
      .size();
}

// The member register or the card list, filtered by a district when asked; its bare statements
// over `from` in the order of `key`, or through the partners' pieces where the member register
// reads them (`partnerKind` 3; 0: never).
template <class L>
AnyList memberList(std::shared_ptr<L> l, bool filtered, const QString& columns, const QString& from, const QString& key,
                   int partnerKind = 0) {
  l->setPageSize(kPageSize);
  if (filtered) l->setFilter(QStringLiteral("全部"), QString::fromUtf8(kPartnerFilterText));
  AnyList a = wrap(l);
  a.bare = [l, columns, from, key, filtered, partnerKind](db::Database& db) {
    const QString text = QString::fromUtf8(kPartnerFilterText);
    const auto pieces =
        filtered && partnerKind ? PartnerFilterShortSearch(QStringLiteral("全部"), text, 2, partnerKind) : std::nullopt;
    if (pieces) return bareStatements(db, pieces->columns, pieces->from, pieces->key, pieces->pieces && l->condition());
    return bareStatements(db, columns, from, key, l->condition());
  };
  return a;
}

AnyList makeList(List kind, bool filtered) {
  switch (kind) {
    case List::Goods:
    case List::Partners: {
      auto l = std::make_shared<TableList>(tableQuery(kind == List::Goods, filtered));
      l->setPageSize(kPageSize);
      AnyList a = wrap(l);
      a.bare = [l](db::Database& db) {
        const PagedQuery& q = l->query();
        return bareStatements(db, q.columns, q.table, q.key, q.condition);
      };
      return a;
    }
    case List::Members: {
      auto l = std::make_shared<members::MemberRegister>();
      l->prepare();
      return memberList(l, filtered, QStringLiteral("*"), QStringLiteral("BM_WLDW"), QStringLiteral("BM"), 3);
    }
    case List::Cards: {
      auto l = std::make_shared<members::CardList>();
      l->prepareFields();
      return memberList(l, filtered,
                        QStringLiteral("C.CARD,B.BM,B.MC,B.DZ,B.DH,B.SJ,B.CZ,B.XB,B.SR,B.XQAH,B.DWZY,B.ZJXFRQ,B.JP,C.FKRQ,"
                                       "C.YXQZ,C.STATE,C.CZY,C.BZ"),
                        QStringLiteral("HY_CARD C join BM_WLDW B on C.KHBM=B.BM"), QStringLiteral("C.CARD"));
    }
  }
  return {};
}

// The far page of the list at this scale.
int farPage(List kind, bool filtered) {
  const double scale = double(Sizes::fromEnvironment().partners) / Sizes().partners;
  const int atFull = filtered && (kind == List::Members || kind == List::Cards) ? 300 : 500;
  return std::max(2, int(std::lround(atFull * scale)));
}

struct Kept {
  AnyList list;
  bool counted = false;
};

// The list of the kind on the engine's session, kept for the run.
Kept& keptList(Engine engine, List kind, bool filtered) {
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<Kept>> lists;
  auto& k = lists[{int(engine), int(kind), filtered}];
  if (!k) {
    k = std::make_unique<Kept>();
    k->list = makeList(kind, filtered);
    Kept* p = k.get();
    k->list.countInBackground([p] { p->counted = true; });
  }
  return *k;
}

// Loads page n and waits for its count when one is on its way: untimed while `st` is given and
// `timedCount` is not.
void show(Kept& k, int n, benchmark::State* st = nullptr, bool timedCount = false) {
  k.counted = false;
  k.list.setPage(n);
  k.list.loadPage();
  if (k.list.records() >= 0) return;
  const bool pause = st && !timedCount;
  if (pause) st->PauseTiming();
  while (!k.counted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (pause) st->ResumeTiming();
}

enum class Mode { Page1, Page1Counted, Bare, Far, FarReload, Last };

void runList(benchmark::State& st, Engine engine, List kind, bool filtered, Mode mode) {
  try {
    db::Database& db = openSession(engine);
    Kept& k = keptList(engine, kind, filtered);
    const int far = farPage(kind, filtered);
    if (mode == Mode::Far || mode == Mode::FarReload || mode == Mode::Last) {
      // Where a user has gone with "下页" (the first time found from the pages before it), counted.
      if (k.list.page() != far - 1) show(k, far - 1);
      if (k.list.pages() < far) return st.SkipWithError("too few pages for the far page");
    }
    int rows = 0;
    for (auto _ : st) {
      switch (mode) {
        case Mode::Page1:
        case Mode::Page1Counted:
          show(k, 1, &st, mode == Mode::Page1Counted);
          rows = k.list.shown();
          break;
        case Mode::Bare:
          rows = k.list.bare(db);
          break;
        case Mode::Far:
          // "下页" from the page before; back there untimed (read by the keys it knows).
          k.list.setPage(far);
          k.list.loadPage();
          rows = k.list.shown();
          st.PauseTiming();
          show(k, far - 1);
          st.ResumeTiming();
          break;
        case Mode::FarReload:
          if (k.list.page() != far) {
            st.PauseTiming();
            show(k, far);
            st.ResumeTiming();
          }
          show(k, far, &st);
          rows = k.list.shown();
          break;
        case Mode::Last:
          k.list.setPage(k.list.pages());
          k.list.loadPage();
          rows = k.list.shown();
          st.PauseTiming();
          show(k, far - 1);
          st.ResumeTiming();
          break;
      }
      if (rows == 0) return st.SkipWithError("no rows shown");
    }
    st.counters["records"] = k.list.records();
    if (mode == Mode::Far || mode == Mode::FarReload) st.counters["page"] = far;
  } catch (const db::DbError& e) {
    st.SkipWithError(e.text().toStdString().c_str());
  }
}

Cases lists([](Engine engine, const std::string& engineName) {
  const struct {
    Mode mode;
    const char* name;
  } modes[] = {{Mode::Page1, "page:1"},       {Mode::Page1Counted, "page:1/counted"}, {Mode::Bare, "page:1/bare-sql"},
               {Mode::Far, "page:far"},       {Mode::FarReload, "page:far/reload"},  {Mode::Last, "page:last"}};
  const struct {
    List kind;
    const char* name;
  } kinds[] = {{List::Goods, "goods"}, {List::Partners, "partners"}, {List::Members, "members"}, {List::Cards, "cards"}};
  for (const auto& l : kinds)
    for (const bool filtered : {false, true})
      for (const auto& m : modes) {
        const std::string name = std::string("PagedList/") + engineName + '/' + l.name + (filtered ? "/filtered/" : "/all/") + m.name;
        const List kind = l.kind;
        const Mode mode = m.mode;
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { runList(st, engine, kind, filtered, mode); });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // The untimed steps between the timed ones (counts, the way back) are slow on the large
        // set: a fixed number of pages.
        if (mode != Mode::Bare) b->Iterations(10);
      }
});

}  // namespace
}  // namespace till::bench
