/*
 * Holds the rows of a query in memory, keeping for each row its current values, the values as
 * read, and whether it was inserted, deleted or exists only on the client, so screens can edit
 * rows and a save writes only the differences. open and openEmpty run a query, and load turns its
 * columns into fields and its values into rows converted to each field's type. Client fields, the
 * built-in catalogue entry for setTable's table and kept display settings are layered onto those
 * fields. Edits go through setValue or setText, which convert the value, emit valueChanged and run
 * per-field hooks. applyUpdates writes deletes, then updates guarded by original values, then
 * batched inserts; commitUpdates must follow once that work is committed, and cancelUpdates puts
 * back the rows as read.
 */
#include "core/db/RowSet.h"

#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/Schema.h"
#include "core/text/TypedText.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace till::db {
namespace {

// True only for the integer and floating metatypes listed; Bool, text and dates are not numbers
// here, so comparisons and sorts handle them as text or dates.
bool isNumeric(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

// A QVariant with no type and a typed null both count as null, so every comparison below treats
// them alike.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Maps a catalogue column type, compared case-insensitively, to a field type; identity and bit
// count as Integer, and any type not listed falls back to Text.
FieldType typeOfColumn(const ColumnDef& c) {
  const QString t = c.type.toLower();
  if (t == u"integer" || t == u"int" || t == u"smallint" || t == u"bit" || t == u"identity") return FieldType::Integer;
  if (t == u"numeric" || t == u"decimal" || t == u"money") return FieldType::Decimal;
  if (t == u"float" || t == u"real") return FieldType::Float;
  if (t == u"datetime") return FieldType::DateTime;
  if (t == u"image") return FieldType::Blob;
  return FieldType::Text;
}

}  // namespace

// Gives the type of a value returned by the driver, used by load for columns the catalogue does
// not describe; Bool counts as Integer, and strings and unlisted types count as Text.
FieldType typeOfValue(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
      return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
      return FieldType::Float;
    case QMetaType::QDate:
      return FieldType::Date;
    case QMetaType::QDateTime:
      return FieldType::DateTime;
    case QMetaType::QByteArray:
      return FieldType::Blob;
    default:
      return FieldType::Text;
  }
}

namespace {

// Names in lower case (PostgreSQL's folding) are shown in the program's upper case.
QString normalName(const QString& name) {
  // Only a name that has lower-case letters and no upper-case ones is upper-cased: 'price' becomes
  // 'PRICE', while 'Price' and names without letters stay as given.
  bool hasUpper = false, hasLower = false;
  for (QChar c : name) {
    if (c.isUpper()) hasUpper = true;
    if (c.isLower()) hasLower = true;
  }
  return hasLower && !hasUpper ? name.toUpper() : name;
}

// Counts the 0 and # characters that directly follow the last dot: '#,##0.00' gives 2, '0.0#'
// gives 2, and a format without a dot gives 0.
int decimalsOfFormat(const QString& fmt) {
  const int dot = fmt.lastIndexOf(u'.');
  if (dot < 0) return 0;
  int n = 0;
  for (int i = dot + 1; i < fmt.size() && (fmt[i] == u'0' || fmt[i] == u'#'); ++i) ++n;
  return n;
}

// Formats with maxDecimals decimals, then drops trailing zeros and a bare dot: 12.5 at 4 decimals
// is '12.5000', which becomes '12.5'; -0.00001 at 4 decimals is '-0.0000', trimmed to '-0' and
// shown as '0'.
QString plainNumber(double d, int maxDecimals) {
  QString s = QString::number(d, 'f', maxDecimals);
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  if (s == u"-0") s = QStringLiteral("0");
  return s;
}

// Half a unit of the last decimal of a numeric column, as SQL text ("0.00005" for four decimals):
// two values of the column that differ by less are the same value.
QString halfUnitOfScale(int scale) {
  // Scale 2 gives '0.' + '00' + '5' = '0.005'; a scale of 0 or below gives '0.5'.
  return scale <= 0 ? QStringLiteral("0.5") : QStringLiteral("0.") + QString(scale, u'0') + u'5';
}

// A value as it is written to its column: numbers of a numeric column at the column's scale.
QVariant asWritten(const FieldInfo& f, const QVariant& v) {
  // Only Decimal fields holding a number go through AtColumnScale, with a negative decimals count
  // taken as 0; text, null and other types are returned unchanged.
  if (f.type == FieldType::Decimal && isNumeric(v)) return AtColumnScale(v.toDouble(), std::max(f.decimals, 0));
  return v;
}

// A value read from the database as a field holds it: converted to the field's type, null as an
// empty QVariant; a value the type does not take is held as read.
template <class Convert>
QVariant asRead(const QVariant& v, Convert convert) {
  // Null returns before convert is called, so converters never see it; a DbError from convert
  // (converted throws one for a value it refuses) keeps the raw value rather than failing the
  // whole read.
  if (isNull(v)) return QVariant();
  try {
    return convert(v);
  } catch (const DbError&) {
    return v;
  }
}

// How `from` shows a field, taken by `f`: its name, type and whether it is written stay.
void takeDisplay(FieldInfo& f, const FieldInfo& from) {
  f.label = from.label;
  f.displayWidth = from.displayWidth;
  f.displayFormat = from.displayFormat;
  f.visible = from.visible;
  f.readOnly = from.readOnly;
  f.tag = from.tag;
}

}  // namespace

// Null equals only null. Numbers match within 1e-9 of the larger magnitude, or within 1e-9
// absolute below 1: 1000000 and 1000000.0005 differ by 0.0005, under the bound of 0.001, so they
// are the same. Dates and date-times compare as date-times, and the rest compares by string form,
// so the integer 5 and the text '5' match.
bool sameValue(const QVariant& a, const QVariant& b) {
  const bool an = isNull(a), bn = isNull(b);
  if (an || bn) return an && bn;
  if (isNumeric(a) && isNumeric(b)) {
    const double x = a.toDouble(), y = b.toDouble();
    return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
  }
  const int ta = a.metaType().id(), tb = b.metaType().id();
  if ((ta == QMetaType::QDateTime || ta == QMetaType::QDate) && (tb == QMetaType::QDateTime || tb == QMetaType::QDate))
    return toDateTime(a) == toDateTime(b);
  // If either side is a byte array, both sides are compared as bytes.
  if (ta == QMetaType::QByteArray || tb == QMetaType::QByteArray) return a.toByteArray() == b.toByteArray();
  return a.toString() == b.toString();
}

RowSet::RowSet(QObject* parent) : QObject(parent) {}

RowSet::~RowSet() = default;

// ---------------------------------------------------------------- opening

void RowSet::open(Database& db, const QString& sql, const QVariantList& args) {
  // The query runs before any member changes, so if it throws, the previous rows, statement and
  // connection stay in place.
  Rows rows = db.query(sql, args);
  db_ = &db;
  sql_ = sql;
  args_ = args;
  load(rows);
}

// Needs setTable first; the 'where 1=0' select returns the table's columns and no rows, giving an
// empty set ready for new rows.
void RowSet::openEmpty(Database& db) {
  if (table_.isEmpty()) throw DbError(DbError::Kind::Usage, QStringLiteral("数据集没有指定表"));
  const QString sql = QStringLiteral("select * from ") + table_ + QStringLiteral(" where 1=0");
  // Opened empty again on the same connection: the columns read last time serve, no statement.
  const bool known = db_ == &db && sql_ == sql && emptyGeneration_ == db.generation() && !emptyColumns_.isEmpty();
  const Rows rows = known ? Rows(emptyColumns_, {}) : db.query(sql);
  db_ = &db;
  sql_ = sql;
  args_.clear();
  load(rows);
  // Recorded after load so the next call can skip the query; open replaces sql_, so an open in
  // between defeats the cache unless it ran this same statement.
  emptyColumns_ = rows.columns();
  emptyGeneration_ = db.generation();
}

// Emits aboutToReset before fields or rows change and reset afterwards, so attached views never
// see a half-built set. Query column c becomes field c; client fields missing from the query
// follow and start null. Pending deletions and edits are dropped.
void RowSet::load(const Rows& rows) {
  emit aboutToReset();
  buildFields(rows.columns());
  rows_.clear();
  deleted_.clear();
  rows_.reserve(size_t(rows.size()));
  const int queryCols = int(rows.columns().size());
  // Types of the columns the catalogue does not know: from the first value that is not null; a
  // number column whose first value is whole (SQLite returns whole decimals as integers) is
  // fractional when any later value is.
  for (int c = 0; c < queryCols; ++c) {
    FieldInfo& f = fields_[size_t(c)];
    // Catalogue columns keep the type applyCatalogue gave them and client fields keep their
    // declared type; only the other query columns are typed from their data.
    if (f.inTable || f.client) continue;
    bool typed = false;
    // Example: values 3, null, 4.5 give Integer at 3 and then Float at 4.5; a first value of text
    // gives Text and stops the scan. A column that holds only nulls keeps the type it was built
    // with.
    for (int r = 0; r < rows.size(); ++r) {
      const QVariant v = rows.value(r, c);
      if (isNull(v)) continue;
      const FieldType t = typeOfValue(v);
      if (!typed) {
        f.type = t;
        typed = true;
        if (t != FieldType::Integer) break;
      } else if (t == FieldType::Float) {
        f.type = t;
        break;
      }
    }
  }
  for (const QVariantList& data : rows.data()) {
    // newRow sizes values to every field, including client fields beyond the query's columns;
    // inserted is then cleared because the row came from the database.
    Row row = newRow();
    row.inserted = false;
    for (int c = 0; c < queryCols && c < data.size(); ++c) {
      const FieldInfo& f = fields_[size_t(c)];
      row.values[c] = asRead(data[c], [&](const QVariant& v) { return converted(f, v); });
    }
    // original equals values, so every loaded row starts Unchanged.
    row.original = row.values;
    rows_.push_back(std::move(row));
  }
  active_ = true;
  // The first row becomes current, or -1 when the query returned nothing.
  current_ = rows_.empty() ? -1 : 0;
  emit reset();
  emit currentRowChanged(current_);
}

// Runs the last statement again with the same arguments; after openEmpty that is the empty select,
// sent to the database even when openEmpty would have reused its columns.
void RowSet::refresh() {
  if (!db_) throw DbError(DbError::Kind::Usage, QStringLiteral("数据集没有打开过查询"));
  open(*db_, sql_, args_);
}

// Drops rows and deletions but keeps fields, statement and connection, so refresh can reopen the
// set.
void RowSet::close() {
  emit aboutToReset();
  rows_.clear();
  deleted_.clear();
  active_ = false;
  current_ = -1;
  emit reset();
  emit currentRowChanged(current_);
}

// Both names are checked before anything changes. A table in the built-in catalogue takes the
// catalogue's spelling and, unless keys were given, its key columns; other tables keep the given
// name and keys, possibly none, which applyUpdates refuses once there is something to save.
void RowSet::setTable(const QString& table, const QStringList& keyColumns) {
  if (!isIdentifier(table)) throw DbError(DbError::Kind::Usage, QStringLiteral("非法的表名[%1]").arg(table));
  for (const QString& k : keyColumns)
    if (!isIdentifier(k)) throw DbError(DbError::Kind::Usage, QStringLiteral("非法的字段名[%1]").arg(k));
  table_ = table;
  explicitKeys_ = !keyColumns.isEmpty();
  keys_ = keyColumns;
  if (const TableDef* t = Catalogue::builtIn().table(table)) {
    table_ = t->name;
    if (!explicitKeys_) keys_ = t->keyColumns();
  }
  // Applies the catalogue to fields already loaded, so setTable may come before or after open.
  applyCatalogue();
}

// ---------------------------------------------------------------- fields

void RowSet::buildFields(const QStringList& columns) {
  // A client field whose name matches a column case-insensitively replaces that column's field
  // wholesale, keeping its own spelling, so it can overlay a query column.
  fields_.clear();
  for (const QString& c : columns) {
    FieldInfo f;
    f.name = normalName(c);
    for (const FieldInfo& cf : clientFields_)
      if (cf.name.compare(c, Qt::CaseInsensitive) == 0) {
        f = cf;
        f.name = cf.name;
      }
    fields_.push_back(f);
  }
  // Client fields missing from the query are appended after the query's columns, which keeps field
  // indexes aligned with the query's data.
  for (const FieldInfo& cf : clientFields_)
    if (fieldIndex(cf.name) < 0) fields_.push_back(cf);
  // The catalogue is applied before the kept display settings, so labels and formats survive a
  // reload while names and types still come from the catalogue.
  applyCatalogue();
  for (const FieldInfo& shown : shownAs_)
    if (const int c = fieldIndex(shown.name); c >= 0) takeDisplay(fields_[size_t(c)], shown);
}

// Every field starts outside the table. With no table, no field is written; with a table missing
// from the catalogue, any field whose name is an identifier counts as a column; with a catalogued
// table, only its columns count, and they take the catalogue's name, type, width and decimals.
void RowSet::applyCatalogue() {
  const TableDef* t = table_.isEmpty() ? nullptr : Catalogue::builtIn().table(table_);
  for (FieldInfo& f : fields_) {
    f.inTable = false;
    if (f.client || table_.isEmpty()) continue;
    if (!t) {
      f.inTable = isIdentifier(f.name);
      continue;
    }
    if (const ColumnDef* c = t->column(f.name)) {
      f.name = c->name;
      f.inTable = true;
      f.type = typeOfColumn(*c);
      f.identity = c->type.compare(u"identity", Qt::CaseInsensitive) == 0;
      // Width applies to text only; other types get size 0, which setText passes to TypedText.
      f.size = f.type == FieldType::Text ? c->width : 0;
      // money is kept with four decimals on both engines (see the dialects' column types).
      const bool money = c->type.compare(u"money", Qt::CaseInsensitive) == 0;
      // Non-decimal types get 0 decimals.
      f.decimals = f.type != FieldType::Decimal ? 0 : money ? 4 : c->decimals;
    }
  }
}

// A linear, case-insensitive search; when names repeat, the first field wins.
int RowSet::fieldIndex(const QString& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int RowSet::checkedField(const QString& name) const {
  const int c = fieldIndex(name);
  if (c < 0) throw DbError(DbError::Kind::Usage, QStringLiteral("数据集中没有字段[%1]").arg(name));
  return c;
}

// Throws instead of returning a fallback; several methods call it only to check col before they
// index directly.
const FieldInfo& RowSet::field(int col) const {
  if (col < 0 || col >= fieldCount()) throw DbError(DbError::Kind::Usage, QStringLiteral("字段序号越界"));
  return fields_[size_t(col)];
}

const FieldInfo& RowSet::field(const QString& name) const { return fields_[size_t(checkedField(name))]; }

QStringList RowSet::fieldNames() const {
  QStringList out;
  for (const FieldInfo& f : fields_) out << f.name;
  return out;
}

// Display settings go to the field, to a client field of the same name and to shownAs_, which
// buildFields reapplies after every load, so they survive refresh. The name, type and write flags
// of info are ignored.
void RowSet::setFieldDisplay(int col, const FieldInfo& info) {
  field(col);
  FieldInfo& f = fields_[size_t(col)];
  takeDisplay(f, info);
  for (FieldInfo& cf : clientFields_)
    if (cf.name.compare(f.name, Qt::CaseInsensitive) == 0) cf = f;
  const auto kept = std::find_if(shownAs_.begin(), shownAs_.end(), [&](const FieldInfo& s) {
    return s.name.compare(f.name, Qt::CaseInsensitive) == 0;
  });
  if (kept != shownAs_.end())
    *kept = f;
  else
    shownAs_.push_back(f);
  emit fieldChanged(col);
}

// Returns the column of the field, whether it existed or is new. Views are reset because a new
// field adds a null value to every row, including deleted ones, so each row keeps one value per
// field.
int RowSet::addClientField(const FieldInfo& info) {
  if (info.name.isEmpty()) throw DbError(DbError::Kind::Usage, QStringLiteral("字段名为空"));
  FieldInfo f = info;
  f.client = true;
  f.inTable = false;
  f.identity = false;
  bool replaced = false;
  for (FieldInfo& cf : clientFields_)
    if (cf.name.compare(f.name, Qt::CaseInsensitive) == 0) {
      cf = f;
      replaced = true;
    }
  if (!replaced) clientFields_.push_back(f);
  // The field shows as it is given now.
  std::erase_if(shownAs_, [&](const FieldInfo& s) { return s.name.compare(f.name, Qt::CaseInsensitive) == 0; });
  const int existing = fieldIndex(f.name);
  emit aboutToReset();
  if (existing >= 0) {
    // A field of the same name, even a query column, is replaced by the client field and is no
    // longer written.
    fields_[size_t(existing)] = f;
  } else {
    fields_.push_back(f);
    for (Row& r : rows_) {
      r.values << QVariant();
      r.original << QVariant();
    }
    for (Row& r : deleted_) {
      r.values << QVariant();
      r.original << QVariant();
    }
  }
  emit reset();
  return existing >= 0 ? existing : fieldCount() - 1;
}

// ---------------------------------------------------------------- rows

void RowSet::checkRow(int row) const {
  if (row < 0 || row >= rowCount())
    throw DbError(DbError::Kind::Usage, QStringLiteral("行号越界：%1/%2").arg(row).arg(rowCount()));
}

RowSet::Row RowSet::newRow() const {
  Row r;
  r.inserted = true;
  for (size_t i = 0; i < fields_.size(); ++i) {
    r.values << QVariant();
    r.original << QVariant();
  }
  return r;
}

// Only table columns count, so client fields and computed columns never make a row dirty;
// sameValue means 1 against 1.0 is no change.
QStringList RowSet::changedColumns(const Row& r) const {
  QStringList out;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldInfo& f = fields_[i];
    if (f.client || !f.inTable) continue;
    if (!sameValue(r.values[int(i)], r.original[int(i)])) out << f.name;
  }
  return out;
}

// Client rows are always Unchanged and inserted rows always Inserted, whatever they hold. Unlike
// changedColumns, this also looks at fields outside the table, so an edited computed column shows
// the row as Modified while pendingRowCount ignores it.
RowState RowSet::state(int row) const {
  checkRow(row);
  const Row& r = rows_[size_t(row)];
  if (r.client) return RowState::Unchanged;
  if (r.inserted) return RowState::Inserted;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (!fields_[i].client && !sameValue(r.values[int(i)], r.original[int(i)])) return RowState::Modified;
  return RowState::Unchanged;
}

bool RowSet::isClientRow(int row) const {
  checkRow(row);
  return rows_[size_t(row)].client;
}

QVariant RowSet::value(int row, int col) const {
  checkRow(row);
  field(col);
  return rows_[size_t(row)].values[col];
}

QVariant RowSet::value(int row, const QString& name) const { return value(row, checkedField(name)); }

// The value as a save would send it (see asWritten).
QVariant RowSet::writtenValue(int row, int col) const { return asWritten(field(col), value(row, col)); }

QVariant RowSet::originalValue(int row, int col) const {
  checkRow(row);
  field(col);
  return rows_[size_t(row)].original[col];
}

// The as-read values of deleted rows, in deletion order; QList::value gives null for a row shorter
// than col.
QVariantList RowSet::deletedValues(int col) const {
  field(col);
  QVariantList out;
  for (const Row& r : deleted_) out << r.original.value(col);
  return out;
}

bool RowSet::isChanged(int row, int col) const { return !sameValue(value(row, col), originalValue(row, col)); }

QString RowSet::text(int row, const QString& name) const {
  const QVariant v = value(row, name);
  return isNull(v) ? QString() : v.toString();
}

double RowSet::number(int row, const QString& name) const { return toNumber(value(row, name)); }

// Tries toLongLong first; when that fails, for example on fractional text, it rounds whatever
// toNumber gives to the nearest integer.
qint64 RowSet::integer(int row, const QString& name) const {
  const QVariant v = value(row, name);
  bool ok = false;
  const qint64 i = v.toLongLong(&ok);
  return ok ? i : qint64(std::llround(toNumber(v)));
}

bool RowSet::flag(int row, const QString& name) const { return toFlag(value(row, name)); }

QDateTime RowSet::dateTime(int row, const QString& name) const { return toDateTime(value(row, name)); }

// For a value the field's type cannot take, refuse throws a Usage DbError. setValue lets it
// through, while load and storedValues catch it via asRead. Blank text becomes null for numbers
// and dates, while a Text field keeps it as an empty string.
QVariant RowSet::converted(const FieldInfo& f, const QVariant& v) const {
  if (isNull(v)) return QVariant();
  const auto refuse = [&f, &v]() -> QVariant {
    throw DbError(DbError::Kind::Usage, QStringLiteral("'%1'不是[%2]的有效值").arg(v.toString(), f.title()));
  };
  const bool textual = v.metaType().id() == QMetaType::QString;
  switch (f.type) {
    case FieldType::Text:
      return v.toString();
    case FieldType::Integer: {
      if (v.metaType().id() == QMetaType::Bool) return qlonglong(v.toBool() ? 1 : 0);
      if (textual) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return QVariant();
        bool ok = false;
        const qlonglong i = s.toLongLong(&ok);
        if (ok) return i;
        const double d = s.toDouble(&ok);
        // Text in decimal form is accepted when it is whole: '12.0' gives 12 and '12.5' is
        // refused; the 9e18 bound keeps the cast inside qlonglong's range.
        if (ok && d == std::floor(d) && std::fabs(d) < 9e18) return qlonglong(d);
        return refuse();
      }
      // Numbers are rounded to the nearest integer, halves away from zero: 2.5 gives 3.
      if (isNumeric(v)) return qlonglong(std::llround(v.toDouble()));
      return refuse();
    }
    case FieldType::Decimal:
    case FieldType::Float: {
      if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
      if (textual) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return QVariant();
        bool ok = false;
        const double d = s.toDouble(&ok);
        // Text that parses to infinity or NaN is refused along with text that does not parse.
        if (!ok || !std::isfinite(d)) return refuse();
        return d;
      }
      if (isNumeric(v)) return v.toDouble();
      return refuse();
    }
    case FieldType::Date: {
      if (textual && v.toString().trimmed().isEmpty()) return QVariant();
      const QDate d = toDate(v);
      if (!d.isValid()) return refuse();
      return d;
    }
    case FieldType::DateTime: {
      if (textual && v.toString().trimmed().isEmpty()) return QVariant();
      const QDateTime d = toDateTime(v);
      if (!d.isValid()) return refuse();
      return d;
    }
    case FieldType::Blob:
      // Any value is taken as its bytes.
      return v.toByteArray();
  }
  return v;
}

// Hooks are keyed by the lower-cased field name, so a hook set before open applies to the field of
// that name after each load; the emptiness check avoids lowering the name on every edit when no
// hooks exist.
const RowSet::Hooks* RowSet::hooksOf(int col) const {
  if (hooks_.empty()) return nullptr;
  const auto it = hooks_.find(fields_[size_t(col)].name.toLower());
  return it == hooks_.end() ? nullptr : &it->second;
}

// Converts first, so a refused value throws before the row changes or any signal goes out.
// Non-null text is then passed through StoredText with the field's width. The change hook runs
// after valueChanged, and only while hooks are enabled.
void RowSet::setValue(int row, int col, const QVariant& v) {
  checkRow(row);
  const FieldInfo& f = field(col);
  QVariant nv = converted(f, v);
  // Whatever its source, a text enters the row as a column can hold it.
  if (f.type == FieldType::Text && !nv.isNull()) nv = StoredText(nv.toString(), f.size);
  rows_[size_t(row)].values[col] = std::move(nv);
  emit valueChanged(row, col);
  if (!hooksEnabled_) return;
  if (const Hooks* h = hooksOf(col); h && h->change) h->change(*this, row, col);
}

void RowSet::setValue(int row, const QString& name, const QVariant& v) { setValue(row, checkedField(name), v); }

// Typed text is first shaped by TypedText, with the field's width for text fields. When hooks are
// enabled, a text hook for the field takes the text instead and decides what to store. Otherwise
// empty text clears a non-text field to null, and other text goes through setValue's conversion.
// When editScope_ is set, it wraps the whole edit.
void RowSet::setText(int row, int col, const QString& typed) {
  checkRow(row);
  const FieldInfo& f = field(col);
  const QString text = TypedText(typed, f.type == FieldType::Text ? f.size : 0);
  const auto edit = [&] {
    if (hooksEnabled_) {
      if (const Hooks* h = hooksOf(col); h && h->text) {
        h->text(*this, row, col, text);
        return;
      }
    }
    if (text.isEmpty() && f.type != FieldType::Text) {
      setValue(row, col, QVariant());
      return;
    }
    setValue(row, col, text);
  };
  if (editScope_)
    editScope_(edit);
  else
    edit();
}

void RowSet::setText(int row, const QString& name, const QString& text) { setText(row, checkedField(name), text); }

// A value the field type could not take (kept raw by asRead) is shown as its text. Decimal and
// Float use the format's decimal count when a format is set; otherwise plainNumber uses the
// column's decimals for Decimal, or 6, so 2.50 at two decimals shows '2.5'. Blobs show nothing.
QString RowSet::displayText(int row, int col) const {
  const QVariant v = value(row, col);
  if (isNull(v)) return {};
  const FieldInfo& f = field(col);
  switch (f.type) {
    case FieldType::Decimal:
    case FieldType::Float:
      if (!isNumeric(v)) return v.toString();
      if (!f.displayFormat.isEmpty()) return QString::number(v.toDouble(), 'f', decimalsOfFormat(f.displayFormat));
      return plainNumber(v.toDouble(), f.type == FieldType::Decimal && f.decimals > 0 ? f.decimals : 6);
    case FieldType::Date:
      return toDate(v).toString(f.displayFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd") : f.displayFormat);
    case FieldType::DateTime:
      if (v.metaType().id() != QMetaType::QDateTime && v.metaType().id() != QMetaType::QDate) return v.toString();
      return toDateTime(v).toString(f.displayFormat.isEmpty() ? QLatin1String(kDateTimeFormat) : f.displayFormat);
    case FieldType::Blob:
      return {};
    default:
      return v.toString();
  }
}

int RowSet::appendRow() { return insertRow(rowCount()); }

// A position out of range appends. The new row is Inserted and becomes current, and it marks the
// set active even if it was never opened, so hasPendingChanges can report it.
int RowSet::insertRow(int before) {
  if (before < 0 || before > rowCount()) before = rowCount();
  emit rowsAboutToBeInserted(before, before);
  rows_.insert(rows_.begin() + before, newRow());
  active_ = true;
  emit rowsInserted(before, before);
  current_ = before;
  emit currentRowChanged(current_);
  return before;
}

// Client rows are never written to the database and always read as Unchanged. An unknown key
// throws, as does a value the field refuses, before the row is added. The row becomes current only
// when no row was current.
int RowSet::appendClientRow(const QVariantMap& values) {
  Row r = newRow();
  r.inserted = false;
  r.client = true;
  for (auto it = values.begin(); it != values.end(); ++it) {
    const int c = checkedField(it.key());
    r.values[c] = converted(fields_[size_t(c)], it.value());
  }
  r.original = r.values;
  const int at = rowCount();
  emit rowsAboutToBeInserted(at, at);
  rows_.push_back(std::move(r));
  emit rowsInserted(at, at);
  if (current_ < 0) {
    current_ = 0;
    emit currentRowChanged(current_);
  }
  return at;
}

// Rows read from the database go to deleted_ to be deleted on save; inserted and client rows
// simply disappear. Deleting the only row leaves the current row at -1.
void RowSet::deleteRow(int row) {
  checkRow(row);
  emit rowsAboutToBeRemoved(row, row);
  Row r = std::move(rows_[size_t(row)]);
  rows_.erase(rows_.begin() + row);
  if (!r.inserted && !r.client) deleted_.push_back(std::move(r));
  emit rowsRemoved(row, row);
  // The current row stays the row it was: a row after the one deleted moves up one place (a
  // view may have made it current while the row went). The deleted row's place goes to the row
  // that followed it, or to the row before when it was the last.
  int cur = current_ > row ? current_ - 1 : current_;
  cur = std::min(cur, rowCount() - 1);
  if (cur != current_) {
    current_ = cur;
    emit currentRowChanged(current_);
  }
}

// Sorts ascending by the named fields in turn, with nulls first; numbers compare numerically and
// everything else, dates included, by string form. stable_sort keeps the existing order of rows
// that tie, and the first row becomes current.
void RowSet::sort(const QStringList& names) {
  std::vector<int> cols;
  for (const QString& n : names) cols.push_back(checkedField(n));
  const auto less = [&cols](const Row& a, const Row& b) {
    for (int c : cols) {
      const QVariant& x = a.values[c];
      const QVariant& y = b.values[c];
      const bool xn = isNull(x), yn = isNull(y);
      if (xn || yn) {
        if (xn != yn) return xn;
        continue;
      }
      if (isNumeric(x) && isNumeric(y)) {
        if (x.toDouble() != y.toDouble()) return x.toDouble() < y.toDouble();
        continue;
      }
      const int cmp = x.toString().compare(y.toString());
      if (cmp != 0) return cmp < 0;
    }
    return false;
  };
  emit aboutToReset();
  std::stable_sort(rows_.begin(), rows_.end(), less);
  current_ = rows_.empty() ? -1 : 0;
  emit reset();
  emit currentRowChanged(current_);
}

// Returns the first row whose value matches v under sameValue, or -1.
int RowSet::find(const QString& name, const QVariant& v) const {
  const int c = checkedField(name);
  for (int r = 0; r < rowCount(); ++r)
    if (sameValue(rows_[size_t(r)].values[c], v)) return r;
  return -1;
}

// Clamps instead of throwing: on ten rows, -5 becomes 0 and 99 becomes 9. No signal is emitted
// when the row does not change.
void RowSet::setCurrentRow(int row) {
  const int r = rows_.empty() ? -1 : std::clamp(row, 0, rowCount() - 1);
  if (r == current_) return;
  current_ = r;
  emit currentRowChanged(current_);
}

// ---------------------------------------------------------------- hooks

void RowSet::setChangeHook(const QString& name, ChangeHook hook) { hooks_[name.toLower()].change = std::move(hook); }

// Names are lowered so hooksOf finds hooks case-insensitively; setting a hook again replaces the
// earlier one.
void RowSet::setTextHook(const QString& name, TextHook hook) { hooks_[name.toLower()].text = std::move(hook); }

bool RowSet::hasTextHook(int col) const {
  field(col);
  const Hooks* h = hooksOf(col);
  return h && h->text;
}

// ---------------------------------------------------------------- number ranges

void RowSet::setNumberRange(const QString& name, const NumberRange& range) { ranges_[name.toLower()] = range; }

// Without a range for the field, an empty NumberRange comes back. For a real row, atMostField
// replaces atMost with that field's number in the row, and zeroAllowed may relax Positive to
// NotNegative for that row; for a row out of range, the range is returned as set.
NumberRange RowSet::numberRange(int row, int col) const {
  const FieldInfo& f = field(col);
  const auto it = ranges_.find(f.name.toLower());
  if (it == ranges_.end()) return {};
  NumberRange r = it->second;
  if (row < 0 || row >= rowCount()) return r;
  if (!r.atMostField.isEmpty()) r.atMost = number(row, r.atMostField);
  if (r.sign == NumberSign::Positive && r.zeroAllowed && r.zeroAllowed(*this, row)) r.sign = NumberSign::NotNegative;
  return r;
}

// Checks, in field order, each non-null field that has a range, and returns the first refusal
// text; the result is empty when all pass.
QString RowSet::numberRefusal(int row) const {
  if (ranges_.empty()) return {};
  for (int c = 0; c < fieldCount(); ++c) {
    const QVariant v = value(row, c);
    if (isNull(v) || !ranges_.count(fields_[size_t(c)].name.toLower())) continue;
    const NumberRange r = numberRange(row, c);
    if (const QString refusal = NumberRangeText(fields_[size_t(c)].title(), toNumber(v), r); !refusal.isEmpty())
      return refusal;
  }
  return {};
}

// ---------------------------------------------------------------- snapshots

RowSet::Snapshot RowSet::snapshot() const { return Snapshot{rows_, deleted_, current_}; }

// Fields are not part of a snapshot; the current row is clamped to the restored rows, or -1 when
// there are none.
void RowSet::restore(const Snapshot& held) {
  emit aboutToReset();
  rows_ = held.rows;
  deleted_ = held.deleted;
  current_ = std::min(held.current, rowCount() - 1);
  emit reset();
  emit currentRowChanged(current_);
}

// ---------------------------------------------------------------- pending changes

namespace {
// An inserted row counts only if some writable table column other than an identity holds a value;
// writeInserts likewise skips a blank appended row.
bool insertHoldsValues(const std::vector<FieldInfo>& fields, const QVariantList& values) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].inTable && !fields[i].identity && !isNull(values[int(i)])) return true;
  return false;
}
}  // namespace

// Counts deleted rows, inserted rows that hold values, and read rows with changed table columns;
// client rows never count.
int RowSet::pendingRowCount() const {
  int n = int(deleted_.size());
  for (const Row& r : rows_) {
    if (r.client) continue;
    if (r.inserted ? insertHoldsValues(fields_, r.values) : !changedColumns(r).isEmpty()) ++n;
  }
  return n;
}

// A set that is not active reports nothing, even if it holds rows.
bool RowSet::hasPendingChanges() const { return active_ && pendingRowCount() > 0; }

QVariant RowSet::whereValue(const FieldInfo& f, const QVariant& v) const {
  // Numbers go in as exact text, so the comparison does not depend on how a driver prints a double.
  if (f.type == FieldType::Decimal && isNumeric(v)) {
    const int scale = std::max(f.decimals, 0);
    return QString::number(AtColumnScale(v.toDouble(), scale), 'f', scale);
  }
  // 17 significant digits are enough to give back the same double when read.
  if (f.type == FieldType::Float && isNumeric(v)) return QString::number(v.toDouble(), 'g', 17);
  return v;
}

// Joins the original key values with commas for conflict messages, such as '12,A'; a key missing
// from the fields gives an empty part.
QString RowSet::keyText(const Row& r) const {
  QStringList parts;
  for (const QString& k : keys_) {
    const int c = fieldIndex(k);
    parts << (c < 0 ? QString() : r.original[c].toString());
  }
  return parts.join(u',');
}

namespace {
struct Where {
  QStringList parts;
  QVariantList args;
};
}  // namespace

// Matches the row by its original key values only. It relies on applyUpdates having checked that
// every key is a field, because fieldIndex's result is used unchecked. execOne receives the
// message saying the record was changed or deleted by another user.
void RowSet::writeDelete(Database& db, const Row& r) {
  Where w;
  for (const QString& k : keys_) {
    const int c = fieldIndex(k);
    const FieldInfo& f = fields_[size_t(c)];
    w.parts << sqlColumnName(f.name, db.dialect()) + QStringLiteral("=?");
    w.args << whereValue(f, r.original[c]);
  }
  const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, w.parts.join(QStringLiteral(" AND ")));
  db.execOne(sql, w.args, QStringLiteral("[%1]中的记录[%2]已被其他用户修改或删除，请重新打开后再保存！").arg(table_, keyText(r)));
}

// Sends only changed table columns. The WHERE compares the keys and every directly written column
// against their original values, so the row is not found if another user changed any of them after
// the read.
void RowSet::writeUpdate(Database& db, Row& r, bool takeStored) {
  const QStringList changed = changedColumns(r);
  if (changed.isEmpty()) return;
  const Dialect& d = db.dialect();
  QStringList sets;
  QVariantList args;
  QStringList compared = keys_;
  for (const QString& name : changed) {
    const int c = fieldIndex(name);
    const FieldInfo& f = fields_[size_t(c)];
    const QString col = sqlColumnName(name, d);
    const bool number = f.type == FieldType::Decimal || f.type == FieldType::Float || f.type == FieldType::Integer;
    // Numeric columns listed in relative_ that are not keys are sent as a delta added to the
    // stored value: original 10, now 7 sends COALESCE(col,0)+? with -3, so two tills changing the
    // same stock both count. Such columns stay out of the WHERE.
    if (number && relative_.contains(name, Qt::CaseInsensitive) && !compared.contains(name, Qt::CaseInsensitive)) {
      const double change = (isNull(r.values[c]) ? 0.0 : r.values[c].toDouble()) -
                            (isNull(r.original[c]) ? 0.0 : r.original[c].toDouble());
      sets << QStringLiteral("%1=COALESCE(%1,0)+?").arg(col);
      // Integer deltas are rounded; other deltas go through whereValue.
      args << (f.type == FieldType::Integer ? QVariant(qlonglong(std::llround(change))) : whereValue(f, change));
      continue;
    }
    sets << col + QStringLiteral("=?");
    args << asWritten(f, r.values[c]);
    if (!compared.contains(name, Qt::CaseInsensitive)) compared << name;
  }
  Where w;
  for (const QString& name : compared) {
    const int c = fieldIndex(name);
    const FieldInfo& f = fields_[size_t(c)];
    // Blob columns are never compared.
    if (f.type == FieldType::Blob) continue;
    const QString col = sqlColumnName(f.name, d);
    const QVariant& orig = r.original[c];
    // A null original needs IS NULL, because '=' with null matches nothing.
    if (isNull(orig)) {
      w.parts << col + QStringLiteral(" IS NULL");
    } else if (d.engine() == Engine::SQLite && (f.type == FieldType::DateTime || f.type == FieldType::Date)) {
      // SQLite keeps dates as text: compare them as dates, whatever text form the row holds.
      w.parts << QStringLiteral("datetime(%1)=datetime(?)").arg(col);
      w.args << orig;
    } else if (f.type == FieldType::Decimal && isNumeric(orig) && !keys_.contains(name, Qt::CaseInsensitive)) {
      // Binary noise below the column's scale (a computed price another program stored as it
      // was, on SQLite) is no change of another till; a change of the last decimal is.
      w.parts << QStringLiteral("ABS(%1-?)<%2").arg(col, halfUnitOfScale(f.decimals));
      // The original goes as 17-digit text, so the tolerance is measured against the value as
      // read.
      w.args << QString::number(orig.toDouble(), 'g', 17);
    } else {
      w.parts << col + QStringLiteral("=?");
      w.args << whereValue(f, orig);
    }
  }
  args << w.args;
  const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(table_, sets.join(u','), w.parts.join(QStringLiteral(" AND ")));
  const QString changedText =
      QStringLiteral("[%1]中的记录[%2]已被其他用户修改或删除，请重新打开后再保存！").arg(table_, keyText(r));
  // Without takeStored the update only runs. With it, the statement returns the row as stored, and
  // anything other than one row is a Conflict; the stored values wait in r.stored for
  // commitUpdates.
  if (!takeStored) {
    db.execOne(sql, args, changedText);
    return;
  }
  const Rows stored = db.query(sql + QStringLiteral(" RETURNING *"), args);
  if (stored.size() != 1) throw DbError(DbError::Kind::Conflict, changedText);
  r.stored = storedValues(stored, 0);
}

// Builds one value per field from a returned row, matched by column name. Fields outside the
// table, or missing from the result, are null, and the rest are converted as in load.
QVariantList RowSet::storedValues(const Rows& rows, int row) const {
  QVariantList out;
  out.reserve(int(fields_.size()));
  for (const FieldInfo& f : fields_) {
    const int c = f.inTable ? rows.columnIndex(f.name) : -1;
    out << asRead(c < 0 ? QVariant() : rows.value(row, c), [&](const QVariant& v) { return converted(f, v); });
  }
  return out;
}

void RowSet::writeInserts(Database& db, bool takeStored) {
  int identityCol = -1;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].inTable && fields_[i].identity) identityCol = int(i);
  // Consecutive rows with the same columns go in one statement (a row numbered by the database
  // goes alone to take its number, unless it comes back stored), each within the engines' limit
  // of bound values.
  const bool alone = identityCol >= 0 && !takeStored;
  // Returned rows cannot be matched by key when there are no keys or the key is the identity the
  // database assigns, so they are matched by position.
  const bool numberedKey =
      keys_.isEmpty() || (identityCol >= 0 && keys_.contains(fields_[size_t(identityCol)].name, Qt::CaseInsensitive));
  // A batch is flushed before it would go past 30000 bound values.
  constexpr int kMaxValues = 30000;
  QStringList names;
  QStringList rowMarks;
  QVariantList args;
  std::vector<Row*> batch;
  // A row's key as one string, with parts joined by newlines.
  const auto keyOf = [this](const QVariantList& values) {
    QStringList parts;
    for (const QString& k : keys_) parts << values.value(fieldIndex(k)).toString();
    return parts.join(u'\n');
  };
  const auto flush = [&] {
    if (rowMarks.isEmpty()) return;
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table_, names.join(u','), rowMarks.join(u','));
    if (takeStored) {
      // The rows come back in an order of the engine's choosing: matched by key, or in the order
      // written where the database numbers the key.
      const Rows stored = db.query(sql + QStringLiteral(" RETURNING *"), args);
      QHash<QString, Row*> byKey;
      for (Row* r : batch) byKey.insert(keyOf(r->values), r);
      // Duplicate keys within a batch shrink the hash, and then matching falls back to position as
      // well.
      const bool byOrder = numberedKey || byKey.size() != qsizetype(batch.size());
      for (int i = 0; i < stored.size(); ++i) {
        QVariantList values = storedValues(stored, i);
        if (byOrder) {
          if (size_t(i) < batch.size()) batch[size_t(i)]->stored = std::move(values);
        } else if (Row* r = byKey.value(keyOf(values))) {
          r->stored = std::move(values);
        }
      }
    } else {
      db.exec(sql, args);
    }
    rowMarks.clear();
    args.clear();
    batch.clear();
  };
  for (Row& r : rows_) {
    if (r.client || !r.inserted) continue;
    QStringList rowNames;
    QVariantList rowArgs;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const FieldInfo& f = fields_[i];
      if (!f.inTable || f.identity) continue;
      const QVariant& v = r.values[int(i)];
      if (isNull(v)) continue;  // the column's default applies
      rowNames << sqlColumnName(f.name, db.dialect());
      rowArgs << asWritten(f, v);
    }
    // A row with no value to write is not sent.
    if (rowNames.isEmpty()) continue;
    // Different column lists cannot share one VALUES list, so a row whose non-null columns differ
    // from the batch starts a new statement: rows with columns (A,B), (A,B), (A) give two inserts.
    if (rowNames != names || args.size() + rowArgs.size() > kMaxValues) flush();
    names = rowNames;
    rowMarks << u'(' + QStringList(QList<QString>(rowNames.size(), QStringLiteral("?"))).join(u',') + u')';
    args += rowArgs;
    batch.push_back(&r);
    if (alone) {
      flush();
      // The flush has just run this row's statement on its own, so the id taken here belongs to
      // this row.
      r.identityValue = db.lastInsertId(table_, fields_[size_t(identityCol)].name);
    }
  }
  flush();
}

// Only writes: rows keep their flags and originals until commitUpdates, so a save that fails can
// be tried again. The order is deletes, then updates, then inserts.
void RowSet::applyUpdates(Database& db, const ApplyOptions& options) {
  if (table_.isEmpty()) throw DbError(DbError::Kind::Usage, QStringLiteral("数据集没有指定要保存的表"));
  // Keys are required only when there is something to write.
  if (!deleted_.empty() || pendingRowCount() > 0) {
    if (keys_.isEmpty()) throw DbError(DbError::Kind::Usage, QStringLiteral("表[%1]没有主键，不能保存").arg(table_));
    for (const QString& k : keys_)
      if (fieldIndex(k) < 0) throw DbError(DbError::Kind::Usage, QStringLiteral("数据集中没有主键字段[%1]").arg(k));
  }
  // Clears identities and stored rows left by an earlier attempt, so commitUpdates never folds in
  // stale results.
  const auto forget = [this] {
    for (Row& r : rows_) {
      r.identityValue = QVariant();
      r.stored.clear();
    }
  };
  forget();
  try {
    std::optional<Database::Transaction> tx;
    // Opens its own transaction unless the options say to join one the caller already has open;
    // when it joins, nothing is committed here.
    if (!options.inCallersTransaction || !db.inTransaction()) tx.emplace(db);
    for (const Row& r : deleted_) writeDelete(db, r);
    for (Row& r : rows_)
      if (!r.client && !r.inserted) writeUpdate(db, r, options.takeStoredRows);
    writeInserts(db, options.takeStoredRows);
    if (tx) tx->commit();
  } catch (...) {
    // On failure, this attempt's identities and stored rows are dropped before the error is
    // rethrown; a local transaction is left uncommitted.
    forget();
    throw;
  }
}

// Call only once applyUpdates' writes are committed. It makes current values the new originals,
// clears inserted flags and forgets deleted rows, so the next save sends only new changes.
void RowSet::commitUpdates() {
  int identityCol = -1;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].identity) identityCol = int(i);
  for (int i = 0; i < rowCount(); ++i) {
    Row& r = rows_[size_t(i)];
    if (r.client) continue;
    if (!r.stored.isEmpty()) {
      // The row as the database stored it.
      for (size_t c = 0; c < fields_.size(); ++c) {
        if (!fields_[c].inTable) continue;
        QVariant& v = r.values[int(c)];
        // Values already equal in both value and type are left alone, so no signal is emitted for
        // them.
        if (v == r.stored[int(c)] && v.metaType() == r.stored[int(c)].metaType()) continue;
        v = r.stored[int(c)];
        emit valueChanged(i, int(c));
      }
      r.stored.clear();
      r.identityValue = QVariant();
      r.inserted = false;
      r.original = r.values;
      continue;
    }
    // The identity taken by lastInsertId goes into the row.
    if (identityCol >= 0 && r.identityValue.isValid()) {
      r.values[identityCol] = r.identityValue.toLongLong();
      r.identityValue = QVariant();
      emit valueChanged(i, identityCol);
    }
    // Numbers of numeric columns are held as written, so the next save compares what is stored.
    for (size_t c = 0; c < fields_.size(); ++c) {
      const FieldInfo& f = fields_[c];
      QVariant& v = r.values[int(c)];
      // Only Decimal table columns of inserted rows, or those that changed, are brought to the
      // column's scale.
      if (f.type != FieldType::Decimal || !f.inTable || (!r.inserted && sameValue(v, r.original[int(c)]))) continue;
      const QVariant w = asWritten(f, v);
      if (w == v) continue;
      v = w;
      emit valueChanged(i, int(c));
    }
    r.inserted = false;
    r.original = r.values;
  }
  deleted_.clear();
}

// Inserted rows are dropped and edited rows get their read values back. Deleted rows return at the
// end of the set rather than in their old places, and client rows stay.
void RowSet::cancelUpdates() {
  emit aboutToReset();
  std::vector<Row> kept;
  kept.reserve(rows_.size() + deleted_.size());
  for (Row& r : rows_) {
    if (r.inserted && !r.client) continue;
    r.values = r.original;
    r.identityValue = QVariant();
    r.stored.clear();
    kept.push_back(std::move(r));
  }
  for (Row& r : deleted_) {
    r.values = r.original;
    kept.push_back(std::move(r));
  }
  rows_ = std::move(kept);
  deleted_.clear();
  // Clamps the current row: -1 becomes 0 when rows exist, and a row past the end becomes the last.
  current_ = std::min(std::max(current_, rows_.empty() ? -1 : 0), rowCount() - 1);
  emit reset();
  emit currentRowChanged(current_);
}

// Takes a freshly read copy of a saved row as its new originals while keeping the operator's
// edits. An unedited column shows the stored value. An edited relative numeric column applies its
// delta on top: original 10, edited to 7, stored now 12 shows 9. Other edited columns keep the
// edit. Inserted and client rows, and an empty result, are ignored.
void RowSet::takeStored(int row, const Rows& stored) {
  checkRow(row);
  Row& r = rows_[size_t(row)];
  if (stored.empty() || r.client || r.inserted) return;
  const QVariantList now = storedValues(stored, 0);
  for (int c = 0; c < fieldCount(); ++c) {
    const FieldInfo& f = fields_[size_t(c)];
    if (!f.inTable || stored.columnIndex(f.name) < 0) continue;
    QVariant shown = now[c];
    if (!sameValue(r.values[c], r.original[c])) {
      // The operator's change stays on screen and is what a save writes over the stored value.
      shown = relative_.contains(f.name, Qt::CaseInsensitive) && f.type != FieldType::Text
                  ? converted(f, toNumber(now[c]) + toNumber(r.values[c]) - toNumber(r.original[c]))
                  : r.values[c];
    }
    r.original[c] = now[c];
    // Values already equal in value and type are skipped, so no signal is emitted for them.
    if (sameValue(r.values[c], shown) && r.values[c].metaType() == shown.metaType()) continue;
    r.values[c] = shown;
    emit valueChanged(row, c);
  }
}

// commitUpdates runs only after the commit succeeds, so a failure leaves every pending change in
// place for another save.
void RowSet::save(Database& db) {
  Database::Transaction tx(db);
  applyUpdates(db);
  tx.commit();
  commitUpdates();
}

}  // namespace till::db
