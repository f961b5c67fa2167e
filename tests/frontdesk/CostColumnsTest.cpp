// Costs stay hidden from an operator without the right to see them (SEE_CB), whatever his stored
// layout says, in every grid with cost columns: after the window opens, after its column layout
// editor is opened and closed with Esc without a change, and in the list's export. On both
// engines.

#include "core/goods/GoodsPickerForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/keys/ColumnLayoutForm.h"
#include "core/keys/GridLayouts.h"
#include "core/sheets/ExcelExport.h"
#include "core/ui/DataGrid.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "tests/frontdesk/stock/GoodsDocsFixture.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"
#include "tests/support/ModalForms.h"

#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace till;
using namespace till::frontdesk;

namespace {

// One window under test: the layout name its stored columns are filed under, an opener, and a way
// to reach its grid.
struct Case {
  const char* what;
  const char* layout;
  // Passed to IsCostField as its extra argument, so "[DJ][JE]" also counts those fields as costs
  // in the split-off window.
  const char* extraCost;  // the window's own cost columns beside the fixed ones
  std::function<QWidget*()> open;
  std::function<ui::DataGrid*(QWidget*)> grid;
};

class CostColumnsTest : public test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    // Stops when the base setup skipped or failed, so no rows are loaded on an unusable database.
    if (IsSkipped() || HasFatalFailure()) return;
    LoginState& l = app().login;
    l.RightsDoc += QStringLiteral(",'XTD1','XTD2',") + QLatin1String(test::kAllGoodsDocRights);
    l.RightsOther += QStringLiteral(",'SetupBL','SPLIT_SP'");  // his own layouts, but no costs
    // The operator may not see costs, while SetupBL in his rights lets his own layouts apply.
    l.HideCost = true;
    // The split-off window's opener takes this header and the current split line, so row 0 must be
    // current before it runs.
    header_.load(db::Rows({"BMBM"}, {{"0101"}}));
    splitLines_.load(db::Rows({"SPBM"}, {{"0201001"}}));
    splitLines_.setCurrentRow(0);
  }
  // The operator's stored layout of a grid: every column shown.
  void storeLayoutShowingAll(const QString& layout, const ui::DataGrid& grid) {
    // Inserts one visible row of width 60 per grid column under this operator and layout; calling
    // it twice for the same layout stores every column twice.
    for (int c = 0; c < grid.columnCount(); ++c)
      db().exec("insert into GG_TB_GS (CZYBM,BBName,XH,DisplayName_Old,DisplayWidth,AllowDisplay) values (?,?,?,?,?,?)",
                {app().login.StaffCode, layout, c, grid.column(c).caption, 60, "T"});
  }

  std::vector<Case> cases() {
    // Both pickers are reached through the same cast, so the two picker classes share this one
    // lookup.
    const auto gridOf = [](QWidget* w) { return static_cast<TGoodsPickerForm*>(w)->grid(); };
    return {
        {"goods picker", "FormChoiceSP", "", [this] { return TFormChoiceSP::CreateWithList(nullptr, chosen_ = {}); },
         gridOf},
        {"stock goods picker", "FormChoiceSP_KC", "",
         [this] { return TFormChoiceSP_KC::CreateWithList(nullptr, chosen_ = {"0101", "LSJ", "XSD"}); }, gridOf},
        {"sales ticket", layout::SalesTicket, "", [] { return TFormXS_XSD_POS::CreateForTicket(nullptr, {}); },
         [](QWidget* w) { return static_cast<TFormXS_XSD_POS*>(w)->grid; }},
        {"return ticket", layout::ReturnTicket, "", [] { return TFormXS_THD_POS::CreateForTicket(nullptr, {}); },
         [](QWidget* w) { return static_cast<TFormXS_THD_POS*>(w)->grid; }},
        {"split-off", "CLD", "[DJ][JE]",
         [this] { return TFormKC_CLD_POS::CreateForTicketLine(nullptr, header_, splitLines_); },
         [](QWidget* w) { return static_cast<TFormKC_CLD_POS*>(w)->grid; }},
    };
  }

  // Returns the field names of columns that are both visible and cost fields; an empty list means
  // no cost is on screen.
  static QStringList costColumnsShown(const ui::DataGrid& grid, const QString& extra) {
    QStringList shown;
    for (int c = 0; c < grid.columnCount(); ++c)
      if (grid.column(c).visible && IsCostField(grid.column(c).fieldName, extra)) shown << grid.column(c).fieldName;
    return shown;
  }
  // Export columns are matched to grid columns by caption, so a caption shared by two cost columns
  // is listed twice.
  static QStringList costColumnsExported(const ExcelRows& rows, const ui::DataGrid& grid, const QString& extra) {
    QStringList out;
    for (int c = 0; c < rows.columnCount(); ++c)
      for (int g = 0; g < grid.columnCount(); ++g)
        if (grid.column(g).caption == rows.label(c) && IsCostField(grid.column(g).fieldName, extra))
          out << grid.column(g).fieldName;
    return out;
  }

  QStringList chosen_;
  db::RowSet header_, splitLines_;
};

TEST_P(CostColumnsTest, CostsStayHiddenAfterTheLayoutEditorAndOutOfTheExport) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const QString extra = QString::fromLatin1(c.extraCost);
    // The layout is stored once the window has made its grid (the columns it has).
    {
      // A first window is opened only so the stored layout can name its real columns; it is
      // destroyed at the closing brace, before the real window opens.
      std::unique_ptr<QWidget> probe(c.open());
      ASSERT_TRUE(probe) << msgs.texts().join(u' ').toStdString();
      storeLayoutShowingAll(QString::fromLatin1(c.layout), *c.grid(probe.get()));
      // Queued before the probe is destroyed at the brace, so any question it asks then is
      // answered Yes.
      msgs.answers = {ui::Answer::Yes};
    }
    // This second window is the one that reads the all-visible layout just stored.
    std::unique_ptr<QWidget> form(c.open());
    test::activate(form.get());
    ui::DataGrid* grid = c.grid(form.get());
    int costs = 0;
    // Cost columns are counted whether shown or not, so the empty-list checks below cannot pass
    // merely because the grid has none.
    for (int g = 0; g < grid->columnCount(); ++g) costs += IsCostField(grid->column(g).fieldName, extra) ? 1 : 0;
    ASSERT_GT(costs, 0);
    EXPECT_EQ(costColumnsShown(*grid, extra), QStringList());

    // "表栏[&B]", then Esc without a change.
    QPushButton* columns = nullptr;
    // If several buttons carry that text, the last one found is used.
    for (QPushButton* b : form->findChildren<QPushButton*>())
      if (b->text() == u"表栏[&B]") columns = b;
    ASSERT_TRUE(columns);
    bool shown = false;
    // The handler is registered before the click because the editor is modal, and Esc closes it
    // without a change.
    test::whenShown<TFormSetDisplayStyle>([&](TFormSetDisplayStyle* editor) {
      shown = true;
      QTest::keyClick(editor, Qt::Key_Escape);
    });
    columns->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(costColumnsShown(*grid, extra), QStringList());
    // The field's own visible flag must stay false as well, not only the grid column.
    for (int g = 0; g < grid->columnCount(); ++g) {
      const db::FieldInfo* f = grid->fieldOf(g);
      if (f && IsCostField(f->name, extra)) {
        EXPECT_FALSE(f->visible) << f->name.toStdString();
      }
    }
    // Neither the grid's export nor one of its rows.
    EXPECT_EQ(costColumnsExported(*excelRowsOf(*grid), *grid, extra), QStringList());
    // The row set's export is matched to its fields by title, and none of the matched fields may
    // be a cost field.
    if (grid->rowSet()) {
      const auto rows = excelRowsOf(*grid->rowSet());
      for (int col = 0; col < rows->columnCount(); ++col)
        for (int f = 0; f < grid->rowSet()->fieldCount(); ++f)
          if (grid->rowSet()->field(f).title() == rows->label(col)) {
            EXPECT_FALSE(IsCostField(grid->rowSet()->field(f).name, extra)) << rows->label(col).toStdString();
          }
    }
    // Answers any question the window asks while it is destroyed.
    msgs.answers = {ui::Answer::Yes};
    form.reset();
  }
}

TEST_P(CostColumnsTest, AnOperatorWhoSeesCostsKeepsHisLayout) {
  // With costs allowed, the same all-visible layout must show the cost columns, before and after
  // the editor.
  app().login.HideCost = false;
  std::unique_ptr<TFormChoiceSP> probe(TFormChoiceSP::CreateWithList(nullptr, chosen_));
  storeLayoutShowingAll("FormChoiceSP", *probe->grid());
  probe.reset();
  std::unique_ptr<TFormChoiceSP> form(TFormChoiceSP::CreateWithList(nullptr, chosen_));
  EXPECT_EQ(costColumnsShown(*form->grid(), {}), (QStringList{"JJ", "GZJ"}));
  test::whenShown<TFormSetDisplayStyle>([](TFormSetDisplayStyle* editor) { QTest::keyClick(editor, Qt::Key_Escape); });
  // Opens the layout editor directly rather than through the window's button; the handler above
  // closes it with Esc.
  ShowColumnSetup(form->grid(), "FormChoiceSP");
  EXPECT_EQ(costColumnsShown(*form->grid(), {}), (QStringList{"JJ", "GZJ"}));
}

// Runs each test once per engine in TILL_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, CostColumnsTest, TILL_ENGINES);

}  // namespace
