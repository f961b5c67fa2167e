#pragma once
// Row sets: the rows of a query held on the client for an editable list. Each row keeps its state
// (new, changed, deleted, unchanged) and its values as read; fields carry change hooks and
// text-entry hooks; client-only fields and rows (the "全部" row) live beside the real ones and are
// never written. All changes are written at once inside the caller's transaction: a new row is
// inserted, a deleted row is deleted by its key, and a changed row updates only its changed
// columns, with a WHERE on the key and on those columns' values as read, so what another till
// changed in other columns of the row (a balance, a price) is never overwritten; columns marked
// relative are written as a change of their value instead. Numbers of numeric columns are written
// at the column's scale (half away from zero) and held so after the commit; as read they match
// within half a unit of the last decimal, so binary noise is never taken for another till's
// change. A row that no longer matches is a conflict: nothing of the batch is written and the
// changes stay pending.
//
// Typical use:
//   RowSet rs;
//   rs.setTable("BM_YS");                       // key and column types from the catalogue
//   rs.open(db, "select * from BM_YS where QY_FLAG=? order by BM", {"T"});
//   rs.setValue(0, "MC", "黑色");
//   const int r = rs.appendRow(); rs.setValue(r, "BM", "009"); ...
//   rs.save(db);                                 // or: Transaction tx(db); rs.applyUpdates(db);
//                                                //     tx.commit(); rs.commitUpdates();
//
// Column names follow the catalogue's spelling for columns of the table; other columns keep the
// query's spelling, upper-cased on PostgreSQL (which folds unquoted names to lower case), so both
// engines give the same names. Lookups by name ignore case.

#include "core/db/Database.h"
#include "core/rules/Numbers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace till::db {

enum class FieldType { Text, Integer, Decimal, Float, Date, DateTime, Blob };

struct FieldInfo {
  QString name;
  QString label;           // title in a grid; empty: the name
  FieldType type = FieldType::Text;
  int size = 0;            // text: maximum length (0: any)
  int decimals = 0;        // decimal: scale
  int displayWidth = 0;    // characters; 0: the view decides
  QString displayFormat;   // dates: a QDate/QDateTime format ("yyyy-MM-dd"); decimals: "0.00"
  bool visible = true;
  bool readOnly = false;
  bool client = false;     // client-only: never read from or written to the database
  bool inTable = false;    // a column of the table the changes are written to
  bool identity = false;   // numbered by the database; left out of inserts
  int tag = 0;             // free for the forms (the number-entry hook goes to fields with tag < 2)

  QString title() const { return label.isEmpty() ? name : label; }
};

enum class RowState { Unchanged, Inserted, Modified, Deleted };

class RowSet : public QObject {
  Q_OBJECT
 public:
  // After an assignment to a field (also when the value stays the same), with hooks enabled.
  using ChangeHook = std::function<void(RowSet& rs, int row, int col)>;
  // Replaces the assignment of typed text: the hook converts and sets the field itself, or refuses
  // (with its own message) and leaves it unchanged.
  using TextHook = std::function<void(RowSet& rs, int row, int col, const QString& text)>;

  explicit RowSet(QObject* parent = nullptr);
  ~RowSet() override;

  // ---- opening
  // Runs the query and holds its rows (all unchanged); pending changes are dropped.
  void open(Database& db, const QString& sql, const QVariantList& args = {});
  // The table's columns without a row (a new document: nothing stored is read). Needs setTable().
  // Opened empty again on the same connection (not reopened since), it takes the columns it read
  // the last time and runs no statement.
  void openEmpty(Database& db);
  // Holds rows read elsewhere; the database (for refresh()) stays as it was.
  void load(const Rows& rows);
  // The last open() again.
  void refresh();
  void close();
  bool active() const { return active_; }
  Database* database() const { return db_; }

  // ---- where changes are written
  // The table (a catalogue table, or any identifier with explicit keys) and its key columns
  // (empty: the catalogue's key). Fields named like the table's columns are written back; the
  // others are read only for the database. Also takes column types from the catalogue.
  void setTable(const QString& table, const QStringList& keyColumns = {});
  const QString& table() const { return table_; }
  const QStringList& keyColumns() const { return keys_; }
  // Number columns written as a change of their value: "X=X+?" with the value less the value as
  // read, and not compared as read, so what another till added to them meanwhile (a balance,
  // points) is kept beside this change. Kept across open().
  void setRelativeColumns(const QStringList& names) { relative_ = names; }

  // ---- fields
  int fieldCount() const { return int(fields_.size()); }
  int fieldIndex(const QString& name) const;  // -1 when absent; ignores case
  bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
  const FieldInfo& field(int col) const;
  const FieldInfo& field(const QString& name) const;  // throws DbError(Usage) when absent
  QStringList fieldNames() const;
  // Changes how a field is shown (label, width, format, visibility, read-only, tag); the name,
  // the type and whether it is written stay. Kept across open(): a field of that name read again
  // is shown the same way.
  void setFieldDisplay(int col, const FieldInfo& info);
  // A client-only field (kept across open()); its values start null. Replaces a client field of
  // the same name; a query column of that name becomes client-only.
  int addClientField(const FieldInfo& info);

  // ---- rows (deleted rows are not counted)
  int rowCount() const { return int(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  RowState state(int row) const;
  bool isClientRow(int row) const;
  QVariant value(int row, int col) const;
  QVariant value(int row, const QString& name) const;
  QVariant originalValue(int row, int col) const;  // as read; null for a new row
  // The value as the row set writes it to its column (a number of a decimal column at the
  // field's decimals, without binary noise), for a statement of the caller's own.
  QVariant writtenValue(int row, int col) const;
  QVariantList deletedValues(int col) const;       // as read, of the rows deleted and not yet written
  bool isChanged(int row, int col) const;          // differs from the value as read
  QString text(int row, const QString& name) const;  // null → ""
  double number(int row, const QString& name) const;
  qint64 integer(int row, const QString& name) const;
  bool flag(int row, const QString& name) const;    // "T"/1/true
  QDateTime dateTime(int row, const QString& name) const;

  // Assigns a value converted to the field's type (null stays null), then runs the change hook.
  // A text loses the control characters no stored text holds and is cut to the field's size
  // (StoredText). A value that cannot be converted throws DbError(Usage) and leaves the field
  // unchanged.
  void setValue(int row, int col, const QVariant& v);
  void setValue(int row, const QString& name, const QVariant& v);
  // Typed text: control characters are dropped and a text field's text is cut to its size; then
  // the text hook when the field has one; otherwise empty text is null (text fields: "") and
  // other text is converted as setValue() does.
  void setText(int row, int col, const QString& text);
  void setText(int row, const QString& name, const QString& text);
  // The text a grid shows for a value (display format, decimals).
  QString displayText(int row, int col) const;

  int appendRow();                   // a new row at the end (state Inserted); returns its index
  int insertRow(int before);         // a new row before `before`
  int appendClientRow(const QVariantMap& values);  // never written, never pending
  void deleteRow(int row);           // a new row vanishes; others are deleted when written

  // Stable sort, ascending, by these fields (null first).
  void sort(const QStringList& names);
  // First row whose field equals the value (text compared exactly), or -1.
  int find(const QString& name, const QVariant& v) const;

  int currentRow() const { return current_; }
  void setCurrentRow(int row);  // clamped; -1 when empty

  // ---- hooks
  void setChangeHook(const QString& name, ChangeHook hook);
  void setTextHook(const QString& name, TextHook hook);
  bool hasTextHook(int col) const;
  void setHooksEnabled(bool on) { hooksEnabled_ = on; }
  bool hooksEnabled() const { return hooksEnabled_; }

  // ---- what numbers a field may hold (kept across open()): the number entry of the boxes and
  // cells refuses a typed number outside the range, and the documents' checks refuse a stored
  // one again before they write.
  void setNumberRange(const QString& name, const NumberRange& range);
  // The field's range for that row, a bound named by another field taken from the row, a 0 the
  // row may hold allowed. No limit when the field has none.
  NumberRange numberRange(int row, int col) const;
  // The refusal of the first field of the row whose value its range refuses (named by the range's
  // label, else the field's title); "" when none does.
  QString numberRefusal(int row) const;

  // ---- edits a cashier makes (typed text, and what a view of the rows sets) run through the
  // edit scope when there is one: it runs the edit and may undo it; false when it did.
  using EditScope = std::function<bool(const std::function<void()>& edit)>;
  void setEditScope(EditScope scope) { editScope_ = std::move(scope); }
  const EditScope& editScope() const { return editScope_; }

  // ---- the rows as they are held now (values, states, deleted rows, the current row), and
  // putting them back (an edit undone; signals a reset). Defined below.
  struct Snapshot;
  Snapshot snapshot() const;
  void restore(const Snapshot& held);

  // ---- pending changes and writing
  bool hasPendingChanges() const;
  int pendingRowCount() const;  // new, changed and deleted rows
  // Writes every pending change inside a transaction guard of its own (a savepoint within the
  // caller's transaction): deletes, then updates, then inserts. Throws DbError — Conflict when a
  // changed or deleted row no longer matches — after rolling back what it wrote; the pending
  // changes stay in every case. New rows with the same columns go in multi-row statements.
  struct ApplyOptions {
    // The caller's open transaction is the only guard (no savepoint of its own): a failure spoils
    // it, and the caller rolls it back whole.
    bool inCallersTransaction = false;
    // The rows written come back from the statements that write them, as stored (the database's
    // defaults, the sums of relative columns): commitUpdates takes them, so nothing has to be
    // read again after the commit.
    bool takeStoredRows = false;
  };
  void applyUpdates(Database& db, const ApplyOptions& options);
  void applyUpdates(Database& db) { applyUpdates(db, ApplyOptions{}); }
  // After the caller's commit: the rows as written become the rows as read (numbers of numeric
  // columns at the column's scale).
  void commitUpdates();
  // Back to the rows as read: new rows go, deleted rows come back, values are restored.
  void cancelUpdates();
  // The row as the database holds it now (the first of `stored`, read by the caller by the row's
  // key), after another window changed it: a column the row has not changed takes the stored
  // value, as it is shown and as read; a relative column keeps its change on top of the stored
  // value; any other changed column stays as the operator left it, and a save writes it over the
  // stored value. A new row takes nothing.
  void takeStored(int row, const Rows& stored);
  // applyUpdates in a transaction of its own, commit, commitUpdates.
  void save(Database& db);

 signals:
  void aboutToReset();
  void reset();
  void rowsAboutToBeInserted(int first, int last);
  void rowsInserted(int first, int last);
  void rowsAboutToBeRemoved(int first, int last);
  void rowsRemoved(int first, int last);
  void valueChanged(int row, int col);
  void fieldChanged(int col);
  void currentRowChanged(int row);

 private:
  struct Row {
    QVariantList values;
    QVariantList original;
    bool inserted = false;
    bool client = false;
    QVariant identityValue;  // numbered by the database in applyUpdates, taken in commitUpdates
    QVariantList stored;     // the row as written, when applyUpdates took it back
  };
  struct Hooks {
    ChangeHook change;
    TextHook text;
  };

  void buildFields(const QStringList& columns);
  void applyCatalogue();
  QVariant converted(const FieldInfo& f, const QVariant& v) const;
  Row newRow() const;
  void checkRow(int row) const;
  int checkedField(const QString& name) const;
  QStringList changedColumns(const Row& r) const;
  QVariant whereValue(const FieldInfo& f, const QVariant& v) const;
  QString keyText(const Row& r) const;
  void writeDelete(Database& db, const Row& r);
  void writeUpdate(Database& db, Row& r, bool takeStored);
  void writeInserts(Database& db, bool takeStored);
  QVariantList storedValues(const Rows& rows, int row) const;
  const Hooks* hooksOf(int col) const;

  Database* db_ = nullptr;
  QString sql_;
  QVariantList args_;
  // The table's columns as openEmpty last read them on db_, and that connection's generation.
  QStringList emptyColumns_;
  quint64 emptyGeneration_ = 0;
  bool active_ = false;
  QString table_;
  QStringList keys_;
  QStringList relative_;
  bool explicitKeys_ = false;
  std::vector<FieldInfo> fields_;
  std::vector<FieldInfo> clientFields_;  // kept across open()
  std::vector<FieldInfo> shownAs_;       // how fields are shown (setFieldDisplay), kept across open()
  std::vector<Row> rows_;
  std::vector<Row> deleted_;
  std::map<QString, Hooks> hooks_;  // by lower-case field name, kept across open()
  std::map<QString, NumberRange> ranges_;  // likewise
  EditScope editScope_;
  int current_ = -1;
  bool hooksEnabled_ = true;
  bool pgNames_ = false;

 public:
  struct Snapshot {
    std::vector<Row> rows, deleted;
    int current = -1;
  };
};

// The row set's hooks off for the scope (an assignment of the program's own, not the user's),
// and as they were again after it.
class QuietHooks {
 public:
  explicit QuietHooks(RowSet& rs) : rs_(rs), old_(rs.hooksEnabled()) { rs_.setHooksEnabled(false); }
  ~QuietHooks() { rs_.setHooksEnabled(old_); }
  QuietHooks(const QuietHooks&) = delete;
  QuietHooks& operator=(const QuietHooks&) = delete;

 private:
  RowSet& rs_;
  bool old_;
};

// Two values the same for a row set (numbers by value, null only equal to null).
bool sameValue(const QVariant& a, const QVariant& b);
// The field type a value of a row set takes when no catalogue names its column.
FieldType typeOfValue(const QVariant& v);

}  // namespace till::db
