/*
 * Edits one split-off document in a modal dialog. The form owns a SplitOffDocument (doc_): its
 * header fills the boxes and its line row set feeds the grid. A typed box reaches the document
 * only when it is left after a change. Each action runs through guarded, and refresh then copies
 * the document back into the widgets under refreshing_, so the signals that copying fires write
 * nothing back. applyFocus then moves the caret to where the document asks. The number box works
 * on its own: typing in it closes the open document, and leaving it opens the typed number.
 */
#include "frontdesk/KC_CLD_POSForm.h"

#include "core/AppState.h"
#include "core/GridLayouts.h"
#include "core/PickerForm.h"
#include "core/SearchSPForm.h"
#include "core/ShowPictureForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/KeyFilter.h"
#include "core/ui/Messages.h"
#include "frontdesk/SPSplitForm.h"
#include "members/MemberDocumentForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::FocusBox;
using members::SetBoxLocked;
// Tag given to every editable box, the date, the memo and the three chooser buttons.
constexpr int kTag = members::kTagDocumentControl;

using members::DocumentButton;
QPushButton* button(QWidget* parent, const QString& text, const char* name) { return DocumentButton(parent, text, name); }

// A box with shownOnly set is read-only, takes no focus (so tabbing skips it) and gets no tag. Any
// other box gets kTag.
QLineEdit* box(QWidget* parent, const char* name, bool shownOnly) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  if (shownOnly) {
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
  } else {
    ui::setTag(e, kTag);
  }
  return e;
}

// A box left after a change: true once per change.
bool takeEdit(QLineEdit* b) {
  // Clearing the modified flag means a second editingFinished for the same text, such as Enter
  // followed by losing the focus, finds nothing to take.
  if (!b->isModified()) return false;
  b->setModified(false);
  return true;
}

}  // namespace

// The grid is bound to doc_.lines(), so prepareLines runs before setRowSet. Every
// widget-to-document handler checks refreshing_, and the leave handlers also check closing_.
TFormKC_CLD_POS::TFormKC_CLD_POS(QWidget* owner) : TDocumentForm(DocumentForm::SplitOff, owner) {
  setObjectName(u"FormKC_CLD_POS"_s);
  setWindowTitle(u"拆零单"_s);
  doc_.setWindow(this);

  btSave = button(this, u"保存[&S]"_s, "btSave");
  btNew = button(this, u"新增[&A]"_s, "btNew");
  btDelete = button(this, u"删除[&D]"_s, "btDelete");
  btExport = button(this, u"导出[&O]"_s, "btExport");
  btPrint = button(this, u"打印[&P]"_s, "btPrint");
  btExit = button(this, u"退出[&E]"_s, "btExit");
  btColumns = button(this, u"表栏[&B]"_s, "btColumns");
  btHotKey = button(this, u"热键[&H]"_s, "btHotKey");
  btDefine = button(this, u"定义[&C]"_s, "btDefine");
  btAudit = button(this, u"审核通过(&T)"_s, "btAudit");
  btUnaudit = button(this, u"取消审核(&Q)"_s, "btUnaudit");
  btChooseSP = button(this, u"..."_s, "btChooseSP");
  btChooseYS = button(this, u"..."_s, "btChooseYS");
  btChooseCH = button(this, u"..."_s, "btChooseCH");
  for (QPushButton* b : {btChooseSP, btChooseYS, btChooseCH}) ui::setTag(b, kTag);

  Edit_ID = box(this, "Edit_ID", false);
  // Resets the tag the editable box was given, so the number box does not carry the
  // document-control tag.
  ui::setTag(Edit_ID, 0);
  Edit_ID->setMaxLength(16);
  DateEdit_RQ = new QDateEdit(this);
  DateEdit_RQ->setObjectName(u"DateEdit_RQ"_s);
  DateEdit_RQ->setDisplayFormat(u"yyyy-MM-dd"_s);
  DateEdit_RQ->setCalendarPopup(true);
  ui::setTag(DateEdit_RQ, kTag);
  Edit_BMMC = box(this, "Edit_BMMC", true);
  Edit_SPBM = box(this, "Edit_SPBM", false);
  Edit_SPMC = box(this, "Edit_SPMC", true);
  Edit_YSBM = box(this, "Edit_YSBM", false);
  Edit_YSMC = box(this, "Edit_YSMC", true);
  Edit_CHKH = box(this, "Edit_CHKH", false);
  Edit_SL = box(this, "Edit_SL", false);
  Edit_DJ = box(this, "Edit_DJ", true);
  Edit_JE = box(this, "Edit_JE", true);
  Edit_ZDR = box(this, "Edit_ZDR", true);
  Edit_SHR = box(this, "Edit_SHR", true);
  Memo_BZ = new QPlainTextEdit(this);
  Memo_BZ->setObjectName(u"Memo_BZ"_s);
  Memo_BZ->setTabChangesFocus(true);
  // Two text lines high plus 10 pixels for the frame.
  Memo_BZ->setFixedHeight(Memo_BZ->fontMetrics().lineSpacing() * 2 + 10);
  ui::setTag(Memo_BZ, kTag);

  doc_.prepareLines();
  grid = new ui::DataGrid(this);
  grid->setObjectName(u"DBGrid1"_s);
  // Takes the column by value and returns a copy with visible cleared. It is used for the
  // unit-cost and cost columns.
  const auto hidden = [](ui::GridColumn c) {
    c.visible = false;
    return c;
  };
  grid->setRowSet(&doc_.lines(),
                  {ui::gridColumn(u"SPBM"_s, u"商品编码"_s, 90), ui::gridColumn(u"SPMC"_s, u"商品名称"_s, 150),
                   ui::gridColumn(u"PZMC"_s, u"配置"_s, 80), ui::gridColumn(u"YSBM"_s, u"颜色"_s, 50, true),
                   ui::gridColumn(u"YSMC"_s, u"颜色名称"_s, 70), ui::gridColumn(u"CHKH"_s, u"串号卡号"_s, 130, true),
                   ui::gridColumn(u"JLDW"_s, u"单位"_s, 40), ui::gridColumn(u"SL"_s, u"数量"_s, 70),
                   hidden(ui::gridColumn(u"DJ"_s, u"单位成本"_s, 80, true)),
                   hidden(ui::gridColumn(u"JE"_s, u"成本"_s, 90, true)), ui::gridColumn(u"CBBL"_s, u"分摊比例(%)"_s, 80)});
  // Called with the same key and column list as ShowColumnSetup in the btColumns handler.
  SetupGridColumns(grid, u"CLD"_s, u"[DJ][JE]"_s);
  SetupGridFooter(grid, u"SPBM"_s, u"SL,JE"_s, true);
  // Rows are not added from the grid; lines come from the document.
  grid->setAllowAppend(false);

  // Layout.
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {btSave, btNew, btDelete, btExport, btPrint, btExit, btColumns, btHotKey, btDefine})
    tools->addWidget(b);
  tools->addStretch();
  auto* g = new QGridLayout;
  // Places a label at col and the widget at col + 1. When extra is given, the widget and extra
  // share one holder, with the widget taking the stretch.
  const auto pair = [&](int row, int col, const QString& label, QWidget* w, QWidget* extra = nullptr) {
    g->addWidget(new QLabel(label, this), row, col);
    if (!extra) {
      g->addWidget(w, row, col + 1);
      return;
    }
    auto* holder = new QWidget(this);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(w, 1);
    h->addWidget(extra);
    g->addWidget(holder, row, col + 1);
  };
  pair(0, 0, u"单号："_s, Edit_ID);
  pair(0, 2, u"日期："_s, DateEdit_RQ);
  pair(0, 4, u"部门："_s, Edit_BMMC);
  pair(1, 0, u"拆零商品："_s, Edit_SPBM, btChooseSP);
  pair(1, 2, u"品名："_s, Edit_SPMC);
  pair(2, 0, u"商品颜色："_s, Edit_YSBM, btChooseYS);
  pair(2, 2, u"颜色名称："_s, Edit_YSMC);
  pair(2, 4, u"串号卡号："_s, Edit_CHKH, btChooseCH);
  pair(3, 0, u"拆零数量："_s, Edit_SL);
  pair(3, 2, u"单位成本："_s, Edit_DJ);
  pair(3, 4, u"成本金额："_s, Edit_JE);
  auto* bottom = new QGridLayout;
  bottom->addWidget(new QLabel(u"备注："_s, this), 0, 0);
  bottom->addWidget(Memo_BZ, 0, 1, 1, 3);
  bottom->addWidget(new QLabel(u"制单人："_s, this), 1, 0);
  bottom->addWidget(Edit_ZDR, 1, 1);
  bottom->addWidget(new QLabel(u"审核人："_s, this), 1, 2);
  bottom->addWidget(Edit_SHR, 1, 3);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  actions->addWidget(btAudit);
  actions->addWidget(btUnaudit);
  auto* top = new QVBoxLayout(this);
  top->addLayout(tools);
  top->addLayout(g);
  top->addWidget(grid, 1);
  top->addLayout(bottom);
  top->addLayout(actions);
  // Only focusable boxes are chained here; the read-only boxes have NoFocus and are skipped
  // anyway.
  QWidget::setTabOrder(Edit_ID, DateEdit_RQ);
  QWidget::setTabOrder(DateEdit_RQ, Edit_SPBM);
  QWidget::setTabOrder(Edit_SPBM, Edit_YSBM);
  QWidget::setTabOrder(Edit_YSBM, Edit_CHKH);
  QWidget::setTabOrder(Edit_CHKH, Edit_SL);
  QWidget::setTabOrder(Edit_SL, grid);
  QWidget::setTabOrder(grid, Memo_BZ);
  resize(860, 560);

  // The cost boxes are left out for an operator who may not see costs.
  for (QLineEdit* e : {Edit_DJ, Edit_JE}) e->setVisible(!app().login.HideCost);

  // commitBoxes runs first, so a box still being typed in reaches the document before saving.
  connect(btSave, &QPushButton::clicked, this, [this] {
    commitBoxes();
    guarded([&] { doc_.Save(false); });
    refresh();
    applyFocus();
  });
  connect(btNew, &QPushButton::clicked, this, [this] {
    // Cleared so that refresh rewrites the number box with the new document's number.
    numberEdited_ = false;
    guarded([&] { doc_.newDocument(); });
    refresh();
  });
  connect(btDelete, &QPushButton::clicked, this, [this] {
    commitBoxes();
    guarded([&] { doc_.remove(); });
    refresh();
  });
  connect(btExport, &QPushButton::clicked, this, [this] {
    commitBoxes();
    guarded([&] { doc_.exportLines(); });
    refresh();
  });
  connect(btPrint, &QPushButton::clicked, this, [this] {
    commitBoxes();
    guarded([&] { doc_.print(); });
    refresh();
  });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btColumns, &QPushButton::clicked, this, [this] { ShowColumnSetup(grid, u"CLD"_s, u"[DJ][JE]"_s); });
  connect(btHotKey, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(btDefine, &QPushButton::clicked, this, [this] {
    // Does nothing until a goods code is on the header.
    const QString goods = doc_.text(u"SPBM"_s);
    if (!goods.isEmpty()) ShowSplitDefinition(this, goods);
  });
  connect(btAudit, &QPushButton::clicked, this, [this] { audit(true); });
  connect(btUnaudit, &QPushButton::clicked, this, [this] { audit(false); });
  connect(btChooseSP, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseGoods); });
  connect(btChooseYS, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseColor); });
  connect(btChooseCH, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseSerial); });
  // Only the first keystroke acts. It closes the open document, and refresh leaves the typed text
  // alone because numberEdited_ is now set. Later keystrokes only set the text that numberLeft
  // opens.
  connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
    if (numberEdited_) return;
    numberEdited_ = true;
    doc_.closeDocument();
    refresh();
  });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] { numberLeft(); });
  // Wires a box so that, when it is left with a change, its trimmed text is passed to take.
  // Skipped while refreshing or closing, or when takeEdit finds no change.
  const auto onLeave = [this](QLineEdit* e, std::function<void(const QString&)> take) {
    connect(e, &QLineEdit::editingFinished, this, [this, e, take] {
      if (refreshing_ || closing_ || !takeEdit(e)) return;
      guarded([&] { take(e->text().trimmed()); });
      refresh();
      applyFocus();
    });
  };
  onLeave(Edit_SPBM, [this](const QString& t) { doc_.itemText(t); });
  onLeave(Edit_YSBM, [this](const QString& t) { doc_.colourText(t); });
  onLeave(Edit_CHKH, [this](const QString& t) { doc_.serialText(t); });
  onLeave(Edit_SL, [this](const QString& t) { doc_.quantityText(t); });
  connect(DateEdit_RQ, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (!refreshing_) doc_.setDate(d);
  });
  connect(Memo_BZ, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) doc_.setRemark(Memo_BZ->toPlainText());
  });
  // Any line change reshows the header's JE in the cost box without a full refresh.
  connect(&doc_.lines(), &db::RowSet::valueChanged, this, [this] {
    if (!refreshing_) Edit_JE->setText(doc_.header().displayText(0, doc_.header().fieldIndex(u"JE"_s)));
  });
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    // The bounds check keeps a click outside the rows, such as row -1, from reaching the row set.
    if (i.row() >= 0 && i.row() < doc_.lines().rowCount()) ShowGoodsPicture(doc_.lines().text(i.row(), u"SPBM"_s));
  });
}

TFormKC_CLD_POS* TFormKC_CLD_POS::CreateForTicketLine(QWidget* owner, const db::RowSet& ticketHeader,
                                                      const db::RowSet& ticketLines) {
  // The unique_ptr deletes the form if a later step throws; release hands it to the caller only on
  // success.
  auto form = std::unique_ptr<TFormKC_CLD_POS>(new TFormKC_CLD_POS(owner));
  SplitOffDocument& d = form->doc_;
  // With an empty header row set, the department is an empty string.
  d.setTicketDept(ticketHeader.rowCount() > 0 ? ticketHeader.text(0, u"BMBM"_s) : QString());
  d.GetPrintFormat();
  const int line = ticketLines.currentRow();
  // No current line (row -1) or a row out of range gives an empty code. The document is then
  // opened without goods, and focus goes to the goods box.
  const QString goods = line >= 0 && line < ticketLines.rowCount() ? ticketLines.text(line, u"SPBM"_s) : QString();
  if (d.newDocument() && !goods.isEmpty()) d.itemCode(goods);
  form->refresh();
  // With goods filled in and the document auditable, the audit button gets the focus, so Enter
  // approves. Its focus policy is raised first because it may not take focus otherwise.
  if (!goods.isEmpty() && form->btAudit->isEnabled()) {
    form->btAudit->setFocusPolicy(Qt::StrongFocus);
    form->btAudit->setFocus();
  } else {
    form->Edit_SPBM->setFocus();
  }
  return form.release();
}

bool TFormKC_CLD_POS::guarded(const std::function<void()>& work) { return RunGuarded(this, work); }

void TFormKC_CLD_POS::refresh() {
  // Every setText and setDate below fires widget signals. The flag makes their handlers skip, and
  // setModified(false) keeps takeEdit from treating refreshed text as typed.
  refreshing_ = true;
  const auto shown = [&](QLineEdit* e, const char* field) {
    const db::RowSet& h = doc_.header();
    e->setText(doc_.isOpen() ? h.displayText(0, h.fieldIndex(QLatin1String(field))) : QString());
    e->setModified(false);
  };
  // While the number is being typed, the typed text is left as it is.
  if (!numberEdited_ && Edit_ID->text() != doc_.number()) Edit_ID->setText(doc_.number());
  DateEdit_RQ->setDate(doc_.date());
  shown(Edit_BMMC, "BMMC");
  shown(Edit_SPBM, "SPBM");
  shown(Edit_SPMC, "SPMC");
  shown(Edit_YSBM, "YSBM");
  shown(Edit_YSMC, "YSMC");
  shown(Edit_CHKH, "CHKH");
  shown(Edit_SL, "SL");
  shown(Edit_DJ, "DJ");
  shown(Edit_JE, "JE");
  shown(Edit_ZDR, "ZDR");
  shown(Edit_SHR, "SHR");
  // Setting only on a difference keeps the memo's caret and undo history when nothing changed.
  if (Memo_BZ->toPlainText() != doc_.text(u"BZ"_s)) Memo_BZ->setPlainText(doc_.text(u"BZ"_s));
  const bool editable = doc_.editable();
  SetControlsEnabled(this, editable, kTagAuditLocked);
  SetBlueColumnsReadOnly(grid, !editable);
  grid->setAllowDelete(editable);
  // Audit is enabled only for an open document that is not yet audited; unaudit is enabled only
  // for an audited one.
  btAudit->setEnabled(doc_.isOpen() && !doc_.audited());
  btUnaudit->setEnabled(doc_.audited());
  SetBoxLocked(Edit_CHKH, !doc_.itemTakesSerial());
  refreshing_ = false;
}

void TFormKC_CLD_POS::applyFocus() {
  // Lines puts the grid on the serial column of focusRow, and LineColour on the colour column. A
  // negative focusRow only focuses the grid.
  switch (doc_.focus()) {
    case DocFocus::Goods: FocusBox(Edit_SPBM); break;
    case DocFocus::Colour: FocusBox(Edit_YSBM); break;
    case DocFocus::Serial: FocusBox(Edit_CHKH); break;
    case DocFocus::Quantity: FocusBox(Edit_SL); break;
    case DocFocus::Lines:
    case DocFocus::LineColour:
      grid->setFocus();
      if (doc_.focusRow() >= 0)
        grid->setCurrentCell(doc_.focusRow(), grid->columnOf(doc_.focus() == DocFocus::LineColour ? u"YSBM"_s : u"CHKH"_s));
      break;
    default: break;
  }
}

void TFormKC_CLD_POS::numberLeft() {
  // Clearing the flag before opening means a second call for the same leave, from Enter and then
  // editingFinished, opens nothing more.
  if (!numberEdited_ || closing_) return;
  numberEdited_ = false;
  guarded([&] { doc_.openNumber(Edit_ID->text().trimmed()); });
  refresh();
}

void TFormKC_CLD_POS::commitBoxes() {
  // A button pressed by its letter takes no focus: the box being typed in is not left.
  numberLeft();
  // Emitting editingFinished runs each modified box's leave handler, so typed text is applied
  // before the action. The number is handled first, since opening another document changes what
  // the boxes apply to.
  for (QLineEdit* e : {Edit_SPBM, Edit_YSBM, Edit_CHKH, Edit_SL})
    if (e->isModified()) emit e->editingFinished();
}

void TFormKC_CLD_POS::audit(bool approve) {
  commitBoxes();
  bool done = false;
  guarded([&] { done = doc_.Audit(approve); });
  refresh();
  // An approval that succeeds closes the dialog with Accepted, so done asks nothing about unsaved
  // changes.
  if (done) {
    accept();
    return;
  }
  applyFocus();
}

void TFormKC_CLD_POS::runHotKey(int xh) {
  const auto run = [&](const std::function<void()>& work) {
    commitBoxes();
    guarded(work);
    refresh();
    applyFocus();
  };
  // Focus actions only move the caret. Choose actions commit the boxes, run the chooser, then
  // refresh and refocus.
  switch (xh) {
    case action::FocusDocNo: FocusBox(Edit_ID); break;
    case action::FocusDate: FocusBox(DateEdit_RQ); break;
    case action::FocusSplitGoods: FocusBox(Edit_SPBM); break;
    case action::FocusSplitSerial: FocusBox(Edit_CHKH); break;
    case action::FocusSplitQuantity: FocusBox(Edit_SL); break;
    case action::ChooseGoods: run([&] { doc_.chooseItem(); }); break;
    case action::ChooseColor: run([&] { doc_.chooseColour(); }); break;
    case action::ChooseSerial: run([&] { doc_.chooseSerial(); }); break;
    case action::GoodsPictures:
      if (!doc_.text(u"SPBM"_s).isEmpty()) ShowGoodsPicture(doc_.text(u"SPBM"_s));
      break;
    case action::SearchLines: SearchGoods(doc_.lines()); break;
    case action::PrintFormatSetup:
      SetupPrintFormat(u"DJ"_s, u"CLD"_s, this);
      // The print format is read again after the setup dialog, so the document prints with what
      // was just set.
      guarded([&] { doc_.GetPrintFormat(); });
      break;
    case action::Audit:
      // The audit keys act only when the matching button is enabled, which is what refresh last
      // decided.
      if (btAudit->isEnabled()) audit(true);
      break;
    case action::CancelAudit:
      if (btUnaudit->isEnabled()) audit(false);
      break;
    case action::PreviousDocument:
    case action::NextDocument:
      // Cleared so that refresh writes the neighbouring document's number into the box.
      numberEdited_ = false;
      guarded([&] { doc_.openNeighbour(xh == action::PreviousDocument); });
      refresh();
      break;
    default: break;
  }
}

bool TFormKC_CLD_POS::formKeyPress(QKeyEvent* e) {
  // Only Enter in the number box is acted on, by opening the typed number. It returns false, so
  // the key still goes on to its usual handling.
  if (e->type() != QEvent::KeyPress || !ui::isEnterKey(e)) return false;
  if (focusWidget() == Edit_ID) numberLeft();
  return false;
}

void TFormKC_CLD_POS::done(int r) {
  // Asks only when the dialog is not accepted and the document has unsaved changes; answering no
  // keeps the dialog open. Once closing_ is set, a repeated done asks nothing, and the leave
  // handlers that focus loss fires during teardown do nothing.
  if (!closing_ && r != QDialog::Accepted && doc_.hasPendingChanges() &&
      !ui::askYesNo(u"数据还没有保存，您确信要退出吗？"_s, u"提示"_s, false, this))
    return;
  closing_ = true;
  TDocumentForm::done(r);
}

bool ShowSplitOffForTicketLine(QWidget* owner, const db::RowSet& ticketHeader, const db::RowSet& ticketLines,
                               SplitOffResult& result) {
  // result is cleared first, so it stays empty when the form cannot be built.
  result = {};
  std::unique_ptr<TFormKC_CLD_POS> form;
  if (!RunGuarded(owner, [&] { form.reset(TFormKC_CLD_POS::CreateForTicketLine(owner, ticketHeader, ticketLines)); }) ||
      !form)
    return false;
  form->exec();
  result = form->result();
  // True only when the finished form reports an item code.
  return !result.itemCode.isEmpty();
}

}  // namespace till::frontdesk
