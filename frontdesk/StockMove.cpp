#include "frontdesk/StockMove.h"

#include "core/AppState.h"
#include "core/Numbers.h"
#include "core/db/Dialect.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

void moveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject, NegativeStock negative) {
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, u"库存只能在单据的事务中修改"_s);
  const QVariantList keys{stockDept, line.SPBM, line.YSBM, line.CHKH};
  const QString select =
      u"select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s + db.dialect().forUpdate();
  db::Rows row = db.query(select, keys);
  if (row.empty()) {
    // A missing row is created; when another till creates it at the same moment, its row is used.
    db.tryExec(u"insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) values (?,?,?,?,?,0,0,0)"_s,
               keys + QVariantList{line.YSMC});
    row = db.query(select, keys);
    if (row.empty())
      throw db::DbError(db::DbError::Kind::Statement, u"库存记录[%1]不能建立！"_s.arg(line.SPBM));
  }
  const double oldQuantity = row.number(0, u"KCSL"_s);
  const double sign = direction == StockDirection::Out ? -1 : 1;
  const double kcsl = RoundDecimals(4, QString(), oldQuantity + sign * quantity);
  const double kcje = RoundDecimals(4, QString(), row.number(0, u"KCJE"_s) + sign * amount);
  double cbjj = row.number(0, u"CBJJ"_s);
  if (kcsl > 0) cbjj = RoundDecimals(app().settings.PriceDecimals, u"成本均价"_s, kcje / kcsl);
  if (negative == NegativeStock::AsConfigured && !app().settings.ALLOW_FKC && kcsl < 0)
    throw StockMoveError(action + u"后，"_s + subject + u"的库存数量("_s + generalNumberText(oldQuantity) + u")将为负数！"_s);
  db.execOne(u"update KC_KCDTB set SXBM=?,KCSL=?,KCJE=?,CBJJ=? where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s,
             QVariantList{line.SXBM, kcsl, kcje, cbjj} + keys, u"库存记录[%1]已被其他用户删除！"_s.arg(line.SPBM));
}

}  // namespace

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject) {
  moveStock(db, stockDept, line, quantity, amount, direction, action, subject, NegativeStock::AsConfigured);
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, NegativeStock negative) {
  moveStock(db, stockDept, line, quantity, amount, direction, action, u"当前行商品"_s, negative);
}

}  // namespace till::frontdesk
