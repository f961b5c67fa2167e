/*
 * Implements the stored-value top-up on the shared member-document base. It opens the active
 * top-up types and the methods of kinds 0 and 1, fills the header from a chosen type, a typed
 * amount and a method, and keeps one settlement line in CZD_JS whose JSJE follows the header's JE.
 * CheckZB sets HJ = JE + ZS and checks the required fields. The protected overrides give the base
 * document its lines, its permission checks and the extra approve and unapprove SQL. moveMember
 * adds or takes back HJ on the member's BM_WLDW row within the approval's database work, and
 * afterApproved then sends the WeChat or SMS notice.
 */
#include "members/documents/TopUp.h"

#include "core/AppState.h"
#include "core/db/Dialect.h"
#include "core/lists/Lists.h"
#include "core/rules/Balances.h"
#include "core/rules/DocNumbers.h"
#include "core/rules/Numbers.h"
#include "core/ui/Messages.h"
#include "core/ui/MsgBox.h"
#include "members/notices/Notices.h"

namespace till::members {

namespace {

// The method columns a settlement line copies.
const char* const kLineColumns[] = {"BM", "MC", "KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC", "LX"};

}  // namespace

TopUpDocument::TopUpDocument() : MemberDocument(QStringLiteral("CZD"), QStringLiteral("充值单")) {
  // The table name lets the line set write its pending changes to CZD_JS in writeLines.
  lines_.setTable(QStringLiteral("CZD_JS"));
}

void TopUpDocument::openOwnLists() {
  // Only rows whose QY_FLAG equals the bound 'T', in code order.
  methods_.open(db(), QStringLiteral("select * from BM_JSFS where QY_FLAG=? and LX in (0,1) order by BM"), {QStringLiteral("T")});
  types_.open(db(), QStringLiteral("select * from BM_CZLX where QY_FLAG=? order by BM"), {QStringLiteral("T")});
  // The default type of a new document is the lowest active code, or empty when there is none;
  // setType then finds no row and leaves the type fields unset.
  firstType_ = types_.rowCount() > 0 ? types_.text(0, QStringLiteral("BM")) : QString();
}

void TopUpDocument::openLines(bool stored) {
  // A stored document reloads its lines by number in XH order; a new one starts with an empty set.
  if (stored)
    lines_.open(db(), QStringLiteral("select * from CZD_JS where ID=? order by XH"), {number()});
  else
    lines_.openEmpty(db());
}

void TopUpDocument::closeLines() { lines_.close(); }

QVariantList TopUpDocument::documentValues() const { return RowSetValues({&header_, &lines_}); }

void TopUpDocument::newHeader() {
  setField(QStringLiteral("SH"), QStringLiteral("F"));
  setField(QStringLiteral("ZY"), QString());
  setField(QStringLiteral("BZ"), QString());
  // Each default fills its names and dependants as a choice by hand does.
  setType(firstType_);
  setDept(app().login.DeptCode);
  setHandler(app().login.StaffCode);
  // setMethod builds the settlement line here, and its JSJE takes the JE the type has just set.
  setMethod(app().settings.JSFS);
}

// A type with bonus ZS 20 locks the amount; ZS 0 or empty leaves it editable, and a closed
// document is never locked.
bool TopUpDocument::amountLocked() const { return isOpen() && value(QStringLiteral("ZS")) > 0; }

void TopUpDocument::setType(const QString& code) {
  if (!editable()) return;
  // A closed type list or an unknown code leaves every field as it was, unlike setMethod, which
  // empties its fields.
  const int row = types_.active() ? types_.find(QStringLiteral("BM"), code) : -1;
  if (row < 0) return;
  setField(QStringLiteral("LXBM"), code);
  setField(QStringLiteral("LXMC"), types_.value(row, QStringLiteral("MC")));
  // The type's amount and bonus replace whatever was typed before, and then the line's JSJE
  // follows.
  setField(QStringLiteral("JE"), types_.number(row, QStringLiteral("CZJE")));
  setField(QStringLiteral("ZS"), types_.number(row, QStringLiteral("ZSJE")));
  lineFollowsAmount();
}

bool TopUpDocument::setAmountText(const QString& text) {
  // This is cleared first so that only a refusal below names a box for focus.
  focus_ = DocBox::None;
  if (!editable() || amountLocked()) return false;
  DecimalField field;
  field.displayLabel = QStringLiteral("充值金额");
  field.size = 2;
  double v = 0;
  // ParseNumber returns true when it refuses the text, and refuse supplies the false returned,
  // naming the amount box.
  if (ParseNumber(field, text, field.displayLabel, v)) return refuse(DocBox::Amount);
  // An empty box stores null rather than 0.
  setField(QStringLiteral("JE"), text.isEmpty() ? QVariant() : QVariant(v));
  lineFollowsAmount();
  return true;
}

void TopUpDocument::setMethod(const QString& code) {
  if (!editable()) return;
  const int row = methods_.active() && !code.isEmpty() ? methods_.find(QStringLiteral("BM"), code) : -1;
  if (row < 0) {
    // Only cash and kind 1 pay a top-up.
    setField(QStringLiteral("JSFSBM"), QVariant());
    setField(QStringLiteral("JSFSMC"), QVariant());
    return;
  }
  setField(QStringLiteral("JSFSBM"), code);
  setField(QStringLiteral("JSFSMC"), methods_.value(row, QStringLiteral("MC")));
  // The document has a single settlement line, row 0. It is appended once and then rewritten on
  // each method change.
  if (lines_.rowCount() == 0) lines_.appendRow();
  // The line carries the header's ID so it belongs to this number; renumberLines rewrites it when
  // the number changes.
  lines_.setValue(0, QStringLiteral("ID"), text(QStringLiteral("ID")));
  lines_.setValue(0, QStringLiteral("XH"), 1);
  for (const char* c : kLineColumns) {
    const QString column = QLatin1String(c);
    // Columns that BM_JSFS lacks are set to null rather than keeping a previous method's values.
    lines_.setValue(0, column, methods_.hasField(column) ? methods_.value(row, column) : QVariant());
  }
  lines_.setValue(0, QStringLiteral("JSJE"), value(QStringLiteral("JE")));
}

void TopUpDocument::lineFollowsAmount() {
  // With no line yet (no method chosen) there is nothing to follow; setMethod sets JSJE itself
  // when it builds the line.
  if (lines_.active() && lines_.rowCount() > 0) lines_.setValue(0, QStringLiteral("JSJE"), value(QStringLiteral("JE")));
}

bool TopUpDocument::CheckZB() {
  if (!isOpen()) return false;
  stampDate();
  // Example: JE 100 and ZS 20 give HJ 120, the total that moveMember later puts on the card.
  setField(QStringLiteral("HJ"), RoundMoney({}, value(QStringLiteral("JE")) + value(QStringLiteral("ZS"))));
  // The one settlement line of the method carries the amount paid.
  if (lines_.rowCount() == 0 && !text(QStringLiteral("JSFSBM")).isEmpty()) setMethod(text(QStringLiteral("JSFSBM")));
  // Whether the line was just rebuilt or already there, its JSJE is set to JE again before saving.
  lineFollowsAmount();
  // The checks run in this order and stop at the first failure, naming its box: member, non-zero
  // amount, method, department, handler.
  if (!requireField(QStringLiteral("DWBM"), QStringLiteral("会员"), DocBox::Member)) return false;
  if (CheckNonZero(window(), QStringLiteral("充值金额"), value(QStringLiteral("JE")))) return refuse(DocBox::Amount);
  return requireField(QStringLiteral("JSFSBM"), QStringLiteral("结算方式"), DocBox::Method) &&
         requireField(QStringLiteral("BMBM"), QStringLiteral("部门"), DocBox::Dept) &&
         requireField(QStringLiteral("JBRBM"), QStringLiteral("经办人"), DocBox::Handler);
}

bool TopUpDocument::stateChanged() {
  // True when DocStateChanged, given the ID, SH and PZH held here, reports a change; save, delete
  // and unapprove are then refused.
  return DocStateChanged(kind(), text(QStringLiteral("ID")), text(QStringLiteral("SH")), text(QStringLiteral("PZH")), window());
}

bool TopUpDocument::saveAllowed() { return !stateChanged(); }
bool TopUpDocument::deleteAllowed() { return !stateChanged(); }

bool TopUpDocument::unapproveAllowed() {
  // A booked document (PZH set) is refused with its own message before the handover lookup runs.
  if (!text(QStringLiteral("PZH")).isEmpty()) {
    ui::warning(QStringLiteral("该单已记帐，取消审核前，请先反记帐(编制)！"), QStringLiteral("提示："), window());
    return false;
  }
  // A top-up a handover counted stays as counted: the handover holds its money.
  const db::Rows handedOver =
      db().query(QStringLiteral("select ID_JBD from CZD_ZB where ID=?"), {text(QStringLiteral("ID"))});
  // When there is no CZD_ZB row, or its ID_JBD is empty, the unapproval goes on to the state
  // check.
  if (!handedOver.empty() && !handedOver.text(0, QStringLiteral("ID_JBD")).isEmpty()) {
    ui::warning(QStringLiteral("该单已交班，不能取消审核！"), QStringLiteral("提示："), window());
    return false;
  }
  return !stateChanged();
}

void TopUpDocument::renumberLines(const QString& number) {
  // Every line takes the new number, so the lines and the header keep the same ID.
  for (int r = 0; r < lines_.rowCount(); ++r) lines_.setValue(r, QStringLiteral("ID"), number);
}

void TopUpDocument::writeLines(db::Database& db) { lines_.applyUpdates(db); }

void TopUpDocument::linesWritten() { lines_.commitUpdates(); }

void TopUpDocument::deleteLines(db::Database& db) {
  // Deletes by the header ID on the transaction's connection, whatever lines are loaded.
  db.exec(QStringLiteral("delete from CZD_JS where ID=?"), {text(QStringLiteral("ID"))});
}

QString TopUpDocument::auditAssignments(QVariantList& args) const {
  // The staff name binds the ?, appended to args in the same order as the assignment text.
  args << app().login.StaffName;
  return QStringLiteral(",SHR=?");
}

QString TopUpDocument::unapproveCondition(QVariantList& args) const {
  // Booked by the back office or counted by a handover meanwhile: it stays approved.
  args << QString() << QString();
  // The two empty strings bind the two ?s, so PZH and ID_JBD must each be null or empty when the
  // update runs; otherwise it matches no row.
  return QStringLiteral(" and (PZH is null or PZH=?) and (ID_JBD is null or ID_JBD=?)");
}

void TopUpDocument::moveMember(db::Database& db, bool approve, const db::Rows& stored) {
  // The code and total come from the stored row, not from the edited header.
  const QString code = stored.text(0, QStringLiteral("DWBM"));
  const double total = RoundMoney({}, stored.number(0, QStringLiteral("HJ")));
  // Example: HJ 120 gives d = 120 on approval and -120 on unapproval. The update below adds d to
  // CARD_CZ, CARD_YE and YUSYE, each from its stored value with null taken as 0 and rounded to 2
  // places, and recomputes WLYE with the same d added to YUSYE. On approval its extra DWLX=3
  // condition keeps it off a member of another kind; only approval tests the kind.
  const double d = approve ? total : -total;
  // The member's row stays locked from these tests to the end of the transaction.
  const db::Rows member =
      db.query(QStringLiteral("select BM,MC,CARD_YE,DWLX from BM_WLDW where BM=?") + db.dialect().forUpdate(), {code});
  // A partner made another kind of partner since he was taken is told so, not as missing.
  if (approve && !member.empty() && member.integer(0, QStringLiteral("DWLX")) != 3)
    throw MemberAccountError(member.text(0, QStringLiteral("MC")) + u'(' + code + QStringLiteral(")已不是会员，不能充值！"));
  // Only taking a top-up back can empty the card, so only then is the balance tested.
  if (d < 0) {
    // What is taken off the card must still be on it: a top-up whose value was spent is not
    // undone.
    const double balance = member.empty() ? 0 : member.number(0, QStringLiteral("CARD_YE"));
    // Example: CARD_YE 80 with d -120 gives -40, so it throws; CARD_YE 150 leaves 30 and goes on.
    // A member row that was not found skips this test.
    if (!member.empty() && RoundMoney({}, balance + d) < 0)
      throw MemberAccountError(member.text(0, QStringLiteral("MC")) + u'(' + code + QStringLiteral(")的储值卡余额(") +
                               QString::number(balance, 'f', 2) + QStringLiteral(")不足本单合计(") +
                               QString::number(-d, 'f', 2) + QStringLiteral(")！"));
  }
  // Relative to what is stored now, so top-ups and card payments of other tills are kept.
  db.execOne(QStringLiteral("update BM_WLDW set CARD_CZ=round(coalesce(CARD_CZ,0)+CAST(? AS NUMERIC(12,2)),2),"
                            "CARD_YE=round(coalesce(CARD_YE,0)+CAST(? AS NUMERIC(12,2)),2),"
                            "YUSYE=round(coalesce(YUSYE,0)+CAST(? AS NUMERIC(12,2)),2),"
                            "WLYE=round(coalesce(YINSYE,0)-(coalesce(YUSYE,0)+CAST(? AS NUMERIC(12,2)))-coalesce(YINFYE,0)+"
                            "coalesce(YUFYE,0),2) where BM=?") +
                 (approve ? QStringLiteral(" and DWLX=3") : QString()),
             {d, d, d, d, code}, QStringLiteral("会员[") + code + QStringLiteral("]不存在！"));
}

void TopUpDocument::afterApproved() {
  // With no member row loaded, no notice is sent.
  if (memberRow().empty()) return;
  // The approval is committed: a notice that fails ends there.
  const NoticeMember member = NoticeMember::fromRow(memberRow());
  const double total = value(QStringLiteral("HJ"));
  // msgCz picks the WeChat message and otherwise the SMS is sent. Either returns a result that is
  // not used here.
  if (app().settings.msgCz)
    SendTopUpWxMessage(NoticeTopUp::fromRow(headerRows()), member, total);
  else
    SendTopUpSms(member, total);
}

}  // namespace till::members
