/*
 * Builds the window shared by the goods documents: the tool buttons, number, date, remark and
 * operator boxes, and a grid bound to the document's lines. The kinds add their own boxes through
 * addField and layoutForm, and their hooks showOwn, enableOwn and runOwnHotKey. Each button runs
 * through act: commit the boxes, run the GoodsDocument call guarded, refresh every box from the
 * document, then move the focus. refreshing_ stops refresh's own writes from going back into the
 * document. numberEdited_ marks typing in the number box: the first keystroke closes the open
 * document, and leaving the box or pressing Enter opens the typed number.
 */
#include "frontdesk/stock/GoodsDocumentForm.h"

#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "frontdesk/stock/GoodsDocument.h"
#include "members/documents/MemberDocumentForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::DocumentButton;
using members::FocusBox;
using members::ShownBox;
constexpr int kTag = members::kTagDocumentControl;

}  // namespace

// Child widgets are dropped before the members and the document they refer to go away.
TGoodsDocumentForm::~TGoodsDocumentForm() { ui::DropChildWidgets(this); }

TGoodsDocumentForm::TGoodsDocumentForm(DocumentForm form, GoodsDocument& doc, int remarkLines, QWidget* owner)
    : TDocumentForm(form, owner), goods_(doc) {
  btSave = DocumentButton(this, u"保存[&S]"_s, "btSave");
  btNew = DocumentButton(this, u"新增[&A]"_s, "btNew");
  btDelete = DocumentButton(this, u"删除[&D]"_s, "btDelete");
  btExport = DocumentButton(this, u"导出[&O]"_s, "btExport");
  btPrint = DocumentButton(this, u"打印[&P]"_s, "btPrint");
  btExit = DocumentButton(this, u"退出[&E]"_s, "btExit");
  btColumns = DocumentButton(this, u"表栏[&B]"_s, "btColumns");
  btHotKey = DocumentButton(this, u"热键[&H]"_s, "btHotKey");
  btAudit = DocumentButton(this, u"审核通过(&T)"_s, "btAudit");
  btUnaudit = DocumentButton(this, u"取消审核(&Q)"_s, "btUnaudit");

  Edit_ID = new QLineEdit(this);
  Edit_ID->setObjectName(u"Edit_ID"_s);
  Edit_ID->setMaxLength(16);
  DateEdit_RQ = new QDateEdit(this);
  DateEdit_RQ->setObjectName(u"DateEdit_RQ"_s);
  DateEdit_RQ->setDisplayFormat(u"yyyy-MM-dd"_s);
  DateEdit_RQ->setCalendarPopup(true);
  ui::setTag(DateEdit_RQ, kTag);
  Memo_BZ = new QPlainTextEdit(this);
  Memo_BZ->setObjectName(u"Memo_BZ"_s);
  Memo_BZ->setTabChangesFocus(true);
  // The memo height is the line spacing times remarkLines plus 10: 3 lines at 17 pixels give 61.
  Memo_BZ->setFixedHeight(Memo_BZ->fontMetrics().lineSpacing() * remarkLines + 10);
  ui::setTag(Memo_BZ, kTag);
  Edit_ZDR = ShownBox(this, "Edit_ZDR");
  Edit_SHR = ShownBox(this, "Edit_SHR");

  // The documents are bound once the window is built: these run on clicks and edits only.
  connect(btSave, &QPushButton::clicked, this, [this] { act([this] { goods_.Save(false); }); });
  connect(btNew, &QPushButton::clicked, this, [this] {
    // The flag is cleared so refresh writes the drawn number into the box.
    numberEdited_ = false;
    act([this] { goods_.newDocument(); }, !plainTools_, !plainTools_);
  });
  connect(btDelete, &QPushButton::clicked, this, [this] { act([this] { goods_.remove(); }, true, !plainTools_); });
  connect(btExport, &QPushButton::clicked, this, [this] { act([this] { goods_.exportLines(); }, true, !plainTools_); });
  connect(btPrint, &QPushButton::clicked, this, [this] { act([this] { goods_.print(); }, true, !plainTools_); });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btColumns, &QPushButton::clicked, this, [this] { ShowColumnSetup(grid, goods_.kind(), costFields_); });
  connect(btHotKey, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(btAudit, &QPushButton::clicked, this, [this] { audit(true); });
  connect(btUnaudit, &QPushButton::clicked, this, [this] { audit(false); });
  connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
    // Only the first keystroke closes the document; later ones return here until numberLeft or a
    // button clears the flag.
    if (numberEdited_) return;
    numberEdited_ = true;
    goods_.closeDocument();
    refresh();
  });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] { numberLeft(); });
  connect(DateEdit_RQ, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // Changes made by refresh itself are ignored; only the operator's changes reach the document.
    if (!refreshing_) goods_.setDate(d);
  });
  connect(Memo_BZ, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) goods_.setRemark(Memo_BZ->toPlainText());
  });
}

bool TGoodsDocumentForm::documentOpen() const { return goods_.isOpen(); }

bool TGoodsDocumentForm::documentAudited() const { return goods_.audited(); }

void TGoodsDocumentForm::createGrid(const QList<ui::GridColumn>& columns, const QString& footerCaption,
                                    const QString& costFields) {
  // The lines need their fields before setRowSet, so the columns can bind to them.
  goods_.prepareLines();
  grid = new ui::DataGrid(this);
  grid->setObjectName(u"DBGrid1"_s);
  grid->setRowSet(&goods_.lines(), columns);
  costFields_ = costFields;
  SetupGridColumns(grid, goods_.kind(), costFields_);
  SetupGridFooter(grid, footerCaption, u"SL,JE"_s, true);
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    // The row check skips double-clicks outside the lines; the picture comes from the row's SPBM.
    if (i.row() >= 0 && i.row() < goods_.lines().rowCount()) ShowGoodsPicture(goods_.lines().text(i.row(), u"SPBM"_s));
  });
}

void TGoodsDocumentForm::addField(QGridLayout* fields, int row, int col, const QString& label, QWidget* box,
                                  QWidget* button) {
  fields->addWidget(new QLabel(label, this), row, col);
  // Without a button the box takes the column next to its label. With a button, box and button
  // share a holder, and the box takes the stretch.
  if (!button) {
    fields->addWidget(box, row, col + 1);
    return;
  }
  auto* holder = new QWidget(this);
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(box, 1);
  h->addWidget(button);
  fields->addWidget(holder, row, col + 1);
}

void TGoodsDocumentForm::layoutForm(QGridLayout* fields, const QList<QWidget*>& ownBoxes,
                                    const QList<QPushButton*>& ownTools) {
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {btSave, btNew, btDelete, btExport, btPrint, btExit, btColumns, btHotKey}) tools->addWidget(b);
  for (QPushButton* b : ownTools) tools->addWidget(b);
  tools->addStretch();
  auto* bottom = new QGridLayout;
  bottom->addWidget(new QLabel(u"备注："_s, this), 0, 0);
  bottom->addWidget(Memo_BZ, 0, 1, 1, 3);
  bottom->addWidget(new QLabel(u"制单人："_s, this), 1, 0);
  bottom->addWidget(Edit_ZDR, 1, 1);
  bottom->addWidget(new QLabel(u"审核人："_s, this), 1, 2);
  bottom->addWidget(Edit_SHR, 1, 3);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  for (QPushButton* b : {btAudit, btUnaudit}) actions->addWidget(b);
  auto* top = new QVBoxLayout(this);
  // The rows go tools, fields, grid (taking the stretch), remark and operators, then the audit
  // buttons on the right.
  for (QLayout* l : {static_cast<QLayout*>(tools), static_cast<QLayout*>(fields)}) top->addLayout(l);
  top->addWidget(grid, 1);
  for (QLayout* l : {static_cast<QLayout*>(bottom), static_cast<QLayout*>(actions)}) top->addLayout(l);
  QList<QWidget*> chain{Edit_ID, DateEdit_RQ};
  chain << ownBoxes << grid << Memo_BZ;
  // The tab order runs number, date, the kind's boxes, grid, remark.
  for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  resize(860, 560);
}

bool TGoodsDocumentForm::guarded(const std::function<void()>& work) { return RunGuarded(this, work); }

void TGoodsDocumentForm::refresh() {
  refreshing_ = true;
  // The box is left alone while the operator is typing a number.
  if (!numberEdited_ && Edit_ID->text() != goods_.number()) Edit_ID->setText(goods_.number());
  DateEdit_RQ->setDate(goods_.date());
  showOwn();
  if (Memo_BZ->toPlainText() != goods_.text(u"BZ"_s)) Memo_BZ->setPlainText(goods_.text(u"BZ"_s));
  Edit_ZDR->setText(goods_.text(u"ZDR"_s));
  Edit_SHR->setText(goods_.text(u"SHR"_s));
  const bool editable = goods_.editable();
  SetControlsEnabled(this, editable, kTagAuditLocked);
  SetBlueColumnsReadOnly(grid, !editable);
  // Audit is enabled only for an open, unaudited document, and cancellation only for an audited
  // one; the hot keys check these same states.
  btAudit->setEnabled(goods_.isOpen() && !goods_.audited());
  btUnaudit->setEnabled(goods_.audited());
  enableOwn(editable);
  refreshing_ = false;
}

void TGoodsDocumentForm::numberLeft() {
  if (!numberEdited_ || closing_) return;
  // The flag is cleared before opening, so a second editingFinished or Enter for the same typing
  // returns at once.
  numberEdited_ = false;
  guarded([&] { goods_.openNumber(Edit_ID->text().trimmed()); });
  refresh();
}

void TGoodsDocumentForm::act(const std::function<void()>& work, bool commitFirst, bool focusAfter) {
  // When commitFirst is true, the boxes are committed first so the document acts on what is typed.
  if (commitFirst) commitBoxes();
  guarded(work);
  refresh();
  if (focusAfter) applyFocus();
}

void TGoodsDocumentForm::audit(bool approve) {
  bool done = false;
  // The focus is not moved by act: a successful audit may close the window instead.
  act([&] { done = goods_.Audit(approve); }, true, false);
  if (done && closesWhenAudited_)
    accept();
  else
    applyFocus();
}

void TGoodsDocumentForm::runHotKey(int xh) {
  switch (xh) {
    case action::FocusDocNo: FocusBox(Edit_ID); break;
    case action::FocusDate: FocusBox(DateEdit_RQ); break;
    case action::SearchLines: SearchGoods(goods_.lines()); break;
    case action::PrintFormatSetup:
      // The format is read again after the setup dialog, so printing uses what was just saved.
      SetupPrintFormat(u"DJ"_s, goods_.kind(), this);
      guarded([&] { goods_.GetPrintFormat(); });
      break;
    case action::Audit:
      if (btAudit->isEnabled()) audit(true);
      break;
    case action::CancelAudit:
      if (btUnaudit->isEnabled()) audit(false);
      break;
    case action::PreviousDocument:
    case action::NextDocument:
      // The flag is cleared so refresh shows the neighbour's number in the box.
      numberEdited_ = false;
      guarded([&] { goods_.openNeighbour(xh == action::PreviousDocument); });
      refresh();
      break;
    default: runOwnHotKey(xh); break;
  }
}

bool TGoodsDocumentForm::formKeyPress(QKeyEvent* e) {
  // This never consumes the key; it only opens the typed number first.
  if (e->type() != QEvent::KeyPress || !ui::isEnterKey(e)) return false;
  if (focusWidget() == Edit_ID) numberLeft();
  return false;
}

void TGoodsDocumentForm::done(int r) {
  // No question is asked while closing, or when an audit closes the window by accept.
  if (!closing_ && !(closesWhenAudited_ && r == QDialog::Accepted) && goods_.hasPendingChanges() &&
      !ui::askYesNo(u"数据还没有保存，您确信要退出吗？"_s, u"提示"_s, false, this))
    return;
  // Set before the base done, so the number box's editingFinished during teardown opens nothing.
  closing_ = true;
  TDocumentForm::done(r);
}

}  // namespace till::frontdesk
