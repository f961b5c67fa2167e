#pragma once
// The shift handover without widgets (TFormXS_JBD decides nothing itself): what the cashier has
// audited and no handover has covered yet — sales tickets, return tickets and top-ups, matched by
// the auditor's name — counted into a new handover record with its lines per payment method;
// the successor's checks; the one transaction that stamps the counted documents with the
// handover's number, moves the opening cash and writes the record; the hand-over of the login
// state to the successor; the handover sheet's report variables; the deletion of the cashier's
// unaudited tickets.
//
// Exactly the documents that were counted are stamped: the stamp names each of them by its ID
// and must touch that one row while it is still the cashier's, audited and not handed over. A
// document that another till audited under the same name after the counting waits for the next
// handover; one that was handed over or un-audited meanwhile makes the confirmation fail, and the
// totals are counted again.

#include "core/DataModule.h"
#include "core/db/RowSet.h"
#include "core/print/TextReceipt.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace till {

// The three kinds a handover covers, in the order of its opened-documents rows (1 sales,
// 2 returns, 3 top-ups: the suffix of the header's columns).
struct HandoverKind {
  const char* title;       // "销售出库单"
  const char* header;      // "XSD_ZB"
  const char* settlement;  // "XSD_JS"
};
const std::array<HandoverKind, 3>& HandoverKinds();

// What the cashier's uncovered documents add up to. With `only`, documents outside those IDs
// (audited after the counting) are left out; with `lock` the counted headers are read for update.
struct HandoverTotals {
  std::array<QStringList, 3> ids;                 // in ID order
  std::array<std::array<double, 5>, 2> sums{};    // YJS, EJS, WJS, TJE, ZZK of sales and returns
  std::array<double, 3> cash{};                   // XJ1, XJ2, XJ3
  struct Line {
    QString BM, MC;
    double SK = 0, TK = 0;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;                        // one per payment method, in order of creation
  bool operator==(const HandoverTotals&) const = default;
};
HandoverTotals CountHandover(db::Database& db, bool lock = false, const std::array<QStringList, 3>* only = nullptr);
// The sum-field names of the opened rows and of the header (with the kind's suffix).
const std::array<const char*, 5>& HandoverSumFields();

// The handover number: NewDocumentNumber of kind "JBD", then, while JBD_ZB holds that ID, the
// next four-digit sequence in place of the last four characters. False (after the refusal)
// when the day's sequences are used up.
bool NewHandoverNumber(QString& number, db::Database& db = mainDb());
// The next free number from `number` on (itself when free); false past 9999.
bool FreeHandoverNumber(QString& number, db::Database& db);

class Handover {
 public:
  explicit Handover(db::Database& db = mainDb());

  // Opening (FormCreate steps 2 to 7): the successor list, the number, the new header row and
  // the counting. False (after the message) when no number is free. Throws db::DbError.
  bool open();
  // Counts the cashier's documents again into the open header, its lines and the opened rows
  // (after a confirmation that found a document changed). A typed opening cash stays while the
  // stored one is still 0.
  void recount();

  db::RowSet header;      // JBD_ZB, one new row
  db::RowSet lines;       // JBD_MX of the new number
  db::RowSet opened;      // "开单情况": three client rows, never stored
  db::RowSet successors;  // BM, MC, DLMC, BMBM of the active staff other than the cashier

  QString number() const;
  // DBEdit_CSJE may be edited: the stored opening cash is 0.
  bool openingCashEditable() const { return storedOpeningCash_ == 0; }
  double storedOpeningCash() const { return storedOpeningCash_; }
  // What was counted into the shown header and lines.
  const HandoverTotals& totals() const { return totals_; }

  // The successor's row of the list was chosen: GBR becomes his name. An empty or unknown code
  // clears the choice.
  void chooseSuccessor(const QString& code);
  // The successor a typed text names, as the staff picker takes it: a code, name or login name
  // typed whole, else the first whose code, name or login name contains the text; -1 for none.
  int successorRow(const QString& typed) const;
  const QString& successorCode() const { return successor_; }

  // The confirmation (btJBClick steps 1 to 5) with its checks, question and messages. True when
  // the handover is saved; printing and the success message are the form's.
  bool confirm(const QString& password, QWidget* window = nullptr);
  // Step 5 alone, for the successor's code: one transaction, nothing written on a failure.
  // Throws db::DbError; Conflict when a counted document or the cashier's opening cash changed
  // since the counting, or the successor's row is gone; Usage when the opening cash is below 0
  // or the cash left for the successor lies outside 0 to the cash total (the confirmation
  // refuses both before its question).
  void commit(const QString& successorCode);
  bool confirmed() const { return confirmed_; }

  // FormClose steps 1 to 3, only after a confirmation: the log row of the cashier's exit, the
  // successor's login state (his row as read at the confirmation, the password he confirmed,
  // the rights-derived flags), the log row of his entry. Nothing else of the login state and no
  // setting changes.
  void handOverLogin(const QString& place);

  // The stored handover and its lines (after the confirmation), for printing.
  ReceiptRecord storedHeader() const;
  ReceiptLines storedLines() const;
  // The handover sheet's own variables; nullopt sends the name on to the shared lookup.
  static std::optional<QString> ReportVariable(const QString& name, const ReceiptRecord& header,
                                               const ReceiptLines& lines);

 private:
  void count(bool keepTypedCash);
  // The confirming transaction is committed: the record as written is the record as stored.
  void takeCommitted();
  void setMoney(const QString& field, double value);  // empty when 0

  db::Database& db_;
  HandoverTotals totals_;
  double storedOpeningCash_ = 0;
  QString successor_;
  bool confirmed_ = false;
  db::Rows successorRow_;       // BM_YG row read at the confirmation
  QString confirmedPassword_;   // kept in memory for the screen lock, never shown or logged
};

// "删除挂单" (btSCGDClick): after the document right Delete of kind XSD and the question, every
// unaudited sales ticket made under the cashier's name is deleted with its lines and settlement
// lines in one transaction, then "删除成功！" — except a ticket holding a payment the payment
// program took (settlement kinds 5 and 6): it stays held with its payment, and the message names
// it as the sales ticket does ("单据[ID]：本单已通过[支付宝]收款27元，没有删除，…"). False when
// refused, answered No or failed (the failure is shown).
bool DeleteHeldTickets(QWidget* window = nullptr, db::Database& db = mainDb());

}  // namespace till
