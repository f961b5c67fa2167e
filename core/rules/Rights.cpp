/*
 * Answers the logged-in operator's rights questions from the code lists in the shared login state,
 * and shows the refusal warnings. Every list test goes through RightsListHolds. It looks for the
 * code wrapped in single quotes, so "AB" matches the item 'AB' but not 'ABC'. DeptRightFilter
 * parses the department list into bound parameters rather than pasting it into SQL, and
 * DeptRightCondition reuses it without the leading conjunction.
 */
#include "core/rules/Rights.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/ui/Messages.h"

#include <QRegularExpression>

namespace till {

namespace {
// Wraps a code as the lists store it, doubling inner quotes: O'K becomes 'O''K'.
QString quoted(const QString& code) {
  QString c = code;
  c.replace(QStringLiteral("'"), QStringLiteral("''"));
  return u'\'' + c + u'\'';
}
}  // namespace

bool RightsListHolds(const QString& list, const QString& code) { return list.contains(quoted(code)); }

// The login name is compared exactly, case included.
bool IsAdministrator() { return app().login.LoginName == u"admin"; }

bool LacksRight(QWidget* window, const QString& code) {
  if (IsAdministrator() || RightsListHolds(app().login.RightsOther, code)) return false;
  if (window) ShowMissingRight(window, code);
  return true;
}

void ShowMissingRight(QWidget* window, const QString& code) {
  QString name;
  // The right's name is read only when the data module and its connection are open. Otherwise, or
  // on a query error, the name stays empty and the message shows "[]".
  if (FormDM && FormDM->MainConnection.isOpen()) {
    try {
      FormDM->SQL_DM_1.open(QStringLiteral("select MC from GG_QX where ZJF=?"), {code});
      name = FormDM->SQL_DM_1.rows().text(0, QStringLiteral("MC"));
      FormDM->SQL_DM_1.close();
    } catch (const db::DbError&) {
      FormDM->SQL_DM_1.close();
    }
  }
  ui::warning(QStringLiteral("对不起，您没有[") + name + QStringLiteral("]！") + QStringLiteral("\r\r") +
                  QStringLiteral("请在[系统维护->权限设置->其它]中设置！"),
              QStringLiteral("提示："), window);
}

bool LacksDocRight(const QString& kind, const QString& action) {
  if (IsAdministrator()) return false;
  // The digit is appended to the kind's prefix to form the document right code: "XSD_POS" with
  // "Add" gives "XSD2".
  struct A { const char* action; char digit; const char* label; };
  static const A actions[] = {{"See", '1', "查看权"},  {"Add", '2', "新增权"},   {"Delete", '3', "删除权"},
                              {"Export", '4', "导出权"}, {"Print", '5', "打印权"}, {"OK", '6', "审核权"},
                              {"Not OK", '7', "反审权(取消审核权)"}};
  const A* found = nullptr;
  for (const A& a : actions)
    if (action == QLatin1String(a.action)) found = &a;
  // An unknown action string is refused with a generic warning rather than granted.
  if (!found) {
    ui::warning(QStringLiteral("权限错误！"), QStringLiteral("提示："));
    return true;
  }
  // Only the text before the first underscore is kept; a kind without one is used whole.
  const int us = kind.indexOf(u'_');
  const QString code = (us >= 0 ? kind.left(us) : kind) + QLatin1Char(found->digit);
  if (RightsListHolds(app().login.RightsDoc, code)) return false;
  ui::warning(QStringLiteral("对不起，您没有该单据的[") + QString::fromUtf8(found->label) + QStringLiteral("]！") +
                  QStringLiteral("\r\r") + QStringLiteral("请在[系统维护->权限设置->单据]中设置！"),
              QStringLiteral("提示："));
  return true;
}

bool CheckMenuRight(const QString& code, const QString& label) {
  if (app().login.LoginName.toLower() == u"admin" || RightsListHolds(app().login.RightsMenu, code)) return false;
  ui::warning(QStringLiteral("对不起，您没有[") + label + QStringLiteral("]权！") + QStringLiteral("\r\r") +
                  QStringLiteral("请在[系统维护->权限设置->菜单->前台]中设置！"),
              QStringLiteral("提示："));
  return true;
}

QString DeptRightFilter(const QString& field, const QString& conjunction, QVariantList& args) {
  if (IsAdministrator()) return {};
  // The stored list is a comma-separated list of quoted codes; anything else grants nothing.
  static const QRegularExpression item(QStringLiteral("\\G\\s*'((?:[^']|'')*)'\\s*(,|$)"));
  const QString list = app().login.RightsDept.trimmed();
  QStringList codes;
  bool valid = !list.isEmpty();
  int pos = 0;
  while (valid && pos < list.size()) {
    const auto m = item.match(list, pos);
    // A failed or empty match ends parsing as invalid, which also keeps the loop from standing
    // still.
    if (!m.hasMatch() || m.capturedLength() == 0) {
      valid = false;
      break;
    }
    codes << m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    pos = m.capturedEnd();
    // A match closed by the end anchor while text remains means trailing junk, so "'A','B'" gives
    // A and B, while "'A' x" is rejected.
    if (m.captured(2).isEmpty() && pos < list.size()) valid = false;
  }
  // A malformed or empty list restricts to rows whose department field is empty, instead of
  // lifting the restriction.
  if (!valid || codes.isEmpty()) return u' ' + conjunction + u' ' + field + QStringLiteral("=''");
  QStringList marks;
  for (const QString& c : codes) {
    marks << QStringLiteral("?");
    args << c;
  }
  return u' ' + conjunction + u' ' + field + QStringLiteral(" in (") + marks.join(u',') + u')';
}

db::SqlCondition DeptRightCondition(const QString& field) {
  db::SqlCondition c;
  c.sql = DeptRightFilter(field, QStringLiteral("and"), c.args).trimmed();
  // Drops the conjunction left after trimming, so "and BMBM in (?)" becomes "BMBM in (?)".
  if (c.sql.startsWith(QStringLiteral("and "))) c.sql = c.sql.mid(4);
  return c;
}

}  // namespace till
