#pragma once
// What the front-desk main menu decides, without widgets: its ten entries with their menu rights,
// the forms they open (core/FormLinks.h, set by the program start), the vendor
// texts, the birthday notice and the exit sequence.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till::admin {

// One numbered button of the menu.
struct PosMenuEntry {
  int number;        // 1..9, 0
  QString caption;   // "1.前台销售"
  QString right;     // menu-right code, empty when the button checks none
  QString label;     // the right's name in the refusal
};
const QList<PosMenuEntry>& posMenuEntries();
const PosMenuEntry* posMenuEntry(int number);

// Company, address, telephone and web site shown on the menu (section OEM, keys Corp, Addr,
// Tele, Web, with built-in defaults).
QStringList vendorTexts();

// Public/Birthdy_Alert_Days; a value that is not a whole number counts as 0.
int birthdayAlertDays();
// The lunar month and day ("MMdd") of a day; "" outside the lunar tables.
QString lunarMonthDay(const QDate& day);
// Members (DWLX 3) whose birthday text ends in the lunar or the solar month and day of
// BusinessDate + days, counted on the data module's SQL_1.
int birthdayCount(const QDate& businessDate, int days);
// "今天共有[n]位过生日的会员" or "[d]天后将有[n]位会员过生日".
QString birthdayNoticeText(int days, int count);

// The exit sequence of the menu: the log row "退出系统(前台)", the updater's addresses in
// Default.ini (Update1/URL, Update1/Path, Update2/URL) and CloseDatabase.
void runExitSequence();
// Public/UpdateServerURL (empty unless configured).
QString UpdateServerURL();

}  // namespace till::admin
