/*
 * Builds the sign-off dialog over the PriceSignOff it owns. The grid edits that object's lines
 * directly, the signer boxes mirror its signer code and name, and confirm passes the typed
 * password to its Confirm. Open runs guarded in the constructor, so a database error is shown and
 * the dialog is still built over whatever rows were opened. The footers are copied from the logic
 * into the grid after each value change, and keys pass through SignOffKeys first.
 */
#include "frontdesk/checkout/PriceSignOffForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/rules/LineCalc.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

// The child widgets are dropped before logic_ and its row sets, which the grid points at, are
// destroyed.
TFormXS_QDYH::~TFormXS_QDYH() { ui::DropChildWidgets(this); }

namespace {

// F1 goes to the signer box; every other key follows the Enter rule.
class SignOffKeys : public ui::KeyPreview {
 public:
  SignOffKeys(TFormXS_QDYH* form) : ui::KeyPreview(form), f_(form) {}

 protected:
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (e->key() == Qt::Key_F1) {
      f_->Edit_QDR->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
    if (ui::swallowKeptEnter(e, f_, receiver)) return true;
    // The Enter rule is applied to the widget that has focus, with no hot key (0).
    return ui::EnterToNextControl(f_, QApplication::focusWidget(), e, 0);
  }

 private:
  TFormXS_QDYH* f_;
};

}  // namespace

TFormXS_QDYH::TFormXS_QDYH(QWidget* owner, const QString& ticketId) : QDialog(owner), logic_(ticketId) {
  setObjectName(u"FormXS_QDYH"_s);
  setWindowTitle(u"店长签单优惠"_s);
  RunGuarded(this, [this] { logic_.Open(); });

  auto* lay = new QVBoxLayout(this);
  using ui::gridColumn;
  QList<ui::GridColumn> cols = {
      gridColumn("XH", "序号", 40),       gridColumn("SPBM", "商品编码", 100), gridColumn("SPMC", "商品名称", 160),
      gridColumn("PZMC", "配置", 80),     gridColumn("CDMC", "产地", 70),      gridColumn("YSMC", "颜色", 60),
      gridColumn("JLDW", "单位", 40),     gridColumn("SL", "数量", 60),        gridColumn("YJ", "原价", 70, true),
      gridColumn("YJ_HS", "含税原价", 70, true), gridColumn("ZK", "折扣%", 60, true), gridColumn("DJ", "单价", 70, true),
      gridColumn("DJ_HS", "含税单价", 70, true), gridColumn("JE", "金额", 80, true), gridColumn("SE", "税额", 70),
      gridColumn("HJ", "合计", 80, true),
  };
  // Applied before the hidden columns are chosen, to the complete column list.
  SetDiscountUpDown(cols);
  // The manager signs the prices the customer pays: those of the shop's price basis, with tax
  // when the shop keeps its prices with tax.
  const QString hidden = PricesWithTax() ? u"YJ,DJ,JE,SE"_s : u"YJ_HS,DJ_HS,SE,HJ"_s;
  for (ui::GridColumn& c : cols)
    if (FieldListHolds(hidden, c.fieldName)) c.visible = false;
  // Index 2 is SPMC in the list above; reordering the list moves this label.
  cols[2].footer = {ui::FooterKind::Text, u"合计"_s, {}};
  grid = new ui::DataGrid(this);
  grid->setRowSet(&logic_.lines(), cols);
  SetupGridColumns(grid, QString::fromLatin1(layout::PriceSignOff));
  grid->setFooterVisible(true);
  lay->addWidget(grid, 1);

  auto* signer = new QHBoxLayout;
  signer->addWidget(new QLabel(u"签单人(F1)："_s, this));
  Edit_QDR = new QLineEdit(this);
  Edit_QDR->setObjectName(u"Edit_QDR"_s);
  signer->addWidget(Edit_QDR);
  btChooseQDR = new QPushButton(u"..."_s, this);
  btChooseQDR->setAutoDefault(false);
  // Out of the focus chain, so the Enter walk passes over the button; it acts only when clicked.
  btChooseQDR->setFocusPolicy(Qt::NoFocus);
  signer->addWidget(btChooseQDR);
  Edit_QDRMC = new QLineEdit(this);
  Edit_QDRMC->setReadOnly(true);
  Edit_QDRMC->setFocusPolicy(Qt::NoFocus);
  signer->addWidget(Edit_QDRMC);
  signer->addWidget(new QLabel(u"密码："_s, this));
  Edit_Password = new QLineEdit(this);
  Edit_Password->setObjectName(u"Edit_Password"_s);
  Edit_Password->setEchoMode(QLineEdit::Password);
  signer->addWidget(Edit_Password);
  signer->addStretch();
  btOK = new QPushButton(u"确认[&O]"_s, this);
  btExit = new QPushButton(u"退出[&E]"_s, this);
  for (QPushButton* b : {btOK, btExit}) {
    b->setAutoDefault(false);
    signer->addWidget(b);
  }
  lay->addLayout(signer);

  const auto footers = [this] {
    const PriceSignOff::Footer& f = logic_.footer();
    const std::pair<const char*, const QString*> sums[] = {{"SL", &f.SL}, {"JE", &f.JE}, {"SE", &f.SE}, {"HJ", &f.HJ}};
    for (const auto& [field, text] : sums) {
      const int c = grid->columnOf(QLatin1String(field));
      // Columns that are hidden or absent return −1 and are skipped.
      if (c >= 0) grid->setColumnFooter(c, {ui::FooterKind::Text, *text, {}});
    }
  };
  footers();
  // After the line engine and the footers of the logic have followed the change.
  connect(&logic_.lines(), &db::RowSet::valueChanged, this, footers, Qt::QueuedConnection);
  // Typing clears the name both in the logic and in the box, so a stale name never sits beside a
  // new code.
  connect(Edit_QDR, &QLineEdit::textEdited, this, [this](const QString& t) {
    logic_.SetSignerCode(t);
    Edit_QDRMC->clear();
  });
  connect(Edit_QDR, &QLineEdit::editingFinished, this, &TFormXS_QDYH::signerLeft);
  connect(btChooseQDR, &QPushButton::clicked, this, [this] {
    logic_.ChooseSigner();
    // Shown even after a cancelled choice; the boxes then simply show the unchanged signer again.
    showSigner();
  });
  connect(btOK, &QPushButton::clicked, this, &TFormXS_QDYH::confirm);
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  new SignOffKeys(this);

  const int zk = grid->columnOf(u"ZK"_s);
  // The cursor starts on the discount of the first line, if there is one.
  if (logic_.lines().rowCount() > 0 && zk >= 0) grid->setCurrentCell(0, zk);
  grid->view()->setFocus();
  resize(900, 420);
}

void TFormXS_QDYH::showSigner() {
  Edit_QDR->setText(logic_.signerCode());
  // Cleared so that text set by the program does not count as a user change when the box is next
  // left.
  Edit_QDR->setModified(false);
  Edit_QDRMC->setText(logic_.signerName());
}

void TFormXS_QDYH::signerLeft() {
  // editingFinished also fires on a focus change without any edit; the modified flag filters those
  // out. Clearing it before the lookup means a second editingFinished, raised while the chooser
  // holds focus, finds nothing to do.
  if (!Edit_QDR->isModified()) return;
  Edit_QDR->setModified(false);
  RunGuarded(this, [this] { logic_.LeaveSigner(Edit_QDR->text().trimmed()); });
  showSigner();
}

void TFormXS_QDYH::confirm() {
  // A cell still being edited is committed first, so its value takes part in the check of what was
  // already paid.
  CommitGridEdit(grid);
  // A signer code typed but not yet left is resolved first, so Confirm checks the code that the
  // box shows.
  signerLeft();
  bool done = false;
  RunGuarded(this, [&] { done = logic_.Confirm(Edit_Password->text(), this); });
  if (done) {
    accept();
    return;
  }
  if (logic_.focusRequest() == PriceSignOff::Focus::Signer) Edit_QDR->setFocus();
  if (logic_.focusRequest() == PriceSignOff::Focus::Password) Edit_Password->setFocus();
}

void ShowPriceSignOff(QWidget* owner, const QString& ticketId) {
  // The dialog is deleted when exec returns, whichever way it closed.
  std::unique_ptr<TFormXS_QDYH> f(TFormXS_QDYH::CreateForTicket(owner, ticketId));
  f->exec();
}

}  // namespace till::frontdesk
