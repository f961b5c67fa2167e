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

// Moves the line's stock in the caller's open transaction (throws DbError(Usage) outside one).
// Throws StockMoveError when the quantity would fall below zero and ALLOW_FKC is off; its text
// names the goods as `subject` ("当前行商品" for a document line, "拆零商品" for the item split).
void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, const QString& subject = QStringLiteral("当前行商品"));

// Whether a move may leave the quantity below zero: as ALLOW_FKC says, or always (the head office
// repeats moves its shops have already made and refuses none of them).
enum class NegativeStock { AsConfigured, Allowed };
void MoveStock(db::Database& db, const QString& stockDept, const StockLine& line, double quantity, double amount,
               StockDirection direction, const QString& action, NegativeStock negative);

}  // namespace till::frontdesk
