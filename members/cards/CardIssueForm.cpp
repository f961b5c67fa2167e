/*
 * Runs the member-card issuing dialog as a thin widget layer over a CardIssue held in logic_. Each
 * bound line edit, lookup, combo and check box writes its value into logic_.member() when the user
 * finishes with it, and showMember copies the row back into every widget. The syncing_ flag marks
 * that copy-back so the widgets' own signals do not feed it into the logic again. Tool buttons and
 * done() first call commitEdits so typed text reaches the row sets. They then run the logic
 * through action() and, where it saves, call focusFailed to move to the box a refused save names.
 */
#include "members/cards/CardIssueForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/pickers/PickerForm.h"
#include "core/rules/Numbers.h"
#include "core/rules/Prices.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "members/ToolButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace till::members {

namespace {

// The member's details: disabled for an operator without HY_BJ.
constexpr int kDetailTag = 10;

// The card grid keeps Insert and Ctrl+Delete for the navigator, and Enter as the grids do.
class CardIssueKeys : public ui::KeyPreview {
 public:
  CardIssueKeys(QDialog* form, ui::DataGrid* grid, std::function<void()> insert, std::function<void()> remove)
      : ui::KeyPreview(form), grid_(grid), insert_(std::move(insert)), remove_(std::move(remove)) {}

 protected:
  // The first handler that takes the key wins: navigator keys on the grid, then a kept Enter that
  // is swallowed, then Enter moving focus to the next control.
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (NavigatorKey(e, grid_, insert_, remove_)) return true;
    if (ui::swallowKeptEnter(e, form(), receiver)) return true;
    return ui::EnterToNextControl(form(), QApplication::focusWidget(), e, 0);
  }

 private:
  ui::DataGrid* grid_;
  std::function<void()> insert_, remove_;
};

}  // namespace

TFormHY_Card_Sale::~TFormHY_Card_Sale() { ui::DropChildWidgets(this); }

// The logic gets its window before prepare so its messages have this dialog as parent. Errors
// thrown by prepare leave the constructor; ShowCardIssue builds the form inside RunGuarded.
TFormHY_Card_Sale::TFormHY_Card_Sale(QWidget* owner, const QString& memberCode) : QDialog(owner) {
  setWindowTitle(QStringLiteral("发放会员卡"));
  setObjectName(QStringLiteral("FormHY_Card_Sale"));
  logic_.setWindow(this);
  // 1, 3, 4: the default level, the print format, the levels, the validity days, the categories.
  logic_.prepare();

  auto* outer = new QVBoxLayout(this);
  // buttons_ is filled in caption order, and the handlers below index it the same way: 0 save, 1
  // write card, 2 top up, 3 print, 4 format, 5 exit.
  outer->addLayout(ToolButtonRow(this, {"保存[&S]", "写卡[&W]", "充值[&C]", "打印[&P]", "格式[&G]", "退出[&E]"}, buttons_));

  auto* form = new QGridLayout;
  outer->addLayout(form);
  const auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  // The max length comes from the member field's size only when the row set has the field and the
  // size is positive. Detail edits carry kDetailTag so SetControlsEnabled can disable them. Every
  // edit lands in bindings_, which showMember, memberTyped and edit() walk.
  const auto lineEdit = [this](const QString& field, bool detail) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("Edit_") + field);
    const int size = logic_.member().hasField(field) ? logic_.member().field(field).size : 0;
    if (size > 0) e->setMaxLength(size);
    if (detail) ui::setTag(e, kDetailTag);
    bindings_.push_back({e, field});
    return e;
  };

  code_ = new QLineEdit(this);
  code_->setObjectName(QStringLiteral("Edit_BM"));
  code_->setMaxLength(15);
  btPicker_ = new QToolButton(this);
  btPicker_->setText(QStringLiteral("..."));
  btPicker_->setFocusPolicy(Qt::NoFocus);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(code_);
  codeRow->addWidget(btPicker_);
  form->addWidget(label("会员编码："), 0, 0);
  form->addLayout(codeRow, 0, 1);
  form->addWidget(label("会员名称："), 0, 2);
  form->addWidget(lineEdit(QStringLiteral("MC"), true), 0, 3);

  form->addWidget(label("会员类别："), 1, 0);
  category_ = new ui::LookupCombo(this);
  category_->setObjectName(QStringLiteral("Lookup_LB"));
  ui::setTag(category_, kDetailTag);
  category_->setList(&logic_.categories(), QStringLiteral("BM"), {QStringLiteral("MC")});
  form->addWidget(category_, 1, 1);
  form->addWidget(label("会员级别："), 1, 2);
  level_ = new ui::LookupCombo(this);
  level_->setObjectName(QStringLiteral("Lookup_HYJB"));
  ui::setTag(level_, kDetailTag);
  level_->setList(&logic_.levels(), QStringLiteral("BM"), {QStringLiteral("MC")});
  form->addWidget(level_, 1, 3);

  form->addWidget(label("折扣："), 2, 0);
  form->addWidget(lineEdit(QStringLiteral("SYZK"), true), 2, 1);
  form->addWidget(label("价格："), 2, 2);
  price_ = new QComboBox(this);
  price_->setObjectName(QStringLiteral("Combo_SYJG"));
  ui::setTag(price_, kDetailTag);
  // The price box holds the comma-separated price level names. showMember selects SYJG by text, so
  // a price that is not among them leaves no item selected.
  price_->addItems(GetPriceLevelNames(false).split(u','));
  form->addWidget(price_, 2, 3);

  form->addWidget(label("地址："), 3, 0);
  form->addWidget(lineEdit(QStringLiteral("DZ"), true), 3, 1, 1, 3);
  form->addWidget(label("电话："), 4, 0);
  form->addWidget(lineEdit(QStringLiteral("DH"), true), 4, 1);
  form->addWidget(label("手机："), 4, 2);
  form->addWidget(lineEdit(QStringLiteral("SJ"), true), 4, 3);

  form->addWidget(label("性别："), 5, 0);
  sex_ = new QComboBox(this);
  sex_->setObjectName(QStringLiteral("Combo_XB"));
  // The empty first item stands for no sex; showMember falls back to it when XB matches neither
  // name.
  sex_->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
  form->addWidget(sex_, 5, 1);
  form->addWidget(label("生日："), 5, 2);
  form->addWidget(lineEdit(QStringLiteral("SR"), true), 5, 3);

  form->addWidget(label("职业："), 6, 0);
  form->addWidget(lineEdit(QStringLiteral("DWZY"), true), 6, 1);
  form->addWidget(label("爱好："), 6, 2);
  form->addWidget(lineEdit(QStringLiteral("XQAH"), true), 6, 3);
  form->addWidget(label("备注："), 7, 0);
  form->addWidget(lineEdit(QStringLiteral("BZ"), true), 7, 1, 1, 3);

  upgrade_ = new QCheckBox(QStringLiteral("根据累计积分的多少自动升级"), this);
  upgrade_->setObjectName(QStringLiteral("CheckBox_SJ_FLAG"));
  form->addWidget(upgrade_, 8, 1, 1, 3);

  navigator_ = new RecordNavigator(this);
  outer->addWidget(navigator_);
  grid_ = new ui::DataGrid(this);
  outer->addWidget(grid_, 1);

  using ui::gridColumn;
  const auto w = [this](int chars) { return CharsWide(this, chars); };
  ui::GridColumn issued = gridColumn("FKRQ", "发卡日期", w(10), true);
  issued.displayFormat = QStringLiteral("yyyy-MM-dd");
  ui::GridColumn until = gridColumn("YXQZ", "有效期至", w(10), true);
  until.displayFormat = QStringLiteral("yyyy-MM-dd");
  ui::GridColumn state = gridColumn("STATE", "状态", w(6), true, ui::CellEditor::Pick);
  // The state column picks from a fixed list; only rows in "在用" are printed by reportData.
  for (const char* s : {"在用", "挂失", "停用"}) state.pickList.emplace_back(QString::fromUtf8(s), QString::fromUtf8(s));
  grid_->setRowSet(&logic_.cards(), {gridColumn("CARD", "卡号", w(20), true), issued, until, state,
                                     gridColumn("BZ", "备注", w(30), true)});

  // 2. The details need HY_BJ; the code, the picker, the sex, the upgrade box and the cards stay.
  if (!CardIssue::mayEditDetails()) SetControlsEnabled(this, false, kDetailTag);

  // Each binding is captured by copy, so the lambda does not depend on where bindings_ keeps its
  // elements.
  for (const Binding& b : bindings_)
    connect(b.edit, &QLineEdit::editingFinished, this, [this, b] { memberTyped(b); });
  connect(code_, &QLineEdit::editingFinished, this, &TFormHY_Card_Sale::codeTyped);
  connect(btPicker_, &QToolButton::clicked, this, &TFormHY_Card_Sale::choosePartner);
  // Only showMember sets syncing_, so keys it puts into the lookups are not passed to the logic as
  // choices. The refresh afterwards matters because choosing a category for a new member can give
  // it a new code and a new first card.
  connect(category_, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (syncing_) return;
    action([&] { logic_.chooseCategory(key.toString()); });
    showMember();
  });
  connect(level_, &ui::LookupCombo::keyValueChanged, this, [this](const QVariant& key) {
    if (syncing_) return;
    action([&] { logic_.chooseLevel(key.toString()); });
    showMember();
  });
  // activated fires only on a user's choice, so showMember's setCurrentIndex never writes back
  // here.
  connect(price_, &QComboBox::activated, this, [this] {
    action([this] { logic_.member().setValue(0, QStringLiteral("SYJG"), price_->currentText()); });
  });
  connect(sex_, &QComboBox::activated, this, [this] {
    action([this] { logic_.member().setValue(0, QStringLiteral("XB"), sex_->currentText()); });
  });
  // clicked is not emitted by setChecked, so only the user's click stores "T" or "F".
  connect(upgrade_, &QCheckBox::clicked, this, [this](bool on) {
    action([&] { logic_.member().setValue(0, QStringLiteral("SJ_FLAG"), on ? QStringLiteral("T") : QStringLiteral("F")); });
  });

  // A cell still being edited is committed first, so its text lands in the row it was typed in
  // before the new card row is appended and made current.
  const auto insert = [this] {
    CommitGridEdit(grid_);
    const int r = logic_.appendCard();
    grid_->setCurrentCell(r, 0);
    grid_->view()->setFocus();
  };
  // currentRow may be -1 or past the end; nothing is deleted then.
  const auto remove = [this] {
    CommitGridEdit(grid_);
    const int r = grid_->currentRow();
    if (r >= 0 && r < logic_.cards().rowCount()) logic_.cards().deleteRow(r);
  };
  connect(navigator_, &RecordNavigator::first, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::min()); });
  connect(navigator_, &RecordNavigator::prior, this, [this] { StepGridRow(grid_, -1); });
  connect(navigator_, &RecordNavigator::next, this, [this] { StepGridRow(grid_, 1); });
  connect(navigator_, &RecordNavigator::last, this, [this] { StepGridRow(grid_, std::numeric_limits<int>::max()); });
  connect(navigator_, &RecordNavigator::insertRow, this, insert);
  connect(navigator_, &RecordNavigator::deleteRow, this, remove);
  // The keys share the navigator's insert and remove, so Insert and Ctrl+Delete act exactly like
  // its buttons.
  new CardIssueKeys(this, grid_, insert, remove);

  connect(buttons_[0], &QPushButton::clicked, this, [this] { saveMemberAndCards(false); });
  // writeCard, topUp and print each save quietly first. focusFailed then moves to the box that
  // refused that save, if any.
  connect(buttons_[1], &QPushButton::clicked, this, [this] {
    commitEdits();
    action([this] { logic_.writeCard(); });
    focusFailed();
  });
  connect(buttons_[2], &QPushButton::clicked, this, [this] {
    commitEdits();
    action([this] { logic_.topUp(); });
    focusFailed();
  });
  connect(buttons_[3], &QPushButton::clicked, this, [this] {
    commitEdits();
    action([this] { logic_.print(); });
    focusFailed();
  });
  // Choosing a format saves nothing, so pending edits are not committed here.
  connect(buttons_[4], &QPushButton::clicked, this, [this] { action([this] { logic_.setupFormat(); }); });
  // reject reaches the overridden done(), which asks about unsaved changes.
  connect(buttons_[5], &QPushButton::clicked, this, &TFormHY_Card_Sale::reject);

  // 5. The member and its cards.
  openMember(memberCode);
  resize(720, 560);
  // Without a code the operator starts by typing one; with one, the cards grid takes the focus.
  if (memberCode.isEmpty())
    code_->setFocus();
  else
    grid_->view()->setFocus();
}

// BM is served by code_, which is not in bindings_. Matching ignores case, and an unbound field
// gives nullptr. focusFailed relies on MC and SYZK being bound in the constructor.
QLineEdit* TFormHY_Card_Sale::edit(const QString& field) const {
  if (field.compare(u"BM", Qt::CaseInsensitive) == 0) return code_;
  for (const Binding& b : bindings_)
    if (b.field.compare(field, Qt::CaseInsensitive) == 0) return b.edit;
  return nullptr;
}

void TFormHY_Card_Sale::action(const std::function<void()>& work) { RunGuarded(this, work); }

// showMember runs even when opening fails and shows whatever row the member row set holds, if any.
void TFormHY_Card_Sale::openMember(const QString& code) {
  action([&] { logic_.openMember(code); });
  showMember();
}

void TFormHY_Card_Sale::showMember() {
  db::RowSet& m = logic_.member();
  if (m.isEmpty()) return;
  syncing_ = true;
  code_->setText(m.text(0, QStringLiteral("BM")));
  for (const Binding& b : bindings_) b.edit->setText(m.displayText(0, m.fieldIndex(b.field)));
  category_->setKeyValue(m.text(0, QStringLiteral("LB")));
  level_->setKeyValue(m.text(0, QStringLiteral("HYJB")));
  price_->setCurrentIndex(price_->findText(m.text(0, QStringLiteral("SYJG"))));
  // findText gives -1 for an unknown XB; clamping selects the empty item instead of none.
  sex_->setCurrentIndex(std::max(sex_->findText(m.text(0, QStringLiteral("XB"))), 0));
  upgrade_->setChecked(m.flag(0, QStringLiteral("SJ_FLAG")));
  syncing_ = false;
}

// Text equal to the row's display text, which is the form showMember put in the box, is not
// written. Leaving a box untouched therefore changes nothing.
void TFormHY_Card_Sale::memberTyped(const Binding& b) {
  db::RowSet& m = logic_.member();
  if (syncing_ || m.isEmpty()) return;
  const QString text = b.edit->text();
  if (text == m.displayText(0, m.fieldIndex(b.field))) return;
  action([&] {
    // When ParseNumber returns true nothing is stored. Empty text stores a null discount. The
    // showMember that follows puts the stored value back in the box, replacing refused text.
    if (b.field == u"SYZK") {
      // What the register's discount takes (the field's range), named as there.
      const DecimalField f = NumberEntryField(m, 0, m.fieldIndex(b.field));
      double v = 0;
      if (ParseNumber(f, text, QStringLiteral("折扣"), v)) return;
      m.setValue(0, b.field, text.isEmpty() ? QVariant() : QVariant(v));
    } else {
      m.setText(0, b.field, text);
    }
  });
  showMember();
}

void TFormHY_Card_Sale::codeTyped() {
  if (syncing_) return;
  const QString code = code_->text();
  // Re-entering the code already shown keeps the open member and its unsaved edits. Any other code
  // reopens from the database or starts a new member.
  if (code == logic_.memberCode()) return;
  openMember(code);
}

void TFormHY_Card_Sale::choosePartner() {
  QString code, name;
  if (!ChoosePartner(code, name, QStringLiteral("KH"))) return;
  openMember(code);
}

// Calls the same handler that the box's editingFinished would. A second call is harmless because
// memberTyped and codeTyped both skip text that is already stored.
void TFormHY_Card_Sale::commitEdits() {
  CommitGridEdit(grid_);
  // A box being typed in hands its text over before anything is saved.
  if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    if (e == code_)
      codeTyped();
    else
      for (const Binding& b : bindings_)
        if (b.edit == e) memberTyped(b);
  }
}

// Runs after every action. None leaves the focus where it is.
void TFormHY_Card_Sale::focusFailed() {
  switch (logic_.failedField()) {
    case CardIssue::Field::Category:
      category_->setFocus();
      break;
    case CardIssue::Field::Code:
      code_->setFocus();
      break;
    case CardIssue::Field::Name:
      edit(QStringLiteral("MC"))->setFocus();
      break;
    case CardIssue::Field::Discount:
      edit(QStringLiteral("SYZK"))->setFocus();
      break;
    case CardIssue::Field::None:
      break;
  }
}

bool TFormHY_Card_Sale::saveMemberAndCards(bool silent) {
  commitEdits();
  bool saved = false;
  // saved stays false when the save throws inside action.
  action([&] { saved = logic_.save(silent); });
  focusFailed();
  return saved;
}

// Every way of closing passes here. Answering no to the question keeps the dialog open, and the
// validity days are written only when it really closes.
void TFormHY_Card_Sale::done(int r) {
  commitEdits();
  if (logic_.hasPendingChanges() &&
      !ui::askYesNo(QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false, this))
    return;
  logic_.writeValidityDays();
  QDialog::done(r);
}

// Construction and the modal run share one guard, so a failing prepare ends the call without
// showing the form.
void ShowCardIssue(QWidget* owner, const QString& memberCode) {
  RunGuarded(owner, [&] {
    TFormHY_Card_Sale form(nullptr, memberCode);
    form.exec();
  });
  QCoreApplication::processEvents();
}

}  // namespace till::members
