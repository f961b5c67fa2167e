#pragma once
// The top-up window "充值单" (TFormJS_CZD): the shared member-document window with the top-up
// type, the amount paid, the bonus and the settlement method, and "调阅凭证(&L)" for the voucher
// the back office booked for an approved top-up.

#include "members/documents/MemberDocumentForm.h"
#include "members/documents/TopUp.h"

class QLineEdit;
class QPushButton;

namespace till::members {

class TFormJS_CZD : public TFormMemberDocument {
  Q_OBJECT
 public:
  // A new top-up; the member is filled in when the code is not empty. Shown modally and freed by
  // the caller. Database errors are thrown (db::DbError).
  static TFormJS_CZD* CreateForMember(QWidget* owner, const QString& memberCode);
  // Opens that top-up (the cashier's document report).
  static TFormJS_CZD* CreateForDocument(QWidget* owner, const QString& number);

  TopUpDocument& topUp() { return *topUp_; }

  ui::LookupCombo* Combo_LX = nullptr;
  QLineEdit* Edit_JE = nullptr;
  QLineEdit* Edit_ZS = nullptr;
  ui::LookupCombo* Combo_JSFS = nullptr;
  QPushButton* btVoucher = nullptr;

  // "调阅凭证(&L)": the voucher viewer on the document's voucher number.
  void showVoucher();

 protected:
  void listsOpened() override;
  void refreshOwn() override;
  void commitOwnBoxes() override;
  void runOwnHotKey(int xh) override;
  QWidget* boxOf(DocBox box) const override;

 private:
  TFormJS_CZD(QWidget* owner, const QString& number, const QString& memberCode);
  void amountLeft();

  TopUpDocument* topUp_;
};

// The top-up for a member (the member register, the card windows) and a top-up by its number,
// shown modally; a database error is shown.
void ShowTopUpForMember(QWidget* owner, const QString& memberCode);
void ShowTopUpDocument(QWidget* owner, const QString& number);

}  // namespace till::members
