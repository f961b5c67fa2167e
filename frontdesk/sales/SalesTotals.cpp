#include "frontdesk/sales/SalesTotals.h"

#include "core/AppState.h"
#include "core/SmallServices.h"
#include "core/rules/LineCalc.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/checkout/CustomerDisplay.h"
#include "frontdesk/sales/SalesLineEntry.h"
#include "frontdesk/sales/SalesTicket.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// Products of stored decimals carry binary noise; a whole number of points or multiples is taken
// after clearing it.
double wholePart(double v) { return std::trunc(RoundDecimals(6, QString(), v)); }

bool isGift(const db::RowSet& l, int r) { return l.text(r, u"ZP"_s) == u"T"; }

}  // namespace

double EarnedPoints(double base, double rulePoints, bool doublePoints) {
  const Settings& s = app().settings;
  const double rate = s.JF == 0 ? 1 : s.JF;
  const double byRate = RoundDecimals(s.PointsDecimals, QString(), base / rate);
  const double earned = RoundDecimals(4, QString(), byRate + rulePoints);
  return doublePoints ? earned * 2 : earned;
}

LinePoints PointsOfLine(const db::RowSet& l, int r, const QString& label) {
  if (l.text(r, u"SPBM"_s).isEmpty() || l.text(r, u"JF"_s) != u"T") return {};
  const double amount = l.number(r, BasisAmountColumn());
  const QString rule = l.text(r, u"JFGZ"_s);
  if (!rule.contains(u'-')) return {amount, 0};
  const double v = parsePlainDecimal(QStringView(rule).mid(2, 10)).value_or(0);
  if (v <= 0) return {};
  const int decimals = app().settings.PointsDecimals;
  switch (rule.at(0).unicode()) {
    case u'1': return {0, RoundDecimals(decimals, QString(), amount / v)};
    case u'2': return {0, RoundDecimals(decimals, label, v * l.number(r, u"SL"_s))};
    case u'3': return {0, RoundDecimals(decimals, label, v * amount / 100)};
    case u'4': return {0, RoundDecimals(decimals, label, v * l.number(r, u"XSML"_s) / 100)};
    default: return {};
  }
}

// ---------------------------------------------------------------- A: totals

void SalesTotals::RecalcTotals(bool withPromotions) {
  db::RowSet& l = t_.lines();
  pointsBase_ = rulePoints_ = nonDiscount_ = 0;
  if (!t_.isOpen() || !l.active()) return;
  if (withPromotions && t_.kind().sale) {
    ApplyGiftPromotion(l.currentRow());
    ApplyTieredPromotion();
  }
  if (BeforeTotals) BeforeTotals();
  const Settings& s = app().settings;
  // What the line comes to on the shop's price basis (with tax when its prices are kept with
  // tax): the benefit compares the retail price with it, and the points and the vouchers' spend
  // are counted on it, as the amounts the customer is told.
  const QString paid = BasisAmountColumn();
  double sSL = 0, sJE = 0, sSE = 0, sHJ = 0, sZKJE = 0, sXSCB = 0, sXSML = 0, benefit = 0;
  for (int r = 0; r < l.rowCount(); ++r) {
    if (l.text(r, u"SPBM"_s).isEmpty()) continue;
    const double sl = l.number(r, u"SL"_s);
    const double je = l.number(r, u"JE"_s);
    const double amount = l.number(r, paid);
    const double xscb = RoundMoney(u"销售成本"_s, l.number(r, u"CBJJ"_s) * sl);
    l.setValue(r, u"XSCB"_s, xscb);
    const double xsml = RoundMoney(u"销售毛利"_s, je - xscb);
    l.setValue(r, u"XSML"_s, xsml);
    const double zkje = RoundMoney(RoundMoney(l.number(r, u"YJ"_s) * sl) - je);
    const bool noDiscount = isGift(l, r) || l.number(r, u"ZK"_s) == 100 || zkje <= 0;
    l.setValue(r, u"ZKJE"_s, noDiscount ? QVariant() : QVariant(zkje));
    if (l.text(r, u"DZ"_s) != u"T") nonDiscount_ += amount;
    sSL += sl;
    sJE += je;
    sSE += l.number(r, u"SE"_s);
    sHJ += l.number(r, u"HJ"_s);
    sXSCB += xscb;
    sXSML += xsml;
    sZKJE += noDiscount ? 0 : zkje;
    if (t_.kind().sale) benefit += RoundMoney(l.number(r, u"DJ_LSJ"_s) * sl) - amount;
    const LinePoints points = PointsOfLine(l, r, u"积分合计"_s);
    pointsBase_ += points.base;
    rulePoints_ += points.rule;
  }
  nonDiscount_ = RoundMoney(nonDiscount_);
  t_.setHeaderValue(u"ZSL"_s, RoundMoney(u"总数量"_s, sSL));
  t_.setHeaderValue(u"ZJE"_s, RoundMoney(u"总金额"_s, sJE));
  t_.setHeaderValue(u"ZSE"_s, RoundMoney(u"总税额"_s, sSE));
  t_.setHeaderValue(u"ZHJ"_s, RoundMoney(u"总合计"_s, sHJ));
  t_.setHeaderValue(u"ZZK"_s, RoundMoney(u"总折扣"_s, sZKJE));
  t_.setHeaderValue(u"ZCB"_s, RoundMoney(u"总成本"_s, sXSCB));
  t_.setHeaderValue(u"ZML"_s, RoundMoney(u"总毛利"_s, sXSML));
  if (t_.kind().sale) t_.setHeaderValue(u"YHE"_s, RoundMoney(u"优惠额"_s, benefit));
  keepReductionWithinTheTotal();

  const auto text = [](int decimals, double v) { return FormatAmount(12, decimals, false, v); };
  footer_.SL = text(s.QuantityDecimals, sSL);
  footer_.JE = text(2, sJE);
  footer_.SE = text(2, sSE);
  footer_.HJ = text(2, sHJ);
  footer_.ZKJE = text(2, sZKJE);
  footer_.XSCB = text(2, sXSCB);
  footer_.XSML = text(2, sXSML);
}

// ---------------------------------------------------------------- B: amount due

void SalesTotals::DueChanged() {
  if (!t_.isOpen() || t_.isAudited()) return;
  const double due = RoundMoney(t_.headerNumber(u"ZHJ"_s) - t_.headerNumber(u"TJE"_s));
  db::RowSet& h = t_.header();
  h.setValue(0, u"YJS"_s, due);
  // The return's settlement dialog sets its sums again from the settlement lines.
  if (!t_.kind().sale) return;
  h.setValue(0, u"XJS"_s, 0);
  h.setValue(0, u"EJS"_s, 0);
  h.setValue(0, u"WJS"_s, due);
  t_.ShowOnCustomerDisplay(kDisplayTotal, due);
}

// ---------------------------------------------------------------- C, D: gift and cash-off promotion

void SalesTotals::ApplyGiftPromotion(int row) {
  db::RowSet& l = t_.lines();
  if (row < 0 || row >= l.rowCount()) return;
  const QString code = l.text(row, u"ZPCX"_s);
  if (code.isEmpty() || isGift(l, row)) return;
  const db::Rows& p = t_.promotions();
  int pr = -1;
  for (int i = 0; i < p.size() && pr < 0; ++i)
    if (p.text(i, u"BM"_s) == code && p.text(i, u"LX"_s) == u"0" &&
        p.number(i, u"MZSL"_s) + p.number(i, u"MZJE"_s) != 0)
      pr = i;
  if (pr < 0) return;

  // The amount threshold is a price list's figure, read on the shop's price basis.
  const QString goods = l.text(row, u"SPBM"_s);
  const QString paid = BasisAmountColumn();
  double q = 0, a = 0;
  for (int r = 0; r < l.rowCount(); ++r)
    if (l.text(r, u"SPBM"_s) == goods && !isGift(l, r)) {
      q += l.number(r, u"SL"_s);
      a += l.number(r, paid);
    }
  const double mzsl = p.number(pr, u"MZSL"_s), mzje = p.number(pr, u"MZJE"_s);
  const bool byQuantity = mzsl > 0 && q >= mzsl;
  const bool byAmount = mzje > 0 && a >= mzje;
  if (!byQuantity && !byAmount) {
    RemoveGiftLines(row);
    return;
  }
  const double m = byQuantity ? wholePart(q / mzsl) : wholePart(a / mzje);
  const Settings& s = app().settings;
  GuardOff off(t_.RecalcOn);
  const double cashOff = p.number(pr, u"ZSJE"_s);
  if (cashOff > 0) {
    int g = -1;
    for (int r = 0; r < l.rowCount() && g < 0; ++r)
      if (l.text(r, u"SPBM"_s) == goods && isGift(l, r)) g = r;
    if (g < 0) {
      g = t_.entry().AppendLineWith(t_.entry().LineValues(row));
      if (g < 0) return;
      l.setValue(g, u"ZP"_s, u"T"_s);
    }
    // The cash-off line hands nothing out: the purchase's serial and colour stay on its own line.
    for (const char* c : {"CHKH", "YSBM", "YSMC"}) l.setValue(g, QString::fromLatin1(c), QString());
    const double je = -RoundDecimals(s.JD, QString(), cashOff * m);
    l.setValue(g, u"SL"_s, 0);
    l.setValue(g, u"JE"_s, je);
    l.setValue(g, u"SE"_s, 0);
    l.setValue(g, u"HJ"_s, je);
  } else {
    const QString giftCode = p.text(pr, u"ZPBM"_s);
    if (!giftCode.isEmpty()) {
      db::Database& db = t_.database();
      const db::Rows gift = db.query(u"select * from BM_SP where BM=?"_s, {giftCode});
      if (!gift.empty()) {
        int g = -1;
        for (int r = 0; r < l.rowCount() && g < 0; ++r)
          if (l.text(r, u"SSSP"_s) == goods && isGift(l, r)) g = r;
        if (g < 0) {
          g = t_.entry().AppendLine();
          if (g < 0) return;
          for (const char* c : {"SPBM", "SPTM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "BXQX"}) {
            const QString to = QString::fromLatin1(c);
            const QString from = to == u"SPBM" ? u"BM"_s : to == u"SPTM" ? u"TM"_s : to == u"SPMC" ? u"MC"_s : to;
            l.setValue(g, to, gift.value(0, from));
          }
          // The gift takes the colour and cost of its one stock row in the department, if it has
          // exactly one; otherwise the cashier chooses the colour.
          const db::Rows stock = db.query(u"select YSBM,YSMC,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"_s,
                                          {t_.StockDept, giftCode});
          if (stock.size() == 1) {
            l.setValue(g, u"YSBM"_s, stock.text(0, u"YSBM"_s));
            l.setValue(g, u"YSMC"_s, stock.text(0, u"YSMC"_s));
            l.setValue(g, u"CBJJ"_s, stock.number(0, u"CBJJ"_s));
          }
          const int months = int(gift.integer(0, u"BXQX"_s));
          if (months > 0) {
            QDate from = t_.header().dateTime(0, u"RQ"_s).date();
            if (!from.isValid()) from = t_.DateBox;
            l.setValue(g, u"BXQZ"_s, QDateTime(from.addDays(30 * months), QTime(0, 0)));
          }
          l.setValue(g, u"SSSP"_s, goods);
          l.setValue(g, u"JF"_s, u"F"_s);
          l.setValue(g, u"ZP"_s, u"T"_s);
          l.setValue(g, u"DZ"_s, u"F"_s);
          double rt = gift.number(0, u"RT"_s);
          if (rt == 0 && s.RT > 0) rt = s.RT;
          l.setValue(g, u"RT"_s, rt);
          l.setValue(g, u"ZK"_s, 100);
          l.setValue(g, s.SJ_GZFS, gift.number(0, t_.PriceField));
          if (s.ALLOW_FKC && l.number(g, u"CBJJ"_s) == 0) l.setValue(g, u"CBJJ"_s, gift.number(0, u"JJ"_s));
          RowSetLine line(l, g);
          RecalcLineFrom(u"SJ"_s, line);
        }
        l.setValue(g, u"SL"_s, RoundDecimals(s.QuantityDecimals, QString(), m * p.number(pr, u"ZPSL"_s)));
      }
    }
  }
  l.setCurrentRow(row);
}

void SalesTotals::RemoveGiftLines(int row) {
  db::RowSet& l = t_.lines();
  if (row < 0 || row >= l.rowCount()) return;
  const QString goods = l.text(row, u"SPBM"_s);
  if (goods.isEmpty() || isGift(l, row) || l.text(row, u"ZPCX"_s).isEmpty()) return;
  GuardOff off(t_.RecalcOn);
  int current = row;
  // The cash-off lines carry the promoted goods' own code; gift goods of other codes name it in
  // SSSP and are not handed out once the purchase no longer earns them.
  for (int r = l.rowCount() - 1; r >= 0; --r)
    if (isGift(l, r) && (l.text(r, u"SPBM"_s) == goods || l.text(r, u"SSSP"_s) == goods)) {
      l.deleteRow(r);
      if (r < current) --current;
    }
  l.setCurrentRow(current);
}

// ---------------------------------------------------------------- E: spend tiers

double SalesTotals::TierReduction() const {
  const db::RowSet& l = t_.lines();
  const db::Rows& p = t_.promotions();
  // The spend thresholds are read on the shop's price basis, as the customer is told them.
  const QString paid = BasisAmountColumn();
  double reduction = 0;
  for (int i = 0; i < p.size(); ++i) {
    if (p.text(i, u"LX"_s) != u"1") continue;
    const QString code = p.text(i, u"BM"_s);
    double b = 0;
    for (int r = 0; r < l.rowCount(); ++r)
      if (l.text(r, u"ZPCX"_s) == code) b += l.number(r, paid);
    if (b <= 0) continue;
    const auto tier = [&](int n) {
      const double je = p.number(i, u"JE"_s + QString::number(n));
      return je > 0 && b >= je;
    };
    if (tier(3)) reduction += p.number(i, u"ZS3"_s);
    else if (tier(2)) reduction += p.number(i, u"ZS2"_s);
    else if (tier(1)) reduction += p.number(i, u"ZS1"_s);
  }
  return RoundMoney(reduction);
}

void SalesTotals::ApplyTieredPromotion() {
  if (t_.lines().rowCount() == 0) return;
  const double reduction = TierReduction();
  // A tier that applies gives the ticket its reduction. Where none applies, the reduction a tier
  // gave goes, and the one the cashier typed stays.
  if (reduction <= 0 && !reductionByTiers_) return;
  reductionByTiers_ = reduction > 0;
  GuardOff off(t_.RecalcOn);
  t_.setHeaderValue(u"TJE"_s, reduction);
}

void SalesTotals::ReductionReadBack() {
  // A stored reduction that the tiers give the lines now is the tiers'; any other was typed.
  const double tje = t_.isOpen() ? t_.headerNumber(u"TJE"_s) : 0;
  reductionByTiers_ = tje > 0 && t_.lines().active() && RoundMoney(tje - TierReduction()) == 0;
}

void SalesTotals::keepReductionWithinTheTotal() {
  if (!t_.kind().sale || t_.isAudited() || reductionByTiers_) return;
  const double tje = t_.headerNumber(u"TJE"_s), total = t_.headerNumber(u"ZHJ"_s);
  if (tje <= 0 || RoundMoney(total - tje) >= 0) return;
  // The cashier's reduction was typed on a larger total: it is not given on a smaller one.
  t_.setHeaderValue(u"TJE"_s, 0);
  ui::warning(u"总合计[%1]已低于调减[%2]，调减已取消，请重新输入！"_s.arg(total, 0, 'f', 2).arg(tje, 0, 'f', 2), u"提示："_s,
              t_.ui().window());
}

// ---------------------------------------------------------------- F: whole-ticket discount

void SalesTotals::AskWholeTicketDiscount() {
  if (!t_.isOpen() || t_.isAudited() || t_.LacksRightShown(u"SJTZ"_s)) return;
  QString text = t_.header().displayText(0, t_.header().fieldIndex(u"ZDZK"_s));
  if (!t_.ui().inputQueryText(u"整单折扣"_s, u"请输入整单折扣："_s, 0, text)) return;
  const std::optional<double> v = parsePlainDecimal(QStringView(text).trimmed());
  // The range of a line's typed discount: above 0, at most 100; the number as typed first, so a
  // huge one is refused as too large rather than rounded to nothing, then as rounded.
  const db::RowSet& h = t_.header();
  const NumberRange range = h.numberRange(0, h.fieldIndex(u"ZDZK"_s));
  QWidget* w = t_.ui().window();
  if (v && ShowRefusal(w, NumberRangeText(u"整单折扣"_s, *v, range))) return;
  const double zdzk = v ? RoundMoney(u"整单折扣"_s, *v) : 100.0;
  if (ShowRefusal(w, NumberRangeText(u"整单折扣"_s, zdzk, range))) return;
  t_.setHeaderValue(u"ZDZK"_s, zdzk);
}

void SalesTotals::TicketDiscountChanged() {
  if (!t_.isOpen()) return;
  const double zdzk = t_.headerNumber(u"ZDZK"_s);
  t_.TicketDiscount = zdzk;
  db::RowSet& l = t_.lines();
  {
    GuardOff off(t_.RecalcOn);
    for (int r = 0; r < l.rowCount(); ++r) {
      // A gift line keeps what its promotion gave it (a cash-off line its negative amount).
      if (isGift(l, r)) continue;
      if (l.text(r, u"DZ"_s) == u"T") l.setValue(r, u"ZK"_s, zdzk);
      RowSetLine line(l, r);
      RecalcLineFrom(u"ZK_XS"_s, line);
    }
  }
  t_.RecalcOn = true;
  RecalcTotals(false);
}

// ---------------------------------------------------------------- G: settlement check

bool SalesTotals::CheckSettlement() {
  t_.VoucherList.clear();
  double card = 0, vouchers = 0, pointsCash = 0, redeemed = 0;
  const Settings& s = app().settings;
  db::RowSet& js = t_.settlement();
  QWidget* w = t_.ui().window();
  for (int r = 0; r < js.rowCount(); ++r) {
    // Nothing received or refunded is below 0, however it reached the line.
    if (ShowRefusal(w, js.numberRefusal(r))) return false;
    const double amount = js.number(r, u"JSJE"_s);
    if (amount == 0) continue;
    switch (js.integer(r, u"LX"_s)) {
      case 2:
        card += amount;
        if (!t_.IsMember) {
          ui::warning(u"普通客户不能使用[储值卡]结算方式！"_s, u"提示："_s, w);
          return false;
        }
        break;
      case 4:
        if (!s.DJQ_JF) vouchers += amount;
        if (!t_.kind().sale) break;  // the return marks no voucher used
        for (const QString& n : js.text(r, u"PH"_s).split(u',', Qt::SkipEmptyParts))
          if (!n.trimmed().isEmpty()) t_.VoucherList << n.trimmed();
        break;
      case 8:
        if (!t_.IsMember) {
          ui::warning(u"普通客户不能使用[积分兑现金]结算方式！"_s, u"提示："_s, w);
          return false;
        }
        if (!(s.DX > 0)) {
          ui::warning(u"系统中没有设置积分兑现金的比例，不能使用[积分兑现金]结算方式！"_s, u"提示："_s, w);
          return false;
        }
        if (js.number(r, u"DXJF"_s) == 0) js.setValue(r, u"DXJF"_s, wholePart(amount * s.DX));
        pointsCash += amount;
        redeemed += js.number(r, u"DXJF"_s);
        break;
      default: break;
    }
  }
  t_.setHeaderValue(u"CZJE"_s, RoundMoney(card));
  t_.setHeaderValue(u"DXJF"_s, redeemed);
  t_.setHeaderValue(u"BCJF"_s, QVariant());
  double earned = EarnedPoints(pointsBase_ - pointsCash - vouchers, rulePoints_, t_.DoublePoints);
  PointsUnbounded = earned;
  if (PointsAtMost) earned = std::min(earned, PointsAtMost());
  if (t_.IsMember && earned > 0) t_.setHeaderValue(u"BCJF"_s, earned);
  return true;
}

}  // namespace till::frontdesk
