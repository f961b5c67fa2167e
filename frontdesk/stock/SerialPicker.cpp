/*
 * Lists the stock rows of one goods in one department in a client-side RowSet for picking serials.
 * The constructor builds its fields from kFields, Load fills them from KC_KCDTB and places the
 * start row, Confirm decides where taking starts, and Result reads the rows taken. Any mode but 1
 * counts as 0: in mode 0 the ticked rows are taken from the first shown row on, in mode 1 the
 * current row is ticked and taking starts there. A non-empty filter_ limits every step to rows
 * whose CHKH contains it.
 */
#include "frontdesk/stock/SerialPicker.h"

#include "core/AppState.h"
#include "core/SmallServices.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

// size is the text length for Text fields and the decimals for Decimal ones; an empty label hides
// the column.
struct PickerField {
  const char* name;
  db::FieldType type;
  int size;
  const char16_t* label;
};

// The picker's table: the shown columns first, then the hidden ones.
const PickerField kFields[] = {
    {"YSBM", db::FieldType::Text, 10, u"颜色编码"},    {"YSMC", db::FieldType::Text, 20, u"颜色名称"},
    {"CHKH", db::FieldType::Text, 50, u"串号卡号"},    {"KCSL", db::FieldType::Decimal, 4, u"库存数量"},
    {"XZ", db::FieldType::Text, 1, u"选择"},           {"CBJJ", db::FieldType::Decimal, 4, u""},
    {"KCJE", db::FieldType::Decimal, 4, u""},          {"RKRQ", db::FieldType::DateTime, 0, u""},
    {"DWBM", db::FieldType::Text, 15, u""},            {"DWMC", db::FieldType::Text, 50, u""},
};

// Empty when the line has no current row or lacks the field.
QString lineText(const db::RowSet& line, const QString& field) {
  const int row = line.currentRow();
  return row >= 0 && line.hasField(field) ? line.text(row, field) : QString();
}

}  // namespace

SerialPicker::SerialPicker(const db::RowSet& line, const QString& stockDept, int mode, db::Database& db)
    : SerialPicker(lineText(line, u"SPBM"_s), lineText(line, u"YSBM"_s), stockDept, mode, db) {}

SerialPicker::SerialPicker(const QString& goodsCode, const QString& colour, const QString& stockDept, int mode,
                           db::Database& db)
    : db_(db), goods_(goodsCode), colour_(colour), dept_(stockDept), mode_(mode == 1 ? 1 : 0) {
  for (const PickerField& f : kFields) {
    db::FieldInfo info;
    info.name = QString::fromLatin1(f.name);
    info.label = QString::fromUtf16(f.label);
    info.type = f.type;
    if (f.type == db::FieldType::Text) info.size = f.size;
    if (f.type == db::FieldType::Decimal) info.decimals = f.size;
    info.visible = !info.label.isEmpty();
    rows_.addClientField(info);
  }
}

void SerialPicker::Load() {
  // Only rows with positive KCSL are read, ordered by YSBM then CHKH.
  const db::Rows stock = db_.query(u"select * from KC_KCDTB where BMBM=?\nand SPBM=? and KCSL>0 order by YSBM,CHKH"_s,
                                   {dept_, goods_});
  // A row without a cost takes the goods' purchase price where negative stock is allowed.
  double purchase = 0;
  // purchase stays 0 unless ALLOW_FKC is set and the goods exist, and then CBJJ keeps its stored
  // value.
  if (app().settings.ALLOW_FKC) {
    const db::Rows g = db_.query(u"select JJ from BM_SP where BM=?"_s, {goods_});
    if (!g.empty()) purchase = g.number(0, u"JJ"_s);
  }
  QStringList columns;
  for (const PickerField& f : kFields) columns << QString::fromLatin1(f.name);
  std::vector<QVariantList> data;
  for (int r = 0; r < stock.size(); ++r) {
    QVariantList v;
    for (const PickerField& f : kFields) {
      const QString c = QString::fromLatin1(f.name);
      // XZ starts as "F" on each row; fields missing from the query stay null.
      if (c == u"XZ")
        v << u"F"_s;
      else if (c == u"CBJJ")
        v << (stock.number(r, c) == 0 && purchase != 0 ? purchase : stock.number(r, c));
      else
        v << (stock.hasColumn(c) ? stock.value(r, c) : QVariant());
    }
    data.push_back(v);
  }
  rows_.load(db::Rows(columns, std::move(data)));
  // In mode 0 a single row is ticked at once.
  if (mode_ == 0 && rows_.rowCount() == 1) rows_.setValue(0, u"XZ"_s, u"T"_s);
  // The start row is the first whose YSBM equals the colour, ignoring case; otherwise row 0, or -1
  // with no rows. position_ -1 means nothing is confirmed yet.
  start_ = rows_.rowCount() > 0 ? 0 : -1;
  for (int r = 0; r < rows_.rowCount(); ++r)
    if (rows_.text(r, u"YSBM"_s).compare(colour_, Qt::CaseInsensitive) == 0) {
      start_ = r;
      break;
    }
  rows_.setCurrentRow(start_);
  position_ = -1;
}

bool SerialPicker::shows(int row) const {
  // An empty filter shows every row.
  return row >= 0 && row < rows_.rowCount() &&
         (filter_.isEmpty() || rows_.text(row, u"CHKH"_s).contains(filter_, Qt::CaseInsensitive));
}

int SerialPicker::firstShownRow() const {
  for (int r = 0; r < rows_.rowCount(); ++r)
    if (shows(r)) return r;
  return -1;
}

bool SerialPicker::Confirm(int current, bool tickCurrent) {
  // False when the filter hides every row, or in mode 1 without a shown current row. In mode 1
  // with current row 3 shown, row 3 is ticked and Result starts there; mode 0 starts at the first
  // shown row and ticks the current row only with tickCurrent.
  if (firstShownRow() < 0) return false;
  if (!shows(current)) current = -1;
  if ((tickCurrent || mode_ == 1) && current >= 0) rows_.setValue(current, u"XZ"_s, u"T"_s);
  if (mode_ == 1 && current < 0) return false;
  position_ = mode_ == 0 ? firstShownRow() : current;
  rows_.setCurrentRow(position_);
  return true;
}

std::vector<SerialPick> SerialPicker::Result() const {
  std::vector<SerialPick> picks;
  // Before a successful Confirm nothing is picked; ticked rows above position_ are skipped.
  if (position_ < 0) return picks;
  for (int r = position_; r < rows_.rowCount(); ++r) {
    if (!shows(r) || rows_.text(r, u"XZ"_s) != u"T") continue;
    SerialPick p;
    p.YSBM = rows_.text(r, u"YSBM"_s);
    p.YSMC = rows_.text(r, u"YSMC"_s);
    p.CHKH = rows_.text(r, u"CHKH"_s);
    p.DWBM = rows_.text(r, u"DWBM"_s);
    p.DWMC = rows_.text(r, u"DWMC"_s);
    p.CBJJ = rows_.number(r, u"CBJJ"_s);
    picks.push_back(p);
  }
  return picks;
}

QString SerialPicker::QuantityFooter() const {
  double sum = 0;
  // KCSL is summed over every row, rows hidden by the filter included.
  for (int r = 0; r < rows_.rowCount(); ++r) sum += rows_.number(r, u"KCSL"_s);
  return FormatAmount(12, app().settings.QuantityDecimals, false, sum);
}

}  // namespace till::frontdesk
