#pragma once
// The settlement of a return ticket without its dialog (TFormAssignJE1, "结算金额分配"): the
// return's amount due spread over the payment methods, one settlement line per active method but
// the multi-account one, amounts typed by the cashier; the header's settled and unsettled sums
// follow every change. Unlike the sale's payment there is no change, no voucher, no points button
// and no payment program. The dialog edits the caller's header and settlement lines in place:
// after a confirmation they hold the settlement; any other close of a return that is not audited
// leaves no settlement line.

#include "core/db/RowSet.h"

#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace till::frontdesk {

class ReturnSettlement {
 public:
  // The return's header (one row) and settlement lines, the active payment methods ordered by
  // code, and the document kind ("XTD_POS").
  ReturnSettlement(db::RowSet& header, db::RowSet& lines, const db::Rows& methods, QString kind,
                   QWidget* window = nullptr);
  ~ReturnSettlement();
  ReturnSettlement(const ReturnSettlement&) = delete;
  ReturnSettlement& operator=(const ReturnSettlement&) = delete;

  db::RowSet& lines() { return js_; }
  const QString& kind() const { return kind_; }

  // ---- what the dialog keeps
  double AmountDue = 0;  // YJS
  QString Number;        // ID
  QString HeaderMethod;  // JSFSBM at opening
  bool Audited = false;
  QString MultiMethodCode, MultiMethodName;
  double Sum = 0;
  double Remainder = 0;
  bool Confirmed = false;
  bool Locked = false;  // no line may be added or deleted by the cashier
  // What the lines start with when Show makes them: amounts by method code, in order, each taken
  // while the amount due has room for it (a method without a line is left to the cashier).
  std::vector<std::pair<QString, double>> Proposed;

  // Showing: an audited return as it is; otherwise the lines (made from the methods when there
  // are none yet), the current line, the sums and the amount column's text check.
  void Show();
  // The sums: XJS, EJS and WJS of the header.
  void Recompute();
  // "确定(F1或+)": true when the dialog closes with OK; an over-settlement is refused.
  bool Confirm();
  // "重置(F2)": the lines made again with empty amounts.
  void Reset();
  // Any close: without a confirmation an editable return keeps no settlement line.
  void Close();

  // The footers "合计" and "余款" (width 12, 2 decimals; empty when 0).
  QString SumText() const;
  QString RemainderText() const;
  // Enter in the grid: the next line, after the last the first.
  int NextRow(int row) const;

 private:
  void makeLines();
  void propose();
  void placeOn(const QString& method);

  db::RowSet& header_;
  db::RowSet& js_;
  const db::Rows& methods_;
  QString kind_;
  QWidget* window_;
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace till::frontdesk
