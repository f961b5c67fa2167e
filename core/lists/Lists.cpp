/*
 * Fills client-side row sets for staff, department and code lists, with an optional "全部" row coded
 * "%", and reads the default member level. Department rows go through indented, which rebuilds
 * each row with MC prefixed by blanks for its CC depth, then through loadDepartments, which widens
 * MC, adds the "全部" row and sorts by BM. The remaining helpers are thin wrappers over the row set
 * and the engine's dialect.
 */
#include "core/lists/Lists.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"
#include "core/rules/Rights.h"

namespace till {
namespace {

const QString kAllCode = QStringLiteral("%");
const QString kAllName = QStringLiteral("全部");

// Department rows with MC indented by 4 blanks per level of CC.
db::Rows indented(const db::Rows& rows) {
  const int mc = rows.columnIndex(QStringLiteral("MC"));
  const int cc = rows.columnIndex(QStringLiteral("CC"));
  if (mc < 0) return rows;
  std::vector<QVariantList> data = rows.data();
  for (QVariantList& row : data) {
    const int depth = cc < 0 ? 0 : int(db::toNumber(row[cc]));
    row[mc] = QString(4 * std::max(depth, 0), u' ') + (row[mc].isNull() ? QString() : row[mc].toString());
  }
  return db::Rows(rows.columns(), std::move(data));
}

void loadDepartments(db::RowSet& rows, const db::Rows& data, bool withAll) {
  rows.load(indented(data));
  if (rows.hasField(QStringLiteral("MC"))) {
    db::FieldInfo mc = rows.field(QStringLiteral("MC"));
    mc.displayWidth = 30;
    rows.setFieldDisplay(rows.fieldIndex(QStringLiteral("MC")), mc);
  }
  // MZ gets the "全部" name only where the query read MZ, so IndentDeptList queries without that
  // column still load.
  if (withAll) {
    QVariantMap all{{QStringLiteral("BM"), kAllCode}, {QStringLiteral("MC"), kAllName}};
    if (rows.hasField(QStringLiteral("MZ"))) all.insert(QStringLiteral("MZ"), kAllName);
    rows.appendClientRow(all);
    rows.sort({QStringLiteral("BM")});
  }
  rows.setCurrentRow(0);
}

}  // namespace

void OpenStaffList(db::RowSet& rows, const QString& deptPrefix, bool withAll) {
  QString sql = QStringLiteral("select BM,MC from BM_YG where QY_FLAG=?");
  QVariantList args{QStringLiteral("T")};
  // An empty prefix or "%" keeps every department. Only the prefix's length is pasted into the
  // SQL; the prefix itself is bound. For example, "01" gives substr(BMBM,1,2)=? with "01".
  if (app().settings.LIMIT_YG && !deptPrefix.isEmpty() && deptPrefix != kAllCode) {
    sql += QStringLiteral(" and substr(BMBM,1,%1)=?").arg(deptPrefix.size());
    args << deptPrefix;
  }
  sql += QStringLiteral(" order by BMBM,BM");
  rows.open(mainDb(), sql, args);
  if (withAll) {
    rows.appendClientRow({{QStringLiteral("BM"), kAllCode}, {QStringLiteral("MC"), kAllName}});
    rows.sort({QStringLiteral("BM")});
  }
}

void OpenDeptList(db::RowSet& rows, bool withoutSections, bool withRights, bool withAll) {
  QString sql = QStringLiteral("select BM,MC,CC,FL,LX,XZ,MC as MZ from BM_BM where QY_FLAG=?");
  QVariantList args{QStringLiteral("T")};
  if (withoutSections) {
    // A department without a kind is no section.
    sql += QStringLiteral(" and coalesce(LX,'')<>?");
    args << QStringLiteral("科室");
  }
  // Runs after the section test, so the rights condition's placeholders come after the section's
  // in the same args list.
  if (withRights) sql += DeptRightFilter(QStringLiteral("BM"), QStringLiteral("and"), args);
  sql += QStringLiteral(" order by BM");
  const db::Rows data = mainDb().query(sql, args);
  // Uses the first department by code among the queried rows, before any "全部" row is added, so it
  // is never "%".
  if (app().login.DeptCode.isEmpty() && !data.empty()) app().login.DeptCode = data.text(0, QStringLiteral("BM"));
  loadDepartments(rows, data, withAll);
}

void IndentDeptList(db::RowSet& rows, const QString& sql, const QVariantList& args, bool withAll) {
  loadDepartments(rows, mainDb().query(sql, args), withAll);
}

void OpenListWithAll(db::RowSet& rows, const QString& sql, const QVariantList& args, bool withAll) {
  rows.open(mainDb(), sql, args);
  if (withAll) rows.appendClientRow({{QStringLiteral("BM"), kAllCode}, {QStringLiteral("MC"), kAllName}});
}

void GetDefaultMemberLevel(MemberLevel& level) {
  db::Database& db = mainDb();
  // Largest ZK first, then smallest BM. The dialect writes the engine's own one-row limit.
  const db::Rows r = db.query(QStringLiteral("select * from BM_HYJB order by ZK desc,BM") + db.dialect().limit(1));
  if (r.empty()) {
    level.priceName = QStringLiteral("零售价");
    level.discount = QStringLiteral("100");
    return;
  }
  level.code = r.text(0, QStringLiteral("BM"));
  level.priceName = r.text(0, QStringLiteral("JG"));
  level.doublePoints = r.text(0, QStringLiteral("SB_FLAG"));
  level.upgrade = r.text(0, QStringLiteral("SJ_FLAG"));
  const QVariant zk = r.value(0, QStringLiteral("ZK"));
  // Gives up to 15 significant digits without trailing zeros, e.g. 95.5 becomes "95.5" and 100
  // becomes "100". A null ZK gives an empty discount.
  level.discount = zk.isNull() ? QString() : QString::number(db::toNumber(zk), 'g', 15);
}

bool HasPendingChanges(const db::RowSet& rows) { return rows.hasPendingChanges(); }

QVariantList RowSetValues(std::initializer_list<const db::RowSet*> sets) {
  QVariantList values;
  for (const db::RowSet* rs : sets) {
    values << rs->rowCount();
    for (int r = 0; r < rs->rowCount(); ++r)
      for (int c = 0; c < rs->fieldCount(); ++c) values << rs->value(r, c);
  }
  return values;
}

bool AddClientField(db::RowSet& rows, const QString& name, const QString& label, int type, int size, int displayWidth,
                    bool visible) {
  db::FieldInfo f;
  f.name = name;
  f.label = label;
  f.visible = visible;
  switch (type) {
    case 1:
      f.type = db::FieldType::Text;
      f.size = size;
      break;
    case 3:
      f.type = db::FieldType::Integer;
      break;
    case 8:
      f.type = db::FieldType::Decimal;
      f.decimals = 4;
      break;
    case 9:
    case 11:
      f.type = type == 9 ? db::FieldType::Date : db::FieldType::DateTime;
      // Only the date types read size, and only size 10 sets the width and format. A displayWidth
      // above 0 still replaces that width below, while the format stays.
      if (size == 10) {
        f.displayWidth = 10;
        f.displayFormat = QStringLiteral("yyyy-MM-dd");
      }
      break;
    default:
      return false;
  }
  if (displayWidth > 0) f.displayWidth = displayWidth;
  rows.addClientField(f);
  return true;
}

QString SqlNowFunction() {
  // DBType 0 selects SQLite; any other value selects PostgreSQL.
  return db::makeDialect(app().login.DBType == 0 ? db::Engine::SQLite : db::Engine::PostgreSQL)->now();
}

}  // namespace till
