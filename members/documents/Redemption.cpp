/*
 * Holds the logic of the points redemption document. Typed points are checked against the member's
 * remaining points, and the header is checked before a save. Each write stamps the saver and the
 * approval flag. Approving or unapproving moves the stored points between the member's SYJF and
 * DXJF columns while the member's row is locked. The history gathers approved rows from the sales,
 * return and redemption tables into one sorted list that ends with a total row, and then labels
 * that list for a read-only grid.
 */
#include "members/documents/Redemption.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"

#include <algorithm>

namespace till::members {

namespace {

// Serves both as the display label of the parsed field and as the name passed to ParseNumber, so
// its messages name the redeemed points.
const QString kPoints = QStringLiteral("兑现积分");

QString tooManyPointsText() { return QStringLiteral("[兑现积分]不能大于[剩余积分]！"); }

}  // namespace

RedemptionDocument::RedemptionDocument() : MemberDocument(QStringLiteral("DFD"), QStringLiteral("兑现积分单")) {}

double RedemptionDocument::remainingPoints() const {
  // With no member row the result is 0, so any positive amount typed before a member is chosen is
  // refused.
  return memberRow().empty() ? 0 : memberRow().number(0, QStringLiteral("SYJF"));
}

// A new header starts with an empty summary and remark, and with the logged-in user's department
// and staff as department and handler.
void RedemptionDocument::newHeader() {
  setField(QStringLiteral("ZY"), QString());
  setField(QStringLiteral("BZ"), QString());
  setDept(app().login.DeptCode);
  setHandler(app().login.StaffCode);
}

bool RedemptionDocument::setPointsText(const QString& text) {
  // Clears any earlier focus request, so a value that is accepted leaves no box to move to.
  focus_ = DocBox::None;
  if (!editable()) return false;
  DecimalField field;
  field.displayLabel = kPoints;
  field.size = 2;
  double v = 0;
  // A true result from ParseNumber is taken as a rejected text.
  if (ParseNumber(field, text, kPoints, v)) return refuse(DocBox::Points);
  // Checked after parsing, so an empty text leaves the stored DXJF as it was.
  if (text.isEmpty()) return true;
  if (v < 0) {
    ui::warning(QStringLiteral("[兑现积分]不能小于零！"), QStringLiteral("提示："), window());
    return refuse(DocBox::Points);
  }
  // No points redeem nothing, whatever is left (a sale's return may have left fewer than none).
  if (v > 0 && v > remainingPoints() + 1e-9) {
    // Example: with 30 remaining, 30 is accepted and 30.01 is refused. The 1e-9 margin absorbs
    // floating-point noise in the comparison.
    ui::warning(tooManyPointsText(), QStringLiteral("提示："), window());
    return refuse(DocBox::Points);
  }
  setField(QStringLiteral("DXJF"), v);
  return true;
}

void RedemptionDocument::setContent(const QString& text) {
  // The field is written only when the text differs from the stored one, so repeated edit signals
  // carrying the same text set nothing.
  if (editable() && text != this->text(QStringLiteral("DXNR"))) setField(QStringLiteral("DXNR"), text);
}

// Member, department and handler are required in that order, and the first empty one refuses with
// the focus on its box. Remaining points are not compared here; that check is made at approval,
// under the row lock.
bool RedemptionDocument::CheckZB() {
  if (!isOpen()) return false;
  stampDate();
  if (!requireField(QStringLiteral("DWBM"), QStringLiteral("会员"), DocBox::Member) ||
      !requireField(QStringLiteral("BMBM"), QStringLiteral("部门"), DocBox::Dept) ||
      !requireField(QStringLiteral("JBRBM"), QStringLiteral("经办人"), DocBox::Handler))
    return false;
  if (value(QStringLiteral("DXJF")) < 0) {
    ui::warning(QStringLiteral("[兑现积分]不能小于零！"), QStringLiteral("提示："), window());
    return refuse(DocBox::Points);
  }
  return true;
}

void RedemptionDocument::beforeWrite() {
  // SHR names whoever saved last; an approval saves first.
  setField(QStringLiteral("SHR"), app().login.StaffName);
  // The stored T/F flag is what the history query filters on with SH='T'.
  setField(QStringLiteral("SH"), audited() ? QStringLiteral("T") : QStringLiteral("F"));
}

void RedemptionDocument::moveMember(db::Database& db, bool approve, const db::Rows& stored) {
  // Works from the stored row rounded to 4 decimals, not from what the boxes show.
  const double points = RoundDecimals(4, {}, stored.number(0, QStringLiteral("DXJF")));
  if (points == 0) return;  // a redemption without points moves nothing
  const QString code = stored.text(0, QStringLiteral("DWBM"));
  const QString missing = QStringLiteral("会员[") + code + QStringLiteral("]不存在！");
  // Under the row's lock: points another till redeemed meanwhile are not there to give.
  const db::Rows member =
      db.query(QStringLiteral("select SYJF from BM_WLDW where BM=?") + db.dialect().forUpdate(), {code});
  if (member.empty()) throw db::DbError(db::DbError::Kind::Conflict, missing);
  // Only approval checks that enough points remain; unapproving returns the points without any
  // check. Example: SYJF 20 and points 25 raise a Conflict.
  if (approve && points > member.number(0, QStringLiteral("SYJF")) + 1e-9)
    throw db::DbError(db::DbError::Kind::Conflict, tooManyPointsText());
  // Example: points 10, DXJF 5, SYJF 40. Approving gives DXJF 15 and SYJF 30; unapproving with d =
  // -10 restores 5 and 40.
  const double d = approve ? points : -points;
  // coalesce counts a null column as 0, so a member who never had points still gets a number.
  db.execOne(QStringLiteral("update BM_WLDW set DXJF=round(coalesce(DXJF,0)+CAST(? AS NUMERIC(16,4)),4),"
                            "SYJF=round(coalesce(SYJF,0)-CAST(? AS NUMERIC(16,4)),4) where BM=?"),
             {d, d, code}, missing);
}

// ---------------------------------------------------------------- the history

db::Rows RedemptionHistoryRows(const QString& memberCode) {
  // Each source is queried for this member's approved rows; sales and returns are kept only where
  // they redeemed points (DXJF>0).
  db::Database& db = mainDb();
  std::vector<QVariantList> data;
  struct Source {
    const char* table;
    const char* kind;
    bool pointsOnly;  // documents that redeemed points
    double sign;
    const char* content;  // nullptr: the document's own
  };
  static const Source sources[] = {
      {"XSD_ZB", "销售出库单", true, 1, "用积分兑换现金"},
      {"XTD_ZB", "销售退货单", true, -1, "用积分兑换现金"},
      {"DFD_ZB", "兑现积分单", false, 1, nullptr},
  };
  double total = 0;
  for (const Source& s : sources) {
    const db::Rows rows = db.query(QStringLiteral("select * from ") + QLatin1String(s.table) + QStringLiteral(" where DWBM=?") +
                                       (s.pointsOnly ? QStringLiteral(" and DXJF>0") : QString()) + QStringLiteral(" and SH=?"),
                                   {memberCode, QStringLiteral("T")});
    for (int r = 0; r < rows.size(); ++r) {
      // The sign negates returns, so a return with DXJF 8 counts as -8 both in its row and in the
      // total.
      const double points = s.sign * rows.number(r, QStringLiteral("DXJF"));
      total += points;
      data.push_back({rows.dateTime(r, QStringLiteral("RQ")), QString::fromUtf8(s.kind), rows.text(r, QStringLiteral("ID")),
                      points,
                      s.content ? QString::fromUtf8(s.content) : rows.text(r, QStringLiteral("DXNR")),
                      rows.text(r, QStringLiteral("JBRMC")), rows.text(r, QStringLiteral("BZ"))});
    }
  }
  // Rows are ordered by date, then by number. Rows equal on both keep the table order of the
  // sources, because the sort is stable.
  std::stable_sort(data.begin(), data.end(), [](const QVariantList& a, const QVariantList& b) {
    const QDateTime da = a[0].toDateTime(), dbt = b[0].toDateTime();
    if (da != dbt) return da < dbt;
    return a[2].toString() < b[2].toString();
  });
  // Appended after the sort so the total always stays last. Its date is a null QDateTime.
  data.push_back({QVariant(QMetaType(QMetaType::QDateTime)), QString::fromUtf8(kHistoryTotal), QString(),
                  RoundDecimals(4, {}, total), QString(), QString(), QString()});
  return db::Rows({QStringLiteral("RQ"), QStringLiteral("LX"), QStringLiteral("ID"), QStringLiteral("DXJF"),
                   QStringLiteral("DXNR"), QStringLiteral("JBRMC"), QStringLiteral("BZ")},
                  std::move(data));
}

// The fields are looked up by name after loading. RQ is shown as a date only, and every column is
// read-only.
void OpenRedemptionHistory(db::RowSet& rows, const QString& memberCode) {
  rows.load(RedemptionHistoryRows(memberCode));
  struct Label {
    const char* field;
    const char* label;
    int width;
  };
  static const Label labels[] = {{"RQ", "单据日期", 10}, {"LX", "单据类型", 10}, {"ID", "单据编号", 16}, {"DXJF", "兑现积分", 10},
                                 {"DXNR", "兑现内容", 30}, {"JBRMC", "经办人", 10},  {"BZ", "备注", 30}};
  for (const Label& l : labels) {
    const int c = rows.fieldIndex(QLatin1String(l.field));
    db::FieldInfo f = rows.field(c);
    f.label = QString::fromUtf8(l.label);
    f.displayWidth = l.width;
    f.readOnly = true;
    if (f.name == u"RQ") f.displayFormat = QStringLiteral("yyyy-MM-dd");
    rows.setFieldDisplay(c, f);
  }
}

}  // namespace till::members
