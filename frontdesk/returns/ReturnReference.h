#pragma once
// What a return takes back against an audited sales ticket, the lines "参考[&K]" copies from it
// (marked with the ticket's number ID_XSD and its line number XH_XSD): every line and every
// serial of the ticket comes back once and at most in the quantity it was sold, for its share of
// what the customer paid for it.
//
// Shares are cumulative over all the audited returns of the ticket, so that the last one takes
// the remainder and all of them together give back exactly what the ticket took:
// - a goods line returning q of its Q units, after the earlier returns took q0: its amounts (JE,
//   HJ) are round(amount × (q0 + q) / Q) less what the earlier returns took of that line, and the
//   whole rest once q0 + q reaches Q (rounded to the line-amount decimals JD; SE = HJ − JE);
// - a promotion's cash-off line (a gift of quantity 0 carrying the negative amount, on the
//   promoted goods' code) goes back with the goods it belongs to: the same share, counted on the
//   quantities of that goods' lines that are not gifts;
// - the ticket's reduction TJE: with T = ZHJ − TJE what the ticket took, G0 what the earlier
//   returns took back against it in line amounts and G this return's, the return refunds
//   R(G0 + G) − R(G0) with R(x) = round(T × x / ZHJ) (to the cent, and T once x reaches ZHJ), so
//   its share of the reduction is G less that.
// - the points the ticket earned (BCJF): its returns take back no more than it earned, less what
//   its other audited returns took back (each of them its BCJF in the part of its amount that came
//   back against this ticket).

#include "core/db/Database.h"
#include "core/db/RowSet.h"

#include <QString>

#include <map>
#include <vector>

namespace till::frontdesk {

// One line of an audited sales ticket, with what its other audited returns took back of it.
struct SoldLine {
  int xh = 0;
  QString goods, name, serial;
  bool gift = false;     // ZP
  bool cashOff = false;  // a promotion's cash-off line of `goods`: a gift of quantity 0
  double quantity = 0, je = 0, hj = 0;
  double backQuantity = 0, backJE = 0, backHJ = 0;
};

struct SoldTicket {
  QString id;
  double total = 0;           // ZHJ
  double reduction = 0;       // TJE
  double points = 0;          // BCJF
  double returnedGross = 0;   // HJ of every line its other audited returns took back against it
  double returnedPoints = 0;  // the points its other audited returns took back against it
  std::vector<SoldLine> lines;
  db::Rows rows;  // its lines as stored, in line order: rows row i is lines[i]
};

// Reads an audited sales ticket with what the audited returns other than `returnId` took back of
// it. With `lock` its header is read for update first, so two returns of it wait for each other.
SoldTicket ReadSoldTicket(db::Database& db, const QString& saleId, const QString& returnId, bool lock = false);

// A line of a return copied from a sales ticket.
struct ReferencedLine {
  int row = -1;  // in the return's lines
  QString saleId;
  int saleLine = 0;  // XH_XSD (0 on lines copied before it was kept)
  QString goods, name, serial;
  bool gift = false;
  double quantity = 0, je = 0, hj = 0;
};
// A return's copied lines by the sales ticket they came from (tickets in number order, lines in
// the return's order).
using ReferencedBySale = std::map<QString, std::vector<ReferencedLine>>;
ReferencedBySale ReferencedLines(const db::RowSet& lines);

// What the copied lines of one return give back of one sold ticket.
struct ReturnShares {
  QString refusal;  // the first thing the lines may not take back ("" when none)
  struct Line {
    int sold = -1;  // the sold line it comes from (index into SoldTicket::lines), -1 when none
    double je = 0, se = 0, hj = 0;
  };
  std::vector<Line> lines;   // one for each line given, in their order
  std::vector<double> left;  // of each sold line: the quantity left to return after these lines
  std::vector<bool> taken;   // of each sold line: one of these lines comes from it
  double reduction = 0;      // their share of the ticket's reduction
};
ReturnShares ShareOut(const SoldTicket& sold, const std::vector<ReferencedLine>& lines);

// ShareOut's refusal, or the refusal of a line that gives back more than its share; `reduction`
// grows by the lines' share of the ticket's reduction.
QString ShareRefusal(const SoldTicket& sold, const std::vector<ReferencedLine>& lines, double& reduction);
// The refusal of a return whose reduction `booked` is below its tickets' shares (`needed`).
QString ReductionRefusal(const ReferencedBySale& lines, double booked, double needed);

// The points a ticket's returns may still take back.
double PointsLeft(const SoldTicket& sold);
// The refusal of a return whose points `booked` are more than it may take back (`atMost`).
QString PointsRefusal(const ReferencedBySale& lines, double booked, double atMost);

}  // namespace till::frontdesk
