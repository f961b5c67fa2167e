/*
 * Database reads and row-set shaping behind the goods information dialogs. The history functions
 * work together: HistoryStatement builds the bound query, and LoadHistory converts values and
 * appends a "合  计" total row. SortHistory and ShownHistory rebuild rows from copied values,
 * finding the old total through IsHistoryTotal and keeping it last or recomputing it.
 * GoodsPictures holds one goods item's SP_PIC rows: show(n) sets current_ and makes sure a row for
 * n exists, and choose, remove and storeJpeg then act on that row and write at once. LineSearch
 * walks a row set by SPBM, using an armed flag to choose where each search starts.
 */
#include "core/db/Search.h"
#include "core/goods/GoodsInfo.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/rules/Rights.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <algorithm>

namespace till {

namespace {

// A field the statement lacks is skipped quietly. An empty format leaves the field's existing
// format unchanged.
void setLabel(db::RowSet& rows, const char* field, const char* label, int width, const QString& format = {}) {
  const int c = rows.fieldIndex(QString::fromLatin1(field));
  if (c < 0) return;
  db::FieldInfo f = rows.field(c);
  f.label = QString::fromUtf8(label);
  f.displayWidth = width;
  if (!format.isEmpty()) f.displayFormat = format;
  rows.setFieldDisplay(c, f);
}

// This lets values of a field not declared numeric still compare by value when both sides hold
// numbers.
bool holdsNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

// Null first; numbers by value, dates by time, everything else as text.
int compareValues(const QVariant& a, const QVariant& b, db::FieldType type) {
  // A null `a` against a non-null `b` gives 0 - 1 = -1, so nulls sort first; two nulls give 0.
  if (a.isNull() || b.isNull()) return int(b.isNull()) - int(a.isNull());
  if (type == db::FieldType::Date || type == db::FieldType::DateTime) {
    const QDateTime x = db::toDateTime(a), y = db::toDateTime(b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  if (type == db::FieldType::Decimal || type == db::FieldType::Float || type == db::FieldType::Integer ||
      (holdsNumber(a) && holdsNumber(b))) {
    const double x = db::toNumber(a), y = db::toNumber(b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  // Any other values compare as plain strings, code unit by code unit, with no locale ordering.
  return QString::compare(a.toString(), b.toString());
}

// This text in the ID column is the only thing IsHistoryTotal uses to recognise the total row.
const QString kTotal = QStringLiteral("合  计");

// The total row of the lines: "合  计" with the sums of SL, JE, SE and HJ. It is in the list
// only, never written (the list has no table to write to).
QVariantList totalRow(const QStringList& columns, const std::vector<QVariantList>& lines) {
  // Names as the engine gives them (PostgreSQL folds them to lower case).
  const auto columnOf = [&columns](const char* name) {
    // Matched without regard to case, so "sl" and "SL" both find the quantity column.
    for (int c = 0; c < columns.size(); ++c)
      if (columns[c].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return c;
    return -1;
  };
  // Cells not set below stay as invalid (null) variants, DWMC among them.
  QVariantList total(columns.size());
  if (const int id = columnOf("ID"); id >= 0) total[id] = kTotal;
  for (const char* f : {"SL", "JE", "SE", "HJ"}) {
    const int c = columnOf(f);
    if (c < 0) continue;
    double sum = 0;
    // A null converts to 0, so quantities 2, null and 3.5 sum to 5.5; with no lines every sum is
    // 0.
    for (const QVariantList& line : lines) sum += line[c].toDouble();
    total[c] = sum;
  }
  // DJ holds a typed null double: unit prices are not summed, but the cell keeps a numeric type.
  if (const int dj = columnOf("DJ"); dj >= 0) total[dj] = QVariant(QMetaType::fromType<double>());
  return total;
}

// Loads the rows into `out` with the labels, widths and formats of the fields of `like`.
void loadLike(db::RowSet& out, const db::RowSet& like, std::vector<QVariantList> data) {
  // The field descriptions are copied before load() because `out` and `like` can be the same row
  // set (SortHistory passes rows twice), and the load replaces its fields.
  std::vector<db::FieldInfo> fields;
  for (int c = 0; c < like.fieldCount(); ++c) fields.push_back(like.field(c));
  out.load(db::Rows(like.fieldNames(), std::move(data)));
  for (int c = 0; c < out.fieldCount() && c < int(fields.size()); ++c) out.setFieldDisplay(c, fields[size_t(c)]);
  out.setCurrentRow(0);
}

// Copies one row's values in field order, the form loadLike and totalRow expect.
QVariantList valuesOf(const db::RowSet& rows, int row) {
  QVariantList values;
  for (int c = 0; c < rows.fieldCount(); ++c) values << rows.value(row, c);
  return values;
}

}  // namespace

// ---------------------------------------------------------------- histories

db::SqlCondition HistoryStatement(const HistoryQuery& q) {
  db::SqlCondition c;
  c.sql = QStringLiteral("select Z.RQ,Z.ID,Z.BMMC,Z.DWMC,M.SL,M.DJ,M.JE,M.SE,M.HJ,Z.JBRMC,Z.BZ from ");
  c.sql += q.kind == HistoryKind::Purchase ? QStringLiteral("RKD_ZB Z,RKD_MX M") : QStringLiteral("XSD_ZB Z,XSD_MX M");
  c.sql += QStringLiteral(" where Z.ID=M.ID");
  // A department code matches by prefix: "01" also takes "0101". With "%", the operator's
  // department rights filter applies instead.
  if (q.dept != u"%") {
    c.sql += QStringLiteral(" and Z.BMBM like ?");
    c.args << q.dept + QStringLiteral("%");
  } else {
    c.sql += DeptRightFilter(QStringLiteral("Z.BMBM"), QStringLiteral("and"), c.args);
  }
  if (q.colour != u"%") {
    c.sql += QStringLiteral(" and M.YSBM=?");
    c.args << q.colour;
  }
  // Both days whole: a line of the to-date at 23:00 counts.
  c.sql += QStringLiteral(" and Z.SH=? and M.SPBM=? and Z.RQ>=? and Z.RQ<? order by Z.RQ desc,Z.ID desc");
  // These arguments follow the department and colour arguments, in the same order as the ? marks.
  // The end bound is midnight of the day after `to`, excluded.
  c.args << QStringLiteral("T") << q.goods << QDateTime(q.from, QTime(0, 0)) << QDateTime(q.to.addDays(1), QTime(0, 0));
  return c;
}

void LoadHistory(db::RowSet& rows, const HistoryQuery& q) {
  const db::SqlCondition c = HistoryStatement(q);
  const db::Rows read = mainDb().query(c.sql, c.args);
  // Numbers and times alike on both engines, so the list shows and sorts them as such.
  const int rq = read.columnIndex(QStringLiteral("RQ"));
  QList<int> numbers;
  for (const char* f : {"SL", "DJ", "JE", "SE", "HJ"}) numbers << read.columnIndex(QString::fromLatin1(f));
  std::vector<QVariantList> data;
  for (QVariantList values : read.data()) {
    // Null dates stay null, so compareValues keeps sorting them first.
    if (rq >= 0 && !values[rq].isNull()) values[rq] = db::toDateTime(values[rq]);
    for (int n : numbers)
      if (n >= 0) values[n] = db::toNumber(values[n]);
    data.push_back(values);
  }
  // The total is summed from the converted values and appended last, so it is the final row after
  // loading.
  data.push_back(totalRow(read.columns(), data));
  rows.load(db::Rows(read.columns(), std::move(data)));
  setLabel(rows, "RQ", "单据日期", 19, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  setLabel(rows, "ID", "单据号码", 16);
  setLabel(rows, "BMMC", "部门", 20);
  setLabel(rows, "DWMC", q.kind == HistoryKind::Purchase ? "供货商" : "客户", 20);
  setLabel(rows, "SL", "数量", 10, QStringLiteral("0.00"));
  setLabel(rows, "DJ", "单价", 10, QStringLiteral("0.000"));
  setLabel(rows, "JE", "金额", 10, QStringLiteral("0.00"));
  setLabel(rows, "SE", "税额", 10, QStringLiteral("0.00"));
  setLabel(rows, "HJ", "价税合计", 10, QStringLiteral("0.00"));
  setLabel(rows, "JBRMC", "经办人", 10);
  setLabel(rows, "BZ", "备注", 30);
  // With no lines, the first row is the total itself.
  rows.setCurrentRow(0);
}

bool IsHistoryTotal(const db::RowSet& rows, int row) { return rows.text(row, QStringLiteral("ID")) == kTotal; }

bool HistoryRowShown(const db::RowSet& rows, int row, const QString& filterText) {
  if (filterText.isEmpty()) return true;
  // The match is a case-insensitive substring: a filter of "abc" shows a line whose DWMC contains
  // "ABC".
  return rows.text(row, QStringLiteral("DWMC")).contains(filterText, Qt::CaseInsensitive);
}

void SortHistory(db::RowSet& rows, const QString& field, bool descending) {
  const int col = rows.fieldIndex(field);
  // An unknown field name leaves the rows untouched.
  if (col < 0) return;
  const db::FieldType type = rows.field(col).type;
  std::vector<QVariantList> data;
  QVariantList totalValues;
  for (int r = 0; r < rows.rowCount(); ++r) {
    // The total row is taken out wherever it stands, so the sort never moves it among the lines.
    if (IsHistoryTotal(rows, r))
      totalValues = valuesOf(rows, r);
    else
      data.push_back(valuesOf(rows, r));
  }
  // The sort is stable, and descending uses d > 0 rather than negating, so lines with equal keys
  // keep their earlier order (newest first after a load).
  std::stable_sort(data.begin(), data.end(), [&](const QVariantList& a, const QVariantList& b) {
    const int d = compareValues(a[col], b[col], type);
    return descending ? d > 0 : d < 0;
  });
  if (!totalValues.isEmpty()) data.push_back(totalValues);
  loadLike(rows, rows, std::move(data));
}

void ShownHistory(const db::RowSet& rows, const QString& filterText, db::RowSet& out) {
  std::vector<QVariantList> data;
  for (int r = 0; r < rows.rowCount(); ++r)
    if (!IsHistoryTotal(rows, r) && HistoryRowShown(rows, r, filterText)) data.push_back(valuesOf(rows, r));
  // The total is recomputed over the kept lines only: two lines with JE 100 and 50 give 150. With
  // none kept it is a row of zeros.
  data.push_back(totalRow(rows.fieldNames(), data));
  loadLike(out, rows, std::move(data));
}

// ---------------------------------------------------------------- stock distribution

void LoadDeptStock(db::RowSet& rows, const QString& goods) {
  QVariantList args;
  QString sql = QStringLiteral("select B.BM,B.MC,sum(K.KCSL) as SL from KC_KCDTB K,BM_BM B where K.BMBM=B.BM");
  // The rights condition adds its arguments before the goods code, matching the order of the ?
  // marks.
  if (LacksRight(nullptr, QStringLiteral("SEE_ALL_KC"))) sql += DeptRightFilter(QStringLiteral("K.BMBM"), QStringLiteral("and"), args);
  sql += QStringLiteral(" and K.SPBM=? group by B.BM,B.MC order by B.BM");
  args << goods;
  const db::Rows read = mainDb().query(sql, args);
  // The quantity as a number on both engines (a sum of whole numbers reads as an integer on SQLite).
  const int sl = read.columnIndex(QStringLiteral("SL"));
  std::vector<QVariantList> data;
  for (QVariantList values : read.data()) {
    if (sl >= 0) values[sl] = db::toNumber(values[sl]);
    data.push_back(values);
  }
  rows.load(db::Rows(read.columns(), std::move(data)));
  const int bm = rows.fieldIndex(QStringLiteral("BM"));
  // BM stays in the row set for reading but is hidden from display.
  if (bm >= 0) {
    db::FieldInfo f = rows.field(bm);
    f.visible = false;
    rows.setFieldDisplay(bm, f);
  }
  setLabel(rows, "MC", "部门", 30);
  setLabel(rows, "SL", "数量", 10, QStringLiteral("0.00"));
}

void LookupGoods(db::RowSet& rows, const QString& code, bool withInitials) {
  db::Database& db = mainDb();
  QString sql = QStringLiteral("select * from BM_SP where BM=?");
  QVariantList args{code};
  if (withInitials) {
    // The LIKE keyword comes from the database dialect, and the code is wrapped by ContainsPattern
    // for the initials match.
    sql += QStringLiteral(" or JP ") + db.dialect().like() + QStringLiteral(" ?");
    args << db::ContainsPattern(code);
  }
  rows.open(db, sql + QStringLiteral(" order by LB,BM"), args);
}

QString GoodsInfoText(const db::RowSet& goods, int row) {
  return QStringLiteral("商品配置：") + goods.text(row, QStringLiteral("PZMC")) + QStringLiteral("\r商品产地：") +
         goods.text(row, QStringLiteral("CDMC")) + QStringLiteral("\r计量单位：") + goods.text(row, QStringLiteral("JLDW"));
}

// ---------------------------------------------------------------- pictures

GoodsPictures::GoodsPictures(QString goods, int mode) : goods_(std::move(goods)), mode_(mode == 1 ? 1 : 0) {
  rows_.setTable(QStringLiteral("SP_PIC"));
}

QString GoodsPictures::pictureFolder() { return app().AppPath + QStringLiteral("Picture/"); }

void GoodsPictures::open() {
  rows_.open(mainDb(), QStringLiteral("select * from SP_PIC where SPBM=? order by XH"), {goods_});
}

// A linear scan on XH; this is the row-per-number mapping every picture method relies on.
int GoodsPictures::rowOf(int n) const {
  for (int r = 0; r < rows_.rowCount(); ++r)
    if (rows_.integer(r, QStringLiteral("XH")) == n) return r;
  return -1;
}

QString GoodsPictures::fileOf(int row) const {
  QString name = row >= 0 && row < rows_.rowCount() ? safeFileName(rows_.text(row, QStringLiteral("FileName"))) : QString();
  if (name.isEmpty()) {
    // With no valid row, the default name uses current_ as the number.
    const qint64 n = row >= 0 && row < rows_.rowCount() ? rows_.integer(row, QStringLiteral("XH")) : current_;
    name = goods_ + QLatin1Char('-') + QString::number(n) + QStringLiteral(".JPG");
    name = safeFileName(name);
  }
  // A name that reduces to empty yields an empty path, which callers treat as "no file".
  return name.isEmpty() ? QString() : pictureFolder() + name;
}

bool GoodsPictures::hasPicture(int n) const {
  const int row = rowOf(n);
  if (mode_ == 0) return row >= 0 && !rows_.value(row, QStringLiteral("PIC")).toByteArray().isEmpty();
  QString file;
  if (row >= 0) {
    file = fileOf(row);
  } else {
    const QString name = safeFileName(goods_ + QLatin1Char('-') + QString::number(n) + QStringLiteral(".JPG"));
    if (!name.isEmpty()) file = pictureFolder() + name;
  }
  return !file.isEmpty() && QFileInfo(file).isFile();
}

QImage GoodsPictures::show(int n) {
  // current_ is set first; choose, remove and storeJpeg all act on the row of current_.
  current_ = n;
  int row = rowOf(n);
  if (row < 0) {
    // A new row is only in memory; it is written with the next save().
    row = rows_.appendRow();
    rows_.setValue(row, QStringLiteral("SPBM"), goods_);
    rows_.setValue(row, QStringLiteral("XH"), n);
  }
  rows_.setCurrentRow(row);
  QImage image;
  if (mode_ == 1) {
    const QString file = fileOf(row);
    if (!file.isEmpty() && QFileInfo(file).isFile()) image.load(file);
  } else {
    const QByteArray bytes = rows_.value(row, QStringLiteral("PIC")).toByteArray();
    // Mode 0 decodes the stored bytes as JPEG only.
    if (!bytes.isEmpty()) image.loadFromData(bytes, "JPEG");
  }
  return image;
}

QString GoodsPictures::storedName(const QString& path) const {
  // A server account set keeps the bare name, a file account set the full path.
  return app().login.DBType == 1 ? QFileInfo(path).fileName() : QFileInfo(path).absoluteFilePath();
}

bool GoodsPictures::choose(const QString& path) {
  const int row = rowOf(current_);
  // The row only exists after show() for the current number; without it nothing is stored.
  if (row < 0 || path.isEmpty()) return false;
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  QImage probe;
  // Decoding with any format rejects a file that is no image before anything is stored.
  if (!probe.loadFromData(bytes)) return false;
  return keep(row, bytes, path);
}

bool GoodsPictures::keep(int row, const QByteArray& bytes, const QString& path) {
  if (mode_ == 1) {
    const QString name = safeFileName(QFileInfo(path).fileName());
    if (name.isEmpty()) return false;
    QString stored = storedName(path);
    // The picture is looked for in the Picture folder by its name: one from elsewhere is copied
    // in, under a name of its own when its name there already holds another picture (camA/1.jpg
    // and camB/1.jpg of two goods stay two pictures).
    if (QFileInfo(pictureFolder() + name).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
      QDir().mkpath(pictureFolder());
      const QString own = nameInPictureFolder(name, bytes);
      if (own.isEmpty()) return false;
      const QString target = pictureFolder() + own;
      // An existing target is one nameInPictureFolder found holding the same bytes, so it is not
      // written again.
      if (!QFileInfo::exists(target) && !writeFileAtomically(target, bytes)) return false;
      // Only a renamed copy changes the stored value; otherwise it still comes from the chosen
      // path.
      if (own != name) stored = storedName(target);
    }
    rows_.setValue(row, QStringLiteral("FileName"), stored);
  } else {
    rows_.setValue(row, QStringLiteral("PIC"), bytes);
  }
  save();
  return true;
}

QString GoodsPictures::nameInPictureFolder(const QString& name, const QByteArray& bytes) {
  const QFileInfo fi(name);
  const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
  const QString stem = suffix.isEmpty() ? name : name.chopped(suffix.size());
  // Tries the name, then "<stem>(1)<.ext>" up to "(999)": "1.jpg" held by other bytes becomes
  // "1(1).jpg". The stem ends at the last dot, so "a.b.jpg" gives "a.b(1).jpg".
  for (int n = 0; n <= kMaxPictureNameTries; ++n) {
    const QString candidate = n == 0 ? name : stem + QStringLiteral("(%1)").arg(n) + suffix;
    QFile existing(pictureFolder() + candidate);
    if (!existing.exists()) return candidate;
    // The same picture already there is taken as it is.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes) return candidate;
  }
  // All 1000 names hold other pictures; keep then fails.
  return {};
}

bool GoodsPictures::fileNamedElsewhere(int row, const QString& file) const {
  const QString name = QFileInfo(file).fileName();
  const QString goods = rows_.text(row, QStringLiteral("SPBM"));
  const qint64 number = rows_.integer(row, QStringLiteral("XH"));
  // Rows whose FileName ends in the name (LIKE may take in more; the exact name decides) ...
  const db::Rows named = mainDb().query(
      QStringLiteral("select FileName from SP_PIC where FileName like ? and not (SPBM=? and XH=?)"),
      {u'%' + name, goods, number});
  // safeFileName reduces stored full paths to names, so a full path and a bare name of the same
  // file compare equal.
  for (int r = 0; r < named.size(); ++r)
    if (safeFileName(named.text(r, QStringLiteral("FileName"))) == name) return true;
  // ... and the row without a FileName whose default name "<goods>-<n>.JPG" it is.
  static const QRegularExpression defaultName(QStringLiteral("^(.+)-([1-5])\\.JPG$"));
  const QRegularExpressionMatch m = defaultName.match(name);
  // A name that is not a default name, or that is this row's own default name, cannot be named
  // elsewhere by default. "A01-3.JPG" points at goods A01, number 3.
  if (!m.hasMatch() || (m.captured(1) == goods && m.captured(2).toLongLong() == number)) return false;
  return mainDb()
             .scalar(QStringLiteral("select count(*) from SP_PIC where SPBM=? and XH=? and (FileName is null or FileName='')"),
                     {m.captured(1), m.captured(2).toInt()})
             .toInt() > 0;
}

int GoodsPictures::remove() {
  const int row = rowOf(current_);
  // With no row for current_ nothing is deleted, and the same number is returned.
  if (row < 0) return current_;
  if (mode_ == 1) {
    // A file another goods item's picture (or another number's) names too stays for that one.
    const QString file = fileOf(row);
    // The file is deleted only when no other row refers to it by FileName or by default name.
    if (!file.isEmpty() && !fileNamedElsewhere(row, file)) QFile::remove(file);
  }
  rows_.deleteRow(row);
  save();
  // Steps back one number but not below 1: 3 gives 2, and 1 gives 1.
  return current_ > 1 ? current_ - 1 : 1;
}

bool GoodsPictures::storeJpeg(const QByteArray& jpeg, const QString& path) {
  const int row = rowOf(current_);
  if (row < 0 || jpeg.isEmpty()) return false;
  // Mode 1 writes the file first; since `path` lies in the Picture folder, keep() then stores the
  // name without copying. Mode 0 ignores `path`.
  if (mode_ == 1 && (path.isEmpty() || !writeFileAtomically(path, jpeg))) return false;
  return keep(row, jpeg, path);
}

void GoodsPictures::save() { rows_.save(mainDb()); }

QByteArray EncodeJpeg(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  // A failed encoding returns empty bytes, which storeJpeg rejects.
  if (!writer.write(image)) return {};
  return bytes;
}

// ---------------------------------------------------------------- search among lines

LineSearch::Result LineSearch::search(const QString& code) {
  // Whether this search began at the start is recorded before a hit clears armed_.
  const bool fromStart = armed_;
  const int start = armed_ ? 0 : lines_.currentRow() + 1;
  // When the current row is -1, start is 0; the max keeps any lower value from indexing before the
  // first row.
  for (int r = std::max(start, 0); r < lines_.rowCount(); ++r) {
    if (lines_.text(r, QStringLiteral("SPBM")) != code) continue;
    lines_.setCurrentRow(r);
    armed_ = false;
    return Result::Found;
  }
  // A miss leaves armed_ unchanged. Without arm(), later searches start past the last row and keep
  // returning EndReached; with no rows, the current row becomes -1.
  lines_.setCurrentRow(lines_.rowCount() - 1);
  return fromStart ? Result::NotFound : Result::EndReached;
}

}  // namespace till
