/*
 * A window over one ReplenishmentOrder held in doc_. Each user action goes to doc_ through
 * RunGuarded; refresh() then copies doc_ back into the controls, and applyFocus() moves focus
 * where the document asks. refreshing_ keeps the signals that refresh itself fires from writing
 * back into doc_. numberEdited_ marks a number typed but not yet opened; it is opened when the box
 * is left, when Enter is pressed there, or before any act() runs. closing_ makes done() ask about
 * unsaved changes only once and stops numberLeft from opening a number while the window closes.
 * The constructor is private; CreateForOrder loads the lists and binds the combos before the first
 * refresh.
 */
#include "frontdesk/XS_BHDForm.h"

#include "core/AppState.h"
#include "core/GridLayouts.h"
#include "core/IniFile.h"
#include "core/PickerForm.h"
#include "core/SearchSPForm.h"
#include "core/ShowPictureForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/KeyFilter.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "members/MemberDocumentForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::DocumentButton;
using members::FocusBox;
constexpr int kTag = members::kTagDocumentControl;

// Read-only and without focus, so Tab skips the maker and auditor boxes.
QLineEdit* shownBox(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

}  // namespace

TFormXS_BHD::TFormXS_BHD(QWidget* owner) : TDocumentForm(DocumentForm::Replenishment, owner) {
  setObjectName(u"FormXS_BHD"_s);
  setWindowTitle(u"销售补货单"_s);
  doc_.setWindow(this);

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
  Combo_BM = new ui::LookupCombo(this);
  Combo_BM->setObjectName(u"Combo_BM"_s);
  Combo_JBR = new ui::LookupCombo(this);
  Combo_JBR->setObjectName(u"Combo_JBR"_s);
  Edit_TM = new QLineEdit(this);
  Edit_TM->setObjectName(u"Edit_TM"_s);
  Memo_BZ = new QPlainTextEdit(this);
  Memo_BZ->setObjectName(u"Memo_BZ"_s);
  Memo_BZ->setToolTip(u"Ctrl+Enter 换行"_s);
  Memo_BZ->setTabChangesFocus(true);
  // Three text lines high plus 10 pixels of margin.
  Memo_BZ->setFixedHeight(Memo_BZ->fontMetrics().lineSpacing() * 3 + 10);
  Edit_ZDR = shownBox(this, "Edit_ZDR");
  Edit_SHR = shownBox(this, "Edit_SHR");
  for (QWidget* w : {static_cast<QWidget*>(DateEdit_RQ), static_cast<QWidget*>(Combo_BM),
                     static_cast<QWidget*>(Combo_JBR), static_cast<QWidget*>(Edit_TM), static_cast<QWidget*>(Memo_BZ)})
    ui::setTag(w, kTag);

  // Runs before setRowSet binds the grid to doc_.lines().
  doc_.prepareLines();
  grid = new ui::DataGrid(this);
  grid->setObjectName(u"DBGrid1"_s);
  ui::GridColumn goods = ui::gridColumn(u"SPBM"_s, u"商品编码"_s, 100, true);
  // The clicked row is made current first, because chooseGoods works on the document's current
  // row, not on the clicked one.
  goods.ellipsis = [this](int row) {
    doc_.lines().setCurrentRow(row);
    runHotKey(action::ChooseGoods);
  };
  ui::GridColumn colour = ui::gridColumn(u"YSBM"_s, u"颜色"_s, 50, true);
  colour.ellipsis = [this](int row) {
    doc_.lines().setCurrentRow(row);
    runHotKey(action::ChooseColor);
  };
  grid->setRowSet(&doc_.lines(),
                  {goods, ui::gridColumn(u"SPMC"_s, u"商品名称"_s, 150), ui::gridColumn(u"PZMC"_s, u"配置"_s, 80), colour,
                   ui::gridColumn(u"YSMC"_s, u"颜色名称"_s, 70), ui::gridColumn(u"JLDW"_s, u"单位"_s, 40),
                   ui::gridColumn(u"SL"_s, u"数量"_s, 70, true), ui::gridColumn(u"DJ"_s, u"单价"_s, 80, true),
                   ui::gridColumn(u"JE"_s, u"金额"_s, 90, true)});
  // "BHD" is the same key that "表栏[&B]" passes to ShowColumnSetup, so the saved column setup and
  // the editor share it.
  SetupGridColumns(grid, u"BHD"_s);
  SetupGridFooter(grid, u"SPMC"_s, u"SL,JE"_s, true);
  // The SPMC footer is replaced by the total label, but only when the column is present in the
  // grid.
  if (const int c = grid->columnOf(u"SPMC"_s); c >= 0) grid->setColumnFooter(c, {ui::FooterKind::Text, u"合  计"_s, {}});

  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {btSave, btNew, btDelete, btExport, btPrint, btExit, btColumns, btHotKey}) tools->addWidget(b);
  tools->addStretch();
  auto* g = new QGridLayout;
  const auto pair = [&](int row, int col, const QString& label, QWidget* w) {
    g->addWidget(new QLabel(label, this), row, col);
    g->addWidget(w, row, col + 1);
  };
  pair(0, 0, u"单号："_s, Edit_ID);
  pair(0, 2, u"日期："_s, DateEdit_RQ);
  pair(1, 0, u"部门："_s, Combo_BM);
  pair(1, 2, u"经办人："_s, Combo_JBR);
  pair(2, 0, u"商品条码："_s, Edit_TM);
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
  // Buttons and the read-only boxes stay out of this chain.
  QWidget::setTabOrder(Edit_ID, DateEdit_RQ);
  QWidget::setTabOrder(DateEdit_RQ, Combo_BM);
  QWidget::setTabOrder(Combo_BM, Combo_JBR);
  QWidget::setTabOrder(Combo_JBR, Edit_TM);
  QWidget::setTabOrder(Edit_TM, grid);
  QWidget::setTabOrder(grid, Memo_BZ);
  resize(860, 560);

  connect(btSave, &QPushButton::clicked, this, [this] { act([&] { doc_.Save(false); }); });
  // The flag is cleared before act, so act's numberLeft does not open the typed number over the
  // new document.
  connect(btNew, &QPushButton::clicked, this, [this] {
    numberEdited_ = false;
    act([&] { doc_.newDocument(); });
  });
  connect(btDelete, &QPushButton::clicked, this, [this] { act([&] { doc_.remove(); }); });
  connect(btExport, &QPushButton::clicked, this, [this] { act([&] { doc_.exportLines(); }); });
  connect(btPrint, &QPushButton::clicked, this, [this] { act([&] { doc_.print(); }); });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(btColumns, &QPushButton::clicked, this, [this] { ShowColumnSetup(grid, u"BHD"_s); });
  connect(btHotKey, &QPushButton::clicked, this, [this] { editHotKeys(); });
  connect(btAudit, &QPushButton::clicked, this, [this] { act([&] { doc_.Audit(true); }); });
  connect(btUnaudit, &QPushButton::clicked, this, [this] { act([&] { doc_.Audit(false); }); });
  // Only the first keystroke closes the shown document, so the window never shows a document whose
  // number differs from the box; later keystrokes return early until numberLeft or a reset clears
  // the flag, and meanwhile refresh leaves the box alone.
  connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
    if (numberEdited_) return;
    numberEdited_ = true;
    doc_.closeDocument();
    refresh();
  });
  connect(Edit_ID, &QLineEdit::editingFinished, this, [this] { numberLeft(); });
  // refresh sets the date itself, which emits dateChanged; the guard keeps that from being written
  // back into doc_.
  connect(DateEdit_RQ, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (!refreshing_) doc_.setDate(d);
  });
  // refresh runs even when setDept throws, so the combo goes back to the department doc_ really
  // holds.
  connect(Combo_BM, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { doc_.setDept(key.toString()); });
    refresh();
  });
  connect(Combo_JBR, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { doc_.setHandler(key.toString()); });
    refresh();
  });
  connect(Memo_BZ, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) doc_.setRemark(Memo_BZ->toPlainText());
  });
  doc_.setBackToGoods([this](int row) {
    // After the cell's editor has closed.
    QTimer::singleShot(0, this, [this, row] { grid->setCurrentCell(row, grid->columnOf(u"SPBM"_s)); });
  });
  // Only rows inside doc_.lines() show a picture.
  connect(grid->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.row() >= 0 && i.row() < doc_.lines().rowCount()) ShowGoodsPicture(doc_.lines().text(i.row(), u"SPBM"_s));
  });
}

TFormXS_BHD* TFormXS_BHD::CreateForOrder(QWidget* owner, const QString& number, const QString& salesOrderId) {
  // Held in a unique_ptr, so the form is deleted if any step below throws; it is released only
  // after all of them succeed.
  auto form = std::unique_ptr<TFormXS_BHD>(new TFormXS_BHD(owner));
  ReplenishmentOrder& d = form->doc_;
  d.openLists();
  d.GetPrintFormat();
  form->Combo_BM->setList(&d.depts(), u"BM"_s, {u"MC"_s});
  form->Combo_JBR->setList(&d.staff(), u"BM"_s, {u"BM"_s, u"MC"_s}, u"MC"_s);
  // Set before newDocument, so a new document can be filled from that sales order; a given number
  // wins over the sales order, and with both empty no document is opened.
  d.setSalesOrder(salesOrderId);
  if (!number.isEmpty())
    d.openNumber(number);
  else if (!salesOrderId.isEmpty())
    d.newDocument();
  form->refresh();
  form->Edit_ID->setFocus();
  return form.release();
}

// The trimmed box text, whether or not that number was ever opened.
QString TFormXS_BHD::lastNumber() const { return Edit_ID->text().trimmed(); }

bool TFormXS_BHD::guarded(const std::function<void()>& work) { return RunGuarded(this, work); }

// numberLeft first opens a pending number, the grid then takes focus so an open cell editor
// commits, and refresh and applyFocus run whatever guarded returns, so a failed action still shows
// doc_'s real state.
void TFormXS_BHD::act(const std::function<void()>& work) {
  numberLeft();
  grid->view()->setFocus();  // an open cell editor hands its text over first
  guarded(work);
  refresh();
  applyFocus();
}

void TFormXS_BHD::refresh() {
  refreshing_ = true;
  // An empty field gives a null QVariant instead of an empty string.
  const auto key = [&](const char* field) {
    const QString v = doc_.text(QLatin1String(field));
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  // While a typed number is pending the box is left untouched; otherwise it is written only when
  // it differs.
  if (!numberEdited_ && Edit_ID->text() != doc_.number()) Edit_ID->setText(doc_.number());
  DateEdit_RQ->setDate(doc_.date());
  Combo_BM->setKeyValue(key("BMBM"));
  Combo_JBR->setKeyValue(key("JBRBM"));
  // Compared first, because setPlainText moves the cursor and emits textChanged on every call.
  if (Memo_BZ->toPlainText() != doc_.text(u"BZ"_s)) Memo_BZ->setPlainText(doc_.text(u"BZ"_s));
  Edit_ZDR->setText(doc_.text(u"ZDR"_s));
  Edit_SHR->setText(doc_.text(u"SHR"_s));
  const bool editable = doc_.editable();
  SetControlsEnabled(this, editable, kTagAuditLocked);
  // The date is locked by the login's LockDocDate even in an editable document.
  DateEdit_RQ->setEnabled(editable && !app().login.LockDocDate);
  SetBlueColumnsReadOnly(grid, !editable);
  grid->setAllowAppend(editable);
  // Audit needs an open, unaudited document; cancelling it needs only an audited one.
  btAudit->setEnabled(doc_.isOpen() && !doc_.audited());
  btUnaudit->setEnabled(doc_.audited());
  refreshing_ = false;
}

void TFormXS_BHD::applyFocus() {
  const int row = doc_.focusRow();
  const auto cell = [&](const QString& field) {
    grid->setFocus();
    // With a negative focus row the grid takes focus but its current cell is left as it was.
    if (row >= 0) grid->setCurrentCell(row, grid->columnOf(field));
  };
  switch (doc_.focus()) {
    case DocFocus::Dept: FocusBox(Combo_BM); break;
    case DocFocus::Handler: FocusBox(Combo_JBR); break;
    case DocFocus::LineGoods: cell(u"SPBM"_s); break;
    case DocFocus::LineColour: cell(u"YSBM"_s); break;
    case DocFocus::LineQuantity: cell(u"SL"_s); break;
    case DocFocus::Lines: grid->setFocus(); break;
    default: break;
  }
}

void TFormXS_BHD::numberLeft() {
  // While closing, a typed number is not opened.
  if (!numberEdited_ || closing_) return;
  // Cleared before opening, so when opening fails refresh writes doc_'s number back into the box.
  numberEdited_ = false;
  guarded([&] { doc_.openNumber(Edit_ID->text().trimmed()); });
  refresh();
}

void TFormXS_BHD::entered() {
  const QString t = Edit_TM->text();
  bool used = false;
  // used stays false when entryText throws.
  guarded([&] { used = doc_.entryText(t); });
  // The box is cleared whether or not the text was used, and focus moves on only when it was not.
  Edit_TM->clear();
  refresh();
  if (!used) focusNextChild();
}

void TFormXS_BHD::runHotKey(int xh) {
  switch (xh) {
    case action::FocusDocNo: FocusBox(Edit_ID); break;
    case action::FocusDate: FocusBox(DateEdit_RQ); break;
    case action::FocusDept: FocusBox(Combo_BM); break;
    case action::FocusHandler: FocusBox(Combo_JBR); break;
    case action::FocusEntryBox: FocusBox(Edit_TM); break;
    case action::FocusRemark: FocusBox(Memo_BZ); break;
    case action::FocusLines: grid->setFocus(); break;
    case action::ChooseGoods: act([&] { doc_.chooseGoods(); }); break;
    case action::ChooseColor: act([&] { doc_.chooseColour(); }); break;
    case action::GoodsPictures:
      if (const int r = doc_.lines().currentRow(); r >= 0) ShowGoodsPicture(doc_.lines().text(r, u"SPBM"_s));
      break;
    case action::SearchLines: SearchGoods(doc_.lines()); break;
    case action::PrintFormatSetup:
      // The document reloads its print format after the setup dialog closes.
      SetupPrintFormat(u"DJ"_s, u"BHD"_s, this);
      guarded([&] { doc_.GetPrintFormat(); });
      break;
    case action::Audit:
      // Hot keys obey the same enabled state as the buttons, so they cannot audit twice or cancel
      // an unaudited order.
      if (btAudit->isEnabled()) act([&] { doc_.Audit(true); });
      break;
    case action::CancelAudit:
      if (btUnaudit->isEnabled()) act([&] { doc_.Audit(false); });
      break;
    case action::PreviousDocument:
    case action::NextDocument:
      // A typed but unopened number is dropped; this path skips act, so there is no numberLeft and
      // no applyFocus.
      numberEdited_ = false;
      guarded([&] { doc_.openNeighbour(xh == action::PreviousDocument); });
      refresh();
      break;
    case action::DeleteLine: act([&] { doc_.deleteLine(); }); break;
    default: break;
  }
}

bool TFormXS_BHD::formKeyPress(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  // Insert and Ctrl+Delete do nothing in the grid: lines come from the entry and go by 801.
  if (grid->isAncestorOf(focusWidget()) &&
      (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier))))
    return true;
  if (!ui::isEnterKey(e)) return false;
  // Ctrl+Enter is consumed even when the remark is disabled, so it never reaches the base form.
  if ((e->modifiers() & Qt::ControlModifier) && focusWidget() == Memo_BZ) {
    if (Memo_BZ->isEnabled()) Memo_BZ->insertPlainText(u"\n"_s);
    return true;
  }
  // Enter opens the typed number but is not consumed, so it goes on to the base form's handling.
  if (focusWidget() == Edit_ID) numberLeft();
  if (focusWidget() == Edit_TM) {
    entered();
    return true;
  }
  return false;
}

void TFormXS_BHD::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;  // the order closes by "退出[&E]" only
  // Every other key goes to the base form.
  TDocumentForm::keyPressEvent(e);
}

void TFormXS_BHD::done(int r) {
  // The question is asked only on the first done, and only when doc_ has pending changes;
  // answering no keeps the window open.
  if (!closing_ && doc_.hasPendingChanges() &&
      !ui::askYesNo(u"数据还没有保存，您确信要退出吗？"_s, u"提示"_s, false, this))
    return;
  // Set before the base done, so a nested done or a numberLeft caused by closing does nothing.
  closing_ = true;
  TDocumentForm::done(r);
}

QString ShowReplenishmentOrder(QWidget* owner, const QString& number) {
  std::unique_ptr<TFormXS_BHD> form;
  if (!RunGuarded(owner, [&] { form.reset(TFormXS_BHD::CreateForOrder(owner, number, QString())); }) || !form)
    return number;
  form->exec();
  return form->lastNumber();
}

void ShowReplenishmentForTicket(QWidget* owner) {
  IniFile& ini = *app().DefaultIni;
  const QString last = ShowReplenishmentOrder(owner, ini.readString(u"XSD"_s, u"ID_BHD"_s));
  // Whatever number was last in the box is saved, including an empty one.
  ini.writeString(u"XSD"_s, u"ID_BHD"_s, last);
}

}  // namespace till::frontdesk
