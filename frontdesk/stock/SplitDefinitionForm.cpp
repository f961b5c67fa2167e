/*
 * Shows a SplitDefinition in a dialog. The constructor opens the definition, and a database error
 * leaves the constructor, which is why ShowSplitDefinition creates it inside RunGuarded. It binds
 * the grid to the rows, with the code, quantity and share columns editable, and wires the four
 * buttons. A component is chosen either from the code cell's ellipsis or with Ctrl+Enter, and both
 * go through chooseComponent. A refused typed code sends the cursor back to the code cell. Closing
 * goes through done, which asks before unsaved rows are lost.
 */
#include "frontdesk/stock/SplitDefinitionForm.h"

#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"
#include "members/documents/MemberDocumentForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace till::frontdesk {

TFormSPSplit::~TFormSPSplit() { ui::DropChildWidgets(this); }

TFormSPSplit::TFormSPSplit(QWidget* owner, const QString& goodsCode) : QDialog(owner), def_(goodsCode) {
  setObjectName(u"FormSPSplit"_s);
  // The window is set before open, so messages raised from here on have this dialog as their
  // parent.
  def_.setWindow(this);
  def_.open();
  // The caption needs the name and unit that open has just read.
  setWindowTitle(def_.caption());

  const auto button = [this](const QString& text, const char* name) { return members::DocumentButton(this, text, name); };
  btSave = button(u"保存[&S]"_s, "btSave");
  btAppend = button(u"+"_s, "btAppend");
  btDelete = button(u"-"_s, "btDelete");
  btExit = button(u"退出[&E]"_s, "btExit");

  grid = new ui::DataGrid(this);
  grid->setObjectName(u"DBGrid1"_s);
  ui::GridColumn code = ui::gridColumn(u"SPLIT_SPBM"_s, u"拆零商品|编码"_s, 100, true);
  code.ellipsis = [this](int row) { chooseComponent(row); };
  grid->setRowSet(&def_.rows(), {code, ui::gridColumn(u"SPMC"_s, u"拆零商品|名称"_s, 160),
                                 ui::gridColumn(u"PZMC"_s, u"配置"_s, 90), ui::gridColumn(u"CDMC"_s, u"产地"_s, 80),
                                 ui::gridColumn(u"JLDW"_s, u"单位"_s, 50),
                                 ui::gridColumn(u"SPLIT_NUM"_s, u"数量"_s, 70, true),
                                 ui::gridColumn(u"CBBL"_s, u"分摊成本比例(%)"_s, 110, true)});
  SetupGridColumns(grid, QString());
  grid->setAllowAppend(true);
  grid->setAllowDelete(true);
  // The filter sits on the grid's view so that Ctrl+Enter reaches eventFilter before the grid
  // handles Enter.
  grid->view()->installEventFilter(this);
  def_.setBackToCode([this](int row) {
    // Moving the cursor is deferred to the event loop, so it happens after the text hook and the
    // edit that called it have returned.
    QTimer::singleShot(0, this, [this, row] { grid->setCurrentCell(row, grid->columnOf(u"SPLIT_SPBM"_s)); });
  });

  auto* tools = new QHBoxLayout;
  for (QPushButton* b : {btSave, btAppend, btDelete, btExit}) tools->addWidget(b);
  tools->addStretch();
  auto* top = new QVBoxLayout(this);
  top->addLayout(tools);
  top->addWidget(grid);
  top->addWidget(new QLabel(u"提示：当[分摊成本比例]为空或0时,系统自动取平均数补填"_s, this));
  resize(720, 360);

  // save always runs first, and saved_ stays true once any save has succeeded, even if a later
  // save fails.
  connect(btSave, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { saved_ = def_.save() || saved_; }); });
  connect(btAppend, &QPushButton::clicked, this, [this] {
    // The new row becomes current on its code cell, ready for a component code.
    const int r = def_.rows().appendRow();
    grid->setCurrentCell(r, grid->columnOf(u"SPLIT_SPBM"_s));
  });
  connect(btDelete, &QPushButton::clicked, this, [this] { grid->deleteCurrentRow(); });
  connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
  ui::installEnterToNext(this);
}

TFormSPSplit* TFormSPSplit::CreateForSplitGoods(QWidget* owner, const QString& goodsCode) {
  return new TFormSPSplit(owner, goodsCode);
}

void TFormSPSplit::chooseComponent(int row) {
  RunGuarded(this, [&] { def_.chooseComponent(row); });
}

bool TFormSPSplit::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Ctrl+Enter on a row opens the goods chooser for it.
    if (ui::isEnterKey(k) && (k->modifiers() & Qt::ControlModifier) && grid->currentRow() >= 0) {
      chooseComponent(grid->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TFormSPSplit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;  // the editor closes by its button only
  QDialog::keyPressEvent(e);
}

void TFormSPSplit::done(int r) {
  // If the user answers no, done returns and the dialog stays open. closing_ stops the question
  // being asked again on a second call once the user has agreed.
  if (!closing_ && def_.hasPendingChanges() &&
      !ui::askYesNo(u"数据还没有保存，您确信要退出吗？"_s, u"提示"_s, false, this))
    return;
  closing_ = true;
  QDialog::done(r);
}

bool ShowSplitDefinition(QWidget* owner, const QString& goodsCode) {
  std::unique_ptr<TFormSPSplit> form;
  // Either a throw caught by RunGuarded or a null form ends here with false; the unique_ptr
  // deletes the dialog when the function returns.
  if (!RunGuarded(owner, [&] { form.reset(TFormSPSplit::CreateForSplitGoods(owner, goodsCode)); }) || !form)
    return false;
  form->exec();
  // The result says whether any save succeeded, however the dialog was closed.
  return form->definitionSaved();
}

}  // namespace till::frontdesk
