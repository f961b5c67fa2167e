#pragma once
// The reference picker without its dialog (TFormCX_CKDJ, "参考单据"): the audited documents of
// one header table in a date range, of a department (or every department the operator may see)
// and, when so asked, of one partner; or, by a typed number prefix alone, every audited document
// whose number begins with it. It hands back the number of the chosen document; the return ticket uses
// it to pick the sales ticket it copies.

#include "core/DataModule.h"
#include "core/db/RowSet.h"

#include <QDate>
#include <QList>
#include <QString>

namespace till {
namespace ui {
struct GridColumn;
}

namespace frontdesk {

class ReferencePicker {
 public:
  // `table`: a header table of the front-desk kinds ("XSD_ZB"); any other name is refused
  // (DbError Usage). `mode` 1 hides the number panel, 2 the dates, period, department and
  // partner limit.
  ReferencePicker(const QString& deptCode, const QString& partnerCode, const QString& table,
                  const QString& kindCaption, int mode, db::Database& db = mainDb());

  QString caption() const;
  int mode() const { return mode_; }
  const QString& partnerCode() const { return partner_; }
  // The check box "限制往来单位" is shown only with a partner code.
  bool partnerLimitShown() const { return !partner_.isEmpty(); }

  db::RowSet& list() { return list_; }
  db::RowSet& departments() { return depts_; }

  // ---- what the dialog's boxes hold
  QString Dept;  // "%" for "全部"
  QDate From, To;
  bool LimitPartner = false;  // [Public] LIMIT_WLDW
  QString NumberText;
  QString Result;

  // "汇总[&H]": the list of the dates, department and partner; empties the number box.
  void LoadList();
  // The number box: a change closes the list; leaving it with a changed text lists the audited
  // documents whose numbers begin with it.
  void SetNumberText(const QString& text);
  void LeaveNumberBox();
  // The period box: both dates from the business date ("时段选择" leaves them).
  void ApplyPeriod(const QString& name);
  // "选中[&O]", a double click, Ctrl+Enter: the current row's number; true when one was chosen.
  bool Choose();
  // The dialog closes: the partner limit is remembered.
  void Close();

 private:
  db::Database& db_;
  QString partner_;
  QString table_;
  QString kindCaption_;
  int mode_;
  bool numberChanged_ = false;
  db::RowSet list_, depts_;
};

// The list's columns: 单据编号, 单据日期, 部门, 客户, the totals, 经办人, 制单人, 审核人, 备注.
QList<ui::GridColumn> ReferenceColumns();

}  // namespace frontdesk
}  // namespace till
