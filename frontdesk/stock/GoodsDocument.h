#pragma once
// The life the two small goods documents of the till share, without widgets: the split-off
// document (CLD) and the replenishment order (BHD). A document is opened by its number (the
// rights to see it, to start it, to see other operators' documents), holds a header row and its
// goods lines, is saved in one transaction that claims a new number, audited and un-audited in
// another (the split-off moves its stock there), deleted while not audited, printed with its
// kind's print format and exported to Excel.
//
// Several tills share the database: the audit and its cancellation change the state with a
// conditional update that must touch the one row in the state the window read; a save or delete
// of a document whose state another till changed meanwhile is refused inside its transaction.

#include "core/db/Database.h"
#include "core/db/RowSet.h"
#include "core/print/PrintFormats.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

namespace till::frontdesk {

// The box or cell a refused value or check sends the focus back to.
enum class DocFocus {
  None, Number, Date, Dept, Handler, Goods, Colour, Serial, Quantity, Remark,
  Lines,          // the grid, on the row focusRow()
  LineGoods,      // the goods cell of focusRow()
  LineColour,
  LineQuantity,
};

// The pickers a document opens; each defaults to the program's dialog and tests replace them.
struct DocumentPickers {
  // The goods list of two or more matches: true when cancelled, else the row set stands on the
  // goods chosen (ShowGoodsList).
  std::function<bool(db::RowSet& goods)> goodsList;
  // A code table's chooser (ChooseCode).
  std::function<bool(QString& code, QString& name, const QString& title, const QString& table, const QString& filter)>
      chooseCode;
  // The colour chooser of a goods item in a department (ChooseColor).
  std::function<bool(QString& code, QString& name, const QString& goods, const QString& dept, const QString& filter)>
      chooseColour;
  // The goods chooser (ChooseGoods) and the stock goods chooser (ChooseStockGoods), on the
  // caller's argument list.
  std::function<bool(QStringList& list)> chooseGoods;
  std::function<bool(QStringList& list)> chooseStockGoods;
  static DocumentPickers dialogs();
};

// A typed colour: one colour of BM_YS whose code is the text or whose name or initials hold it,
// else `choose` with the text as filter. False when nothing was taken.
bool FindColour(db::Database& db, const QString& text, QString& code, QString& name,
                const std::function<bool(QString& code, QString& name)>& choose);

class GoodsDocument {
 public:
  GoodsDocument(const QString& kind, const QString& title);
  virtual ~GoodsDocument();
  GoodsDocument(const GoodsDocument&) = delete;
  GoodsDocument& operator=(const GoodsDocument&) = delete;

  void setWindow(QWidget* w) { window_ = w; }
  QWidget* window() const { return window_; }
  const QString& kind() const { return kind_; }
  const QString& title() const { return title_; }
  QString headerTable() const { return kind_ + QStringLiteral("_ZB"); }
  QString linesTable() const { return kind_ + QStringLiteral("_MX"); }

  db::RowSet& header() { return header_; }
  db::RowSet& lines() { return lines_; }
  const db::RowSet& lines() const { return lines_; }

  // ---- state
  bool isOpen() const { return header_.active() && header_.rowCount() > 0; }
  bool isNew() const { return isOpen() && new_; }
  bool audited() const { return isOpen() && header_.text(0, QStringLiteral("SH")) == u"T"; }
  bool editable() const { return isOpen() && !audited(); }
  // Unsaved changes of the header or the lines of an open, unaudited document: what the operator
  // changed since it was opened (a new document as the program filled it in is none).
  bool hasPendingChanges() const;
  // What the document holds now counts as opened: the caller's own filling in (the ticket's goods
  // taken as the item) is no change of the operator's.
  void markUnchanged();
  // The number box: what the operator typed, or the number of the open document.
  const QString& number() const { return number_; }
  QDate date() const { return date_; }
  void setDate(const QDate& d);
  QString text(const QString& field) const;
  double value(const QString& field) const;
  void setRemark(const QString& text);

  // ---- opening
  // The lines' fields before any document is open (a grid sets its columns up on them).
  void prepareLines();
  // Closes the document shown; the number box keeps its text.
  void closeDocument();
  // Opens the number (the kind's rules); false when nothing opened. A refusal may empty the box.
  bool openNumber(const QString& number);
  // "新增[&A]": a new document under a drawn number (claimed by the first save).
  bool newDocument();
  // Actions 701 / 702.
  bool openNeighbour(bool prior);

  // ---- writes
  // Checks and writes header and lines in one transaction ("保存成功！" unless quiet).
  bool Save(bool quiet);
  // "审核通过(&T)" (true) and "取消审核(&Q)" (false).
  bool Audit(bool approve);
  bool remove();
  // The kind's print format (opening, action 421).
  void GetPrintFormat();
  const DocumentPrintFormat& printFormat() const { return format_; }
  bool print(QPrinter* printer = nullptr);
  // "导出[&O]": right "Export", a silent save, then the lines to a workbook.
  bool exportLines();

  DocFocus focus() const { return focus_; }
  int focusRow() const { return focusRow_; }

  DocumentPickers& pickers() { return pickers_; }

 protected:
  db::Database& db();
  void setField(const QString& field, const QVariant& v);
  // False after the required-field message when the header field is empty.
  bool requireField(const QString& field, const QString& label, DocFocus box);
  bool refuse(DocFocus box, int row = -1);
  // The "当前行的[item]还没有填写呢！" refusal of a line.
  bool refuseLine(int row, const QString& item, DocFocus cell);
  // The goods searched by a typed text (barcode, code or initials containing it) or an exact
  // code, on the goods table's alias ("S." or empty); the values go to `args`.
  QString goodsCondition(const QString& alias, const QString& text, bool exact, QVariantList& args);
  // The stored state as the window read it.
  QString stateAsRead() const;
  // The header as one row of values (printing).
  db::Rows headerRows() const;

  // ---- what the kinds add
  // Defaults of a new header (ID, ZDR, empty ZY and BZ and SH "F" are set).
  virtual void newHeader() = 0;
  // An existing document was opened (header and lines read).
  virtual void opened() {}
  virtual bool checkHeader() = 0;
  virtual bool checkLines() = 0;
  // The text after the kind's name in the summary ZY.
  virtual QString summaryExtra() const = 0;
  // The split-off document refuses an action on a document whose state changed since it was read
  // before it starts (with the status check's message).
  virtual bool checksStateFirst() const { return false; }
  // The right "OK" is asked before the audit's silent save (else after it).
  virtual bool auditRightFirst() const { return true; }
  // Moves stock inside the audit's transaction (from the stored document).
  virtual void moveStock(db::Database&, bool /*approve*/, const QString& /*action*/) {}
  // After a committed audit or cancellation (the document shown again).
  virtual void afterAudit(bool /*approve*/) {}
  virtual double printAmount() const = 0;

  db::RowSet header_;
  db::RowSet lines_;
  DocumentPickers pickers_ = DocumentPickers::dialogs();
  DocFocus focus_ = DocFocus::None;
  int focusRow_ = -1;

 private:
  bool stateChangedFirst();
  void checkStoredState();
  void writeLines(const QString& id);
  void openLines(const QString& id);
  // Opens the number; a new document's number (not `readStored`) reads nothing stored under it.
  bool openDocument(const QString& number, bool readStored);

  QString kind_;
  QString title_;
  QWidget* window_ = nullptr;
  QString number_;
  QDate date_;
  bool new_ = false;
  bool numberClaimed_ = false;  // a new document's number is stored as used: it keeps it
  QVariantList openedValues_;  // header and lines as opened (markUnchanged)
  DocumentPrintFormat format_;
};

}  // namespace till::frontdesk
