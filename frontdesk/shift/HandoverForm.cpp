/*
 * The shift handover dialog: its widgets are bound to the row sets of a Handover that is opened
 * before the form exists, and its buttons pass the work to that logic or to the record, report,
 * format and held-ticket functions. The form only shows, confirms and prints; the counting, checks
 * and saving are the logic's. After a successful confirmation the inputs are locked and printing
 * is enabled. Closing runs done() once, which hands the login over only when the handover was
 * confirmed and reports Accepted only then.
 */
#include "frontdesk/shift/HandoverForm.h"

#include "core/AppState.h"
#include "core/devices/CashDrawer.h"
#include "core/keys/GridLayouts.h"
#include "core/keys/KeyFilter.h"
#include "core/print/PrintFormatForm.h"
#include "core/print/ReportValues.h"
#include "core/rules/Rights.h"
#include "core/text/InputMethod.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FieldEdit.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/LookupCombo.h"
#include "core/ui/Messages.h"
#include "core/ui/ScreenFit.h"
#include "frontdesk/shift/CashierReports.h"
#include "frontdesk/shift/HandoverRecordsForm.h"
#include "frontdesk/shift/DocumentReportForm.h"
#include "frontdesk/shift/GoodsReportForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {

// F8 opens the cash drawer at any time; everything else follows the Enter rule.
class HandoverKeys : public ui::EnterToNextFilter {
 public:
  using ui::EnterToNextFilter::EnterToNextFilter;

 protected:
  // Only a bare F8 opens the drawer and is consumed; F8 with a modifier and every other key go on
  // to the Enter rule.
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (e->key() == Qt::Key_F8 && e->modifiers() == Qt::NoModifier) {
      OpenCashDrawer();
      return true;
    }
    return ui::EnterToNextFilter::previewKey(e, receiver);
  }
  // Reports F8 with any modifiers as its own, not only the bare F8 that previewKey acts on.
  bool claimsShortcut(const QKeyEvent* e) override { return e->key() == Qt::Key_F8; }
};

// Auto-default is off, so a focused button does not become the dialog's default and take the Enter
// key that the filter moves on with.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// Sets the object name and returns the same widget, so a widget can be created, named and stored
// in one expression.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// Keys under which SetupGridColumns keeps the layouts of the opened-documents grid and the
// settlement-lines grid.
const char* const kLayoutOpened = "TFormXS_JBD.KD";
const char* const kLayoutLines = "TFormXS_JBD.JS";

}  // namespace

// The logic is opened before any widget is built. If open() returns false, its message has already
// been shown; a DbError is shown here. In both cases no form is made and the caller gets null.
TFormXS_JBD* TFormXS_JBD::CreateForPlace(QWidget* owner, const QString& place) {
  auto logic = std::make_unique<Handover>();
  try {
    if (!logic->open()) return nullptr;
  } catch (const db::DbError& e) {
    ui::error(QStringLiteral("打开交接班单失败！原因：") + e.text());
    return nullptr;
  }
  return new TFormXS_JBD(owner, place, std::move(logic));
}

// Takes ownership of the logic, so the row sets bound to the widgets live as long as the form.
TFormXS_JBD::TFormXS_JBD(QWidget* owner, const QString& place, std::unique_ptr<Handover> logic)
    : QDialog(owner), logic_(std::move(logic)), place_(place) {
  setObjectName(QStringLiteral("FormXS_JBD"));
  setWindowTitle(QStringLiteral("交接班单-") + app().login.StaffName);
  Handover& h = *logic_;
  db::RowSet& zb = h.header;
  ApplyDecimals(zb);

  Edit_ID = named(new QLineEdit(this), "Edit_ID");
  Edit_ID->setReadOnly(true);
  Edit_ID->setMaxLength(16);
  DBEdit_RQ = named(new ui::FieldEdit(zb, QStringLiteral("RQ"), QStringLiteral("日期"), this), "DBEdit_RQ");
  DBEdit_RQ->setReadOnly(true);
  DBLookupComboboxEh_GBR = named(new ui::LookupCombo(this), "DBLookupComboboxEh_GBR");
  DBLookupComboboxEh_GBR->setEditable(true);
  DBLookupComboboxEh_GBR->setList(&h.successors, QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")},
                                  QStringLiteral("MC"));
  // Typed text is resolved through successorRow, so the combo matches a successor by the same
  // rules as the staff picker.
  DBLookupComboboxEh_GBR->setRowOfTypedText([&h](const QString& typed) { return h.successorRow(typed); });
  Edit_Password = named(new QLineEdit(this), "Edit_Password");
  Edit_Password->setEchoMode(QLineEdit::Password);
  DBEdit_GBR = named(new ui::FieldEdit(zb, QStringLiteral("GBR"), QStringLiteral("接班人"), this), "DBEdit_GBR");
  DBEdit_GBR->setReadOnly(true);
  DBEdit_BZ = named(new ui::FieldEdit(zb, QStringLiteral("BZ"), QStringLiteral("备注"), this), "DBEdit_BZ");
  ui::UseInputMethod(DBEdit_BZ);
  DBEdit_CSJE = named(new ui::FieldEdit(zb, QStringLiteral("CSJE"), QStringLiteral("初始现金"), this), "DBEdit_CSJE");
  // The opening cash can only be typed while the stored opening cash is 0; otherwise the field is
  // both read-only and disabled.
  DBEdit_CSJE->setReadOnly(!h.openingCashEditable());
  DBEdit_CSJE->setEnabled(h.openingCashEditable());
  DBEdit_YYJE = named(new ui::FieldEdit(zb, QStringLiteral("YYJE"), QStringLiteral("营业现金"), this), "DBEdit_YYJE");
  DBEdit_YYJE->setReadOnly(true);
  DBEdit_QXJE = named(new ui::FieldEdit(zb, QStringLiteral("QXJE"), QStringLiteral("现金合计"), this), "DBEdit_QXJE");
  DBEdit_QXJE->setReadOnly(true);
  // The field is bound to BBYE, although its name and label speak of the cash left.
  DBEdit_LCXJ = named(new ui::FieldEdit(zb, QStringLiteral("BBYE"), QStringLiteral("留存现金"), this), "DBEdit_LCXJ");
  // The display-only fields are also taken out of the Tab chain.
  for (ui::FieldEdit* ro : {DBEdit_RQ, DBEdit_GBR, DBEdit_YYJE, DBEdit_QXJE}) ro->setFocusPolicy(Qt::NoFocus);

  DBGridEh_KD = named(new ui::DataGrid(this), "DBGridEh_KD");
  DBGridEh_KD->setReadOnly(true);
  DBGridEh_KD->setRowSet(&h.opened, {ui::gridColumn("MC", "单据类型", 100), ui::gridColumn("SL", "开单数量", 70),
                                     ui::gridColumn("SXJ", "收现金", 80), ui::gridColumn("TXJ", "退现金", 80),
                                     ui::gridColumn("YJS", "应结算", 80), ui::gridColumn("EJS", "已结算", 80),
                                     ui::gridColumn("WJS", "未结算", 80), ui::gridColumn("TJE", "调减额", 80),
                                     ui::gridColumn("ZZK", "总折扣", 80)});
  {
    // The column is copied out, changed and set back, which centres the title of column 1 (SL).
    ui::GridColumn sl = DBGridEh_KD->column(1);
    sl.titleAlignment = Qt::AlignCenter;
    DBGridEh_KD->setColumn(1, sl);
  }
  SetupGridColumns(DBGridEh_KD, QLatin1String(kLayoutOpened));
  DBGridEh_JS = named(new ui::DataGrid(this), "DBGridEh_JS");
  DBGridEh_JS->setReadOnly(true);
  DBGridEh_JS->setRowSet(&h.lines, HandoverLineColumns());
  SetupGridColumns(DBGridEh_JS, QLatin1String(kLayoutLines));
  SetupGridFooter(DBGridEh_JS, QStringLiteral("MC"), QStringLiteral("SK,TK,YE"), true);

  CheckBox1 = named(new QCheckBox(QStringLiteral("点击[确认交班]时直接打印交(接)班单"), this), "CheckBox1");
  // Defaults to unchecked when there is no ini; done() writes the state back.
  CheckBox1->setChecked(app().DefaultIni && app().DefaultIni->readBool(QStringLiteral("JBD"), QStringLiteral("print"), false));
  btJB = button(this, "btJB", QStringLiteral("确认交班(&J)"));
  btPrint = button(this, "btPrint", QStringLiteral("打印交(接)班单(&P)"));
  // Stays disabled until a confirmation succeeds, because printing needs the stored record.
  btPrint->setEnabled(false);
  btJBJL = button(this, "btJBJL", QStringLiteral("交接班记录(&L)"));
  btDJMX = button(this, "btDJMX", QStringLiteral("单据明细表(&D)"));
  btSPMX = button(this, "btSPMX", QStringLiteral("商品明细表(&S)"));
  btSCGD = button(this, "btSCGD", QStringLiteral("删除挂单(&C)"));
  btGS = button(this, "btGS", QStringLiteral("格式(&G)"));
  btTC = button(this, "btTC", QStringLiteral("退出(&E)"));
  Label_F8 = named(new QLabel(QStringLiteral("(F8-弹出钱箱)"), this), "Label_F8");

  // ---- layout
  auto* top = new QGridLayout;
  // Each call puts the label in grid column col*2 and the widget in col*2+1, so there are two
  // label and field pairs per row.
  const auto put = [top](int row, int col, const QString& label, QWidget* w) {
    top->addWidget(new QLabel(label, w->parentWidget()), row, col * 2);
    top->addWidget(w, row, col * 2 + 1);
  };
  put(0, 0, QStringLiteral("单号："), Edit_ID);
  put(0, 1, QStringLiteral("日期："), DBEdit_RQ);
  put(1, 0, QStringLiteral("接班人："), DBLookupComboboxEh_GBR);
  put(1, 1, QStringLiteral("密码："), Edit_Password);
  put(2, 0, QStringLiteral("接班人姓名："), DBEdit_GBR);
  put(2, 1, QStringLiteral("备注："), DBEdit_BZ);
  auto* cash = new QGroupBox(QStringLiteral("现金"), this);
  auto* cashLay = new QGridLayout(cash);
  const auto cashBox = [cash, cashLay](int col, const QString& label, QWidget* w) {
    cashLay->addWidget(new QLabel(label, cash), 0, col * 2);
    cashLay->addWidget(w, 0, col * 2 + 1);
  };
  cashBox(0, QStringLiteral("初始现金"), DBEdit_CSJE);
  cashBox(1, QStringLiteral("营业现金"), DBEdit_YYJE);
  cashBox(2, QStringLiteral("现金合计"), DBEdit_QXJE);
  cashBox(3, QStringLiteral("留存现金"), DBEdit_LCXJ);
  auto* kd = new QGroupBox(QStringLiteral("开单情况"), this);
  (new QVBoxLayout(kd))->addWidget(DBGridEh_KD);
  auto* js = new QGroupBox(QStringLiteral("结算情况"), this);
  (new QVBoxLayout(js))->addWidget(DBGridEh_JS);
  // The eight buttons in a row, or in two rows of four on a screen as narrow as 800 pixels.
  const QScreen* screen = ui::ScreenFor(owner);
  auto* buttons = new QGridLayout;
  // Example with a narrow screen (perRow 4): the sixth button (at 5) lands in row 1, column 1.
  const int perRow = ui::IsNarrowScreen(screen) ? 4 : 8;
  int at = 0;
  for (QPushButton* b : {btJB, btPrint, btJBJL, btDJMX, btSPMX, btSCGD, btGS, btTC}) {
    buttons->addWidget(b, at / perRow, at % perRow);
    ++at;
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(CheckBox1);
  bottom->addStretch();
  bottom->addWidget(Label_F8);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(cash);
  lay->addWidget(kd, 1);
  lay->addWidget(js, 1);
  lay->addLayout(bottom);
  lay->addLayout(buttons);
  setTabOrder(DBLookupComboboxEh_GBR, Edit_Password);
  setTabOrder(Edit_Password, DBEdit_CSJE);
  setTabOrder(DBEdit_CSJE, DBEdit_LCXJ);
  setTabOrder(DBEdit_LCXJ, DBEdit_BZ);
  setTabOrder(DBEdit_BZ, btJB);
  // Starts at 820 by 600, fitted to the owner's screen.
  ui::ResizeOnScreen(this, {820, 600}, screen);

  connect(DBLookupComboboxEh_GBR, &ui::LookupCombo::keyValueChanged, this,
          [this](const QVariant& key) { logic_->chooseSuccessor(key.toString()); });
  connect(btJB, &QPushButton::clicked, this, &TFormXS_JBD::btJBClick);
  connect(btPrint, &QPushButton::clicked, this, &TFormXS_JBD::btPrintClick);
  connect(btJBJL, &QPushButton::clicked, this, &TFormXS_JBD::btJBJLClick);
  connect(btDJMX, &QPushButton::clicked, this, &TFormXS_JBD::btDJMXClick);
  connect(btSPMX, &QPushButton::clicked, this, &TFormXS_JBD::btSPMXClick);
  connect(btSCGD, &QPushButton::clicked, this, &TFormXS_JBD::btSCGDClick);
  connect(btGS, &QPushButton::clicked, this, &TFormXS_JBD::btGSClick);
  // Exit goes through reject, and so through done().
  connect(btTC, &QPushButton::clicked, this, &TFormXS_JBD::reject);
  new HandoverKeys(this);

  // The number is known from open(); the print format is loaded before the first print can be
  // asked for.
  showNumber();
  loadPrintFormat();
  DBLookupComboboxEh_GBR->setFocus();
}

// Children are dropped in the body because logic_, whose row sets they are bound to, is destroyed
// before QDialog's destructor would delete them.
TFormXS_JBD::~TFormXS_JBD() { ui::DropChildWidgets(this); }

void TFormXS_JBD::showNumber() { Edit_ID->setText(logic_->number()); }

// If loading fails, an empty default format is used and a warning is shown.
void TFormXS_JBD::loadPrintFormat() {
  try {
    format_.load(QStringLiteral("JBD"));
  } catch (const db::DbError& e) {
    format_ = DocumentPrintFormat();
    ui::warning(QStringLiteral("读取打印格式失败！原因：") + e.text(), QStringLiteral("提示："), this);
  }
}

void TFormXS_JBD::btJBClick() {
  // A pending edit of the header is taken into the row first.
  for (ui::FieldEdit* e : {DBEdit_CSJE, DBEdit_LCXJ, DBEdit_BZ})
    if (!e->commit()) return;
  // confirm shows its own questions and messages. The number and the opening cash's editability
  // are refreshed after every attempt, because a failed confirmation can recount the totals.
  const bool ok = logic_->confirm(Edit_Password->text(), this);
  showNumber();
  DBEdit_CSJE->setReadOnly(!logic_->openingCashEditable());
  DBEdit_CSJE->setEnabled(logic_->openingCashEditable());
  if (!ok) return;
  // The sheet is printed before the success message when the checkbox is ticked.
  if (CheckBox1->isChecked()) btPrintClick();
  // Only one confirmation per form: the successor and every saved input are locked.
  btJB->setEnabled(false);
  DBLookupComboboxEh_GBR->setEnabled(false);
  btPrint->setEnabled(true);
  // What is saved stays as saved.
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_Password, DBEdit_CSJE, DBEdit_LCXJ, DBEdit_BZ}) w->setEnabled(false);
  ui::info(QStringLiteral("交(接)班成功！"), QStringLiteral("提示："), this);
}

void TFormXS_JBD::btPrintClick() {
  // Only a confirmed handover prints, and it prints from the stored header and lines, not from the
  // edited rows.
  if (!logic_->confirmed()) return;
  try {
    DocumentReportData data(logic_->storedHeader(), logic_->storedLines(), QStringLiteral("交(接)班单"), 0);
    // The handover's own report variables are tried first; nullopt leaves the name to the shared
    // lookup.
    data.setVariableHook([](const QString& name, const DocumentReportData& d) {
      return Handover::ReportVariable(name, d.header(), d.lines());
    });
    PrintDocument(format_, data, this);
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("打印失败！原因：") + e.text(), QStringLiteral("提示："), this);
  }
}

void TFormXS_JBD::btJBJLClick() {
  // Stops when the right is lacking; LacksRight handles any message.
  if (LacksRight(this, QStringLiteral("POS_SEE_JJBJL"))) return;
  ShowHandoverRecords(nullptr);
}

void TFormXS_JBD::btDJMXClick() {
  // Returns whenever CheckMenuRight yields true; the same check guards both detail reports.
  if (CheckMenuRight(QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"))) return;
  ShowCashierDocuments(nullptr);
}

void TFormXS_JBD::btSPMXClick() {
  if (CheckMenuRight(QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"))) return;
  ShowCashierGoods(nullptr);
}

// The result is not used here; DeleteHeldTickets shows its own messages.
void TFormXS_JBD::btSCGDClick() { DeleteHeldTickets(this); }

void TFormXS_JBD::btGSClick() {
  try {
    SetupPrintFormat(QStringLiteral("DJ"), QStringLiteral("JBD"), this);
  } catch (const db::DbError& e) {
    ui::warning(QStringLiteral("打印格式设置失败！原因：") + e.text(), QStringLiteral("提示："), this);
  }
  // The format is reloaded even when the setup failed.
  loadPrintFormat();
}

void TFormXS_JBD::done(int r) {
  // closed_ makes the close work run only once; any later call goes straight to QDialog::done.
  if (closed_) return QDialog::done(r);
  closed_ = true;
  const bool confirmed = logic_->confirmed();
  // The login moves to the successor only after a saved handover; the print setting is saved in
  // every case.
  if (confirmed) logic_->handOverLogin(place_);
  if (app().DefaultIni) app().DefaultIni->writeBool(QStringLiteral("JBD"), QStringLiteral("print"), CheckBox1->isChecked());
  // A confirmed handover always closes as Accepted. Otherwise Accepted becomes Rejected and any
  // other result passes through; Exit before confirming gives Rejected.
  QDialog::done(confirmed ? QDialog::Accepted : r == QDialog::Accepted ? QDialog::Rejected : r);
}

bool ShowHandover(QWidget* owner, const QString& place) {
  // The form is deleted when this returns; the result is true only when the handover was
  // confirmed.
  std::unique_ptr<TFormXS_JBD> form(TFormXS_JBD::CreateForPlace(owner, place));
  if (!form) return false;
  return form->exec() == QDialog::Accepted;
}

}  // namespace till
