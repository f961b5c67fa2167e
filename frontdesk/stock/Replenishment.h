#pragma once
// The sales replenishment order (BHD) without widgets; TFormXS_BHD shows it. It lists goods,
// colours, quantities and retail prices one department must be resupplied with. Its audit moves
// no stock and no balance: it only marks the order as confirmed. A new order may be filled from
// the shortfall of a sales order (XDD).

#include "frontdesk/stock/GoodsDocument.h"

#include <QString>

#include <functional>

namespace till::frontdesk {

class ReplenishmentOrder : public GoodsDocument {
 public:
  ReplenishmentOrder();

  // The sales order a new document is filled from (used once).
  void setSalesOrder(const QString& id) { salesOrder_ = id; }
  // The department list (with the operator's department rights) and the handlers.
  void openLists();
  db::RowSet& depts() { return depts_; }
  db::RowSet& staff() { return staff_; }
  void setDept(const QString& code);
  void setHandler(const QString& code);

  // ---- lines
  // A new line at the end (XH = number of lines + 1); -1 while audited.
  int appendLine();
  // Action 801: deletes the current line.
  bool deleteLine();
  // Looks goods up into the current line: a barcode, code or initials, or an exact code. With
  // keepFilledLine a current line that holds goods keeps them and the goods go on a new line.
  bool FindGoods(const QString& text, bool exact, bool keepFilledLine = false);
  // The goods chooser (action 402, the goods cell's button): the codes ticked fill the current
  // line and one new line each.
  bool chooseGoods();
  // The entry box on Enter: "+n" sets the quantity, a number with a point the price, other text
  // is looked up onto a new line when the current one holds goods. False when the text was empty.
  bool entryText(const QString& text);
  // The colour chooser of the current line (action 403, the cell's button).
  void chooseColour();
  void RecalcTotals();
  // Where a goods code typed in the grid sends the cursor back to the code cell: when nothing was
  // found and after the goods list.
  void setBackToGoods(std::function<void(int row)> f) { backToGoods_ = std::move(f); }

 protected:
  void newHeader() override;
  void opened() override;
  bool checkHeader() override;
  bool checkLines() override;
  QString summaryExtra() const override;
  bool auditRightFirst() const override { return false; }
  double printAmount() const override { return value(QStringLiteral("ZJE")); }

 private:
  void fillFromSalesOrder(const QString& id);
  void takeGoods(int row, const db::RowSet& goods, int g);
  void colourText(int row, const QString& text);
  void takeColour(int row, const QString& code, const QString& name);
  void lineAmount(int row);
  void openStaffFor(const QString& dept);
  void installLineHooks();

  QString salesOrder_;
  std::function<void(int row)> backToGoods_;
  bool listShown_ = false;
  db::RowSet depts_;
  db::RowSet staff_;
};

}  // namespace till::frontdesk
