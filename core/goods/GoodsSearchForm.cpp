/*
 * A modal dialog where the user types or picks a goods code and then steps through the document's
 * lines that carry it. The code box resolves its text into goods_ through FindTypedGoods and fills
 * the code and name boxes. search_ is the LineSearch over the lines. It is re-armed whenever the
 * code changes, so the next search starts from the first line. The search button's caption follows
 * that state: "start" after re-arming, "next" after a hit. SearchGoods shows the dialog modally
 * and handles pending events before returning.
 */
#include "core/goods/GoodsSearchForm.h"

#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/keys/KeyFilter.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// The search button caption whenever search_ has just been re-armed; each place that re-arms also
// resets the caption so the two stay in step.
const QString kFromStart = QStringLiteral("从开始处搜索[&S]");

// F1 focuses the code box; then the Enter rule.
class SearchKeys : public ui::KeyPreview {
 public:
  SearchKeys(QWidget* form, QLineEdit* code) : ui::KeyPreview(form), code_(code) {}

 protected:
  // F1 without modifiers puts the caret back in the code box with its text selected, so typing
  // replaces it. Every other key goes to the Enter rule with 0 as the blocking value.
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
      code_->setFocus();
      code_->selectAll();
      return true;
    }
    return ui::EnterToNextControl(form(), receiver, e, 0);
  }

 private:
  QLineEdit* code_;
};

}  // namespace

TFormSearchSP::~TFormSearchSP() { ui::DropChildWidgets(this); }

TFormSearchSP::TFormSearchSP(QWidget* owner, db::RowSet& lines) : QDialog(owner), lines_(lines), search_(lines) {
  setWindowTitle(QStringLiteral("搜索商品"));
  auto* lay = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  const GoodsCodeBox box = AddGoodsCodeBox(row, this, QStringLiteral("商品名称(F1)："));
  code_ = box.code;
  btLookup_ = box.lookup;
  name_ = box.name;
  lay->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btSearch_ = new QPushButton(kFromStart, this);
  btSearch_->setAutoDefault(false);
  auto* btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
  btExit->setAutoDefault(false);
  buttons->addWidget(btSearch_);
  buttons->addWidget(btExit);
  lay->addLayout(buttons);

  // textEdited fires only for the user's own edits, not for setText, so a changed code never
  // continues a search that stopped halfway down the lines.
  connect(code_, &QLineEdit::textEdited, this, [this] {
    name_->clear();
    search_.arm();
    btSearch_->setText(kFromStart);
  });
  connect(code_, &QLineEdit::editingFinished, this, [this] { lookupGoods(true); });
  // A cancelled picker leaves the box as it was. The setText below emits no textEdited, so the
  // re-arm and caption reset are repeated here by hand.
  connect(btLookup_, &QPushButton::clicked, this, [this] {
    QString code;
    if (!ChooseOneGoods(code)) return;
    code_->setText(code);
    search_.arm();
    btSearch_->setText(kFromStart);
    lookupGoods(false);
  });
  connect(btSearch_, &QPushButton::clicked, this, &TFormSearchSP::search);
  connect(btExit, &QPushButton::clicked, this, &TFormSearchSP::reject);
  new SearchKeys(this, code_);
  resize(520, 120);
  code_->setFocus();
}

void TFormSearchSP::resetCode() {
  code_->clear();
  name_->clear();
  code_->setFocus();
}

// An empty box does nothing. For None the user is warned and the box is cleared, and the return
// below then applies. For Chosen the box and name take BM and MC from goods_' current row. Any
// other result leaves the typed text as it stands.
void TFormSearchSP::lookupGoods(bool userLeft) {
  const QString code = code_->text().trimmed();
  if (code.isEmpty()) return;
  RunGuarded(this, [&] {
    const TypedGoods typed = FindTypedGoods(goods_, code, userLeft);
    if (typed == TypedGoods::None) {
      ui::warning(QStringLiteral("无符合条件的商品！"), QStringLiteral("提示："), this);
      resetCode();
    }
    if (typed != TypedGoods::Chosen) return;
    const int row = goods_.currentRow();
    code_->setText(goods_.text(row, QStringLiteral("BM")));
    name_->setText(goods_.text(row, QStringLiteral("MC")));
  });
}

void TFormSearchSP::search() {
  const QString code = code_->text().trimmed();
  if (code.isEmpty()) {
    ui::warning(QStringLiteral("请先选择商品！"), QStringLiteral("提示："), this);
    code_->setFocus();
    return;
  }
  // EndReached means the search ran past the last line. Only a "yes" re-arms and searches once
  // more from the first line. A "no" keeps r as EndReached, so neither branch below runs and the
  // caption stays as it was.
  LineSearch::Result r = search_.search(code);
  if (r == LineSearch::Result::EndReached &&
      ui::askYesNo(QStringLiteral("已到结尾，没有搜索到该商品。是否从开始处搜索？"), QStringLiteral("提示"), false, this)) {
    search_.arm();
    r = search_.search(code);
  }
  if (r == LineSearch::Result::Found) {
    btSearch_->setText(QStringLiteral("搜索下一处[&N]"));
  } else if (r == LineSearch::Result::NotFound) {
    ui::info(QStringLiteral("没有搜索到该商品！"), QStringLiteral("提示："), this);
    search_.arm();
    btSearch_->setText(kFromStart);
    resetCode();
  }
}

// The form lives on the stack inside RunGuarded, so it is destroyed before events still queued for
// it are processed below.
void SearchGoods(db::RowSet& lines) {
  RunGuarded(nullptr, [&] {
    TFormSearchSP form(nullptr, lines);
    form.exec();
  });
  QCoreApplication::processEvents();
}

}  // namespace till
