#pragma once
// The partner picker without widgets: business partners (BM_WLDW) of one kind — 1 supplier,
// 2 dealer, 3 member, 4 ordinary customer — of one category and department, page by page, narrowed
// by a filter; the editor of those rows (a new row under a leaf category takes the next free code
// and the kind's defaults, a typed code in use is refused, the name fills the initials, the batch
// is saved in one transaction); and the choice. Rights decide which kinds may be listed
// (SEE_GHS suppliers, HY_SEE dealers and members), whose members show (SEE_ALL_HY), who may save
// dealers and members (HY_BJ) and delete them (HY_Delete).
//
// Also the list shown when a typed partner code matched several partners (ShowPartnerList): the
// rows the operator may not see are dropped first, and only two or more rows are listed.

#include "core/db/RowSet.h"
#include "core/lists/Lists.h"
#include "core/lists/Paging.h"
#include "core/pickers/PickerLogic.h"

#include <QString>

class QWidget;

namespace till {

// Captions of the kind buttons: "供货商", "经销商", "VIP会员", "普通客户".
QString PartnerKindCaption(int kind);

class PartnerPicker : public ListPages {
 public:
  static constexpr const char* kLayoutName = "FormChoiceWldw";  // grid layout and Default.ini section

  PartnerPicker();
  PartnerPicker(const PartnerPicker&) = delete;
  PartnerPicker& operator=(const PartnerPicker&) = delete;

  void setWindow(QWidget* w) { window_ = w; }

  // ---- rights
  static bool suppliersAllowed();  // SEE_GHS
  static bool membersAllowed();    // HY_SEE: dealers and members
  static bool kindAllowed(int kind);
  // The kind a caller's "GHS", "JXS" or "KH" opens on: the wanted kind when the rights allow it,
  // else (suppliers) members, else ordinary customers.
  static int initialKind(const QString& callerKind);

  // ---- what is listed
  int kind() const { return kind_; }
  // A kind the rights allow: page 1 and the root category of the kind. False for any other.
  bool setKind(int kind);
  // The category tree's root is "%" with the text "<kind caption>类别".
  QString rootText() const { return PartnerKindCaption(kind_) + QStringLiteral("类别"); }
  void setCategory(const QString& code, const QString& nodeText);
  const QString& category() const { return category_; }
  void setDept(const QString& code) { dept_ = code.isEmpty() ? QStringLiteral("%") : code; }
  const QString& dept() const { return dept_; }
  // The filter item (全部, 编码, 名称, 地址, 电话, 手机, 传真, 简拼) and text.
  void setFilter(const QString& item, const QString& text) {
    filterItem_ = item;
    filterText_ = text;
  }
  const QString& filterText() const { return filterText_; }
  // The condition of the page: kind, category, active, department (or the operator's department
  // rights for any kind but suppliers when SEE_ALL_HY is missing), filter. Values are bound.
  db::SqlCondition condition() const;

  // ---- pages
  void writePageSize() const;

  // Before the list changes: with unsaved changes the operator may save, asks
  // "数据没有保存，现在保存吗？"; Yes saves. False only when that save failed: the edits stay
  // pending and the list stays as it is.
  bool leavePage();
  // The columns of BM_WLDW without rows, for laying out the grid before the first page.
  void prepareFields();
  // Loads the current page (pending changes are dropped).
  void loadPage();
  // Both: false when the list stayed.
  bool LoadPartnerPage();
  db::RowSet& rows() { return rows_; }
  // XB and SR are shown for members and ordinary customers only.
  bool showsGenderAndBirthday() const { return kind_ == 3 || kind_ == 4; }

  // ---- editing
  bool maySave() const;  // any kind but dealers and members, or the right HY_BJ
  // A new row at the end under a leaf category, -1 (after the message) elsewhere.
  int insertRow();
  bool hasSubCategories() const;
  // Suppliers and customers whose code documents use are refused (message of CheckCodeInUse);
  // dealers and members need HY_Delete and are refused the same way when in use.
  bool deleteRow(int row);
  // Kinds 2 and 3 need HY_BJ; every row needs a code, a category and a name (the first that
  // lacks one is failedRow()); one transaction, in which a changed or deleted code that other rows
  // use refuses the save; true only after the commit.
  bool SavePartners(bool silent);
  int failedRow() const { return failedRow_; }
  // "简拼[&J]": the initials of every row again, written with the batch under the save's tests.
  bool regenerateInitials();
  bool canClose();

  // The row's code and name; a row with unsaved changes is saved silently first (a failed save
  // gives false). True when the code is not empty.
  bool choose(int row);
  const QString& code() const { return code_; }
  const QString& name() const { return name_; }

  const MemberLevel& defaultLevel() const { return level_; }

 private:
  // What the save and the initials test before they write and inside their transaction.
  bool mayWrite();
  void checkWriting(db::Database& db) const;

  db::RowSet rows_;
  MemberLevel level_;
  QWidget* window_ = nullptr;
  int kind_ = 4;
  QString category_ = QStringLiteral("%");
  QString categoryText_;
  QString dept_ = QStringLiteral("%");
  QString filterItem_ = QStringLiteral("全部");
  QString filterText_;
  int failedRow_ = -1;
  QString code_, name_;
};

// ---- ShowPartnerList without widgets

// True when the operator may see the partner row: no member without HY_SEE, no supplier without
// SEE_GHS, and without SEE_ALL_HY no partner but a supplier of a department outside the
// operator's department rights.
bool PartnerRowVisible(const db::RowSet& rows, int row);
// Drops the rows the operator may not see from the local copy; returns the rows left.
int DropHiddenPartners(db::RowSet& rows);
// Labels BM 编码, MC 名称, DZ 地址, DH 电话, SJ 手机 (MC and DZ 30 wide, DH and SJ 20) and hides
// every other column.
void LabelPartnerList(db::RowSet& rows);
// Reopens the rows as the one partner whose code the row has.
void ReopenOnPartner(db::RowSet& rows, int row);

}  // namespace till
