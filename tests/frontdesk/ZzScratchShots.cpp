/*
 * Captures images of the sales, return and XS202 forms at the primary screen's width and logs
 * their geometry, so their layout can be looked at by eye; nothing is asserted. A second test logs
 * which point sizes labels end up with when an application-wide style sheet sets a font and a
 * widget sets its own. A third freezes four columns of the sales grid, scrolls it to the far right
 * and captures images as the current cell moves. The parameterised tests run on SQLite only.
 */
#include "core/ui/DataGrid.h"
#include "frontdesk/XS_XSD_POSForm.h"
#include "frontdesk/XS_THD_POSForm.h"
#include "frontdesk/XS202Form.h"
#include "tests/frontdesk/SalesFixture.h"
#include "tests/support/FormKeys.h"
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QTest>
using namespace till;
using namespace till::frontdesk;
namespace {
void setScreen(int, int) {}
class ZzShots : public till::test::SalesFixture {};
TEST_P(ZzShots, Shots) {
  { int w = QGuiApplication::primaryScreen()->geometry().width(), h = 0; (void)h;
    setScreen(w, h);
    qInfo() << "screen" << QGuiApplication::primaryScreen()->geometry() << QGuiApplication::primaryScreen()->availableGeometry();
    {
      // Created with no parent and an empty argument, then owned by the unique_ptr so the form is
      // destroyed at the end of its block, before the next form opens.
      std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(nullptr, {}));
      test::activate(f.get());
      // The short wait lets the activated form lay itself out and paint before its geometry is
      // logged and it is grabbed.
      QTest::qWait(50);
      qInfo() << "sales" << f->geometry() << f->font();
      // The screen width is part of the file name, so runs on screens of different widths keep
      // separate images.
      f->grab().save(QString("/tmp/shots/sales_%1.png").arg(w));
    }
    {
      std::unique_ptr<TFormXS_THD_POS> f(TFormXS_THD_POS::CreateForTicket(nullptr, {}));
      test::activate(f.get());
      QTest::qWait(50);
      qInfo() << "return" << f->geometry();
      f->grab().save(QString("/tmp/shots/return_%1.png").arg(w));
    }
    {
      TFormXS202 f(nullptr);
      test::activate(&f);
      QTest::qWait(50);
      qInfo() << "xs202" << f.geometry();
      f.grab().save(QString("/tmp/shots/xs202_%1.png").arg(w));
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Engines, ZzShots, testing::Values(till::db::Engine::SQLite));
}
#include <QLabel>
#include <QApplication>
TEST(ZzSkin, FontRule) {
  // The style sheet reaches every widget; the label below then sets a 20 point bold font of its
  // own, the parent 18 points, and a second label sets nothing, so the log shows whether the style
  // sheet or the widget's font wins in each case.
  qApp->setStyleSheet("QWidget { font-family: \"WenQuanYi Micro Hei\"; font-size: 10pt; }");
  QWidget w; auto* l = new QLabel("应收", &w); QFont f = l->font(); f.setPointSize(20); f.setBold(true); l->setFont(f);
  QFont wf = w.font(); wf.setPointSizeF(18); w.setFont(wf); auto* l2 = new QLabel("x", &w);
  w.show(); QTest::qWait(20);
  qInfo() << "label" << QFontInfo(l->font()).pointSize() << l->font().bold() << "inherit" << QFontInfo(l2->font()).pointSize();
  // The empty style sheet takes the global rule off again, so later tests in the same process are
  // not laid out with it.
  qApp->setStyleSheet({});
}
#include <QScrollBar>
#include <QHeaderView>
TEST_P(ZzShots, Frozen) {
  std::unique_ptr<TFormXS_XSD_POS> f(TFormXS_XSD_POS::CreateForTicket(nullptr, {}));
  // Columns are frozen before the form is shown, so it opens with the frozen view already in
  // place.
  f->grid->setFrozenColumns(4);
  test::activate(f.get());
  QTest::qWait(50);
  auto* v = f->grid->view();
  // Scrolling to the maximum moves the ordinary view fully right; the log then shows whether the
  // frozen view is still visible and where it sits.
  v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum());
  QTest::qWait(50);
  qInfo() << "frozen visible" << f->grid->frozenView()->isVisible() << f->grid->frozenView()->geometry() << v->horizontalScrollBar()->value();
  f->grab().save("/tmp/shots/frozen.png");
  // click last column cell
  f->grid->setCurrentCell(0, f->grid->columnOf("HJ"));
  QTest::qWait(50);
  f->grab().save("/tmp/shots/frozen2.png");
  f->grid->setCurrentCell(0, f->grid->columnOf("SPBM"));
  QTest::qWait(50);
  f->grab().save("/tmp/shots/frozen3.png");
}
