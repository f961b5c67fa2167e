#pragma once
// The split-off document window TFormKC_CLD_POS: the tool bar, the number and date, the stock
// department, the item (goods with its chooser, colour, serial, quantity, unit cost and cost),
// the component lines in a grid with their footers, the remark, maker and auditor, and the audit
// buttons. It shows SplitOffDocument; a successful audit or cancellation closes it and leaves the
// item's code, the first component's code and its serial for the caller.

#include "frontdesk/stock/GoodsDocumentForm.h"
#include "frontdesk/stock/SplitOff.h"

class QLineEdit;
class QPushButton;

namespace till {
namespace frontdesk {

class TFormKC_CLD_POS : public TGoodsDocumentForm {
  Q_OBJECT
 public:
  ~TFormKC_CLD_POS() override;
  // The split-off of the ticket's current line: the ticket's department gives the stock
  // department, the current line's goods the item. Database errors are thrown.
  static TFormKC_CLD_POS* CreateForTicketLine(QWidget* owner, const db::RowSet& ticketHeader,
                                              const db::RowSet& ticketLines);

  SplitOffDocument& document() { return doc_; }
  const SplitOffResult& result() const { return doc_.result(); }

  QPushButton *btDefine = nullptr, *btChooseSP = nullptr, *btChooseYS = nullptr, *btChooseCH = nullptr;
  QLineEdit *Edit_BMMC = nullptr, *Edit_SPBM = nullptr, *Edit_SPMC = nullptr, *Edit_YSBM = nullptr,
            *Edit_YSMC = nullptr, *Edit_CHKH = nullptr, *Edit_SL = nullptr, *Edit_DJ = nullptr, *Edit_JE = nullptr;

 protected:
  void showOwn() override;
  void enableOwn(bool editable) override;
  void commitBoxes() override;
  void applyFocus() override;
  void runOwnHotKey(int xh) override;

 private:
  explicit TFormKC_CLD_POS(QWidget* owner);

  SplitOffDocument doc_;
};

// Shows the split-off of the ticket's current line modally: true with what it split (the result
// is empty when nothing was audited or cancelled). A database error is shown.
bool ShowSplitOffForTicketLine(QWidget* owner, const db::RowSet& ticketHeader, const db::RowSet& ticketLines,
                               SplitOffResult& result);

}  // namespace frontdesk
}  // namespace till
