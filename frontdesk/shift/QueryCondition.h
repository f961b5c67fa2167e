#pragma once
// The query-condition builder without widgets (TFormCX_TJ in frontdesk/shift/QueryConditionForm.h shows it): the
// condition items of a report (GG_CXXM, kept by the back office; the items of "PUBLIC" serve
// every report), the value list of a lookup item, the conditions the operator puts together, the
// operator's saved conditions per report (GG_CXTJ) and the condition handed back to the caller.
//
// Columns: an item names the column its conditions test. Only the columns of the caller's fixed
// list are ever tested, written as that list spells them; an item on any other column (or on an
// expression) is not offered. Lookup tables must be existing tables with BM, MC and QY_FLAG.
//
// Condition texts: each condition keeps its text (`Z2`) in the form the back office reads — values
// quoted with their quotes doubled, numbers as typed, dates quoted on a server account set and
// between "#" on a file account set. The caller never receives that text as SQL: every text, new
// or saved, is read back by ReadConditionText (one listed column, one operator, one value) into
// SQL with "?" marks and bound values, and a saved text it does not accept is dropped. A day range
// ends before the next second after its "23:59:59", so the whole last day counts on both engines.

#include "core/db/Condition.h"
#include "core/db/RowSet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace till::db {
class Dialect;
}

namespace till::frontdesk {

// The value kinds of GG_CXXM.LX: "Lookup1".."Lookup4", "choice1" (a partner), "choice2" (goods),
// "numeric", "string", "date"; anything else is Other and adds nothing.
enum class ConditionKind { Lookup1, Lookup2, Lookup3, Lookup4, Partner, Goods, Numeric, Text, Date, Other };
ConditionKind ConditionKindOf(const QString& lx);

// A field of a caller's list: its name and its title.
struct ConditionField {
  QString name;
  QString title;
};

// The pairs of a "Lookup1" definition: each piece up to a ";" split at its first "-" into code and
// name; a last piece without its closing ";" is not offered.
std::vector<std::pair<QString, QString>> LiteralValueList(const QString& definition);

// A text in SQL quotes with its quotes doubled (the stored form of a value).
QString QuotedValue(const QString& text);

// Reads one condition text: a column of `columns` (matched without regard to case, the longest
// that fits), one operator ("=", "<", ">", ">=", "<=", "like") and one value (a quoted text, a
// "#date-time#" or a plain number). Gives "<column> <operator> ?" with the value bound (a date-time
// compared with "<=" becomes "<" the next second), or none for any other text.
std::optional<db::SqlCondition> ReadConditionText(const QString& text, const QStringList& columns,
                                                  const db::Dialect& dialect);

class QueryConditionBuilder {
 public:
  static constexpr const char* kPublic = "PUBLIC";
  static constexpr const char* kIniSection = "CX_TJ";

  // An empty report key means "PUBLIC" with saving disabled. With a dataset the items are taken
  // from the "PUBLIC" items by the dataset's field titles.
  QueryConditionBuilder(const QString& reportKey, QStringList columns, const QList<ConditionField>* dataset = nullptr);

  // Reads the items and the operator's saved conditions and makes the first item current; the
  // auto-save box takes Default.ini CX_TJ/AutoSave while saving is enabled. Throws db::DbError.
  void open();

  const QString& reportKey() const { return key_; }
  bool savingEnabled() const { return savingEnabled_; }
  bool autoSave() const { return autoSave_; }
  void setAutoSave(bool on) { autoSave_ = on && savingEnabled_; }

  // ---- items: XH, XM ("条件项目"), LX, ZD (the listed column), Z1, Z2
  db::RowSet& items() { return items_; }
  // Makes an item current and fills the value list of a lookup item (emptied for other kinds).
  void setCurrentItem(int row);
  int currentItem() const { return current_; }
  ConditionKind currentKind() const;
  QString currentItemName() const;
  // ---- the value list of a lookup item: BM, MC
  db::RowSet& values() { return values_; }

  // ---- adding a condition for the current item from its page; false (nothing added) when the
  // page's value is empty or the item is of another kind
  bool addLookup(int valueRow);                              // the lookup kinds
  bool addCode(const QString& code, const QString& name);    // "choice1", "choice2"
  bool addNumber(const QString& op, const QString& typed);   // "numeric": op "=", "<" or ">"
  bool addText(const QString& text);                         // "string"
  bool addDates(const QDate& from, const QDate& to);         // "date": two conditions

  // ---- the conditions: XH ("序号"), XM ("条件项目"), FH ("符号"), Z1 ("值"), Z2
  db::RowSet& conditions() { return conditions_; }
  void deleteCondition(int row);
  void clearConditions();

  // "确定(&O)": numbers the conditions 1..n, builds the condition, writes the operator's saved
  // conditions for the key in one transaction (none unless auto-save is ticked; a failure is rolled
  // back and not shown) and writes the box back to Default.ini.
  void accept();
  // After accept(): the conditions joined by " and " with their values bound; empty for none.
  const db::SqlCondition& condition() const { return condition_; }
  // The same as the stored texts joined by " and " (what the operator sees, never run).
  const QString& conditionText() const { return conditionText_; }

  // ---- typed codes of the partner and goods pages
  enum class Typed { Found, NotFound, Kept };
  // BM equal to the text or JP containing it; two or more rows go through the partner list.
  // NotFound after "无符合条件的往来单位！": code and name empty.
  Typed lookupPartner(const QString& text, QString& code, QString& name, QWidget* window);
  // The same on BM_SP ("无符合条件的商品！"); `exactCode` looks up the code alone (a picked code).
  // Kept when the goods list was cancelled: the box stays as typed.
  Typed lookupGoods(const QString& text, bool exactCode, QString& code, QString& name, QWidget* window);

 private:
  QString listedColumn(const QString& column) const;
  void loadItems();
  void loadSaved();
  void appendItem(const db::Rows& rows, int row, const QString& name, const QString& column);
  void fillTableValues(ConditionKind kind, const QString& table);
  bool appendCondition(const QString& op, const QString& shown, const QString& text);
  QString currentColumn() const;

  QString key_;
  QStringList columns_;
  std::optional<QList<ConditionField>> dataset_;
  bool savingEnabled_ = true;
  bool autoSave_ = false;
  db::RowSet items_;
  db::RowSet values_;
  db::RowSet conditions_;
  int current_ = -1;
  db::SqlCondition condition_;
  QString conditionText_;
};

}  // namespace till::frontdesk
