/*
 * Runs the shared life of a goods document over two row sets: header_, which holds one row, and
 * lines_. Opening goes through openDocument, which closes what is shown, checks rights, reads the
 * header or leaves it empty, then reads the lines. It then either fills a new header (newHeader)
 * or calls opened(), and markUnchanged records the values that hasPendingChanges compares against.
 * Save claims a new number once, then writes header and lines in one transaction. Audit changes
 * the state conditionally and moves stock inside RunApproval. Print and export save silently
 * first. Each public action resets focus_; a refused check sets focus_ and focusRow_ through
 * refuse.
 */
#include "frontdesk/stock/GoodsDocument.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/keys/GridLayouts.h"
#include "core/lists/Lists.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/ColourPickerForm.h"
#include "core/print/ReportValues.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Rights.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "core/ui/WaitCursor.h"
#include "members/documents/MemberDocument.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

const QString kTitle = u"提示："_s;

// Copies every value of every row into a db::Rows with the same field names; the print data are
// built from it for both the header and the lines.
db::Rows rowsOf(const db::RowSet& rs) {
  std::vector<QVariantList> rows;
  for (int r = 0; r < rs.rowCount(); ++r) {
    QVariantList values;
    for (int c = 0; c < rs.fieldCount(); ++c) values << rs.value(r, c);
    rows.push_back(values);
  }
  return db::Rows(rs.fieldNames(), rows);
}

}  // namespace

// goodsList passes an empty second argument to ShowGoodsList; the other pickers are the dialog
// functions themselves.
DocumentPickers DocumentPickers::dialogs() {
  DocumentPickers p;
  p.goodsList = [](db::RowSet& goods) { return ShowGoodsList(goods, QString()); };
  p.chooseCode = ChooseCode;
  p.chooseColour = ChooseColor;
  p.chooseGoods = ChooseGoods;
  p.chooseStockGoods = ChooseStockGoods;
  return p;
}

// The colour is taken without asking only when exactly one row matches the code, name or initials;
// zero rows or two or more rows go to `choose`.
bool FindColour(db::Database& db, const QString& text, QString& code, QString& name,
                const std::function<bool(QString& code, QString& name)>& choose) {
  const QString like = db.dialect().like();
  const QString pattern = db::ContainsPattern(text);
  const db::Rows c =
      db.query(u"select BM,MC from BM_YS where BM=? or MC "_s + like + u" ? or JP "_s + like + u" ?"_s, {text, pattern, pattern});
  if (c.size() == 1) {
    code = c.text(0, u"BM"_s);
    name = c.text(0, u"MC"_s);
    return true;
  }
  return choose(code, name);
}

// The tables are derived from the kind: kind "CLD" reads CLD_ZB and CLD_MX.
GoodsDocument::GoodsDocument(const QString& kind, const QString& title) : kind_(kind), title_(title) {
  header_.setTable(headerTable());
  lines_.setTable(linesTable());
  date_ = app().BusinessDate;
}

GoodsDocument::~GoodsDocument() = default;

db::Database& GoodsDocument::db() { return mainDb(); }

// The flags are tested first, then the values are compared with openedValues_. An edit typed back
// to the opened value therefore counts as no change, and a new document counts only when it
// differs from what markUnchanged took after newHeader.
bool GoodsDocument::hasPendingChanges() const {
  return editable() && (new_ || header_.hasPendingChanges() || (lines_.active() && lines_.hasPendingChanges())) &&
         RowSetValues({&header_, &lines_}) != openedValues_;
}

void GoodsDocument::markUnchanged() { openedValues_ = RowSetValues({&header_, &lines_}); }

void GoodsDocument::setDate(const QDate& d) {
  if (editable() && d.isValid()) date_ = d;
}

QString GoodsDocument::text(const QString& field) const { return isOpen() ? header_.text(0, field) : QString(); }

double GoodsDocument::value(const QString& field) const { return isOpen() ? header_.number(0, field) : 0; }

void GoodsDocument::setField(const QString& field, const QVariant& v) { header_.setValue(0, field, v); }

void GoodsDocument::setRemark(const QString& text) {
  // The remark is written only when it differs, so refresh putting the same text back into the
  // memo changes nothing.
  const QString remark = text.left(250);  // the size of BZ
  if (editable() && remark != header_.text(0, u"BZ"_s)) setField(u"BZ"_s, remark);
}

// Always false, so a check can end with `return refuse(...)`; the row -1 means no line.
bool GoodsDocument::refuse(DocFocus box, int row) {
  focus_ = box;
  focusRow_ = row;
  return false;
}

bool GoodsDocument::requireField(const QString& field, const QString& label, DocFocus box) {
  return CheckRequired(window_, header_.value(0, field), label) ? refuse(box) : true;
}

// The line is made current before the warning, so the grid stands on the empty cell the focus goes
// back to.
bool GoodsDocument::refuseLine(int row, const QString& item, DocFocus cell) {
  lines_.setCurrentRow(row);
  ui::warning(u"当前行的["_s + item + u"]还没有填写呢！"_s, kTitle, window_);
  return refuse(cell, row);
}

// The original value of SH is the state as read, not as edited; it is empty for a closed or new
// document and for a null SH.
QString GoodsDocument::stateAsRead() const {
  if (!isOpen() || new_) return {};
  const QVariant v = header_.originalValue(0, header_.fieldIndex(u"SH"_s));
  return v.isNull() ? QString() : v.toString();
}

db::Rows GoodsDocument::headerRows() const { return isOpen() ? rowsOf(header_) : db::Rows(); }

// ---------------------------------------------------------------- opening

void GoodsDocument::closeDocument() {
  // number_ is left alone, so the number box keeps its text.
  header_.close();
  lines_.close();
  new_ = false;
}

void GoodsDocument::prepareLines() {
  // Opens the lines empty only when they are not open yet, so the grid gets its fields before any
  // document exists.
  if (!lines_.active()) openLines(QString());
}

void GoodsDocument::openLines(const QString& id) {
  // No number, or a new document: none of the rows stored is read.
  if (id.isEmpty())
    lines_.openEmpty(db());
  else
    lines_.open(db(), u"select * from "_s + linesTable() + u" where ID=? order by XH"_s, {id});
  ApplyDecimals(lines_);
}

bool GoodsDocument::openNumber(const QString& number) { return openDocument(number, true); }

// If the number is empty or the "See" right is missing, number_ keeps the text. The refusals after
// the read clear it: a missing document without the "Add" right, and another operator's document
// without SEE_ALL_DJ.
bool GoodsDocument::openDocument(const QString& number, bool readStored) {
  closeDocument();
  focus_ = DocFocus::None;
  number_ = number;
  if (number.isEmpty() || LacksDocRight(kind_, u"See"_s)) return false;
  if (readStored)
    header_.open(db(), u"select * from "_s + headerTable() + u" where ID=?"_s, {number});
  else
    header_.openEmpty(db());
  // A stored number that is not found also becomes a new document under the typed number.
  const bool found = header_.rowCount() > 0;
  if (!found && LacksDocRight(kind_, u"Add"_s)) {
    closeDocument();
    number_.clear();
    return false;
  }
  if (found && header_.text(0, u"ZDR"_s) != app().login.StaffName && LacksRight(window_, u"SEE_ALL_DJ"_s)) {
    closeDocument();
    number_.clear();
    return false;
  }
  ApplyDecimals(header_);
  openLines(found ? number : QString());
  if (!found) {
    header_.appendRow();
    new_ = true;
    numberClaimed_ = false;
    date_ = app().BusinessDate;
    setField(u"ID"_s, number);
    setField(u"ZDR"_s, app().login.StaffName);
    setField(u"ZY"_s, QString());
    setField(u"BZ"_s, QString());
    setField(u"SH"_s, u"F"_s);
    newHeader();
    // This runs after newHeader, so the defaults the program fills in are not pending changes.
    markUnchanged();
    return true;
  }
  const QDate d = db::toDate(header_.value(0, u"RQ"_s));
  // An empty or invalid RQ falls back to the business date.
  date_ = d.isValid() ? d : app().BusinessDate;
  opened();
  markUnchanged();
  return true;
}

bool GoodsDocument::newDocument() {
  QString n;
  // The drawn number is only a proposal, which the save claims: nothing stored under it is read.
  if (NewDocumentNumber(kind_, n)) return openDocument(n, false);
  closeDocument();
  number_.clear();
  return false;
}

bool GoodsDocument::openNeighbour(bool prior) {
  // With no number, or no neighbour, this returns false and the document shown stays open.
  const QString n = number_.isEmpty() ? QString() : GetNeighbourDocNo(kind_, number_, prior ? u"prior"_s : u"next"_s);
  return !n.isEmpty() && openNumber(n);
}

// The placeholders and `args` must stay in the same order. An exact search adds one value. A typed
// search adds the text twice and then the contains pattern, for TM, BM and JP. With alias "S." the
// condition tests S.TM, S.BM and S.JP.
QString GoodsDocument::goodsCondition(const QString& alias, const QString& text, bool exact, QVariantList& args) {
  if (exact) {
    args << text;
    return alias + u"BM=?"_s;
  }
  args << text << text << db::ContainsPattern(text);
  return u"("_s + alias + u"TM=? or "_s + alias + u"BM=? or "_s + alias + u"JP "_s + db().dialect().like() + u" ?)"_s;
}

// ---------------------------------------------------------------- writing

bool GoodsDocument::stateChangedFirst() {
  // Only kinds that override checksStateFirst, and only for stored documents. DocStateChanged may
  // throw db::DbError, which remove catches.
  return checksStateFirst() && !new_ && DocStateChanged(kind_, header_.text(0, u"ID"_s), stateAsRead(), {}, window_);
}

void GoodsDocument::checkStoredState() {
  // Inside the write's transaction, under the header row's lock: the state is still the one the
  // window read, so a document another till audited meanwhile is never rewritten.
  const db::Rows stored = db().query(u"select SH from "_s + headerTable() + u" where ID=?"_s + db().dialect().forUpdate(),
                                     {header_.text(0, u"ID"_s)});
  // A row deleted meanwhile (empty result) is a conflict too; the throw rolls the transaction
  // back.
  if (stored.empty() || stored.text(0, u"SH"_s) != stateAsRead())
    throw db::DbError(db::DbError::Kind::Conflict, members::StateChangedText());
}

void GoodsDocument::writeLines(const QString& id) {
  // A new document has no lines stored yet; a stored one replaces the lines it read.
  if (!new_) db().exec(u"delete from "_s + linesTable() + u" where ID=?"_s, {id});
  QStringList cols;
  QList<int> idx;
  for (int c = 0; c < lines_.fieldCount(); ++c)
    if (lines_.field(c).inTable && !lines_.field(c).client) {
      cols << lines_.field(c).name;
      idx << c;
    }
  const QString sql = u"insert into "_s + linesTable() + u" ("_s + cols.join(u',') + u") values ("_s +
                      QStringList(QList<QString>(cols.size(), u"?"_s)).join(u',') + u")"_s;
  for (int r = 0; r < lines_.rowCount(); ++r) {
    QVariantList args;
    for (int c : idx) {
      // The ID column takes the id passed in rather than the row's value, so the lines carry the
      // claimed number before lines_ is restamped after the commit.
      const bool isId = lines_.field(c).name.compare(u"ID"_s, Qt::CaseInsensitive) == 0;
      args << (isId ? QVariant(id) : lines_.writtenValue(r, c));
    }
    db().exec(sql, args);
  }
}

// The steps run in this order: the state check, the kind's checks (which set the focus through
// refuse), the summary, the number claim, then the transaction.
bool GoodsDocument::Save(bool quiet) {
  focus_ = DocFocus::None;
  if (!isOpen()) return false;
  try {
    const db::Database::ActionBound bound(db());
    if (stateChangedFirst()) return false;
    if (!checkHeader() || !checkLines()) return false;
    QString summary = header_.text(0, u"ZY"_s);
    if (SetDocSummary(kind_, summary, summaryExtra())) setField(u"ZY"_s, summary);
    if (new_ && !numberClaimed_) {
      // The number is claimed first, on its own: one another till or form took meanwhile moves on.
      QString n = header_.text(0, u"ID"_s);
      // The claim stays outside the retried lambda, so a rerun after a table change never claims
      // twice. Because numberClaimed_ stays true after a failed transaction, the next save keeps
      // the claimed number.
      ClaimDocumentNumber(kind_, n, db());
      numberClaimed_ = true;
      if (n != header_.text(0, u"ID"_s)) setField(u"ID"_s, n);
    }
    db().runAgainAfterTableChange([&] {
      db::Database::Transaction tx(db());
      if (!new_) checkStoredState();
      header_.applyUpdates(db());
      writeLines(header_.text(0, u"ID"_s));
      tx.commit();
    });
  } catch (const db::DbError& e) {
    ui::warning(u"保存失败！原因："_s + DocFailureReason(e, u"保存"_s, db()), kTitle, window_);
    // A new document whose number was not claimed draws it again.
    if (QString n = header_.text(0, u"ID"_s); new_ && !numberClaimed_ && DrawNumberAgain(kind_, e, n, db()))
      setField(u"ID"_s, n);
    // number_ follows the header's ID, which a redraw may have changed, so the box shows what the
    // next save will use.
    number_ = header_.text(0, u"ID"_s);
    return false;
  }
  // The pending updates are committed locally only after the database commit succeeded.
  header_.commitUpdates();
  new_ = false;
  number_ = header_.text(0, u"ID"_s);
  // The lines are stored as the window holds them, under the number the save claimed: nothing is
  // read again, so a line that breaks after the commit changes nothing of what the save told.
  {
    db::QuietHooks quiet(lines_);
    for (int r = 0; r < lines_.rowCount(); ++r)
      if (lines_.text(r, u"ID"_s) != number_) lines_.setValue(r, u"ID"_s, number_);
  }
  lines_.commitUpdates();
  markUnchanged();
  if (!quiet) ui::info(u"保存成功！"_s, kTitle, window_);
  return true;
}

bool GoodsDocument::Audit(bool approve) {
  focus_ = DocFocus::None;
  if (!isOpen()) return false;
  const QString action = approve ? u"审核通过"_s : u"取消审核"_s;
  const QString right = approve ? u"OK"_s : u"Not OK"_s;
  // Only approval saves, with the right asked before or after the save as auditRightFirst says. A
  // cancellation only needs its right.
  if (approve) {
    if (auditRightFirst() && LacksDocRight(kind_, right)) return false;
    if (!Save(true)) return false;
    if (!auditRightFirst() && LacksDocRight(kind_, right)) return false;
  } else if (LacksDocRight(kind_, right)) {
    return false;
  }
  const QString id = header_.text(0, u"ID"_s);
  const bool done = RunApproval(kind_, id, approve, action, [&] {
    // Only a cancellation checks the state here, because an approval has already passed the save's
    // checks.
    if (!approve && stateChangedFirst()) return false;
    ui::WaitCursor wait;
    db::Database::Transaction tx(db());
    // The state moves only from the one the window holds: a document another till audited or
    // cancelled meanwhile touches no row, and its stock never moves twice.
    db().execOne(u"update "_s + headerTable() + u" set SH=?,SHR=? where ID=? and "_s +
                     (approve ? u"(SH is null or SH<>?)"_s : u"SH=?"_s),
                 {approve ? u"T"_s : u"F"_s, app().login.StaffName, id, u"T"_s}, members::StateChangedText());
    moveStock(db(), approve, action);
    tx.commit();
    return true;
  }, window_, db());
  if (!done) return false;
  // The window takes the state as stored; the lines are as they were: nothing is read again.
  {
    db::QuietHooks quiet(header_);
    setField(u"SH"_s, approve ? u"T"_s : u"F"_s);
    setField(u"SHR"_s, app().login.StaffName);
  }
  header_.commitUpdates();
  ui::info(action + u"成功！"_s, kTitle, window_);
  afterAudit(approve);
  return true;
}

bool GoodsDocument::remove() {
  focus_ = DocFocus::None;
  // The order is the right, the state check, the audited refusal and the confirmation. A new
  // document is only closed, with no database write.
  if (!isOpen() || LacksDocRight(kind_, u"Delete"_s)) return false;
  try {
    if (stateChangedFirst()) return false;
  } catch (const db::DbError& e) {
    ui::warning(u"删除失败！原因："_s + DocFailureReason(e, u"删除"_s, db()), kTitle, window_);
    return false;
  }
  if (audited()) {
    ui::warning(u"该单已审核通过，不能删除！"_s, kTitle, window_);
    return false;
  }
  if (!ui::askYesNo(u"您确信要删除该单吗?"_s, kTitle, false, window_)) return false;
  if (!new_) {
    try {
      db::Database::Transaction tx(db());
      const QString id = header_.text(0, u"ID"_s);
      // The lines and the header go in one transaction, so a header delete refused by the
      // condition rolls the line delete back.
      db().exec(u"delete from "_s + linesTable() + u" where ID=?"_s, {id});
      // Audited meanwhile by another till: nothing is deleted.
      db().execOne(u"delete from "_s + headerTable() + u" where ID=? and (SH is null or SH<>?)"_s, {id, u"T"_s},
                   members::StateChangedText());
      tx.commit();
    } catch (const db::DbError& e) {
      ui::warning(u"删除失败！原因："_s + DocFailureReason(e, u"删除"_s, db()), kTitle, window_);
      return false;
    }
  }
  closeDocument();
  number_.clear();
  ui::info(u"删除成功！"_s, kTitle, window_);
  return true;
}

// ---------------------------------------------------------------- printing and export

void GoodsDocument::GetPrintFormat() {
  // Resetting before load keeps nothing of the previous format.
  format_ = {};
  format_.load(kind_);
}

bool GoodsDocument::print(QPrinter* printer) {
  focus_ = DocFocus::None;
  if (!isOpen() || LacksDocRight(kind_, u"Print"_s)) return false;
  if (!Save(true)) return false;
  // Copies is forced to 1 on a copy; format_ itself keeps its stored value.
  DocumentPrintFormat format = format_;
  format.copies = 1;
  DocumentReportData data(ReceiptRecord::fromRow(headerRows(), 0), ReceiptLines::fromRows(rowsOf(lines_)), title_,
                          printAmount());
  if (!PrintDocument(format, data, window_, printer)) return false;
  // A preview gets no completion message.
  if (!format.preview) ui::info(u"打印完成！"_s, kTitle, window_);
  return true;
}

bool GoodsDocument::exportLines() {
  focus_ = DocFocus::None;
  if (!isOpen() || LacksDocRight(kind_, u"Export"_s)) return false;
  if (!Save(true)) return false;
  // The workbook title is the company's full name followed by the document title.
  ExportToExcel(lines_, app().login.CompanyFullName + title_, u"黑体"_s, 18, window_);
  return true;
}

}  // namespace till::frontdesk
