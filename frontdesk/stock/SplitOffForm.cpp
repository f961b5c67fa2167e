/*
 * Shows SplitOffDocument and feeds what is typed into it. Each editable box hands its trimmed text
 * to a document method when it is left, under guarded, and then the form refreshes from the
 * document and moves focus to the box the document names. CreateForTicketLine points the document
 * at the ticket's department and current line's goods before the form is first shown.
 * ShowSplitOffForTicketLine runs the form modally and copies the document's result once it closes.
 */
#include "frontdesk/stock/SplitOffForm.h"

#include "core/AppState.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "members/documents/MemberDocumentForm.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

namespace {

using members::FocusBox;
using members::SetBoxLocked;
constexpr int kSplitTag = members::kTagDocumentControl;

using members::DocumentButton;
QPushButton* button(QWidget* parent, const QString& text, const char* name) { return DocumentButton(parent, text, name); }

// A shown-only box comes from members::ShownBox; an editable one is a plain QLineEdit carrying the
// split tag, as the choose buttons do.
QLineEdit* box(QWidget* parent, const char* name, bool shownOnly) {
  if (shownOnly) return members::ShownBox(parent, name);
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  ui::setTag(e, kSplitTag);
  return e;
}

// A box left after a change: true once per change.
bool takeEdit(QLineEdit* b) {
  // Clearing the flag makes a second editingFinished for the same edit do nothing, for example one
  // raised by commitBoxes and then a real loss of focus.
  if (!b->isModified()) return false;
  b->setModified(false);
  return true;
}

}  // namespace

TFormKC_CLD_POS::~TFormKC_CLD_POS() { ui::DropChildWidgets(this, {&doc_.lines()}); }

TFormKC_CLD_POS::TFormKC_CLD_POS(QWidget* owner) : TGoodsDocumentForm(DocumentForm::SplitOff, doc_, 2, owner) {
  setObjectName(u"FormKC_CLD_POS"_s);
  setWindowTitle(u"拆零单"_s);
  doc_.setWindow(this);
  closesWhenAudited_ = true;
  plainTools_ = true;

  btDefine = button(this, u"定义[&C]"_s, "btDefine");
  btChooseSP = button(this, u"..."_s, "btChooseSP");
  btChooseYS = button(this, u"..."_s, "btChooseYS");
  btChooseCH = button(this, u"..."_s, "btChooseCH");
  for (QPushButton* b : {btChooseSP, btChooseYS, btChooseCH}) ui::setTag(b, kSplitTag);

  Edit_BMMC = box(this, "Edit_BMMC", true);
  Edit_SPBM = box(this, "Edit_SPBM", false);
  Edit_SPMC = box(this, "Edit_SPMC", true);
  Edit_YSBM = box(this, "Edit_YSBM", false);
  Edit_YSMC = box(this, "Edit_YSMC", true);
  Edit_CHKH = box(this, "Edit_CHKH", false);
  Edit_SL = box(this, "Edit_SL", false);
  Edit_DJ = box(this, "Edit_DJ", true);
  Edit_JE = box(this, "Edit_JE", true);

  // Takes its own copy of the column, so the column description passed in is left unchanged.
  const auto hidden = [](ui::GridColumn c) {
    c.visible = false;
    return c;
  };
  createGrid({ui::gridColumn(u"SPBM"_s, u"商品编码"_s, 90), ui::gridColumn(u"SPMC"_s, u"商品名称"_s, 150),
              ui::gridColumn(u"PZMC"_s, u"配置"_s, 80), ui::gridColumn(u"YSBM"_s, u"颜色"_s, 50, true),
              ui::gridColumn(u"YSMC"_s, u"颜色名称"_s, 70), ui::gridColumn(u"CHKH"_s, u"串号卡号"_s, 130, true),
              ui::gridColumn(u"JLDW"_s, u"单位"_s, 40), ui::gridColumn(u"SL"_s, u"数量"_s, 70),
              hidden(ui::gridColumn(u"DJ"_s, u"单位成本"_s, 80, true)),
              hidden(ui::gridColumn(u"JE"_s, u"成本"_s, 90, true)), ui::gridColumn(u"CBBL"_s, u"分摊比例(%)"_s, 80)},
             u"SPBM"_s, u"[DJ][JE]"_s);
  // Lines come only from the split definition, so the grid never adds a row of its own.
  grid->setAllowAppend(false);

  auto* g = new QGridLayout;
  addField(g, 0, 0, u"单号："_s, Edit_ID);
  addField(g, 0, 2, u"日期："_s, DateEdit_RQ);
  addField(g, 0, 4, u"部门："_s, Edit_BMMC);
  addField(g, 1, 0, u"拆零商品："_s, Edit_SPBM, btChooseSP);
  addField(g, 1, 2, u"品名："_s, Edit_SPMC);
  addField(g, 2, 0, u"商品颜色："_s, Edit_YSBM, btChooseYS);
  addField(g, 2, 2, u"颜色名称："_s, Edit_YSMC);
  addField(g, 2, 4, u"串号卡号："_s, Edit_CHKH, btChooseCH);
  addField(g, 3, 0, u"拆零数量："_s, Edit_SL);
  addField(g, 3, 2, u"单位成本："_s, Edit_DJ);
  addField(g, 3, 4, u"成本金额："_s, Edit_JE);
  layoutForm(g, {Edit_SPBM, Edit_YSBM, Edit_CHKH, Edit_SL}, {btDefine});

  // The cost boxes are left out for an operator who may not see costs.
  for (QLineEdit* e : {Edit_DJ, Edit_JE}) e->setVisible(!app().login.HideCost);

  connect(btDefine, &QPushButton::clicked, this, [this] {
    const QString goods = doc_.text(u"SPBM"_s);
    // Nothing happens without an item, or when the definition editor is closed without saving.
    if (goods.isEmpty() || !ShowSplitDefinition(this, goods)) return;
    // The definition just saved builds the parts of the item in hand at once.
    guarded([&] { doc_.DefinitionSaved(); });
    refresh();
  });
  connect(btChooseSP, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseGoods); });
  connect(btChooseYS, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseColor); });
  connect(btChooseCH, &QPushButton::clicked, this, [this] { runHotKey(action::ChooseSerial); });
  // The edit is dropped while showOwn is filling the boxes or while the form is closing, so text
  // the program sets is never taken as typing. After the document takes the text, refresh redraws
  // every box and applyFocus moves to the box the document asks for next.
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
  // A change in a component line can change the header's cost, so Edit_JE follows it at once
  // without a full refresh.
  connect(&doc_.lines(), &db::RowSet::valueChanged, this, [this] {
    if (!refreshing_) Edit_JE->setText(doc_.header().displayText(0, doc_.header().fieldIndex(u"JE"_s)));
  });
}

TFormKC_CLD_POS* TFormKC_CLD_POS::CreateForTicketLine(QWidget* owner, const db::RowSet& ticketHeader,
                                                      const db::RowSet& ticketLines) {
  auto form = std::unique_ptr<TFormKC_CLD_POS>(new TFormKC_CLD_POS(owner));
  SplitOffDocument& d = form->doc_;
  // An empty ticket header leaves the stock department empty.
  d.setTicketDept(ticketHeader.rowCount() > 0 ? ticketHeader.text(0, u"BMBM"_s) : QString());
  d.GetPrintFormat();
  const int line = ticketLines.currentRow();
  // With no current line (row -1) or a row out of range there is no goods, and the document opens
  // with an empty item.
  const QString goods = line >= 0 && line < ticketLines.rowCount() ? ticketLines.text(line, u"SPBM"_s) : QString();
  if (d.newDocument() && !goods.isEmpty()) {
    d.itemCode(goods);
    d.markUnchanged();  // the ticket's goods, taken in by the program, is no change of the cashier's
  }
  form->refresh();
  // When the item was taken and can be audited at once, the audit button gets focus, so the
  // cashier only confirms. Otherwise typing starts in the goods box.
  if (!goods.isEmpty() && form->btAudit->isEnabled()) {
    form->btAudit->setFocusPolicy(Qt::StrongFocus);
    form->btAudit->setFocus();
  } else {
    form->Edit_SPBM->setFocus();
  }
  // Until this point the unique_ptr frees the form if anything throws; from here the caller owns
  // it.
  return form.release();
}

void TFormKC_CLD_POS::showOwn() {
  const auto shown = [&](QLineEdit* e, const char* field) {
    const db::RowSet& h = doc_.header();
    // Row 0 of the header holds the item; with no open document every box is blanked.
    e->setText(doc_.isOpen() ? h.displayText(0, h.fieldIndex(QLatin1String(field))) : QString());
    // The program's own text must not count as an edit, or takeEdit would hand it back to the
    // document.
    e->setModified(false);
  };
  shown(Edit_BMMC, "BMMC");
  shown(Edit_SPBM, "SPBM");
  shown(Edit_SPMC, "SPMC");
  shown(Edit_YSBM, "YSBM");
  shown(Edit_YSMC, "YSMC");
  shown(Edit_CHKH, "CHKH");
  shown(Edit_SL, "SL");
  shown(Edit_DJ, "DJ");
  shown(Edit_JE, "JE");
}

void TFormKC_CLD_POS::enableOwn(bool editable) {
  grid->setAllowDelete(editable);
  // The serial box stays locked unless the item's kind takes serial numbers.
  SetBoxLocked(Edit_CHKH, !doc_.itemTakesSerial());
}

void TFormKC_CLD_POS::applyFocus() {
  switch (doc_.focus()) {
    case DocFocus::Goods: FocusBox(Edit_SPBM); break;
    case DocFocus::Colour: FocusBox(Edit_YSBM); break;
    case DocFocus::Serial: FocusBox(Edit_CHKH); break;
    case DocFocus::Quantity: FocusBox(Edit_SL); break;
    case DocFocus::Lines:
    case DocFocus::LineColour:
      grid->setFocus();
      // A negative focus row only moves focus into the grid; otherwise the cell is in YSBM for
      // LineColour and in CHKH for Lines.
      if (doc_.focusRow() >= 0)
        grid->setCurrentCell(doc_.focusRow(), grid->columnOf(doc_.focus() == DocFocus::LineColour ? u"YSBM"_s : u"CHKH"_s));
      break;
    default: break;
  }
}

void TFormKC_CLD_POS::commitBoxes() {
  // A button pressed by its letter takes no focus: the box being typed in is not left.
  numberLeft();
  // Raising editingFinished runs the same onLeave handlers, so typed text reaches the document
  // before the button's action. takeEdit then drops the later real loss of focus.
  for (QLineEdit* e : {Edit_SPBM, Edit_YSBM, Edit_CHKH, Edit_SL})
    if (e->isModified()) emit e->editingFinished();
}

void TFormKC_CLD_POS::runOwnHotKey(int xh) {
  switch (xh) {
    case action::FocusSplitGoods: FocusBox(Edit_SPBM); break;
    case action::FocusSplitSerial: FocusBox(Edit_CHKH); break;
    case action::FocusSplitQuantity: FocusBox(Edit_SL); break;
    case action::ChooseGoods: act([&] { doc_.chooseItem(); }); break;
    case action::ChooseColor: act([&] { doc_.chooseColour(); }); break;
    case action::ChooseSerial: act([&] { doc_.chooseSerial(); }); break;
    case action::GoodsPictures:
      // Pictures need an item; with no goods the key does nothing.
      if (!doc_.text(u"SPBM"_s).isEmpty()) ShowGoodsPicture(doc_.text(u"SPBM"_s));
      break;
    default: break;
  }
}

bool ShowSplitOffForTicketLine(QWidget* owner, const db::RowSet& ticketHeader, const db::RowSet& ticketLines,
                               SplitOffResult& result) {
  // Cleared first, so every early false leaves an empty result.
  result = {};
  std::unique_ptr<TFormKC_CLD_POS> form;
  // False when creating the form failed (RunGuarded has already shown the error) or no form was
  // made.
  if (!RunGuarded(owner, [&] { form.reset(TFormKC_CLD_POS::CreateForTicketLine(owner, ticketHeader, ticketLines)); }) ||
      !form)
    return false;
  form->exec();
  result = form->result();
  // True only when an audit or cancellation filled in the item's code.
  return !result.itemCode.isEmpty();
}

}  // namespace till::frontdesk
