/*
 * Builds the window of a MemberDocument and keeps the two in step. refresh() copies the document
 * into the boxes while refreshing_ is set, and the box signals write back only when it is clear,
 * so refresh's own changes are not taken as edits. Buttons never take the focus, so each action
 * first calls commitBoxes to pass on a pending number or member edit. Database work runs through
 * guarded. After an action, refresh and applyFocus send the focus to the box the document named.
 * Each kind places its own boxes through layoutForm and adds its behaviour through refreshOwn,
 * commitOwnBoxes and runOwnHotKey.
 */
#include "members/documents/MemberDocumentForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/pickers/PickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/rules/Rights.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::members {

namespace {

QPushButton* button(QWidget* parent, const QString& text, const char* name) { return DocumentButton(parent, text, name); }

void tagged(QWidget* w) { ui::setTag(w, kTagDocumentControl); }


}  // namespace

// autoDefault is off and the button takes no focus, so in the dialog Enter is never taken by a
// button.
QPushButton* DocumentButton(QWidget* parent, const QString& text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  // Buttons are pressed by their letters or the mouse; Enter walks the boxes only.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A display-only box (ZDR, SHR): read-only and skipped by the focus chain.
QLineEdit* ShownBox(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

// A null box, which boxOf returns for boxes it does not know, is ignored.
void FocusBox(QWidget* box) {
  // A box reached by a hot key or sent back to: typing replaces its text.
  if (box) box->setFocus(Qt::ShortcutFocusReason);
}

// A locked box keeps click focus but drops Tab focus, so Enter and Tab walk past it. Unlocking
// restores the default palette by assigning an empty QPalette.
void SetBoxLocked(QLineEdit* box, bool locked) {
  box->setReadOnly(locked);
  box->setFocusPolicy(locked ? Qt::ClickFocus : Qt::StrongFocus);
  if (locked) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, QColor(0xd4, 0xd0, 0xc8));
    box->setPalette(p);
  } else {
    box->setPalette(QPalette());
  }
}

// The form owns the document. setWindow makes this form the parent of the document's messages.
TFormMemberDocument::TFormMemberDocument(DocumentForm form, std::unique_ptr<MemberDocument> doc, QWidget* owner)
    : TDocumentForm(form, owner), doc_(std::move(doc)) {
  doc_->setWindow(this);
  setWindowTitle(doc_->title());

  btSave = button(this, QStringLiteral("保存[&S]"), "btSave");
  btNew = button(this, QStringLiteral("新增[&A]"), "btNew");
  btDelete = button(this, QStringLiteral("删除[&D]"), "btDelete");
  btPrint = button(this, QStringLiteral("打印[&P]"), "btPrint");
  btExit = button(this, QStringLiteral("退出[&E]"), "btExit");
  btHotKey = button(this, QStringLiteral("热键[&H]"), "btHotKey");
  btAudit = button(this, QStringLiteral("审核通过(&T)"), "btAudit");
  btUnaudit = button(this, QStringLiteral("取消审核(&Q)"), "btUnaudit");

  Edit_ID = new QLineEdit(this);
  Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
  Edit_ID->setMaxLength(16);
  DateEdit_RQ = new QDateEdit(this);
  DateEdit_RQ->setObjectName(QStringLiteral("DateEdit_RQ"));
  DateEdit_RQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  DateEdit_RQ->setCalendarPopup(true);
  Edit_DWBM = new QLineEdit(this);
  Edit_DWBM->setObjectName(QStringLiteral("Edit_DWBM"));
  Edit_DWBM->setMaxLength(15);
  Edit_DWBM->setToolTip(QStringLiteral("Alt+W 选择往来单位"));
  btChooseMember = button(this, QStringLiteral("..."), "btChooseMember");
  btChooseMember->setShortcut(QKeySequence(Qt::ALT | Qt::Key_W));
  Label_DWMC = new QLabel(this);
  Label_DWMC->setObjectName(QStringLiteral("Label_DWMC"));
  Combo_BM = new ui::LookupCombo(this);
  Combo_BM->setObjectName(QStringLiteral("Combo_BM"));
  Combo_JBR = new ui::LookupCombo(this);
  Combo_JBR->setObjectName(QStringLiteral("Combo_JBR"));
  Memo_BZ = new QPlainTextEdit(this);
  Memo_BZ->setObjectName(QStringLiteral("Memo_BZ"));
  Memo_BZ->setToolTip(QStringLiteral("Ctrl+Enter 换行"));
  Memo_BZ->setTabChangesFocus(true);
  Memo_BZ->setFixedHeight(Memo_BZ->fontMetrics().lineSpacing() * 3 + 10);
  Edit_ZDR = ShownBox(this, "Edit_ZDR");
  Edit_SHR = ShownBox(this, "Edit_SHR");
  for (QWidget* w : {static_cast<QWidget*>(DateEdit_RQ), static_cast<QWidget*>(Edit_DWBM),
                     static_cast<QWidget*>(btChooseMember), static_cast<QWidget*>(Combo_BM),
                     static_cast<QWidget*>(Combo_JBR), static_cast<QWidget*>(Memo_BZ)})
    tagged(w);

  connect(btSave, &QPushButton::clicked, this, &TFormMemberDocument::saveClick);
  connect(btNew, &QPushButton::clicked, this, &TFormMemberDocument::newClick);
  connect(btDelete, &QPushButton::clicked, this, &TFormMemberDocument::deleteClick);
  connect(btPrint, &QPushButton::clicked, this, &TFormMemberDocument::printClick);
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHotKey, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(btAudit, &QPushButton::clicked, this, [this] { auditClick(1); });
  connect(btUnaudit, &QPushButton::clicked, this, [this] { auditClick(0); });
  connect(btChooseMember, &QPushButton::clicked, this, &TFormMemberDocument::chooseMember);
  connect(Edit_ID, &QLineEdit::textEdited, this, &TFormMemberDocument::numberEdited);
  connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormMemberDocument::numberLeft);
  connect(Edit_DWBM, &QLineEdit::editingFinished, this, &TFormMemberDocument::memberLeft);
  // refresh sets the date, which fires dateChanged; refreshing_ keeps that value from being
  // written back.
  connect(DateEdit_RQ, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (!refreshing_) doc_->setDate(d);
  });
  // refresh follows setDept, because setDept clears the handler and reopens the handler list the
  // combo shows.
  connect(Combo_BM, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { doc_->setDept(key.toString()); });
    refresh();
  });
  connect(Combo_JBR, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { doc_->setHandler(key.toString()); });
    refresh();
  });
  connect(Memo_BZ, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) doc_->setRemark(Memo_BZ->toPlainText());
  });
}

TFormMemberDocument::~TFormMemberDocument() { ui::DropChildWidgets(this); }

// The grid has four columns: label and box, then label and box. A pair with a null box leaves that
// half empty, but the row still advances. The remark spans columns 1 to 3.
void TFormMemberDocument::layoutForm(const QString& besideMemberLabel, QWidget* besideMember,
                                     const QList<FieldPair>& rows, const QList<QPushButton*>& buttons) {
  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {btSave, btNew, btDelete, btPrint, btExit, btHotKey}) tools->addWidget(b);
  tools->addStretch();

  auto* grid = new QGridLayout;
  int row = 0;
  const auto addPair = [&](const QString& l1, QWidget* b1, const QString& l2, QWidget* b2) {
    if (b1) {
      grid->addWidget(new QLabel(l1, this), row, 0);
      grid->addWidget(b1, row, 1);
    }
    if (b2) {
      grid->addWidget(new QLabel(l2, this), row, 2);
      grid->addWidget(b2, row, 3);
    }
    ++row;
  };
  addPair(QStringLiteral("单号："), Edit_ID, QStringLiteral("日期："), DateEdit_RQ);
  auto* member = new QWidget(this);
  auto* memberLay = new QHBoxLayout(member);
  memberLay->setContentsMargins(0, 0, 0, 0);
  memberLay->addWidget(Edit_DWBM, 2);
  memberLay->addWidget(btChooseMember);
  memberLay->addWidget(Label_DWMC, 3);
  addPair(QStringLiteral("会员："), member, besideMemberLabel, besideMember);
  for (const FieldPair& p : rows) addPair(p.label1, p.box1, p.label2, p.box2);
  addPair(QStringLiteral("部    门："), Combo_BM, QStringLiteral("经 办 人："), Combo_JBR);
  grid->addWidget(new QLabel(QStringLiteral("备注："), this), row, 0);
  grid->addWidget(Memo_BZ, row, 1, 1, 3);
  ++row;
  addPair(QStringLiteral("制单人："), Edit_ZDR, QStringLiteral("审核人："), Edit_SHR);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  actions->addWidget(btAudit);
  actions->addWidget(btUnaudit);
  for (QPushButton* b : buttons) actions->addWidget(b);

  auto* top = new QVBoxLayout(this);
  top->addLayout(tools);
  top->addLayout(grid);
  top->addLayout(actions);

  // Enter and Tab walk the boxes in the order they are laid out.
  QList<QWidget*> chain{Edit_ID, DateEdit_RQ, Edit_DWBM};
  if (besideMember) chain << besideMember;
  for (const FieldPair& p : rows)
    for (QWidget* w : {p.box1, p.box2})
      if (w) chain << w;
  chain << Combo_BM << Combo_JBR << Memo_BZ;
  for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The lists are opened before the combos are bound to them. A failure inside guarded still leaves
// the combos bound to the (possibly closed) row sets.
void TFormMemberDocument::start(const QString& number, const QString& memberCode) {
  guarded([&] {
    doc_->openLists();
    doc_->GetPrintFormat();
  });
  Combo_BM->setList(&doc_->depts(), QStringLiteral("BM"), {QStringLiteral("MC")});
  Combo_JBR->setList(&doc_->staff(), QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")}, QStringLiteral("MC"));
  listsOpened();
  // Without the right to type a customer the member comes from the picker or the caller.
  memberLocked_ = LacksRight(nullptr, QStringLiteral("HY_SG"));
  guarded([&] {
    // An empty number starts a new document.
    if (number.isEmpty())
      doc_->newDocument();
    else
      doc_->openNumber(number);
    // The member the caller gave is no change of the cashier's.
    if (!memberCode.isEmpty() && doc_->isOpen() && doc_->setMemberCode(memberCode)) doc_->markUnchanged();
  });
  refresh();
  Edit_ID->setFocus();
}

bool TFormMemberDocument::guarded(const std::function<void()>& work) { return RunGuarded(this, work); }

// ---------------------------------------------------------------- showing

void TFormMemberDocument::refresh() {
  // While the operator is typing a number, numberEdited_ keeps the typed text in the box instead
  // of the document's number.
  refreshing_ = true;
  MemberDocument& d = *doc_;
  const auto key = [&](const char* field) {
    const QString v = d.text(QLatin1String(field));
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  if (!numberEdited_ && Edit_ID->text() != d.number()) Edit_ID->setText(d.number());
  DateEdit_RQ->setDate(d.date());
  Edit_DWBM->setText(d.text(QStringLiteral("DWBM")));
  // Clearing the modified flag means memberLeft's takeEdit does not treat the refreshed text as
  // typed.
  Edit_DWBM->setModified(false);
  Label_DWMC->setText(d.text(QStringLiteral("DWMC")));
  Combo_BM->setKeyValue(key("BMBM"));
  Combo_JBR->setKeyValue(key("JBRBM"));
  // The remark is set only when it differs, so the cursor is not reset while typing.
  if (Memo_BZ->toPlainText() != d.text(QStringLiteral("BZ"))) Memo_BZ->setPlainText(d.text(QStringLiteral("BZ")));
  Edit_ZDR->setText(d.text(QStringLiteral("ZDR")));
  Edit_SHR->setText(d.text(QStringLiteral("SHR")));
  // Editing controls follow editable(). Approve is offered only on an open, unapproved document,
  // and unapprove only on an approved one.
  SetControlsEnabled(this, d.editable(), kTagAuditLocked);
  btAudit->setEnabled(d.editable());
  btUnaudit->setEnabled(d.audited());
  SetBoxLocked(Edit_DWBM, memberLocked_);
  refreshOwn();
  // The box that had the focus may be locked now: the number box takes it.
  const QWidget* focus = focusWidget();
  if (isVisible() && (!focus || !focus->isEnabled())) Edit_ID->setFocus();
  refreshing_ = false;
}

// Boxes other than these six give null, and FocusBox ignores null.
QWidget* TFormMemberDocument::boxOf(DocBox box) const {
  switch (box) {
    case DocBox::Number: return Edit_ID;
    case DocBox::Date: return DateEdit_RQ;
    case DocBox::Member: return Edit_DWBM;
    case DocBox::Dept: return Combo_BM;
    case DocBox::Handler: return Combo_JBR;
    case DocBox::Remark: return Memo_BZ;
    default: return nullptr;
  }
}

void TFormMemberDocument::applyFocus() { FocusBox(boxOf(doc_->focusBox())); }

// ---------------------------------------------------------------- boxes

bool TFormMemberDocument::takeEdit(QLineEdit* box) {
  // Consumes the modified flag, so an edit seen by editingFinished is not applied a second time by
  // commitBoxes.
  if (!box->isModified()) return false;
  box->setModified(false);
  return true;
}

void TFormMemberDocument::numberEdited() {
  // A changed number closes the document shown; leaving the box opens the number typed.
  if (numberEdited_) return;
  numberEdited_ = true;
  doc_->closeDocument();
  refresh();
}

void TFormMemberDocument::numberLeft() {
  // While the form is closing, leaving the box opens nothing.
  if (!numberEdited_ || closing_) return;
  numberEdited_ = false;
  guarded([&] { doc_->openNumber(Edit_ID->text()); });
  refresh();
}

void TFormMemberDocument::memberLeft() {
  // The typed text is trimmed. After a refusal (not found, or a cancelled list), applyFocus
  // returns the focus to the member box.
  if (refreshing_ || closing_ || !takeEdit(Edit_DWBM)) return;
  guarded([&] { doc_->typeMember(Edit_DWBM->text().trimmed()); });
  refresh();
  applyFocus();
}

void TFormMemberDocument::commitBoxes() {
  // A button pressed by its letter or the mouse takes no focus: the boxes are not left.
  numberLeft();
  memberLeft();
  commitOwnBoxes();
}

// ChoosePartner returning false ends the choice with nothing changed. setMemberCode then refuses a
// chosen partner that is not a member (DWLX=3).
void TFormMemberDocument::chooseMember() {
  if (!doc_->editable()) return;
  FocusBox(Edit_DWBM);
  QString code, name;
  if (!ChoosePartner(code, name, QStringLiteral("KH"))) return;
  bool taken = false;
  guarded([&] { taken = doc_->setMemberCode(code); });
  if (!taken) ui::warning(QStringLiteral("无符合条件的往来单位！"), QStringLiteral("提示："), this);
  refresh();
}

// ---------------------------------------------------------------- actions

void TFormMemberDocument::saveClick() {
  commitBoxes();
  guarded([&] { doc_->Save(false); });
  refresh();
  applyFocus();
}

// numberEdited_ is cleared so refresh shows the drawn number instead of a half-typed one.
void TFormMemberDocument::newClick() {
  numberEdited_ = false;
  guarded([&] { doc_->newDocument(); });
  refresh();
}

void TFormMemberDocument::deleteClick() {
  commitBoxes();
  guarded([&] { doc_->remove(); });
  refresh();
}

void TFormMemberDocument::printClick() {
  commitBoxes();
  guarded([&] { doc_->print(); });
  refresh();
  applyFocus();
}

void TFormMemberDocument::auditClick(int sh) {
  commitBoxes();
  guarded([&] { doc_->SH(sh); });
  refresh();
  applyFocus();
}

// Audit and cancel-audit run only while their buttons are enabled, so the hot keys follow the same
// state rules as the buttons.
void TFormMemberDocument::runHotKey(int xh) {
  switch (xh) {
    case action::FocusDocNo: FocusBox(Edit_ID); break;
    case action::FocusDate: FocusBox(DateEdit_RQ); break;
    case action::FocusDept: FocusBox(Combo_BM); break;
    case action::FocusCustomer: FocusBox(Edit_DWBM); break;
    case action::FocusHandler: FocusBox(Combo_JBR); break;
    case action::FocusRemark: FocusBox(Memo_BZ); break;
    case action::ChoosePartner: chooseMember(); break;
    case action::PrintFormatSetup:
      // The format is reloaded after its setup, so the next print uses the new one.
      SetupPrintFormat(QStringLiteral("DJ"), doc_->kind(), this);
      guarded([&] { doc_->GetPrintFormat(); });
      break;
    case action::Audit:
      if (btAudit->isEnabled()) auditClick(1);
      break;
    case action::CancelAudit:
      if (btUnaudit->isEnabled()) auditClick(0);
      break;
    // Opening a neighbour drops any half-typed number so that the neighbour's number is shown.
    case action::PreviousDocument:
    case action::NextDocument:
      numberEdited_ = false;
      guarded([&] { doc_->openNeighbour(xh == action::PreviousDocument); });
      refresh();
      break;
    default: runOwnHotKey(xh); break;
  }
}

// Returns true only when the key is consumed; false lets Enter go on to walk the boxes.
bool TFormMemberDocument::formKeyPress(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress || !ui::isEnterKey(e)) return false;
  // Enter walks on from the remark; Ctrl+Enter breaks its line.
  if ((e->modifiers() & Qt::ControlModifier) && focusWidget() == Memo_BZ) {
    if (!Memo_BZ->isReadOnly() && Memo_BZ->isEnabled()) Memo_BZ->insertPlainText(QStringLiteral("\n"));
    return true;
  }
  // Enter in the number box opens the number first: while no document is open the boxes after
  // it are disabled and the focus would have nowhere to go.
  if (focusWidget() == Edit_ID) numberLeft();
  return false;
}

// The question is asked only once, and only for pending changes. closing_ is set before the base
// done(), so boxes that lose focus while the window closes do not open a number or take a member.
void TFormMemberDocument::done(int r) {
  if (!closing_ && doc_->hasPendingChanges() &&
      !ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, this))
    return;
  closing_ = true;
  TDocumentForm::done(r);
}

}  // namespace till::members
