#pragma once
// Who opens what across the subsystems: every window that one subsystem shows on behalf of
// another, in one place. A subsystem never includes the one above it (core ← members ← frontdesk
// ← admin ← app); the program start (registerForms() in app/main.cpp) fills these entries with
// the windows as they are written, and the callers read them here. An empty entry opens nothing:
// the caller's button does nothing beyond its checks, and the entry points below return false.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till::db {
class RowSet;
struct SqlCondition;
}  // namespace till::db

namespace till::frontdesk {
struct SerialPick;
struct SplitOffResult;
}  // namespace till::frontdesk

namespace till {

// The card entry dialog: true on OK, with the member code and the card number it confirmed.
using CardEntryDialog = std::function<bool(QWidget* owner, QString& memberCode, QString& cardNo)>;
// The query-condition builder for a report key (see AskQueryCondition, core/ReportDialogs.h).
using QueryConditionDialog = std::function<bool(QWidget* owner, const QString& reportKey, const QStringList& columns,
                                                db::SqlCondition& condition)>;
// A window about one customer or member, shown modally (created with the application as owner,
// freed on close).
using PartnerFormOpener = std::function<void(QWidget* owner, const QString& code)>;
// A document shown by its number.
using DocumentOpener = std::function<void(QWidget* owner, const QString& id)>;
// The split-off of a ticket line, shown modally: true when something was split (result filled).
using SplitOffOpener = std::function<bool(QWidget* owner, db::RowSet& header, db::RowSet& lines,
                                          frontdesk::SplitOffResult& result)>;
// The serial picker in single-choice mode on a split-off header (goods, colour, department): true
// with the serial chosen.
using SplitSerialChooser = std::function<bool(QWidget* owner, const db::RowSet& header, const QString& stockDept,
                                              frontdesk::SerialPick& pick)>;

struct FormLinks {
  // The front-desk main menu (admin/menu/MainMenuForm.h, TFormPosMain), by button.
  struct MainMenu {
    std::function<void(QWidget*)> sales;           // 1: TFormXS_XSD_POS (frontdesk/sales/SalesTicketForm.h)
    std::function<void(QWidget*)> returns;         // 2: TFormXS_THD_POS (frontdesk/returns/ReturnTicketForm.h)
    std::function<bool(QWidget*)> handover;        // 3: TFormXS_JBD for "前台"; true when confirmed (shift/HandoverForm.h)
    std::function<void(QWidget*)> documentReport;  // 4: TFormXS202 (frontdesk/shift/DocumentReportForm.h)
    std::function<void(QWidget*)> goodsReport;     // 4: TFormXS203 (frontdesk/shift/GoodsReportForm.h)
    std::function<void(QWidget*)> members;         // 5: TFormHY_POS (members/MemberRegisterForm.h)
    std::function<void(QWidget*)> changePassword;  // 6: TFormChangePass (admin/menu/PasswordChangeForm.h)
    std::function<void(QWidget*)> upDown;          // 7: TFormZT_Up_DownData (admin/headoffice/HeadOfficeExchangeForm.h)
    // 8: TFormChangeZT (admin/login/AccountSetSwitchForm.h): 0 nothing tried, 1 tried, 2 logged in
    std::function<int(QWidget*)> changeAccountSet;
    std::function<void(QWidget*)> setup;           // 9: TFormSetupPosCS (admin/menu/TillSettingsForm.h)
    std::function<void(QWidget*)> lockScreen;      // Ctrl+Alt+L: TFormLockScreen (core/ui/LockScreenForm.h)
  } menu;

  // "账套[&A]" of the login and of the account-set switch: the account-set editor TFormZT_Setup
  // (admin/accountsets/AccountSetEditorForm.h).
  std::function<void(QWidget*)> accountSetEditor;

  // The tickets' and the card windows' member card entry TFormInputCard
  // (members/cards/MemberCardEntryForm.h), through InputCardNo (core/CardEntry.h).
  CardEntryDialog cardEntry;
  // The member register's "条件[&T]": the query-condition builder TFormCX_TJ
  // (frontdesk/shift/QueryConditionForm.h), through AskQueryCondition (core/ReportDialogs.h).
  QueryConditionDialog queryCondition;
  // A customer's consumption record TFormCX_XFJL (frontdesk/shift/ConsumptionRecordForm.h), from
  // the member register and the sales ticket's "消费[&X]", through ShowConsumptionRecord.
  PartnerFormOpener consumptionRecord;
  // The card windows' top-up TFormJS_CZD and points redemption TFormHY_DFD for one member
  // (members/documents/TopUpForm.h, RedemptionForm.h), through OpenTopUpForMember and
  // OpenRedemptionForMember (members/MemberForms.h).
  PartnerFormOpener topUpForMember;
  PartnerFormOpener redemptionForMember;

  // The cashier's document report (TFormXS202) opening a document by its number.
  DocumentOpener salesTicket;   // TFormXS_XSD_POS::CreateForTicket
  DocumentOpener returnTicket;  // TFormXS_THD_POS::CreateForTicket
  DocumentOpener topUp;         // TFormJS_CZD::CreateForDocument

  // The sales ticket's "拆零[&C]": the split-off of its current line TFormKC_CLD_POS
  // (frontdesk/stock/SplitOffForm.h, CreateForTicketLine with the header and lines).
  SplitOffOpener splitOff;
  // The sales ticket's "补货[&R]": the replenishment order of Default.ini [XSD] ID_BHD
  // (TFormXS_BHD::CreateForOrder, frontdesk/stock/ReplenishmentForm.h), shown modally; the order
  // shown last is written back to ID_BHD.
  std::function<void(QWidget* owner)> replenishment;
  // The split-off's serial button: the sales ticket's serial picker TFormInputCHKH2
  // (frontdesk/stock/SerialPickerForm.h) in single-choice mode.
  SplitSerialChooser splitSerial;
};

FormLinks& formLinks();

}  // namespace till
