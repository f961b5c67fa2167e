/*
 * Keeps the register of VIP members: BM_WLDW rows of DWLX 3, listed a page at a time by category,
 * department, birthday, partner filter and query, and edited in one row set. prepare must run
 * before the first load: it adds the name columns, attaches the hooks and opens the level and
 * department lists that the hooks read. The hooks fill the level and department names, copy a
 * level's price level, discount and flags, and keep each remainder as total less used; a change of
 * the card balance also moves YUSYE and WLYE. Saving first refuses required columns left empty,
 * account columns the login may not change, remainders below zero and discounts out of range.
 * Inside the save's transaction it then claims drawn codes and, under row locks, checks deleted
 * members and remainders against the stored rows. deleted_ collects the codes deleted since the
 * last load or save.
 */
#include "members/MemberRegister.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/CategoryTree.h"
#include "core/lists/Filters.h"
#include "core/pickers/PickerLogic.h"
#include "core/rules/Codes.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"

#include <cmath>
#include <iterator>

namespace till::members {

namespace {

// The QY_FLAG of an active member: new and imported rows get it, and condition lists only rows
// holding it.
const QString kActive = QStringLiteral("T");
const QString kCode = QStringLiteral("BM");
const QString kMemberWord = QStringLiteral("VIP会员");  // the member register's word in its messages
const QString kLevelName = QStringLiteral("HYJBMC");
const QString kDeptName = QStringLiteral("BMMC");

// A remainder column kept as the difference of two others (points left, card balance).
struct Remainder {
  const char* total;
  const char* used;
  const char* left;
};
// Each triple is total, used and left: a change to either of the first two recomputes the third,
// and kRemainderLabels names the left column at the same index in refusals.
const Remainder kRemainders[] = {{"LJJF", "DXJF", "SYJF"}, {"CARD_CZ", "CARD_XF", "CARD_YE"}};
const char* const kRemainderLabels[] = {"剩余积分", "储值卡余额"};

// The money on the card is the shop's advance received: YUSYE moves with CARD_YE, and the
// partner balance WLYE (receivable less advance) against it.
const QString kCardBalance = QStringLiteral("CARD_YE");
const QString kAdvance = QStringLiteral("YUSYE");
const QString kPartnerBalance = QStringLiteral("WLYE");

// The member's account: purchases, points and the stored-value card (the administrator's to
// type), and the balances that only documents move.
struct AccountColumn {
  const char* field;
  const char* label;
  bool administrators;  // the administrator may type into it
};
// A column marked true may be typed only by the admin login; accountEdit refuses any other change
// on save, except YUSYE and WLYE moved by the admin in step with the card balance.
const AccountColumn kAccount[] = {
    {"LJXF", "累计消费", true},    {"LJJF", "累计积分", true},    {"DXJF", "兑现积分", true},
    {"SYJF", "剩余积分", true},    {"CARD_CZ", "储值卡充值", true}, {"CARD_XF", "储值卡消费", true},
    {"CARD_YE", "储值卡余额", true}, {"YUSYE", "预收账款", false},  {"YINSYE", "应收账款", false},
    {"YUFYE", "预付账款", false},   {"YINFYE", "应付账款", false},  {"WLYE", "往来余额", false}};

// The member's columns a level gives him, and the level's column of each.
const char* const kLevelColumns[] = {"SYJG", "SYZK", "SB_FLAG", "SJ_FLAG"};
// Maps a member column to the level list's column it copies: SYJG from JG, SYZK from ZK, and each
// flag from the column of the same name, e.g. SB_FLAG from SB_FLAG.
const char* levelSource(const char* column) {
  const QLatin1String c(column);
  return c == QLatin1String("SYJG") ? "JG" : c == QLatin1String("SYZK") ? "ZK" : column;
}

// The highest discount a member may be given (100 is none).
constexpr double kMemberDiscountAtMost = 100;

// A read-only client column of 60 characters, shown 20 wide, for a name looked up from a code;
// fillNames writes it.
db::FieldInfo nameField(const QString& name, const char* label) {
  db::FieldInfo f;
  f.name = name;
  f.label = QString::fromUtf8(label);
  f.size = 60;
  f.displayWidth = 20;
  f.readOnly = true;
  return f;
}

}  // namespace

// The range SYZK must keep: positive and at most 100, named as 适用折扣 in the refusal that
// discountRefused shows.
NumberRange MemberDiscountRange() {
  return {NumberSign::Positive, kMemberDiscountAtMost, {}, {}, QStringLiteral("适用折扣")};
}

// The balance columns, YUSYE and WLYE are relative: their changes are written over what the
// database holds at the save, as checkRemainders assumes. Page size and birthday days are read
// once here.
MemberRegister::MemberRegister() {
  rows_.setTable(QStringLiteral("BM_WLDW"));
  rows_.setRelativeColumns(balanceColumns().split(u',') << kAdvance << kPartnerBalance);
  pageSize_ = readPageSize();
  birthdayDays_ = readBirthdayDays();
}

// ---------------------------------------------------------------- opening

void MemberRegister::prepare() {
  // The empty query (where 1=0) gives the rows BM_WLDW's fields with no data, after the client
  // name columns are added and before the range, entry handling and rules are set on them.
  db::Database& db = mainDb();
  rows_.addClientField(nameField(kLevelName, "会员级别|名称"));
  rows_.addClientField(nameField(kDeptName, "所在部门|名称"));
  rows_.load(db.query(QStringLiteral("select * from BM_WLDW where 1=0")));
  rows_.setNumberRange(QStringLiteral("SYZK"), MemberDiscountRange());
  SetBCDSetText(rows_, FieldNumberEntry);
  attachRules();
  levels_.open(db, QStringLiteral("select * from BM_HYJB order by BM"));
  OpenDeptList(departments_, false, true, false);
  OpenDeptList(departmentBox_, false, true, true);
  // Both flags start as F before GetDefaultMemberLevel fills the default level; its code is the
  // new member's level until a row is remembered.
  defaultLevel_.doublePoints = QStringLiteral("F");
  defaultLevel_.upgrade = QStringLiteral("F");
  GetDefaultMemberLevel(defaultLevel_);
  level_ = defaultLevel_.code;
}

// Only the login named admin, in any letter case, may type the account columns marked for
// administrators.
bool MemberRegister::editsBalances() { return app().login.LoginName.toLower() == u"admin"; }
// Gives the administrator's columns in kAccount's order:
// LJXF,LJJF,DXJF,SYJF,CARD_CZ,CARD_XF,CARD_YE.
QString MemberRegister::balanceColumns() {
  QStringList columns;
  for (const AccountColumn& a : kAccount)
    if (a.administrators) columns << QString::fromLatin1(a.field);
  return columns.join(u',');
}
QString MemberRegister::receivableColumns() { return QStringLiteral("YUSYE,YINSYE"); }

void MemberRegister::attachRules() {
  AttachCodeAndNameRules(rows_, QStringLiteral("BM_WLDW"), [this] { return window_; }, kMemberWord);
  AddDrawnCodeField(rows_);
  // A level of the list brings its price level, discount and flags; another code brings nothing.
  rows_.setChangeHook(QStringLiteral("HYJB"), [this](db::RowSet& rs, int row, int) {
    // fillNames still runs for a code not in the list, so the level's name clears while the four
    // columns keep their values.
    const int level = levels_.find(kCode, rs.text(row, QStringLiteral("HYJB")));
    if (level >= 0)
      for (const char* c : kLevelColumns)
        rs.setValue(row, QLatin1String(c), levels_.value(level, QLatin1String(levelSource(c))));
    fillNames(row);
  });
  rows_.setChangeHook(QStringLiteral("LLBM"), [this](db::RowSet&, int row, int) { fillNames(row); });
  // The total and used columns share one hook, so editing either recomputes the left one, rounded
  // to its decimals: LJJF 120 and DXJF 30 give SYJF 90.
  for (const Remainder& r : kRemainders) {
    const QString total = QString::fromLatin1(r.total), used = QString::fromLatin1(r.used), left = QString::fromLatin1(r.left);
    const db::RowSet::ChangeHook keep = [total, used, left](db::RowSet& rs, int row, int) {
      const int decimals = rs.field(left).decimals;
      const double before = rs.number(row, left);
      const double now = RoundDecimals(decimals, {}, rs.number(row, total) - rs.number(row, used));
      rs.setValue(row, left, now);
      // Only the card balance moves the account balances, and only by a change that does not round
      // to zero: CARD_CZ up 50 raises CARD_YE and YUSYE by 50 and lowers WLYE by 50.
      if (left != kCardBalance || RoundMoney({}, now - before) == 0) return;
      const double d = now - before;
      // Each balance moves only when the rows hold its column.
      if (rs.hasField(kAdvance)) rs.setValue(row, kAdvance, RoundMoney({}, rs.number(row, kAdvance) + d));
      if (rs.hasField(kPartnerBalance))
        rs.setValue(row, kPartnerBalance, RoundMoney({}, rs.number(row, kPartnerBalance) - d));
    };
    rows_.setChangeHook(total, keep);
    rows_.setChangeHook(used, keep);
  }
  // A row the import appends becomes current before the sheet's values reach it: it becomes a
  // member of the category then.
  QObject::connect(&rows_, &db::RowSet::currentRowChanged, &rows_, [this](int row) {
    // inserting_ keeps insertRow's freshly appended, still empty row from being remembered; any
    // other row that becomes current gives its sex and level to the next new member.
    if (importMode_)
      takeImportDefaults(row);
    else if (!inserting_)
      remember(row);
  });
}

void MemberRegister::setImportMode(bool on) {
  // Turning on records the row count, so turning off visits only the rows appended since.
  if (on == importMode_) return;
  importMode_ = on;
  if (on) {
    importFrom_ = rows_.rowCount();
    return;
  }
  // The rows the import appended take the default level where the sheet left it out (the level
  // of the page's last member is nothing to them), and the level's price level, discount and
  // flags where the sheet left those out.
  const QString& level = defaultLevel_.code;
  for (int row = importFrom_; row < rows_.rowCount(); ++row) {
    if (rows_.state(row) != db::RowState::Inserted) continue;
    const bool noLevel = rows_.text(row, QStringLiteral("HYJB")).isEmpty();
    const int l = levels_.find(kCode, noLevel ? level : rows_.text(row, QStringLiteral("HYJB")));
    if (l < 0) continue;
    // The sheet's four values are kept before HYJB is set, because the HYJB change hook overwrites
    // them with the level's.
    QVariantList given;
    for (const char* c : kLevelColumns) given << rows_.value(row, QLatin1String(c));
    if (noLevel) rows_.setValue(row, QStringLiteral("HYJB"), level);  // with the level's name
    for (size_t i = 0; i < std::size(kLevelColumns); ++i) {
      const char* column = kLevelColumns[i];
      const QVariant& v = given.at(qsizetype(i));
      const bool empty = v.isNull() || v.toString().isEmpty();
      // A value the sheet gave wins; a null or empty one takes the level's column, so an empty
      // SYZK under a level whose ZK is 95 becomes 95.
      rows_.setValue(row, QLatin1String(column), empty ? levels_.value(l, QLatin1String(levelSource(column))) : v);
    }
  }
}

// A row that already has DWLX is left alone, so the defaults reach each appended row once; the all
// category (%) sets no LB.
void MemberRegister::takeImportDefaults(int row) {
  if (row < 0 || row >= rows_.rowCount() || rows_.state(row) != db::RowState::Inserted ||
      !rows_.value(row, QStringLiteral("DWLX")).isNull())
    return;
  if (category_ != u"%") rows_.setValue(row, QStringLiteral("LB"), category_);
  rows_.setValue(row, QStringLiteral("DWLX"), 3);
  rows_.setValue(row, QStringLiteral("QY_FLAG"), kActive);
}

// A row without a level leaves the default level's code for the next new member.
void MemberRegister::remember(int row) {
  if (row < 0 || row >= rows_.rowCount()) return;
  sex_ = rows_.text(row, QStringLiteral("XB"));
  level_ = rows_.text(row, QStringLiteral("HYJB"));
  if (level_.isEmpty()) level_ = defaultLevel_.code;
}

// The department name comes from MZ when the department list has that column, else from MC; a code
// in neither list clears the name.
void MemberRegister::fillNames(int row) {
  const int level = levels_.find(kCode, rows_.text(row, QStringLiteral("HYJB")));
  rows_.setValue(row, kLevelName, level >= 0 ? levels_.value(level, QStringLiteral("MC")) : QVariant());
  const int dept = departments_.find(kCode, rows_.text(row, QStringLiteral("LLBM")));
  QVariant deptName;
  if (dept >= 0)
    deptName = departments_.hasField(QStringLiteral("MZ")) ? departments_.value(dept, QStringLiteral("MZ"))
                                                           : departments_.value(dept, QStringLiteral("MC"));
  rows_.setValue(row, kDeptName, deptName);
}

// ---------------------------------------------------------------- what is listed

void MemberRegister::setCategory(const QString& code, const QString& nodeText) {
  // An empty code means every category and is kept as %; the listing starts again at page 1.
  category_ = code.isEmpty() ? QStringLiteral("%") : code;
  categoryText_ = nodeText;
  page_ = 1;
}

// Counts from the business date, or from today when none is set: "7" gives seven days ahead, and
// text that is not a whole number gives the date itself.
QDate MemberRegister::birthdayDay(const QString& daysText) {
  const QDate today = app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate();
  bool whole = false;
  const int days = daysText.trimmed().toInt(&whole);
  return whole ? today.addDays(days) : today;
}

// All parts are joined with AND. A chosen department lists codes beginning with it; when all
// departments are listed and the login hides other members, only the departments the login has
// rights to are listed.
db::SqlCondition MemberRegister::condition() const {
  db::SqlCondition c(QStringLiteral("DWLX=?"), {3});
  c = c && CategoryCondition(QStringLiteral("LB"), category_);
  c = c && db::SqlCondition(QStringLiteral("QY_FLAG=?"), {kActive});
  if (dept_ != u"%")
    c = c && db::SqlCondition(QStringLiteral("LLBM like ?"), {dept_ + QStringLiteral("%")});
  else if (app().login.HideOtherMembers)
    c = c && DeptRightCondition(QStringLiteral("LLBM"));
  if (birthday_) c = c && MemberBirthdayCondition(birthdayDay(birthdayDays_));
  c = c && BuildPartnerFilter(filterItem_, filterText_, QString(), 2);
  return c && query_;
}

// ---------------------------------------------------------------- pages and settings

int MemberRegister::readPageSize() { return ReadPageSize(QString::fromLatin1(kLayoutName), app().settings.PageSize5); }

// Birthdy_Alert_Days of section Public in Default.ini, as text; "0" when the key or the ini is
// missing. writeSettings writes the same key.
QString MemberRegister::readBirthdayDays() {
  const IniFile* ini = app().DefaultIni.get();
  return ini ? ini->readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("0"))
             : QStringLiteral("0");
}

void MemberRegister::writeSettings(const QString& birthdayDaysText) const {
  WritePageSize(QString::fromLatin1(kLayoutName), pageSize_);
  if (IniFile* ini = app().DefaultIni.get())
    ini->writeString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"), birthdayDaysText);
}

// ---------------------------------------------------------------- loading

bool MemberRegister::reload(const std::function<void()>& change) {
  // Without HY_SEE nothing loads. When the user with HY_BJ chooses to save pending rows and the
  // save fails, the reload stops and the edits stay; `change` runs only after this, so a new
  // filter or page never meets unsaved rows.
  if (LacksRight(window_, QStringLiteral("HY_SEE"))) return false;
  if (HasPendingChanges(rows_) && !LacksRight(nullptr, QStringLiteral("HY_BJ")) &&
      ui::askYesNo(QStringLiteral("数据没有保存，现在保存吗？"), QStringLiteral("提示"), true, window_) && !save())
    return false;
  if (change) change();
  loadPage();
  return true;
}

// deleted_ is cleared because the deleted rows go with the old page, and each loaded row gets its
// level and department names.
void MemberRegister::loadPage() {
  LoadCodePage(rows_, QStringLiteral("BM_WLDW"), condition(), pageSize_, page_, pages_, records_, &cursor_,
               PartnerFilterShortSearch(filterItem_, filterText_, 2, 3));
  deleted_.clear();
  opened_ = true;
  for (int row = 0; row < rows_.rowCount(); ++row) fillNames(row);
  rows_.setCurrentRow(0);
  remember(rows_.currentRow());
}

// Empty before the first load and while no row is current.
QString MemberRegister::currentCode() const {
  const int row = rows_.currentRow();
  if (!opened_ || row < 0 || row >= rows_.rowCount()) return {};
  return rows_.text(row, kCode);
}

// Takes a listed member's row as the database holds it now; a member not on the page, or an empty
// code, changes nothing.
void MemberRegister::rereadMember(const QString& code) {
  const int row = opened_ && !code.isEmpty() ? rows_.find(kCode, code) : -1;
  if (row < 0) return;
  rows_.takeStored(row, mainDb().query(QStringLiteral("select * from BM_WLDW where BM=?"), {code}));
}

// ---------------------------------------------------------------- editing

int MemberRegister::insertRow() {
  // A new member is refused in a category that has subcategories.
  if (RefuseRowOutsideLeaf(category_, categoryText_, [this] { return PartnerCategoryHasChildren(3, category_); }, window_))
    return -1;
  QString code;
  // The last row becomes current, so its code seeds NextCode and its sex and level pass to the new
  // member.
  if (!rows_.isEmpty()) {
    const int last = rows_.rowCount() - 1;
    rows_.setCurrentRow(last);
    remember(last);
    code = rows_.text(last, kCode);
  }
  NextCode(code, category_, QStringLiteral("0001"), QStringLiteral("BM_WLDW"), QStringLiteral("lb"));
  if (rows_.find(kCode, code) >= 0) code.clear();  // taken by a row not saved yet: the user types one
  // While the row is appended, the current-row hook must not remember the empty row.
  inserting_ = true;
  const int row = rows_.appendRow();
  inserting_ = false;
  const auto set = [this, row](const char* field, const QVariant& v) { rows_.setValue(row, QString::fromLatin1(field), v); };
  set("BM", code);
  // The code is marked as drawn; save's ClaimDrawnCodes claims it inside the transaction and
  // reports codes drawn again.
  MarkDrawnCode(rows_, row);
  set("LB", category_);
  set("XB", sex_);
  set("DH", QString());
  set("SJ", QString());
  set("LLBM", app().login.DeptCode);
  set("DWLX", 3);
  set("HYJB", level_);
  set("XYTS", 360);
  set("DJRQ", QDateTime(app().BusinessDate.isValid() ? app().BusinessDate : QDate::currentDate(), QTime(0, 0)));
  set("QY_FLAG", kActive);
  return row;
}

namespace {

// The balances of a member as the database holds them: received and paid in advance, receivable
// and payable. A column never written counts as 0.
double balanceSum(db::Database& db, const QString& code, bool lock) {
  // With `lock`, the read holds the member's row to the end of the transaction; a member not found
  // sums to 0. YUSYE 20 and YINSYE -20 sum to 0.
  const QString sql = QStringLiteral(
      "select COALESCE(YUSYE,0)+COALESCE(YUFYE,0)+COALESCE(YINSYE,0)+COALESCE(YINFYE,0) as S from BM_WLDW where BM=?");
  const db::Rows r = db.query(sql + (lock ? db.dialect().forUpdate() : QString()), {code});
  return r.empty() ? 0.0 : r.number(0, QStringLiteral("S"));
}

// Amounts smaller than 0.00005 either way count as zero.
bool isZero(double v) { return std::abs(v) < 0.00005; }

}  // namespace

bool MemberRegister::deleteRow(int row) {
  if (row < 0 || row >= rows_.rowCount()) return false;
  if (LacksRight(window_, QStringLiteral("HY_Delete"))) return false;
  // A member never saved has neither balances nor documents; a loaded one is tested by the code
  // it has in the database.
  const bool stored = rows_.state(row) != db::RowState::Inserted;
  // The code is taken from the original value, since it may have been edited in the grid before
  // the delete.
  const QString code = stored ? rows_.originalValue(row, rows_.fieldIndex(kCode)).toString() : QString();
  if (stored && !code.isEmpty()) {
    // This test reads without a lock; checkDeletions repeats it under lock in the save.
    if (!isZero(balanceSum(mainDb(), code, false))) {
      ui::warning(QStringLiteral("当前行VIP会员往来金额不为零，不能删除！"), QStringLiteral("提示："), window_);
      return false;
    }
    if (RefuseDeleteOfCodeInUse(rows_, row, QStringLiteral("BM_WLDW"), window_, kMemberWord)) return false;
    deleted_ << code;
  }
  rows_.deleteRow(row);
  return true;
}

void MemberRegister::checkDeletions(db::Database& db) const {
  // Another till may have booked a balance or a document for a deleted member since the delete:
  // the member's row stays locked from this test to the end of the save.
  for (const QString& code : deleted_) {
    if (!isZero(balanceSum(db, code, true)))
      throw db::DbError(db::DbError::Kind::Conflict,
                        QStringLiteral("VIP会员[%1]往来金额不为零，不能删除！").arg(code));
  }
  // A member whose code was changed or deleted keeps it while documents or cards use it.
  RefuseRemovedCodesInUse(rows_, QStringLiteral("BM_WLDW"), db, kMemberWord);
}

// A new current member is saved silently before a card window uses its code; any other row needs
// no save and counts as done.
bool MemberRegister::saveNewMemberForCard() {
  const int row = rows_.currentRow();
  if (!opened_ || row < 0 || row >= rows_.rowCount() || rows_.state(row) != db::RowState::Inserted) return true;
  return save(true);
}

// The checks stop at the first refusing row, which becomes current. Only then are the rows written
// in one transaction, where a DbError thrown by the checks inside makes the save return false.
bool MemberRegister::save(bool silent) {
  failedRow_ = -1;
  if (LacksRight(window_, QStringLiteral("HY_BJ"))) return false;
  if (!rows_.active()) return false;
  failedRow_ = CheckRequiredColumns(rows_, {{kCode, QStringLiteral("编码")}, {QStringLiteral("LB"), QStringLiteral("类别")}},
                                    window_);
  if (failedRow_ < 0) failedRow_ = accountEdit();
  if (failedRow_ < 0) failedRow_ = balanceBelowZero();
  if (failedRow_ < 0) failedRow_ = discountRefused();
  if (failedRow_ >= 0) {
    rows_.setCurrentRow(failedRow_);
    return false;
  }
  QStringList drawnAgain;
  if (!SaveRowSets(window_, {&rows_}, silent, [&](db::Database& db) {
        drawnAgain = ClaimDrawnCodes(rows_, QStringLiteral("BM_WLDW"), QStringLiteral("BM_DWLB"), db);
        checkDeletions(db);
        checkRemainders(db);
      }))
    return false;
  if (!drawnAgain.isEmpty()) ui::info(drawnAgain.join(u'\r'), QStringLiteral("提示："), window_);
  // Those deletes are written, so the codes are forgotten.
  deleted_.clear();
  cursor_.clear();  // the rows changed: the next page counts them again
  return true;
}

int MemberRegister::accountEdit() const {
  const bool administrator = editsBalances();
  for (int r = 0; r < rows_.rowCount(); ++r) {
    const db::RowState state = rows_.state(r);
    if (state != db::RowState::Inserted && state != db::RowState::Modified) continue;
    for (const AccountColumn& a : kAccount) {
      if (administrator && a.administrators) continue;
      const int c = rows_.fieldIndex(QString::fromLatin1(a.field));
      if (c < 0) continue;
      // However the value came (typed, imported, set by a hook): a new member starts without
      // one, a stored member keeps his.
      const QVariant v = rows_.value(r, c);
      // A new member imported with LJXF 0 passes; with LJXF 12.5 it is refused unless the login is
      // admin and the column is his.
      const bool written = state == db::RowState::Inserted ? !v.isNull() && std::abs(v.toDouble()) >= 0.00005
                                                           : rows_.isChanged(r, c);
      if (!written || inStepWithCard(r, c)) continue;
      ui::warning(QStringLiteral("当前行的[") + QString::fromUtf8(a.label) + QStringLiteral("]不能修改！"),
                  QStringLiteral("提示："), window_);
      return r;
    }
  }
  return -1;
}

bool MemberRegister::inStepWithCard(int row, int col) const {
  // The advance received and the partner balance may move only as the card's balance moved.
  const QString field = rows_.field(col).name;
  const bool advance = field.compare(kAdvance, Qt::CaseInsensitive) == 0;
  if (!editsBalances() || (!advance && field.compare(kPartnerBalance, Qt::CaseInsensitive) != 0)) return false;
  const auto change = [&](int c) {
    return db::toNumber(rows_.value(row, c)) - db::toNumber(rows_.originalValue(row, c));
  };
  const double card = change(rows_.fieldIndex(kCardBalance));
  // The column must change as the hook moves it: with CARD_YE up 50, YUSYE must be up 50 and WLYE
  // down 50, to the cent.
  return RoundMoney({}, change(col) - (advance ? card : -card)) == 0;
}

// A stored member is tested only where the left column changed, a new one always; the value is
// first rounded to the column's decimals, so -0.001 in a two-decimal column passes.
int MemberRegister::balanceBelowZero() const {
  for (int r = 0; r < rows_.rowCount(); ++r) {
    const db::RowState state = rows_.state(r);
    if (state != db::RowState::Inserted && state != db::RowState::Modified) continue;
    for (size_t i = 0; i < std::size(kRemainders); ++i) {
      const int c = rows_.fieldIndex(QString::fromLatin1(kRemainders[i].left));
      if (c < 0 || (state == db::RowState::Modified && !rows_.isChanged(r, c))) continue;
      if (RoundDecimals(rows_.field(c).decimals, {}, db::toNumber(rows_.value(r, c))) >= 0) continue;
      ui::warning(QStringLiteral("当前行的[") + QString::fromUtf8(kRemainderLabels[i]) + QStringLiteral("]不能小于零！"),
                  QStringLiteral("提示："), window_);
      return r;
    }
  }
  return -1;
}

void MemberRegister::checkRemainders(db::Database& db) const {
  // The points and card changes are written over what is stored now (another till may have
  // spent meanwhile): what they leave must not be below zero. The member's row stays locked to
  // the end of the save.
  for (int r = 0; r < rows_.rowCount(); ++r) {
    if (rows_.state(r) != db::RowState::Modified) continue;
    const QString code = rows_.originalValue(r, rows_.fieldIndex(kCode)).toString();
    const db::Rows stored =
        db.query(QStringLiteral("select SYJF,CARD_YE from BM_WLDW where BM=?") + db.dialect().forUpdate(), {code});
    if (stored.empty()) continue;
    for (size_t i = 0; i < std::size(kRemainders); ++i) {
      const QString left = QString::fromLatin1(kRemainders[i].left);
      const int c = rows_.fieldIndex(left);
      if (c < 0 || !rows_.isChanged(r, c)) continue;
      // The grid's change is added to the stored value: stored SYJF 40 and SYJF edited from 100 to
      // 90 leave 30, while 100 to 30 leaves -30 and is refused.
      const double after = RoundDecimals(rows_.field(c).decimals, {},
                                         stored.number(0, left) + db::toNumber(rows_.value(r, c)) -
                                             db::toNumber(rows_.originalValue(r, c)));
      if (after < 0)
        throw db::DbError(db::DbError::Kind::Conflict, QStringLiteral("VIP会员[%1]的[%2]保存后将为%3，不能小于零！")
                                                           .arg(code, QString::fromUtf8(kRemainderLabels[i]),
                                                                QString::number(after, 'f', 2)));
    }
  }
}

// Tests new rows, and stored rows whose SYZK changed, against their number ranges; the first
// refusal's text is shown and its row returned.
int MemberRegister::discountRefused() const {
  const int c = rows_.fieldIndex(QStringLiteral("SYZK"));
  for (int r = 0; c >= 0 && r < rows_.rowCount(); ++r) {
    const db::RowState state = rows_.state(r);
    if (state != db::RowState::Inserted && !(state == db::RowState::Modified && rows_.isChanged(r, c))) continue;
    if (const QString refusal = rows_.numberRefusal(r); !refusal.isEmpty()) {
      ui::warning(QStringLiteral("当前行的") + refusal, QStringLiteral("提示："), window_);
      return r;
    }
  }
  return -1;
}

// True when nothing is pending or the user agrees to leave the changes unsaved.
bool MemberRegister::canClose() {
  return !HasPendingChanges(rows_) ||
         ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, window_);
}

}  // namespace till::members
