// Every document window destroyed while it is shown, with the focus in each kind of box it has and
// a character typed there (as when its owner goes or the program ends): no slot runs on the
// half-destroyed window, nothing is thrown out of its destructor and no message is shown.

#include "core/ui/DataGrid.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "frontdesk/shift/HandoverForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/documents/RedemptionForm.h"
#include "members/documents/TopUpForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/KeyInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace till;

namespace {

// The kinds of box the teardown test puts the focus in; each kind gets a freshly opened window.
enum class Box { Line, Combo, Date, Memo, Grid };

// Gives the trace text for each case. The empty string after the switch is only reached by a value
// outside the five named kinds.
const char* boxName(Box b) {
  switch (b) {
    case Box::Line: return "line edit";
    case Box::Combo: return "combo box";
    case Box::Date: return "date box";
    case Box::Memo: return "memo";
    case Box::Grid: return "grid";
  }
  return "";
}

// ClickFocus is a bit shared by the stronger policies. StrongFocus (TabFocus|ClickFocus) passes,
// while TabFocus alone or NoFocus gives 0 and is left out.
bool typable(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus);
}

// The first box of the kind the cashier can type into; null when the window has none.
QWidget* firstBox(QWidget* form, Box kind) {
  // A line edit whose parent is a combo box, a spin or date box (QDateTimeEdit derives from
  // QAbstractSpinBox) or a DataGrid belongs to that other kind, so the Line case skips it.
  switch (kind) {
    case Box::Line:
      for (auto* e : form->findChildren<QLineEdit*>())
        if (typable(e) && !e->isReadOnly() && !qobject_cast<QComboBox*>(e->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(e->parentWidget()) && !qobject_cast<ui::DataGrid*>(e->parentWidget()))
          return e;
      break;
    case Box::Combo:
      for (auto* c : form->findChildren<QComboBox*>())
        if (typable(c)) return c;
      break;
    case Box::Date:
      for (auto* d : form->findChildren<QDateTimeEdit*>())
        if (typable(d) && !d->isReadOnly()) return d;
      break;
    case Box::Memo:
      for (auto* m : form->findChildren<QPlainTextEdit*>())
        if (typable(m) && !m->isReadOnly()) return m;
      break;
    // Returns the grid's view, not the grid, and only when its row set has at least one row, so
    // that the typed key has a cell to land on.
    case Box::Grid:
      for (auto* g : form->findChildren<ui::DataGrid*>())
        if (typable(g->view()) && g->rowSet() && g->rowSet()->rowCount() > 0) return g->view();
      break;
  }
  // A null result makes the test skip this kind for the window.
  return nullptr;
}

// Adds to the sales fixture one more goods item, 0901001, with stock in 0101 and a split entry
// that links it to 0201001. The split-off and split definition windows open on this item.
class FormTeardownTest : public till::test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = QStringLiteral("admin");  // every window and every right
    // A boxed set of two parts with stock in the shop, for the split-off and its definition.
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,?,?,?,?,?,?,?)",
              {"0901001", "690901001", "礼盒套装", "LHTZ", "09", "Q", "其他", "个", 0, 300, "T"});
    db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,YSMC,CHKH,KCSL,KCJE,CBJJ) values (?,?,?,?,?,?,?,?)",
              {"0101", "0901001", "001", "黑色", "", 5, 500, 100});
    db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
              {"0901001", "0201001", "手机壳", 1, 100});
  }

  using Open = std::function<QWidget*()>;
  // A window's name for the trace, and the factory that makes it shown nowhere yet. windows()
  // builds a fresh list on each call.
  struct Window {
    const char* name;
    Open open;
  };

  std::vector<Window> windows() {
    return {
        {"sales ticket", [] { return frontdesk::TFormXS_XSD_POS::CreateForTicket(nullptr, {}); }},
        {"return ticket", [] { return frontdesk::TFormXS_THD_POS::CreateForTicket(nullptr, {}); }},
        {"split-off",
         [this] {
           // The split-off window is made from these two fixture row sets: a header whose BMBM is
           // 0101 and one line for 0901001, made the current row before the window is created.
           header_.load(db::Rows({"BMBM"}, {{"0101"}}));
           lines_.load(db::Rows({"SPBM"}, {{"0901001"}}));
           lines_.setCurrentRow(0);
           return frontdesk::TFormKC_CLD_POS::CreateForTicketLine(nullptr, header_, lines_);
         }},
        {"replenishment order",
         [] {
           // The New button is clicked before the window is returned, so each case starts from the
           // state that New leaves.
           auto* f = frontdesk::TFormXS_BHD::CreateForOrder(nullptr, {}, {});
           f->btNew->click();
           return f;
         }},
        {"split definition", [] { return frontdesk::TFormSPSplit::CreateForSplitGoods(nullptr, "0901001"); }},
        {"handover", [] { return TFormXS_JBD::CreateForPlace(nullptr, QStringLiteral("前台")); }},
        {"top-up", [] { return members::TFormJS_CZD::CreateForMember(nullptr, "1002"); }},
        {"redemption", [] { return members::TFormHY_DFD::CreateForMember(nullptr, "1002"); }},
        {"card issue", [] { return members::TFormHY_Card_Sale::CreateForMember(nullptr, "1002"); }},
    };
  }

  // Kept in the fixture, not inside the lambda, so that they outlive the split-off window that is
  // made from them and destroyed later in the test body.
  db::RowSet header_, lines_;
};

TEST_P(FormTeardownTest, EachDocumentWindowGoesWithTheFocusInEachKindOfBox) {
  for (const Window& w : windows()) {
    // Counts the kinds of box that were found in this window; the check after the loop needs at
    // least one.
    int kinds = 0;
    for (Box kind : {Box::Line, Box::Combo, Box::Date, Box::Memo, Box::Grid}) {
      SCOPED_TRACE(std::string(w.name) + ", " + boxName(kind));
      // Cleared before opening, so that when a window fails to open, the failure shows only that
      // window's messages.
      msgs.clear();
      // The window is owned here; reset() below destroys it while it is still shown.
      std::unique_ptr<QWidget> form(w.open());
      ASSERT_TRUE(form) << msgs.texts().join(' ').toStdString();
      test::showActive(form.get());
      QWidget* box = firstBox(form.get(), kind);
      // The window opened for a missing kind is still destroyed when form leaves scope at the end
      // of this pass.
      if (!box) continue;
      ++kinds;
      box->setFocus(Qt::TabFocusReason);
      // The focus can arrive later through the event loop. A combo box or a grid view may pass it
      // to a child editor, so a descendant of box counts as well.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == box || box->isAncestorOf(f));
      }));
      // The key goes to whatever holds the focus, which may be that inner child rather than box
      // itself.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
      // Cleared again, so that only messages raised while the window is destroyed reach the check
      // below.
      msgs.clear();
      form.reset();
      EXPECT_EQ(msgs.texts(), QStringList());
    }
    EXPECT_GE(kinds, 1) << w.name;  // the split definition has its grid only
  }
}

// Each test runs once for each engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, FormTeardownTest, TILL_ENGINES);

}  // namespace
