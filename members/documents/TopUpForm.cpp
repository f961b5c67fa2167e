/*
 * Builds the top-up window on the shared member-document form around its own TopUpDocument. Each
 * box edit goes to a document setter and then to refresh, and refreshOwn copies the header back
 * into the boxes. The refreshing() guard stops those copies from counting as edits. The bonus box
 * is always locked, and the amount box is locked while the type's bonus is above 0. The two Show
 * functions run the window modally under RunGuarded and free it afterwards.
 */
#include "members/documents/TopUpForm.h"

#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/LookupCombo.h"
#include "members/documents/VoucherForm.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace till::members {

TFormJS_CZD* TFormJS_CZD::CreateForMember(QWidget* owner, const QString& memberCode) {
  // An empty number makes a new document; the other factory passes an empty member code and opens
  // by number.
  return new TFormJS_CZD(owner, {}, memberCode);
}

TFormJS_CZD* TFormJS_CZD::CreateForDocument(QWidget* owner, const QString& number) {
  return new TFormJS_CZD(owner, number, {});
}

// topUp_ casts the document the base was just given, which is the TopUpDocument made in this
// initializer.
TFormJS_CZD::TFormJS_CZD(QWidget* owner, const QString& number, const QString& memberCode)
    : TFormMemberDocument(DocumentForm::TopUp, std::make_unique<TopUpDocument>(), owner),
      topUp_(static_cast<TopUpDocument*>(&document())) {
  setObjectName(QStringLiteral("FormJS_CZD"));
  Combo_LX = new ui::LookupCombo(this);
  Combo_LX->setObjectName(QStringLiteral("Combo_LX"));
  Edit_JE = new QLineEdit(this);
  Edit_JE->setObjectName(QStringLiteral("Edit_JE"));
  Edit_ZS = new QLineEdit(this);
  Edit_ZS->setObjectName(QStringLiteral("Edit_ZS"));
  // The bonus only ever comes from the chosen type.
  SetBoxLocked(Edit_ZS, true);
  Combo_JSFS = new ui::LookupCombo(this);
  Combo_JSFS->setObjectName(QStringLiteral("Combo_JSFS"));
  btVoucher = new QPushButton(QStringLiteral("调阅凭证(&L)"), this);
  btVoucher->setObjectName(QStringLiteral("btVoucher"));
  btVoucher->setAutoDefault(false);
  btVoucher->setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : {static_cast<QWidget*>(Combo_LX), static_cast<QWidget*>(Edit_JE), static_cast<QWidget*>(Edit_ZS),
                     static_cast<QWidget*>(Combo_JSFS)})
    ui::setTag(w, kTagDocumentControl);
  layoutForm(QStringLiteral("充值类型："), Combo_LX,
             {{QStringLiteral("充值金额："), Edit_JE, QStringLiteral("赠送金额："), Edit_ZS},
              {QStringLiteral("结算方式："), Combo_JSFS, {}, nullptr}},
             {btVoucher});

  // The amount is taken when editing ends, not on each keystroke.
  connect(Edit_JE, &QLineEdit::editingFinished, this, &TFormJS_CZD::amountLeft);
  connect(Combo_LX, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    // refreshOwn's setKeyValue fires this signal too; without the guard a refresh would call
    // setType again and reset the amount and bonus.
    if (refreshing()) return;
    topUp_->setType(key.toString());
    refresh();
  });
  connect(Combo_JSFS, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (refreshing()) return;
    topUp_->setMethod(key.toString());
    refresh();
  });
  connect(btVoucher, &QPushButton::clicked, this, &TFormJS_CZD::showVoucher);
  // Called last, once every box and connection exists.
  start(number, memberCode);
}

void TFormJS_CZD::listsOpened() {
  Combo_LX->setList(&topUp_->types(), QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")}, QStringLiteral("MC"));
  Combo_JSFS->setList(&topUp_->methods(), QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")}, QStringLiteral("MC"));
}

void TFormJS_CZD::refreshOwn() {
  TopUpDocument& d = *topUp_;
  const auto key = [&](const char* field) {
    const QString v = d.text(QLatin1String(field));
    // Empty codes become null, so the combo shows no choice.
    return v.isEmpty() ? QVariant() : QVariant(v);
  };
  const auto shown = [&](const char* field) {
    // Uses the header's display text, so amounts appear as the row set formats them; the box is
    // empty while the document is closed.
    return d.isOpen() ? d.header().displayText(0, d.header().fieldIndex(QLatin1String(field))) : QString();
  };
  Combo_LX->setKeyValue(key("LXBM"));
  Edit_JE->setText(shown("JE"));
  Edit_JE->setModified(false);
  Edit_ZS->setText(shown("ZS"));
  Combo_JSFS->setKeyValue(key("JSFSBM"));
  // A type with a bonus fixes the amount paid.
  SetBoxLocked(Edit_JE, d.amountLocked());
  // Only an approved document has a voucher to view.
  btVoucher->setEnabled(d.audited());
}

void TFormJS_CZD::amountLeft() {
  // takeEdit decides whether the box holds a change to take; during a refresh nothing is taken.
  if (refreshing() || !takeEdit(Edit_JE)) return;
  topUp_->setAmountText(Edit_JE->text().trimmed());
  refresh();
  // applyFocus then moves to whatever box the document named, such as the amount box after a
  // refusal.
  applyFocus();
}

// Takes a typed amount whose box has not yet lost focus.
void TFormJS_CZD::commitOwnBoxes() { amountLeft(); }

void TFormJS_CZD::runOwnHotKey(int xh) {
  switch (xh) {
    case action::FocusTopUpType: FocusBox(Combo_LX); break;
    case action::FocusTopUpAmount: FocusBox(Edit_JE); break;
    case action::FocusPaymentMethod: FocusBox(Combo_JSFS); break;
    default: break;
  }
}

QWidget* TFormJS_CZD::boxOf(DocBox box) const {
  // Maps the boxes the document names in refusals; any other box belongs to the base form.
  switch (box) {
    case DocBox::Type: return Combo_LX;
    case DocBox::Amount: return Edit_JE;
    case DocBox::Method: return Combo_JSFS;
    default: return TFormMemberDocument::boxOf(box);
  }
}

void TFormJS_CZD::showVoucher() {
  if (!topUp_->audited()) return;
  const QString voucher = topUp_->text(QStringLiteral("PZH"));
  guarded([&] {
    // unique_ptr frees the viewer after exec, also when exec throws.
    std::unique_ptr<TFormCX_JZPZ> form(TFormCX_JZPZ::CreateForVoucher(this, voucher));
    form->exec();
  });
}

namespace {

void showModal(const std::function<TFormJS_CZD*()>& create) {
  // There is no parent for RunGuarded, and unique_ptr frees the window even when exec throws.
  RunGuarded(nullptr, [&] {
    std::unique_ptr<TFormJS_CZD> form(create());
    form->exec();
  });
}

}  // namespace

void ShowTopUpForMember(QWidget* owner, const QString& memberCode) {
  showModal([&] { return TFormJS_CZD::CreateForMember(owner, memberCode); });
}

void ShowTopUpDocument(QWidget* owner, const QString& number) {
  showModal([&] { return TFormJS_CZD::CreateForDocument(owner, number); });
}

}  // namespace till::members
