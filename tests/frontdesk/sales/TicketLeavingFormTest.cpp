// The ticket windows offscreen under real key events, on both engines, where the cashier leaves a
// ticket or takes lines off it: a payment the outside program took (F12, F5, the payment code,
// Esc) is stored with the ticket before every way out — retrieving a held ticket, a neighbour
// ticket, holding it for a new one, another number typed into the ID box, closing the window —
// and the ticket is found again and finished; leaving is refused, naming the payment, while the
// ticket cannot be stored; retrieving asks about an unsaved ticket as Esc does; Ctrl+Delete
// deletes the highlighted line, in the sale and in the return; a refused scan leaves the return
// as it was.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

#include "core/ui/DataGrid.h"
#include "core/ui/InputQueryForm.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/sales/HeldTicketsForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/returns/ReturnFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"

using namespace till;
using namespace till::frontdesk;
using till::test::key;
using till::test::typeText;
using till::test::whenShown;

namespace {

const char* const kCableScan = "6900000000024";  // 0201001
const char* const kCaseScan = "6900000000031";       // 0301001
const char* const kSpeakerScan = "6900000000062";    // 0601001

class TicketLeavingFormTest : public test::ReturnFixture {
 protected:
  void SetUp() override {
    ReturnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.RightsDoc = QStringLiteral("'XSD1','XSD2','XSD5','XSD6','XTD1','XTD2','XTD5','XTD6'");
    app().login.RightsOther = QLatin1String(test::kCashierOtherRights) + QStringLiteral(",'POS_DeleteSP'");
    const QString folder = installFakePayProgram();
    QFile f(folder + "answer.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<AliPayOut><retCode>0</retCode></AliPayOut>");
  }

  std::unique_ptr<TFormXS_XSD_POS> openSale() {
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(nullptr, {}));
    test::activate(f.get());
    return f;
  }
  template <class Form>
  static void scan(Form& f, const char* barcode) {
    f.Edit_Codebar->setFocus();
    typeText(barcode);
    key(Qt::Key_Return);
  }
  // A held ticket of this cashier, to retrieve.
  QString heldTicket() {
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(QString::fromLatin1(kSpeakerScan));
    EXPECT_TRUE(tk.saving().SaveTicket(false));
    const QString id = tk.TicketId;
    ticket.reset();
    return id;
  }
  // 提单 (Ctrl+T) choosing the held ticket `id` in the list.
  static void retrieve(const QString& id) {
    whenShown<TFormXS_TD>([id](TFormXS_TD* d) {
      const int row = d->grid->rowSet()->find("ID", id);
      ASSERT_GE(row, 0) << id.toStdString();
      d->grid->setCurrentCell(row, 0);
      QTest::keyClick(d->edFilter, Qt::Key_Enter);
    });
    QWidget* form = QApplication::activeWindow();
    key(Qt::Key_T, Qt::ControlModifier);
    backTo(form);
  }
  // F12 on the ticket, F5 in the payment dialog with a payment code, then Esc: the program took
  // what was due.
  static void payByAlipayAndLeaveTheDialog(QWidget* form) {
    whenShown<TFormAssignJE2>([](TFormAssignJE2* d) {
      whenShown<TFormInputQuery>([](TFormInputQuery*) {
        typeText("280000000000000001");
        key(Qt::Key_Return);
      });
      key(Qt::Key_F5);
      backTo(d);
      key(Qt::Key_Escape);
    });
    key(Qt::Key_F12);
    backTo(form);
  }
  // The window below a dialog that went is active again (a window manager hands it back a moment
  // later).
  static void backTo(QWidget* w) {
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(
        QTest::qWaitFor([w] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == w; }));
  }
  QStringList storedSettlement(const QString& id) {
    const db::Rows r = db().query("select BM,SK from XSD_JS where ID=? order by XH", {id});
    QStringList out;
    for (int i = 0; i < r.size(); ++i) out << r.text(i, "BM") + "=" + QString::number(r.number(i, "SK"));
    return out;
  }
  static QString held(double amount) {
    return QStringLiteral("本单已通过[支付宝]收款%1元，本单已经挂单保存，提单后可以继续落单！").arg(amount);
  }
  static void click(ui::DataGrid* grid, int row) {
    QTableView* v = grid->view();
    const QRect cell = v->visualRect(v->model()->index(row, grid->columnOf("SL")));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
  }
};

TEST_P(TicketLeavingFormTest, APaidTicketIsStoredBeforeEveryWayOutAndIsFinishedLater) {
  const QString other = heldTicket();
  struct Way {
    const char* name;
    bool typedNumbers;  // [POS] DH off: the cashier types the ticket numbers
    std::function<void(TFormXS_XSD_POS&)> leave;
  };
  const Way ways[] = {
      {"retrieving another held ticket", false, [&](TFormXS_XSD_POS&) { retrieve(other); }},
      {"the previous ticket", false, [](TFormXS_XSD_POS&) { key(Qt::Key_PageUp, Qt::ControlModifier); }},
      {"holding it for a new ticket", false, [](TFormXS_XSD_POS&) { key(Qt::Key_G, Qt::ControlModifier); }},
      {"another number typed into the ID box", true,
       [](TFormXS_XSD_POS& f) {
         key(Qt::Key_1, Qt::ControlModifier);  // 101: the ID box
         EXPECT_TRUE(f.Edit_ID->hasFocus());
         f.Edit_ID->end(false);
         typeText("9");
       }},
      {"closing the window", false, [](TFormXS_XSD_POS&) { key(Qt::Key_Escape); }},
  };
  QString paid;
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    app().DefaultIni->writeBool("POS", "DH", !w.typedNumbers);
    auto f = openSale();
    SalesTicket& tk = f->ticket();
    if (w.typedNumbers) {
      ASSERT_TRUE(f->Edit_ID->hasFocus());
      typeText("T20240001");
      key(Qt::Key_Return);
      ASSERT_TRUE(tk.isOpen());
    }
    scan(*f, kCableScan);
    const double due = tk.headerNumber("YJS");
    ASSERT_GT(due, 0);
    msgs.clear();
    payByAlipayAndLeaveTheDialog(f.get());
    paid = tk.TicketId;
    EXPECT_EQ(msgs.texts(), QStringList{"[支付宝支付]成功！"});
    // Held with the payment at once, before anything else happened.
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {paid}), "F");
    EXPECT_EQ(storedSettlement(paid), QStringList{"05=" + QString::number(due)});

    msgs.clear();
    w.leave(*f);
    EXPECT_EQ(msgs.texts(), QStringList{held(due)});
    EXPECT_TRUE(!f->isVisible() || !tk.isOpen() || tk.TicketId != paid) << "the ticket was not left";
    EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {paid}), "F");
    EXPECT_EQ(storedSettlement(paid), QStringList{"05=" + QString::number(due)});
    EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=?", {paid}), "0201001");
  }

  // The last paid ticket is found among the held ones and finished: the payment is on its line.
  app().DefaultIni->writeBool("POS", "DH", true);
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  retrieve(paid);
  ASSERT_EQ(tk.TicketId, paid);
  const double due = tk.headerNumber("YJS");
  whenShown<TFormAssignJE2>([due](TFormAssignJE2* d) {
    SalesPayment& p = d->payment();
    EXPECT_DOUBLE_EQ(p.lines().number(p.lines().find("BM", "05"), "SK"), due);
    EXPECT_DOUBLE_EQ(p.SettledTotal, due);
    key(Qt::Key_F1);
  });
  msgs.clear();
  key(Qt::Key_F12);
  backTo(f.get());
  EXPECT_EQ(storedText("select SH from XSD_ZB where ID=?", {paid}), "T");
  EXPECT_EQ(storedSettlement(paid), QStringList{"05=" + QString::number(due)});
  EXPECT_NE(tk.TicketId, paid);  // on to the next ticket
}

// The ticket cannot be stored when the program took the payment (the settlement table is away):
// every way out is refused with the payment's name and the ticket stays as it is; once it can be
// stored, closing the window holds it.
TEST_P(TicketLeavingFormTest, LeavingIsRefusedWhileThePaidTicketCannotBeStored) {
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  scan(*f, kCableScan);
  const double due = tk.headerNumber("YJS");
  db().exec("alter table XSD_JS rename to XSD_JS_AWAY");
  msgs.clear();
  payByAlipayAndLeaveTheDialog(f.get());
  ASSERT_EQ(msgs.shown.size(), 2u) << msgs.texts().join('\n').toStdString();
  EXPECT_TRUE(msgs.shown[1].text.startsWith("保存失败！原因：")) << msgs.shown[1].text.toStdString();
  const QString id = tk.TicketId;
  const QString refused =
      QStringLiteral("本单已通过[支付宝]收款%1元，本单还没有保存，不能离开本单，请先挂单或落单！").arg(due);
  for (const int k : {int(Qt::Key_PageUp), int(Qt::Key_Escape)}) {
    msgs.clear();
    key(k, k == Qt::Key_PageUp ? Qt::ControlModifier : Qt::NoModifier);
    ASSERT_FALSE(msgs.shown.empty());
    EXPECT_TRUE(msgs.texts().front().startsWith("保存失败！原因：")) << msgs.texts().join('\n').toStdString();
    EXPECT_EQ(msgs.shown.back().text, refused);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(tk.TicketId, id);
    EXPECT_DOUBLE_EQ(tk.settlement().number(0, "SK"), due);
  }
  db().exec("alter table XSD_JS_AWAY rename to XSD_JS");
  msgs.clear();
  key(Qt::Key_Escape);
  EXPECT_EQ(msgs.texts(), QStringList{held(due)});
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(storedText("select SPBM from XSD_MX where ID=?", {id}), "0201001");
  EXPECT_EQ(storedSettlement(id), QStringList{"05=" + QString::number(due)});
}

TEST_P(TicketLeavingFormTest, RetrievingAsksAboutAnUnsavedTicketAsEscDoes) {
  const QString other = heldTicket();
  {
    // A ticket just started is left without a question.
    auto f = openSale();
    retrieve(other);
    EXPECT_EQ(msgs.texts(), QStringList());
    EXPECT_EQ(f->ticket().TicketId, other);
  }
  auto f = openSale();
  SalesTicket& tk = f->ticket();
  scan(*f, kCableScan);
  const QString id = tk.TicketId;
  retrieve(other);  // No, the default answer: the ticket stays
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_EQ(tk.TicketId, id);
  EXPECT_EQ(tk.lines().text(0, "SPBM"), "0201001");
  msgs.clear();
  msgs.answers.push_back(ui::Answer::Yes);
  retrieve(other);
  EXPECT_EQ(msgs.texts(), QStringList{"数据还没有保存，您确信要退出吗？"});
  EXPECT_EQ(tk.TicketId, other);
  EXPECT_EQ(db().scalar("select count(*) from XSD_ZB where ID=?", {id}).toInt(), 0);
}

// Three lines; a click on one, then Ctrl+Delete again and again: each time the line deleted is the
// one highlighted, and the line highlighted afterwards is the one the next Ctrl+Delete deletes.
TEST_P(TicketLeavingFormTest, CtrlDeleteDeletesTheHighlightedLine) {
  const auto deleteByKeys = [this](ui::DataGrid* grid, db::RowSet& lines, int clicked) {
    click(grid, clicked);
    ASSERT_EQ(grid->currentRow(), clicked);
    while (lines.rowCount() > 0) {
      const int at = grid->currentRow();
      ASSERT_GE(at, 0);
      QStringList left = test::columnTexts(lines, "SPBM");
      left.removeAt(at);
      key(Qt::Key_Delete, Qt::ControlModifier);  // 801
      ASSERT_EQ(test::columnTexts(lines, "SPBM"), left);
      if (!left.isEmpty()) {
        EXPECT_EQ(grid->currentRow(), lines.currentRow());
      }
    }
    EXPECT_TRUE(msgs.texts().isEmpty()) << msgs.texts().join('\n').toStdString();
  };
  for (const int clicked : {0, 1, 2}) {
    SCOPED_TRACE(clicked);
    {
      auto f = openSale();
      for (const char* b : {kCableScan, kCaseScan, kSpeakerScan}) scan(*f, b);
      ASSERT_EQ(test::columnTexts(f->ticket().lines(), "SPBM"), QStringList({"0201001", "0301001", "0601001"}));
      deleteByKeys(f->grid, f->ticket().lines(), clicked);
    }
    {
      std::unique_ptr<TFormXS_THD_POS> r(TFormXS_THD_POS::CreateForTicket(nullptr, {}));
      test::activate(r.get());
      for (const char* b : {kCableScan, kCaseScan, kSpeakerScan}) scan(*r, b);
      db::RowSet& lines = *r->grid->rowSet();
      ASSERT_EQ(test::columnTexts(lines, "SPBM"), QStringList({"0201001", "0301001", "0601001"}));
      deleteByKeys(r->grid, lines, clicked);
    }
  }
}

TEST_P(TicketLeavingFormTest, AScanTheReturnRefusesLeavesItAsItWas) {
  std::unique_ptr<TFormXS_THD_POS> r(TFormXS_THD_POS::CreateForTicket(nullptr, {}));
  test::activate(r.get());
  scan(*r, kCableScan);
  db::RowSet& lines = *r->grid->rowSet();
  scan(*r, "zzzz");
  EXPECT_EQ(msgs.texts(), QStringList{"无符合条件的商品！"});
  EXPECT_EQ(test::columnTexts(lines, "SPBM"), QStringList{"0201001"});
  EXPECT_EQ(r->grid->currentRow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TicketLeavingFormTest, TILL_ENGINES);

}  // namespace
