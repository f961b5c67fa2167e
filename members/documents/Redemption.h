#pragma once
// The points redemption "兑现积分单" (kind DFD) without widgets: a member gives up points for
// goods or cash. Approving moves the points from remaining (SYJF) to redeemed (DXJF), unapproving
// moves them back; the cumulative points LJJF never change. Also the member's redemption history:
// every approved use of the member's points in sales, returns and redemptions, with a total.

#include "members/documents/MemberDocument.h"

#include <QString>

namespace till::members {

class RedemptionDocument : public MemberDocument {
 public:
  RedemptionDocument();

  // The member's remaining points (0 without a member).
  double remainingPoints() const;

  // ---- values (only while the document is open and not approved)
  // The points typed: an empty text changes nothing; an invalid number, a negative one or more
  // than the member's remaining points is refused (false, after the message).
  bool setPointsText(const QString& text);
  void setContent(const QString& text);

  bool CheckZB() override;

 protected:
  void newHeader() override;
  void beforeWrite() override;
  void moveMember(db::Database& db, bool approve, const db::Rows& stored) override;
};

// The fields of the history: RQ "单据日期", LX "单据类型", ID "单据编号", DXJF "兑现积分",
// DXNR "兑现内容", JBRMC "经办人", BZ "备注".
inline constexpr const char* kHistoryTotal = "合  计";

// The member's history by date, then number, and last the total row (LX "合  计", no date or
// number, DXJF the sum of the rows above): approved sales that redeemed points ("销售出库单",
// "用积分兑换现金"), approved returns that gave points back ("销售退货单", the points negated)
// and approved redemptions ("兑现积分单" with their own contents).
db::Rows RedemptionHistoryRows(const QString& memberCode);
// The same rows, labelled for the history's grid, in a row set that is never written.
void OpenRedemptionHistory(db::RowSet& rows, const QString& memberCode);

}  // namespace till::members
