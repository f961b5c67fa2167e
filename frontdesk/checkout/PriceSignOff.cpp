/*
 * Holds one saved sales ticket's header and lines in memory, keeps every line and the footers
 * consistent while prices are edited, and writes to the database only inside Confirm. Open must
 * run before anything reads the header or lines, because it installs the change hooks that send
 * each edit of a recalculated column through the line engine and then into RecalcFooter. The
 * signer's code and name live apart from the row sets. They reach the database as QDR inside
 * Confirm's transaction, together with the changed lines, and only after that commit are the row
 * sets' pending updates committed locally.
 */
#include "frontdesk/checkout/PriceSignOff.h"

#include "core/AppState.h"
#include "core/SmallServices.h"
#include "core/db/Dialect.h"
#include "core/db/Search.h"
#include "core/keys/GridLayouts.h"
#include "core/pickers/StaffPickerForm.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/rules/Rights.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/sales/SalesLineEntry.h"

using namespace Qt::StringLiterals;

namespace till::frontdesk {

// The default chooser forwards to ChooseStaff; setStaffChooser can replace it, and an empty
// chooser makes every choice fail.
PriceSignOff::PriceSignOff(const QString& ticketId, db::Database& db)
    : db_(db), id_(ticketId), chooser_([](QString& code, QString& name, const QString& title, const QString& dept,
                                          const QString& filter) { return ChooseStaff(code, name, title, dept, filter); }) {
  header_.setTable(u"XSD_ZB"_s);
  lines_.setTable(u"XSD_MX"_s);
}

void PriceSignOff::Open() {
  header_.open(db_, u"select * from XSD_ZB  where ID=?"_s, {id_});
  lines_.open(db_, u"select * from XSD_MX where ID=? order by XH"_s, {id_});
  SetLineNumberRanges(lines_);
  SetBCDSetText(lines_, LineNumberText);
  for (const auto& [name, column] : LineRecalcColumns()) {
    // ZP gets no hook here and is also left out of the columns that writeChangedLines updates.
    if (QLatin1String(name) == u"ZP") continue;
    // Copied so that each hook captures its own column rather than the loop's binding.
    const LineColumn c = column;
    lines_.setChangeHook(QString::fromLatin1(name), [this, c](db::RowSet& rs, int row, int) {
      RowSetLine line(rs, row);
      LineColumnChanged(c, line, recalcOn_, [this] { RecalcFooter(); });
    });
  }
  // Computed once for the opened lines; after this only the hooks' callback recalculates.
  RecalcFooter();
}

QString PriceSignOff::department() const {
  // An unopened or missing header gives an empty department, which the signer lookup and the
  // chooser then receive as their department.
  return header_.rowCount() > 0 ? header_.text(0, u"BMBM"_s) : QString();
}

void PriceSignOff::RecalcFooter() {
  // Sums every line, not only the changed ones, so the footers always match the whole ticket.
  double sl = 0, je = 0, se = 0, hj = 0;
  for (int r = 0; r < lines_.rowCount(); ++r) {
    sl += lines_.number(r, u"SL"_s);
    je += lines_.number(r, u"JE"_s);
    se += lines_.number(r, u"SE"_s);
    hj += lines_.number(r, u"HJ"_s);
  }
  footer_.SL = FormatAmount(12, app().settings.QuantityDecimals, false, sl);
  footer_.JE = FormatAmount(12, 2, false, je);
  footer_.SE = FormatAmount(12, 2, false, se);
  footer_.HJ = FormatAmount(12, 2, false, hj);
}

// ---------------------------------------------------------------- the signer

void PriceSignOff::SetSignerCode(const QString& code) {
  // An unchanged code is a no-op, so a name found earlier survives an edit that restores the same
  // text.
  if (code == code_) return;
  code_ = code;
  name_.clear();
}

bool PriceSignOff::chooseSigner(const QString& filter) {
  QString code, name;
  // On false, both code and name keep their previous values: no chooser was set, or the choice was
  // cancelled.
  if (!chooser_ || !chooser_(code, name, u"签单人"_s, department(), filter)) return false;
  code_ = code;
  name_ = name;
  return true;
}

void PriceSignOff::LeaveSigner(const QString& text) {
  SetSignerCode(text);
  if (text.isEmpty()) return;
  const db::Rows r = db_.query(u"select BM,MC from BM_YG where (BM=? or DLMC "_s + db_.dialect().like() +
                                   u" ?) and BMBM=?"_s,
                               {text, db::ContainsPattern(text), department()});
  // Zero or several matches fall through to the chooser with the text as its filter. If that is
  // cancelled, the typed text stays as the code with an empty name, since SetSignerCode cleared
  // it.
  if (r.size() == 1) {
    code_ = r.text(0, u"BM"_s);
    name_ = r.text(0, u"MC"_s);
    return;
  }
  chooseSigner(text);
}

void PriceSignOff::ChooseSigner() { chooseSigner(QString()); }

// ---------------------------------------------------------------- confirming

void PriceSignOff::writeChangedLines() {
  // The price columns of each changed line, by the line's key: the header's conditional update
  // above already holds the ticket (not audited) for this transaction. The stored figures are not
  // compared, since a price the line engine computed may be kept with more digits than it shows.
  QStringList columns;
  for (const auto& [name, column] : LineRecalcColumns())
    if (QLatin1String(name) != u"ZP") columns << QString::fromLatin1(name);
  // The discounts the line was given go with its prices, so the ticket can take them back.
  columns << DiscountMemoColumns();
  QStringList sets;
  for (const QString& c : columns) sets << c + u"=?"_s;
  const QString sql = u"update XSD_MX set "_s + sets.join(u',') + u" where ID=? and XH=?"_s;
  for (int r = 0; r < lines_.rowCount(); ++r) {
    // Only modified rows are written, and each one by its ID and XH key.
    if (lines_.state(r) != db::RowState::Modified) continue;
    QVariantList args;
    for (const QString& c : columns) args << lines_.writtenValue(r, lines_.fieldIndex(c));
    args << id_ << lines_.value(r, u"XH"_s);
    db_.execOne(sql, args, u"[XSD_MX]中的记录["_s + id_ + u',' + lines_.text(r, u"XH"_s) +
                               u"]已被其他用户修改或删除，请重新打开后再保存！"_s);
  }
}

bool PriceSignOff::coversOutsidePayment(QWidget* window) {
  // What the payment program took for this ticket stays taken: the new prices must still come to
  // that much.
  db::RowSet paid;
  // The settlement lines already stored for the ticket; KeptPayments reduces them to one amount
  // and names the method in `method`.
  paid.open(db_, u"select * from XSD_JS where ID=? order by XH"_s, {id_});
  QString method;
  const double kept = KeptPayments(paid, &method);
  // With nothing kept, any new prices pass.
  if (kept <= 0) return true;
  double total = 0;
  for (int r = 0; r < lines_.rowCount(); ++r) total += lines_.number(r, u"HJ"_s);
  // Due is the sum of the lines' HJ minus the header's TJE. Example: HJ 100, TJE 10 and kept 95
  // give due 90; 90 − 95 = −5 < 0, so WarnIf shows the refusal and this returns false.
  const double due = RoundMoney(QString(), total - header_.number(0, u"TJE"_s));
  return !WarnIf(window, RoundMoney(QString(), due - kept) < 0, KeptPaymentRefusal(method, kept));
}

bool PriceSignOff::Confirm(const QString& password, QWidget* window) {
  // Reset first so that a request left over from an earlier attempt is never applied.
  focus_ = Focus::None;
  // A ticket whose header did not open cannot be signed, and no message is shown.
  if (header_.rowCount() == 0) return false;
  QString signer;
  try {
    if (!coversOutsidePayment(window)) return false;
    // An empty code stops the confirmation and asks for focus on the signer box.
    if (CheckRequired(window, code_, u"签单人"_s)) {
      focus_ = Focus::Signer;
      return false;
    }
    const db::Rows staff = db_.query(u"select MC,MM,QX_QT,QY_FLAG from BM_YG where BM=?"_s, {code_});
    // The password as the login compares it; a staff member the login would turn away signs nothing.
    if (staff.empty() || !staff.flag(0, u"QY_FLAG"_s) || staff.text(0, u"MM"_s) != password) {
      // A missing staff member, a disabled one or a wrong password all get this same message and
      // the focus on the password.
      ui::warning(u"密码错,请重新填写！"_s, u"提示："_s, window);
      focus_ = Focus::Password;
      return false;
    }
    if (!RightsListHolds(staff.text(0, u"QX_QT"_s), u"SJTZ"_s)) {
      ShowMissingRight(window, u"SJTZ"_s);
      return false;
    }
    // A name already found for the code is kept; otherwise the name stored with the staff record
    // is used.
    signer = name_.isEmpty() ? staff.text(0, u"MC"_s) : name_;
    db::Database::Transaction tx(db_);
    // A ticket audited meanwhile on another till is not changed any more.
    db_.execOne(u"update XSD_ZB set QDR=? where ID=? and (SH is null or SH<>?)"_s, {signer, id_, u"T"_s},
                u"当前单据的审核状态已经发生变化，不能再执行该操作，请重新打开单据或进入再试！"_s);
    writeChangedLines();
    tx.commit();
  } catch (const db::DbError& e) {
    // After a database error the row sets keep their pending changes, so the manager can correct
    // the input and confirm again.
    MsgBoxReason(window, u"保存失败！"_s, DocFailureReason(e, u"保存"_s, db_));
    return false;
  }
  // Only after the commit succeeded are the lines' changes marked as saved in the row set.
  lines_.commitUpdates();
  {
    const bool hooks = header_.hooksEnabled();
    // Hooks are off while QDR is set so that the change triggers no header hook; their previous
    // state is then restored.
    header_.setHooksEnabled(false);
    header_.setValue(0, u"QDR"_s, signer);
    header_.setHooksEnabled(hooks);
    header_.commitUpdates();
  }
  return true;
}

}  // namespace till::frontdesk
