#pragma once
// The manager's price sign-off without its dialog (TFormXS_QDYH, "店长签单优惠"): a saved sales
// ticket's lines whose prices, discount and amounts a store manager changes on the spot, the line
// engine keeping each line consistent, the footers, the signer found by code or login name in the
// ticket's department, and the confirmation: the signer's password as the login compares it, the
// right SJTZ in his own rights list, then one transaction that writes his name into QDR and the
// changed lines. Nothing is written before the confirmation. Prices that would bring the amount
// due below what the payment program already took for the ticket are not confirmed.

#include "core/DataModule.h"
#include "core/db/RowSet.h"

#include <QString>

#include <functional>

class QWidget;

namespace till::frontdesk {

class PriceSignOff {
 public:
  // CreateForTicket: the ticket's number.
  explicit PriceSignOff(const QString& ticketId, db::Database& db = mainDb());

  // Opens the header and lines by ID with the number entry and the line engine on the lines, and
  // computes the footers (a throw is a database error).
  void Open();

  db::RowSet& header() { return header_; }
  db::RowSet& lines() { return lines_; }
  const QString& ticketId() const { return id_; }
  QString department() const;

  // The footers: SL with the quantity decimals, JE, SE and HJ with 2 (empty when 0).
  struct Footer {
    QString SL, JE, SE, HJ;
  };
  const Footer& footer() const { return footer_; }
  void RecalcFooter();

  // ---- the signer "签单人(F1)："
  // The chooser of the staff picker: (code, name, title, department, filter) → chosen.
  using StaffChooser = std::function<bool(QString&, QString&, const QString&, const QString&, const QString&)>;
  void setStaffChooser(StaffChooser chooser) { chooser_ = std::move(chooser); }
  const QString& signerCode() const { return code_; }
  const QString& signerName() const { return name_; }
  // The code box changed: the name is cleared.
  void SetSignerCode(const QString& code);
  // The box left after a change with a text: one staff member of the department whose code is the
  // text or whose login name contains it fills code and name; otherwise the chooser with the text.
  void LeaveSigner(const QString& text);
  // The button beside the box: the chooser without a filter.
  void ChooseSigner();

  // "确认[&O]" with the typed password: true when the sign-off was written (the dialog closes).
  enum class Focus { None, Signer, Password };
  bool Confirm(const QString& password, QWidget* window);
  Focus focusRequest() const { return focus_; }

 private:
  bool chooseSigner(const QString& filter);
  bool coversOutsidePayment(QWidget* window);
  void writeChangedLines();

  db::Database& db_;
  QString id_;
  db::RowSet header_, lines_;
  Footer footer_;
  bool recalcOn_ = true;
  QString code_, name_;
  StaffChooser chooser_;
  Focus focus_ = Focus::None;
};

}  // namespace till::frontdesk
