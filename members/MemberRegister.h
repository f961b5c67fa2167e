#pragma once
// The member register without widgets: the members (BM_WLDW rows of kind 3) of one category and
// department, page by page, narrowed by the filter, the upcoming birthdays and the condition of
// the query-condition builder; the batch of those rows with the rules of the member editor (a new
// member under a leaf category takes the next free code and the sex and level of the row that was
// current last, a typed code in use is refused, the name fills the initials, a level copies its
// price level, discount and flags, the points and card columns keep their remainders); the
// delete test of a member's balances and documents, repeated under a row lock when the batch is
// written; and the page size and birthday days kept in Default.ini.
//
// Only the administrator types into the cumulative and card columns; those edits reach the
// database as changes of the stored values, so a sale or top-up of another till meanwhile is kept.

#include "core/db/Condition.h"
#include "core/db/RowSet.h"
#include "core/lists/Lists.h"
#include "core/lists/Paging.h"
#include "core/rules/Numbers.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace till::members {

// What a member's discount SYZK may be, in the register and in the card issue: a discount of the
// whole ticket, above 0 and at most 100 (none), named "适用折扣" in the refusals.
NumberRange MemberDiscountRange();

class MemberRegister : public ListPages {
 public:
  static constexpr const char* kLayoutName = "FormHY_POS";  // grid layout and Default.ini section
  static constexpr const char* kImportKey = "WLDW";
  static constexpr const char* kReportKey = "HYGL";
  static constexpr const char* kTreeRoot = "VIP会员类别";

  MemberRegister();
  MemberRegister(const MemberRegister&) = delete;
  MemberRegister& operator=(const MemberRegister&) = delete;

  void setWindow(QWidget* w) { window_ = w; }

  // ---- opening
  // The columns of BM_WLDW without rows and the looked-up names HYJBMC and BMMC; the levels, the
  // operator's departments, the default level, the page size and the birthday days. Database
  // errors are thrown.
  void prepare();
  db::RowSet& rows() { return rows_; }
  db::RowSet& levels() { return levels_; }
  // Active departments within the operator's department rights: for the names (BMMC) and, with
  // "全部" (code "%"), for the department box.
  db::RowSet& departments() { return departments_; }
  db::RowSet& departmentBox() { return departmentBox_; }
  const MemberLevel& defaultLevel() const { return defaultLevel_; }

  // The columns only the administrator (the login name "admin" in any case) may type into, and
  // the ones that stay read-only for everybody else as well.
  static bool editsBalances();
  static QString balanceColumns();   // LJXF,LJJF,DXJF,SYJF,CARD_CZ,CARD_XF,CARD_YE
  static QString receivableColumns();  // YUSYE,YINSYE

  // ---- what is listed
  void setCategory(const QString& code, const QString& nodeText);
  const QString& category() const { return category_; }
  const QString& categoryText() const { return categoryText_; }
  void setDept(const QString& code) { dept_ = code.isEmpty() ? QStringLiteral("%") : code; }
  const QString& dept() const { return dept_; }
  // The filter item (全部, 编码, 名称, 地址, 电话, 手机, 传真, 简拼, 生日) and text.
  void setFilter(const QString& item, const QString& text) {
    filterItem_ = item;
    filterText_ = text;
  }
  // "过生日的会员(提前 n 天)": the box and the text of its days.
  void setBirthday(bool on, const QString& daysText) {
    birthday_ = on;
    birthdayDays_ = daysText;
  }
  // The business date plus the days, or the business date itself when the text is no whole number.
  static QDate birthdayDay(const QString& daysText);
  // The builder's condition (over columns of BM_WLDW, values bound); empty at first.
  void setQueryCondition(const db::SqlCondition& c) { query_ = c; }
  const db::SqlCondition& queryCondition() const { return query_; }
  // Kind 3, the category, active members, the department (or, for all departments and an operator
  // who may not see every member, his department rights), the birthdays, the filter and the query
  // condition. Every value is bound.
  db::SqlCondition condition() const;

  // ---- pages
  // FormHY_POS/PageSize, cut to PageSize5 with ForcePage; Public/Birthdy_Alert_Days (default "0").
  static int readPageSize();
  static QString readBirthdayDays();
  // On close: the page size and the text of the days box.
  void writeSettings(const QString& birthdayDaysText) const;

  // ---- loading
  // With HY_SEE: pending changes may be saved first (operators with HY_BJ are asked
  // "数据没有保存，现在保存吗？"), then `change` applies and the page loads. False when nothing
  // was loaded: the right is missing (after its message) or the save that was asked for failed.
  bool reload(const std::function<void()>& change = {});
  // Loads the current page; pending changes are dropped.
  void loadPage();
  // A page has been loaded.
  bool isOpen() const { return opened_; }
  // The code of the current row ("" when there is none or the list is not open).
  QString currentCode() const;
  // The member's row as stored now, after a window opened from the list (a top-up, a redemption,
  // a card issue) changed his account: what the operator changed in the row and did not save yet
  // stays. Database errors are thrown.
  void rereadMember(const QString& code);

  // ---- editing
  // A new member at the end of the page, -1 (after the message) outside a leaf category.
  int insertRow();
  // HY_Delete; a member whose balances do not sum to zero, or whose code documents or cards use,
  // stays.
  bool deleteRow(int row);
  // HY_BJ; every row needs a code and a category, and no new or changed row may bring a value of
  // the member's account that the operator may not type (anybody but the administrator: the
  // cumulative, points and card columns; nobody: the receivables and balances), however it came
  // ("当前行的[<column>]不能修改！"); the first row refused is failedRow() and becomes current; the
  // deletions and changed codes are tested again under a row lock; one transaction; true only
  // after the commit ("保存成功！" unless silent).
  bool save(bool silent = false);
  // Before "发卡": a current row not saved yet is saved first, quietly, with the batch, so the card
  // issue opens the member this list holds and the card is his (the window would otherwise save
  // a member of its own under the drawn code). True when the card issue may open.
  bool saveNewMemberForCard();
  int failedRow() const { return failedRow_; }
  // "数据还没有保存，您确信要退出吗？" while changes are pending.
  bool canClose();
  // While the import dialog runs: the rows it appends take the category, kind 3 and the active
  // flag; when it ends, the default level (and the level's price level, discount and flags)
  // where the sheet gave none.
  void setImportMode(bool on);
  bool importMode() const { return importMode_; }

  // The defaults of a new member: the sex and level of the row that was current last.
  const QString& rememberedSex() const { return sex_; }
  const QString& rememberedLevel() const { return level_; }

 private:
  void attachRules();
  void remember(int row);
  void takeImportDefaults(int row);
  void fillNames(int row);
  void checkDeletions(db::Database& db) const;
  // The first row that would write a value of the member's account the operator may not type
  // (after the message), or -1.
  int accountEdit() const;
  // The advance received or partner balance of a row changed exactly as its card balance moved
  // (the administrator's card edit carries them).
  bool inStepWithCard(int row, int col) const;
  // The first new or changed row whose points or card balance is below zero (after the message),
  // or -1.
  int balanceBelowZero() const;
  // Under the member's row lock: the points and card balances the changes leave over the stored
  // ones stay at zero or above (thrown otherwise).
  void checkRemainders(db::Database& db) const;
  // The first new row, or row whose discount changed, whose discount is no discount (after the
  // message), or -1.
  int discountRefused() const;

  db::RowSet rows_;
  db::RowSet levels_;
  db::RowSet departments_;
  db::RowSet departmentBox_;
  MemberLevel defaultLevel_;
  QWidget* window_ = nullptr;
  QString category_ = QStringLiteral("%");
  QString categoryText_ = QString::fromUtf8(kTreeRoot);
  QString dept_ = QStringLiteral("%");
  QString filterItem_ = QStringLiteral("全部");
  QString filterText_;
  bool birthday_ = false;
  QString birthdayDays_;
  db::SqlCondition query_;
  bool opened_ = false;
  int failedRow_ = -1;
  bool importMode_ = false;
  int importFrom_ = 0;  // the first row the running import appended
  bool inserting_ = false;
  QString sex_;
  QString level_;
  QStringList deleted_;  // codes of loaded members deleted in the batch
};

}  // namespace till::members
