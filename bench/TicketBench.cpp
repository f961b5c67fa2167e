// The cashier's steps on the sales ticket, timed through the ticket's own logic on a generated
// account set, each beside the bare statements of its lookup: a line by typed goods code, by
// barcode, by code with fast search ("检索加速"), by serial and by initials; the customer by typed
// code, by typed mobile number and by member card; finalizing a ticket of 1 and of 20 lines.
// Each case cycles through kProbes keys of the set and checks first (not timed) that every probe
// finds what the case is about. The lines a lookup adds are deleted again between iterations (not
// timed); the finalize cases sell accessories whose stock they put back afterwards and delete
// the tickets they wrote, so the set stays as generated.

#include "bench/BenchMain.h"
#include "bench/HeadOffice.h"
#include "bench/Session.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/returns/ReturnTicket.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesLookups.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/sales/SalesTicket.h"
#include "members/cards/MemberCardEntry.h"
#include "members/documents/TopUp.h"

#include <cstdio>
#include <memory>

namespace till::bench {
namespace {

using frontdesk::SalesTicket;

constexpr int kProbes = 256;

// The cashier at the form: the first row of every list, cash paid exactly.
class BenchUi : public frontdesk::SalesTicketUi {
 public:
  bool choosePartnerRow(db::RowSet& partners) override {
    partners.setCurrentRow(0);
    return true;
  }
  bool chooseGoodsRow(const db::Rows&, const QString&, int& row) override {
    row = 0;
    return true;
  }
  bool runPayment(frontdesk::SalesPayment& p) override {
    p.lines().setText(p.lines().find(QStringLiteral("BM"), QStringLiteral("01")), QStringLiteral("SK"),
                      QString::number(p.AmountDue, 'f', 2));
    return p.Confirm();
  }
};

int spread(int i, int n) { return int(qint64(i) * 104729 % n); }
int handsets(const Sizes& s) { return std::max(1, s.goods / 10); }
bool activeGoods(int g) { return g % 50 != 49; }  // the generator's inactive goods

// Goods probe i: any active goods (all of them have stock in the cashier's shop).
int goodsProbe(const Sizes& s, int i) {
  int g = spread(i, s.goods);
  while (!activeGoods(g)) g = (g + 1) % s.goods;
  return g;
}
// An accessory: goods of the three top categories after the handsets' (cables, chargers,
// cases), which take a colour and no serial.
int accessoryProbe(const Sizes& s, int i) {
  const int n = 3 * handsets(s);
  int g = handsets(s) + spread(i, n);
  while (!activeGoods(g)) g = handsets(s) + (g + 1 - handsets(s)) % n;
  return g;
}
// A handset's stock row in the cashier's shop (rows 0 .. goods-1 are the first shop's).
int serialRowProbe(const Sizes& s, int i) {
  int r = spread(i, handsets(s));
  while (!activeGoods(r)) r = (r + 1) % handsets(s);
  return r;
}
// An ordinary customer (kind 4: no overdue receivables looked up), and a member.
int customerProbe(const Sizes& s, int i) {
  int p = spread(i, s.partners);
  while (partnerKind(p) != 4) p = (p + 1) % s.partners;
  return p;
}
int memberProbe(const Sizes& s, int i) {
  int p = spread(i, s.partners);
  while (partnerKind(p) != 3) p = (p + 1) % s.partners;
  return p;
}

// A sales ticket as the cashier's form holds it, on the session's connection.
struct Till {
  BenchUi ui;
  std::unique_ptr<SalesTicket> ticket;
  explicit Till(db::Database& db) {
    ticket = std::make_unique<SalesTicket>(&ui, nullptr, db);
    ticket->Create();
    ticket->VoiceOn = false;
  }
  SalesTicket& t() { return *ticket; }
  // Empties the ticket's lines (between iterations; not timed).
  void clearLines() {
    while (t().lines().rowCount() > 0) t().lines().deleteRow(t().lines().rowCount() - 1);
    t().entry().AppendLine();
  }
  QString lineGoods() { return t().lines().text(t().lines().currentRow(), QStringLiteral("SPBM")); }
};

void fail(benchmark::State& st, const QString& why) {
  const QString shown = sessionMessages().lastText();
  st.SkipWithError((shown.isEmpty() ? why : why + QStringLiteral(" (") + shown + u')').toStdString().c_str());
}

// ---------------------------------------------------------------- the line lookups

enum class Entry { Code, Barcode, FastCode, Serial, Initials };

struct LineCase {
  const char* name;
  Entry entry;
};

// What the cashier types for probe i, and the goods it must find.
QString entryText(const Sizes& s, Entry e, int i, QString* goods) {
  switch (e) {
    case Entry::Code:
    case Entry::FastCode:
      *goods = goodsCode(s, goodsProbe(s, i));
      return *goods;
    case Entry::Barcode:
      *goods = goodsCode(s, goodsProbe(s, i));
      return goodsBarcode(goodsProbe(s, i));
    case Entry::Serial: {
      const int r = serialRowProbe(s, i);
      *goods = goodsCode(s, stockGoods(s, r));
      return stockSerial(r);
    }
    case Entry::Initials:
      goods->clear();  // the first of the goods whose initials hold the text
      return QStringLiteral("XCA12");
  }
  return {};
}

// The statements the lookup of the step runs, bare: the goods row with the shop's stock and the
// goods' stock rows, or the serial's stock row and its goods.
void bareLookup(db::Database& db, Entry e, const QString& text, const QString& goods) {
  const QString dept = QString::fromLatin1(kCashierDept);
  if (e == Entry::Serial) {
    const db::Rows stock =
        db.query(QStringLiteral("select * from KC_KCDTB where CHKH=? and KCSL>0 and BMBM=? order by SPBM,YSBM"), {text, dept});
    benchmark::DoNotOptimize(db.query(QStringLiteral("select * from BM_SP where BM=?"), {stock.text(0, QStringLiteral("SPBM"))}));
    return;
  }
  const db::Rows found = frontdesk::LookupGoods(db, dept, text, 3, e == Entry::FastCode, false);
  benchmark::DoNotOptimize(
      db.query(QStringLiteral("select * from KC_KCDTB where BMBM=?\nand SPBM=?"), {dept, found.text(0, QStringLiteral("BM"))}));
  (void)goods;
}

void runLine(benchmark::State& st, Engine engine, bool link, Entry e, bool bare) {
  try {
    db::Database& db = openSession(engine, link);
    const Sizes s = Sizes::fromEnvironment();
    Till till(db);
    till.t().FastSearch = e == Entry::FastCode;
    std::vector<std::pair<QString, QString>> probes;  // text, goods
    const int n = e == Entry::Initials ? 1 : kProbes;
    for (int i = 0; i < n; ++i) {
      QString goods;
      const QString text = entryText(s, e, i, &goods);
      till.t().entry().EntryBoxEnter(text);
      if (till.lineGoods().isEmpty() || (!goods.isEmpty() && till.lineGoods() != goods))
        return fail(st, QStringLiteral("%1 found %2, not %3").arg(text, till.lineGoods(), goods));
      probes.emplace_back(text, till.lineGoods());
      till.clearLines();
    }
    size_t i = 0;
    for (auto _ : st) {
      const auto& [text, goods] = probes[i++ % probes.size()];
      if (bare) {
        bareLookup(db, e, text, goods);
      } else {
        till.t().entry().EntryBoxEnter(text);
        st.PauseTiming();
        till.clearLines();
        st.ResumeTiming();
      }
    }
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

// ---------------------------------------------------------------- the customer lookups

enum class Customer { Code, Mobile, Card };

void runCustomer(benchmark::State& st, Engine engine, bool link, Customer c, bool bare) {
  try {
    db::Database& db = openSession(engine, link);
    const Sizes s = Sizes::fromEnvironment();
    Till till(db);
    // Texts that find their one partner: on a large set a code may also be a part of another
    // partner's telephone number, and the ticket then offers a list.
    std::vector<std::pair<QString, QString>> probes;  // text, partner code
    for (int i = 0; int(probes.size()) < kProbes && i < 4 * kProbes; ++i) {
      const int p = c == Customer::Card ? memberProbe(s, i) : customerProbe(s, i);
      const QString text = c == Customer::Code ? partnerCode(p) : c == Customer::Mobile ? partnerMobile(p) : memberCard(p);
      if (c != Customer::Card) {
        const db::SqlCondition lookup = frontdesk::CustomerLookup(db, text, true);
        if (db.query(lookup.sql, lookup.args).size() != 1) continue;
      }
      probes.emplace_back(text, partnerCode(p));
    }
    const auto step = [&](const QString& text) {
      if (c == Customer::Card) {
        members::CardEntry card;
        card.cardEdited(text);
        card.leaveCard();
        till.t().SetCustomerText(card.resultCode(), false);
      } else {
        till.t().SetCustomerText(text, true);
      }
    };
    const auto bareStep = [&](const QString& text) {
      if (c == Customer::Card) {
        const db::Rows card = db.query(QStringLiteral("select * from HY_CARD where CARD=?"), {text});
        const QVariant code = card.value(0, QStringLiteral("KHBM"));
        benchmark::DoNotOptimize(db.query(QStringLiteral("select * from BM_WLDW where BM=?"), {code}));
        benchmark::DoNotOptimize(db.query(QStringLiteral("select * from BM_WLDW where (BM=?\n) and QY_FLAG=?"), {code, QStringLiteral("T")}));
        return;
      }
      const db::SqlCondition lookup = frontdesk::CustomerLookup(db, text, true);
      benchmark::DoNotOptimize(db.query(lookup.sql, lookup.args));
    };
    for (const auto& [text, code] : probes) {
      step(text);
      if (till.t().headerText(QStringLiteral("DWBM")) != code)
        return fail(st, QStringLiteral("%1 gave the customer [%2], not %3").arg(text, till.t().headerText(QStringLiteral("DWBM")), code));
    }
    size_t i = 0;
    for (auto _ : st) {
      const QString& text = probes[i++ % probes.size()].first;
      if (bare)
        bareStep(text);
      else
        step(text);
    }
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

// ---------------------------------------------------------------- finalizing

void runFinalize(benchmark::State& st, Engine engine, bool link, int lines) {
  try {
    db::Database& db = openSession(engine, link);
    const Sizes s = Sizes::fromEnvironment();
    Till till(db);
    const QString dept = QString::fromLatin1(kCashierDept);
    QStringList sold;  // goods codes, kProbes × lines of them at most
    int next = 0;
    QStringList tickets;
    const auto fill = [&] {
      for (int k = 0; k < lines; ++k) {
        const QString code = goodsCode(s, accessoryProbe(s, next++ % (kProbes * 4)));
        if (!sold.contains(code)) sold << code;
        till.t().entry().EntryBoxEnter(code);
      }
    };
    const auto finalize = [&] {
      tickets << till.t().TicketId;
      if (!till.t().saving().Finalize(false)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("the ticket was not finalized"));
    };
    // Stock of the goods this case sells, put back afterwards.
    std::vector<std::pair<QString, double>> stockBefore;
    for (int i = 0; i < kProbes * 4; ++i) {
      const QString code = goodsCode(s, accessoryProbe(s, i));
      stockBefore.emplace_back(code, db::toNumber(db.scalar(
                                         QStringLiteral("select KCSL from KC_KCDTB where BMBM=? and SPBM=? and YSBM='' and CHKH=''"),
                                         {dept, code})));
    }
    // A line needs a colour before the ticket is saved: the one stock row of each goods gets one
    // (and stock enough for every iteration).
    for (const auto& [code, qty] : stockBefore)
      db.exec(QStringLiteral("update KC_KCDTB set KCSL=1000,YSBM='001',YSMC='黑色' where BMBM=? and SPBM=? and YSBM='' and CHKH=''"),
              {dept, code});
    // Every finalize draws a number of the day's sequence, which ends at 9999: the sequence is
    // put back with the tickets, so later runs of the same day still draw numbers.
    const QVariantList sequenceKey{app().login.StaffCode, till.t().kind().numberKind, TodayStr()};
    const db::Rows sequenceBefore =
        db.query(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"), sequenceKey);
    // Put the set back as it was generated, also after a failure.
    struct Restore {
      std::function<void()> f;
      ~Restore() {
        try {
          f();
        } catch (const db::DbError& e) {
          std::fprintf(stderr, "the set was not put back: %s\n", qPrintable(e.text()));
        }
      }
    } restore{[&] {
      db::Database::Transaction tx(db);
      for (const QString& id : tickets)
        for (const char* t : {"XSD_ZB", "XSD_MX", "XSD_JS"})
          db.exec(QStringLiteral("delete from %1 where ID=?").arg(QLatin1String(t)), {id});
      for (const auto& [code, qty] : stockBefore)
        db.exec(QStringLiteral("update KC_KCDTB set KCSL=?,KCJE=?*CBJJ,YSBM='',YSMC=null where BMBM=? and SPBM=? and YSBM='001' and CHKH=''"),
                {qty, qty, dept, code});
      if (!sequenceBefore.empty())
        db.exec(QStringLiteral("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?"),
                QVariantList{sequenceBefore.value(0, 0)} + sequenceKey);
      else
        db.exec(QStringLiteral("delete from GG_LSH where YGBM=? and DJLX=? and RQ=?"), sequenceKey);
      tx.commit();
    }};
    fill();
    finalize();
    for (auto _ : st) {
      st.PauseTiming();
      fill();
      st.ResumeTiming();
      finalize();
    }
    st.counters["lines"] = lines;
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

// ---------------------------------------------------------------- approvals

// The set as generated again after a case that approved documents: the documents deleted, the
// stock rows and members' columns given back their values, the day's number sequence of the kind
// put back.
struct PutBack {
  db::Database& db;
  QString kind;
  QStringList documents;
  QStringList tables;
  std::vector<std::pair<QString, QVariantList>> restores;  // statement, values
  db::Rows sequence;
  PutBack(db::Database& d, const QString& k, QStringList t) : db(d), kind(k), tables(std::move(t)) {
    sequence = db.query(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"), key());
  }
  QVariantList key() const { return {app().login.StaffCode, kind, TodayStr()}; }
  ~PutBack() {
    try {
      db::Database::Transaction tx(db);
      for (const QString& id : documents)
        for (const QString& t : tables) db.exec(QStringLiteral("delete from %1 where ID=?").arg(t), {id});
      for (const auto& [sql, args] : restores) db.exec(sql, args);
      if (!sequence.empty())
        db.exec(QStringLiteral("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?"), QVariantList{sequence.value(0, 0)} + key());
      else
        db.exec(QStringLiteral("delete from GG_LSH where YGBM=? and DJLX=? and RQ=?"), key());
      tx.commit();
    } catch (const db::DbError& e) {
      std::fprintf(stderr, "the set was not put back: %s\n", qPrintable(e.text()));
    }
  }
};

// The return's settlement paid out exactly.
class BenchReturnDialogs : public frontdesk::ReturnDialogs {
 public:
  bool settle(frontdesk::ReturnSettlement& s) override {
    s.lines().setText(s.lines().find(QStringLiteral("BM"), QStringLiteral("01")), QStringLiteral("JSJE"),
                      QString::number(ret->ticket().headerNumber(QStringLiteral("YJS")), 'f', 2));
    return s.Confirm();
  }
  frontdesk::ReturnTicket* ret = nullptr;
};

// A return of one accessory (no reference), approved: its settlement, save and booking.
void runReturnApproval(benchmark::State& st, Engine engine, bool link) {
  try {
    db::Database& db = openSession(engine, link);
    const Sizes s = Sizes::fromEnvironment();
    const QString dept = QString::fromLatin1(kCashierDept);
    BenchUi ui;
    BenchReturnDialogs dialogs;
    PutBack back(db, QStringLiteral("XTD"), {QStringLiteral("XTD_ZB"), QStringLiteral("XTD_MX"), QStringLiteral("XTD_JS")});
    for (int i = 0; i < kProbes; ++i) {
      const QString code = goodsCode(s, accessoryProbe(s, i));
      const db::Rows row = db.query(QStringLiteral("select KCSL,KCJE,YSBM,YSMC from KC_KCDTB where BMBM=? and SPBM=? and CHKH=''"), {dept, code});
      if (row.size() != 1) continue;
      back.restores.emplace_back(QStringLiteral("update KC_KCDTB set KCSL=?,KCJE=?,YSBM=?,YSMC=? where BMBM=? and SPBM=? and CHKH=''"),
                                 QVariantList{row.value(0, 0), row.value(0, 1), row.value(0, 2), row.value(0, 3), dept, code});
    }
    // A colour on every returned goods' stock row (a line needs one before the return is saved).
    for (const auto& r : back.restores)
      db.exec(QStringLiteral("update KC_KCDTB set YSBM='001',YSMC='黑色' where BMBM=? and SPBM=? and CHKH=''"), {dept, r.second.at(5)});
    int next = 0;
    const auto approve = [&](bool timed) {
      if (timed) st.PauseTiming();
      frontdesk::ReturnTicket r(&ui, &dialogs, nullptr, db);
      r.Create();
      r.ticket().VoiceOn = false;
      dialogs.ret = &r;
      r.ticket().SetCustomerText(partnerCode(kWalkInPartner), false);
      r.EntryBoxEnter(back.restores.at(size_t(next++) % back.restores.size()).second.at(5).toString());
      back.documents << r.ticket().TicketId;
      if (timed) st.ResumeTiming();
      if (!r.Approve()) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("the return was not approved"));
    };
    approve(false);
    for (auto _ : st) approve(true);
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

// A member's top-up of 100, saved, then approved: the card balance booked.
void runTopUpApproval(benchmark::State& st, Engine engine, bool link) {
  try {
    db::Database& db = openSession(engine, link);
    const Sizes s = Sizes::fromEnvironment();
    PutBack back(db, QStringLiteral("CZD"), {QStringLiteral("CZD_ZB"), QStringLiteral("CZD_JS")});
    std::vector<QString> members;
    for (int i = 0; int(members.size()) < 16; ++i) members.push_back(partnerCode(memberProbe(s, i * 7)));
    for (const QString& m : members) {
      const db::Rows row = db.query(QStringLiteral("select CARD_YE from BM_WLDW where BM=?"), {m});
      back.restores.emplace_back(QStringLiteral("update BM_WLDW set CARD_YE=? where BM=?"), QVariantList{row.value(0, 0), m});
    }
    members::TopUpDocument doc;
    doc.openLists();
    int next = 0;
    const auto approve = [&](bool timed) {
      if (timed) st.PauseTiming();
      if (!doc.newDocument() || !doc.setAmountText(QStringLiteral("100")) ||
          !doc.setMemberCode(members.at(size_t(next++) % members.size())) || !doc.Save(true))
        throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("the top-up was not saved"));
      back.documents << doc.number();
      if (timed) st.ResumeTiming();
      if (!doc.SH(1)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("the top-up was not approved"));
    };
    approve(false);
    for (auto _ : st) approve(true);
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

// One round trip, to price the link's round trips with.
void runSelectOne(benchmark::State& st, Engine engine, bool link) {
  try {
    db::Database& db = openSession(engine, link);
    for (auto _ : st) benchmark::DoNotOptimize(db.scalar(QStringLiteral("select 1")));
  } catch (const db::DbError& ex) {
    fail(st, ex.text());
  }
}

Cases ticket([](Engine engine, const std::string& engineName) {
  const std::string head = "Ticket/" + engineName + "/";
  // Each case, and on a server with a link (TILL_BENCH_LINK_MS) its twin "…/link" through it.
  const auto reg = [&](const std::string& name, std::function<void(benchmark::State&, bool link)> f) {
    for (const bool link : {false, true}) {
      if (link && (engine != Engine::PostgreSQL || linkDelayMs() <= 0)) continue;
      benchmark::RegisterBenchmark((head + name + (link ? "/link" : "")).c_str(), [f, link](benchmark::State& st) { f(st, link); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  };
  reg("select-1", [=](benchmark::State& st, bool link) { runSelectOne(st, engine, link); });
  const LineCase lineCases[] = {{"line-by-code", Entry::Code},
                                {"line-by-barcode", Entry::Barcode},
                                {"line-by-code-fast-search", Entry::FastCode},
                                {"line-by-serial", Entry::Serial},
                                {"line-by-initials", Entry::Initials}};
  for (const LineCase& c : lineCases)
    for (const bool bare : {false, true}) {
      const Entry e = c.entry;
      reg(std::string(c.name) + (bare ? "/bare-sql" : ""),
          [=](benchmark::State& st, bool link) { runLine(st, engine, link, e, bare); });
    }
  const struct {
    const char* name;
    Customer c;
  } customerCases[] = {{"customer-by-code", Customer::Code}, {"customer-by-mobile", Customer::Mobile}, {"customer-by-card", Customer::Card}};
  for (const auto& c : customerCases)
    for (const bool bare : {false, true}) {
      const Customer kind = c.c;
      reg(std::string(c.name) + (bare ? "/bare-sql" : ""),
          [=](benchmark::State& st, bool link) { runCustomer(st, engine, link, kind, bare); });
    }
  for (const int lines : {1, 20})
    reg("finalize-" + std::to_string(lines) + "-lines",
        [=](benchmark::State& st, bool link) { runFinalize(st, engine, link, lines); });
  reg("return-approval", [=](benchmark::State& st, bool link) { runReturnApproval(st, engine, link); });
  reg("top-up-approval", [=](benchmark::State& st, bool link) { runTopUpApproval(st, engine, link); });
  // The same steps right after the head office's goods came down with every name changed (each
  // goods row written again), untimed, to be compared with the cases above; the names are set
  // back afterwards. They need the bench server, where the head office lives.
  if (qEnvironmentVariable("TILL_BENCH_PGHOST").isEmpty()) return;
  const auto afterDownload = [](benchmark::State& st, Engine e, const std::function<void()>& step) {
    try {
      openSession(e);
      setHeadOfficeNames(HeadOfficeNames::Changed);
      downloadGoods();
      step();
      setHeadOfficeNames(HeadOfficeNames::AsGenerated);
      downloadGoods();
    } catch (const db::DbError& ex) {
      fail(st, ex.text());
    }
  };
  reg("line-by-code/after-goods-download", [=](benchmark::State& st, bool) {
    afterDownload(st, engine, [&] { runLine(st, engine, false, Entry::Code, false); });
  });
  reg("finalize-20-lines/after-goods-download", [=](benchmark::State& st, bool) {
    afterDownload(st, engine, [&] { runFinalize(st, engine, false, 20); });
  });
});

}  // namespace
}  // namespace till::bench
