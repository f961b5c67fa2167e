// The report forms offscreen under real key events, on both engines: the cashier's document
// report (kinds, ranges, arrears box, footer, opening a document, export and print only after a
// query), the goods report (lists, the stock column's right, Enter), the handover records with
// a handover's lines.

#include "core/ui/DataGrid.h"
#include "core/FormLinks.h"
#include "core/ui/LookupCombo.h"
#include "frontdesk/shift/HandoverRecordsForm.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"
#include "frontdesk/shift/HandoverPaymentsForm.h"
#include "tests/frontdesk/shift/HandoverFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace till;
using till::test::Doc;

class ReportFormsTest : public till::test::HandoverFixture {
 protected:
  template <class Form>
  std::unique_ptr<Form> shown(std::unique_ptr<Form> f) {
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
    return f;
  }
  QStringList column(TReportForm& f, const char* field) {
    QStringList out;
    for (int r = 0; r < f.rows().rowCount(); ++r) out << f.rows().text(r, QLatin1String(field));
    return out;
  }
  void doubleClickRow(ui::DataGrid* grid, int row) {
    QWidget* vp = grid->view()->viewport();
    const QModelIndex idx = grid->view()->model()->index(row, 1);
    const QPoint at = grid->view()->visualRect(idx).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
  }
};

TEST_P(ReportFormsTest, DocumentReportQueriesOnlyWhenAsked) {
  addShift();
  auto f = shown(std::make_unique<TFormXS202>());
  EXPECT_EQ(f->windowTitle(), "单据明细表-孙收银");
  EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
  EXPECT_TRUE(f->Radio_Kind[0]->isChecked());
  EXPECT_TRUE(f->Radio_Range[0]->isChecked());
  EXPECT_EQ(f->RadioGroup_Kind->title(), "单据类型");
  EXPECT_EQ(f->CheckBox_WJS->text(), "未结算大于零(即欠帐)");
  // On this 800-pixel screen every kind's and range's label has its room.
  ASSERT_LE(QGuiApplication::primaryScreen()->availableGeometry().width(), 800);
  for (QRadioButton* r : {f->Radio_Kind[0], f->Radio_Kind[1], f->Radio_Kind[2], f->Radio_Range[0], f->Radio_Range[1]})
    EXPECT_GE(r->width(), r->sizeHint().width()) << r->text().toStdString();
  EXPECT_FALSE(f->queried());
  EXPECT_EQ(f->rows().rowCount(), 0);
  // Export and print do nothing before the first query.
  f->btExport->click();
  f->btPrint->click();
  EXPECT_TRUE(msgs.fileDialogs.empty());

  QTest::keyClick(f.get(), Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->queried(); }));
  EXPECT_EQ(column(*f, "ID"), QStringList({"S1", "S2", "S6"}));
  const int zje = f->grid()->columnOf("YJS");
  EXPECT_EQ(f->grid()->footerText(zje), "260.00");
  EXPECT_EQ(f->grid()->footerText(f->grid()->columnOf("ID")), "合计(记录:3)");
  EXPECT_EQ(f->grid()->cellText(0, f->grid()->columnOf("RQ")).size(), 19);  // with the time

  f->CheckBox_WJS->setChecked(true);
  f->btHZ->click();
  EXPECT_EQ(column(*f, "ID"), QStringList({"S2"}));

  // Another kind closes the list; the arrears box is the tickets' only.
  f->Radio_Kind[2]->click();
  EXPECT_FALSE(f->queried());
  EXPECT_EQ(f->rows().rowCount(), 0);
  EXPECT_TRUE(f->CheckBox_WJS->isHidden());
  f->btHZ->click();
  EXPECT_EQ(column(*f, "ID"), QStringList({"C1", "C2"}));  // the ticked box does not filter top-ups
  EXPECT_EQ(f->grid()->columnOf("SKQZ"), -1);
  EXPECT_EQ(f->grid()->footerText(f->grid()->columnOf("ZS")), "0.00");
  EXPECT_EQ(f->grid()->footerText(f->grid()->columnOf("JE")), "");
  EXPECT_EQ(f->grid()->cellText(0, f->grid()->columnOf("RQ")).size(), 10);  // the date alone
  f->Radio_Kind[1]->click();
  EXPECT_FALSE(f->CheckBox_WJS->isHidden());
  f->CheckBox_WJS->setChecked(false);
  f->Radio_Range[1]->click();
  f->btHZ->click();
  EXPECT_EQ(column(*f, "ID"), QStringList({"R1", "R2"}));
  EXPECT_GE(f->grid()->columnOf("FKQZ"), 0);

  // A double click opens the document through its form.
  QStringList opened;
  FormLinks& o = formLinks();
  const FormLinks saved = o;
  o.returnTicket = [&](QWidget*, const QString& id) { opened << id; };
  doubleClickRow(f->grid(), 1);
  o = saved;
  EXPECT_EQ(opened, QStringList({"R2"}));

  // Export of the shown rows, titled with the caption.
  const QString book = appPath() + "docs.xlsx";
  msgs.files = {book};
  f->btExport->click();
  EXPECT_TRUE(QFileInfo::exists(book)) << msgs.lastText().toStdString();
  ASSERT_FALSE(msgs.fileDialogs.empty());
  EXPECT_TRUE(msgs.fileDialogs.back().fileName.contains("单据明细表-孙收银"));
  const TablePrintOptions p = f->printSetup();
  EXPECT_EQ(p.title, "单据明细表-孙收银");
  EXPECT_FALSE(p.landscape);
  EXPECT_EQ(p.paperSize, 9);
  EXPECT_EQ(p.titleAlign, 0);
  EXPECT_EQ(p.footer, "制表日期：" + app().BusinessDate.toString("yyyy-MM-dd"));
}

TEST_P(ReportFormsTest, TheDocumentReportShowsWhatTheWindowOfADocumentChanged) {
  addShift();
  auto f = shown(std::make_unique<TFormXS202>());
  f->Radio_Kind[2]->click();
  f->btHZ->click();
  ASSERT_EQ(column(*f, "ID"), QStringList({"C1", "C2"}));
  FormLinks& o = formLinks();
  const FormLinks saved = o;
  // The first top-up's window changes nothing: the list stays on it.
  o.topUp = [](QWidget*, const QString&) {};
  doubleClickRow(f->grid(), 0);
  EXPECT_EQ(column(*f, "ID"), QStringList({"C1", "C2"}));
  EXPECT_EQ(f->grid()->currentRow(), 0);
  // The second one's approval is taken back in its window: it is no longer the cashier's.
  o.topUp = [this](QWidget*, const QString& id) { db().exec("update CZD_ZB set SH='F' where ID=?", {id}); };
  doubleClickRow(f->grid(), 1);
  o = saved;
  EXPECT_EQ(column(*f, "ID"), QStringList({"C1"}));
  EXPECT_EQ(f->grid()->footerText(f->grid()->columnOf("ID")), "合计(记录:1)");
}

TEST_P(ReportFormsTest, GoodsReportByKeys) {
  addShift();
  auto f = shown(std::make_unique<TFormXS203>());
  EXPECT_EQ(f->windowTitle(), "商品明细表-孙收银");
  EXPECT_FALSE(f->queried());
  // The lists start on "全部"; categories are indented by level.
  EXPECT_EQ(f->DBLookupComboboxEh_LB->keyValue().toString(), "%");
  EXPECT_EQ(f->DBLookupComboboxEh_PP->keyValue().toString(), "%");
  EXPECT_EQ(f->DBLookupComboboxEh_LB->currentText(), "全部");
  db::RowSet& lb = f->categories();
  EXPECT_EQ(lb.text(0, "BM"), "%");
  EXPECT_EQ(lb.text(lb.find("BM", "0101"), "MC"), "    智能手机");
  EXPECT_EQ(lb.text(lb.find("BM", "01"), "MC"), "手机");
  EXPECT_EQ(f->brands().text(0, "MC"), "全部");
  // Enter moves from control to control.
  f->Radio_Range[0]->setFocus();
  QTest::keyClick(f->Radio_Range[0], Qt::Key_Return);
  EXPECT_FALSE(f->Radio_Range[0]->hasFocus());

  QTest::keyClick(f.get(), Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->queried(); }));
  EXPECT_EQ(column(*f, "SPBM"), QStringList({"", "0101001", "0201001", "0601001"}));
  EXPECT_EQ(f->grid()->currentRow(), 0);
  ui::DataGrid* g = f->grid();
  // Costs and the stock hidden from this cashier.
  for (const char* hidden : {"XSCB", "XSML", "XSMLL", "KCSL"}) {
    const int c = g->columnOf(hidden);
    ASSERT_GE(c, 0) << hidden;
    EXPECT_FALSE(g->column(c).visible) << hidden;
  }
  EXPECT_TRUE(g->column(g->columnOf("XSJE")).visible);
  EXPECT_EQ(g->column(g->columnOf("XSJE")).caption, "销售|金额");

  f->DBLookupComboboxEh_LB->setKeyValue("01");
  f->btHZ->click();
  EXPECT_EQ(column(*f, "SPBM"), QStringList({"", "0101001"}));
  EXPECT_TRUE(f->printSetup().landscape);

  app().login.RightsOther = "'POS_SEE_KCSL','SEE_CB'";
  app().login.HideCost = false;
  auto seeing = shown(std::make_unique<TFormXS203>());
  seeing->btHZ->click();
  ui::DataGrid* s = seeing->grid();
  for (const char* shownField : {"XSCB", "XSML", "XSMLL", "KCSL"}) EXPECT_TRUE(s->column(s->columnOf(shownField)).visible) << shownField;
}

TEST_P(ReportFormsTest, HandoverRecordsAndTheLinesOfOne) {
  const QDate today = app().BusinessDate;
  db().exec("insert into JBD_ZB(ID,SH,RQ,BMBM,JBR,GBR,SL1,XJ1,XJ2,XJ3,YYJE) values('H1','T',?,'0101','孙收银','钱接班',3,190,30,200,360),"
            "('H2','T',?,'0101','钱接班','孙收银',1,10,0,0,10),('H3','T',?,'0101','孙收银','钱接班',1,5,0,0,5)",
            {QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(-3), QTime(0, 0))});
  db().exec("insert into JBD_MX(ID,XH,BM,MC,SK,TK,YE) values('H2',1,'01','现金',10,null,10),('H2',2,'06','微信',null,4,-4)");
  auto f = shown(std::make_unique<TFormXS201>());
  EXPECT_EQ(f->windowTitle(), "交接班记录");
  EXPECT_EQ(f->DateTimePicker1->date(), today);
  EXPECT_EQ(f->DateTimePicker2->date(), today);
  EXPECT_EQ(f->DBLookupComboboxEh_BM->keyValue().toString(), "%");
  // The department list's pop-up titles its names in words, not with the field's name.
  const QAbstractItemModel* depts = f->DBLookupComboboxEh_BM->popupTable()->model();
  EXPECT_EQ(depts->headerData(f->DBLookupComboboxEh_BM->modelColumn(), Qt::Horizontal).toString(), "名称");
  EXPECT_EQ(f->ComboBox_Period->currentIndex(), 0);
  // Queried once when it opens.
  EXPECT_EQ(column(*f, "ID"), QStringList({"H1", "H2"}));
  ui::DataGrid* g = f->grid();
  EXPECT_EQ(g->frozenColumns(), 4);
  EXPECT_EQ(g->footerText(g->columnOf("XJ1")), "200.00");
  EXPECT_EQ(g->footerText(g->columnOf("YYJE")), "370.00");
  EXPECT_FALSE(g->column(g->columnOf("XJ3")).visible);
  EXPECT_EQ(g->column(g->columnOf("SL1")).caption, "销售出库单|数量");

  f->DateTimePicker1->setDate(today.addDays(-7));
  QTest::keyClick(f.get(), Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->rows().rowCount() == 3; }));
  EXPECT_EQ(column(*f, "ID"), QStringList({"H3", "H1", "H2"}));
  const TablePrintOptions p = f->printSetup();
  EXPECT_EQ(p.header, "日期:" + today.addDays(-7).toString("yyyy-MM-dd") + "至" + today.toString("yyyy-MM-dd"));
  EXPECT_TRUE(p.landscape);

  // A period choice sets both dates.
  f->ComboBox_Period->setCurrentIndex(f->ComboBox_Period->findText("今天"));
  EXPECT_EQ(f->DateTimePicker1->date(), today);

  // A double click shows the handover's lines.
  QStringList seen;
  int lineRows = -1;
  QTimer::singleShot(0, [&] {
    auto* lines = qobject_cast<TFormXS204*>(QApplication::activeModalWidget());
    if (!lines) {
      ADD_FAILURE() << "no lines form";
      return;
    }
    seen << lines->windowTitle();
    lineRows = lines->rows().rowCount();
    QTest::keyClick(lines, Qt::Key_Escape);
  });
  f->btHZ->click();
  ASSERT_EQ(column(*f, "ID"), QStringList({"H1", "H2"}));
  doubleClickRow(g, 1);
  EXPECT_EQ(seen, QStringList({"交(接)班单结算情况  单号：H2"}));
  EXPECT_EQ(lineRows, 2);

  std::unique_ptr<TFormXS204> lines(TFormXS204::CreateForHandover(nullptr, "H2"));
  EXPECT_EQ(column(*lines, "MC"), QStringList({"现金", "微信"}));
  EXPECT_EQ(lines->grid()->column(0).caption, "结算方式|编码");
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportFormsTest, TILL_ENGINES);

}  // namespace
