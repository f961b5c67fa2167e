/*
 * Works out what a return may take back of one audited sales ticket. ReadSoldTicket loads the
 * ticket's lines in XH order and matches each line of its other audited returns to a sold line
 * through soldLineOf. The matched quantities and amounts build up in backQuantity, backJE and
 * backHJ. ShareOut starts from those totals and shares out the goods lines first, then the
 * cash-off lines, then the ticket's reduction. ShareRefusal, ReductionRefusal and PointsRefusal
 * compare what the return booked with these shares and give the first refusal text, or an empty
 * one. ReadSoldTicket must exclude the same return id that is then shared out.
 */
#include "frontdesk/returns/ReturnReference.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/rules/Numbers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// Quantities are compared at 4 decimals, line amounts at the JD decimals of the settings, and
// ticket money through RoundMoney.
double quantity4(double v) { return RoundDecimals(4, QString(), v); }
double lineAmount(double v) { return RoundDecimals(app().settings.JD, QString(), v); }
double money(double v) { return RoundMoney(QString(), v); }

// The sold line a returned line comes from: the line it was copied from while it still holds
// that line's goods and serial; otherwise (a line copied before the line number was kept) the
// first line of its goods, serial and kind that has something left, else the first of them.
int soldLineOf(const std::vector<SoldLine>& sold, const ReferencedLine& r, const std::vector<double>& taken) {
  // The exact match comes first: the kept line number together with the same goods and serial.
  for (size_t i = 0; i < sold.size(); ++i)
    if (r.saleLine > 0 && sold[i].xh == r.saleLine && sold[i].goods == r.goods && sold[i].serial == r.serial)
      return int(i);
  // A referenced line is a cash-off line by the same test as a sold line, so it only ever matches
  // a cash-off line.
  const bool cashOff = r.gift && r.quantity == 0;
  int first = -1;
  for (size_t i = 0; i < sold.size(); ++i) {
    const SoldLine& s = sold[i];
    if (s.goods != r.goods || s.serial != r.serial || s.gift != r.gift || s.cashOff != cashOff) continue;
    if (first < 0) first = int(i);
    // A cash-off line has quantity 0 and is taken whenever it matches; a goods line needs units
    // left. With two lines of one goods of 2 units each and taken [2,0], index 1 is returned. When
    // nothing is left, the first match is returned and the caller sees the excess.
    if (s.cashOff || quantity4(s.quantity - taken[i]) > 0) return int(i);
  }
  return first;
}

// The part of `amount` that `part` of `whole` units carry, counted from the first unit: all of it
// once `part` reaches `whole`.
double cumulativeShare(double amount, double part, double whole) {
  // A line of no units gives no share.
  if (whole <= 0) return 0;
  // Example with amount 10 over 3 units at 2 decimals: parts 1, 2 and 3 give 3.33, 6.67 and 10.
  // The returns therefore take 3.33, 3.34 and 3.33, which adds up to exactly 10.
  if (quantity4(part - whole) >= 0) return amount;
  return lineAmount(amount * part / whole);
}

QString goodsName(const ReferencedLine& r) { return r.name.isEmpty() ? r.goods : r.name; }

// A serial line is refused for its serial alone; any other line shows its quantity and what is
// left, never shown below 0.
QString tooMuchText(const ReferencedLine& r, const QString& sale, double quantity, double left) {
  if (!r.serial.isEmpty())
    return u"商品["_s + goodsName(r) + u"]的串号卡号["_s + r.serial + u"]不是销售单["_s + sale + u"]可退的商品！"_s;
  return u"商品["_s + goodsName(r) + u"]的退货数量("_s + generalNumberText(quantity) + u")不能大于销售单["_s + sale +
         u"]可退的数量("_s + generalNumberText(std::max(0.0, left)) + u")！"_s;
}

QString changedText(const QString& sale) { return u"销售单["_s + sale + u"]的可退金额已经变化，请重新审核！"_s; }

}  // namespace

SoldTicket ReadSoldTicket(db::Database& db, const QString& saleId, const QString& returnId, bool lock) {
  SoldTicket s;
  s.id = saleId;
  // The header row is read for update before anything else is read, so a second return of the same
  // ticket waits here until the first commits.
  if (lock) db.query(u"select ID from XSD_ZB where ID=?"_s + db.dialect().forUpdate(), {saleId});
  const db::Rows head = db.query(u"select ZHJ,TJE,BCJF from XSD_ZB where ID=?"_s, {saleId});
  s.total = head.number(0, u"ZHJ"_s);
  s.reduction = head.number(0, u"TJE"_s);
  s.points = head.number(0, u"BCJF"_s);
  // The rows and the lines are built in the same XH order, which keeps rows row i equal to
  // lines[i].
  s.rows = db.query(u"select * from XSD_MX where ID=? order by XH"_s, {saleId});
  for (int r = 0; r < s.rows.size(); ++r) {
    SoldLine l;
    l.xh = int(s.rows.integer(r, u"XH"_s));
    l.goods = s.rows.text(r, u"SPBM"_s);
    l.name = s.rows.text(r, u"SPMC"_s);
    l.serial = s.rows.text(r, u"CHKH"_s);
    l.quantity = s.rows.number(r, u"SL"_s);
    l.gift = s.rows.text(r, u"ZP"_s) == u"T";
    l.cashOff = l.gift && l.quantity == 0;
    l.je = s.rows.number(r, u"JE"_s);
    l.hj = s.rows.number(r, u"HJ"_s);
    s.lines.push_back(l);
  }
  // Only audited returns (SH 'T') other than returnId count, taken in return and line order so the
  // fallback matching comes out the same each time.
  const db::Rows back = db.query(u"select M.XH_XSD,M.SPBM,M.CHKH,M.ZP,M.SL,M.JE,M.HJ from XTD_MX M,XTD_ZB Z where "
                                 u"Z.ID=M.ID and M.ID_XSD=? and Z.SH=? and Z.ID<>? order by M.ID,M.XH"_s,
                                 {saleId, u"T"_s, returnId});
  std::vector<double> taken(s.lines.size(), 0);
  for (int r = 0; r < back.size(); ++r) {
    ReferencedLine b;
    b.saleLine = int(back.integer(r, u"XH_XSD"_s));
    b.goods = back.text(r, u"SPBM"_s);
    b.serial = back.text(r, u"CHKH"_s);
    b.gift = back.text(r, u"ZP"_s) == u"T";
    b.quantity = back.number(r, u"SL"_s);
    // Every returned line's HJ counts toward the gross, even one that matches no sold line.
    s.returnedGross += back.number(r, u"HJ"_s);
    const int i = soldLineOf(s.lines, b, taken);
    if (i < 0) continue;
    SoldLine& l = s.lines[size_t(i)];
    l.backQuantity += b.quantity;
    l.backJE += back.number(r, u"JE"_s);
    l.backHJ += back.number(r, u"HJ"_s);
    // taken follows each sold line, so the next unmatched return line falls through to the next
    // line that still has units.
    taken[size_t(i)] = l.backQuantity;
  }
  s.returnedGross = money(s.returnedGross);
  // The points of its other audited returns: of a return that also took back other goods, the
  // part of its amount that came back against this ticket.
  const db::Rows points = db.query(
      u"select Z.ID,Z.BCJF,sum(case when M.ID_XSD=? then M.HJ else 0 end) as OWN,sum(M.HJ) as ALLHJ from XTD_ZB Z,"
      u"XTD_MX M where Z.ID=M.ID and Z.SH=? and Z.ID<>? and Z.BCJF>0 and Z.ID in (select ID from XTD_MX where "
      u"ID_XSD=?) group by Z.ID,Z.BCJF"_s,
      {saleId, u"T"_s, returnId, saleId});
  for (int r = 0; r < points.size(); ++r) {
    const double all = points.number(r, u"ALLHJ"_s), own = points.number(r, u"OWN"_s);
    const double bcjf = points.number(r, u"BCJF"_s);
    // Example: a return with BCJF 10, ALLHJ 200 and OWN 50 counts 10 × 50 / 200 = 2.5 points
    // against this ticket.
    s.returnedPoints += all > 0 && own < all ? bcjf * own / all : bcjf;
  }
  s.returnedPoints = RoundDecimals(4, QString(), s.returnedPoints);
  return s;
}

ReferencedBySale ReferencedLines(const db::RowSet& l) {
  ReferencedBySale out;
  for (int r = 0; r < l.rowCount(); ++r) {
    const QString sale = l.text(r, u"ID_XSD"_s);
    if (sale.isEmpty() || l.text(r, u"SPBM"_s).isEmpty()) continue;
    ReferencedLine x;
    x.row = r;
    x.saleId = sale;
    x.saleLine = int(l.integer(r, u"XH_XSD"_s));
    x.goods = l.text(r, u"SPBM"_s);
    x.name = l.text(r, u"SPMC"_s);
    x.serial = l.text(r, u"CHKH"_s);
    x.gift = l.text(r, u"ZP"_s) == u"T";
    x.quantity = l.number(r, u"SL"_s);
    x.je = l.number(r, u"JE"_s);
    x.hj = l.number(r, u"HJ"_s);
    out[sale].push_back(x);
  }
  return out;
}

ReturnShares ShareOut(const SoldTicket& sold, const std::vector<ReferencedLine>& lines) {
  ReturnShares out;
  const size_t n = sold.lines.size();
  std::vector<double> takenQ(n), takenJE(n), takenHJ(n);
  for (size_t i = 0; i < n; ++i) {
    takenQ[i] = sold.lines[i].backQuantity;
    takenJE[i] = sold.lines[i].backJE;
    takenHJ[i] = sold.lines[i].backHJ;
  }
  out.taken.assign(n, false);
  out.lines.resize(lines.size());
  // Only the first refusal is kept, but the loops go on, so every line still gets its share.
  const auto refuse = [&](const QString& text) {
    if (out.refusal.isEmpty()) out.refusal = text;
  };
  // The goods first: each line's share of the sold line it comes from.
  for (size_t k = 0; k < lines.size(); ++k) {
    const ReferencedLine& r = lines[k];
    const int i = soldLineOf(sold.lines, r, takenQ);
    out.lines[k].sold = i;
    // A line that matches nothing is refused unless both its quantity and HJ are 0, with 0 shown
    // as left.
    if (i < 0) {
      if (r.quantity != 0 || r.hj != 0) refuse(tooMuchText(r, sold.id, r.quantity, 0));
      continue;
    }
    const SoldLine& s = sold.lines[size_t(i)];
    // Cash-off lines are shared in the second pass; they are not marked taken here.
    if (s.cashOff) continue;
    out.taken[size_t(i)] = true;
    if (r.quantity == 0) continue;
    double after = quantity4(takenQ[size_t(i)] + r.quantity);
    // Example: sold 5, earlier returns 2 and this return 4 gives after 6. The text shows 4 against
    // 3 left, and after is capped at 5 so the amounts are still worked out.
    if (quantity4(after - s.quantity) > 0) {
      refuse(tooMuchText(r, sold.id, quantity4(after - s.backQuantity), s.quantity - s.backQuantity));
      after = s.quantity;
    }
    ReturnShares::Line& x = out.lines[k];
    // This return's part is the cumulative share less what the earlier returns and earlier lines
    // of this return took, and never below 0.
    x.je = std::max(0.0, lineAmount(cumulativeShare(s.je, after, s.quantity) - takenJE[size_t(i)]));
    x.hj = std::max(0.0, lineAmount(cumulativeShare(s.hj, after, s.quantity) - takenHJ[size_t(i)]));
    x.se = money(x.hj - x.je);
    // A second copied line from the same sold line continues from these totals.
    takenQ[size_t(i)] = after;
    takenJE[size_t(i)] += x.je;
    takenHJ[size_t(i)] += x.hj;
  }
  // Then each cash-off line: its share of the units of its goods that come back, once.
  const auto goodsUnits = [&](const QString& goods, double& whole, double& before, double& now) {
    whole = before = now = 0;
    for (size_t j = 0; j < n; ++j) {
      const SoldLine& s = sold.lines[j];
      if (s.goods != goods || s.gift) continue;
      whole += s.quantity;
      before += s.backQuantity;
      now += takenQ[j];
    }
  };
  const auto cashOffShare = [&](size_t i, double& je, double& hj) {
    const SoldLine& c = sold.lines[i];
    double whole = 0, before = 0, now = 0;
    goodsUnits(c.goods, whole, before, now);
    je = hj = 0;
    // When this return brings none of the goods back, the cash-off line gets nothing.
    if (quantity4(now - before) <= 0) return false;  // none of its goods come back now
    // Cash-off amounts are negative, so the share is capped at 0. Example: HJ -6 over 3 units,
    // with 1 returned before (-2) and 2 in all now: -4 less -2 gives -2.
    je = std::min(0.0, lineAmount(cumulativeShare(c.je, now, whole) - takenJE[i]));
    hj = std::min(0.0, lineAmount(cumulativeShare(c.hj, now, whole) - takenHJ[i]));
    return true;
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const int i = out.lines[k].sold;
    // Each cash-off line is shared once; a second copy of it keeps zero amounts.
    if (i < 0 || !sold.lines[size_t(i)].cashOff || out.taken[size_t(i)]) continue;
    out.taken[size_t(i)] = true;
    ReturnShares::Line& x = out.lines[k];
    if (!cashOffShare(size_t(i), x.je, x.hj)) continue;
    x.se = money(x.hj - x.je);
    takenJE[size_t(i)] += x.je;
    takenHJ[size_t(i)] += x.hj;
  }
  for (size_t i = 0; i < n; ++i) {
    double je = 0, hj = 0;
    // A cash-off line left out while its goods come back with a non-zero share is refused.
    if (sold.lines[i].cashOff && !out.taken[i] && cashOffShare(i, je, hj) && hj != 0)
      refuse(u"商品["_s + sold.lines[i].name + u"]的促销减现必须随商品一起从销售单["_s + sold.id + u"]退回！"_s);
    out.left.push_back(quantity4(sold.lines[i].quantity - takenQ[i]));
  }
  // The ticket's reduction: the lines' share of what was taken off the whole ticket.
  double gross = 0;
  for (const ReturnShares::Line& x : out.lines) gross += x.hj;
  gross = money(gross);
  // With a ticket total of 0 or less the reduction share stays 0.
  if (sold.total > 0) {
    // Example: ZHJ 100, TJE 10, T 90, G0 40 and G 30 give R(70) 63 less R(40) 36, a refund of 27,
    // so the share is 3. The result is clamped to between 0 and the gross.
    const double took = money(sold.total - sold.reduction);
    const auto refunded = [&](double x) { return x >= sold.total ? took : money(took * x / sold.total); };
    const double before = sold.returnedGross;
    const double share = money(gross - (refunded(money(before + gross)) - refunded(before)));
    out.reduction = std::clamp(share, 0.0, std::max(gross, 0.0));
  }
  return out;
}

QString ShareRefusal(const SoldTicket& sold, const std::vector<ReferencedLine>& lines, double& reduction) {
  const ReturnShares shares = ShareOut(sold, lines);
  if (!shares.refusal.isEmpty()) return shares.refusal;
  // Only a booked HJ above its share by more than half a cent is refused; a lower one passes here.
  for (size_t k = 0; k < lines.size(); ++k)
    if (RoundDecimals(6, QString(), lines[k].hj - shares.lines[k].hj) > 0.005) return changedText(sold.id);
  // The caller adds up the reduction over every ticket of the return.
  reduction += shares.reduction;
  return {};
}

QString ReductionRefusal(const ReferencedBySale& lines, double booked, double needed) {
  // The text names the first ticket in number order, because the map keeps its keys sorted.
  if (lines.empty() || RoundDecimals(6, QString(), needed - booked) <= 0.005) return {};
  return changedText(lines.begin()->first);
}

double PointsLeft(const SoldTicket& sold) {
  // Never below 0, even when earlier returns took back more than the ticket earned.
  return std::max(0.0, RoundDecimals(4, QString(), sold.points - sold.returnedPoints));
}

QString PointsRefusal(const ReferencedBySale& lines, double booked, double atMost) {
  // Any excess that survives rounding to 4 decimals is refused.
  if (lines.empty() || RoundDecimals(4, QString(), booked - atMost) <= 0) return {};
  return changedText(lines.begin()->first);
}

}  // namespace till::frontdesk
