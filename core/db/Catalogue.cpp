/*
 * Builds and combines descriptions of database tables, each a TableDef with its column and index
 * lists. parse reads them from a line-based text catalogue, and builtIn parses the program's
 * catalogue resource once and keeps it. fromDatabase reads the same shape from TB_ZB, TB_MX and,
 * when present, TB_SY. withAdditionsOf merges a second catalogue into a copy, and fingerprint
 * hashes a catalogue so two can be compared. Lookups match names ignoring case, and StoredNumber
 * uses the built-in catalogue to bring a value to the scale its column stores.
 */
#include "core/db/Catalogue.h"

#include "core/rules/Numbers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace till::db {

bool isIdentifier(const QString& name) {
  // A letter or underscore followed by at most 62 letters, digits or underscores, giving names of
  // 1 to 63 characters.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
  return re.match(name).hasMatch();
}

const ColumnDef* TableDef::column(const QString& n) const {
  for (const ColumnDef& c : columns)
    if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

QStringList TableDef::keyColumns() const {
  QStringList keys;
  // The key columns are exactly those that do not allow null, in declaration order.
  for (const ColumnDef& c : columns)
    if (!c.allowNull) keys << c.name;
  return keys;
}

namespace {

[[noreturn]] void parseError(int line, const QString& what) {
  throw DbError(DbError::Kind::Usage, QStringLiteral("表目录第%1行：%2").arg(line).arg(what));
}

void parseType(const QString& spec, ColumnDef& c, int line) {
  // A type word with an optional width and scale: "numeric(12, 2)" gives numeric, 12 and 2, while
  // "int" gives width 0 and decimals 0.
  static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?$"));
  const auto m = re.match(spec.trimmed());
  if (!m.hasMatch()) parseError(line, QStringLiteral("无法识别的类型 ") + spec);
  c.type = m.captured(1).toLower();
  c.width = m.captured(2).toInt();
  c.decimals = m.captured(3).toInt();
  static const QStringList known = {"varchar", "nvarchar", "char",  "numeric", "decimal", "money", "integer", "int",
                                    "smallint", "bit",     "identity", "float", "real",    "datetime", "text",
                                    "ntext",    "image"};
  if (!known.contains(c.type)) parseError(line, QStringLiteral("未知的类型 ") + c.type);
  // Text types need a positive length and numeric or decimal a positive precision; every other
  // known type may omit both.
  if ((c.type == u"varchar" || c.type == u"nvarchar" || c.type == u"char") && c.width <= 0)
    parseError(line, QStringLiteral("文本类型缺少长度"));
  if ((c.type == u"numeric" || c.type == u"decimal") && c.width <= 0) parseError(line, QStringLiteral("数值类型缺少精度"));
}

}  // namespace

Catalogue Catalogue::parse(const QString& text) {
  Catalogue cat;
  TableDef* cur = nullptr;
  const QStringList lines = text.split(u'\n');
  int nextId = 1;
  std::vector<std::pair<QString, int>> codeLines;  // the tables `code=` names, and where
  for (int i = 0; i < lines.size(); ++i) {
    const int ln = i + 1;
    QString l = lines[i];
    // A '#' ends the line's content wherever it appears, so names, defaults and remarks cannot
    // contain one.
    const int hash = l.indexOf(u'#');
    if (hash >= 0) l.truncate(hash);
    l = l.trimmed();
    if (l.isEmpty()) continue;
    // A line starting with '[' opens a table: the name in brackets, then the display name, then
    // '|'-separated attributes, where "local" or key=value is accepted and anything else stops the
    // parse.
    if (l.startsWith(u'[')) {
      const int close = l.indexOf(u']');
      if (close < 0) parseError(ln, QStringLiteral("缺少 ]"));
      TableDef t;
      t.name = l.mid(1, close - 1).trimmed();
      if (!isIdentifier(t.name)) parseError(ln, QStringLiteral("非法的表名 ") + t.name);
      if (cat.table(t.name)) parseError(ln, QStringLiteral("表重复 ") + t.name);
      const QStringList parts = l.mid(close + 1).split(u'|');
      t.displayName = parts.value(0).trimmed();
      for (int p = 1; p < parts.size(); ++p) {
        const QString a = parts[p].trimmed();
        if (a.isEmpty()) continue;
        if (a == u"local") {
          t.local = true;
          continue;
        }
        const int eq = a.indexOf(u'=');
        if (eq < 0) parseError(ln, QStringLiteral("无法识别的表属性 ") + a);
        const QString k = a.left(eq).trimmed(), v = a.mid(eq + 1).trimmed();
        if (k == u"IsType") t.isType = v.toInt();
        else if (k == u"IsExecute") t.isExecute = v.toInt();
        else if (k == u"IsEnd") t.isEnd = v.toInt();
        else if (k == u"UpDownFlag") t.upDownFlag = v.toInt();
        else if (k == u"BillName") t.billName = v;
        else if (k == u"IsUse") t.isUse = v;
        else parseError(ln, QStringLiteral("无法识别的表属性 ") + k);
      }
      // Tables are numbered from 1 in the order they appear. cur is taken again after each
      // push_back, because a push may move the vector's elements.
      t.id = nextId++;
      cat.tables_.push_back(t);
      cur = &cat.tables_.back();
      continue;
    }
    // Index and column lines belong to the latest table header, and one that comes before any
    // header is an error.
    if (!cur) parseError(ln, QStringLiteral("字段不属于任何表"));
    // An index may name only columns declared above it in the same table.
    if (l.startsWith(QStringLiteral("index ")) || l.startsWith(QStringLiteral("unique "))) {
      static const QRegularExpression re(QStringLiteral("^(index|unique)\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*\\(([^)]*)\\)$"));
      const auto m = re.match(l);
      if (!m.hasMatch()) parseError(ln, QStringLiteral("无法识别的索引"));
      IndexDef ix;
      ix.unique = m.captured(1) == u"unique";
      ix.name = m.captured(2);
      for (const QString& c : m.captured(3).split(u',')) {
        const QString col = c.trimmed();
        if (!cur->column(col)) parseError(ln, QStringLiteral("索引字段不存在 ") + col);
        ix.columns << col;
      }
      cur->indexes.push_back(ix);
      continue;
    }
    // A column line reads name | type | flags | default | remark; the remark is the rest of the
    // line rejoined, so it may itself contain '|'.
    const QStringList f = l.split(u'|');
    if (f.size() < 2) parseError(ln, QStringLiteral("字段行至少要有名称和类型"));
    ColumnDef c;
    c.name = f[0].trimmed();
    if (!isIdentifier(c.name)) parseError(ln, QStringLiteral("非法的字段名 ") + c.name);
    if (cur->column(c.name)) parseError(ln, QStringLiteral("字段重复 ") + c.name);
    parseType(f[1], c, ln);
    // Flags are separated by spaces: key clears allowNull, which puts the column in keyColumns,
    // and code=TABLE records the table whose codes the column holds.
    for (const QString& flag : f.value(2).split(u' ', Qt::SkipEmptyParts)) {
      if (flag == u"key") {
        c.allowNull = false;
      } else if (flag.startsWith(QStringLiteral("code="))) {
        c.codeOf = flag.mid(5);
        if (!isIdentifier(c.codeOf)) parseError(ln, QStringLiteral("非法的表名 ") + c.codeOf);
        // Checked only after the whole text is read, so a column may name a table declared further
        // down.
        codeLines.push_back({c.codeOf, ln});
      } else {
        parseError(ln, QStringLiteral("无法识别的字段标志 ") + flag);
      }
    }
    c.defaultClause = f.value(3).trimmed();
    c.remark = f.mid(4).join(u'|').trimmed();
    cur->columns.push_back(c);
  }
  // A column holds the codes of a table of this catalogue that has codes.
  for (const auto& [table, line] : codeLines) {
    const TableDef* t = cat.table(table);
    // The named table must be in this catalogue and must have a BM column.
    if (!t || !t->column(QStringLiteral("BM"))) parseError(line, QStringLiteral("编码所属的表不存在或没有编码 ") + table);
  }
  return cat;
}

const Catalogue& Catalogue::builtIn() {
  // Parsed on first use from the resource. A missing resource or a parse error throws from that
  // call, and under C++ static initialisation the next call tries again.
  static const Catalogue cat = [] {
    QFile f(QStringLiteral(":/catalogue.txt"));
    if (!f.open(QIODevice::ReadOnly))
      throw DbError(DbError::Kind::Usage, QStringLiteral("程序中缺少表目录"));
    return parse(QString::fromUtf8(f.readAll()));
  }();
  return cat;
}

Catalogue Catalogue::fromDatabase(Database& db) {
  Catalogue cat;
  // Tables come in ID order and keep their stored IDs; one name failing isIdentifier stops the
  // whole read.
  const Rows zb = db.query(QStringLiteral("select * from TB_ZB order by ID"));
  for (int r = 0; r < zb.size(); ++r) {
    TableDef t;
    t.id = int(zb.integer(r, QStringLiteral("ID")));
    t.name = zb.text(r, QStringLiteral("TableName"));
    t.displayName = zb.text(r, QStringLiteral("DisplayName"));
    t.isType = int(zb.integer(r, QStringLiteral("IsType")));
    t.isUse = zb.text(r, QStringLiteral("IsUse"));
    t.isExecute = int(zb.integer(r, QStringLiteral("IsExecute")));
    t.isEnd = int(zb.integer(r, QStringLiteral("IsEnd")));
    t.upDownFlag = int(zb.integer(r, QStringLiteral("UpDownFlag")));
    t.billName = zb.text(r, QStringLiteral("BillName"));
    t.local = zb.integer(r, QStringLiteral("IsLocal")) != 0;
    if (!isIdentifier(t.name))
      throw DbError(DbError::Kind::Usage, QStringLiteral("表目录中有非法的表名[%1]").arg(t.name));
    cat.tables_.push_back(t);
  }
  const Rows mx = db.query(QStringLiteral("select * from TB_MX order by TableName, XH"));
  for (int r = 0; r < mx.size(); ++r) {
    // Each TB_MX row goes to the table whose name matches ignoring case, the last such table if
    // several match; rows for tables absent from TB_ZB are skipped, and XH order sets the column
    // order.
    TableDef* t = nullptr;
    for (TableDef& x : cat.tables_)
      if (x.name.compare(mx.text(r, QStringLiteral("TableName")), Qt::CaseInsensitive) == 0) t = &x;
    if (!t) continue;
    ColumnDef c;
    c.name = mx.text(r, QStringLiteral("MC"));
    if (!isIdentifier(c.name))
      throw DbError(DbError::Kind::Usage, QStringLiteral("表目录中有非法的字段名[%1]").arg(c.name));
    c.type = mx.text(r, QStringLiteral("LX")).toLower();
    c.width = int(mx.integer(r, QStringLiteral("KD")));
    c.decimals = int(mx.integer(r, QStringLiteral("XSW")));
    // Here allowNull comes from the stored flag, whereas parse clears it only for key columns.
    c.allowNull = mx.flag(r, QStringLiteral("AllowNull"));
    c.defaultClause = mx.text(r, QStringLiteral("MR"));
    c.remark = mx.text(r, QStringLiteral("SM"));
    t->columns.push_back(c);
  }
  // TB_SY is optional; without it no table gets indexes.
  if (db.tableExists(QStringLiteral("TB_SY"))) {
    const Rows sy = db.query(QStringLiteral("select * from TB_SY order by TableName, XH"));
    for (int r = 0; r < sy.size(); ++r) {
      for (TableDef& x : cat.tables_) {
        if (x.name.compare(sy.text(r, QStringLiteral("TableName")), Qt::CaseInsensitive) != 0) continue;
        IndexDef ix;
        ix.name = sy.text(r, QStringLiteral("IndexName"));
        // The columns are stored as comma-separated names, and empty parts are dropped.
        ix.columns = sy.text(r, QStringLiteral("Columns")).split(u',', Qt::SkipEmptyParts);
        ix.unique = sy.integer(r, QStringLiteral("IsUnique")) != 0;
        x.indexes.push_back(ix);
      }
    }
  }
  return cat;
}

const TableDef* Catalogue::table(const QString& name) const {
  for (const TableDef& t : tables_)
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

QList<const TableDef*> Catalogue::accountSetTables() const {
  QList<const TableDef*> out;
  for (const TableDef& t : tables_)
    if (!t.local && t.isUse == u"T") out << &t;
  // Sorted by id with stable_sort, so the result follows id order whatever order the tables are
  // stored in.
  std::stable_sort(out.begin(), out.end(), [](const TableDef* a, const TableDef* b) { return a->id < b->id; });
  return out;
}

QList<const TableDef*> Catalogue::localTables() const {
  QList<const TableDef*> out;
  for (const TableDef& t : tables_)
    if (t.local) out << &t;
  return out;
}

Catalogue Catalogue::withAdditionsOf(const Catalogue& other) const {
  Catalogue out = *this;
  // nextId starts at the largest id of both catalogues, so every reassigned id clashes with
  // neither.
  int nextId = 0;
  for (const TableDef& t : tables_) nextId = std::max(nextId, t.id);
  for (const TableDef& o : other.tables_) nextId = std::max(nextId, o.id);
  for (const TableDef& o : other.tables_) {
    TableDef* mine = nullptr;
    for (TableDef& t : out.tables_)
      if (t.name.compare(o.name, Qt::CaseInsensitive) == 0) mine = &t;
    if (!mine) {
      TableDef added = o;
      // A new table keeps its id unless a table here already uses it. With ids 1 to 5 here and 7
      // as the other catalogue's highest, an added table with id 3 becomes 8.
      for (const TableDef& t : tables_)
        if (t.id == added.id) added.id = ++nextId;
      out.tables_.push_back(added);
      continue;
    }
    // Existing columns and indexes are never changed; only names this table lacks are appended,
    // compared ignoring case.
    for (const ColumnDef& c : o.columns)
      if (!mine->column(c.name)) mine->columns.push_back(c);
    for (const IndexDef& ix : o.indexes) {
      bool known = false;
      for (const IndexDef& m : mine->indexes) known = known || m.name.compare(ix.name, Qt::CaseInsensitive) == 0;
      if (!known) mine->indexes.push_back(ix);
    }
  }
  return out;
}

QString Catalogue::fingerprint() const {
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const TableDef& t : tables_) {
    // Every field of each table, column and index is hashed in catalogue order, so reordering
    // tables, columns or indexes also changes the fingerprint.
    h.addData(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9\n")
                  .arg(t.name, t.displayName, QString::number(t.isType), t.isUse, QString::number(t.isExecute),
                       QString::number(t.isEnd), QString::number(t.upDownFlag), t.billName, t.local ? "L" : "")
                  .toUtf8());
    for (const ColumnDef& c : t.columns)
      h.addData(QStringLiteral("%1|%2|%3|%4|%5|%6|%7\n")
                    .arg(c.name, c.type, QString::number(c.width), QString::number(c.decimals), c.allowNull ? "1" : "0",
                         c.defaultClause, c.remark)
                    .toUtf8());
    for (const IndexDef& ix : t.indexes)
      h.addData(QStringLiteral("%1|%2|%3\n").arg(ix.name, ix.columns.join(u','), ix.unique ? "U" : "").toUtf8());
  }
  // The first 16 hex digits of the SHA-1, which is 64 bits.
  return QString::fromLatin1(h.result().toHex().left(16));
}

// An unknown table or column, or a type other than money, numeric or decimal, returns the value
// unchanged. Money goes to AtColumnScale with 4 decimals, and numeric or decimal with the column's
// declared decimals.
double StoredNumber(const QString& table, const QString& column, double value) {
  const TableDef* t = Catalogue::builtIn().table(table);
  const ColumnDef* c = t ? t->column(column) : nullptr;
  if (!c) return value;
  if (c->type.compare(u"money", Qt::CaseInsensitive) == 0) return AtColumnScale(value, 4);
  if (c->type.compare(u"numeric", Qt::CaseInsensitive) == 0 || c->type.compare(u"decimal", Qt::CaseInsensitive) == 0)
    return AtColumnScale(value, c->decimals);
  return value;
}

}  // namespace till::db
