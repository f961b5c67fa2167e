#pragma once
// The life the two member documents of the front desk share, without widgets: the stored-value
// top-up (CZD) and the points redemption (DFD). A document is opened by its number (the rights to
// see it, to start it, to see other operators' documents), takes a member typed in the member box
// or picked, a department and a handler, is saved in one transaction, approved and unapproved in
// another that moves the member's account, deleted while not approved and printed with its kind's
// print format. TopUpDocument and RedemptionDocument add their own values and what approval moves.
//
// Several tills share the database: the approval and unapproval change the state with a
// conditional update that must touch the one row in the expected state, and move the member with
// relative updates inside the same transaction; a save or delete of a document whose state another
// till changed meanwhile is refused in its transaction.

#include "core/db/Database.h"
#include "core/db/RowSet.h"
#include "core/print/PrintFormats.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

namespace till::members {

// The boxes a refused check or value sends the focus back to.
enum class DocBox { None, Number, Date, Member, Type, Amount, Method, Dept, Handler, Points, Content, Remark };

// How a typed member came out.
enum class MemberTyped { Taken, Cleared, NotFound, Cancelled, Ignored };

// The text shown when the stored approval state is no longer the one the window holds.
QString StateChangedText();

class MemberDocument {
 public:
  // Shows the list of the partners a typed text matched (two or more); true when cancelled.
  using PartnerList = std::function<bool(db::RowSet& partners)>;

  MemberDocument(const QString& kind, const QString& title);
  virtual ~MemberDocument();
  MemberDocument(const MemberDocument&) = delete;
  MemberDocument& operator=(const MemberDocument&) = delete;

  // The window the messages belong to (also the refusal of SEE_ALL_DJ, which needs one).
  void setWindow(QWidget* w) { window_ = w; }
  QWidget* window() const { return window_; }
  void setPartnerList(PartnerList list) { partnerList_ = std::move(list); }

  const QString& kind() const { return kind_; }
  const QString& title() const { return title_; }
  QString headerTable() const { return kind_ + QStringLiteral("_ZB"); }

  // The window's lists: departments within the operator's rights, the handlers of the
  // department, and the kind's own lists. Database errors are thrown.
  void openLists();
  db::RowSet& header() { return header_; }
  db::RowSet& depts() { return depts_; }
  db::RowSet& staff() { return staff_; }
  // The member's row of BM_WLDW (one row or none).
  const db::Rows& memberRow() const { return member_; }

  // ---- state
  bool isOpen() const { return header_.active() && header_.rowCount() > 0; }
  bool isNew() const { return isOpen() && new_; }
  bool audited() const { return isOpen() && header_.text(0, QStringLiteral("SH")) == u"T"; }
  bool editable() const { return isOpen() && !audited(); }
  // Unsaved changes of the header (or of its lines) that leave it other than it was opened (a new
  // document at its defaults has none).
  bool hasPendingChanges() const;
  // What the document holds now counts as it was opened (a caller's presets, such as the member).
  void markUnchanged();
  // The number box: what the operator typed, or the number of the open document.
  const QString& number() const { return number_; }
  // The date box.
  QDate date() const { return date_; }
  void setDate(const QDate& d);
  QString text(const QString& field) const;
  double value(const QString& field) const;

  // ---- opening
  // Closes the document shown; the number box keeps its text.
  void closeDocument();
  // Opens the number (see the kind's rules); false when nothing opened. A refusal may empty the
  // number box.
  bool openNumber(const QString& number);
  // "新增": a new document under a drawn number (claimed by the first save).
  bool newDocument();
  // The previous or next document of the kind (actions 701 / 702).
  bool openNeighbour(bool prior);

  // ---- values (only while the document is open and not approved)
  // The member box left with this text: its code or pinyin initials; an empty text clears it.
  MemberTyped typeMember(const QString& text);
  // The member of a code (the picker, the caller): false when no member has it.
  bool setMemberCode(const QString& code);
  void setDept(const QString& code);
  void setHandler(const QString& code);
  void setRemark(const QString& text);

  // ---- checks and writes
  // The header's checks before a save: the date box into RQ, then the required values; false
  // (after the message) with focusBox() naming the box.
  virtual bool CheckZB() = 0;
  // Writes the document in one transaction ("保存成功！" unless quiet). A failure is told as the
  // save's, or, for a stored document saved again on the way to `failedAction` (the approval),
  // as that action's: the document stays stored as it was.
  bool Save(bool quiet, const QString& failedAction = {});
  // Approves (1) or unapproves (0) the document.
  bool SH(int sh);
  bool remove();
  // Loads the kind's print format (the window's opening, action 421).
  void GetPrintFormat();
  const DocumentPrintFormat& printFormat() const { return format_; }
  // Prints the saved document with its format; a printer of the caller's instead of the default.
  bool print(QPrinter* printer = nullptr);

  // The box a refused value or check points at.
  DocBox focusBox() const { return focus_; }

 protected:
  db::Database& db();
  void setField(const QString& field, const QVariant& v);
  // The header as one row of values (notices, printing).
  db::Rows headerRows() const;
  // RQ from the date box.
  void stampDate();
  // False after "请先填写[label]！" when the field is empty; the focus goes to the box.
  bool requireField(const QString& field, const QString& label, DocBox box);
  // Refuses with the box to focus; always false.
  bool refuse(DocBox box);
  bool showsMember() const { return !member_.empty(); }

  // ---- what the kinds add
  virtual void openOwnLists() {}
  // The lines of the stored document (`stored`), or none for a new one.
  virtual void openLines(bool /*stored*/) {}
  virtual void closeLines() {}
  // The defaults of a new header row (the row is there, ID set).
  virtual void newHeader() = 0;
  // Before a save of a document that is not new: false stops it (after its message).
  virtual bool saveAllowed() { return true; }
  // Values set just before the header is written.
  virtual void beforeWrite() {}
  // The number the save claimed, for the lines.
  virtual void renumberLines(const QString&) {}
  virtual void writeLines(db::Database&) {}
  virtual void linesWritten() {}
  virtual void deleteLines(db::Database&) {}
  // Before an unapproval or a delete: false stops it (after its message).
  virtual bool unapproveAllowed() { return true; }
  virtual bool deleteAllowed() { return true; }
  // The state change of the approval: extra assignments (",SHR=?") with their values, and an
  // extra condition of the unapproval.
  virtual QString auditAssignments(QVariantList& args) const;
  virtual QString unapproveCondition(QVariantList&) const { return {}; }
  // Moves the member's account inside the approval's transaction, from the stored header.
  virtual void moveMember(db::Database& db, bool approve, const db::Rows& stored) = 0;
  virtual void afterApproved() {}
  virtual double printAmount() const { return 0; }
  // A new member was taken (or cleared).
  virtual void memberChanged() {}
  // The rows the window shows and saves: the header, and the lines of a kind that has them.
  virtual QVariantList documentValues() const;
  virtual bool linesPending() const { return false; }

  db::RowSet header_;
  db::RowSet depts_;
  db::RowSet staff_;
  db::Rows member_;
  DocBox focus_ = DocBox::None;

 private:
  void takeMember(const db::Rows& rows);
  void openStaffFor(const QString& dept);
  // Opens the number; a new document's number (not `readStored`) reads nothing stored under it.
  bool openDocument(const QString& number, bool readStored);
  // After a committed approval: the state as stored in the transaction, and the member as the
  // transaction left him.
  void takeApproval(const db::Rows& stored, const db::Rows& member);
  // Inside the save's transaction: the stored state is still the one the window read.
  void checkStoredState();

  QString kind_;
  QString title_;
  QWidget* window_ = nullptr;
  PartnerList partnerList_;
  QString number_;
  QDate date_;
  bool new_ = false;
  bool numberClaimed_ = false;  // a new document's number is stored as used: it keeps it
  QVariantList openedValues_;  // documentValues() as opened
  DocumentPrintFormat format_;
};

}  // namespace till::members
