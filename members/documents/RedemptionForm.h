#pragma once
// The points redemption window "兑现积分单" (TFormHY_DFD): the shared member-document window with
// the member's remaining points, the points redeemed and what was given for them (a box that also
// offers the earlier contents of the department), and "兑现历程(&R)" for the member's history.

#include "members/documents/MemberDocumentForm.h"
#include "members/documents/Redemption.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace till::members {

class TFormHY_DFD : public TFormMemberDocument {
  Q_OBJECT
 public:
  ~TFormHY_DFD() override;
  // A new redemption; the member is filled in when the code is not empty. Shown modally and freed
  // by the caller. Database errors are thrown (db::DbError).
  static TFormHY_DFD* CreateForMember(QWidget* owner, const QString& memberCode);

  RedemptionDocument& redemption() { return *redemption_; }

  QLineEdit* Edit_SYJF = nullptr;
  QLineEdit* Edit_DXJF = nullptr;
  QComboBox* Combo_DXNR = nullptr;
  QPushButton* btHistory = nullptr;

  // "兑现历程(&R)": the member's redemption history.
  void showHistory();

 protected:
  void refreshOwn() override;
  void commitOwnBoxes() override;
  QWidget* boxOf(DocBox box) const override;

 private:
  TFormHY_DFD(QWidget* owner, const QString& memberCode);
  void pointsLeft();

  RedemptionDocument* redemption_;
  QString contentKey_;  // the document and department whose contents the box offers
};

// The redemption for a member (the member register, the card windows), shown modally; a database
// error is shown.
void ShowRedemptionForMember(QWidget* owner, const QString& memberCode);

}  // namespace till::members
