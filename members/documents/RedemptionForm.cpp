/*
 * Builds the redemption window on top of the shared member-document form. It adds the
 * remaining-points display, the points box, a content combo filled with the department's earlier
 * contents, and the history button. Leaving the points box sends the trimmed text to
 * RedemptionDocument::setPointsText, then refreshes the window and applies the focus. Content
 * edits go straight to setContent. refreshOwn copies the document back into these boxes, and start
 * runs last so that every box already exists when the first refresh happens.
 */
#include "members/documents/RedemptionForm.h"

#include "core/SmallServices.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/FormTeardown.h"
#include "members/documents/RedemptionHistoryForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace till::members {

TFormHY_DFD* TFormHY_DFD::CreateForMember(QWidget* owner, const QString& memberCode) {
  return new TFormHY_DFD(owner, memberCode);
}

TFormHY_DFD::~TFormHY_DFD() { ui::DropChildWidgets(this); }

TFormHY_DFD::TFormHY_DFD(QWidget* owner, const QString& memberCode)
    : TFormMemberDocument(DocumentForm::Redemption, std::make_unique<RedemptionDocument>(), owner),
      redemption_(static_cast<RedemptionDocument*>(&document())) {
  setObjectName(QStringLiteral("FormHY_DFD"));
  Edit_SYJF = new QLineEdit(this);
  Edit_SYJF->setObjectName(QStringLiteral("Edit_SYJF"));
  Edit_SYJF->setReadOnly(true);
  Edit_SYJF->setFocusPolicy(Qt::NoFocus);
  Edit_DXJF = new QLineEdit(this);
  Edit_DXJF->setObjectName(QStringLiteral("Edit_DXJF"));
  Edit_DXJF->setMaxLength(10);
  Combo_DXNR = new QComboBox(this);
  Combo_DXNR->setObjectName(QStringLiteral("Combo_DXNR"));
  Combo_DXNR->setEditable(true);
  Combo_DXNR->setInsertPolicy(QComboBox::NoInsert);
  Combo_DXNR->lineEdit()->setMaxLength(100);
  btHistory = new QPushButton(QStringLiteral("兑现历程(&R)"), this);
  btHistory->setObjectName(QStringLiteral("btHistory"));
  btHistory->setAutoDefault(false);
  btHistory->setFocusPolicy(Qt::NoFocus);
  // The tag puts these boxes among the controls that are enabled only while the document is open
  // and not approved.
  ui::setTag(Edit_DXJF, kTagDocumentControl);
  ui::setTag(Combo_DXNR, kTagDocumentControl);
  layoutForm(QStringLiteral("剩余积分："), Edit_SYJF,
             {{QStringLiteral("兑现积分："), Edit_DXJF, QStringLiteral("兑现内容："), Combo_DXNR}}, {btHistory});

  connect(Edit_DXJF, &QLineEdit::editingFinished, this, &TFormHY_DFD::pointsLeft);
  connect(Combo_DXNR, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Skipped during a refresh, so that setEditText from refreshOwn is not written back to the
    // document.
    if (!refreshing()) redemption_->setContent(text);
  });
  connect(btHistory, &QPushButton::clicked, this, &TFormHY_DFD::showHistory);
  start({}, memberCode);
}

void TFormHY_DFD::refreshOwn() {
  RedemptionDocument& d = *redemption_;
  // -1 while no document is open, which leaves the points box empty.
  const int points = d.isOpen() ? d.header().fieldIndex(QStringLiteral("DXJF")) : -1;
  Edit_SYJF->setText(d.memberRow().empty() ? QString() : QString::number(d.remainingPoints(), 'f', 2));
  Edit_DXJF->setText(points >= 0 ? d.header().displayText(0, points) : QString());
  // Clears the modified flag so takeEdit reacts only to what the user types afterwards.
  Edit_DXJF->setModified(false);
  // The department's earlier contents, read again for every document.
  const QString dept = d.text(QStringLiteral("BMBM"));
  // Example: number A1 with department 01 gives the key "A1|01". The combo is refilled only when
  // either part changes, using the LIKE pattern "01%".
  const QString key = d.number() + QLatin1Char('|') + dept;
  if (d.isOpen() && key != contentKey_) {
    guarded([&] {
      FillDistinctItems(QStringLiteral("DXNR from DFD_ZB where BMBM like ?"), Combo_DXNR, {dept + QStringLiteral("%")});
    });
    contentKey_ = key;
  }
  // The text is set only when it differs, which avoids a needless editTextChanged signal.
  if (Combo_DXNR->currentText() != d.text(QStringLiteral("DXNR"))) Combo_DXNR->setEditText(d.text(QStringLiteral("DXNR")));
}

void TFormHY_DFD::pointsLeft() {
  // takeEdit is true once per change, so a repeated editingFinished or a commit from an action
  // does not apply the same text twice.
  if (refreshing() || !takeEdit(Edit_DXJF)) return;
  guarded([&] { redemption_->setPointsText(Edit_DXJF->text().trimmed()); });
  // After a refusal the refresh shows the stored value again and applyFocus returns to the points
  // box.
  refresh();
  applyFocus();
}

// Lets save and the other actions pick up points that were typed but not yet left.
void TFormHY_DFD::commitOwnBoxes() { pointsLeft(); }

QWidget* TFormHY_DFD::boxOf(DocBox box) const {
  switch (box) {
    case DocBox::Points: return Edit_DXJF;
    case DocBox::Content: return Combo_DXNR;
    default: return TFormMemberDocument::boxOf(box);
  }
}

void TFormHY_DFD::showHistory() {
  const QString code = redemption_->text(QStringLiteral("DWBM"));
  if (code.isEmpty()) return;
  guarded([&] {
    // The unique_ptr frees the history dialog once exec returns.
    std::unique_ptr<TFormHY_Dxjf> form(TFormHY_Dxjf::CreateForMember(this, redemption_->text(QStringLiteral("DWMC")), code));
    form->exec();
  });
}

void ShowRedemptionForMember(QWidget* owner, const QString& memberCode) {
  // A database error raised by the constructor or during exec is caught and shown here instead of
  // propagating.
  RunGuarded(nullptr, [&] {
    std::unique_ptr<TFormHY_DFD> form(TFormHY_DFD::CreateForMember(owner, memberCode));
    form->exec();
  });
}

}  // namespace till::members
