/*
 * Builds the query behind the reference picker, and keeps what the dialog's boxes hold in the
 * public members. The constructor checks the table name, opens the department list, sets the dates
 * and the partner limit, and loads the list at once. LoadList and LeaveNumberBox each reopen list_
 * with a new query, SetNumberText closes it, and Choose reads the current row's ID. Close writes
 * the partner limit back to the ini.
 */
#include "frontdesk/returns/ReferencePicker.h"

#include "core/AppState.h"
#include "core/lists/Lists.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Periods.h"
#include "core/rules/Rights.h"
#include "core/ui/DataGrid.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

const QString kPublic = u"Public"_s;
const QString kLimitKey = u"LIMIT_WLDW"_s;

// Only the header tables of the kinds the front desk numbers are listed.
QString checkedTable(const QString& table) {
  const QString upper = table.toUpper();
  // The name is accepted only when it ends in _ZB and DocHeaderTable of the prefix returns the
  // same upper-cased name. It is joined into the SQL text, so any other name throws before a query
  // is built.
  if (!upper.endsWith(u"_ZB"_s) || DocHeaderTable(upper.left(upper.size() - 3)) != upper)
    throw db::DbError(db::DbError::Kind::Usage, u"未知的单据表[%1]"_s.arg(table));
  return upper;
}

}  // namespace

ReferencePicker::ReferencePicker(const QString& deptCode, const QString& partnerCode, const QString& table,
                                 const QString& kindCaption, int mode, db::Database& db)
    : db_(db), partner_(partnerCode), table_(checkedTable(table)), kindCaption_(kindCaption), mode_(mode) {
  OpenDeptList(depts_, true, true, true);
  Dept = deptCode.isEmpty() ? u"%"_s : deptCode;
  From = To = app().BusinessDate;
  // Without a partner code the limit is never read and stays false.
  if (!partner_.isEmpty() && app().DefaultIni) LimitPartner = app().DefaultIni->readBool(kPublic, kLimitKey, false);
  list_.setTable(table_);  // the column types of the catalogue (amounts as numbers); nothing is ever written
  LoadList();
}

QString ReferencePicker::caption() const { return u"参考单据 - "_s + kindCaption_; }

void ReferencePicker::LoadList() {
  NumberText.clear();
  numberChanged_ = false;
  QString sql = u"select * from "_s + table_ + u" where RQ>=? and RQ<? and SH=?"_s;
  // The upper bound is exclusive: From = To = day D lists RQ from D 00:00 up to, but not
  // including, D+1 00:00.
  QVariantList args{QDateTime(From, QTime(0, 0)), QDateTime(To.addDays(1), QTime(0, 0)), u"T"_s};
  if (Dept != u"%") {
    sql += u"\nand BMBM like ?"_s;
    args << Dept + u'%';
  } else {
    // "%" means every department, narrowed by the operator's department rights instead of a
    // prefix.
    sql += u"\n"_s + DeptRightFilter(u"BMBM"_s, u"and"_s, args);
  }
  if (!partner_.isEmpty() && LimitPartner) {
    sql += u"\nand DWBM=?"_s;
    args << partner_;
  }
  sql += u"\norder by RQ,ID"_s;
  list_.open(db_, sql, args);
}

void ReferencePicker::SetNumberText(const QString& text) {
  NumberText = text;
  // Closed while typing, so Choose returns false until the box is left and the list reopened.
  list_.close();
  numberChanged_ = true;
}

void ReferencePicker::LeaveNumberBox() {
  if (!numberChanged_ || NumberText.isEmpty()) return;
  numberChanged_ = false;
  // The number decides, without date, department or partner; only audited documents are offered
  // (a held sales ticket sold nothing that could come back).
  list_.open(db_, u"select * from "_s + table_ + u" where ID like ? and SH=?"_s, {NumberText + u'%', u"T"_s});
}

void ReferencePicker::ApplyPeriod(const QString& name) {
  // An unknown period name leaves both dates as they were.
  if (const auto range = PeriodRange(name, app().BusinessDate)) {
    From = range->first;
    To = range->second;
  }
}

bool ReferencePicker::Choose() {
  // With no list or no current row, Result keeps its earlier value; an empty ID also returns
  // false.
  if (!list_.active() || list_.currentRow() < 0) return false;
  Result = list_.text(list_.currentRow(), u"ID"_s);
  return !Result.isEmpty();
}

void ReferencePicker::Close() {
  if (!partner_.isEmpty() && app().DefaultIni) app().DefaultIni->writeBool(kPublic, kLimitKey, LimitPartner);
  list_.close();
}

QList<ui::GridColumn> ReferenceColumns() {
  QList<ui::GridColumn> c = {
      ui::gridColumn(u"ID"_s, u"单据编号"_s, 120),  ui::gridColumn(u"RQ"_s, u"单据日期"_s, 130),
      ui::gridColumn(u"BMMC"_s, u"部门"_s, 100),    ui::gridColumn(u"DWMC"_s, u"客户"_s, 120),
      ui::gridColumn(u"ZSL"_s, u"总数量"_s, 60),    ui::gridColumn(u"ZJE"_s, u"总金额"_s, 80),
      ui::gridColumn(u"ZSE"_s, u"总税额"_s, 70),    ui::gridColumn(u"ZHJ"_s, u"总合计"_s, 80),
      ui::gridColumn(u"JBRMC"_s, u"经办人"_s, 70),  ui::gridColumn(u"ZDR"_s, u"制单人"_s, 70),
      ui::gridColumn(u"SHR"_s, u"审核人"_s, 70),    ui::gridColumn(u"BZ"_s, u"备注"_s, 150),
  };
  for (ui::GridColumn& col : c) {
    col.readOnly = true;
    // Every amount, the total quantity too, shows "0.00".
    if (col.fieldName == u"ZSL" || col.fieldName == u"ZJE" || col.fieldName == u"ZSE" || col.fieldName == u"ZHJ")
      col.displayFormat = u"0.00"_s;
    if (col.fieldName == u"RQ") col.displayFormat = u"yyyy-MM-dd HH:mm:ss"_s;
  }
  return c;
}

}  // namespace till::frontdesk
