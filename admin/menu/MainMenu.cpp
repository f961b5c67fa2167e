/*
 * Holds the widget-free parts of the front-desk menu: a fixed table of ten numbered entries with
 * their right codes, reads of Default.ini for the vendor texts, the birthday alert window and the
 * update address, a member birthday count run on the data module's SQL_1, and the exit sequence.
 * Every ini read falls back to a default when app().DefaultIni is null. runExitSequence ends with
 * CloseDatabase, so it belongs after the menu's last query.
 */
#include "admin/menu/MainMenu.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/OperationLog.h"
#include "core/lists/Filters.h"
#include "core/rules/Lunar.h"

namespace till::admin {

const QList<PosMenuEntry>& posMenuEntries() {
  // A function-local static is built once, on the first call, and lives for the whole program;
  // that is what lets posMenuEntry return pointers into it. Entries 8 and 0 carry no right code,
  // so runButton skips the right check for them.
  static const QList<PosMenuEntry> entries = {
      {1, QStringLiteral("1.前台销售"), QStringLiteral("QT_XS"), QStringLiteral("前台销售")},
      {2, QStringLiteral("2.前台退货"), QStringLiteral("QT_TH"), QStringLiteral("前台退货")},
      {3, QStringLiteral("3.前台交班"), QStringLiteral("QT_JB"), QStringLiteral("前台交班")},
      {4, QStringLiteral("4.销售明细"), QStringLiteral("QT_XSMX"), QStringLiteral("销售明细")},
      {5, QStringLiteral("5.会员管理"), QStringLiteral("QT_HYGL"), QStringLiteral("会员管理")},
      {6, QStringLiteral("6.修改密码"), QStringLiteral("QT_XGMM"), QStringLiteral("修改密码")},
      {7, QStringLiteral("7.上传下载"), QStringLiteral("QT_SCXZ"), QStringLiteral("上传下载")},
      {8, QStringLiteral("8.断网重连"), QString(), QString()},
      {9, QStringLiteral("9.参数配置"), QStringLiteral("QT_CSPZ"), QStringLiteral("参数配置")},
      {0, QStringLiteral("0.退出系统"), QString(), QString()},
  };
  return entries;
}

// A linear search over the table; a number it does not hold, such as 10 or -1, gives nullptr.
const PosMenuEntry* posMenuEntry(int number) {
  for (const PosMenuEntry& e : posMenuEntries())
    if (e.number == number) return &e;
  return nullptr;
}

QStringList vendorTexts() {
  const IniFile* ini = app().DefaultIni.get();
  const QString oem = QStringLiteral("OEM");
  // With no ini loaded each key yields its default, so the list always has four items: Corp gets
  // the built-in name and the other three stay empty.
  const auto read = [&](const char* key, const QString& def) {
    return ini ? ini->readString(oem, QLatin1String(key), def) : def;
  };
  return {read("Corp", QStringLiteral("手机连锁零售管理系统")), read("Addr", QString()), read("Tele", QString()),
          read("Web", QString())};
}

int birthdayAlertDays() {
  const IniFile* ini = app().DefaultIni.get();
  const QString text =
      ini ? ini->readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("0"))
          : QStringLiteral("0");
  bool ok = false;
  // Trimming lets " 3 " give 3, while "" or "abc" fails toInt and gives 0; a negative text such as
  // "-2" passes unchanged.
  const int d = text.trimmed().toInt(&ok);
  return ok ? d : 0;
}

// Keeps the trailing four characters of the converter's text, so an empty conversion stays empty.
QString lunarMonthDay(const QDate& day) { return SolarToLunar(day).right(4); }

int birthdayCount(const QDate& businessDate, int days) {
  // With days 3 the condition targets the business date plus three days; with 0 it targets the
  // business date itself.
  const QDate day = businessDate.addDays(days);
  const db::SqlCondition birthday = MemberBirthdayCondition(day);
  Query& q = FormDM->SQL_1;
  // The condition's SQL is wrapped in parentheses so any OR inside it stays under DWLX=3; its
  // arguments are bound, not pasted.
  q.open(QStringLiteral("select count(*) from BM_WLDW where DWLX=3\nand (") + birthday.sql + u')', birthday.args);
  // count(*) has no fixed column name, so the first column's name is taken from the result to read
  // row 0.
  const int n = int(q.rows().integer(0, q.rows().columns().value(0)));
  q.close();
  return n;
}

QString birthdayNoticeText(int days, int count) {
  // Days 0 gets the "today" wording; otherwise days and count fill the two slots in order, e.g.
  // days 3 and count 5 give "[3]天后将有[5]位会员过生日".
  if (days == 0) return QStringLiteral("今天共有[%1]位过生日的会员").arg(count);
  return QStringLiteral("[%1]天后将有[%2]位会员过生日").arg(days).arg(count);
}

QString UpdateServerURL() {
  const IniFile* ini = app().DefaultIni.get();
  return ini ? ini->readString(QStringLiteral("Public"), QStringLiteral("UpdateServerURL")) : QString();
}

void runExitSequence() {
  WriteLog(QStringLiteral("退出系统(前台)"));
  // The updater program itself is not carried: the till does not update itself.
  if (IniFile* ini = app().DefaultIni.get()) {
    const QString url = UpdateServerURL();
    const QString u1 = QStringLiteral("Update1"), u2 = QStringLiteral("Update2");
    ini->writeString(u1, QStringLiteral("URL"), url);
    // Update1/Path takes whatever Update2/Path holds, and both URL keys get
    // Public/UpdateServerURL, which is empty when unset.
    ini->writeString(u1, QStringLiteral("Path"), ini->readString(u2, QStringLiteral("Path")));
    ini->writeString(u2, QStringLiteral("URL"), url);
  }
  CloseDatabase();
}

}  // namespace till::admin
