/*
 * Gives the two member documents their shared life: opening by number under the kind's rights,
 * taking the member, department and handler, saving, approving, deleting and printing. The header
 * row set holds at most one row: openDocument either reads the stored row or appends a new one.
 * The virtual hooks (openLines, newHeader, writeLines, moveMember and the rest) let each kind add
 * its lines and account moves at fixed points. Save claims a new number on its own before its
 * write transaction. SH saves first when approving, then moves the state and the member in one
 * transaction. openedValues_ keeps documentValues() from the opening, and hasPendingChanges
 * compares against it.
 */
#include "members/documents/MemberDocument.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/SmallServices.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/print/ReportValues.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"

#include <QDateTime>

namespace till::members {

namespace {

const QString kDocumentTitle = QStringLiteral("提示：");

LoginState& login() { return app().login; }

}  // namespace

// Used both as the failure text of the conditional updates and deletes, and in the conflict
// checkStoredState throws, so a save, an approval and a delete all report a changed state with the
// same words.
QString StateChangedText() {
  return QStringLiteral("当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！");
}

// The header table follows the kind: kind "CZD" gives "CZD_ZB". The date box starts at the
// business date until a document is opened.
MemberDocument::MemberDocument(const QString& kind, const QString& title)
    : kind_(kind), title_(title), partnerList_(ShowPartnerList) {
  header_.setTable(headerTable());
  date_ = app().BusinessDate;
}

MemberDocument::~MemberDocument() = default;

db::Database& MemberDocument::db() { return mainDb(); }

void MemberDocument::openLists() {
  OpenDeptList(depts_, false, true, false);
  openStaffFor(app().login.DeptCode);
  openOwnLists();
}

// Pending flags alone are not enough: the values must also differ from those markUnchanged
// captured. An edit typed back to its opening value therefore counts as no change, and a new
// document still at its defaults has none.
bool MemberDocument::hasPendingChanges() const {
  return header_.active() && (header_.hasPendingChanges() || linesPending()) && documentValues() != openedValues_;
}

void MemberDocument::markUnchanged() { openedValues_ = documentValues(); }

QVariantList MemberDocument::documentValues() const { return RowSetValues({&header_}); }

// A date set while the document is closed or approved is dropped. The date reaches RQ only through
// stampDate.
void MemberDocument::setDate(const QDate& d) {
  if (editable()) date_ = d;
}

// Closed documents read as an empty text here and as 0 in value(), so refresh can read fields
// without checking isOpen first.
QString MemberDocument::text(const QString& field) const { return isOpen() ? header_.text(0, field) : QString(); }

double MemberDocument::value(const QString& field) const { return isOpen() ? header_.number(0, field) : 0; }

void MemberDocument::setField(const QString& field, const QVariant& v) { header_.setValue(0, field, v); }

// One row holding every header field in field order, or no rows while closed.
db::Rows MemberDocument::headerRows() const {
  if (!isOpen()) return {};
  QVariantList values;
  for (int c = 0; c < header_.fieldCount(); ++c) values << header_.value(0, c);
  return db::Rows(header_.fieldNames(), {values});
}

// Lets a check end with `return refuse(box);` and still leave the box to focus.
bool MemberDocument::refuse(DocBox box) {
  focus_ = box;
  return false;
}

void MemberDocument::stampDate() { setField(QStringLiteral("RQ"), QDateTime(date_, QTime(0, 0))); }

bool MemberDocument::requireField(const QString& field, const QString& label, DocBox box) {
  // CheckRequired returns true when the value is missing (after its message); that case becomes a
  // refusal, and any other value passes.
  return CheckRequired(window_, header_.value(0, field), label) ? refuse(box) : true;
}

// ---------------------------------------------------------------- opening

void MemberDocument::closeDocument() {
  // number_ is kept, so the number box still shows what was typed or opened.
  header_.close();
  closeLines();
  member_ = {};
  new_ = false;
}

bool MemberDocument::openNumber(const QString& number) { return openDocument(number, true); }

// The document is closed first, so every refusal below leaves nothing open. number_ takes the
// typed number before the rights checks: a missing "See" right keeps it in the box, while the
// other two refusals clear it.
bool MemberDocument::openDocument(const QString& number, bool readStored) {
  closeDocument();
  focus_ = DocBox::None;
  number_ = number;
  if (number.isEmpty() || LacksDocRight(kind_, QStringLiteral("See"))) return false;
  if (readStored)
    header_.open(db(), QStringLiteral("select * from ") + headerTable() + QStringLiteral(" where ID=?"), {number});
  else
    header_.openEmpty(db());
  // A number with no stored row becomes a new document under that number when the operator has the
  // "Add" right. Example: typing an unused number opens an empty document with that ID. A drawn
  // number (readStored false) always takes this path, because openEmpty yields no rows.
  const bool found = header_.rowCount() > 0;
  if (!found && LacksDocRight(kind_, QStringLiteral("Add"))) {
    closeDocument();
    number_.clear();
    return false;
  }
  // Without SEE_ALL_DJ an operator may open only documents whose ZDR is his own staff name.
  if (found && header_.text(0, QStringLiteral("ZDR")) != login().StaffName &&
      LacksRight(window_, QStringLiteral("SEE_ALL_DJ"))) {
    closeDocument();
    number_.clear();
    return false;
  }
  ApplyDecimals(header_);
  openLines(found);
  // numberClaimed_ is false, so the first save claims the number. markUnchanged runs after
  // newHeader, so the defaults are not counted as changes.
  if (!found) {
    header_.appendRow();
    new_ = true;
    numberClaimed_ = false;
    // A new document is dated today, whatever document the date box showed before.
    date_ = app().BusinessDate;
    setField(QStringLiteral("ID"), number);
    setField(QStringLiteral("ZDR"), login().StaffName);
    newHeader();
    markUnchanged();
    return true;
  }
  // A stored RQ that is null or not a date falls back to the business date.
  const QDate d = db::toDate(header_.value(0, QStringLiteral("RQ")));
  date_ = d.isValid() ? d : app().BusinessDate;
  // member_ stays empty when DWBM names no partner row. The handler list follows the stored
  // department, not the operator's.
  member_ = db().query(QStringLiteral("select * from BM_WLDW where BM=?"), {header_.text(0, QStringLiteral("DWBM"))});
  openStaffFor(header_.text(0, QStringLiteral("BMBM")));
  markUnchanged();
  return true;
}

// A failed draw leaves nothing open and an empty number box.
bool MemberDocument::newDocument() {
  QString n;
  if (!NewDocumentNumber(kind_, n)) {
    closeDocument();
    number_.clear();
    return false;
  }
  // The drawn number is only a proposal, which the save claims: nothing stored under it is read.
  return openDocument(n, false);
}

// Without a number there is nothing to step from. An empty neighbour number returns false before
// openNumber is reached, so the current document stays open.
bool MemberDocument::openNeighbour(bool prior) {
  if (number_.isEmpty()) return false;
  const QString n = GetNeighbourDocNo(kind_, number_, prior ? QStringLiteral("prior") : QStringLiteral("next"));
  return !n.isEmpty() && openNumber(n);
}

// ---------------------------------------------------------------- values

void MemberDocument::takeMember(const db::Rows& rows) {
  // An empty row set clears DWBM and DWMC to null. memberChanged then lets the kind react to the
  // new member or to none.
  member_ = rows;
  setField(QStringLiteral("DWBM"), rows.empty() ? QVariant() : rows.value(0, QStringLiteral("BM")));
  setField(QStringLiteral("DWMC"), rows.empty() ? QVariant() : rows.value(0, QStringLiteral("MC")));
  memberChanged();
}

// Returns Ignored without touching anything while the document is closed or approved.
MemberTyped MemberDocument::typeMember(const QString& text) {
  focus_ = DocBox::None;
  if (!editable()) return MemberTyped::Ignored;
  if (text.isEmpty()) {
    takeMember({});
    return MemberTyped::Cleared;
  }
  // Members only: the code itself or the initials that hold the text.
  db::RowSet found;
  // Only partners with DWLX=3 are matched, either by exact code or by initials (JP) containing the
  // text. Rows are ordered by BM.
  found.open(db(),
             QStringLiteral("select * from BM_WLDW where DWLX=3 and (BM=? or JP ") + db().dialect().like() +
                 QStringLiteral(" ?) order by BM"),
             {text, db::ContainsPattern(text)});
  // With two or more matches, the list is shown and its cancel keeps the old member and sends the
  // focus back to the member box. When the list is not cancelled, the code goes on to take row 0
  // of the set, as it does for a single match.
  if (found.rowCount() >= 2 && partnerList_(found)) {
    focus_ = DocBox::Member;
    return MemberTyped::Cancelled;
  }
  if (found.rowCount() == 0) {
    ui::warning(QStringLiteral("无符合条件的往来单位！"), kDocumentTitle, window_);
    takeMember({});
    focus_ = DocBox::Member;
    return MemberTyped::NotFound;
  }
  // setMemberCode reads the member again by code, so the taken row is the full BM_WLDW row and not
  // the search result.
  setMemberCode(found.text(0, QStringLiteral("BM")));
  return MemberTyped::Taken;
}

bool MemberDocument::setMemberCode(const QString& code) {
  // A code that is no member (no row with DWLX=3) returns false and leaves the current member as
  // it was.
  if (!editable() || code.isEmpty()) return false;
  const db::Rows rows = db().query(QStringLiteral("select * from BM_WLDW where BM=? and DWLX=3"), {code});
  if (rows.empty()) return false;
  takeMember(rows);
  return true;
}

void MemberDocument::openStaffFor(const QString& dept) {
  // An empty department passes "%" to OpenStaffList instead of an empty code.
  OpenStaffList(staff_, dept.isEmpty() ? QStringLiteral("%") : dept, false);
}

// The department name comes from the open list's MZ field when the code is found there, and
// otherwise from BM_BM. The handler is cleared, because the old one belonged to the previous
// department, and the handler list is reopened for the new code.
void MemberDocument::setDept(const QString& code) {
  if (!editable()) return;
  setField(QStringLiteral("BMBM"), code);
  const int row = depts_.active() ? depts_.find(QStringLiteral("BM"), code) : -1;
  setField(QStringLiteral("BMMC"), row >= 0 ? depts_.text(row, QStringLiteral("MZ")) : LookupName(QStringLiteral("BM_BM"), code));
  setField(QStringLiteral("JBRBM"), QVariant());
  setField(QStringLiteral("JBRMC"), QVariant());
  openStaffFor(code);
}

void MemberDocument::setHandler(const QString& code) {
  if (!editable()) return;
  setField(QStringLiteral("JBRBM"), code);
  // Same lookup as setDept, but through the staff list's MC field or BM_YG. The handler is not
  // checked against the department.
  const int row = staff_.active() ? staff_.find(QStringLiteral("BM"), code) : -1;
  setField(QStringLiteral("JBRMC"), row >= 0 ? staff_.text(row, QStringLiteral("MC")) : LookupName(QStringLiteral("BM_YG"), code));
}

void MemberDocument::setRemark(const QString& text) {
  const QString remark = text.left(250);  // the size of BZ
  // textChanged fires on every keystroke, so the field is written only when the cut text differs
  // from it.
  if (editable() && remark != header_.text(0, QStringLiteral("BZ"))) setField(QStringLiteral("BZ"), remark);
}

// ---------------------------------------------------------------- writing

void MemberDocument::checkStoredState() {
  // Reads SH and PZH of the stored row with the dialect's forUpdate suffix, inside the save's
  // transaction.
  const db::Rows stored = db().query(
      QStringLiteral("select SH,PZH from ") + headerTable() + QStringLiteral(" where ID=?") + db().dialect().forUpdate(),
      {header_.text(0, QStringLiteral("ID"))});
  // originalValue gives the field as read, before this window's edits. Null reads as an empty
  // string on both sides, so a null SH matches an empty stored SH.
  const auto asRead = [&](const char* field) {
    const QVariant v = header_.originalValue(0, header_.fieldIndex(QLatin1String(field)));
    return v.isNull() ? QString() : v.toString();
  };
  // A vanished row, or an SH or PZH that differs, throws Conflict. Example: the window read SH
  // null, then another till approved the document (SH 'T'); the mismatch throws, and Save reports
  // the failure.
  if (stored.empty() || stored.text(0, QStringLiteral("SH")) != asRead("SH") ||
      stored.text(0, QStringLiteral("PZH")) != asRead("PZH"))
    throw db::DbError(db::DbError::Kind::Conflict, StateChangedText());
}

// The ActionBound object lives for the whole attempt, through the claim and the write.
bool MemberDocument::Save(bool quiet, const QString& failedAction) {
  focus_ = DocBox::None;
  if (!isOpen()) return false;
  try {
    const db::Database::ActionBound bound(db());
    // Steps run in this order: the kind's save check (for stored documents only), the header
    // checks, beforeWrite, the summary, the number claim, then the write.
    if (!new_ && !saveAllowed()) return false;
    if (!CheckZB()) return false;
    beforeWrite();
    QString summary = header_.text(0, QStringLiteral("ZY"));
    if (SetDocSummary(kind_, summary, header_.text(0, QStringLiteral("DWMC")))) setField(QStringLiteral("ZY"), summary);
    // Once claimed, numberClaimed_ is set, so a later failed write keeps this number and a retry
    // does not claim again. When ClaimDocumentNumber returns another number, the header ID and the
    // lines take it.
    if (new_ && !numberClaimed_) {
      // The number is claimed first, on its own: one another till or form took meanwhile moves on.
      QString n = header_.text(0, QStringLiteral("ID"));
      ClaimDocumentNumber(kind_, n, db());
      numberClaimed_ = true;
      if (n != header_.text(0, QStringLiteral("ID"))) {
        setField(QStringLiteral("ID"), n);
        renumberLines(n);
      }
    }
    // The lambda holds the whole transaction. For a stored document, the state check runs inside
    // it before anything is written.
    db().runAgainAfterTableChange([&] {
      db::Database::Transaction tx(db());
      if (!new_) checkStoredState();
      header_.applyUpdates(db());
      writeLines(db());
      tx.commit();
    });
  } catch (const db::DbError& e) {
    // A new document, or a call without failedAction, reports "保存". A stored document saved on the
    // way to an approval reports that action's name, which SH passes in.
    const QString action = new_ || failedAction.isEmpty() ? QStringLiteral("保存") : failedAction;
    ui::warning(action + QStringLiteral("失败！原因：") + DocFailureReason(e, action, db()), kDocumentTitle, window_);
    // A new document whose number was not claimed draws it again.
    QString n = header_.text(0, QStringLiteral("ID"));
    // Only an unclaimed new number is drawn again. number_ then takes the header's ID, so the
    // number box shows any new number.
    if (new_ && !numberClaimed_ && DrawNumberAgain(kind_, e, n, db())) {
      setField(QStringLiteral("ID"), n);
      renumberLines(n);
    }
    number_ = header_.text(0, QStringLiteral("ID"));
    return false;
  }
  // From here the document counts as stored: later saves go through saveAllowed and
  // checkStoredState.
  header_.commitUpdates();
  linesWritten();
  new_ = false;
  number_ = header_.text(0, QStringLiteral("ID"));
  if (!quiet) ui::info(QStringLiteral("保存成功！"), kDocumentTitle, window_);
  return true;
}

QString MemberDocument::auditAssignments(QVariantList&) const { return {}; }

// Any value other than 1 unapproves. Approving first saves quietly, and a failed save is reported
// under the approval's name.
bool MemberDocument::SH(int sh) {
  focus_ = DocBox::None;
  if (!isOpen()) return false;
  const bool approve = sh == 1;
  const QString action = approve ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
  if (LacksDocRight(kind_, approve ? QStringLiteral("OK") : QStringLiteral("Not OK"))) return false;
  if (approve && !Save(true, action)) return false;
  const QString id = header_.text(0, QStringLiteral("ID"));
  db::Rows stored, member;
  const bool done = RunApproval(kind_, id, approve, action, [&] {
    if (!approve && !unapproveAllowed()) return false;
    db::Database::Transaction tx(db());
    // The state moves only from the one the window holds: a document another till approved or
    // unapproved meanwhile touches no row, and nothing is moved twice.
    QVariantList args{approve ? QStringLiteral("T") : QStringLiteral("F")};
    QString sql = QStringLiteral("update ") + headerTable() + QStringLiteral(" set SH=?") + auditAssignments(args) +
                  QStringLiteral(" where ID=?");
    args << id;
    if (approve) {
      sql += QStringLiteral(" and (SH is null or SH<>?)");
      args << QStringLiteral("T");
    } else {
      sql += QStringLiteral(" and SH=?");
      args << QStringLiteral("T");
      sql += unapproveCondition(args);
    }
    db().execOne(sql, args, StateChangedText());
    // The header is read again after the update, so moveMember works from SH and SHR as written.
    stored = db().query(QStringLiteral("select * from ") + headerTable() + QStringLiteral(" where ID=?"), {id});
    moveMember(db(), approve, stored);
    // The member as the approval left him, for the window and the notice: after the commit
    // nothing has to be read again, so a line that breaks then changes nothing of what is told.
    member = db().query(QStringLiteral("select * from BM_WLDW where BM=?"), {stored.text(0, QStringLiteral("DWBM"))});
    tx.commit();
    return true;
  }, window_, db());
  // When the approval is refused or fails, the window keeps its state and the member as they were.
  if (!done) return false;
  takeApproval(stored, member);
  ui::info(action + QStringLiteral("成功！"), kDocumentTitle, window_);
  if (approve) afterApproved();
  return true;
}

void MemberDocument::takeApproval(const db::Rows& stored, const db::Rows& member) {
  // The window takes the state the approval stored (SH, and SHR where it sets it).
  {
    // Only SH and SHR are copied, and only when both the stored row and the header have the field.
    // They are written under QuietHooks.
    db::QuietHooks quiet(header_);
    for (const QString& field : {QStringLiteral("SH"), QStringLiteral("SHR")})
      if (!stored.empty() && stored.hasColumn(field) && header_.hasField(field)) setField(field, stored.value(0, field));
  }
  // These values came from the database, so they are committed and captured as unchanged instead
  // of counting as edits.
  header_.commitUpdates();
  if (!member.empty()) member_ = member;
  markUnchanged();
}

bool MemberDocument::remove() {
  focus_ = DocBox::None;
  if (!isOpen() || LacksDocRight(kind_, QStringLiteral("Delete"))) return false;
  try {
    // deleteAllowed may query the database, so its errors are caught and reported as a failed
    // delete.
    if (!new_ && !deleteAllowed()) return false;
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("删除失败！原因：") + DocFailureReason(e, QStringLiteral("删除"), db()), kDocumentTitle, window_);
    return false;
  }
  if (audited()) {
    ui::warning(QStringLiteral("该单已审核通过，不能删除！"), kDocumentTitle, window_);
    return false;
  }
  if (!ui::askYesNo(QStringLiteral("您确信要删除该单吗?"), kDocumentTitle, false, window_)) return false;
  // A new, never-saved document has nothing stored, so it is only closed.
  if (!new_) {
    try {
      db::Database::Transaction tx(db());
      const QString id = header_.text(0, QStringLiteral("ID"));
      // The lines are deleted first, in the same transaction. Only the header delete carries the
      // approval condition, and execOne reports StateChangedText when that delete fails.
      deleteLines(db());
      // Approved meanwhile by another till: nothing is deleted.
      db().execOne(QStringLiteral("delete from ") + headerTable() + QStringLiteral(" where ID=? and (SH is null or SH<>?)"),
                   {id, QStringLiteral("T")}, StateChangedText());
      tx.commit();
    } catch (const db::DbError& e) {
      ui::warning(QStringLiteral("删除失败！原因：") + DocFailureReason(e, QStringLiteral("删除"), db()), kDocumentTitle,
                  window_);
      return false;
    }
  }
  closeDocument();
  number_.clear();
  ui::info(QStringLiteral("删除成功！"), kDocumentTitle, window_);
  return true;
}

// ---------------------------------------------------------------- printing

void MemberDocument::GetPrintFormat() {
  // The format is reset to its defaults before the kind's format is loaded.
  format_ = {};
  format_.load(kind_);
}

bool MemberDocument::print(QPrinter* printer) {
  focus_ = DocBox::None;
  if (!isOpen() || LacksDocRight(kind_, QStringLiteral("Print"))) return false;
  // Prints only after a quiet save succeeds. Copies are forced to 1 on a local copy; format_ keeps
  // its own count.
  if (!Save(true)) return false;
  DocumentPrintFormat format = format_;
  format.copies = 1;
  DocumentReportData data(ReceiptRecord::fromRow(headerRows(), 0), {}, title_, printAmount());
  if (!PrintDocument(format, data, window_, printer)) return false;
  if (!format.preview) ui::info(QStringLiteral("打印完成！"), kDocumentTitle, window_);
  return true;
}

}  // namespace till::members
