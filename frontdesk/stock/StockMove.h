#pragma once
// The stock move on KC_KCDTB that every document moving stock follows: one document line, a
// quantity and an amount, out of or into a stock department. The row keyed by department, goods,
// colour and serial is read under a row lock inside the document's transaction (created when
// missing), its quantity and value move, its average cost is recomputed while the quantity stays
// above zero, and negative stock is refused unless the account set allows it. Several tills share
// the rows: the lock holds until the document's transaction ends, so two tills selling the last
// unit cannot both take it.

#include "core/db/Database.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace till::db {
class RowSet;
}

namespace till::frontdesk {

// The keys and kind of the line that moves.
struct StockLine {
  QString SPBM;
  QString YSBM;
  QString CHKH;
  QString YSMC;  // written on a new row
  QString SXBM;
};

enum class StockDirection { Out, In };

// A move refused (negative stock): its text names the action, as in
// "落单后，当前行商品的库存数量(1)将为负数！".
class StockMoveError : public db::DbError {
 public:
  explicit StockMoveError(const QString& text) : db::DbError(db::DbError::Kind::Conflict, text) {}
};

// Whether a move may leave the quantity below zero: as ALLOW_FKC says, or always (the head office
// repeats moves its shops have already made and refuses none of them; a return has no test).
enum class NegativeStock { AsConfigured, Allowed };

// Where a document's move differs from the sale's.
struct StockMoveOptions {
  NegativeStock negative = NegativeStock::AsConfigured;
  QString subject = QStringLiteral("当前行商品");  // the goods as the negative-stock refusal names them
  QVariant newRowDate;                             // RKRQ of a row the move creates (the return: its date)
  bool writeColourName = false;                    // YSMC on every move, not only on a new row (the return)
};

// Reads the line's stock row under its row lock in the caller's open transaction, creating it when
// missing (KCSL, KCJE, CBJJ). Throws DbError(Usage) outside a transaction.
db::Rows LockStockRow(db::Database& db, const QString& stockDept, const StockLine& line,
                      const StockMoveOptions& options = {});

// Moves the line's stock in the caller's open transaction (throws DbError(Usage) outside one).
// Throws StockMoveError when the quantity would fall below zero, ALLOW_FKC is off and the options
// refuse negative stock; its text names the goods as `subject`.
void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const StockMoveOptions& options);
// The same with the options' defaults: "当前行商品" for a document line, "拆零商品" for the item split.
void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject = QStringLiteral("当前行商品"));
void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, NegativeStock negative);

// One document line's move: the row's keys, the quantity and the amount.
struct StockMoveLine {
  StockLine stock;
  double quantity = 0;
  double amount = 0;
};

// Every line of a document moved in its order, with the outcome of MoveStock line after line
// (the same quantities, values, average costs and refusals), in a few statements whatever the
// number of lines: the rows are locked and read in one statement in one fixed order — department,
// goods, colour, serial — so two documents holding the same goods in another order wait for each
// other instead of deadlocking (a SQLite write transaction holds the whole database already); the
// missing rows are made together, and every row touched is written once. With
// `refuseRepeatedSerials` a line with a serial is refused ("当前行商品的串号卡号重复！") when any row
// of its serial, in any department, holds stock at its turn. Throws DbError(Usage) outside a
// transaction; a refusal leaves the rows unwritten. `check`, when given, sees the rows as read
// under their locks before any line moves: the average cost CBJJ of a line's row (0 for a row the
// move makes); a DbError it throws refuses the move.
using StockCostOf = std::function<double(const StockLine&)>;
void MoveStockLines(db::Database& db, const QString& stockDept, const std::vector<StockMoveLine>& lines,
                    StockDirection direction, const QString& action, const StockMoveOptions& options = {},
                    bool refuseRepeatedSerials = false, const std::function<void(const StockCostOf&)>& check = {});

// The goods of a document's lines, each named by its line number (XH) for the refusal.
struct LineGoods {
  int line = 0;
  QString SPBM;
};
// Every line's goods of `db::RowSet` rows with a goods code, by line number.
std::vector<LineGoods> DocumentLineGoods(const db::RowSet& lines);

// Inside a booking's transaction: every line's goods item is still in the catalogue, and stays
// there under its code until the transaction ends (on the server a key-share lock on its row,
// which a rename or delete of the code waits for, as a booking waits for theirs). Throws
// DbError(Conflict) naming the first line whose goods another till deleted or renamed meanwhile;
// DbError(Usage) outside a transaction.
void HoldLineGoods(db::Database& db, const std::vector<LineGoods>& goods, const QString& action);

// What HoldLineGoods and then MoveStockLines (with the same goods, department, lines and
// `refuseRepeatedSerials`) read first, to be read ahead together in one round trip.
std::vector<db::SqlCondition> HoldAndMoveReads(db::Database& db, const std::vector<LineGoods>& goods,
                                               const QString& stockDept, const std::vector<StockMoveLine>& lines,
                                               bool refuseRepeatedSerials = false);

}  // namespace till::frontdesk
