#include "core/rules/Prices.h"

#include "core/AppState.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"

namespace till {

namespace {

// Column names reach SQL text only after one of these checks; every value is bound.
QString checkedPriceField(const QString& field) {
  for (const QString& f : PriceLevelFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0) return f;
  throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("[%1]不是价格字段").arg(field));
}

QString checkedGoodsField(const QString& field) {
  const db::TableDef* t = db::Catalogue::builtIn().table(QStringLiteral("BM_SP"));
  const db::ColumnDef* c = t ? t->column(field) : nullptr;
  static const QStringList numericTypes = {QStringLiteral("numeric"),  QStringLiteral("decimal"),
                                           QStringLiteral("integer"),  QStringLiteral("int"),
                                           QStringLiteral("smallint"), QStringLiteral("float"),
                                           QStringLiteral("money")};
  if (!c || !numericTypes.contains(c->type.toLower()))
    throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("[%1]不是商品的数值字段").arg(field));
  return c->name;
}

// The six price columns a line takes from the customer's last sale, in the order they are copied.
const QStringList& lastSaleFields() {
  static const QStringList f = {QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("ZK"),
                                QStringLiteral("DJ"), QStringLiteral("DJ_HS"), QStringLiteral("RT")};
  return f;
}

}  // namespace

void GetStockDeptCode(QString& deptCode, const db::Rows* deptRow, int row, db::Database& db) {
  QString bm, fl, lx;
  bool found = false;
  if (deptRow) {
    found = row >= 0 && row < deptRow->size();
    if (found) {
      bm = deptRow->text(row, QStringLiteral("BM"));
      fl = deptRow->text(row, QStringLiteral("FL"));
      lx = deptRow->text(row, QStringLiteral("LX"));
    }
  } else {
    const db::Rows r = db.query(QStringLiteral("select BM,FL,LX from BM_BM where BM=?"), {deptCode});
    found = !r.empty();
    if (found) {
      bm = r.text(0, QStringLiteral("BM"));
      fl = r.text(0, QStringLiteral("FL"));
      lx = r.text(0, QStringLiteral("LX"));
    }
  }
  if (!found) {
    deptCode.clear();
    return;
  }
  deptCode = lx == u"科室" ? fl : bm;
}

const QStringList& PriceLevelNames() {
  static const QStringList n = {QStringLiteral("成本价"), QStringLiteral("批发价"), QStringLiteral("零售价"),
                                QStringLiteral("会员价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
  return n;
}

const QStringList& PriceLevelFields() {
  static const QStringList f = {QStringLiteral("CBJJ"), QStringLiteral("PFJ"), QStringLiteral("LSJ"),
                                QStringLiteral("HYJ"),  QStringLiteral("P1"),  QStringLiteral("P2"),
                                QStringLiteral("P3"),   QStringLiteral("P4"),  QStringLiteral("P5")};
  return f;
}

QString GetPriceLevelNames(bool withCost) {
  QStringList names = PriceLevelNames();
  if (!withCost) names.removeFirst();
  return names.join(u',');
}

QString PriceLevelToField(const QString& levelName, const QString& defaultField) {
  const int i = PriceLevelNames().indexOf(levelName);
  if (i >= 0) return PriceLevelFields().at(i);
  return defaultField.isEmpty() ? QStringLiteral("LSJ") : defaultField;
}

bool IsPriceField(const QString& field) {
  for (const QString& f : PriceLevelFields())
    if (f.compare(field, Qt::CaseInsensitive) == 0) return true;
  return false;
}

db::SqlCondition GoodsFieldStatement(const QString& field, const QString& goodsCode) {
  return {QStringLiteral("select %1 from BM_SP where BM=?").arg(checkedGoodsField(field)), {goodsCode}};
}

double GetGoodsField(const QString& field, const QString& goodsCode, db::Database& db) {
  const db::SqlCondition s = GoodsFieldStatement(field, goodsCode);
  return db::toNumber(db.scalar(s.sql, s.args));
}

db::SqlCondition LastSalePriceStatement(const QString& customerCode, const QString& goodsCode, db::Database& db) {
  // Ties on the date go to the later ticket number, so the answer never depends on the plan.
  // The goods' lines lead and each one's ticket is read by its number: the walk-in customer holds
  // most tickets, so reading the customer's tickets first would cost more the longer the shop
  // sells (PostgreSQL's kept plan does so). `DWBM || ''` equals `DWBM` for every value, NULL
  // included, but no index serves it, so neither engine starts from the customer's tickets.
  return {QStringLiteral("select M.YJ,M.YJ_HS,M.DJ,M.DJ_HS,M.ZK,M.RT from XSD_ZB Z,XSD_MX M where Z.ID=M.ID "
                         "and Z.DWBM||''=? and M.SPBM=? and Z.SH=? order by Z.RQ desc, Z.ID desc, M.XH desc") +
              db.dialect().limit(1),
          {customerCode, goodsCode, QStringLiteral("T")}};
}

double GetLastSalePrice(const QString& customerCode, const QString& goodsCode, const LineFieldSetter& setLineField,
                        db::Database& db) {
  const db::SqlCondition s = LastSalePriceStatement(customerCode, goodsCode, db);
  const db::Rows r = db.query(s.sql, s.args);
  if (r.empty()) return 0;
  if (setLineField)
    for (const QString& f : lastSaleFields()) setLineField(f, r.value(0, f));
  const QString basis = app().settings.SJ_GZFS;
  return r.hasColumn(basis) ? r.number(0, basis) : 0;
}

db::SqlCondition SpecialPriceStatement(const QString& deptCode, const QString& goodsCode, const QString& priceField,
                                       const QDate& day, db::Database& db) {
  const QString col = checkedPriceField(priceField);
  // Valid on the day when the validity begins before the next day and ends on the day or later:
  // the first and the last day count whole, whatever time of day the document holds.
  return {QStringLiteral("select M.%1 from TJD_ZB Z,TJD_MX M where Z.ID=M.ID and M.SPBM=? "
                         "and Z.SSSJ1<? and Z.SSSJ2>=? and Z.SH=? and (Z.BMBM like ? or Z.BMBM=?) "
                         "order by Z.RQ desc, Z.ID desc, M.XH")
                  .arg(col) +
              db.dialect().limit(1),
          {goodsCode, day.addDays(1), day, QStringLiteral("T"), deptCode + u'%', QStringLiteral("%")}};
}

double GetSpecialPrice(const QString& deptCode, const QString& goodsCode, const QString& priceField, const QDate& day,
                       db::Database& db) {
  const db::SqlCondition s = SpecialPriceStatement(deptCode, goodsCode, priceField, day, db);
  const db::Rows r = db.query(s.sql, s.args);
  return r.empty() ? 0 : db::toNumber(r.value(0, 0));
}

db::SqlCondition DepartmentPriceStatement(const QString& deptCode, const QString& goodsCode, const QString& priceField) {
  return {QStringLiteral("select %1 from SP_PRICE where BMBM=? and SPBM=?").arg(checkedPriceField(priceField)),
          {deptCode, goodsCode}};
}

double GetDepartmentPrice(const QString& deptCode, const QString& goodsCode, const QString& priceField,
                          db::Database& db) {
  const db::SqlCondition s = DepartmentPriceStatement(deptCode, goodsCode, priceField);
  return db::toNumber(db.scalar(s.sql, s.args));
}

namespace {

// The first matching stock row's cost; `found` tells whether there was one.
double stockRowCost(db::Database& db, const QString& stockDept, const QString& goodsCode, const QString& colour,
                    const QString& serial, bool allKeys, bool* found) {
  QString sql = QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?");
  QVariantList args{stockDept, goodsCode};
  if (allKeys || !colour.isEmpty()) {
    sql += QStringLiteral(" and YSBM=?");
    args << colour;
  }
  if (allKeys || !serial.isEmpty()) {
    sql += QStringLiteral(" and CHKH=?");
    args << serial;
  }
  sql += QStringLiteral(" order by YSBM, CHKH") + db.dialect().limit(1);
  const db::Rows r = db.query(sql, args);
  if (found) *found = !r.empty();
  return r.empty() ? 0 : r.number(0, QStringLiteral("CBJJ"));
}

double orPurchasePrice(double cost, const QString& goodsCode, db::Database& db) {
  if (app().settings.ALLOW_FKC && cost == 0) return GetGoodsField(QStringLiteral("JJ"), goodsCode, db);
  return cost;
}

}  // namespace

double GetStockCost(const QString& stockDept, const QString& goodsCode, const QString& colour, const QString& serial,
                    db::Database& db) {
  return orPurchasePrice(stockRowCost(db, stockDept, goodsCode, colour, serial, false, nullptr), goodsCode, db);
}

bool TryGetStockCost(const QString& stockDept, const QString& goodsCode, const QString& colour, const QString& serial,
                     double& cost, db::Database& db) {
  bool found = false;
  const double c = stockRowCost(db, stockDept, goodsCode, colour, serial, true, &found);
  if (!found && !app().settings.ALLOW_FKC) return false;
  cost = orPurchasePrice(c, goodsCode, db);
  return true;
}

}  // namespace till
