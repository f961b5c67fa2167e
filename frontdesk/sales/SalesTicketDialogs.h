#pragma once
// What the sales ticket's form hands its logic from the shared dialogs: the partner list and
// picker, the colour and code pickers, the member card entry, the one-line input, the overdue
// receivables and the held tickets (SalesTicketDialogs); and the printing of a ticket by its print
// format "XSD_POS" with the ticket's own report variables (SalesTicketPrinter). The form derives
// from SalesTicketDialogs for the rest (focus, the goods and serial pickers, the split-off, the
// payment dialog, the price sign-off).

#include "core/print/PrintFormats.h"
#include "core/print/ReportValues.h"
#include "frontdesk/sales/SalesTicketUi.h"
#include "frontdesk/sales/SalesTotals.h"

#include <memory>

namespace till::ui {
class DataGrid;
}

namespace till::frontdesk {

class SalesTicketDialogs : public SalesTicketUi {
 public:
  // `printKind`: the print-format kind of the setup (hot key 421), "XTD_POS" for the return.
  explicit SalesTicketDialogs(QWidget* owner, QString printKind = QStringLiteral("XSD_POS"))
      : owner_(owner), printKind_(std::move(printKind)) {}

  QWidget* window() override { return owner_; }
  bool choosePartnerRow(db::RowSet& partners) override;
  bool choosePartner(QString& code, QString& name) override;
  bool overdueAllowsSale(const QString& code, const QString& name) override;
  bool chooseColor(const QString& goodsCode, const QString& filter, const QString& stockDept, QString& code,
                   QString& name) override;
  bool chooseCode(const QString& caption, const QString& table, const QString& filter, QString& code,
                  QString& name) override;
  bool inputCardNo(QString& memberCode, QString& cardNo) override;
  bool inputQueryText(const QString& caption, const QString& prompt, int mode, QString& text) override;
  bool retrieveHeldTicket(QString& number) override;
  void setupPrintFormat() override;
  void lockScreen() override;
  // The wait cursor while the ticket works.
  void setBusy(bool on) override;

 private:
  QWidget* owner_;
  QString printKind_;
};

// The ticket's sums under its lines grid, as the totals computed them (empty when 0): quantity,
// amount, tax, total, discount, cost and margin.
void ShowTotalsFooter(ui::DataGrid& grid, const SalesTotals& totals);

// The ticket as report data (the kind's title, "销售出库单" for a sale, and the amount due): its own
// variables "AllRows", "CurrentXJ" (the JE of the current line's page), "HYKH" and "JSFS#xx"
// first (a return: "HYKH" alone), then the shared report values.
std::unique_ptr<DocumentReportData> SalesTicketReportData(SalesTicket& ticket);

class SalesTicketPrinter : public TicketPrinter {
 public:
  void loadPrintFormat(SalesTicket& ticket) override;
  bool printTicket(SalesTicket& ticket) override;
  void release() override { format_ = DocumentPrintFormat{}; }

  const DocumentPrintFormat& format() const { return format_; }

 private:
  DocumentPrintFormat format_;
};

}  // namespace till::frontdesk
