// A small document form offscreen, driven by real key events: hot keys run their actions in the
// states that allow them, their keys never reach the focused box, and Enter moves on except in
// the grid and in a control with tag 8. Also the Enter rule of the forms without hot keys.

#include "core/keys/DocumentKeys.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "tests/support/KeyInput.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

using namespace till;
using till::test::DbTest;

namespace {

using till::test::press;
using till::test::showActive;
using till::test::type;

class TestDocumentForm : public TDocumentForm {
 public:
  explicit TestDocumentForm(DocumentForm f) : TDocumentForm(f) {
    auto* lay = new QVBoxLayout(this);
    for (QLineEdit** e : {&docNo, &entry, &remark}) lay->addWidget(*e = new QLineEdit(this));
    ui::setTag(entry, ui::kTagKeepsEnter);
    connect(entry, &QLineEdit::returnPressed, this, [this] { ++entryReturns; });
    lines.load(db::Rows({"SPBM", "SL"}, {{"A", 1.0}, {"B", 2.0}}));
    grid = new ui::DataGrid(this);
    grid->setRowSet(&lines);
    lay->addWidget(grid);
    finalize = new QPushButton(QStringLiteral("落单"), this);
    finalize->setDefault(true);
    connect(finalize, &QPushButton::clicked, this, [this] { ++clicks; });
    lay->addWidget(finalize);
  }
  bool documentOpen() const override { return open; }
  bool documentAudited() const override { return audited; }
  void runHotKey(int xh) override {
    ran.push_back(xh);
    if (xh == action::FocusDocNo) docNo->setFocus();
    if (xh == action::FocusRemark) remark->setFocus();
  }

  QLineEdit *docNo = nullptr, *entry = nullptr, *remark = nullptr;
  db::RowSet lines;
  ui::DataGrid* grid = nullptr;
  QPushButton* finalize = nullptr;
  bool open = true, audited = false;
  std::vector<int> ran;
  int clicks = 0, entryReturns = 0;
};

class DocumentKeysTest : public DbTest {
 protected:
  void bind(int xh, int vk, int mods, const QString& range = "XSD_POS,") {
    db().exec("update GG_KEY_HOT set KEY_VALUE=?,MOD_VALUE=?,RANGE=? where XH=?", {vk, mods, range, xh});
  }
};

TEST_P(DocumentKeysTest, AHotKeyRunsAndItsCharacterNeverReachesTheBox) {
  bind(action::FocusRemark, 'Q', 0);  // a plain letter: the hardest case for "never reaches the box"
  TestDocumentForm f(DocumentForm::SalesTicket);
  showActive(&f);
  f.entry->setFocus();
  type("AQB");
  EXPECT_EQ(f.entry->text(), "A");
  EXPECT_EQ(f.remark->text(), "B");  // the action moved the focus; the next key went there
  EXPECT_EQ(f.ran, std::vector<int>({action::FocusRemark}));
  EXPECT_EQ(CurrentHotKey, 0);  // overwritten by the key after it
  press(Qt::Key_F12);           // 601 finalize, a seeded key
  EXPECT_EQ(CurrentHotKey, 601);
  EXPECT_EQ(f.ran.back(), 601);
  EXPECT_EQ(f.clicks, 0);
}

TEST_P(DocumentKeysTest, GatedActionsDoNothingInTheWrongState) {
  bind(action::CancelAudit, 'U', 2);  // named in the range, but the sales ticket does not serve it
  TestDocumentForm f(DocumentForm::SalesTicket);
  showActive(&f);
  f.remark->setFocus();
  f.audited = true;
  press(Qt::Key_F12);                       // 601: editing only
  press(Qt::Key_Delete, Qt::ControlModifier);  // 801: editing only
  press(Qt::Key_I, Qt::ControlModifier);    // 406: also on an audited document
  EXPECT_EQ(f.ran, std::vector<int>({action::GoodsPictures}));
  press(Qt::Key_1, Qt::ControlModifier);    // 101: any state
  EXPECT_EQ(f.ran.back(), action::FocusDocNo);
  EXPECT_EQ(QApplication::focusWidget(), f.docNo);
  f.ran.clear();
  f.open = false;                           // no document shown
  press(Qt::Key_I, Qt::ControlModifier);
  press(Qt::Key_U, Qt::ControlModifier);
  press(Qt::Key_PageDown, Qt::ControlModifier);  // 702: any state
  EXPECT_EQ(f.ran, std::vector<int>({action::NextDocument}));
  EXPECT_EQ(f.docNo->text(), "");  // none of those keys typed anything
  EXPECT_EQ(f.clicks, 0);
}

TEST_P(DocumentKeysTest, EnterMovesOnButNotInTheGridOrATag8Box) {
  TestDocumentForm f(DocumentForm::SalesTicket);
  showActive(&f);
  f.docNo->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.entry);
  press(Qt::Key_Enter, Qt::KeypadModifier);  // tag 8: the box keeps Enter for itself
  EXPECT_EQ(QApplication::focusWidget(), f.entry);
  EXPECT_EQ(f.entryReturns, 1);
  f.remark->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.grid->view());
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.grid->view());
  EXPECT_EQ(f.grid->currentColumn(), 1);  // the grid took Enter for itself: the next cell
  EXPECT_EQ(f.clicks, 0);  // Enter kept by a control never presses the default button behind it
  // An Enter bound as a hot key is a hot key, not a move.
  bind(action::FocusDocNo, 0x0D, 0);
  LoadHotKeys(f.rangeKey(), f.SQL_KEY_HOT);
  f.entry->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.docNo);
  EXPECT_EQ(f.entryReturns, 1);
}

// A button's mnemonic is a shortcut of the window; one of its own stands in for it here (the
// button's would click it after a delay).
TEST_P(DocumentKeysTest, AHotKeyWinsOverAShortcut) {
  TestDocumentForm f(DocumentForm::SalesTicket);
  QShortcut mnemonic(QKeySequence(Qt::ALT | Qt::Key_L), &f);
  QObject::connect(&mnemonic, &QShortcut::activated, [&f] { ++f.clicks; });
  showActive(&f);
  f.remark->setFocus();
  press(Qt::Key_L, Qt::AltModifier);  // no hot key: the shortcut
  EXPECT_EQ(f.clicks, 1);
  bind(action::Finalize, 'L', 1);
  LoadHotKeys(f.rangeKey(), f.SQL_KEY_HOT);
  press(Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(f.clicks, 1);
  EXPECT_EQ(f.ran, std::vector<int>({action::Finalize}));
}

TEST_P(DocumentKeysTest, EachFormServesItsOwnNumbers) {
  TestDocumentForm order(DocumentForm::Replenishment);
  showActive(&order);
  order.remark->setFocus();
  press(Qt::Key_F12);  // 501 audit in the order's range
  order.audited = true;
  press(Qt::Key_F12);  // not on an audited order
  press(Qt::Key_F12, Qt::ControlModifier);  // 502 only on an audited one
  order.audited = false;
  press(Qt::Key_F12, Qt::ControlModifier);
  EXPECT_EQ(order.ran, std::vector<int>({action::Audit, action::CancelAudit}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DocumentKeysTest, TILL_ENGINES);

// The forms without hot keys: the shared Enter filter with blocking value 0.
TEST(EnterToNext, PlainFormsMoveOnWithEnter) {
  QDialog d;
  auto* lay = new QVBoxLayout(&d);
  auto* a = new QLineEdit(&d);
  auto* b = new QLineEdit(&d);
  auto* kept = new QLineEdit(&d);
  ui::setTag(kept, 8);
  auto* disabled = new QLineEdit(&d);
  disabled->setEnabled(false);
  auto* c = new QLineEdit(&d);
  auto* ok = new QPushButton("确定(&O)", &d);
  ok->setDefault(true);
  int accepted = 0;
  QObject::connect(&d, &QDialog::accepted, [&] { ++accepted; });
  for (QWidget* w : {(QWidget*)a, (QWidget*)b, (QWidget*)kept, (QWidget*)disabled, (QWidget*)c, (QWidget*)ok})
    lay->addWidget(w);
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  ui::installEnterToNext(&d);
  showActive(&d);
  a->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), b);
  type("x");
  EXPECT_EQ(b->text(), "x");
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), kept);
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), kept);
  EXPECT_EQ(accepted, 0);
  c->setFocus();
  press(Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), ok);
  press(Qt::Key_Return);  // Enter on a button moves on too (Space presses it), round to the first
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(QApplication::focusWidget(), a);
  kept->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), c);  // the disabled box takes no focus
}

TEST(EnterToNext, TheRuleAsATable) {
  QWidget form;
  QLineEdit plain(&form), kept(&form);
  ui::setTag(&kept, 8);
  QTableView grid(&form);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_TRUE(ui::EnterToNextControl(&form, &plain, &letter, 601));  // blocked by a hot key
  EXPECT_FALSE(ui::EnterToNextControl(&form, &plain, &letter, 0));
  EXPECT_TRUE(ui::EnterToNextControl(&form, &plain, &enter, 0));
  EXPECT_FALSE(ui::EnterToNextControl(&form, &kept, &enter, 0));
  EXPECT_FALSE(ui::EnterToNextControl(&form, &grid, &enter, 0));
  EXPECT_FALSE(ui::EnterToNextControl(&form, grid.viewport(), &enter, 0));  // a cell editor's place
  EXPECT_FALSE(ui::EnterToNextControl(&form, nullptr, &enter, 0));
}

}  // namespace
