// Every window of the program guards its own boxes: opened with no guard in place before it, each
// single-line and multi-line box it holds drops the control characters typed or pasted into it
// (and a single-line box holds a width), every list a cashier can type into is a grid over rows
// whose typed text is cleaned, and the editor a grid opens on a text cell is guarded too. The
// login form, the program's first window, among them. The layout does not depend on the
// engine, so this runs on SQLite only.

#include "admin/menu/PasswordChangeForm.h"
#include "admin/login/AccountSetSwitchForm.h"
#include "admin/login/LoginForm.h"
#include "admin/menu/MainMenuForm.h"
#include "admin/menu/TillSettingsForm.h"
#include "admin/accountsets/ServerLoginsForm.h"
#include "admin/headoffice/HeadOfficeConnectionForm.h"
#include "admin/accountsets/AccountSetEditorForm.h"
#include "admin/headoffice/HeadOfficeExchangeForm.h"
#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "core/DataModule.h"
#include "core/ReportDialogs.h"
#include "core/goods/CaptureForm.h"
#include "core/goods/GoodsHistoryForm.h"
#include "core/goods/GoodsInfo.h"
#include "core/goods/GoodsMatchListForm.h"
#include "core/goods/GoodsPickerForm.h"
#include "core/goods/GoodsPictureForm.h"
#include "core/goods/GoodsSearchForm.h"
#include "core/goods/StockByDepartmentForm.h"
#include "core/goods/StockGoodsPickerForm.h"
#include "core/keys/ColumnLayoutForm.h"
#include "core/keys/HotKeyEditorForm.h"
#include "core/pickers/CodePickerForm.h"
#include "core/pickers/ColourPickerForm.h"
#include "core/pickers/PartnerMatchListForm.h"
#include "core/pickers/PartnerPickerForm.h"
#include "core/pickers/StaffPickerForm.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReceiptFormatForm.h"
#include "core/print/ReportDesignForm.h"
#include "core/sheets/ImportDataForm.h"
#include "core/text/TextGuard.h"
#include "core/ui/DataGrid.h"
#include "core/ui/InputQueryForm.h"
#include "core/ui/LockScreenForm.h"
#include "frontdesk/returns/ReturnSettlement.h"
#include "frontdesk/returns/ReturnSettlementForm.h"
#include "frontdesk/checkout/PaymentForm.h"
#include "frontdesk/returns/ReferencePickerForm.h"
#include "frontdesk/sales/OverdueReceivablesForm.h"
#include "frontdesk/shift/QueryConditionForm.h"
#include "frontdesk/shift/ConsumptionRecordForm.h"
#include "frontdesk/returns/ReturnSerialListForm.h"
#include "frontdesk/stock/SerialPickerForm.h"
#include "frontdesk/stock/SplitOffForm.h"
#include "frontdesk/stock/SplitDefinitionForm.h"
#include "frontdesk/shift/HandoverRecordsForm.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"
#include "frontdesk/shift/HandoverPaymentsForm.h"
#include "frontdesk/stock/ReplenishmentForm.h"
#include "frontdesk/shift/HandoverForm.h"
#include "frontdesk/checkout/PriceSignOffForm.h"
#include "frontdesk/sales/HeldTicketsForm.h"
#include "frontdesk/returns/ReturnTicketForm.h"
#include "frontdesk/sales/SalesTicketForm.h"
#include "members/documents/VoucherForm.h"
#include "members/cards/CardListForm.h"
#include "members/cards/CardIssueForm.h"
#include "members/documents/RedemptionForm.h"
#include "members/documents/RedemptionHistoryForm.h"
#include "members/MemberRegisterForm.h"
#include "members/cards/MemberCardEntryForm.h"
#include "members/documents/TopUpForm.h"
#include "members/notices/SmsAccountForm.h"
#include "tests/frontdesk/sales/SalesFixture.h"
#include "tests/support/FormKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace till;
using namespace till::frontdesk;

namespace {

// Builds the label used in failure lists: the widget's class name, a space, then its objectName.
// An unnamed widget ends with a trailing space.
QString describe(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
}

// A list of a combo box's drop-down: it is chosen from, not typed into.
bool comboList(const QAbstractItemView* v) {
  // Checks every ancestor, not only the parent. A combo counts only when its view() is this exact
  // view, so an ordinary list placed somewhere under a combo is still checked.
  for (const QWidget* p = v->parentWidget(); p; p = p->parentWidget())
    if (const auto* combo = qobject_cast<const QComboBox*>(p); combo && combo->view() == v) return true;
  return false;
}

// The grid whose view (or frozen columns' view) this is.
const ui::DataGrid* gridOf(const QAbstractItemView* v) {
  // Stops at the nearest DataGrid ancestor. If that grid's main and frozen views are both other
  // views, the result is null, so a plain list nested inside a grid is still examined.
  for (const QWidget* p = v->parentWidget(); p; p = p->parentWidget())
    if (const auto* grid = qobject_cast<const ui::DataGrid*>(p))
      return grid->view() == v || grid->frozenView() == v ? grid : nullptr;
  return nullptr;
}

// True when a cashier could open an editor on at least one item: there is a model, some edit
// trigger, and at least one cell, at any depth, flagged editable.
bool editableItems(const QAbstractItemView* v) {
  const QAbstractItemModel* m = v->model();
  if (!m || v->editTriggers() == QAbstractItemView::NoEditTriggers) return false;
  // Held in std::function so the lambda can call itself. It descends into each cell's children to
  // cover tree models; a flat table has no child rows, so recursion ends one level down.
  std::function<bool(const QModelIndex&)> any = [&](const QModelIndex& parent) {
    for (int r = 0; r < m->rowCount(parent); ++r)
      for (int c = 0; c < m->columnCount(parent); ++c) {
        const QModelIndex i = m->index(r, c, parent);
        // Returns at the first editable cell found, so a large model is not walked to the end.
        if ((m->flags(i) & Qt::ItemIsEditable) || any(i)) return true;
      }
    return false;
  };
  // The default-constructed (invalid) index stands for the model's root.
  return any({});
}

// The editor the grid opens on its first editable text cell, when it has one with a row.
void expectGuardedCellEditor(ui::DataGrid* grid, QStringList& unguarded) {
  db::RowSet* rows = grid->rowSet();
  // Row 0 must exist for an editor to open, and a read-only or hidden grid gives the cashier
  // nothing to type into, so these grids add nothing to the list.
  if (!rows || rows->rowCount() == 0 || grid->isReadOnly() || !grid->isVisible()) return;
  QTableView* v = grid->view();
  // At most one column is tried: the loop returns as soon as a qualifying column is found.
  for (int c = 0; c < grid->columnCount(); ++c) {
    const db::FieldInfo* f = grid->fieldOf(c);
    const QModelIndex i = v->model()->index(0, c);
    // A column qualifies only if its field is Text, it is shown, it is not frozen (so it lives in
    // view() and not frozenView()), row 0 is editable there, and it uses the Text cell editor.
    if (!f || f->type != db::FieldType::Text || v->isColumnHidden(c) || grid->isFrozen(c) ||
        !(i.flags() & Qt::ItemIsEditable) || grid->column(c).editor != ui::CellEditor::Text)
      continue;
    // Makes the cell current, then asks the view to edit it, as a cashier reaching the cell would.
    v->setCurrentIndex(i);
    v->edit(i);
    // The editor is found as the cell's index widget. Anything other than a QLineEdit there ends
    // the check for this grid.
    auto* editor = qobject_cast<QLineEdit*>(v->indexWidget(i));
    if (!editor) return;  // the grid refused the edit (the row is locked)
    // Appends "<grid class> <grid name> cell <fieldName>" to the caller's list, naming the grid
    // and column rather than the transient editor.
    if (!ui::IsTextGuarded(editor)) unguarded << describe(grid) + QStringLiteral(" cell ") + grid->column(c).fieldName;
    editor->clearFocus();
    // Escape closes the editor without keeping it open on row 0 when the window is later
    // destroyed.
    QTest::keyClick(editor, Qt::Key_Escape);
    // Only the first qualifying column of each grid is opened.
    return;
  }
}

// What the window lets text past the guard through.
QStringList unguardedBoxes(QWidget* form) {
  // One entry per offending widget; an empty list means the window passes.
  QStringList out;
  // findChildren searches recursively, so boxes inside tabs, panels and other child widgets are
  // all included.
  for (QLineEdit* e : form->findChildren<QLineEdit*>())
    if (!ui::IsTextGuarded(e)) out << describe(e);
  for (QPlainTextEdit* m : form->findChildren<QPlainTextEdit*>())
    if (!ui::IsTextGuarded(m)) out << describe(m);
  // Item views are reported only when something in them is editable. Combo drop-downs and header
  // views are skipped outright, and read-only lists pass.
  for (QAbstractItemView* v : form->findChildren<QAbstractItemView*>()) {
    if (comboList(v) || qobject_cast<QHeaderView*>(v)) continue;
    // What is typed into a grid goes through its rows' typed-text entry.
    if (gridOf(v)) continue;
    if (editableItems(v)) out << describe(v);
  }
  // Grid cell editors are created only when an edit starts, so they are not among the line edits
  // found above. Each grid therefore gets an editor actually opened.
  for (ui::DataGrid* grid : form->findChildren<ui::DataGrid*>()) expectGuardedCellEditor(grid, out);
  return out;
}

// Parameterised by engine on top of SalesFixture, it prepares the rows, files and row sets the
// windows below are constructed over.
class TextGuardFormsTest : public test::SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    // Nothing more is set up once the base fixture has skipped or failed.
    if (IsSkipped() || HasFatalFailure()) return;
    if (GetParam() != db::Engine::SQLite) GTEST_SKIP() << "the windows are the same on both engines";
    app().login.LoginName = QStringLiteral("admin");  // every window and every right
    QString err;
    // FormDM's local file is opened before any window is built; if that fails, setup aborts with
    // the reported reason.
    ASSERT_TRUE(FormDM->openLocalFile(&err)) << err.toStdString();
    // Adds goods 0901001, and a split row from it to 0201001, for the split-off and
    // split-definition windows.
    db().exec("insert into BM_SP (BM,TM,MC,JP,LB,SXBM,SXMC,JLDW,JJ,LSJ,QY_FLAG) values (?,?,?,?,?,?,?,?,?,?,?)",
              {"0901001", "690901001", "礼盒套装", "LHTZ", "09", "Q", "其他", "个", 0, 300, "T"});
    db().exec("insert into SP_SPLIT (SPBM,SPLIT_SPBM,SPMC,SPLIT_NUM,CBBL) values (?,?,?,?,?)",
              {"0901001", "0201001", "手机壳", 1, 100});
    // Opening WriteOnly creates or truncates format.txt, giving the receipt-format window an empty
    // file to open.
    QFile format(appPath() + "format.txt");
    ASSERT_TRUE(format.open(QIODevice::WriteOnly));
    format.close();
    // partners_ and goods_ feed the partner and goods list windows.
    partners_.open(db(), "select * from BM_WLDW order by BM");
    goods_.open(db(), "select * from BM_SP order by BM");
    // lines_ is an empty set bound to XSD_MX, passed to the goods-search window.
    lines_.setTable("XSD_MX");
    lines_.openEmpty(db());
    // In-memory one-row sets for the split-off window; the current row is set to 0 so that window
    // has a line to work on.
    header_.load(db::Rows({"BMBM"}, {{"0101"}}));
    splitLines_.load(db::Rows({"SPBM"}, {{"0901001"}}));
    splitLines_.setCurrentRow(0);
    // grid_ shows partners_ in two columns; the column-layout and import windows are built on it.
    grid_.setRowSet(&partners_, {ui::gridColumn("BM", "编码", 80, true), ui::gridColumn("MC", "名称", 120, true)});
  }
  void TearDown() override {
    // Both were built from the fixture's ticket, so they are released before the base teardown
    // runs.
    payment_.reset();
    settlement_.reset();
    if (FormDM) FormDM->closeLocalFile();
    // The test turns guarding off before each window; this restores it for whatever runs next.
    ui::GuardTextBoxes();  // as the program has it
    SalesFixture::TearDown();
  }

  // One window to check: a name for SCOPED_TRACE and a factory that builds it.
  struct Window {
    const char* name;
    std::function<QWidget*()> open;
  };
  // Returns a fresh list on each call; the second call in the test only reads its size and runs no
  // factory.
  std::vector<Window> windows() {
    using namespace till::admin;
    using namespace till::members;
    return {
        {"login", [] { return new TFormLogin; }},
        {"main menu", [] { return new TFormPosMain; }},
        {"account-set switch", [] { return new TFormChangeZT; }},
        {"password", [] { return new TFormChangePass; }},
        {"front-desk settings", [] { return new TFormSetupPosCS; }},
        {"account sets", [] { return new TFormZT_Setup; }},
        {"database upgrade", [] { return new TFormZT_UpdateDB; }},
        {"upload and download", [] { return new TFormZT_Up_DownData; }},
        {"head-office connection", [] { return new TFormZT_JK_Database; }},
        {"server logins", [this] { return TFormUserManager::CreateForConnection(nullptr, db()).release(); }},
        {"goods picker", [this] { return TFormChoiceSP::CreateWithList(nullptr, chosen_ = {}); }},
        {"stock goods picker",
         [this] { return TFormChoiceSP_KC::CreateWithList(nullptr, chosen_ = {"0101", "LSJ", "XSD"}); }},
        {"code picker", [] { return TFormChoiceCode::CreateForTable(nullptr, "商品品牌", "BM_PP", ""); }},
        {"staff picker", [] { return TFormChoiceYG::CreateForDept(nullptr, "签单人", "0101", ""); }},
        {"colour picker", [] { return TFormChoiceYS::CreateForGoodsStock(nullptr, "0201001", "", ""); }},
        {"partner picker", [] { return TFormChoiceWldw::CreateForKind(nullptr, "KH"); }},
        {"partner list", [this] { return new TFormShowWLDW(nullptr, partners_); }},
        {"goods list", [this] { return new TFormShowSP(nullptr, goods_); }},
        {"goods search", [this] { return TFormSearchSP::CreateForLines(nullptr, lines_); }},
        {"stock distribution", [] { return TFormKc006::CreateForGoods(nullptr, "0201001"); }},
        {"goods pictures", [] { return TFormShowPicture::CreateForGoodsPictures(nullptr, "0201001"); }},
        {"camera",
         [this] {
           // Kept in the fixture rather than the lambda, so the picture set stays alive after the
           // factory returns.
           pictures_ = std::make_unique<GoodsPictures>("0201001", 1);
           pictures_->open();
           return TFormCapture::CreateForPicture(nullptr, *pictures_);
         }},
        {"purchase history", [] { return TFormCX_RKJL::CreateForHistory(nullptr, "%", "全部", "0201001", "快充数据线", "%", "全部"); }},
        {"sales history", [] { return TFormCX_XSJL::CreateForHistory(nullptr, "%", "全部", "0201001", "快充数据线", "%", "全部"); }},
        {"hot keys", [] { return new TFormHotKeyDef(nullptr, "XSD_POS"); }},
        {"column layout", [this] { return new TFormSetDisplayStyle(nullptr, &grid_, "TextGuard", {}); }},
        {"import", [this] { return TFormImportData::CreateForGrid(nullptr, &grid_, "WLDW"); }},
        {"input query", [] { return TFormInputQuery::CreateWithPrompt(nullptr, "支付宝支付", "请输入付款码：", "", 0); }},
        {"screen lock", [] { return new TFormLockScreen; }},
        {"print formats", [] { return TFormPrintFormat_ALL::CreateForFormat(nullptr, "DJ", "XSD"); }},
        {"report designer", [this] { return TFormReportDesign::CreateForFile(nullptr, appPath() + "format.rtpl"); }},
        {"receipt format", [this] { return TFormSetupXPFormat::CreateForFile(nullptr, appPath() + "format.txt"); }},
        {"sales ticket", [] { return TFormXS_XSD_POS::CreateForTicket(nullptr, {}); }},
        {"return ticket", [] { return TFormXS_THD_POS::CreateForTicket(nullptr, {}); }},
        {"payment",
         [this] {
           // The payment window needs a ticket with a line: one accessory is scanned, and a
           // SalesPayment built over that ticket is shown before the window is made from it.
           SalesTicket& tk = open();
           tk.entry().EntryBoxEnter("6900000000024");
           payment_ = std::make_unique<SalesPayment>(tk.header(), tk.settlement(), tk.paymentMethods(), tk.systemOptions(),
                                                     nullptr, &ui);
           payment_->Show();
           return new TFormAssignJE2(nullptr, *payment_, tk.header());
         }},
        {"return settlement",
         [this] {
           payment_.reset();  // it works on the ticket before
           SalesTicket& tk = open();
           tk.entry().EntryBoxEnter("6900000000024");
           // Built like payment_ above, but as the return settlement over the freshly opened
           // ticket.
           settlement_ = std::make_unique<ReturnSettlement>(tk.header(), tk.settlement(), tk.paymentMethods(), "XTD_POS",
                                                            &ui.owner);
           settlement_->Show();
           return new TFormAssignJE1(*settlement_, nullptr);
         }},
        {"price sign-off",
         [this] {
           // Released before the next ticket opens, as payment_ is for the return settlement.
           settlement_.reset();
           SalesTicket& tk = open();
           tk.entry().EntryBoxEnter("6900000000024");
           // The sign-off window takes a stored ticket id. EXPECT rather than ASSERT reports a
           // failed save but still builds the window.
           EXPECT_TRUE(tk.saving().SaveTicket(false));
           return TFormXS_QDYH::CreateForTicket(nullptr, tk.TicketId);
         }},
        {"split-off", [this] { return TFormKC_CLD_POS::CreateForTicketLine(nullptr, header_, splitLines_); }},
        {"replenishment order", [] { return TFormXS_BHD::CreateForOrder(nullptr, {}, {}); }},
        {"split definition", [] { return TFormSPSplit::CreateForSplitGoods(nullptr, "0901001"); }},
        {"handover", [] { return TFormXS_JBD::CreateForPlace(nullptr, QStringLiteral("前台")); }},
        {"sales report", [] { return new TFormXS201; }},
        {"goods report", [] { return new TFormXS202; }},
        {"category report", [] { return new TFormXS203; }},
        {"handover lines", [] { return TFormXS204::CreateForHandover(nullptr, "H1"); }},
        {"held tickets", [] { return new TFormXS_TD; }},
        {"query condition",
         [] { return TFormCX_TJ::CreateForReport(nullptr, nullptr, "HYGL", CatalogueColumns("BM_WLDW")).release(); }},
        {"consumption record", [] { return TFormCX_XFJL::CreateForCustomer(nullptr, "1001").release(); }},
        {"overdue receivables", [] { return TFormCX_CQWFKJL::CreateForCustomer(nullptr, "0002", "城东通讯批发部").release(); }},
        {"reference picker", [] { return new TFormCX_CKDJ("0101", "0001", "XSD_ZB", "销售单", 0); }},
        {"serial entry", [] { return new TFormInputCHKH1("860000000000011", "1"); }},
        {"serial picker", [] { return new TFormInputCHKH2(nullptr, "0101001", "", "0101", 0); }},
        {"member register", [] { return new TFormHY_POS; }},
        {"card list", [] { return TFormHY_Card_List::CreateWithCondition(nullptr, {}); }},
        {"card issue", [] { return TFormHY_Card_Sale::CreateForMember(nullptr, "1002"); }},
        {"top-up", [] { return TFormJS_CZD::CreateForMember(nullptr, "1002"); }},
        {"redemption", [] { return TFormHY_DFD::CreateForMember(nullptr, "1002"); }},
        {"redemption history", [] { return TFormHY_Dxjf::CreateForMember(nullptr, "林会员", "1002"); }},
        {"voucher", [] { return TFormCX_JZPZ::CreateForVoucher(nullptr, "V1"); }},
        {"card entry", [] { return new TFormInputCard; }},
        {"notice settings", [] { return new TFormSendSMS_Option; }},
    };
  }

  // Reassigned inside the picker factories (chosen_ = {} and the stock list), so each picker
  // starts from the values written there.
  QStringList chosen_;
  db::RowSet partners_, goods_, lines_, header_, splitLines_;
  ui::DataGrid grid_;
  std::unique_ptr<GoodsPictures> pictures_;
  std::unique_ptr<SalesPayment> payment_;
  std::unique_ptr<ReturnSettlement> settlement_;
};

TEST_P(TextGuardFormsTest, EveryBoxAndGridOfEveryWindowIsUnderTheGuard) {
  // Counts windows actually opened, compared with the list's size after the loop.
  int windowsSeen = 0;
  for (const Window& w : windows()) {
    SCOPED_TRACE(w.name);
    // Switching the guard off before each window means any guard seen afterwards must have been
    // put in place by that window itself.
    ui::StopGuardingTextBoxes();  // whatever the window before it did
    // Cleared so a failed opening reports only this window's messages.
    msgs.clear();
    // Takes ownership of the widget, whether the factory used new or released a unique_ptr.
    std::unique_ptr<QWidget> form(w.open());
    ASSERT_TRUE(form) << msgs.texts().join(u' ').toStdString();
    // The isVisible() checks below and in the grid check are made on the activated window.
    test::activate(form.get());
    ++windowsSeen;
    // Comparing with an empty list prints every offending box and grid on failure.
    EXPECT_EQ(unguardedBoxes(form.get()), QStringList());
    // What the guard does is TypedInputTest's; here one box shows the window's guard works.
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
      // Picks a box a cashier could type into. Validated boxes are passed over, since a validator
      // could refuse the test string on its own.
      if (!e->isVisible() || e->isReadOnly() || !e->isEnabled() || e->validator()) continue;
      // The explicit length 3 keeps the embedded NUL; without a size, fromUtf16 stops at the first
      // zero.
      e->setText(QString::fromUtf16(u"a\u0000b", 3));
      EXPECT_EQ(e->text(), "ab") << describe(e).toStdString();
      EXPECT_NE(e->maxLength(), 32767) << describe(e).toStdString();  // no box takes Qt's default
      // One box per window is enough to show the guard is active.
      break;
    }
    // Two Yes answers are queued for the confirmations a window may ask for when closing.
    msgs.answers = {ui::Answer::Yes, ui::Answer::Yes};  // closing with changes asks
    // The window is destroyed before the next one is opened, so no two windows are alive together.
    form.reset();
  }
  EXPECT_EQ(windowsSeen, int(windows().size()));
}

// Instantiated for every engine in TILL_ENGINES; SetUp skips all but SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, TextGuardFormsTest, TILL_ENGINES);

}  // namespace
