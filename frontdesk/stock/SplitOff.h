#pragma once
// The split-off document (CLD) without widgets; TFormKC_CLD_POS shows it. The header names the
// item taken out of the stock department (goods, colour, serial, quantity, unit cost and cost),
// the lines its components as the item's split definition (SP_SPLIT) yields them, the item's cost
// divided by their shares. The audit takes the item out of stock and puts the components in, in
// one transaction with the header's state; its cancellation moves them back.

#include "frontdesk/stock/GoodsDocument.h"
#include "frontdesk/sales/SalesTicketUi.h"

#include <QString>

#include <functional>

namespace till::frontdesk {

class SplitOffDocument : public GoodsDocument {
 public:
  SplitOffDocument();

  // The stock department the ticket's department keeps its stock in, and its name.
  void setTicketDept(const QString& deptCode);
  const QString& stockDept() const { return stockDept_; }

  // ---- the item
  // A typed goods text (barcode, code or initials), or an exact code (the chooser, the ticket).
  bool itemText(const QString& text) { return findItem(text, false); }
  bool itemCode(const QString& code) { return findItem(code, true); }
  // The goods-with-stock chooser for the department, single choice.
  bool chooseItem();
  void colourText(const QString& text);
  void chooseColour();
  void serialText(const QString& text);
  void chooseSerial();
  // A typed quantity; refused (after the message) when not above 0.
  bool quantityText(const QString& text);
  // Builds the component lines from the split definition; false after "该商品无拆零信息！".
  bool LoadSplitDefinition();
  // The item's definition was saved in its editor: an item complete enough to be split (goods,
  // and the colour and serial its kind takes) gets its parts built from it again.
  void DefinitionSaved();
  // The item takes serial numbers (the serial box is open).
  bool itemTakesSerial() const;

  // The footers: the components' total quantity and the item's cost.
  double componentQuantity() const;

  // What the caller reads after the form closed (set by a successful audit or cancellation).
  const SplitOffResult& result() const { return result_; }

 protected:
  void newHeader() override;
  void opened() override;
  bool checkHeader() override;
  bool checkLines() override;
  QString summaryExtra() const override { return text(QStringLiteral("SPMC")); }
  bool checksStateFirst() const override { return true; }
  void moveStock(db::Database& db, bool approve, const QString& action) override;
  void afterAudit(bool approve) override;
  double printAmount() const override { return value(QStringLiteral("JE")); }

 private:
  bool findItem(const QString& text, bool exact);
  // The item has goods (else the required-field message) whose kind takes a colour or a serial.
  bool itemTakes(DocFocus box);
  void takeItem(const db::RowSet& goods, int row);
  double costOf(double cbjj) const;
  void setItemCost(double cost);
  void recomputeComponents();
  void balance();
  void lineColourText(int row, const QString& text);
  void lineSerialText(int row, const QString& text);
  void installLineHooks();

  QString stockDept_;
  QString stockDeptName_;
  SplitOffResult result_;
};

}  // namespace till::frontdesk
