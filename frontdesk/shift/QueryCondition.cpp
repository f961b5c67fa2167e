/*
 * Lets an operator build a report filter from condition items and keep it per report key. Items
 * come from GG_CXXM: either the key's own rows, or shared rows matched against the caller's field
 * list, keeping only columns the caller lists. Choosing an item fills a value list for the lookup
 * kinds. Each add method stores a condition row whose Z2 text is the column, an operator and a
 * literal. accept parses every text again with ReadConditionText into parameterised SQL joined by
 * "and", then rewrites the operator's GG_CXTJ rows for the key.
 */
#include "frontdesk/shift/QueryCondition.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/lists/Lists.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"

#include <QDateTime>
#include <QVariantMap>

namespace till::frontdesk {

namespace {

const QString kQueryTitle = QStringLiteral("提示：");
// The database layer's date-time format; used both to read hashed or quoted date-times and to
// widen quoted day ranges.
const QString kDateTimeFormat = QString::fromLatin1(db::kDateTimeFormat);

// The field types of AddClientField: 1 text, 3 integer.
void addTextField(db::RowSet& rows, const char* name, const QString& label, int size, bool visible = true) {
  // The sixth argument is the size capped at 30: a size of 250 passes 30, a size of 10 passes 10.
  AddClientField(rows, QString::fromLatin1(name), label, 1, size, std::min(size, 30), visible);
}

void addIntegerField(db::RowSet& rows, const char* name, const QString& label, bool visible) {
  AddClientField(rows, QString::fromLatin1(name), label, 3, 0, 4, visible);
}

// ---- reading a condition text

struct Reader {
  // A cursor over the text that follows the column. at only moves forward and never goes past
  // t.size().
  QStringView t;
  qsizetype at = 0;

  // Only spaces count as blanks; a tab stops the skip and then fails the operator or value that
  // follows.
  void skipBlanks() {
    while (at < t.size() && t[at] == u' ') ++at;
  }
  bool atEnd() {
    skipBlanks();
    return at == t.size();
  }
  // The operator at the reading position: "=", "<", ">", ">=", "<=" or "like" (before a blank).
  QString op() {
    skipBlanks();
    // The two-character operators are tried first, so ">=5" is read as >= followed by 5, not as >
    // followed by "=5".
    for (const char* o : {">=", "<=", "=", "<", ">"}) {
      const QString s = QString::fromLatin1(o);
      if (t.mid(at).startsWith(s)) {
        at += s.size();
        return s;
      }
    }
    // like is matched in any case but needs a trailing blank: "like'%a%'" yields no operator, and
    // the test is refused.
    if (t.mid(at).startsWith(u"like ", Qt::CaseInsensitive)) {
      at += 5;
      return QStringLiteral("like");
    }
    return {};
  }
  // A quoted text up to its closing quote ('' inside is one quote).
  std::optional<QString> quoted() {
    // Returns nullopt when the text does not start with a quote or the closing quote is missing,
    // and at moves only on success. For example, 'a''b' gives a'b.
    if (at >= t.size() || t[at] != u'\'') return std::nullopt;
    QString out;
    for (qsizetype i = at + 1; i < t.size(); ++i) {
      if (t[i] != u'\'') {
        out += t[i];
      } else if (i + 1 < t.size() && t[i + 1] == u'\'') {
        out += u'\'';
        ++i;
      } else {
        at = i + 1;
        return out;
      }
    }
    return std::nullopt;
  }
  // A "#…#" date-time of a file account set.
  std::optional<QString> hashed() {
    // There is no escape inside: the first # after the opening one closes the value, and the inner
    // text is returned unparsed.
    if (at >= t.size() || t[at] != u'#') return std::nullopt;
    const qsizetype close = t.indexOf(u'#', at + 1);
    if (close < 0) return std::nullopt;
    const QString inner = t.mid(at + 1, close - at - 1).toString();
    at = close + 1;
    return inner;
  }
};

QDateTime dateTimeOf(const QString& text) {
  // Tries the full date-time format first, then a bare yyyy-MM-dd read as midnight; any other text
  // gives an invalid value.
  QDateTime dt = QDateTime::fromString(text, kDateTimeFormat);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  return dt;
}

// The test after the column: one operator and one value, nothing else.
std::optional<db::SqlCondition> readTest(const QString& column, QStringView rest, const db::Dialect& dialect) {
  Reader r{rest};
  const QString op = r.op();
  if (op.isEmpty()) return std::nullopt;
  r.skipBlanks();
  QVariant value;
  bool text = false;
  if (auto q = r.quoted()) {
    value = *q;
    text = true;
  } else if (auto h = r.hashed()) {
    const QDateTime dt = dateTimeOf(*h);
    if (!dt.isValid()) return std::nullopt;
    value = dt;
  } else {
    // A value that is neither quoted nor hashed must be the whole rest of the text as a plain
    // decimal. at then jumps to the end, so the atEnd check below passes.
    const QStringView number = r.t.mid(r.at).trimmed();
    const std::optional<double> n = parsePlainDecimal(number);
    if (!n) return std::nullopt;
    value = *n;
    r.at = r.t.size();
  }
  // Any text after a quoted or hashed value refuses the whole test; for example, " = 'a' x" gives
  // nullopt.
  if (!r.atEnd()) return std::nullopt;
  if (op == u"like") {
    // like takes only quoted text; like 5 or like #…# is refused.
    if (!text) return std::nullopt;
    return db::SqlCondition(column + u' ' + dialect.like() + QStringLiteral(" ?"), {value});
  }
  QString sqlOp = op;
  // Only >= and <= turn a quoted full date-time into a date-time value; = keeps it as text.
  if (text && (op == u">=" || op == u"<=")) {
    // A quoted date-time of a day range (a server account set's form).
    const QDateTime dt = QDateTime::fromString(value.toString(), kDateTimeFormat);
    if (dt.isValid()) value = dt;
  }
  // Example: <= on a value ending 23:59:59 becomes < on the next day at 00:00:00.
  if (value.metaType().id() == QMetaType::QDateTime && op == u"<=") {
    // Up to the end of that second: the same on whole seconds, and nothing of the second is lost.
    sqlOp = QStringLiteral("<");
    value = value.toDateTime().addSecs(1);
  }
  return db::SqlCondition(column + u' ' + sqlOp + QStringLiteral(" ?"), {value});
}

}  // namespace

ConditionKind ConditionKindOf(const QString& lx) {
  // Names are compared trimmed and case-insensitively. Any other name is Other, which gets no
  // value list and is refused by every add method.
  static const std::pair<const char*, ConditionKind> kinds[] = {
      {"Lookup1", ConditionKind::Lookup1}, {"Lookup2", ConditionKind::Lookup2}, {"Lookup3", ConditionKind::Lookup3},
      {"Lookup4", ConditionKind::Lookup4}, {"choice1", ConditionKind::Partner}, {"choice2", ConditionKind::Goods},
      {"numeric", ConditionKind::Numeric}, {"string", ConditionKind::Text},     {"date", ConditionKind::Date}};
  const QString t = lx.trimmed();
  for (const auto& [name, kind] : kinds)
    if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return kind;
  return ConditionKind::Other;
}

std::vector<std::pair<QString, QString>> LiteralValueList(const QString& definition) {
  std::vector<std::pair<QString, QString>> pairs;
  QStringList pieces = definition.split(u';');
  // A text without any ";" leaves no pieces, so the list is empty. "01-Cash;02;" gives (01, Cash)
  // and (02, empty). The split is on the first "-", so a name may itself contain "-".
  pieces.removeLast();  // the text after the last ";" has no closing ";"
  for (const QString& piece : pieces) {
    if (piece.isEmpty()) continue;
    const qsizetype dash = piece.indexOf(u'-');
    if (dash < 0) pairs.emplace_back(piece, QString());
    else pairs.emplace_back(piece.left(dash), piece.mid(dash + 1));
  }
  return pairs;
}

QString QuotedValue(const QString& text) {
  // Doubles each quote and wraps the result, so a'b becomes 'a''b', which Reader::quoted reads
  // back as a'b.
  return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

std::optional<db::SqlCondition> ReadConditionText(const QString& text, const QStringList& columns,
                                                  const db::Dialect& dialect) {
  // Columns are matched as case-insensitive prefixes of the trimmed text, and the longest column
  // whose rest parses wins. With columns BM and BMMC, "BMMC='x'" is read on BMMC. With only BM it
  // fails, because the rest "MC='x'" has no operator at its start. The returned SQL uses the
  // listed spelling of the column.
  const QString t = text.trimmed();
  std::optional<db::SqlCondition> best;
  qsizetype bestLength = 0;
  for (const QString& column : columns) {
    // Empty columns, and columns no longer than the current best, cannot win and are skipped.
    if (column.isEmpty() || column.size() <= bestLength || !t.startsWith(column, Qt::CaseInsensitive)) continue;
    if (auto c = readTest(column, QStringView(t).mid(column.size()), dialect)) {
      best = std::move(c);
      bestLength = column.size();
    }
  }
  return best;
}

// ---------------------------------------------------------------- the builder

QueryConditionBuilder::QueryConditionBuilder(const QString& reportKey, QStringList columns,
                                             const QList<ConditionField>* dataset)
    : key_(reportKey.trimmed()), columns_(std::move(columns)) {
  // Without a key the shared key is used and saving is turned off, so open does not read the
  // AutoSave setting.
  if (key_.isEmpty()) {
    key_ = QString::fromLatin1(kPublic);
    savingEnabled_ = false;
  }
  // The caller's field list is copied. A null pointer leaves dataset_ unset, and loadItems then
  // reads the key's own items.
  if (dataset) dataset_ = *dataset;
  // Three client row sets: items_ holds the selectable items (LX kind, ZD column, Z1 table, Z2
  // literal list); values_ holds the code and name choices of the current item; conditions_ holds
  // rows whose Z2 is the full condition text.
  addIntegerField(items_, "XH", QStringLiteral("序号"), false);
  addTextField(items_, "XM", QStringLiteral("条件项目"), 50);
  addTextField(items_, "LX", QString(), 10, false);
  addTextField(items_, "ZD", QString(), 100, false);
  addTextField(items_, "Z1", QString(), 50, false);
  addTextField(items_, "Z2", QString(), 250, false);
  addTextField(values_, "BM", QStringLiteral("编码"), 30);
  addTextField(values_, "MC", QStringLiteral("名称"), 50);
  addIntegerField(conditions_, "XH", QStringLiteral("序号"), false);
  addTextField(conditions_, "XM", QStringLiteral("条件项目"), 50);
  addTextField(conditions_, "FH", QStringLiteral("符号"), 10);
  addTextField(conditions_, "Z1", QStringLiteral("值"), 50);
  addTextField(conditions_, "Z2", QString(), 100, false);
}

QString QueryConditionBuilder::listedColumn(const QString& column) const {
  // Returns the caller's own spelling of a case-insensitive match, or empty, so items and
  // conditions always carry listed column names.
  const QString c = column.trimmed();
  for (const QString& listed : columns_)
    if (!c.isEmpty() && listed.compare(c, Qt::CaseInsensitive) == 0) return listed;
  return {};
}

void QueryConditionBuilder::open() {
  if (savingEnabled_ && app().DefaultIni)
    autoSave_ = app().DefaultIni->readBool(QString::fromLatin1(kIniSection), QStringLiteral("AutoSave"), false);
  // Items are loaded before the saved conditions, then the first item is selected so values_ is
  // filled; with no items, current_ becomes -1.
  loadItems();
  loadSaved();
  setCurrentItem(0);
}

void QueryConditionBuilder::appendItem(const db::Rows& rows, int row, const QString& name, const QString& column) {
  // XH numbers the items from 1 in the order they are appended.
  items_.appendClientRow({{QStringLiteral("XH"), items_.rowCount() + 1},
                          {QStringLiteral("XM"), name},
                          {QStringLiteral("LX"), rows.text(row, QStringLiteral("LX"))},
                          {QStringLiteral("ZD"), column},
                          {QStringLiteral("Z1"), rows.text(row, QStringLiteral("Z1"))},
                          {QStringLiteral("Z2"), rows.text(row, QStringLiteral("Z2"))}});
}

void QueryConditionBuilder::loadItems() {
  db::Database& db = mainDb();
  const QString sql = QStringLiteral("select * from GG_CXXM where BB=? order by XH");
  // Cleared first, so a second call does not duplicate items.
  items_.load(db::Rows());
  if (!dataset_) {
    const db::Rows rows = db.query(sql, {key_});
    for (int r = 0; r < rows.size(); ++r) {
      // Items on a column the caller does not list are dropped.
      const QString column = listedColumn(rows.text(r, QStringLiteral("ZD")));
      if (!column.isEmpty()) appendItem(rows, r, rows.text(r, QStringLiteral("XM")), column);
    }
    return;
  }
  // One item per field of the caller's list that a shared item names.
  const db::Rows shared = db.query(sql, {QString::fromLatin1(kPublic)});
  // Fields titled 单位, and untitled fields, are skipped. The first shared item whose name contains
  // the title is used, with ZD falling back to the field's name. If that column is not listed, the
  // field gets no item, because the loop breaks anyway. The item shows the field's title, not the
  // shared name.
  for (const ConditionField& f : *dataset_) {
    if (f.title == u"单位" || f.title.isEmpty()) continue;
    for (int r = 0; r < shared.size(); ++r) {
      if (!shared.text(r, QStringLiteral("XM")).contains(f.title)) continue;
      const QString zd = shared.text(r, QStringLiteral("ZD")).trimmed();
      const QString column = listedColumn(zd.isEmpty() ? f.name : zd);
      if (!column.isEmpty()) appendItem(shared, r, f.title, column);
      break;
    }
  }
}

void QueryConditionBuilder::loadSaved() {
  db::Database& db = mainDb();
  // Saved conditions are kept per operator and per report key, in XH order.
  const db::Rows saved =
      db.query(QStringLiteral("select * from GG_CXTJ where CZYBM=? and BB=? order by XH"), {app().login.StaffCode, key_});
  conditions_.load(db::Rows());
  for (int r = 0; r < saved.size(); ++r) {
    const QString text = saved.text(r, QStringLiteral("Z2"));
    // A saved text on a column the caller does not list, or of any other shape, is not taken.
    if (!ReadConditionText(text, columns_, db.dialect())) continue;
    conditions_.appendClientRow({{QStringLiteral("XH"), conditions_.rowCount() + 1},
                                 {QStringLiteral("XM"), saved.text(r, QStringLiteral("XM"))},
                                 {QStringLiteral("FH"), saved.text(r, QStringLiteral("FH"))},
                                 {QStringLiteral("Z1"), saved.text(r, QStringLiteral("Z1"))},
                                 {QStringLiteral("Z2"), text}});
  }
  conditions_.setCurrentRow(0);
}

ConditionKind QueryConditionBuilder::currentKind() const {
  // An out-of-range current item yields Other, so every add method refuses it.
  if (current_ < 0 || current_ >= items_.rowCount()) return ConditionKind::Other;
  return ConditionKindOf(items_.text(current_, QStringLiteral("LX")));
}

QString QueryConditionBuilder::currentItemName() const {
  return current_ < 0 || current_ >= items_.rowCount() ? QString() : items_.text(current_, QStringLiteral("XM"));
}

QString QueryConditionBuilder::currentColumn() const {
  return current_ < 0 || current_ >= items_.rowCount() ? QString() : items_.text(current_, QStringLiteral("ZD"));
}

void QueryConditionBuilder::setCurrentItem(int row) {
  // A row out of range leaves no current item, and the value list stays empty.
  current_ = row >= 0 && row < items_.rowCount() ? row : -1;
  if (current_ >= 0 && items_.currentRow() != current_) items_.setCurrentRow(current_);
  values_.load(db::Rows());
  const ConditionKind kind = currentKind();
  if (kind == ConditionKind::Lookup1) {
    // Lookup1 takes its choices from the literal list in the item's Z2.
    for (const auto& [code, name] : LiteralValueList(items_.text(current_, QStringLiteral("Z2"))))
      values_.appendClientRow({{QStringLiteral("BM"), code}, {QStringLiteral("MC"), name}});
  } else if (kind == ConditionKind::Lookup2 || kind == ConditionKind::Lookup3 || kind == ConditionKind::Lookup4) {
    // Lookup2 to Lookup4 read their choices from the table named in the item's Z1.
    fillTableValues(kind, items_.text(current_, QStringLiteral("Z1")).trimmed());
  }
  // No value is preselected, so addLookup needs a row chosen explicitly.
  values_.setCurrentRow(-1);
}

void QueryConditionBuilder::fillTableValues(ConditionKind kind, const QString& table) {
  db::Database& db = mainDb();
  // The table comes from the item's definition: only an existing table with code, name and
  // active flag is read.
  if (!db::isIdentifier(table) || !db.tableExists(table)) return;
  const QStringList columns = db.columnNames(table);
  for (const char* needed : {"BM", "MC", "QY_FLAG"})
    if (!columns.contains(QString::fromLatin1(needed), Qt::CaseInsensitive)) return;
  // Code, name and level only (a staff row holds more than the list needs).
  const bool levels = kind == ConditionKind::Lookup4 && columns.contains(QStringLiteral("CC"), Qt::CaseInsensitive);
  // args starts with the QY_FLAG value. The department filter may append its own arguments, so
  // they stay in placeholder order.
  QVariantList args{QStringLiteral("T")};
  QString sql = QStringLiteral("select BM,MC") + (levels ? QStringLiteral(",CC") : QString()) + QStringLiteral(" from ") +
                table + QStringLiteral(" where QY_FLAG=?");
  if (table.compare(u"BM_BM", Qt::CaseInsensitive) == 0)
    sql += DeptRightFilter(QStringLiteral("BM"), QStringLiteral("and"), args);
  else if (table.compare(u"BM_YG", Qt::CaseInsensitive) == 0)
    sql += DeptRightFilter(QStringLiteral("BMBM"), QStringLiteral("and"), args);
  sql += QStringLiteral(" order by BM");
  const db::Rows rows = db.query(sql, args);
  for (int r = 0; r < rows.size(); ++r) {
    // Lookup4 indents names by four spaces per CC level, with negative levels taken as zero; CC 2
    // gives eight spaces. addLookup trims them off again.
    const int depth = levels ? std::max(int(rows.integer(r, QStringLiteral("CC"))), 0) : 0;
    values_.appendClientRow({{QStringLiteral("BM"), rows.text(r, QStringLiteral("BM"))},
                             {QStringLiteral("MC"), QString(4 * depth, u' ') + rows.text(r, QStringLiteral("MC"))}});
  }
}

bool QueryConditionBuilder::appendCondition(const QString& op, const QString& shown, const QString& text) {
  const QString column = currentColumn();
  // Without a current item no condition is added.
  if (column.isEmpty()) return false;
  // Z2 is the column joined directly to text, which begins with a blank or an operator: column JE
  // with ">12" gives JE>12. XM, FH and Z1 are only for display. The new row becomes current.
  const int r = conditions_.appendClientRow({{QStringLiteral("XH"), conditions_.rowCount() + 1},
                                             {QStringLiteral("XM"), currentItemName()},
                                             {QStringLiteral("FH"), op},
                                             {QStringLiteral("Z1"), shown},
                                             {QStringLiteral("Z2"), column + text}});
  conditions_.setCurrentRow(r);
  return true;
}

bool QueryConditionBuilder::addLookup(int valueRow) {
  const ConditionKind kind = currentKind();
  if (valueRow < 0 || valueRow >= values_.rowCount()) return false;
  const QString code = values_.text(valueRow, QStringLiteral("BM"));
  const QString name = values_.text(valueRow, QStringLiteral("MC"));
  switch (kind) {
    // Lookup1 and Lookup2 compare the code and Lookup3 the name. Lookup4 matches any code that
    // starts with the chosen one, so 01 matches 0102.
    case ConditionKind::Lookup1:
    case ConditionKind::Lookup2:
      return appendCondition(QStringLiteral("="), name.trimmed(), QStringLiteral(" = ") + QuotedValue(code));
    case ConditionKind::Lookup3:
      return appendCondition(QStringLiteral("="), name.trimmed(), QStringLiteral(" = ") + QuotedValue(name));
    case ConditionKind::Lookup4:
      return appendCondition(QStringLiteral("属于"), name.trimmed(),
                             QStringLiteral(" like ") + QuotedValue(code + QLatin1Char('%')));
    default:
      return false;
  }
}

bool QueryConditionBuilder::addCode(const QString& code, const QString& name) {
  const ConditionKind kind = currentKind();
  // Only partner and goods items take a typed code, and the code must not be empty.
  if ((kind != ConditionKind::Partner && kind != ConditionKind::Goods) || code.isEmpty()) return false;
  return appendCondition(QStringLiteral("="), name, QStringLiteral(" = ") + QuotedValue(code));
}

bool QueryConditionBuilder::addNumber(const QString& op, const QString& typed) {
  const QString o = op.trimmed();
  // Only =, < and > are offered for numbers.
  if (currentKind() != ConditionKind::Numeric || (o != u"=" && o != u"<" && o != u">")) return false;
  // As typed ("12." too); a text that is no number would make the caller's query fail.
  if (!parsePlainDecimal(typed) || typed.startsWith(u'+') || typed.startsWith(u'-')) return false;
  return appendCondition(o, typed, o + typed);
}

bool QueryConditionBuilder::addText(const QString& text) {
  if (currentKind() != ConditionKind::Text || text.isEmpty()) return false;
  // The text is wrapped in % on both sides, so 包含 abc matches abc anywhere in the column.
  return appendCondition(QStringLiteral("包含"), text, QStringLiteral(" like ") + QuotedValue(u'%' + text + u'%'));
}

bool QueryConditionBuilder::addDates(const QDate& from, const QDate& to) {
  if (currentKind() != ConditionKind::Date || !from.isValid() || !to.isValid()) return false;
  // Whole days are covered: the first day from 00:00:00 and the last day until 23:59:59, which
  // readTest later turns into < the following second.
  const QString fromText = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
  const QString toText = to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
  // A file account set keeps dates between "#", a server account set quoted.
  const bool file = mainDb().engine() == db::Engine::SQLite;
  const auto value = [file](const QString& t) { return file ? u'#' + t + u'#' : QuotedValue(t); };
  // Two rows are added. Both depend only on the current column, which the kind check above already
  // requires, so the first result can be ignored.
  appendCondition(QStringLiteral(">="), fromText, QStringLiteral(" >= ") + value(fromText));
  return appendCondition(QStringLiteral("<="), toText, QStringLiteral(" <= ") + value(toText));
}

void QueryConditionBuilder::deleteCondition(int row) {
  if (row < 0 || row >= conditions_.rowCount()) return;
  conditions_.deleteRow(row);
}

// Rows are deleted from the end until none remain.
void QueryConditionBuilder::clearConditions() {
  while (conditions_.rowCount() > 0) conditions_.deleteRow(conditions_.rowCount() - 1);
}

void QueryConditionBuilder::accept() {
  db::Database& db = mainDb();
  const QString staff = app().login.StaffCode;
  condition_ = db::SqlCondition();
  QStringList texts, parts;
  QVariantList args;
  std::vector<QVariantList> saved;
  for (int r = 0; r < conditions_.rowCount(); ++r) {
    // XH is renumbered to the row order, so deleted rows leave no gaps in what is saved.
    conditions_.setValue(r, QStringLiteral("XH"), r + 1);
    const QString text = conditions_.text(r, QStringLiteral("Z2"));
    const std::optional<db::SqlCondition> c = ReadConditionText(text, columns_, db.dialect());
    if (!c) continue;  // never: every listed text was read when it was made or loaded
    texts << text;
    parts << c->sql;
    // The arguments are appended in the same order as the SQL parts, so each placeholder meets its
    // value.
    args << c->args;
    saved.push_back({staff, key_, r + 1, conditions_.text(r, QStringLiteral("XM")), conditions_.text(r, QStringLiteral("FH")),
                     conditions_.text(r, QStringLiteral("Z1")), text});
  }
  conditionText_ = texts.join(QStringLiteral(" and "));
  condition_ = db::SqlCondition(parts.join(QStringLiteral(" and ")), args);
  // Without auto save the list is emptied and nothing is inserted, so the delete below removes the
  // operator's earlier conditions for the key.
  if (!autoSave_) {
    clearConditions();
    saved.clear();
  }
  // The operator's saved conditions for the key become exactly these (or none).
  try {
    db::Database::Transaction tx(db);
    db.exec(QStringLiteral("delete from GG_CXTJ where CZYBM=? and BB=?"), {staff, key_});
    if (!saved.empty())
      db.execBatch(QStringLiteral("insert into GG_CXTJ (CZYBM,BB,XH,XM,FH,Z1,Z2) values (?,?,?,?,?,?,?)"), saved);
    tx.commit();
  } catch (const db::DbError&) {
    // Rolled back; the caller still receives the condition.
  }
  // The AutoSave setting is written back whether or not the save succeeded.
  if (app().DefaultIni) app().DefaultIni->writeBool(QString::fromLatin1(kIniSection), QStringLiteral("AutoSave"), autoSave_);
}

// ---------------------------------------------------------------- typed codes

QueryConditionBuilder::Typed QueryConditionBuilder::lookupPartner(const QString& text, QString& code, QString& name,
                                                                  QWidget* window) {
  db::Database& db = mainDb();
  db::RowSet found;
  // BM must match exactly, while JP may match anywhere within. With two or more matches the list
  // is shown for a choice.
  found.open(db, QStringLiteral("select * from BM_WLDW where BM=? or JP ") + db.dialect().like() + QStringLiteral(" ? order by BM"),
             {text, u'%' + text + u'%'});
  if (found.rowCount() >= 2) ShowPartnerList(found);  // whatever the answer, on the list's current partner
  // A current row below zero falls back to the first row. No match warns and clears both code and
  // name.
  const int row = found.rowCount() > 0 ? std::max(found.currentRow(), 0) : -1;
  if (row < 0) {
    ui::warning(QStringLiteral("无符合条件的往来单位！"), kQueryTitle, window);
    code.clear();
    name.clear();
    return Typed::NotFound;
  }
  code = found.text(row, QStringLiteral("BM"));
  name = found.text(row, QStringLiteral("MC"));
  return Typed::Found;
}

QueryConditionBuilder::Typed QueryConditionBuilder::lookupGoods(const QString& text, bool exactCode, QString& code,
                                                                QString& name, QWidget* window) {
  db::RowSet goods;
  // The third argument is the negation of exactCode. Cancelled returns Kept and leaves code and
  // name as they were.
  switch (FindTypedGoods(goods, text, !exactCode)) {
    case TypedGoods::None:
      ui::warning(QStringLiteral("无符合条件的商品！"), kQueryTitle, window);
      code.clear();
      name.clear();
      return Typed::NotFound;
    case TypedGoods::Cancelled:
      return Typed::Kept;
    case TypedGoods::Chosen:
      break;
  }
  // The first row is used when no row is current.
  const int row = std::max(goods.currentRow(), 0);
  code = goods.text(row, QStringLiteral("BM"));
  name = goods.text(row, QStringLiteral("MC"));
  return Typed::Found;
}

}  // namespace till::frontdesk
