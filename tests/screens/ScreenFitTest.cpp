// The cashier's windows on the screens of real tills (1024×768, 1280×800, 1920×1080 and a narrow
// 800×600, side by side on the offscreen platform), in the program's own font: every control of
// the ticket forms and their settlement dialogs is on the screen and not cut, the lines' code,
// name, quantity, price and amount are in sight without scrolling and the code and name stay when
// the grid scrolls sideways, the form and every text on it grow by the screen's width / 1024, the
// memo is left out on a narrow screen, and the list windows show at least ten rows. The layout
// does not depend on the engine, so these run on SQLite only.

#include "core/DataModule.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/pickers/CodePickerForm.h"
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
#include "frontdesk/shift/HandoverForm.h"
#include "members/MemberRegisterForm.h"
#include "members/documents/TopUpForm.h"
#include "admin/login/LoginForm.h"
#include "admin/menu/MainMenuForm.h"
#include "admin/menu/TillSettingsForm.h"
#include "core/goods/GoodsHistoryForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/goods/StockByDepartmentForm.h"
#include "core/keys/ColumnLayoutForm.h"
#include "core/keys/HotKeyEditorForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/print/ReportDesignForm.h"
#include "core/sheets/ImportDataForm.h"
#include "core/ui/InputQueryForm.h"
#include "core/ui/LockScreenForm.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>
#include <functional>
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

// The box is as wide as its style needs to show the text whole in its font.
bool holdsText(const QLineEdit* e, const QString& text) {
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  const QFontMetrics fm(e->font());
  const QMargins tm = e->textMargins();
  const QSize content(fm.horizontalAdvance(text) + 4 + tm.left() + tm.right(), fm.height());
  return e->width() >= e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, e).width();
}

// The square of a check box, as its style lays it out.
int indicatorWidth(QCheckBox* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  return b->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, b).width();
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
    ui::FitEveryWindowToItsScreen();  // as the program does at its start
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
    EXPECT_TRUE(holdsText(f->Edit_RQ, f->Edit_RQ->text())) << f->Edit_RQ->text().toStdString();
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
  // The cashier's columns are in sight without scrolling: goods, quantity, discount, the price of
  // the shop's price basis and the amount; the date shows whole.
  scan(f->Edit_Codebar);
  ASSERT_EQ(f->ticket().lines().text(0, "SPBM"), "0201001");
  const char* price = f->grid->column(f->grid->columnOf("DJ")).visible ? "DJ" : "DJ_HS";
  for (const char* field : {"SPBM", "SPMC", "SL", "ZK", price, "HJ"}) EXPECT_TRUE(columnInSight(f->grid, field)) << field;
  EXPECT_TRUE(holdsText(f->Edit_RQ, f->Edit_RQ->text())) << f->Edit_RQ->text().toStdString();
  EXPECT_EQ(f->Edit_RQ->text().size(), 10);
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

TEST_P(TicketOnScreen, TheHandoverStaysOnTheNarrowestScreen) {
  for (const ScreenCase sc : {ScreenCase{800, 600}, ScreenCase{1024, 768}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    std::unique_ptr<TFormXS_JBD> f(TFormXS_JBD::CreateForPlace(ownerOn(sc.width, sc.height), "前台"));
    ASSERT_TRUE(f);
    test::activate(f.get());
    EXPECT_EQ(f->screen(), screenOf(sc.width, sc.height));
    expectWholeOnScreen(f.get(), screenOf(sc.width, sc.height));
  }
}

TEST_P(TicketOnScreen, ConfigurationsNumbersAndTheSearchBoxAreWholeAt1024) {
  const QString configuration = "8G+256G";  // the demo handset's
  const QString number = "2403120000000001";  // an administrator's ticket number has 16 digits
  {
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(ownerOn(1024, 768), {}));
    test::activate(f.get());
    scan(f->Edit_Codebar);
    f->ticket().lines().setValue(0, "PZMC", configuration);
    const int c = f->grid->columnOf("PZMC");
    EXPECT_GE(f->grid->view()->columnWidth(c), ui::textCellWidth(f->grid->view(), configuration));
    f->Edit_ID->setText(number);
    EXPECT_TRUE(holdsText(f->Edit_ID, number)) << f->Edit_ID->width();
    f->Edit_ID->setText(f->ticket().IdText);
  }
  {
    std::unique_ptr<TFormXS_THD_POS> f(TFormXS_THD_POS::CreateForTicket(ownerOn(1024, 768), {}));
    test::activate(f.get());
    const int c = f->grid->columnOf("PZMC");
    EXPECT_GE(f->grid->view()->columnWidth(c), ui::textCellWidth(f->grid->view(), configuration));
    f->Edit_ID->setText(number);
    EXPECT_TRUE(holdsText(f->Edit_ID, number)) << f->Edit_ID->width();
    f->Edit_ID->setText(f->ticket().IdText);
  }
  // The member register's search box holds a mobile number, and the window stays whole.
  app().login.RightsOther = "'HY_SEE'";
  members::TFormHY_POS r(ownerOn(1024, 768));
  test::activate(&r);
  EXPECT_TRUE(holdsText(r.filterEdit(), "13912345678")) << r.filterEdit()->width();
  expectWholeOnScreen(&r, screenOf(1024, 768));
}

TEST_P(TicketOnScreen, TheFrozenColumnsScrollWithTheirRows) {
  for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{1280, 800}, ScreenCase{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(ownerOn(sc.width, sc.height), {}));
    test::activate(f.get());
    for (int i = 0; i < 30; ++i) f->ticket().entry().EntryBoxEnter("6900000000024");
    QCoreApplication::processEvents();
    ASSERT_GE(f->ticket().lines().rowCount(), 30);
    QTableView* v = f->grid->view();
    QTableView* frozen = f->grid->frozenView();
    const int code = f->grid->columnOf("SPBM"), quantity = f->grid->columnOf("SL");
    const auto expectRowsLevel = [&](const char* how) {
      QCoreApplication::processEvents();
      EXPECT_EQ(frozen->verticalScrollBar()->maximum(), v->verticalScrollBar()->maximum()) << how;
      EXPECT_EQ(frozen->verticalScrollBar()->value(), v->verticalScrollBar()->value()) << how;
      for (int row = 0; row < f->ticket().lines().rowCount(); ++row) {
        const QRect scrolled = v->visualRect(v->model()->index(row, quantity));
        const QRect still = frozen->visualRect(frozen->model()->index(row, code));
        EXPECT_EQ(frozen->viewport()->mapToGlobal(still.topLeft()).y(), v->viewport()->mapToGlobal(scrolled.topLeft()).y())
            << how << ", row " << row;
        EXPECT_EQ(still.height(), scrolled.height()) << how << ", row " << row;
      }
    };
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 2);
    ASSERT_GT(v->verticalScrollBar()->value(), 0);
    expectRowsLevel("half way down");
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
    expectRowsLevel("at the end");
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
    expectRowsLevel("scrolled to the right");
    // The window made smaller and maximised again, as a window manager does.
    const QRect full = f->geometry();
    f->resize(full.width() * 3 / 4, full.height() * 3 / 4);
    expectRowsLevel("in a smaller window");
    f->setGeometry(full);
    expectRowsLevel("maximised again");
    // Moving through the lines with the keys scrolls both.
    f->grid->setCurrentCell(0, quantity);
    f->grid->view()->setFocus();
    for (int i = 0; i < 29; ++i) test::key(Qt::Key_Down);
    expectRowsLevel("after Down to the last line");
    for (int i = 0; i < 15; ++i) test::key(Qt::Key_Up);
    expectRowsLevel("after Up");
    test::key(Qt::Key_PageDown);
    expectRowsLevel("after Page Down");
    QWheelEvent wheel(QPointF(5, 5), frozen->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(frozen->viewport(), &wheel);
    expectRowsLevel("after the wheel over the frozen columns");
  }
}

TEST_P(TicketOnScreen, OnAWideScreenPicturesCheckBoxesPickersAndMessagesGrowToo) {
  const QScreen* screen = screenOf(1920, 1080);
  const double factor = 1920 / 1024.0;
  std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(ownerOn(1920, 1080), {}));
  test::activate(f.get());
  // The title plate ("前台销售") and the till's mark, drawn at the grown size.
  const auto* plate = f->findChild<QLabel*>("Image_Title");
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->pixmap().size(), QSize(int(std::lround(150 * factor)), int(std::lround(40 * factor))));
  EXPECT_EQ(f->findChild<QLabel*>("Image_Logo")->pixmap().height(), int(std::lround(40 * factor)));
  // A check box's square grows with its text.
  const int plain = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
  EXPECT_EQ(indicatorWidth(f->CheckBox_Sound), int(std::lround(plain * factor)));
  // A picker opened over the ticket (no owner of its own) opens on its screen, grown.
  bool picked = false;
  test::whenShown<TFormChoiceCode>([&](TFormChoiceCode* d) {
    picked = true;
    EXPECT_EQ(d->screen(), screen);
    EXPECT_TRUE(screen->availableGeometry().contains(d->frameGeometry())) << d->frameGeometry().x();
    EXPECT_EQ(d->size(), QSize(int(std::lround(560 * factor)), int(std::lround(420 * factor))).expandedTo(d->minimumSizeHint()));
    expectTextsGrown(d, {d->grid()->view(), d->filterEdit()}, factor);
    // The squares of the check column (启用) grow with the texts.
    QTableView* view = d->grid()->view();
    EXPECT_EQ(view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view), int(std::lround(plain * factor)));
    EXPECT_EQ(view->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view), int(std::lround(plain * factor)));
    test::key(Qt::Key_Escape);
  });
  QString code, name;
  EXPECT_FALSE(ChooseCode(code, name, "商品颜色", "BM_YS", {}));
  EXPECT_TRUE(picked);
  // So does a message box of the program's own.
  test::activate(f.get());
  ui::setMessageService(nullptr);
  bool boxed = false;
  test::whenShown<QMessageBox>([&](QMessageBox* b) {
    boxed = true;
    EXPECT_EQ(b->screen(), screen);
    EXPECT_TRUE(screen->availableGeometry().contains(b->frameGeometry()));
    expectTextsGrown(b, {b->findChild<QLabel*>("qt_msgbox_label"), b->buttons().value(0)}, factor);
    test::key(Qt::Key_Return);
  });
  ui::info("该商品库存数量为零！");
  ui::setMessageService(&msgs);
  EXPECT_TRUE(boxed);
}

// The other windows of the till, each opened over a window on each of the four screens: on the
// screen and whole there (no control cut or narrower than its text), and on the wide screen grown
// as the ticket forms are: the window by the factor (within the screen) and its texts in the
// program's font size times the factor.
class WindowsOnScreen : public ScreenFitTest {
 protected:
  void SetUp() override {
    ScreenFitTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app().login.LoginName = QStringLiteral("admin");  // every right: every button is there
    app().login.RightsOther = QStringLiteral("'HY_SEE'");
    SalesTicket& tk = open();
    tk.entry().EntryBoxEnter(QStringLiteral("6900000000024"));
    goods.setTable("BM_SP");
    goods.open(db(), "select * from BM_SP order by BM");
    grid.setRowSet(&goods, {ui::gridColumn("BM", "编码", 80), ui::gridColumn("MC", "名称", 120)});
    template_ = appPath() + "XSD_POS.rtpl";
    QFile::copy(QStringLiteral(TILL_SOURCE_DIR "/resources/PrintFormatDJ/XSD_POS.rtpl"), template_);
    receipt_ = appPath() + "XSD_POS.xpf";
    QFile::copy(QStringLiteral(TILL_SOURCE_DIR "/resources/PrintFormatDJ/XSD_POS.xpf"), receipt_);
  }

  struct Window {
    const char* name;
    std::function<QWidget*(QWidget* owner)> make;
  };
  std::vector<Window> windows() {
    const QString member = QStringLiteral("1001");
    return {
        {"login", [](QWidget* o) { return new admin::TFormLogin(o); }},
        {"main menu", [](QWidget* o) { return new admin::TFormPosMain(o); }},
        {"settings", [](QWidget* o) { return new admin::TFormSetupPosCS(o); }},
        {"member register", [](QWidget* o) { return new members::TFormHY_POS(o); }},
        {"top-up", [member](QWidget* o) { return members::TFormJS_CZD::CreateForMember(o, member); }},
        {"shift handover", [](QWidget* o) { return TFormXS_JBD::CreateForPlace(o, QStringLiteral("前台")); }},
        {"split-off",
         [this](QWidget* o) { return TFormKC_CLD_POS::CreateForTicketLine(o, ticket->header(), ticket->lines()); }},
        {"purchase history",
         [](QWidget* o) {
           return TFormCX_RKJL::CreateForHistory(o, "0101", QString(), "0201001", QString(), QString(), QString());
         }},
        {"sales history",
         [](QWidget* o) {
           return TFormCX_XSJL::CreateForHistory(o, "0101", QString(), "0201001", QString(), QString(), QString());
         }},
        {"stock by department", [](QWidget* o) { return new TFormKc006(o, "0201001"); }},
        {"goods pictures", [](QWidget* o) { return TFormShowPicture::CreateForGoodsPictures(o, "0201001"); }},
        {"goods search", [this](QWidget* o) { return TFormSearchSP::CreateForLines(o, ticket->lines()); }},
        {"hot keys", [](QWidget* o) { return new TFormHotKeyDef(o, "XSD_POS"); }},
        {"column layout", [this](QWidget* o) { return new TFormSetDisplayStyle(o, &grid, "XSD_POS", QString()); }},
        {"import", [this](QWidget* o) { return TFormImportData::CreateForGrid(o, &grid, "WLDW"); }},
        {"print formats", [](QWidget* o) { return TFormPrintFormat_ALL::CreateForFormat(o, "DJ", "XSD_POS"); }},
        {"report designer", [this](QWidget* o) { return TFormReportDesign::CreateForFile(o, template_); }},
        {"receipt format", [this](QWidget* o) { return TFormSetupXPFormat::CreateForFile(o, receipt_); }},
        {"input box",
         [](QWidget* o) {
           return TFormInputQuery::CreateWithPrompt(o, QStringLiteral("代金券输入"), QStringLiteral("请输入代金券编号："),
                                                    QString(), 0);
         }},
        {"screen lock", [](QWidget* o) { return new TFormLockScreen(o); }},
    };
  }

  db::RowSet goods;
  ui::DataGrid grid;
  QString template_, receipt_;
};

TEST_P(WindowsOnScreen, EveryWindowIsWholeOnEachScreenAndGrowsWithAWideOne) {
  for (const Window& w : windows()) {
    SCOPED_TRACE(w.name);
    QSize designed;  // on the screen the windows are laid out for
    for (const ScreenCase sc : {ScreenCase{1024, 768}, ScreenCase{800, 600}, ScreenCase{1280, 800}, ScreenCase{1920, 1080}}) {
      SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
      const QScreen* screen = screenOf(sc.width, sc.height);
      std::unique_ptr<QWidget> f(w.make(ownerOn(sc.width, sc.height)));
      ASSERT_TRUE(f);
      test::activate(f.get());
      SCOPED_TRACE(testing::Message() << "window " << f->width() << "x" << f->height() << ", at least "
                                      << f->minimumSizeHint().width() << "x" << f->minimumSizeHint().height());
      EXPECT_EQ(f->screen(), screen);
      expectWholeOnScreen(f.get(), screen);
      if (sc.width == 1024) designed = f->size();
      const double factor = ui::FormScale(screen);
      if (factor == 1.0) continue;
      const QSize free = screen->availableGeometry().size();
      // Texts do not grow quite in proportion: within a few per cent of the factor.
      EXPECT_GE(f->width(), std::min(free.width(), int(designed.width() * factor * 0.97))) << f->width();
      EXPECT_GE(f->height(), std::min(free.height(), int(designed.height() * factor * 0.97))) << f->height();
      QList<QWidget*> texts{f.get()};
      for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->isVisible() && b->window() == f.get()) {
          texts << b;
          break;
        }
      for (QLabel* l : f->findChildren<QLabel*>())
        if (l->isVisible() && l->window() == f.get() && !l->text().isEmpty() && !l->font().bold() &&
            std::abs(l->font().pointSizeF() - 10 * factor) < 0.01) {
          texts << l;
          break;
        }
      ASSERT_GE(texts.size(), 2);
      for (QWidget* t : texts)
        EXPECT_NEAR(t->font().pointSizeF(), 10 * factor, 0.01) << t->metaObject()->className() << " "
                                                               << t->objectName().toStdString();
    }
  }
}

// A message box opened over the main menu is never larger than the menu, on any screen.
TEST_P(WindowsOnScreen, AMessageBoxIsNoLargerThanTheMenuBehindIt) {
  ui::setMessageService(nullptr);
  for (const ScreenCase sc : {ScreenCase{800, 600}, ScreenCase{1024, 768}, ScreenCase{1280, 800}, ScreenCase{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
    admin::TFormPosMain menu(ownerOn(sc.width, sc.height));
    test::activate(&menu);
    bool boxed = false;
    test::whenShown<QMessageBox>([&](QMessageBox* b) {
      boxed = true;
      EXPECT_EQ(b->screen(), menu.screen());
      EXPECT_LE(b->frameGeometry().width(), menu.frameGeometry().width());
      EXPECT_LE(b->frameGeometry().height(), menu.frameGeometry().height());
      test::key(Qt::Key_Return);
    });
    ui::info("请在[系统维护->权限设置->菜单->前台]中设置！", "提示：", &menu);
    EXPECT_TRUE(boxed);
  }
  ui::setMessageService(&msgs);
}

INSTANTIATE_TEST_SUITE_P(SQLite, WindowsOnScreen, testing::Values(db::Engine::SQLite));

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
