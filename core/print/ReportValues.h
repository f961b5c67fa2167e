#pragma once
// The report variables the documents hand to the report engine: `GetReportValue` answers a
// variable by name from the document's header and lines (and the account set's customer, goods,
// department and stock rows), and a document becomes report data with its header as the dataset
// "SQL_ZB" and its lines as the template's dataset.

#include "core/print/ReportEngine.h"
#include "core/print/TextReceipt.h"

#include <QString>

#include <functional>
#include <optional>

namespace till {

// The line quantity `SL` in whole packages and loose units by the goods' units per package
// (`MJSL` of BM_SP): with MJSL above 0, whole = trunc(SL / MJSL) and loose = SL - MJSL * whole;
// otherwise 0 packages and SL loose units.
struct PackQty {
  double whole = 0;
  double loose = 0;
};
PackQty SplitPackQty(const ReceiptRecord& line);

// The value of a report variable, nullopt when the name means nothing here ("empty"). The name
// is compared in upper case. "table.[field]" reads the field of the header (SQL_ZB), of the
// customer (BM_WLDW by DWBM), of the departments (BM_BM by BMBM, BM_DCBM by DCBMBM, BM_DRBM by
// DRBMBM), of the current line's goods (BM_SP) or of GG_XTBL; SQL_MX.[TZMC] is the line's
// JJMC. Fields must be plain column names; password columns are never printed. Lookups that
// find nothing give "". The other names: TITLE, DXJE, DX, JQH, NOW, CZYBM, RECORDCOUNT, PJLX,
// ZQHJ, YJHJ, LSJHJ, ZK_ADD_TJ, HY_ZKL, HY_ZKE, QZ_ALL, QZ_PRIOR, CZ_ALL, CZ_PRIOR, HYKH, DWLB,
// HYJB, KCSL, BZSL_JS, BZSL_SS, BZSL_DW, BZSLHJ.
std::optional<QString> GetReportValue(const ReceiptRecord& header, const ReceiptLines& lines, const QString& name,
                                      const QString& title, double amount);

// The names GetReportValue answers, with what they give (the template editor's help).
QStringList ReportVariableHelpLines();

// A document as report data. A form's own variables (a card number, a page subtotal) go through
// its hook first; every other name goes to GetReportValue.
class DocumentReportData : public report::ReportData {
 public:
  using VariableHook = std::function<std::optional<QString>(const QString& name, const DocumentReportData& data)>;

  DocumentReportData(ReceiptRecord header, ReceiptLines lines, QString title, double amount);

  void setVariableHook(VariableHook hook) { hook_ = std::move(hook); }
  const ReceiptRecord& header() const { return header_; }
  ReceiptLines& lines() { return lines_; }
  const ReceiptLines& lines() const { return lines_; }

  int lineCount() const override { return int(lines_.rows.size()); }
  void setCurrentLine(int line) override { lines_.current = line < 0 ? 0 : line; }
  std::optional<QString> lineField(const QString& name) const override;
  std::optional<QString> field(const QString& dataset, const QString& name) const override;
  std::optional<QString> variable(const QString& name) override;

 private:
  ReceiptRecord header_;
  ReceiptLines lines_;
  QString title_;
  double amount_;
  VariableHook hook_;
};

}  // namespace till
