/*
 * Implements the two goods pickers, which list the active goods of a category page by page and
 * gather ticked codes into the caller's list, and the labelling of the typed-code match list. The
 * base class keeps the rows with a client-only tick column, whose change hook adds or removes
 * codes in that list. markTicks repaints the ticks from the list and sets marking_, so its writes
 * do not feed back through the hook. GoodsPicker edits BM_SP through text and change hooks, fills
 * new rows from remembered values, and saves through mayWrite and a transaction that runs
 * checkWriting. StockGoodsPicker joins goods to one department's summed stock, either in one
 * statement or page by page.
 */
#include "core/db/Search.h"
#include "core/goods/GoodsPicker.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Filters.h"
#include "core/lists/Lists.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/PickerLogic.h"
#include "core/rules/Codes.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/text/Pinyin.h"
#include "core/ui/Messages.h"


namespace till {

namespace {

// Compared with QY_FLAG in every listing, and written to DZ_FLAG, JF_FLAG and QY_FLAG of a new
// row.
const QString kGoodsActive = QStringLiteral("T");
const QString kTick = QStringLiteral("XZ");

// The cells whose typed text is looked up in a code table.
struct CodeCell {
  const char* field;
  const char* table;
  const char* caption;
  bool chooseWhenNone;  // no matching row opens the chooser (else the text is kept)
};
// Looked up by field name, so the order of the entries does not matter.
const CodeCell kCodeCells[] = {{"PZMC", "BM_PZ", "商品配置", false},
                               {"CDMC", "BM_CD", "商品产地", false},
                               {"PPMC", "BM_PP", "商品品牌", true},
                               {"JLDW", "BM_JLDW", "计量单位", true}};

// Case-insensitive, so "ppmc" finds the brand entry; nullptr means the field has no code table,
// and both callers then do nothing.
const CodeCell* codeCellOf(const QString& field) {
  for (const CodeCell& c : kCodeCells)
    if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

// The values a new row takes from the row that was current last.
const char* const kRemembered[] = {"PZMC", "CDMC", "PPBM", "PPMC", "SXBM", "SXMC", "JLDW"};

}  // namespace

// Built once, on the first call, in the order S, P, T, K, F, Q.
const QList<GoodsKind>& GoodsKinds() {
  static const QList<GoodsKind> kinds{{QStringLiteral("S"), QStringLiteral("手机")}, {QStringLiteral("P"), QStringLiteral("配件")},
                                      {QStringLiteral("T"), QStringLiteral("机套")}, {QStringLiteral("K"), QStringLiteral("卡号")},
                                      {QStringLiteral("F"), QStringLiteral("费用")}, {QStringLiteral("Q"), QStringLiteral("其它")}};
  return kinds;
}

// Names must match exactly; only the letter pass upper-cases, so "t" gives the T kind, while a
// name in different case matches nothing.
std::optional<GoodsKind> GoodsKindOf(const QString& text) {
  for (const GoodsKind& k : GoodsKinds())
    if (text == k.name) return k;
  const QString upper = text.toUpper();
  for (const GoodsKind& k : GoodsKinds())
    if (upper == k.letter) return k;
  return std::nullopt;
}

// ---------------------------------------------------------------- GoodsPickerBase

GoodsPickerBase::GoodsPickerBase(QStringList& chosen, QString layoutName)
    : chosen_(chosen), layoutName_(std::move(layoutName)) {}

void GoodsPickerBase::setCategory(const QString& code, const QString& nodeText) {
  // An empty node code selects the root. The page goes back to 1, so a new category starts on its
  // first page.
  category_ = code.isEmpty() ? QStringLiteral("%") : code;
  categoryText_ = nodeText;
  page_ = 1;
}

void GoodsPickerBase::writePageSize() const { WritePageSize(layoutName_, pageSize_); }

void GoodsPickerBase::attachTickColumn() {
  db::FieldInfo f;
  f.name = kTick;
  f.label = QStringLiteral("选择");
  f.size = 1;
  f.displayWidth = 1;
  // In single-choice mode the tick column exists but is hidden, and the hook below ignores it.
  f.visible = !single_;
  rows_.addClientField(f);
  // A tick appends the code only once. An untick removes every copy of it. Rows without a code
  // never reach the list.
  rows_.setChangeHook(kTick, [this](db::RowSet& rs, int row, int) {
    if (marking_ || single_) return;
    const QString code = rs.text(row, QStringLiteral("BM"));
    if (code.isEmpty()) return;
    const bool on = rs.text(row, kTick) == u"T";
    if (on && !chosen_.contains(code))
      chosen_.append(code);
    else if (!on)
      chosen_.removeAll(code);
  });
}

// Every row gets "T" or "F" from the list. marking_ is set around the loop so the change hook does
// not edit the list it was read from.
void GoodsPickerBase::markTicks() {
  if (single_ || !rows_.hasField(kTick)) return;
  marking_ = true;
  for (int r = 0; r < rows_.rowCount(); ++r) {
    const bool on = chosen_.contains(rows_.text(r, QStringLiteral("BM")));
    rows_.setValue(r, kTick, on ? QStringLiteral("T") : QStringLiteral("F"));
  }
  marking_ = false;
}

// The list is edited directly and the page is then repainted from it; a row without a code changes
// nothing.
void GoodsPickerBase::toggleTick(int row) {
  if (single_ || row < 0 || row >= rows_.rowCount()) return;
  const QString code = rows_.text(row, QStringLiteral("BM"));
  if (code.isEmpty()) return;
  if (chosen_.contains(code))
    chosen_.removeAll(code);
  else
    chosen_.append(code);
  markTicks();
}

void GoodsPickerBase::tickAll() {
  if (single_) return;
  for (int r = 0; r < rows_.rowCount(); ++r) {
    const QString code = rows_.text(r, QStringLiteral("BM"));
    // Codes already ticked keep their place, so only new ones go to the end, in row order.
    if (!code.isEmpty() && !chosen_.contains(code)) chosen_.append(code);
  }
  markTicks();
  rows_.setCurrentRow(0);
}

void GoodsPickerBase::untickAll() {
  if (single_) return;
  // Only this page's codes leave the list; codes ticked on other pages or under other categories
  // stay chosen.
  for (int r = 0; r < rows_.rowCount(); ++r) chosen_.removeAll(rows_.text(r, QStringLiteral("BM")));
  markTicks();
  rows_.setCurrentRow(0);
}

// For example, with nothing ticked and the current row's code "0001" the list becomes ["0001"] and
// true is returned. With ["A","B"] ticked in multi mode the current row is ignored. An
// out-of-range row gives an empty code, so the result then depends on the ticks alone.
bool GoodsPickerBase::choose(int currentRow) {
  const QString code =
      currentRow >= 0 && currentRow < rows_.rowCount() ? rows_.text(currentRow, QStringLiteral("BM")) : QString();
  // One choice gives one code: the current row's.
  if (single_) chosen_.clear();
  if (chosen_.isEmpty() && !code.isEmpty()) chosen_.append(code);
  return !chosen_.isEmpty();
}

// ---------------------------------------------------------------- GoodsPicker

GoodsPicker::GoodsPicker(QStringList& chosen) : GoodsPickerBase(chosen, QString::fromLatin1(kLayoutName)) {
  // The arguments are read before the clear; chosen and chosen_ are the same list, so clearing it
  // also empties chosen_. Single choice needs a second entry equal to "0".
  supplier_ = chosen.value(0);
  single_ = chosen.size() > 1 && chosen.at(1) == u"0";
  chosen.clear();
  // The page size is stored under the layout's name and defaults to the PageSize2 setting.
  pageSize_ = ReadPageSize(layoutName_, app().settings.PageSize2);
  // These defaults mean the first new row gets kind S before any row has been current.
  remembered_.insert(QStringLiteral("SXBM"), QStringLiteral("S"));
  remembered_.insert(QStringLiteral("SXMC"), QStringLiteral("手机"));
  // The default chooser is ChooseCode; setCodeChooser may replace it, and pickCode and lookupCode
  // check it for emptiness.
  chooseCode_ = [](QString& code, QString& name, const QString& title, const QString& table, const QString& filter) {
    return ChooseCode(code, name, title, table, filter);
  };
  rows_.setTable(QStringLiteral("BM_SP"));
  attachTickColumn();
  attachEditorRules();
  // Each row that becomes current is remembered for the next insertRow.
  QObject::connect(&rows_, &db::RowSet::currentRowChanged, &rows_, [this](int row) { remember(row); });
}

db::SqlCondition GoodsPicker::condition() const {
  db::SqlCondition c = CategoryCondition(QStringLiteral("LB"), category_);
  c = c && db::SqlCondition(QStringLiteral("QY_FLAG=?"), {kGoodsActive});
  // The supplier narrows the list only when LIMIT_GHS is on and the first argument was not empty.
  if (app().settings.LIMIT_GHS && !supplier_.isEmpty()) c = c && db::SqlCondition(QStringLiteral("GHSBM=?"), {supplier_});
  return c && BuildGoodsFilter(filterItem_, filterText_, QString(), false);
}

bool GoodsPicker::leavePage() {
  if (!HasPendingChanges(rows_)) return true;
  // Answering no returns true without saving, so the load that follows discards the pending edits.
  if (!ui::askYesNo(QStringLiteral("数据没有保存，现在保存吗？"), QStringLiteral("提示"), true, window_)) return true;
  // A save that failed keeps the edits and the list, so what the operator asked to save is not lost.
  return save(false);
}

void GoodsPicker::prepareFields() {
  // "1=0" gives the table's columns with no rows.
  rows_.load(mainDb().query(QStringLiteral("select * from BM_SP where 1=0")));
  SetBCDSetText(rows_, FieldNumberEntry);
}

void GoodsPicker::loadPage() {
  // The cursor is kept between calls. save and regenerateInitials clear it.
  LoadCodePage(rows_, QStringLiteral("BM_SP"), condition(), pageSize_, page_, pages_, records_, &cursor_);
  markTicks();
  rows_.setCurrentRow(0);
  // This is called directly rather than left to the signal, so remembered_ follows row 0 even if
  // setting row 0 emits nothing.
  remember(rows_.currentRow());
}

bool GoodsPicker::LoadGoodsPage() {
  // After a failed save the page is not reloaded, and the edits stay visible.
  if (!leavePage()) return false;
  loadPage();
  return true;
}

// ---------------------------------------------------------------- the editor

void GoodsPicker::attachEditorRules() {
  AttachCodeAndNameRules(rows_, QStringLiteral("BM_SP"), [this] { return window_; });
  // A changed JJ is copied into GZJ of the same row.
  rows_.setChangeHook(QStringLiteral("JJ"), [](db::RowSet& rs, int row, int) {
    rs.setValue(row, QStringLiteral("GZJ"), rs.value(row, QStringLiteral("JJ")));
  });
  rows_.setTextHook(QStringLiteral("TM"), [this](db::RowSet& rs, int row, int col, const QString& text) {
    // Clearing the barcode skips CheckBarcode entirely.
    if (text.isEmpty()) {
      rs.setValue(row, col, QString());
      return;
    }
    // Declined (a barcode of another goods item) or filled from the barcode library.
    if (CheckBarcode(rs, row, QStringLiteral("BM_SP"), text, window_)) return;
    rs.setValue(row, col, text);
  });
  rows_.setTextHook(QStringLiteral("SXMC"), [this](db::RowSet& rs, int row, int, const QString& text) {
    const std::optional<GoodsKind> kind = GoodsKindOf(text);
    // An unknown kind only shows the hint, and the cell keeps its previous value.
    if (!kind) {
      ui::info(QStringLiteral("请输入[S.P.T.K,F,Q]六个字母之中的一个！\r[S]代表[手机]；[P]代表[配件]；[T]代表[机套]；\r"
                              "[K]代表[卡号]；[F]代表[费用]；[Q]代表[其它]"),
               QStringLiteral("输入提示："), window_);
      return;
    }
    // Both columns are rewritten from the kind, so "p" stores SXBM "P" and the full name in SXMC.
    rs.setValue(row, QStringLiteral("SXBM"), kind->letter);
    rs.setValue(row, QStringLiteral("SXMC"), kind->name);
  });
  for (const CodeCell& c : kCodeCells) {
    const QString field = QString::fromLatin1(c.field);
    // Each hook captures its own field name by value, so all four share lookupCode.
    rows_.setTextHook(field, [this, field](db::RowSet&, int row, int, const QString& text) { lookupCode(row, field, text); });
  }
}

void GoodsPicker::storeChoice(int row, const QString& field, const QString& code, const QString& name) {
  // Only the brand also stores its code, in PPBM; the other cells store just the name.
  if (field.compare(u"PPMC", Qt::CaseInsensitive) == 0) rows_.setValue(row, QStringLiteral("PPBM"), code);
  rows_.setValue(row, field, name);
}

void GoodsPicker::lookupCode(int row, const QString& field, const QString& text) {
  const CodeCell* cell = codeCellOf(field);
  if (!cell) return;
  const bool brand = field.compare(u"PPMC", Qt::CaseInsensitive) == 0;
  if (text.isEmpty()) {
    // The unit is emptied as the configuration, origin and brand are.
    if (brand) rows_.setValue(row, QStringLiteral("PPBM"), QString());
    rows_.setValue(row, field, QString());
    return;
  }
  db::Database& db = mainDb();
  const QString table = QString::fromLatin1(cell->table);
  const QString like = db.dialect().like();
  const QString pattern = db::ContainsPattern(text);
  // The text matches BM exactly or is contained in MC or JP. Two rows are enough to tell one match
  // from several: for "nok" with codes 01 and 02 both matching, the chooser opens.
  const db::Rows found = db.query(QStringLiteral("select BM,MC from %1 where BM=? or MC %2 ? or JP %2 ? order by BM").arg(table, like) +
                                      db.dialect().limit(2),
                                  {text, pattern, pattern});
  // Exactly one match is stored without asking.
  if (found.size() == 1) {
    storeChoice(row, field, found.text(0, QStringLiteral("BM")), found.text(0, QStringLiteral("MC")));
    return;
  }
  // For configuration and origin, no match keeps the typed text as the name.
  if (found.empty() && !cell->chooseWhenNone) {
    rows_.setValue(row, field, text);
    return;
  }
  // Two or more matches, or no match for brand and unit, open the chooser filtered by the typed
  // text; a cancel stores nothing.
  QString code, name;
  if (chooseCode_ && chooseCode_(code, name, QString::fromUtf8(cell->caption), table, text)) storeChoice(row, field, code, name);
}

bool GoodsPicker::pickCode(int row, const QString& field) {
  const CodeCell* cell = codeCellOf(field);
  if (!cell || row < 0 || row >= rows_.rowCount() || !chooseCode_) return false;
  QString code, name;
  // The chooser opens with an empty filter, unlike the typed lookup.
  if (!chooseCode_(code, name, QString::fromUtf8(cell->caption), QString::fromLatin1(cell->table), QString())) return false;
  storeChoice(row, QString::fromLatin1(cell->field), code, name);
  return true;
}

bool GoodsPicker::hasSubCategories() const {
  db::Database& db = mainDb();
  // True when some active category has the current category as its FL; insertRow refuses new rows
  // there.
  return !db.scalar(QStringLiteral("select 1 from BM_SPLB where FL=? and QY_FLAG=?") + db.dialect().limit(1), {category_, kGoodsActive})
              .isNull();
}

void GoodsPicker::remember(int row) {
  // Fields missing from the rows keep their earlier remembered values.
  if (row < 0 || row >= rows_.rowCount()) return;
  for (const char* f : kRemembered) {
    const QString name = QString::fromLatin1(f);
    if (rows_.hasField(name)) remembered_.insert(name, rows_.value(row, name));
  }
}

int GoodsPicker::insertRow() {
  // The refusal is decided by hasSubCategories for the current category; -1 then tells the caller
  // no row was added.
  if (RefuseRowOutsideLeaf(category_, categoryText_, [this] { return hasSubCategories(); }, window_)) return -1;
  QString code;
  // The last row becomes current, is remembered, and its code is the base for NextCode; an empty
  // list starts from an empty base.
  if (!rows_.isEmpty()) {
    const int last = rows_.rowCount() - 1;
    rows_.setCurrentRow(last);
    remember(last);
    code = rows_.text(last, QStringLiteral("BM"));
  }
  NextCode(code, category_, QStringLiteral("0001"), QStringLiteral("BM_SP"), QStringLiteral("lb"));
  // The new row then starts with an empty code, which the required-column check of mayWrite
  // refuses at save time.
  if (rows_.find(QStringLiteral("BM"), code) >= 0) code.clear();  // taken by a row not saved yet
  const QVariantMap values = remembered_;
  const int row = rows_.appendRow();
  rows_.setValue(row, QStringLiteral("BM"), code);
  rows_.setValue(row, QStringLiteral("LB"), category_);
  // The remembered keys never include BM or LB, so the code and category set above are kept.
  for (auto it = values.begin(); it != values.end(); ++it) rows_.setValue(row, it.key(), it.value());
  rows_.setValue(row, QStringLiteral("ZP_FLAG"), QStringLiteral("F"));
  for (const char* f : {"DZ_FLAG", "JF_FLAG", "QY_FLAG"}) rows_.setValue(row, QString::fromLatin1(f), kGoodsActive);
  // A new row starts unticked, and its empty code is ignored by the tick hook anyway.
  if (rows_.hasField(kTick)) rows_.setValue(row, kTick, QStringLiteral("F"));
  rows_.setCurrentRow(row);
  return row;
}

bool GoodsPicker::deleteRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  if (RefuseDeleteOfCodeInUse(rows_, row, QStringLiteral("BM_SP"), window_)) return false;
  // A deleted row's code also leaves the chosen list.
  chosen_.removeAll(rows_.text(row, QStringLiteral("BM")));
  rows_.deleteRow(row);
  return true;
}

bool GoodsPicker::mayWrite() {
  // Reset first, so a refusal for the missing right leaves no failed row.
  failedRow_ = -1;
  if (LacksRight(window_, QStringLiteral("SPTZ"))) return false;
  // The index of the first row missing one of these columns, or negative when every row has them.
  failedRow_ = CheckRequiredColumns(rows_,
                                    {{QStringLiteral("BM"), QStringLiteral("商品编码")},
                                     {QStringLiteral("LB"), QStringLiteral("商品类别")},
                                     {QStringLiteral("SXBM"), QStringLiteral("商品属性")}},
                                    window_);
  return failedRow_ < 0;
}

// Runs inside the writing transaction of both save and regenerateInitials.
void GoodsPicker::checkWriting(db::Database& db) const { RefuseRemovedCodesInUse(rows_, QStringLiteral("BM_SP"), db); }

bool GoodsPicker::save(bool silent) {
  if (!mayWrite()) return false;
  if (!SaveRowSets(window_, {&rows_}, silent, [this](db::Database& db) { checkWriting(db); })) return false;
  // Only a successful save clears the cursor; a failure leaves the page and its edits as they
  // were.
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

bool GoodsPicker::regenerateInitials() {
  if (!mayWrite()) return false;
  if (!RegenerateInitials(QStringLiteral("MC"), QStringLiteral("JP"), rows_, window_,
                          [this](db::Database& db) { checkWriting(db); }))
    return false;
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

bool GoodsPicker::canClose() {
  // Without pending changes the picker closes without asking.
  return !HasPendingChanges(rows_) ||
         ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, window_);
}

void GoodsPicker::copyRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return;
  // A new copy replaces the previous one. Client fields such as the tick column are skipped, as is
  // BM, so a paste never duplicates a code.
  copied_.clear();
  for (int c = 0; c < rows_.fieldCount(); ++c) {
    const db::FieldInfo& f = rows_.field(c);
    if (f.client || f.name.compare(u"BM", Qt::CaseInsensitive) == 0) continue;
    copied_.insert(f.name, rows_.value(row, c));
  }
}

void GoodsPicker::pasteRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return;
  // As they are, without the checks of typed entry; the change hooks (initials, tracking price) run.
  for (auto it = copied_.begin(); it != copied_.end(); ++it)
    if (rows_.hasField(it.key())) rows_.setValue(row, it.key(), it.value());
}

// ---------------------------------------------------------------- StockGoodsPicker

StockGoodsPicker::StockGoodsPicker(QStringList& chosen) : GoodsPickerBase(chosen, QString::fromLatin1(kLayoutName)) {
  // For example, {"01","pfj","XSD","0"} gives department "01", price column "PFJ", kind "XSD" and
  // single choice.
  dept_ = chosen.value(0);
  priceColumn_ = chosen.value(1).trimmed().toUpper();
  if (priceColumn_ == u"CBJJ") priceColumn_ = QStringLiteral("LSJ");
  docKind_ = chosen.value(2).trimmed();
  single_ = chosen.size() > 3 && chosen.at(3) == u"0";
  chosen.clear();
  pageSize_ = ReadPageSize(layoutName_, app().settings.PageSize2);
  // Only a sales ticket hides SL, and only for an operator lacking POS_SEE_KCSL.
  if (docKind_.compare(u"XSD", Qt::CaseInsensitive) == 0 && LacksRight(nullptr, QStringLiteral("POS_SEE_KCSL")))
    hidden_ = QStringLiteral("SL");
  attachTickColumn();
}

QString StockGoodsPicker::priceColumns() const {
  // Blank gives "LSJ", and "PFJ" gives "PFJ,LSJ".
  return priceColumn_.isEmpty() ? QStringLiteral("LSJ") : priceColumn_ + QStringLiteral(",LSJ");
}

db::SqlCondition StockGoodsPicker::GetCmd(const QString& selectPart, const db::SqlCondition& condition, bool withOrder,
                                          int limit) const {
  const bool negative = app().settings.ALLOW_FKC;
  db::SqlCondition cmd;
  cmd.sql = selectPart + QStringLiteral(" from BM_SP S");
  // With the left join, goods without stock rows stay listed with an empty SL; the inner join
  // keeps only goods that have a summed stock row.
  cmd.sql += negative || docKind_.compare(u"XDD", Qt::CaseInsensitive) == 0 ? QStringLiteral(" left join") : QStringLiteral(" inner join");
  cmd.sql += QStringLiteral(" (select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=?");
  // The arguments follow the placeholders in order: department, category pattern, the condition's
  // own, then the active flag.
  cmd.args << dept_;
  if (!negative) cmd.sql += QStringLiteral(" and KCSL>0");
  cmd.sql += QStringLiteral(" group by SPBM) K on S.BM=K.SPBM where S.LB like ?");
  // The category is a prefix: "01" gives "01%", covering its sub-codes, and the root "%" gives
  // "%%", matching every category.
  cmd.args << category_ + QStringLiteral("%");
  cmd.sql += condition.sql;
  cmd.args << condition.args;
  cmd.sql += QStringLiteral(" and S.QY_FLAG=?");
  cmd.args << kGoodsActive;
  if (withOrder) cmd.sql += QStringLiteral(" order by S.BM");
  if (limit > 0) cmd.sql += mainDb().dialect().limit(limit);
  return cmd;
}

void StockGoodsPicker::prepareFields() {
  // " and 1=0" yields the joined columns, including SL, with no rows.
  const db::SqlCondition none = GetCmd(QStringLiteral("select *"), db::SqlCondition(QStringLiteral(" and 1=0")), false);
  rows_.open(mainDb(), none.sql, none.args);
}

void StockGoodsPicker::ShowGoodsInfo() {
  RunWithWaitCursor([this] {
    db::Database& db = mainDb();
    const int n = pageSize_;
    if (n == 0) {
      // Everything on one page: the department's stock summed once for all of it.
      db::SqlCondition filter = BuildGoodsFilter(filterItem_, filterText_, QStringLiteral("S"), false);
      // The parentheses keep an "or" inside the filter under the preceding "and".
      if (!filter.isEmpty()) filter.sql = QStringLiteral(" and (") + filter.sql + QLatin1Char(')');
      const db::SqlCondition cmd = GetCmd(QStringLiteral("select *"), filter, true);
      rows_.open(db, cmd.sql, cmd.args);
      // An empty result sets both counts to zero.
      if (rows_.isEmpty()) records_ = pages_ = 0;
      return;
    }
    // Pages by key set over the goods; the stock is summed for the rows of the page only.
    const bool negative = app().settings.ALLOW_FKC;
    PagedQuery q;
    q.from = QStringLiteral("BM_SP S");
    q.key = QStringLiteral("S.BM");
    q.columns = QStringLiteral("S.*");
    q.pageSize = n;
    q.condition = CategoryCondition(QStringLiteral("S.LB"), category_) &&
                  BuildGoodsFilter(filterItem_, filterText_, QStringLiteral("S"), false) &&
                  db::SqlCondition(QStringLiteral("S.QY_FLAG=?"), {kGoodsActive});
    // Without negative stock (and for any kind but "XDD") only goods in stock in the department.
    if (!negative && docKind_.compare(u"XDD", Qt::CaseInsensitive) != 0)
      q.condition = q.condition && db::SqlCondition(QStringLiteral("exists (select 1 from KC_KCDTB K where K.BMBM=? and "
                                                                   "K.SPBM=S.BM and K.KCSL>0)"),
                                                    {dept_});
    // ReadPage fills pages_ and records_ and advances cursor_ for this page.
    const db::Rows goods = ReadPage(db, q, page_, pages_, records_, &cursor_);
    QStringList marks;
    QVariantList args{dept_};
    // One placeholder per goods code on the page; the department comes first, for BMBM=?.
    for (int r = 0; r < goods.size(); ++r) {
      marks << QStringLiteral("?");
      args << goods.value(r, QStringLiteral("BM"));
    }
    const db::Rows stock = db.query(QStringLiteral("select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=?") +
                                        (negative ? QString() : QStringLiteral(" and KCSL>0")) +
                                        (marks.isEmpty() ? QStringLiteral(" and 1=0") : QStringLiteral(" and SPBM in (%1)").arg(marks.join(u','))) +
                                        QStringLiteral(" group by SPBM"),
                                    args);
    QHash<QString, int> stockRow;
    for (int r = 0; r < stock.size(); ++r) stockRow.insert(stock.text(r, QStringLiteral("SPBM")), r);
    // The goods' columns, then SPBM and SL as the goods joined to the summed stock give them.
    QStringList columns = goods.columns();
    columns << stock.columns();
    std::vector<QVariantList> data;
    data.reserve(size_t(goods.size()));
    for (int r = 0; r < goods.size(); ++r) {
      QVariantList row = goods.data()[size_t(r)];
      const int s = stockRow.value(goods.text(r, QStringLiteral("BM")), -1);
      // Goods with no stock row get null SPBM and SL cells.
      for (int c = 0; c < stock.columns().size(); ++c) row << (s < 0 ? QVariant() : stock.value(s, c));
      data.push_back(std::move(row));
    }
    rows_.load(db::Rows(columns, std::move(data)));
  });
  // The ticks and the current row are set after the wait cursor is gone.
  markTicks();
  rows_.setCurrentRow(0);
}

// ---------------------------------------------------------------- the list of a typed code

void LabelGoodsList(db::RowSet& goods) {
  const int bm = goods.fieldIndex(QStringLiteral("BM"));
  // A query without a BM column is left as it is.
  if (bm < 0) return;
  const QString label = goods.field(bm).label;
  // A BM label other than empty or "BM" means the labels are already set, so they are not set
  // again.
  if (!label.isEmpty() && label != u"BM") return;
  struct Shown {
    const char* field;
    const char* label;
    int width;
  };
  static const Shown shown[] = {{"BM", "商品编码", 15}, {"MC", "商品名称", 30}, {"PZMC", "配置", 15},
                                {"CDMC", "产地", 15},   {"SXMC", "属性", 15},   {"JLDW", "单位", 4}};
  // The price levels the caller may show next get their titles too.
  static const Shown prices[] = {{"JJ", "进价", 10},   {"PFJ", "批发价", 10}, {"LSJ", "零售价", 10},
                                 {"HYJ", "会员价", 10}, {"P1", "售价一", 10},  {"P2", "售价二", 10},
                                 {"P3", "售价三", 10},  {"P4", "售价四", 10},  {"P5", "售价五", 10}};
  for (int c = 0; c < goods.fieldCount(); ++c) {
    db::FieldInfo f = goods.field(c);
    // Every column starts hidden; only the shown list makes one visible, with its label and width.
    f.visible = false;
    for (const Shown& s : shown) {
      if (f.name.compare(QLatin1String(s.field), Qt::CaseInsensitive) != 0) continue;
      f.visible = true;
      f.label = QString::fromUtf8(s.label);
      f.displayWidth = s.width;
    }
    // Price columns get a label and width here but stay hidden until the caller shows them.
    for (const Shown& s : prices) {
      if (f.name.compare(QLatin1String(s.field), Qt::CaseInsensitive) != 0) continue;
      f.label = QString::fromUtf8(s.label);
      f.displayWidth = s.width;
    }
    goods.setFieldDisplay(c, f);
  }
}

}  // namespace till
