#pragma once
// The stored-value top-up "充值单" (kind CZD) without widgets: a member pays an amount into the
// stored-value card, with the bonus of the chosen top-up type; one settlement line in cash or a
// method of kind 1. Approving adds the total (amount + bonus) to the member's card top-ups, card
// balance and advance received, lowers the partner balance, and then sends the member the top-up
// notice; unapproving takes the total back while the back office has not booked the document.

#include "members/documents/MemberDocument.h"

namespace till::members {

class TopUpDocument : public MemberDocument {
 public:
  TopUpDocument();

  // The active top-up types (BM_CZLX) and the settlement methods a top-up takes (kinds 0 and 1).
  db::RowSet& types() { return types_; }
  db::RowSet& methods() { return methods_; }
  // The settlement line of the document (CZD_JS).
  db::RowSet& lines() { return lines_; }
  const QString& firstType() const { return firstType_; }

  // The type fixes the amount paid when its bonus is above 0.
  bool amountLocked() const;

  // ---- values (only while the document is open and not approved)
  // The type's name, amount and bonus.
  void setType(const QString& code);
  // The amount typed: false (after the number-entry message) when it is no acceptable number.
  bool setAmountText(const QString& text);
  // A method of the list: its name and the settlement line; any other code empties the method.
  void setMethod(const QString& code);

  bool CheckZB() override;

 protected:
  QVariantList documentValues() const override;
  bool linesPending() const override { return lines_.active() && lines_.hasPendingChanges(); }
  void openOwnLists() override;
  void openLines(bool stored) override;
  void closeLines() override;
  void newHeader() override;
  bool saveAllowed() override;
  void renumberLines(const QString& number) override;
  void writeLines(db::Database& db) override;
  void linesWritten() override;
  void deleteLines(db::Database& db) override;
  bool unapproveAllowed() override;
  bool deleteAllowed() override;
  QString auditAssignments(QVariantList& args) const override;
  QString unapproveCondition(QVariantList& args) const override;
  void moveMember(db::Database& db, bool approve, const db::Rows& stored) override;
  void afterApproved() override;
  double printAmount() const override { return value(QStringLiteral("JE")); }

 private:
  bool stateChanged();
  void lineFollowsAmount();

  db::RowSet types_;
  db::RowSet methods_;
  db::RowSet lines_;
  QString firstType_;
};

}  // namespace till::members
