#pragma once
// What the windows of the two small goods documents share (the split-off TFormKC_CLD_POS and the
// replenishment order TFormXS_BHD): the tool bar and the audit buttons, the number and date, the
// goods grid "DBGrid1", the remark with maker and auditor, the frame they are laid out in, and
// the plumbing between these boxes and the GoodsDocument shown. Each window adds its own boxes
// between the date and the grid, its own hot keys and where the focus goes.

#include "core/keys/DocumentKeys.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/stock/GoodsDocument.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include <functional>

class QGridLayout;

namespace till::frontdesk {

class TGoodsDocumentForm : public TDocumentForm {
  Q_OBJECT
 public:
  ~TGoodsDocumentForm() override;
  QPushButton *btSave = nullptr, *btNew = nullptr, *btDelete = nullptr, *btExport = nullptr, *btPrint = nullptr,
              *btExit = nullptr, *btColumns = nullptr, *btHotKey = nullptr, *btAudit = nullptr, *btUnaudit = nullptr;
  QLineEdit *Edit_ID = nullptr, *Edit_ZDR = nullptr, *Edit_SHR = nullptr;
  QDateEdit* DateEdit_RQ = nullptr;
  QPlainTextEdit* Memo_BZ = nullptr;
  ui::DataGrid* grid = nullptr;

  bool documentOpen() const override;
  bool documentAudited() const override;
  // The hot keys both windows serve; the others go to runOwnHotKey.
  void runHotKey(int xh) override;
  // Enter in the number box opens the number typed.
  bool formKeyPress(QKeyEvent* e) override;
  // Asks before a document with unsaved changes is left.
  void done(int r) override;

 protected:
  // `doc` is the window's own document, a member of the window: it is only bound here and first
  // used once the window is built. The remark box is `remarkLines` lines high.
  TGoodsDocumentForm(DocumentForm form, GoodsDocument& doc, int remarkLines, QWidget* owner);

  // The grid on the document's lines (their fields prepared first) in the kind's column layout,
  // without `costFields` for an operator who may not see costs, with the sums of SL and JE in its
  // footer beside the caption in `footerCaption`; a double click shows the goods' picture.
  void createGrid(const QList<ui::GridColumn>& columns, const QString& footerCaption, const QString& costFields = {});
  // A label and its box in the header fields, with a chooser button beside the box when given.
  void addField(QGridLayout* fields, int row, int col, const QString& label, QWidget* box, QWidget* button = nullptr);
  // The tool bar (the kind's buttons after "热键[&H]"), the header fields, the grid, remark, maker
  // and auditor, and the audit buttons. Tab walks the number, the date, the kind's boxes, the grid
  // and the remark.
  void layoutForm(QGridLayout* fields, const QList<QWidget*>& ownBoxes, const QList<QPushButton*>& ownTools = {});

  // Shows the document in the boxes.
  void refresh();
  // Runs a database action; an error is shown.
  bool guarded(const std::function<void()>& work);
  // The number box left after it was typed in: that number is opened.
  void numberLeft();
  // An action of a button or hot key: what was typed goes to the document first, then the work
  // runs, the document is shown and the focus goes where the document points.
  void act(const std::function<void()>& work, bool commitFirst = true, bool focusAfter = true);
  // "审核通过(&T)" (true) and "取消审核(&Q)" (false).
  void audit(bool approve);

  // What the kinds add.
  virtual void showOwn() {}
  virtual void enableOwn(bool /*editable*/) {}
  // What was typed into boxes not yet left goes to the document (the number box at least).
  virtual void commitBoxes() { numberLeft(); }
  virtual void applyFocus() = 0;
  virtual void runOwnHotKey(int /*xh*/) {}

  bool refreshing_ = false;
  bool numberEdited_ = false;
  bool closing_ = false;
  // The window closes after a successful audit or cancellation (asking nothing then).
  bool closesWhenAudited_ = false;
  // "新增[&A]", "删除[&D]", "导出[&O]" and "打印[&P]" just run and show the document: the new
  // document takes nothing typed, and the focus stays where it is.
  bool plainTools_ = false;

 private:
  GoodsDocument& goods_;
  QString costFields_;
};

}  // namespace till::frontdesk
