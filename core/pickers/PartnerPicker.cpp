/*
 * Implements the partner picker over BM_WLDW. Rights decide which kinds may be listed; condition()
 * assembles the bound condition of a page, and loadPage fetches that page into rows_. insertRow,
 * deleteRow, SavePartners and regenerateInitials edit the rows. The writing methods share mayWrite
 * and checkWriting, and a successful write clears cursor_ so the next page is counted again.
 * leavePage offers to save pending edits before the list changes. The free functions at the end
 * drop, label and reopen the rows of a partner list, repeating in memory the department rule that
 * condition() applies in SQL.
 */
#include "core/pickers/PartnerPicker.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/rules/Codes.h"
#include "core/rules/Rights.h"
#include "core/text/Pinyin.h"
#include "core/ui/Messages.h"

#include <QSet>

namespace till {

namespace {

// The active flag is written into every new row and required by every page's condition.
const QString kPartnerActive = QStringLiteral("T");

}  // namespace

// Every kind other than 1, 2 and 3, including 4, gets 普通客户.
QString PartnerKindCaption(int kind) {
  switch (kind) {
    case 1: return QStringLiteral("供货商");
    case 2: return QStringLiteral("经销商");
    case 3: return QStringLiteral("VIP会员");
    default: return QStringLiteral("普通客户");
  }
}

// The page size comes from the layout's section, falling back to PageSize4. The level flags are
// "F" before GetDefaultMemberLevel, which may overwrite them. kind_ is still 4 here, so the
// category text starts as "普通客户类别".
PartnerPicker::PartnerPicker() {
  rows_.setTable(QStringLiteral("BM_WLDW"));
  AttachCodeAndNameRules(rows_, QStringLiteral("BM_WLDW"), [this] { return window_; });
  AddDrawnCodeField(rows_);
  pageSize_ = ReadPageSize(QString::fromLatin1(kLayoutName), app().settings.PageSize4);
  level_.doublePoints = QStringLiteral("F");
  level_.upgrade = QStringLiteral("F");
  GetDefaultMemberLevel(level_);
  categoryText_ = rootText();
}

// ---------------------------------------------------------------- rights and kinds

bool PartnerPicker::suppliersAllowed() { return !LacksRight(nullptr, QStringLiteral("SEE_GHS")); }
bool PartnerPicker::membersAllowed() { return !LacksRight(nullptr, QStringLiteral("HY_SEE")); }

// Kinds outside 1 to 4 are refused, so setKind never stores one.
bool PartnerPicker::kindAllowed(int kind) {
  switch (kind) {
    case 1: return suppliersAllowed();
    case 2:
    case 3: return membersAllowed();
    case 4: return true;
    default: return false;
  }
}

// For example, "ghs" without SEE_GHS falls through to the last line and opens on members (3) with
// HY_SEE, else on customers (4); "KH" or any other text does the same.
int PartnerPicker::initialKind(const QString& callerKind) {
  const QString k = callerKind.toUpper();
  if (k == u"GHS" && suppliersAllowed()) return 1;
  if (k == u"JXS") return membersAllowed() ? 2 : 4;
  return membersAllowed() ? 3 : 4;
}

// Categories belong to a kind, so a new kind starts again at page 1 and its root category.
bool PartnerPicker::setKind(int kind) {
  if (!kindAllowed(kind)) return false;
  kind_ = kind;
  page_ = 1;
  category_ = QStringLiteral("%");
  categoryText_ = rootText();
  return true;
}

// An empty code means the root "%".
void PartnerPicker::setCategory(const QString& code, const QString& nodeText) {
  category_ = code.isEmpty() ? QStringLiteral("%") : code;
  categoryText_ = nodeText;
  page_ = 1;
}

// For example, kind 3, the root category, dept "%" and no SEE_ALL_HY give DWLX=3, the category
// condition, QY_FLAG='T' and the operator's department rights. A dept of "01" instead gives LLBM
// like '01%', which matches every code that begins with "01".
db::SqlCondition PartnerPicker::condition() const {
  db::SqlCondition c(QStringLiteral("DWLX=?"), {kind_});
  c = c && CategoryCondition(QStringLiteral("LB"), category_);
  c = c && db::SqlCondition(QStringLiteral("QY_FLAG=?"), {kPartnerActive});
  if (dept_ != u"%")
    c = c && db::SqlCondition(QStringLiteral("LLBM like ?"), {dept_ + QStringLiteral("%")});
  else if (kind_ != 1 && LacksRight(nullptr, QStringLiteral("SEE_ALL_HY")))
    c = c && DeptRightCondition(QStringLiteral("LLBM"));
  return c && BuildPartnerFilter(filterItem_, filterText_, QString(), 0);
}

// ---------------------------------------------------------------- pages

void PartnerPicker::writePageSize() const { WritePageSize(QString::fromLatin1(kLayoutName), pageSize_); }

bool PartnerPicker::leavePage() {
  // With no pending edits, or no right to save them, the list may change at once; loadPage then
  // drops those edits.
  if (!rows_.hasPendingChanges() || !maySave()) return true;
  // Answering No also returns true, so the edits are discarded by the load that follows.
  if (!ui::askYesNo(QStringLiteral("数据没有保存，现在保存吗？"), QStringLiteral("提示"), true, window_)) return true;
  return SavePartners(false);
}

void PartnerPicker::prepareFields() {
  db::Database& db = mainDb();
  // 1=0 returns BM_WLDW's columns with no rows.
  rows_.load(db.query(QStringLiteral("select * from BM_WLDW where 1=0")));
}

void PartnerPicker::loadPage() {
  LoadCodePage(rows_, QStringLiteral("BM_WLDW"), condition(), pageSize_, page_, pages_, records_, &cursor_,
               PartnerFilterShortSearch(filterItem_, filterText_, 0, kind_));
  rows_.setCurrentRow(0);
}

bool PartnerPicker::LoadPartnerPage() {
  if (!leavePage()) return false;
  loadPage();
  return true;
}

// ---------------------------------------------------------------- editing

bool PartnerPicker::maySave() const {
  // Suppliers and ordinary customers may always be saved; dealers and members need HY_BJ.
  return (kind_ != 2 && kind_ != 3) || !LacksRight(nullptr, QStringLiteral("HY_BJ"));
}

bool PartnerPicker::hasSubCategories() const { return PartnerCategoryHasChildren(kind_, category_); }

int PartnerPicker::insertRow() {
  // hasSubCategories is passed as a callback, so its query runs only when RefuseRowOutsideLeaf
  // calls it.
  if (RefuseRowOutsideLeaf(category_, categoryText_, [this] { return hasSubCategories(); }, window_)) return -1;
  QString code = rows_.isEmpty() ? QString() : rows_.text(rows_.rowCount() - 1, QStringLiteral("BM"));
  // The seed is the last row's code, or empty with no rows; "0001" is the template for the first
  // code.
  NextCode(code, category_, QStringLiteral("0001"), QStringLiteral("BM_WLDW"), QStringLiteral("lb"));
  if (rows_.find(QStringLiteral("BM"), code) >= 0) code.clear();  // taken by a row not saved yet
  const int row = rows_.appendRow();
  const auto set = [this, row](const char* field, const QVariant& v) { rows_.setValue(row, QString::fromLatin1(field), v); };
  set("BM", code);
  // Marks the code as drawn here; SavePartners later claims drawn codes inside its transaction.
  MarkDrawnCode(rows_, row);
  set("LB", category_);
  set("DH", QString());
  set("SJ", QString());
  set("DWLX", kind_);
  set("XYTS", 360);
  set("DJRQ", QDateTime(app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate(), QTime(0, 0)));
  set("QY_FLAG", kPartnerActive);
  // Members take the default level's code, price, discount and flags; the other kinds get "F"
  // flags.
  if (kind_ == 3) {
    set("HYJB", level_.code);
    set("SYJG", level_.priceName);
    set("SYZK", level_.discount);
    set("SB_FLAG", level_.doublePoints);
    set("SJ_FLAG", level_.upgrade);
  } else {
    set("SB_FLAG", QStringLiteral("F"));
    set("SJ_FLAG", QStringLiteral("F"));
    // Ordinary customers get discount 100 at the 零售价 price.
    if (kind_ == 4) {
      set("SYZK", 100);
      set("SYJG", QStringLiteral("零售价"));
    }
  }
  set("LLBM", app().login.DeptCode);
  set("LLR", app().login.StaffCode);
  rows_.setCurrentRow(row);
  return row;
}

bool PartnerPicker::deleteRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  // Rights are checked only for dealers and members, and only after the row index is known to be
  // valid.
  if ((kind_ == 2 || kind_ == 3) && LacksRight(window_, QStringLiteral("HY_Delete"))) return false;
  if (RefuseDeleteOfCodeInUse(rows_, row, QStringLiteral("BM_WLDW"), window_)) return false;
  rows_.deleteRow(row);
  return true;
}

bool PartnerPicker::mayWrite() {
  failedRow_ = -1;
  // A refusal here leaves failedRow_ at -1, since no row was at fault.
  if ((kind_ == 2 || kind_ == 3) && LacksRight(window_, QStringLiteral("HY_BJ"))) return false;
  // A partner goes onto the tickets by his name: none is saved without one.
  failedRow_ = CheckRequiredColumns(rows_,
                                    {{QStringLiteral("BM"), QStringLiteral("编码")},
                                     {QStringLiteral("LB"), QStringLiteral("类别")},
                                     {QStringLiteral("MC"), QStringLiteral("名称")}},
                                    window_);
  return failedRow_ < 0;
}

void PartnerPicker::checkWriting(db::Database& db) const { RefuseRemovedCodesInUse(rows_, QStringLiteral("BM_WLDW"), db); }

bool PartnerPicker::SavePartners(bool silent) {
  if (!mayWrite()) return false;
  QStringList drawnAgain;
  // drawnAgain is filled inside the transaction but shown only after the commit, one line per
  // code, joined with '\r'.
  if (!SaveRowSets(window_, {&rows_}, silent, [&](db::Database& db) {
        drawnAgain = ClaimDrawnCodes(rows_, QStringLiteral("BM_WLDW"), QStringLiteral("BM_DWLB"), db);
        checkWriting(db);
      }))
    return false;
  if (!drawnAgain.isEmpty()) ui::info(drawnAgain.join(u'\r'), QStringLiteral("提示："), window_);
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

bool PartnerPicker::regenerateInitials() {
  if (!mayWrite()) return false;
  if (!RegenerateInitials(QStringLiteral("MC"), QStringLiteral("JP"), rows_, window_,
                          [this](db::Database& db) { checkWriting(db); }))
    return false;
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

bool PartnerPicker::canClose() {
  // Unlike the code-table picker, there is no read-only case: pending edits always ask.
  return !rows_.hasPendingChanges() ||
         ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, window_);
}

bool PartnerPicker::choose(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  // A new or changed row is saved silently first, so the chosen code exists in BM_WLDW.
  if (rows_.state(row) != db::RowState::Unchanged && !SavePartners(true)) return false;
  return TakeChoice(rows_, row, code_, name_);
}

// ---------------------------------------------------------------- ShowPartnerList

bool PartnerRowVisible(const db::RowSet& rows, int row) {
  // A row set without DWLX counts as kind 0, which is neither member nor supplier, so only the
  // department rule below applies to it.
  const qint64 kind = rows.hasField(QStringLiteral("DWLX")) ? rows.integer(row, QStringLiteral("DWLX")) : 0;
  if (kind == 3 && !PartnerPicker::membersAllowed()) return false;
  if (kind == 1 && !PartnerPicker::suppliersAllowed()) return false;
  if (kind != 1 && LacksRight(nullptr, QStringLiteral("SEE_ALL_HY"))) {
    const db::SqlCondition rights = DeptRightCondition(QStringLiteral("LLBM"));
    // An empty rights condition restricts nothing.
    if (rights.isEmpty()) return true;
    // As the condition on LLBM would: a partner without a department matches no department.
    const QVariant dept = rows.hasField(QStringLiteral("LLBM")) ? rows.value(row, QStringLiteral("LLBM")) : QVariant();
    if (dept.isNull()) return false;
    if (rights.args.isEmpty()) return dept.toString().isEmpty();  // no department right: "LLBM=''"
    // Each bound value is compared exactly with LLBM: with values "01" and "02", LLBM "02" is
    // visible and "0201" is not.
    for (const QVariant& d : rights.args)
      if (d.toString() == dept.toString()) return true;
    return false;
  }
  return true;
}

int DropHiddenPartners(db::RowSet& rows) {
  // Visible rows are copied as value lists. The row set is reloaded only when something was
  // dropped, so a list with no hidden rows is left untouched.
  std::vector<QVariantList> kept;
  const QStringList names = rows.fieldNames();
  bool dropped = false;
  for (int r = 0; r < rows.rowCount(); ++r) {
    if (!PartnerRowVisible(rows, r)) {
      dropped = true;
      continue;
    }
    QVariantList values;
    for (int c = 0; c < rows.fieldCount(); ++c) values << rows.value(r, c);
    kept.push_back(values);
  }
  if (dropped) rows.load(db::Rows(names, std::move(kept)));
  return rows.rowCount();
}

void LabelPartnerList(db::RowSet& rows) {
  struct Shown {
    const char* field;
    const char* label;
    int width;
  };
  // A width of 0 keeps BM's own display width.
  static const Shown shown[] = {{"BM", "编码", 0}, {"MC", "名称", 30}, {"DZ", "地址", 30}, {"DH", "电话", 20}, {"SJ", "手机", 20}};
  for (int c = 0; c < rows.fieldCount(); ++c) {
    db::FieldInfo f = rows.field(c);
    f.visible = false;
    for (const Shown& s : shown) {
      // Case-insensitive, so a field named "bm" is matched too.
      if (f.name.compare(QLatin1String(s.field), Qt::CaseInsensitive) != 0) continue;
      f.visible = true;
      f.label = QString::fromUtf8(s.label);
      if (s.width > 0) f.displayWidth = s.width;
    }
    rows.setFieldDisplay(c, f);
  }
}

void ReopenOnPartner(db::RowSet& rows, int row) {
  // An out-of-range row gives an empty code, so the query looks for BM=''.
  const QString code = row >= 0 && row < rows.rowCount() ? rows.text(row, QStringLiteral("BM")) : QString();
  rows.open(mainDb(), QStringLiteral("select * from BM_WLDW where BM=?"), {code});
}

}  // namespace till
