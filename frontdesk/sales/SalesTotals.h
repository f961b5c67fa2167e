#pragma once
// The figures of the sales ticket: line cost, margin and discount amount, the header totals with
// the amount due and the unsettled amount, the benefit against retail prices, the gift or cash-off
// promotion of a goods item and the spend tiers that give a ticket reduction, the whole-ticket
// discount, and the points a member earns and redeems with the card amount, computed from the
// settlement lines by every save.

#include "core/db/RowSet.h"

#include <QString>

#include <functional>

namespace till::frontdesk {

class SalesTicket;

// The points one line earns (none on a line without goods or whose JF is not "T"): its amount on
// the shop's price basis into the points base, or, when its goods have a points rule "n-v", the
// rule's points (kind 1: the amount / v, 2: v per unit, 3: v % of the amount, 4: v % of the
// margin XSML), to the points decimals; `label` names a figure out of range.
struct LinePoints {
  double base = 0;
  double rule = 0;
};
LinePoints PointsOfLine(const db::RowSet& lines, int row, const QString& label = {});
// The points of a points base (what earns points by the general rate JF) and rule points, doubled
// for a member who earns double points.
double EarnedPoints(double base, double rulePoints, bool doublePoints);

class SalesTotals {
 public:
  explicit SalesTotals(SalesTicket& ticket) : t_(ticket) {}

  // RecalcTotals: with promotions after a line field changed, a line was entered or serials were
  // picked; without after a ticket was opened, a customer chosen, a colour changed, a line deleted,
  // the whole-ticket discount changed or the sign-off closed.
  void RecalcTotals(bool withPromotions);
  // The change of ZHJ or TJE on a ticket that is not audited: amount due, unsettled, display.
  void DueChanged();
  // The gift or cash-off promotion of the line's goods; RemoveGiftLines takes its lines away.
  void ApplyGiftPromotion(int row);
  void RemoveGiftLines(int row);
  // The spend tiers: TJE from the promoted amounts where a tier applies; where none does, a
  // reduction a tier gave goes and one the cashier typed stays.
  void ApplyTieredPromotion();
  // The reduction the tiers give the lines as they are (0 where no tier applies).
  double TierReduction() const;
  // The reduction was read back (a ticket opened, or restored after a refused change): it is the
  // tiers' when they give it now. Or the cashier typed it.
  void ReductionReadBack();
  void ReductionTyped() { reductionByTiers_ = false; }
  // Hot key 409 (needs SJTZ, silently nothing without it).
  void AskWholeTicketDiscount();
  // The change of ZDZK: every discountable line takes it.
  void TicketDiscountChanged();
  // CheckSettlement: false (after its message) when the settlement may not be saved.
  bool CheckSettlement();

  // Runs at the start of every computation of an open ticket, after the promotions (the return
  // gives the lines it copied from a sales ticket their shares).
  std::function<void()> BeforeTotals;
  // The most points the ticket may book (the return: no more than its sales tickets earned).
  std::function<double()> PointsAtMost;
  // The points CheckSettlement came to before PointsAtMost bounded them.
  double PointsUnbounded = 0;

  // The accumulators of the last computation.
  double pointsBase() const { return pointsBase_; }
  double rulePoints() const { return rulePoints_; }
  double nonDiscountAmount() const { return nonDiscount_; }

  // The footer texts under SL, JE, SE, HJ, ZKJE, XSCB and XSML (empty when 0).
  struct Footer {
    QString SL, JE, SE, HJ, ZKJE, XSCB, XSML;
  };
  const Footer& footer() const { return footer_; }
  void clearFooter() { footer_ = Footer{}; }

 private:
  // A typed reduction stays while the ticket's total holds it; below, it goes, with a message.
  void keepReductionWithinTheTotal();

  SalesTicket& t_;
  bool reductionByTiers_ = false;  // TJE is what the spend tiers gave
  double pointsBase_ = 0;
  double rulePoints_ = 0;
  double nonDiscount_ = 0;
  Footer footer_;
};

}  // namespace till::frontdesk
