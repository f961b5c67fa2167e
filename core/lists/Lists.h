#pragma once
// The client-side lists several forms show: active staff, departments (indented by their depth in
// the department tree), any code list, each with an optional "全部" row (code "%"); the default
// member level; and the small helpers of the editable lists. The lists are row sets that are never
// written back: the indentation and the "全部" row stay on the client.

#include <QString>
#include <QVariantList>

namespace till {
namespace db {
class RowSet;
}

// Active staff (BM, MC), ordered by department and code. With LIMIT_YG and a department prefix
// other than "%", only the staff of departments whose code begins with it.
void OpenStaffList(db::RowSet& rows, const QString& deptPrefix, bool withAll);
// Active departments (BM, MC, CC, FL, LX, XZ, MZ), ordered by code: without the sections
// ("科室") when asked, limited to the operator's department rights when asked. MC is indented by
// four blanks per level (MZ keeps the plain name) and shown 30 characters wide. An empty DeptCode
// of the login becomes the first department's code.
void OpenDeptList(db::RowSet& rows, bool withoutSections, bool withRights, bool withAll);
// A department query of the caller's, indented the same way.
void IndentDeptList(db::RowSet& rows, const QString& sql, const QVariantList& args, bool withAll);
// Any code list with the optional "全部" row appended.
void OpenListWithAll(db::RowSet& rows, const QString& sql, const QVariantList& args, bool withAll);

// The default member level: the one with the largest ZK (the smallest discount), then the
// smallest code. With no level the price-level name is "零售价" and the discount "100", the other
// values stay as they were.
struct MemberLevel {
  QString code;          // BM
  QString priceName;     // JG
  QString doublePoints;  // SB_FLAG
  QString upgrade;       // SJ_FLAG
  QString discount;      // ZK as text
};
void GetDefaultMemberLevel(MemberLevel& level);

// True when the row set holds unsaved rows (false for one that is not open).
bool HasPendingChanges(const db::RowSet& rows);
// Every value of the row sets, row by row (each set's row count first): what a window shows, to
// tell a new document left at its defaults from one the operator changed.
QVariantList RowSetValues(std::initializer_list<const db::RowSet*> sets);
// A client-only field by type: 1 text of `size`, 3 integer, 8 decimal (16,4), 9 date,
// 11 date-time (size 10: shown 10 wide as "yyyy-MM-dd"); other types add nothing (false).
bool AddClientField(db::RowSet& rows, const QString& name, const QString& label, int type, int size, int displayWidth,
                    bool visible);

// The server's current time in SQL for the account set's engine.
QString SqlNowFunction();

}  // namespace till
