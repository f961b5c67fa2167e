#pragma once
// Partner balances and member accounts moved by a finalized sale or return.
//
// The routines edit a PartnerRow, the caller's copy of one `BM_WLDW` row, and never write it: the
// caller posts the row inside its own transaction and rolls the transaction back when a routine
// throws. Several tills may sell to the same member at the same moment, so the row is read with a
// row lock (`SELECT … FOR UPDATE` on PostgreSQL; a SQLite write transaction holds the database)
// and both routines bring it up to date under that lock before they compute; the lock lasts until
// the caller's transaction ends. `post` writes only the columns that changed and only when the
// row still holds the values they were computed from, so a copy that was read without the lock
// fails with a conflict instead of overwriting another till's update.

#include "core/DataModule.h"
#include "core/db/Database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

namespace till {

class PartnerRow {
 public:
  PartnerRow() = default;
  // Selects the partner by its code `BM`; nothing is read until open().
  explicit PartnerRow(QString code) : code_(std::move(code)) {}

  // Reads the partner's row ("select * from BM_WLDW where BM=?" with a row lock); pending edits
  // are dropped.
  void open(db::Database& db = mainDb());
  // Reads the row again under the row lock and keeps the pending edits: a changed number keeps
  // its change on top of the current value, any other changed column keeps its new value.
  void refresh(db::Database& db = mainDb());
  static PartnerRow read(const QString& code, db::Database& db = mainDb());
  // open() for a caller whose transaction holds the row lock until its changes are posted: no
  // other till can change the row meanwhile, so refresh() keeps the row as read (and the pending
  // edits) instead of reading it again. open() ends this.
  void openHeld(db::Database& db = mainDb());
  // openHeld() together with the caller's change of another row in the same transaction (an
  // update without RETURNING, its values bound in `args`): one statement on the server, the two
  // one after the other on SQLite. Returns the number of rows the change wrote. With `lock` false
  // the row is only read, as open() reads it but without the row lock: a caller that finds it
  // must change the row after all takes it with openHeld().
  int openHeldWith(db::Database& db, const QString& change, const QVariantList& args, bool lock = true);

  const QString& code() const { return code_; }
  bool isOpen() const { return open_; }
  bool hasRow() const { return hasRow_; }

  QVariant value(const QString& column) const;
  double number(const QString& column) const;  // empty → 0
  QString text(const QString& column) const;
  bool flag(const QString& column) const;      // "T"/1 → true
  bool isNull(const QString& column) const { return value(column).isNull(); }

  // Edit state: entered by the balance routines before they change a value.
  void edit();
  bool editing() const { return editing_; }
  void setNumber(const QString& column, double v);
  void setValue(const QString& column, const QVariant& v);
  bool modified() const { return !changed_.isEmpty(); }
  QStringList changedColumns() const;

  // Writes the changed columns in the caller's open transaction (throws DbError(Usage) outside
  // one) and leaves edit state. Throws DbError(Conflict) when the row no longer holds the values
  // the changes were computed from.
  void post(db::Database& db = mainDb());
  // Drops the pending edits.
  void cancel();

 private:
  void load(db::Database& db, bool keepEdits);
  // Takes the partner's row from the first row of `r`, its columns from `firstColumn` on.
  void take(const db::Rows& r, int firstColumn, bool keepEdits);

  QString code_;
  bool open_ = false;
  bool hasRow_ = false;
  bool editing_ = false;
  bool held_ = false;
  QHash<QString, QVariant> values_;  // upper-case column → current value
  QHash<QString, QVariant> base_;    // as read
  QSet<QString> changed_;
  QSet<QString> numeric_;            // changed columns written as numbers
};

// The balance columns a document moves.
bool IsBalanceColumn(const QString& column);  // YINSYE, YUSYE, YINFYE, YUFYE

// Adds `amount` to (or, with `add` false, takes it from) the balance column and recomputes
// `WLYE` = `YINSYE` − `YUSYE` − `YINFYE` + `YUFYE`. Unless `keepOpen`, the row is read again first
// (pending edits dropped). An amount of 0 or a partner without a row changes nothing, not even the
// edit state.
void UpdatePartnerBalance(PartnerRow& partner, const QString& column, bool add, double amount, bool keepOpen,
                          db::Database& db = mainDb());

// The header values of a document the member account takes.
struct MemberDocTotals {
  double YJS = 0;   // amount payable
  double BCJF = 0;  // points earned
  double DXJF = 0;  // points redeemed for cash
  double CZJE = 0;  // paid from the stored-value card
  static MemberDocTotals fromRow(const db::Rows& header, int row = 0);
};

// A member account update refused: the text names the member; nothing of it may be written.
class MemberAccountError : public db::DbError {
 public:
  explicit MemberAccountError(const QString& text) : db::DbError(db::DbError::Kind::Conflict, text) {}
};

enum class MemberAccountMode : int {
  Reverse = 0,     // a return, or a sale undone
  Sale = 1,        // a finalized sale
  HeadOffice = 2,  // a sale repeated on the head-office database by the upload
};

// Moves a member's totals, points, level and stored value for a document. Does nothing unless
// the partner has a row of kind `DWLX` 3. Throws MemberAccountError when points are redeemed that
// the member does not have, or (sale mode) when the card cannot pay: the row's pending edits are
// dropped then (its earlier balance edits too, as the caller's whole transaction rolls back).
void UpdateMemberAccount(PartnerRow& partner, const MemberDocTotals& doc, MemberAccountMode mode,
                         db::Database& db = mainDb());
void UpdateMemberAccount(PartnerRow& partner, const MemberDocTotals& doc, int mode, db::Database& db = mainDb());

}  // namespace till
