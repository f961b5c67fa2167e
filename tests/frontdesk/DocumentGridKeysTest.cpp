// The grids of the document windows under a cashier's typing mistakes, offscreen with real key
// events on both engines: letters typed into every editable number cell of each window, then
// Enter, Tab or Esc. The messages take the focus and run the event loop while they are up, as
// real message boxes do, so an editor closed behind the grid's back would be used after it is
// gone. The window stays, the value stays, no editor is committed or closed twice.

#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalMessages.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

using namespace till;
using namespace till::frontdesk;

namespace {

// Qt's warnings while a case runs (an editor committed or closed by a view that no longer has
// it is one).
QStringList* capturedWarnings = nullptr;
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  // The offscreen platform's own remark on every window shown is no fault of the program.
  if (text.contains(u"propagateSizeHints")) return;
  if (type != QtDebugMsg && type != QtInfoMsg && capturedWarnings) capturedWarnings->append(text);
}

// A window under test: what it works on lives as long as the window.
struct Window {
  std::shared_ptr<void> logic;
  std::unique_ptr<QWidget> form;
  ui::DataGrid* grid = nullptr;

  // The form goes before what it works on (its destructor still reaches it).
  void close() {
    grid = nullptr;
    form.reset();
    logic.reset();
  }
};

class DocumentGridKeysTest : public test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.RightsDoc += QStringLiteral(",'XTD1','XTD2','XTD5','XTD6',") + QLatin1String(test::kAllGoodsDocRights);
    app().login.RightsOther += QStringLiteral(",'SPLIT_SP','QD_YH'");
    // A boxed set in stock with one part, for the split definition.
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,?,?,?,?,?,?,?)",
              {"0901001", "690901001", "礼盒套装", "LHTZ", "09", "Q", "其他", "个", 0, 300, "T"});
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,?,?,?,?,?,?,?)",
              {"0901002", "690901002", "礼盒耳机", "LHEJ", "09", "Q", "其他", "个", 0, 0, "T"});
    db().exec("insert into KC_KCDTB (BMBM,SPBM,YSBM,YSMC,CHKH,KCSL,KCJE,CBJJ) values (?,?,?,?,?,?,?,?)",
              {"0101", "0901001", "001", "黑色", "", 5, 500, 100});
    db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
              {"0901001", "0901002", "礼盒耳机", 2, 100});
  }

 public:
  // The window with its grid, shown; `logic` is what it works on.
  template <class Form>
  static Window windowOf(Form* form, std::shared_ptr<void> logic = {}) {
    Window w{std::move(logic), std::unique_ptr<QWidget>(form), form->grid};
    test::activate(form);
    return w;
  }
  static void scanInto(QLineEdit* box, const char* code) {
    box->setFocus();
    test::typeText(code);
    test::key(Qt::Key_Return);
  }
  // A ticket of one accessory, without its window.
  SalesTicket& accessoryTicket() {
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter("6900000000024");
    return tk;
  }

  Window salesTicket() {
    auto* f = TFormXS_XSD_POS::CreateForTicket(nullptr, QString());
    Window w = windowOf(f);
    scanInto(f->Edit_Codebar, "6900000000024");
    return w;
  }
  Window returnTicket() {
    auto* f = new TFormXS_THD_POS(nullptr);
    Window w = windowOf(f);
    scanInto(f->Edit_Codebar, "6900000000024");
    return w;
  }
  Window payment() {
    SalesTicket& tk = accessoryTicket();
    auto pay = std::make_shared<SalesPayment>(tk.header(), tk.settlement(), tk.paymentMethods(), tk.systemOptions(),
                                              nullptr, &ui);
    pay->Show();
    return windowOf(new TFormAssignJE2(nullptr, *pay, tk.header()), pay);
  }
  Window returnSettlement() {
    SalesTicket& tk = accessoryTicket();
    auto s = std::make_shared<ReturnSettlement>(tk.header(), tk.settlement(), tk.paymentMethods(), "XTD_POS",
                                                &ui.owner);
    s->Show();
    return windowOf(new TFormAssignJE1(*s, nullptr), s);
  }
  Window priceSignOff() {
    SalesTicket& tk = accessoryTicket();
    EXPECT_TRUE(tk.saving().SaveTicket(false));
    return windowOf(TFormXS_QDYH::CreateForTicket(nullptr, tk.TicketId));
  }
  Window replenishment() {
    auto* f = TFormXS_BHD::CreateForOrder(nullptr, QString(), QString());
    Window w = windowOf(f);
    QTest::keyClick(f, Qt::Key_A, Qt::AltModifier);  // 新增[&A]
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->document().isOpen(); }));
    scanInto(f->Edit_TM, "690901001");
    return w;
  }
  Window splitDefinition() { return windowOf(TFormSPSplit::CreateForSplitGoods(nullptr, "0901001")); }

  test::ModalLikeMessages modalMsgs;
};

TEST_P(DocumentGridKeysTest, LettersInEveryNumberCellLeaveTheWindowAndTheValue) {
  const struct {
    const char* window;
    std::function<Window(DocumentGridKeysTest&)> open;
  } windows[] = {
      {"sales ticket", &DocumentGridKeysTest::salesTicket},
      {"return ticket", &DocumentGridKeysTest::returnTicket},
      {"payment", &DocumentGridKeysTest::payment},
      {"return settlement", &DocumentGridKeysTest::returnSettlement},
      {"price sign-off", &DocumentGridKeysTest::priceSignOff},
      {"replenishment", &DocumentGridKeysTest::replenishment},
      {"split definition", &DocumentGridKeysTest::splitDefinition},
  };
  QStringList warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
  for (const auto& w : windows) {
    SCOPED_TRACE(w.window);
    Window win = w.open(*this);
    ASSERT_TRUE(win.grid);
    QPointer<QWidget> alive(win.form.get());
    ui::DataGrid* grid = win.grid;
    db::RowSet* rows = grid->rowSet();
    ASSERT_GT(rows->rowCount(), 0);
    int cells = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
      if (!grid->column(c).visible || !grid->isNumberColumn(c)) continue;
      const QModelIndex cell = grid->gridModel()->index(0, c);
      if (!(cell.flags() & Qt::ItemIsEditable)) continue;
      ++cells;
      SCOPED_TRACE(grid->column(c).fieldName.toStdString());
      const QVariant before = rows->value(0, grid->column(c).fieldName);
      for (const int end : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape}) {
        SCOPED_TRACE(end);
        grid->setCurrentCell(0, c);
        grid->view()->setFocus();
        test::typeText("abc");
        ASSERT_TRUE(GridEditing(grid));
        test::key(end);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(alive);
        EXPECT_TRUE(win.form->isVisible());
        EXPECT_EQ(rows->value(0, grid->column(c).fieldName), before);
        // Esc takes nothing in and says nothing; the other two say why the text was refused.
        EXPECT_EQ(modalMsgs.shown.empty(), end == Qt::Key_Escape) << modalMsgs.texts().join('|').toStdString();
        modalMsgs.clear();
      }
    }
    EXPECT_GT(cells, 0);
    win.close();
    ticket.reset();
  }
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  EXPECT_EQ(warnings, QStringList());
}

// The discount cell's up and down buttons, clicked in its open editor: a percent a click on a
// discountable line; on a line that is not, the sales ticket refuses as it refuses typed text
// and the return does nothing, as their windows say; the manager's sign-off takes it.
TEST_P(DocumentGridKeysTest, TheDiscountButtonsStepAPercentAndLeaveANonDiscountableLine) {
  const struct {
    const char* window;
    std::function<Window(DocumentGridKeysTest&)> open;
    const char* refusal;  // on a non-discountable line; null: no message
    bool steppedThere;
  } windows[] = {
      {"sales ticket", &DocumentGridKeysTest::salesTicket, "该商品不允许打折！", false},
      {"return ticket", &DocumentGridKeysTest::returnTicket, nullptr, false},
      {"price sign-off", &DocumentGridKeysTest::priceSignOff, nullptr, true},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.window);
    Window win = w.open(*this);
    ui::DataGrid* grid = win.grid;
    db::RowSet* rows = grid->rowSet();
    const int zk = grid->columnOf("ZK");
    ASSERT_GE(zk, 0);
    ASSERT_TRUE(grid->column(zk).visible);
    const auto click = [&](const char* button) {
      grid->setCurrentCell(0, zk);
      grid->view()->setFocus();
      const QModelIndex cell = grid->gridModel()->index(0, zk);
      static_cast<QAbstractItemView*>(grid->view())->edit(cell);
      QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(cell));
      ASSERT_TRUE(editor);
      auto* action = editor->findChild<QAction*>(QLatin1String(button));
      ASSERT_TRUE(action);
      action->trigger();
      QCoreApplication::processEvents();
      if (editor) {
        EXPECT_EQ(editor->text(), grid->cellText(0, zk));
      }
      CommitGridEdit(grid);
    };
    ASSERT_EQ(rows->text(0, "DZ"), "T");
    const double start = rows->number(0, "ZK");
    const double price = rows->number(0, "DJ");
    click("stepDown");
    EXPECT_NEAR(rows->number(0, "ZK"), start - 1, 1e-9);
    EXPECT_LT(rows->number(0, "DJ"), price);  // the line follows its discount
    click("stepUp");
    EXPECT_NEAR(rows->number(0, "ZK"), start, 1e-9);
    EXPECT_TRUE(modalMsgs.shown.empty()) << modalMsgs.texts().join('|').toStdString();

    rows->setValue(0, "DZ", "F");
    click("stepDown");
    EXPECT_NEAR(rows->number(0, "ZK"), w.steppedThere ? start - 1 : start, 1e-9);
    EXPECT_EQ(modalMsgs.texts(), w.refusal ? QStringList{QString::fromUtf8(w.refusal)} : QStringList());
    modalMsgs.clear();
    win.close();
    ticket.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DocumentGridKeysTest, TILL_ENGINES);

}  // namespace
