#include "frontdesk/stock/StockMove.h"

#include "core/AppState.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"
#include "core/rules/Numbers.h"

#include <QStringList>

#include <map>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using RowKey = std::tuple<QString, QString, QString>;  // goods, colour, serial in the document's department

// Reads, and on the server locks, the rows of `keys` in `stockDept` and (`serials`) every row of
// those serial numbers in any department, in one statement ordered by department, goods, colour
// and serial: the server locks the rows in the order it returns them.
db::SqlCondition stockRowsStatement(db::Database& db, const QString& stockDept, const std::vector<RowKey>& keys,
                                    const std::set<QString>& serials) {
  QStringList where;
  QVariantList args;
  for (const RowKey& key : keys) {
    where << u"(BMBM=? and SPBM=? and YSBM=? and CHKH=?)"_s;
    args << stockDept << std::get<0>(key) << std::get<1>(key) << std::get<2>(key);
  }
  if (!serials.empty()) {
    where << u"CHKH in ("_s + QStringList(QList<QString>(qsizetype(serials.size()), u"?"_s)).join(u',') + u')';
    for (const QString& s : serials) args << s;
  }
  // SQLite, whose write transaction holds the whole database, locks no rows and needs no order.
  const QString lock = db.dialect().forUpdate();
  return {u"select BMBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ from KC_KCDTB where "_s + where.join(u" or "_s) +
              (lock.isEmpty() ? QString() : u" order by BMBM,SPBM,YSBM,CHKH"_s + lock),
          args};
}

db::Rows readStockRows(db::Database& db, const QString& stockDept, const std::vector<RowKey>& keys,
                       const std::set<QString>& serials) {
  const db::SqlCondition s = stockRowsStatement(db, stockDept, keys, serials);
  return db.query(s.sql, s.args);
}

// The document's own rows (each key once, in key order) and the serials to refuse when repeated.
std::map<RowKey, const StockLine*> ownRows(const std::vector<StockMoveLine>& lines, bool refuseRepeatedSerials,
                                          std::set<QString>* serials) {
  std::map<RowKey, const StockLine*> own;
  for (const StockMoveLine& m : lines) {
    own.emplace(RowKey{m.stock.SPBM, m.stock.YSBM, m.stock.CHKH}, &m.stock);
    if (refuseRepeatedSerials && !m.stock.CHKH.isEmpty()) serials->insert(m.stock.CHKH);
  }
  return own;
}

std::vector<RowKey> keysOf(const std::map<RowKey, const StockLine*>& own) {
  std::vector<RowKey> keys;
  for (const auto& [key, line] : own) keys.push_back(key);
  return keys;
}

// HoldLineGoods's statement, empty without goods.
db::SqlCondition holdGoodsStatement(db::Database& db, const std::vector<LineGoods>& goods) {
  std::set<QString> codes;
  for (const LineGoods& g : goods) codes.insert(g.SPBM);
  if (codes.empty()) return {};
  QVariantList args;
  for (const QString& c : codes) args << c;
  // A key-share lock keeps the code from being changed or deleted, and nothing else: other tills
  // booking the same goods, or a price changed meanwhile, wait for nothing. In code order, as the
  // rename locks its one row.
  return {u"select BM from BM_SP where BM in ("_s + QStringList(QList<QString>(args.size(), u"?"_s)).join(u',') +
              u") order by BM"_s + (db.engine() == db::Engine::PostgreSQL ? u" for key share"_s : QString()),
          args};
}

// A row's quantity, value and average cost after one line's move, as every move computes them;
// throws StockMoveError when the options refuse the quantity it leaves.
struct StockLevel {
  double kcsl = 0, kcje = 0, cbjj = 0;

  void move(double quantity, double amount, StockDirection direction, const QString& action,
            const StockMoveOptions& options) {
    const double oldQuantity = kcsl;
    const double sign = direction == StockDirection::Out ? -1 : 1;
    kcsl = RoundDecimals(4, QString(), oldQuantity + sign * quantity);
    kcje = RoundDecimals(4, QString(), kcje + sign * amount);
    if (kcsl > 0) cbjj = RoundDecimals(app().settings.PriceDecimals, u"成本均价"_s, kcje / kcsl);
    if (options.negative == NegativeStock::AsConfigured && !app().settings.ALLOW_FKC && kcsl < 0)
      throw StockMoveError(action + u"后，"_s + options.subject + u"的库存数量("_s + generalNumberText(oldQuantity) +
                           u")将为负数！"_s);
  }
  // KCSL, KCJE and CBJJ as the stock row keeps them.
  QVariantList written() const {
    const QString table = u"KC_KCDTB"_s;
    return {db::StoredNumber(table, u"KCSL"_s, kcsl), db::StoredNumber(table, u"KCJE"_s, kcje),
            db::StoredNumber(table, u"CBJJ"_s, cbjj)};
  }
};

void requireTransaction(db::Database& db) {
  if (!db.inTransaction())
    throw db::DbError(db::DbError::Kind::Usage, u"库存只能在单据的事务中修改"_s);
}

}  // namespace

db::Rows LockStockRow(db::Database& db, const QString& stockDept, const StockLine& line,
                      const StockMoveOptions& options) {
  requireTransaction(db);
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

void MoveStockLines(db::Database& db, const QString& stockDept, const std::vector<StockMoveLine>& lines,
                    StockDirection direction, const QString& action, const StockMoveOptions& options,
                    bool refuseRepeatedSerials, const std::function<void(const StockCostOf&)>& check) {
  requireTransaction(db);
  if (lines.empty()) return;
  struct Row {
    StockLevel level;
    bool moved = false;
    const StockLine* last = nullptr;  // the last line that moved it
  };
  // Every row read, by department and key; the document's own rows in key order.
  std::map<std::tuple<QString, QString, QString, QString>, Row> rows;
  const auto rowOf = [](const QString& dept, const StockLine& l) {
    return std::tuple<QString, QString, QString, QString>{dept, l.SPBM, l.YSBM, l.CHKH};
  };
  std::set<QString> serials;
  const std::map<RowKey, const StockLine*> own = ownRows(lines, refuseRepeatedSerials, &serials);
  const auto take = [&](const db::Rows& read) {
    for (int r = 0; r < read.size(); ++r) {
      Row& row = rows[{read.text(r, u"BMBM"_s), read.text(r, u"SPBM"_s), read.text(r, u"YSBM"_s), read.text(r, u"CHKH"_s)}];
      row.level = {read.number(r, u"KCSL"_s), read.number(r, u"KCJE"_s), read.number(r, u"CBJJ"_s)};
    }
  };
  take(readStockRows(db, stockDept, keysOf(own), serials));
  // The missing rows are made in one statement (in key order); a row another till made at the
  // same moment is taken as it is.
  std::vector<RowKey> missing;
  QStringList values;
  QVariantList args;
  for (const auto& [key, line] : own) {
    if (rows.count(rowOf(stockDept, *line))) continue;
    missing.push_back(key);
    values << u"(?,?,?,?,?,?,0,0,0)"_s;
    args << stockDept << line->SPBM << line->YSBM << line->CHKH << line->YSMC << options.newRowDate;
  }
  if (!missing.empty()) {
    db.exec(u"insert into KC_KCDTB (BMBM,SPBM,YSBM,CHKH,YSMC,RKRQ,KCSL,KCJE,CBJJ) values "_s + values.join(u',') +
                u" on conflict do nothing"_s,
            args);
    take(readStockRows(db, stockDept, missing, {}));
    for (const RowKey& key : missing)
      if (!rows.count({stockDept, std::get<0>(key), std::get<1>(key), std::get<2>(key)}))
        throw db::DbError(db::DbError::Kind::Statement, u"库存记录[%1]不能建立！"_s.arg(std::get<0>(key)));
  }
  if (check)
    check([&](const StockLine& l) {
      const auto it = rows.find(rowOf(stockDept, l));
      return it == rows.end() ? 0.0 : it->second.level.cbjj;
    });
  // The moves line after line, as MoveStock makes them one by one.
  for (const StockMoveLine& m : lines) {
    if (refuseRepeatedSerials && !m.stock.CHKH.isEmpty())
      for (const auto& [key, row] : rows)
        if (std::get<3>(key) == m.stock.CHKH && row.level.kcsl > 0)
          throw db::DbError(db::DbError::Kind::Conflict, u"当前行商品的串号卡号重复！"_s);
    Row& row = rows.at(rowOf(stockDept, m.stock));
    row.level.move(m.quantity, m.amount, direction, action, options);
    row.moved = true;
    row.last = &m.stock;
  }
  // Every row moved, written once: on the server in one statement; SQLite, which would build a
  // temporary table of the values, a row at a time.
  if (db.engine() == db::Engine::SQLite) {
    const QString colourName = options.writeColourName ? u",YSMC=?"_s : QString();
    for (const auto& [key, row] : rows) {
      if (!row.moved) continue;
      QVariantList rowArgs = QVariantList{row.last->SXBM} + row.level.written();
      if (options.writeColourName) rowArgs << row.last->YSMC;
      rowArgs << stockDept << std::get<1>(key) << std::get<2>(key) << std::get<3>(key);
      db.execOne(u"update KC_KCDTB set SXBM=?,KCSL=?,KCJE=?,CBJJ=?"_s + colourName +
                     u" where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s,
                 rowArgs, u"库存记录[%1]已被其他用户删除！"_s.arg(std::get<1>(key)));
    }
    return;
  }
  values.clear();
  args.clear();
  int moved = 0;
  QString firstGoods;
  for (const auto& [key, row] : rows) {
    if (!row.moved) continue;
    ++moved;
    if (firstGoods.isEmpty()) firstGoods = std::get<1>(key);
    values << (options.writeColourName ? u"(?,?,?,?,cast(? as numeric),cast(? as numeric),cast(? as numeric),?)"_s
                                       : u"(?,?,?,?,cast(? as numeric),cast(? as numeric),cast(? as numeric))"_s);
    args << std::get<1>(key) << std::get<2>(key) << std::get<3>(key) << row.last->SXBM << row.level.written();
    if (options.writeColourName) args << row.last->YSMC;
  }
  const QString colourName = options.writeColourName ? u",YSMC=V.column8"_s : QString();
  const int written =
      db.exec(u"update KC_KCDTB set SXBM=V.column4,KCSL=V.column5,KCJE=V.column6,CBJJ=V.column7"_s + colourName +
                  u" from (values "_s + values.join(u',') +
                  u") as V where KC_KCDTB.BMBM=? and KC_KCDTB.SPBM=V.column1 and KC_KCDTB.YSBM=V.column2 and "
                  u"KC_KCDTB.CHKH=V.column3"_s,
              args << stockDept);
  if (written != moved) throw db::DbError(db::DbError::Kind::Conflict, u"库存记录[%1]已被其他用户删除！"_s.arg(firstGoods));
}

void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const StockMoveOptions& options) {
  const db::Rows row = LockStockRow(db, stockDept, line, options);
  StockLevel level{row.number(0, u"KCSL"_s), row.number(0, u"KCJE"_s), row.number(0, u"CBJJ"_s)};
  level.move(quantity, amount, direction, action, options);
  QString set = u"SXBM=?,KCSL=?,KCJE=?,CBJJ=?"_s;
  QVariantList args = QVariantList{line.SXBM} + level.written();
  if (options.writeColourName) {
    set += u",YSMC=?"_s;
    args << line.YSMC;
  }
  db.execOne(u"update KC_KCDTB set "_s + set + u" where BMBM=? and SPBM=? and YSBM=? and CHKH=?"_s,
             args + QVariantList{stockDept, line.SPBM, line.YSBM, line.CHKH},
             u"库存记录[%1]已被其他用户删除！"_s.arg(line.SPBM));
}

std::vector<LineGoods> DocumentLineGoods(const db::RowSet& lines) {
  std::vector<LineGoods> out;
  for (int r = 0; r < lines.rowCount(); ++r)
    if (const QString code = lines.text(r, u"SPBM"_s); !code.isEmpty()) out.push_back({r + 1, code});
  return out;
}

void HoldLineGoods(db::Database& db, const std::vector<LineGoods>& goods, const QString& action) {
  requireTransaction(db);
  const db::SqlCondition hold = holdGoodsStatement(db, goods);
  if (hold.isEmpty()) return;
  const db::Rows held = db.query(hold.sql, hold.args);
  std::set<QString> present;
  for (int r = 0; r < held.size(); ++r) present.insert(held.text(r, u"BM"_s));
  for (const LineGoods& g : goods)
    if (!present.count(g.SPBM))
      throw db::DbError(db::DbError::Kind::Conflict, u"第%1行的商品[%2]已不存在（已被删除或修改了编码），不能%3！"_s
                                                         .arg(g.line)
                                                         .arg(g.SPBM, action));
}

std::vector<db::SqlCondition> HoldAndMoveReads(db::Database& db, const std::vector<LineGoods>& goods,
                                               const QString& stockDept, const std::vector<StockMoveLine>& lines,
                                               bool refuseRepeatedSerials) {
  std::vector<db::SqlCondition> reads;
  if (db::SqlCondition hold = holdGoodsStatement(db, goods); !hold.isEmpty()) reads.push_back(std::move(hold));
  if (!lines.empty()) {
    std::set<QString> serials;
    reads.push_back(stockRowsStatement(db, stockDept, keysOf(ownRows(lines, refuseRepeatedSerials, &serials)), serials));
  }
  return reads;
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
