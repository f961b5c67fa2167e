#include "core/rules/Codes.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Catalogue.h"
#include "core/db/Dialect.h"
#include "core/db/RowSet.h"
#include "core/ui/Messages.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>

namespace till {
namespace {

void checkName(const QString& name) {
  if (!db::isIdentifier(name)) throw db::DbError(db::DbError::Kind::Usage, QStringLiteral("非法的表名或字段名[%1]").arg(name));
}

bool rowExists(db::Database& db, const QString& table, const QString& column, const QString& value) {
  checkName(table);
  checkName(column);
  return !db.scalar(QStringLiteral("select 1 from %1 where %2=?%3").arg(table, column, db.dialect().limit(1)), {value})
              .isNull();
}

// A plain unsigned decimal number; false for anything else (letters, signs, blanks, overflow).
bool toCount(const QString& s, qulonglong& v) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  bool ok = false;
  v = s.toULongLong(&ok);
  return ok && v < std::numeric_limits<qulonglong>::max();
}

QString padded(qulonglong v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// A code after `b` in NextCode's order: longer, or the same length and greater.
bool after(const QString& a, const QString& b) { return a.toUtf8() > b.toUtf8() || a.size() > b.size(); }

void nextCodeOn(db::Database& db, QString& code, const QString& prefix, const QString& templ, const QString& table,
                const QString& kind) {
  checkName(table);
  QString sql = QStringLiteral("select max(BM) from ") + table;
  QVariantList args;
  if (kind.compare(u"lb", Qt::CaseInsensitive) == 0) {
    // Begins with the prefix, compared exactly (a "_" or "%" in a code is no wildcard).
    sql += QStringLiteral(" where substr(LB,1,%1)=?").arg(prefix.size());
    args << prefix;
  }
  const QString given = code;
  QString largest = db.scalar(sql, args).toString();
  // Another till may store the code after the largest one between the two reads: the largest one
  // is read again then (a few times) before the user is left to type the code.
  for (int attempt = 0;; ++attempt) {
    QString m = largest;
    if (after(given, m)) {
      m = given;
    } else if (m.isEmpty()) {
      code = (prefix == u"*" ? QString() : prefix) + templ;
      return;
    }
    QString result;
    qulonglong v = 0;
    if (!prefix.isEmpty() && m.startsWith(prefix)) {
      const QString r = m.mid(prefix.size());
      if (toCount(r, v)) result = prefix + padded(v + 1, int(r.size()));
    } else if (toCount(m, v)) {
      result = padded(v + 1, int(m.size()));
      if (result == m) result.clear();
    }
    code = result;
    if (result.isEmpty() || !rowExists(db, table, QStringLiteral("BM"), result)) return;
    code.clear();
    if (attempt == 2) return;
    const QString again = db.scalar(sql, args).toString();
    if (again == largest) return;  // nobody stored a larger one meanwhile: the user types the code
    largest = again;
  }
}

}  // namespace

void NextCode(QString& code, const QString& prefix, const QString& templ, const QString& table, const QString& kind) {
  nextCodeOn(mainDb(), code, prefix, templ, table, kind);
}

QString DrawnCodeField() { return QStringLiteral("BM_DRAWN"); }

void AddDrawnCodeField(db::RowSet& rows) {
  db::FieldInfo f;
  f.name = DrawnCodeField();
  f.type = db::FieldType::Text;
  f.visible = false;
  rows.addClientField(f);
}

void MarkDrawnCode(db::RowSet& rows, int row) {
  const QString code = rows.text(row, QStringLiteral("BM"));
  rows.setValue(row, DrawnCodeField(), code.isEmpty() ? QVariant() : QVariant(code));
}

QStringList ClaimDrawnCodes(db::RowSet& rows, const QString& table, const QString& categoryTable, db::Database& db) {
  const QString bm = QStringLiteral("BM"), lb = QStringLiteral("LB");
  if (!rows.hasField(DrawnCodeField()) || !rows.hasField(bm) || !rows.hasField(lb)) return {};
  std::vector<int> drawn;
  QStringList categories;
  for (int r = 0; r < rows.rowCount(); ++r) {
    const QString code = rows.text(r, bm);
    if (rows.state(r) != db::RowState::Inserted || code.isEmpty() || code != rows.text(r, DrawnCodeField())) continue;
    drawn.push_back(r);
    categories << rows.text(r, lb);
  }
  if (drawn.empty()) return {};
  checkName(categoryTable);
  categories.removeDuplicates();
  categories.sort();
  for (const QString& c : categories)
    db.query(QStringLiteral("select BM from ") + categoryTable + QStringLiteral(" where BM=?") + db.dialect().forUpdate(), {c});
  QStringList told;
  for (const int r : drawn) {
    const QString code = rows.text(r, bm);
    if (!rowExists(db, table, bm, code)) continue;
    // After the codes of the category the list holds as well: two new rows never meet.
    const QString prefix = rows.text(r, lb);
    QString next = code;
    for (int o = 0; o < rows.rowCount(); ++o)
      if (const QString c = rows.text(o, bm); c.startsWith(prefix) && after(c, next)) next = c;
    nextCodeOn(db, next, prefix, QStringLiteral("0001"), table, QStringLiteral("lb"));
    if (next.isEmpty() || rows.find(bm, next) >= 0) continue;
    {
      db::QuietHooks quiet(rows);
      rows.setValue(r, bm, next);
      rows.setValue(r, DrawnCodeField(), next);
    }
    told << QStringLiteral("编码[") + code + QStringLiteral("]已被其他收银台使用，改为[") + next + QStringLiteral("]！");
  }
  return told;
}

bool CodeExists(QWidget* window, const QString& table, const QString& code) {
  if (!rowExists(mainDb(), table, QStringLiteral("BM"), code)) return false;
  ui::warning(QStringLiteral("该编码已存在!"), QStringLiteral("提示："), window);
  return true;
}

namespace {

QString inUseText(const QString& label, const QString& display, CodeChange change) {
  return QStringLiteral("该[%1]在[%2]中已使用，%3").arg(label, display,
                                                        change == CodeChange::Rename ? QStringLiteral("不能修改编码！")
                                                                                     : QStringLiteral("不能删除！"));
}

QString displayNameOf(db::Database& db, const QString& table) {
  const QString stored = db.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where TableName=?"), {table}).toString();
  if (!stored.isEmpty()) return stored;
  const db::TableDef* t = db::Catalogue::builtIn().table(table);
  return t ? t->displayName : table;
}

QString codeInUseOn(db::Database& db, const QString& column, const QString& code, const QString& label) {
  checkName(column);
  const db::Rows tables = db.query(
      QStringLiteral("select distinct TableName from GG_TB_MX where upper(MC)=upper(?) order by TableName"), {column});
  for (int i = 0; i < tables.size(); ++i) {
    const QString table = tables.text(i, QStringLiteral("TableName"));
    // Names from the catalogue table are used only when they are plain names of existing tables.
    if (!db::isIdentifier(table) || !db.tableExists(table)) continue;
    if (!rowExists(db, table, column, code)) continue;
    return inUseText(label, displayNameOf(db, table), CodeChange::Delete);
  }
  return {};
}

// The columns of CodeReferencesOf, and the same names in tables that only the account set's own
// catalogue lists (the back office's), where a name is one that holds these codes wherever the
// program's catalogue has it.
QList<CodeColumn> columnsOn(db::Database& db, const QString& table, const QList<CodeColumn>& known) {
  QList<CodeColumn> out = known;
  const db::Catalogue& cat = db::Catalogue::builtIn();
  QStringList names;
  for (const CodeColumn& c : known) {
    if (names.contains(c.column, Qt::CaseInsensitive)) continue;
    bool alwaysThese = true;
    for (const db::TableDef* t : cat.accountSetTables())
      if (const db::ColumnDef* other = t->column(c.column); other && other->codeOf.compare(table, Qt::CaseInsensitive) != 0)
        alwaysThese = false;
    if (alwaysThese) names << c.column.toUpper();
  }
  if (names.isEmpty()) return out;
  QVariantList args;
  for (const QString& n : names) args << n;
  const db::Rows listed = db.query(QStringLiteral("select distinct TableName,MC from GG_TB_MX where upper(MC) in (") +
                                       QStringList(names.size(), QStringLiteral("?")).join(u',') +
                                       QStringLiteral(") order by TableName,MC"),
                                   args);
  for (int r = 0; r < listed.size(); ++r) {
    const QString t = listed.text(r, QStringLiteral("TableName"));
    // Names from the catalogue table are used only when they are plain names.
    if (cat.table(t) || !db::isIdentifier(t)) continue;
    out.push_back({t, listed.text(r, QStringLiteral("MC"))});
  }
  std::stable_sort(out.begin(), out.end(), [](const CodeColumn& a, const CodeColumn& b) {
    return a.table.compare(b.table, Qt::CaseInsensitive) < 0;
  });
  return out;
}

}  // namespace

QString CodeInUseText(const QString& column, const QString& code, const QString& label) {
  return codeInUseOn(mainDb(), column, code, label);
}

bool CheckCodeInUse(QWidget* window, const QString& column, const QString& code, const QString& label) {
  const QString text = CodeInUseText(column, code, label);
  if (text.isEmpty()) return false;
  ui::warning(text, QStringLiteral("提示："), window);
  return true;
}

CodeReferences CodeReferencesOf(const QString& table) {
  const db::Catalogue& cat = db::Catalogue::builtIn();
  CodeReferences refs;
  const db::TableDef* master = cat.table(table);
  if (!master) return refs;
  refs.label = master->displayName;
  for (const db::TableDef* t : cat.accountSetTables())
    for (const db::ColumnDef& c : t->columns)
      if (c.codeOf.compare(master->name, Qt::CaseInsensitive) == 0) refs.columns.push_back({t->name, c.name});
  std::stable_sort(refs.columns.begin(), refs.columns.end(), [](const CodeColumn& a, const CodeColumn& b) {
    return a.table.compare(b.table, Qt::CaseInsensitive) < 0;
  });
  return refs;
}

QString TableCodeInUseText(const QString& table, const QString& code, db::Database& db, const QString& label,
                           CodeChange change) {
  if (code.isEmpty()) return {};
  const CodeReferences refs = CodeReferencesOf(table);
  if (refs.columns.isEmpty()) return {};
  // Each table's columns as the database has them: an account set made before a column was added
  // keeps none of these codes there.
  QHash<QString, QStringList> present;
  for (const CodeColumn& c : columnsOn(db, table, refs.columns)) {
    const QString key = c.table.toUpper();
    if (!present.contains(key)) present.insert(key, db.columnNames(c.table));
    if (!present.value(key).contains(c.column, Qt::CaseInsensitive)) continue;
    if (!rowExists(db, c.table, c.column, code)) continue;
    return inUseText(label.isEmpty() ? refs.label : label, displayNameOf(db, c.table), change);
  }
  return {};
}

void RefuseRemovedCodesInUse(const db::RowSet& rows, const QString& table, db::Database& db, const QString& label) {
  const int bm = rows.fieldIndex(QStringLiteral("BM"));
  if (bm < 0) return;
  const auto refuse = [&](const QString& code, CodeChange change) {
    if (code.isEmpty()) return;
    // The row is taken first: a booking that holds the code (as every booking holds its lines'
    // goods) ends before the check reads what it stored, and one that comes later finds the code
    // gone. The check and the change then cannot both miss a document that uses the code.
    checkName(table);
    db.query(QStringLiteral("select BM from ") + table + QStringLiteral(" where BM=?") + db.dialect().forUpdate(), {code});
    const QString used = TableCodeInUseText(table, code, db, label, change);
    if (!used.isEmpty()) throw db::DbError(db::DbError::Kind::Conflict, used);
  };
  for (int r = 0; r < rows.rowCount(); ++r) {
    if (rows.state(r) != db::RowState::Modified) continue;
    const QString was = rows.originalValue(r, bm).toString();
    if (was != rows.text(r, QStringLiteral("BM"))) refuse(was, CodeChange::Rename);
  }
  for (const QVariant& v : rows.deletedValues(bm)) refuse(v.toString(), CodeChange::Delete);
}

QString barcodeLibraryPath() {
  QString v = app().DefaultIni ? app().DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"),
                                                              QStringLiteral("DB_Codebar.db"))
                               : QStringLiteral("DB_Codebar.db");
  v = v.trimmed();
  if (v.isEmpty()) return {};
  const bool bare = !v.contains(u'\\') && !v.contains(u'/');
  QString path = bare ? dataDir() + v : appFile(v);
  if (!QFileInfo(path).fileName().contains(u'.')) path += QStringLiteral(".db");
  return path;
}

bool CheckBarcode(db::RowSet& goods, int row, const QString& table, const QString& barcode, QWidget* window) {
  checkName(table);
  const QString bm = goods.hasField(QStringLiteral("BM")) ? goods.text(row, QStringLiteral("BM")) : QString();
  if (!bm.isEmpty()) {
    db::Database& db = mainDb();
    // Another goods item with this barcode; the item itself does not count.
    const db::Rows other = db.query(
        QStringLiteral("select BM,MC from %1 where TM=? and BM<>?%2").arg(table, db.dialect().limit(1)), {barcode, bm});
    if (!other.empty()) {
      const QString q = QStringLiteral("该条码已被[%1(%2)]使用，您确信输入正确吗?")
                            .arg(other.text(0, QStringLiteral("MC")), other.text(0, QStringLiteral("BM")));
      if (!ui::askYesNo(q, QStringLiteral("提示："), false, window)) return true;
    }
  }
  if (barcode.size() != 13) return false;
  const QString path = barcodeLibraryPath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return false;

  db::Database lib;
  db::ConnectParams p;
  p.engine = db::Engine::SQLite;
  p.file = path;
  p.readOnly = true;
  if (!lib.open(p)) return false;
  db::Rows found;
  if (!lib.tryQuery(QStringLiteral("select * from CodeBar where TM=?"), {barcode}, &found) || found.empty()) return false;
  for (int c = 0; c < found.columns().size(); ++c) {
    const int f = goods.fieldIndex(found.columns()[c]);
    if (f < 0) continue;
    try {
      goods.setValue(row, f, found.value(0, c));
    } catch (const db::DbError&) {
      // A library value the goods field does not take is left out.
    }
  }
  return true;
}

}  // namespace till
