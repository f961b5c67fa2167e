// The cashier's windows on the screens of real tills (1024×768, 1280×800, 1920×1080 and a narrow
// 800×600, side by side on the offscreen platform), in the program's own font: every control of
// the ticket forms and their settlement dialogs is on the screen and not cut, the lines' code,
// name, quantity, price and amount are in sight without scrolling and the code and name stay when
// the grid scrolls sideways, the form and every text on it grow by the screen's width / 1024, the
// memo is left out on a narrow screen, and the list windows show at least ten rows. The layout
// does not depend on the engine, so these run on SQLite only.

#include "core/DataModule.h"
#include "core/pickers/PickerForm.h"
#include "core/ui/DataGrid.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/ProgramImages.h"
#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/checkout/Payment.h"
#include "frontdesk/shift/HandoverRecordsForm.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace till;
using namespace till::frontdesk;

namespace {

QScreen* screenOf(int width, int height) {
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry().size() == QSize(width, height)) return s;
  return nullptr;
}

// The controls a cashier sees: boxes, buttons, labels, check boxes, grids; not the parts inside a
// grid, a combo box or a scrolled area.
bool isControl(const QWidget* w, const QWidget* form) {
  if (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w) &&
      !qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QPlainTextEdit*>(w) &&
      !qobject_cast<const ui::DataGrid*>(w))
    return false;
  for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
    if (qobject_cast<const ui::DataGrid*>(p) || qobject_cast<const QComboBox*>(p) ||
        qobject_cast<const QAbstractScrollArea*>(p))
      return false;
  return true;
}

// Every shown control lies inside each of its parents and the window inside the screen's free
// area; no button, label or box is narrower or lower than it needs for its text.
void expectWholeOnScreen(QWidget* form, const QScreen* screen) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // texts set a moment ago
  EXPECT_TRUE(screen->availableGeometry().contains(form->frameGeometry()))
      << form->objectName().toStdString() << " " << form->frameGeometry().width() << "x" << form->frameGeometry().height();
  int checked = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w, form)) continue;
    ++checked;
    const std::string name = (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) + u' ' +
                                                               (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                                : qobject_cast<QAbstractButton*>(w)
                                                                    ? qobject_cast<QAbstractButton*>(w)->text()
                                                                    : QString())
                                                         : w->objectName())
                                 .toStdString();
    for (QWidget* p = w; p != form; p = p->parentWidget()) {
      const QRect inParent = p->geometry();
      EXPECT_TRUE(p->parentWidget()->rect().contains(inParent)) << name << " cut by its parent";
    }
    // A box that scrolls and a label that wraps need no room for all of their text.
    if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<ui::DataGrid*>(w) ||
        (qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->wordWrap()))
      continue;
    const QSize need = w->minimumSizeHint();
    EXPECT_GE(w->width(), need.width()) << name << " narrower than its text";
    EXPECT_GE(w->height(), need.height()) << name << " lower than its text";
  }
  EXPECT_GE(checked, 3);
}

// The column lies inside the grid's viewport with the grid scrolled to its left edge.
bool columnInSight(ui::DataGrid* grid, const char* field) {
  const int c = grid->columnOf(QLatin1String(field));
  if (c < 0 || !grid->column(c).visible) return false;
  QTableView* v = grid->view();
  v->horizontalScrollBar()->setValue(0);
  const int x = v->columnViewportPosition(c);
  return x >= 0 && x + v->columnWidth(c) <= v->viewport()->width();
}

// Scrolled to the right end, the frozen view still shows the goods code and name at the left.
void expectCodeAndNameStay(ui::DataGrid* grid) {
  QTableView* v = grid->view();
  v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
  EXPECT_GT(v->horizontalScrollBar()->value(), 0) << "the lines are wider than the grid";
  QTableView* frozen = grid->frozenView();
  EXPECT_TRUE(frozen->isVisible());
  for (const char* field : {"SPBM", "SPMC"}) {
    const int c = grid->columnOf(QLatin1String(field));
    EXPECT_TRUE(grid->isFrozen(c)) << field;
    EXPECT_FALSE(frozen->isColumnHidden(c)) << field;
    const int x = frozen->columnViewportPosition(c);
    EXPECT_GE(x, 0) << field;
    EXPECT_LE(x + frozen->columnWidth(c), frozen->width()) << field;
    EXPECT_EQ(frozen->columnWidth(c), v->columnWidth(c)) << field;
  }
  // A cell far to the right as the current one does not push them away either.
  const int last = grid->columnOf(QStringLiteral("HJ"));
  grid->setCurrentCell(0, last);
  EXPECT_TRUE(frozen->isVisible());
  EXPECT_FALSE(frozen->isColumnHidden(grid->columnOf(QStringLiteral("SPMC"))));
  v->horizontalScrollBar()->setValue(0);
}

// The label of the form with this text.
QWidget* labelOf(QWidget* form, const char* text) {
  for (QLabel* l : form->findChildren<QLabel*>())
    if (l->text() == QString::fromUtf8(text)) return l;
  ADD_FAILURE() << "no label " << text;
  return form;
}

// The widgets' texts are in the program's font size (10) times the factor.
void expectTextsGrown(QWidget* form, std::initializer_list<QWidget*> widgets, double factor) {
  for (QWidget* w : widgets) {
    ASSERT_TRUE(w && w->window() == form);
    EXPECT_NEAR(w->font().pointSizeF(), 10 * factor, 0.01) << w->metaObject()->className() << " "
                                                            << w->objectName().toStdString();
  }
}

class ScreenFitTest : public test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(screenOf(1024, 768) && screenOf(1920, 1080) && screenOf(1280, 800) && screenOf(800, 600))
        << "the test program runs on the screens of tests/screens/screens.json";
    font_ = QApplication::font();
    ApplySkin();  // the program's font and style sheet
  }
  void TearDown() override {
    qApp->setStyleSheet({});
    QApplication::setFont(font_);
    SalesFixture::TearDown();
  }

  // A window on the screen of this size that owns the forms the test opens.
  QWidget* ownerOn(int width, int height) {
    const QScreen* s = screenOf(width, height);
    owners_.push_back(std::make_unique<QWidget>());
    owners_.back()->setGeometry(QRect(s->geometry().topLeft() + QPoint(20, 20), QSize(200, 100)));
    return owners_.back().get();
  }
  // A line of goods on the ticket, so the grid shows a row.
  static void scan(QLineEdit* entry) {
    entry->setFocus();
    test::typeText("6900000000024");
    test::key(Qt::Key_Return);
  }

  QFont font_;
  std::vector<std::unique_ptr<QWidget>> owners_;  // outlive the forms they own
};

struct ScreenCase {
  int width, height;
};

class TicketOnScreen : public ScreenFitTest {};

TEST_P(TicketOnScreen, TheSalesTicketFitsTheScreenAndShowsTheLinesPricesWithoutScrolling) {
  for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{1280, 800}, ScreenCase{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    const QScreen* screen = screenOf(sc.width, sc.height);
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(ownerOn(sc.width, sc.height), {}));
    test::activate(f.get());
    EXPECT_EQ(f->screen(), screen);
    scan(f->Edit_Codebar);
    ASSERT_EQ(f->ticket().lines().text(0, "SPBM"), "0201001");

    const double factor = sc.width / 1024.0;
    EXPECT_DOUBLE_EQ(f->grid->scale(), factor);
    EXPECT_NEAR(f->font().pointSizeF(), 10 * factor, 0.01);
    EXPECT_EQ(f->geometry(), screen->availableGeometry());
    expectWholeOnScreen(f.get(), screen);
    EXPECT_TRUE(f->Memo_MSG->isVisible());
    const auto* picture = f->findChild<QLabel*>("Image_Title");
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->pixmap().isNull());
    // The tool bar stands above the header, its left edge on the sale-type label's.
    const auto* saleType = f->findChild<QLabel*>("Label_LX");
    ASSERT_TRUE(saleType);
    EXPECT_EQ(f->toolBar->mapTo(f.get(), QPoint()).x(), saleType->mapTo(f.get(), QPoint()).x());
    EXPECT_LT(f->toolBar->mapTo(f.get(), QPoint()).y(), saleType->mapTo(f.get(), QPoint()).y());

    // The price and amount columns of the shop's price basis.
    for (const char* field : {"SPBM", "SPMC", "SL", "DJ", "DJ_HS", "HJ"}) {
      const int c = f->grid->columnOf(QLatin1String(field));
      if (f->grid->column(c).visible) {
        EXPECT_TRUE(columnInSight(f->grid, field)) << field;
      }
    }
    for (const char* field : {"SPBM", "SPMC", "SL", "HJ"}) EXPECT_TRUE(f->grid->column(f->grid->columnOf(field)).visible) << field;
    expectCodeAndNameStay(f->grid);
    // Rows as tall as the grown font needs.
    EXPECT_GE(f->grid->view()->rowHeight(0), QFontMetrics(f->grid->font()).height());
    // Every text grows with the form, although the skin's style sheet keeps a widget from taking
    // its parent's font: the grid's cells and titles, a cell being typed, labels, boxes, buttons.
    expectTextsGrown(f.get(), {f->grid->view(), f->grid->view()->horizontalHeader(), f->Edit_ID, f->Edit_Codebar,
                               f->Combo_BM, f->btFinalize, f->CheckBox_Sound, f->Label_SPMC, labelOf(f.get(), "单号：")},
                     factor);
    f->grid->setCurrentCell(0, f->grid->columnOf("SL"));
    f->grid->view()->setFocus();
    test::typeChar('2');
    ASSERT_TRUE(GridEditing(f->grid));
    expectTextsGrown(f.get(), {QApplication::focusWidget()}, factor);
    test::key(Qt::Key_Escape);
  }
}

TEST_P(TicketOnScreen, OnANarrowScreenTheTicketsLeaveTheMessagesOutAndStayOnIt) {
  const QScreen* screen = screenOf(800, 600);
  std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(ownerOn(800, 600), {}));
  test::activate(f.get());
  EXPECT_FALSE(f->Memo_MSG->isVisible());
  EXPECT_DOUBLE_EQ(f->grid->scale(), 1.0);
  expectWholeOnScreen(f.get(), screen);
  std::unique_ptr<TFormXS_THD_POS> r(TFormXS_THD_POS::CreateForTicket(ownerOn(800, 600), {}));
  test::activate(r.get());
  EXPECT_FALSE(r->Memo_MSG->isVisible());
  EXPECT_FALSE(r->Label_Info->isVisible());
  EXPECT_EQ(r->geometry(), screen->availableGeometry());
  expectWholeOnScreen(r.get(), screen);
}

TEST_P(TicketOnScreen, TheReturnTicketFitsTheScreenAndShowsTheLinesPricesWithoutScrolling) {
  app().login.RightsDoc = QStringLiteral("'XTD1','XTD2','XTD5','XTD6'");
  for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    const QScreen* screen = screenOf(sc.width, sc.height);
    std::unique_ptr<TFormXS_THD_POS> f(TFormXS_THD_POS::CreateForTicket(ownerOn(sc.width, sc.height), {}));
    test::activate(f.get());
    scan(f->Edit_Codebar);
    ASSERT_EQ(f->grid->rowSet()->text(0, "SPBM"), "0201001");
    EXPECT_DOUBLE_EQ(f->grid->scale(), sc.width / 1024.0);
    EXPECT_EQ(f->geometry(), screen->availableGeometry());
    expectWholeOnScreen(f.get(), screen);
    EXPECT_TRUE(f->Memo_MSG->isVisible());
    expectTextsGrown(f.get(), {f->grid->view(), f->Edit_Codebar}, sc.width / 1024.0);
    // The price of the shop's price basis, and the amount paid back.
    const char* price = f->grid->column(f->grid->columnOf("DJ")).visible ? "DJ" : "DJ_HS";
    for (const char* field : {"SPBM", "SPMC", "SL", price, "HJ"}) EXPECT_TRUE(columnInSight(f->grid, field)) << field;
    expectCodeAndNameStay(f->grid);
  }
}

TEST_P(TicketOnScreen, TheSettlementDialogsGrowWithTheScreenAndStayOnIt) {
  for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    const QScreen* screen = screenOf(sc.width, sc.height);
    const double factor = sc.width / 1024.0;
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(QStringLiteral("6900000000024"));
    QWidget* owner = ownerOn(sc.width, sc.height);
    {
      SalesPayment pay(tk.header(), tk.settlement(), tk.paymentMethods(), tk.systemOptions(), nullptr, &ui);
      pay.Show();
      TFormAssignJE2 p(owner, pay, tk.header());
      test::activate(&p);
      EXPECT_DOUBLE_EQ(p.grid->scale(), factor);
      EXPECT_EQ(p.size(), QSize(int(std::lround(640 * factor)), int(std::lround(420 * factor))).expandedTo(p.minimumSize()));
      expectWholeOnScreen(&p, screen);
      expectTextsGrown(&p, {p.grid->view(), p.btOK, p.Label_Hints}, factor);
      // The amounts panel in its large bold font, grown with the rest.
      EXPECT_TRUE(p.Label_YJS->font().bold());
      EXPECT_NEAR(QFontInfo(p.Label_YJS->font()).pointSizeF(), 20 * factor, 0.6);
    }
    {
      ReturnSettlement s(tk.header(), tk.settlement(), tk.paymentMethods(), "XTD_POS", &ui.owner);
      s.Show();
      TFormAssignJE1 d(s, owner);
      test::activate(&d);
      EXPECT_DOUBLE_EQ(d.grid->scale(), factor);
      expectWholeOnScreen(&d, screen);
    }
    ticket.reset();
  }
}

TEST_P(TicketOnScreen, TheReportWindowsFillTheScreenAndShowTenRowsAtLeast) {
  for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{1280, 800}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    const QScreen* screen = screenOf(sc.width, sc.height);
    std::vector<std::unique_ptr<TReportForm>> reports;
    reports.push_back(std::make_unique<TFormXS201>(ownerOn(sc.width, sc.height)));
    reports.push_back(std::make_unique<TFormXS202>(ownerOn(sc.width, sc.height)));
    reports.push_back(std::make_unique<TFormXS203>(ownerOn(sc.width, sc.height)));
    for (const auto& f : reports) {
      SCOPED_TRACE(f->objectName().toStdString());
      test::activate(f.get());
      EXPECT_EQ(f->geometry(), screen->availableGeometry());
      EXPECT_TRUE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
      QTableView* v = f->grid()->view();
      EXPECT_GE(v->viewport()->height(), 10 * v->verticalHeader()->defaultSectionSize());
      // Made smaller by hand, the window still keeps ten rows.
      f->showNormal();
      f->resize(400, 100);
      QTest::qWait(0);
      EXPECT_GE(v->viewport()->height(), 10 * v->verticalHeader()->defaultSectionSize());
      expectWholeOnScreen(f.get(), screen);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SQLite, TicketOnScreen, testing::Values(db::Engine::SQLite));

}  // namespace

namespace {

// The title panels' and the login's pictures are drawn by the program for every appearance
// variant; a name it has no picture of gives none.
TEST(ProgramImagesTest, EveryPictureTheWindowsAskForIsDrawn) {
  for (int variant = 0; variant <= 2; ++variant)
    for (const char* name : {"qtxs_", "qtth_", "logo_pos_", "logo_login_"}) {
      const QPixmap p = ui::ProgramImage(QLatin1String(name) + QString::number(variant));
      EXPECT_FALSE(p.isNull()) << name << variant;
      EXPECT_GE(p.height(), 32) << name << variant;
    }
  EXPECT_FALSE(ui::ProgramImage("qt_bkg").isNull());
  EXPECT_TRUE(ui::ProgramImage("logo_other_1").isNull());
  EXPECT_TRUE(ui::ProgramImage("qtxs_").isNull());
}

}  // namespace
