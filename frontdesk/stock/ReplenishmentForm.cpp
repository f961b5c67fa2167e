/*
 * Builds the replenishment window around its own ReplenishmentOrder member. The constructor adds
 * the department and handler combos and the entry box, the grid columns and the header layout, and
 * ties the combos and the document's back-to-goods callback to the window. CreateForOrder then
 * opens the lists, binds them to the combos and opens an order by number or starts one from a
 * sales order. showOwn, enableOwn and applyFocus are the window's share of the base form's
 * refresh, while runOwnHotKey and formKeyPress route keys to the document through act and guarded.
 * ShowReplenishmentOrder runs the window modally and returns its last number.
 */
#include "frontdesk/stock/ReplenishmentForm.h"

#include "core/AppState.h"
#include "core/IniFile.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "members/documents/MemberDocumentForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::FocusBox;
// The tag the member document windows use, put on the three boxes added here.
constexpr int kOrderTag = members::kTagDocumentControl;

}  // namespace

// The widgets are dropped in the destructor body, before the doc_ member they show is destroyed.
TFormXS_BHD::~TFormXS_BHD() { ui::DropChildWidgets(this); }

// doc_ is handed to the base before it is constructed; the base only binds it. The remark box is 3
// lines high.
TFormXS_BHD::TFormXS_BHD(QWidget* owner) : TGoodsDocumentForm(DocumentForm::Replenishment, doc_, 3, owner) {
  setObjectName(u"FormXS_BHD"_s);
  setWindowTitle(u"销售补货单"_s);
  doc_.setWindow(this);

  Combo_BM = new ui::LookupCombo(this);
  Combo_BM->setObjectName(u"Combo_BM"_s);
  Combo_JBR = new ui::LookupCombo(this);
  Combo_JBR->setObjectName(u"Combo_JBR"_s);
  Edit_TM = new QLineEdit(this);
  Edit_TM->setObjectName(u"Edit_TM"_s);
  Memo_BZ->setToolTip(u"Ctrl+Enter 换行"_s);
  ui::UseInputMethod(Memo_BZ);
  for (QWidget* w : {static_cast<QWidget*>(Combo_BM), static_cast<QWidget*>(Combo_JBR), static_cast<QWidget*>(Edit_TM)})
    ui::setTag(w, kOrderTag);

  ui::GridColumn goods = ui::gridColumn(u"SPBM"_s, u"商品编码"_s, 100, true);
  // The cell buttons make their row current first, because the hot keys act on the current line.
  goods.ellipsis = [this](int row) {
    doc_.lines().setCurrentRow(row);
    runHotKey(action::ChooseGoods);
  };
  ui::GridColumn colour = ui::gridColumn(u"YSBM"_s, u"颜色"_s, 50, true);
  colour.ellipsis = [this](int row) {
    doc_.lines().setCurrentRow(row);
    runHotKey(action::ChooseColor);
  };
  createGrid({goods, ui::gridColumn(u"SPMC"_s, u"商品名称"_s, 150), ui::gridColumn(u"PZMC"_s, u"配置"_s, 80), colour,
              ui::gridColumn(u"YSMC"_s, u"颜色名称"_s, 70), ui::gridColumn(u"JLDW"_s, u"单位"_s, 40),
              ui::gridColumn(u"SL"_s, u"数量"_s, 70, true), ui::gridColumn(u"DJ"_s, u"单价"_s, 80, true),
              ui::gridColumn(u"JE"_s, u"金额"_s, 90, true)},
             u"SPMC"_s);
  // SPMC's footer holds the caption text; no cost fields are hidden from this grid.
  if (const int c = grid->columnOf(u"SPMC"_s); c >= 0) grid->setColumnFooter(c, {ui::FooterKind::Text, u"合  计"_s, {}});

  auto* g = new QGridLayout;
  addField(g, 0, 0, u"单号："_s, Edit_ID);
  addField(g, 0, 2, u"日期："_s, DateEdit_RQ);
  addField(g, 1, 0, u"部门："_s, Combo_BM);
  addField(g, 1, 2, u"经办人："_s, Combo_JBR);
  addField(g, 2, 0, u"商品条码："_s, Edit_TM);
  // The three boxes follow the date in Tab order.
  layoutForm(g, {Combo_BM, Combo_JBR, Edit_TM});

  connect(Combo_BM, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    // refreshing_ keeps the combos' own changes during refresh from writing back into the
    // document.
    if (refreshing_) return;
    guarded([&] { doc_.setDept(key.toString()); });
    refresh();
  });
  connect(Combo_JBR, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing_) return;
    guarded([&] { doc_.setHandler(key.toString()); });
    refresh();
  });
  doc_.setBackToGoods([this](int row) {
    // After the cell's editor has closed.
    QTimer::singleShot(0, this, [this, row] { grid->setCurrentCell(row, grid->columnOf(u"SPBM"_s)); });
  });
}

TFormXS_BHD* TFormXS_BHD::CreateForOrder(QWidget* owner, const QString& number, const QString& salesOrderId) {
  // The window stays owned by the unique_ptr until it is complete, so a thrown database error
  // deletes it; the caller owns the pointer returned.
  auto form = std::unique_ptr<TFormXS_BHD>(new TFormXS_BHD(owner));
  ReplenishmentOrder& d = form->doc_;
  d.openLists();
  d.GetPrintFormat();
  form->Combo_BM->setList(&d.depts(), u"BM"_s, {u"MC"_s});
  form->Combo_JBR->setList(&d.staff(), u"BM"_s, {u"BM"_s, u"MC"_s}, u"MC"_s);
  // With a number, that order is opened and a sales order given with it stays stored for a later
  // newHeader. With only a sales order, a new document is filled from it. With neither, nothing is
  // opened.
  d.setSalesOrder(salesOrderId);
  if (!number.isEmpty())
    d.openNumber(number);
  else if (!salesOrderId.isEmpty())
    d.newDocument();
  form->refresh();
  form->Edit_ID->setFocus();
  return form.release();
}

QString TFormXS_BHD::lastNumber() const {
  // A new order's number is only drawn, not held: another till may save under it meanwhile.
  return doc_.isNew() ? QString() : Edit_ID->text().trimmed();
}

void TFormXS_BHD::commitBoxes() {
  numberLeft();
  grid->view()->setFocus();  // an open cell editor hands its text over first
}

void TFormXS_BHD::showOwn() {
  // Empty codes become a null key, not an empty string.
  const auto key = [&](const char* field) {
    const QString v = doc_.text(QLatin1String(field));
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  Combo_BM->setKeyValue(key("BMBM"));
  Combo_JBR->setKeyValue(key("JBRBM"));
}

void TFormXS_BHD::enableOwn(bool editable) {
  // The date is editable only when the order is and the login does not lock document dates;
  // appending in the grid follows the editable flag.
  DateEdit_RQ->setEnabled(editable && !app().login.LockDocDate);
  grid->setAllowAppend(editable);
}

void TFormXS_BHD::applyFocus() {
  // With focusRow -1, the grid gets the focus without moving its cell.
  const int row = doc_.focusRow();
  const auto cell = [&](const QString& field) {
    grid->setFocus();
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

void TFormXS_BHD::entered() {
  // The box is cleared and the order shown whatever happened. used stays false when the text was
  // empty or the document threw, and only then does the focus move on.
  const QString t = Edit_TM->text();
  bool used = false;
  guarded([&] { used = doc_.entryText(t); });
  Edit_TM->clear();
  refresh();
  if (!used) focusNextChild();
}

void TFormXS_BHD::runOwnHotKey(int xh) {
  switch (xh) {
    case action::FocusDept: FocusBox(Combo_BM); break;
    case action::FocusHandler: FocusBox(Combo_JBR); break;
    case action::FocusEntryBox: FocusBox(Edit_TM); break;
    case action::FocusRemark: FocusBox(Memo_BZ); break;
    case action::FocusLines: grid->setFocus(); break;
    case action::ChooseGoods: act([&] { doc_.chooseGoods(); }); break;
    case action::ChooseColor: act([&] { doc_.chooseColour(); }); break;
    case action::GoodsPictures:
      // Shows the current line's goods picture; nothing happens without a current line.
      if (const int r = doc_.lines().currentRow(); r >= 0) ShowGoodsPicture(doc_.lines().text(r, u"SPBM"_s));
      break;
    case action::DeleteLine: act([&] { doc_.deleteLine(); }); break;
    default: break;
  }
}

bool TFormXS_BHD::formKeyPress(QKeyEvent* e) {
  // Returning true swallows the key; only key presses are handled.
  if (e->type() != QEvent::KeyPress) return false;
  // Insert and Ctrl+Delete do nothing in the grid: lines come from the entry and go by 801.
  if (grid->isAncestorOf(focusWidget()) &&
      (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier))))
    return true;
  if (!ui::isEnterKey(e)) return false;
  // Ctrl+Enter in the remark inserts a line break and is swallowed even while the remark is
  // disabled.
  if ((e->modifiers() & Qt::ControlModifier) && focusWidget() == Memo_BZ) {
    if (Memo_BZ->isEnabled()) Memo_BZ->insertPlainText(u"\n"_s);
    return true;
  }
  if (focusWidget() == Edit_TM) {
    entered();
    return true;
  }
  // Other Enter presses go to the base, where Enter in the number box opens that number.
  return TGoodsDocumentForm::formKeyPress(e);
}

void TFormXS_BHD::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;  // the order closes by "退出[&E]" only
  TDocumentForm::keyPressEvent(e);
}

QString ShowReplenishmentOrder(QWidget* owner, const QString& number) {
  std::unique_ptr<TFormXS_BHD> form;
  // When creation fails, the number passed in comes back unchanged.
  if (!RunGuarded(owner, [&] { form.reset(TFormXS_BHD::CreateForOrder(owner, number, QString())); }) || !form)
    return number;
  form->exec();
  return form->lastNumber();
}

void ShowReplenishmentForTicket(QWidget* owner) {
  IniFile& ini = *app().DefaultIni;
  // The number the window ends with is written back even when empty, so a new order left unsaved
  // clears the stored number.
  const QString last = ShowReplenishmentOrder(owner, ini.readString(u"XSD"_s, u"ID_BHD"_s));
  ini.writeString(u"XSD"_s, u"ID_BHD"_s, last);
}

}  // namespace till::frontdesk
