/*
 * Locks and updates the stock rows of KC_KCDTB, one row per department, goods, colour and serial,
 * inside the caller's open transaction. LockStockRow reads one row with the dialect's lock clause
 * and creates a zero row when none exists. LockStockRows locks many rows with one ordered select,
 * optionally with every row sharing a serial in any department, and then creates the rows still
 * missing through LockStockRow. MoveStock locks the row, applies the signed quantity and amount,
 * recomputes the average cost, refuses negative stock when configured to, and writes the row back.
 * The two short overloads each set one option and forward.
 */
#include "frontdesk/StockMove.h"

#include "core/AppState.h"
#include "core/Numbers.h"
#include "core/db/Dialect.h"

#include <QStringList>

#include <map>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

db::Rows LockStockRow(db::Database& db, const QString& stockDept, const StockLine& line,
                      const StockMoveOptions& options) {
  // The row lock lasts only until the transaction ends, so outside one the check-then-update below
  // would protect nothing.
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, u"库存只能在单据的事务中修改"_s);
  const QVariantList keys{stockDept, line.SPBM, line.YSBM, line.CHKH};
  // When the dialect's forUpdate() text is empty, this select carries no lock clause at all.
  const QString select =
      u"select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s + db.dialect().forUpdate();
  db::Rows row = db.query(select, keys);
  if (row.empty()) {
    // A missing row is created; when another till creates it at the same moment, its row is used.
    db.tryExec(u"insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,YSMC,RKRQ,KCSL,KCJE,CBJJ) values (?,?,?,?,?,?,0,0,0)"_s,
               keys + QVariantList{line.YSMC, options.newRowDate});
    // The insert's result is ignored, so the row is read again; an empty result here means neither
    // this insert nor another till's produced a row.
    row = db.query(select, keys);
    if (row.empty())
      throw db::DbError(db::DbError::Kind::Statement, u"库存记录[%1]不能建立！"_s.arg(line.SPBM));
  }
  return row;
}

void LockStockRows(db::Database& db, const QString& stockDept, const std::vector<StockLine>& lines,
                   const StockMoveOptions& options, bool serialRowsEverywhere) {
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, u"库存只能在单据的事务中修改"_s);
  // With no lines, or a dialect without a lock clause, nothing is locked or created here;
  // MoveStock's own LockStockRow still creates missing rows later.
  if (lines.empty() || db.dialect().forUpdate().isEmpty()) return;
  using Key = std::tuple<QString, QString, QString>;  // goods, colour, serial in stockDept
  // Keyed by goods, colour and serial, so duplicate lines give one condition; emplace keeps the
  // first line of a duplicate, e.g. two lines of goods A, colour 01, empty serial lock one row.
  std::map<Key, const StockLine*> own;
  std::set<QString> serials;
  for (const StockLine& l : lines) {
    own.emplace(Key{l.SPBM, l.YSBM, l.CHKH}, &l);
    // Serial rows of other departments are only locked, never created; an empty serial is never
    // collected.
    if (serialRowsEverywhere && !l.CHKH.isEmpty()) serials.insert(l.CHKH);
  }
  QStringList where;
  QVariantList args;
  for (const auto& [key, line] : own) {
    where << u"(BMBM=? and SPBM=? and YSBM=? and CHKH=?)"_s;
    args << stockDept << std::get<0>(key) << std::get<1>(key) << std::get<2>(key);
  }
  if (!serials.empty()) {
    where << u"CHKH in ("_s + QStringList(QList<QString>(qsizetype(serials.size()), u"?"_s)).join(u',') + u')';
    for (const QString& s : serials) args << s;
  }
  // One statement: the server locks the rows in the order it returns them.
  const db::Rows locked = db.query(u"select BMBM,SPBM,YSBM,CHKH from KC_KCDTB where "_s + where.join(u" or "_s) +
                                       u" order by BMBM,SPBM,YSBM,CHKH"_s + db.dialect().forUpdate(),
                                   args);
  // Only rows of stockDept strike keys out; rows found through the serial condition in other
  // departments stay locked but do not count, so what remains are keys with no row yet.
  for (int r = 0; r < locked.size(); ++r)
    if (locked.text(r, u"BMBM"_s) == stockDept)
      own.erase(Key{locked.text(r, u"SPBM"_s), locked.text(r, u"YSBM"_s), locked.text(r, u"CHKH"_s)});
  // What is missing is made, in the same order.
  for (const auto& [key, line] : own) LockStockRow(db, stockDept, *line, options);
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const StockMoveOptions& options) {
  const db::Rows row = LockStockRow(db, stockDept, line, options);
  // Example: KCSL 5 and KCJE 50 moved out by quantity 2 and amount 20 give KCSL 3, KCJE 30 and
  // CBJJ 10.
  const double oldQuantity = row.number(0, u"KCSL"_s);
  const double sign = direction == StockDirection::Out ? -1 : 1;
  const double kcsl = RoundDecimals(4, QString(), oldQuantity + sign * quantity);
  const double kcje = RoundDecimals(4, QString(), row.number(0, u"KCJE"_s) + sign * amount);
  double cbjj = row.number(0, u"CBJJ"_s);
  // At zero or below the division is skipped and the stored average cost stays as it was.
  if (kcsl > 0) cbjj = RoundDecimals(app().settings.PriceDecimals, u"成本均价"_s, kcje / kcsl);
  // The check follows the arithmetic but precedes the update, so a refused move leaves the row's
  // values untouched; the text shows the old quantity, not the would-be negative one.
  // NegativeStock::Allowed skips it.
  if (options.negative == NegativeStock::AsConfigured && !app().settings.ALLOW_FKC && kcsl < 0)
    throw StockMoveError(action + u"后，"_s + options.subject + u"的库存数量("_s + generalNumberText(oldQuantity) +
                         u")将为负数！"_s);
  QString set = u"SXBM=?,KCSL=?,KCJE=?,CBJJ=?"_s;
  QVariantList args{line.SXBM, kcsl, kcje, cbjj};
  // Without this option the row keeps the colour name it already has.
  if (options.writeColourName) {
    set += u",YSMC=?"_s;
    args << line.YSMC;
  }
  // execOne is given the text for a row another user deleted between the lock and this update.
  db.execOne(u"update KC_KCDTB set "_s + set + u" where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s,
             args + QVariantList{stockDept, line.SPBM, line.YSBM, line.CHKH},
             u"库存记录[%1]已被其他用户删除！"_s.arg(line.SPBM));
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject) {
  // Only the subject is set; every other option keeps StockMoveOptions' defaults.
  StockMoveOptions options;
  options.subject = subject;
  MoveStock(db, stockDept, line, quantity, amount, direction, action, options);
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, NegativeStock negative) {
  // Only the negative-stock rule is set; the subject keeps its default.
  StockMoveOptions options;
  options.negative = negative;
  MoveStock(db, stockDept, line, quantity, amount, direction, action, options);
}

}  // namespace till::frontdesk
