/*
 * Provides the sales ticket's shared dialogs and its printing. SalesTicketDialogs meets the ticket
 * logic's requests mostly by forwarding to the shared picker and input functions, with the owner
 * window as parent where the call takes one. SalesTicketPrinter keeps one print format between
 * loadPrintFormat and printTicket. That format sets the ticket saving's page size and copy count.
 * The report data is built from the ticket's header row, its lines and a variable hook that reads
 * the saving's report variables.
 */
#include "frontdesk/sales/SalesTicketDialogs.h"

#include "core/CardEntry.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/ColourPickerForm.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReportValues.h"
#include "core/rules/Numbers.h"
#include "core/ui/DataGrid.h"
#include "core/ui/InputQueryForm.h"
#include "core/ui/LockScreenForm.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/sales/SalesSave.h"
#include "frontdesk/sales/SalesTicket.h"
#include "frontdesk/sales/HeldTicketsForm.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

// ---------------------------------------------------------------- dialogs

bool SalesTicketDialogs::choosePartnerRow(db::RowSet& partners) { return !ShowPartnerList(partners); }

// Passes the fixed partner kind "KH" and returns the picker's own result.
bool SalesTicketDialogs::choosePartner(QString& code, QString& name) { return ChoosePartner(code, name, u"KH"_s); }

bool SalesTicketDialogs::overdueAllowsSale(const QString& code, const QString& name) {
  return ShowOverdueReceivables(owner_, code, name);
}

bool SalesTicketDialogs::chooseColor(const QString& goodsCode, const QString& filter, const QString& stockDept,
                                     QString& code, QString& name) {
  return ChooseColor(code, name, goodsCode, stockDept, filter);
}

bool SalesTicketDialogs::chooseCode(const QString& caption, const QString& table, const QString& filter, QString& code,
                                    QString& name) {
  return ChooseCode(code, name, caption, table, filter);
}

bool SalesTicketDialogs::inputCardNo(QString& memberCode, QString& cardNo) { return InputCardNo(memberCode, cardNo); }

bool SalesTicketDialogs::inputQueryText(const QString& caption, const QString& prompt, int mode, QString& text) {
  return InputQueryText(caption, prompt, mode, text);
}

bool SalesTicketDialogs::retrieveHeldTicket(QString& number) {
  // Always reports success, so the caller has to judge the returned number itself.
  number = ChooseHeldTicket(owner_);
  return true;
}

void SalesTicketDialogs::setupPrintFormat() { SetupPrintFormat(u"DJ"_s, printKind_, owner_); }

// Qt stacks override cursors, so every setBusy(true) needs a matching setBusy(false) or the wait
// cursor stays.
void SalesTicketDialogs::setBusy(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void SalesTicketDialogs::lockScreen() { LockScreen(owner_); }

// ---------------------------------------------------------------- printing

namespace {

// Copies every field of one row into a record keyed by field name, for use as report data.
ReceiptRecord recordOf(const db::RowSet& rs, int row) {
  ReceiptRecord r;
  for (int c = 0; c < rs.fieldCount(); ++c) r.set(rs.field(c).name, rs.value(row, c));
  return r;
}

}  // namespace

void SalesTicketPrinter::loadPrintFormat(SalesTicket& ticket) {
  // Resetting first stops a format from an earlier ticket from surviving a failed load.
  format_ = DocumentPrintFormat{};
  try {
    format_.load(ticket.kind().formKey);
  } catch (const db::DbError&) {
    // A database error while loading leaves the default format, so printing still has a page size
    // and a copy count.
    format_ = DocumentPrintFormat{};
  }
  // With no page size in the format, a page holds 7 lines. A format with 10 gives 10.
  ticket.saving().RowsPerPage = format_.rowsPerPage > 0 ? format_.rowsPerPage : 7;
  // A return always prints one copy.
  ticket.saving().Copies = format_.copies > 0 && ticket.kind().sale ? format_.copies : 1;
}

void ShowTotalsFooter(ui::DataGrid& grid, const SalesTotals& totals) {
  const SalesTotals::Footer& f = totals.footer();
  const std::pair<const char*, const QString&> footers[] = {{"SL", f.SL},     {"JE", f.JE},     {"SE", f.SE},
                                                            {"HJ", f.HJ},     {"ZKJE", f.ZKJE}, {"XSCB", f.XSCB},
                                                            {"XSML", f.XSML}};
  // Each of the seven totals goes to the grid column of the same name, and columns the grid lacks
  // are skipped.
  for (const auto& [field, text] : footers)
    if (const int c = grid.columnOf(QLatin1String(field)); c >= 0)
      grid.setColumnFooter(c, {ui::FooterKind::Text, text.trimmed(), {}});
}

std::unique_ptr<DocumentReportData> SalesTicketReportData(SalesTicket& ticket) {
  ReceiptLines lines;
  const db::RowSet& l = ticket.lines();
  for (int r = 0; r < l.rowCount(); ++r) lines.rows.push_back(recordOf(l, r));
  const SalesSave& save = ticket.saving();
  // Assumes the header row set has a row 0.
  ReceiptRecord header = recordOf(ticket.header(), 0);
  // The card entered for the ticket is the one its text receipt names too (MemberCardOf).
  if (const std::optional<QVariant> card = save.ReportVariable(u"HYKH"_s)) header.set(u"HYKH"_s, *card);
  // The amount due passed to the report comes from the header's "YJS" field.
  auto data = std::make_unique<DocumentReportData>(std::move(header), std::move(lines), ticket.kind().reportTitle,
                                                   ticket.headerNumber(u"YJS"_s));
  const bool sale = ticket.kind().sale;
  // The hook keeps a reference to the ticket's saving, so the data must be used while the ticket
  // lives. The page subtotals are copied once, when the hook is made.
  data->setVariableHook([&save, sale, pages = save.PageSubtotals()](
                            const QString& name, const DocumentReportData& d) -> std::optional<QString> {
    if (sale && name.compare(u"CurrentXJ"_s, Qt::CaseInsensitive) == 0) {
      const size_t page = size_t(std::max(0, d.lines().current) / std::max(1, save.RowsPerPage));
      // A page past the end of the subtotals shows 0.
      return generalNumberText(page < pages.size() ? pages[page] : 0);
    }
    const std::optional<QVariant> v = save.ReportVariable(name);
    if (!v) return std::nullopt;
    if (v->typeId() == QMetaType::QString) return v->toString();
    // Any value that is not a string is read as a double and passed through RoundDecimals with 4
    // before it is formatted.
    return generalNumberText(RoundDecimals(4, QString(), v->toDouble()));
  });
  return data;
}

bool SalesTicketPrinter::printTicket(SalesTicket& ticket) {
  // The return prints without the company check.
  if (!ticket.isOpen() || (ticket.kind().sale && CheckCompanyInfo())) return false;
  const std::unique_ptr<DocumentReportData> data = SalesTicketReportData(ticket);
  // A local copy takes the ticket's copy count, so format_ itself stays as loaded.
  DocumentPrintFormat format = format_;
  format.copies = ticket.saving().Copies;
  return PrintDocument(format, *data, ticket.ui().window());
}

}  // namespace till::frontdesk
