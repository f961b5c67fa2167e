// The program start: data root, settings files, start identity, data module and skin, then the
// login and, when it succeeded, the front-desk main menu, whose closing ends the run.

#include "admin/menu/PasswordChangeForm.h"
#include "admin/login/AccountSetSwitchForm.h"
#include "admin/accountsets/DemoAccountSet.h"
#include "admin/login/LoginForm.h"
#include "admin/menu/MainMenuForm.h"
#include "admin/menu/MainMenu.h"
#include "admin/menu/TillSettingsForm.h"
#include "admin/accountsets/AccountSetEditorForm.h"
#include "admin/headoffice/HeadOfficeExchangeForm.h"
#include "app/TestDrive.h"
#include "core/AmountSound.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/FormLinks.h"
#include "core/ui/LockScreenForm.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"
#include "core/ui/QtTranslations.h"
#include "frontdesk/shift/QueryConditionForm.h"
#include "frontdesk/shift/ConsumptionRecordForm.h"
#include "frontdesk/shift/CashierReports.h"
#include "frontdesk/stock/SerialPickerForm.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/stock/SplitOff.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "frontdesk/shift/HandoverForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "members/documents/RedemptionForm.h"
#include "members/MemberRegisterForm.h"
#include "members/cards/MemberCardEntryForm.h"
#include "members/documents/TopUpForm.h"
#include "members/MemberForms.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <memory>

using namespace till;

namespace {

// Who opens what across the subsystems (core/FormLinks.h), filled once with the windows as they
// are written.
void registerForms() {
  FormLinks& links = formLinks();
  FormLinks::MainMenu& menu = links.menu;
  menu.lockScreen = [](QWidget* owner) { LockScreen(owner); };  // Ctrl+Alt+L
  menu.sales = frontdesk::ShowSalesTicket;                       // 1
  menu.returns = frontdesk::ShowReturnTicket;                    // 2
  menu.handover = [](QWidget* owner) { return ShowHandover(owner, QStringLiteral("前台")); };  // 3
  menu.documentReport = [](QWidget*) { ShowCashierDocuments(nullptr); };                 // 4: 单据明细表
  menu.goodsReport = [](QWidget*) { ShowCashierGoods(nullptr); };                        // 4: 商品明细表
  menu.members = members::ShowMemberRegister;                    // 5
  menu.changePassword = admin::ChangePassword;                   // 6
  menu.upDown = admin::ShowUpDownData;                           // 7
  menu.changeAccountSet = admin::ChangeAccountSet;               // 8
  menu.setup = admin::SetupPos;                                  // 9
  // "账套[&A]" of the login and of the account-set switch.
  links.accountSetEditor = [](QWidget* owner) { admin::ShowZT_Setup(owner); };
  // The member card entry of the tickets and the card windows (InputCardNo).
  links.cardEntry = members::ShowInputCard;
  // The query-condition builder of the member register, and the consumption record it and the
  // sales ticket open.
  links.queryCondition = frontdesk::ShowQueryConditionForm;
  links.consumptionRecord = frontdesk::ShowConsumptionRecordForm;
  // The member documents the card windows and the cashier's document report open.
  links.topUpForMember = members::ShowTopUpForMember;
  links.redemptionForMember = members::ShowRedemptionForMember;
  links.topUp = members::ShowTopUpDocument;
  links.returnTicket = frontdesk::ShowReturnTicketFor;
  links.salesTicket = frontdesk::ShowSalesTicketNumber;
  // What the sales ticket opens: the split-off of its line and the replenishment order; the
  // split-off picks its item's serial with the ticket's serial picker.
  links.splitOff = [](QWidget* owner, db::RowSet& header, db::RowSet& lines, frontdesk::SplitOffResult& result) {
    return frontdesk::ShowSplitOffForTicketLine(owner, header, lines, result);
  };
  links.replenishment = frontdesk::ShowReplenishmentForTicket;
  links.splitSerial = frontdesk::PickOneSerial;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("till"));
  // Dates are always written with explicit formats: "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "HH:mm:ss".
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // Qt's standard buttons, menus and file dialogs in Chinese when the system has the files.
  const ui::QtTranslations qtTexts;
  const QStringList args = QApplication::arguments();

  setAppPath(resolveAppPath(args));
  AppState& a = app();
  a.DefaultIni = std::make_unique<IniFile>(a.AppPath + QStringLiteral("Default.ini"));
  a.PrintFormatIni = std::make_unique<IniFile>(a.AppPath + QStringLiteral("PrintFormat.ini"));
  InstallSoundFiles();

  std::unique_ptr<TestDrive> drive;
  if (TestDrive::requested(args)) drive = std::make_unique<TestDrive>();

  if (!InitSoftInfo(QStringLiteral("前台"))) return 1;
  TFormDM dm;
  FormDM = &dm;
  ApplySkin();
  ui::FitEveryWindowToItsScreen();

  if (args.contains(QStringLiteral("--demo"))) {
    QString err;
    if (!dm.openLocalFile(&err) || !admin::ensureDemoAccountSet(dm.ZTConnection, &err)) {
      std::fprintf(stderr, "till: %s\n", qPrintable(err));
      ui::error(QStringLiteral("创建演示账套失败！原因：") + err);
      CloseDatabase();
      return 1;
    }
    dm.closeLocalFile();  // the login opens the local file again while it is shown
  }
  registerForms();

  bool loggedIn = false;
  {
    admin::TFormLogin login;
    loggedIn = login.exec() == QDialog::Accepted;
  }
  if (loggedIn) {
    admin::TFormPosMain menu;
    menu.exec();
  }
  CloseDatabase();
  FormDM = nullptr;
  ReleaseSingleInstance();
  return 0;
}
