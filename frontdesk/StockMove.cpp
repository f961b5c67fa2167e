#include "frontdesk/StockMove.h"

#include "core/AppState.h"
#include "core/Numbers.h"
#include "core/db/Dialect.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

db::Rows LockStockRow(db::Database& db, const QString& stockDept, const StockLine& line,
                      const StockMoveOptions& options) {
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, u"库存只能在单据的事务中修改"_s);
  const QVariantList keys{stockDept, line.SPBM, line.YSBM, line.CHKH};
  const QString select =
      u"select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s + db.dialect().forUpdate();
  db::Rows row = db.query(select, keys);
  if (row.empty()) {
    // A missing row is created; when another till creates it at the same moment, its row is used.
    db.tryExec(u"insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,YSMC,RKRQ,KCSL,KCJE,CBJJ) values (?,?,?,?,?,?,0,0,0)"_s,
               keys + QVariantList{line.YSMC, options.newRowDate});
    row = db.query(select, keys);
    if (row.empty())
      throw db::DbError(db::DbError::Kind::Statement, u"库存记录[%1]不能建立！"_s.arg(line.SPBM));
  }
  return row;
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const StockMoveOptions& options) {
  const db::Rows row = LockStockRow(db, stockDept, line, options);
  const double oldQuantity = row.number(0, u"KCSL"_s);
  const double sign = direction == StockDirection::Out ? -1 : 1;
  const double kcsl = RoundDecimals(4, QString(), oldQuantity + sign * quantity);
  const double kcje = RoundDecimals(4, QString(), row.number(0, u"KCJE"_s) + sign * amount);
  double cbjj = row.number(0, u"CBJJ"_s);
  if (kcsl > 0) cbjj = RoundDecimals(app().settings.PriceDecimals, u"成本均价"_s, kcje / kcsl);
  if (options.negative == NegativeStock::AsConfigured && !app().settings.ALLOW_FKC && kcsl < 0)
    throw StockMoveError(action + u"后，"_s + options.subject + u"的库存数量("_s + generalNumberText(oldQuantity) +
                         u")将为负数！"_s);
  QString set = u"SXBM=?,KCSL=?,KCJE=?,CBJJ=?"_s;
  QVariantList args{line.SXBM, kcsl, kcje, cbjj};
  if (options.writeColourName) {
    set += u",YSMC=?"_s;
    args << line.YSMC;
  }
  db.execOne(u"update KC_KCDTB set "_s + set + u" where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s,
             args + QVariantList{stockDept, line.SPBM, line.YSBM, line.CHKH},
             u"库存记录[%1]已被其他用户删除！"_s.arg(line.SPBM));
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject) {
  StockMoveOptions options;
  options.subject = subject;
  MoveStock(db, stockDept, line, quantity, amount, direction, action, options);
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, NegativeStock negative) {
  StockMoveOptions options;
  options.negative = negative;
  MoveStock(db, stockDept, line, quantity, amount, direction, action, options);
}

}  // namespace till::frontdesk
