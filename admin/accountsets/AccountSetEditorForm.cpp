/*
 * Builds the account-set editor dialog: a grid over the ZTSetup row set with a navigator, one tab
 * page per database kind plus a usage page, and the operation buttons, which all call ZTSetup. The
 * form makes no decisions of its own. Edits are written through logic_.setField and setPassword,
 * and the row set's signals (current row changed, reset, value changed) drive fillEdits and
 * ShowDatabase. Leaving a row, pressing an operation button and closing the dialog each post the
 * list first, so every operation reads stored values. filling_ marks a refill of the edits, and
 * posting_ keeps a post from starting inside another post.
 */
#include "admin/accountsets/AccountSetEditorForm.h"

#include "admin/accountsets/ServerLoginsForm.h"
#include "admin/accountsets/AccountSetUpgradeForm.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/keys/KeyFilter.h"
#include "core/ui/DataGrid.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace till::admin {

// The form's keys: Ctrl+/ shows the server's address, Insert and Ctrl+Delete in the list add and
// delete an account set, Enter moves to the next control.
class ZTSetupKeys : public ui::KeyPreview {
 public:
  // Holds the form itself because it is a friend and reaches the form's private grid, buttons and
  // logic.
  explicit ZTSetupKeys(TFormZT_Setup* form) : ui::KeyPreview(form), form_(form) {}

 protected:
  // Only Ctrl+/ is claimed as a shortcut. Insert and Ctrl+Delete are handled only in previewKey,
  // where the focus is checked first.
  bool claimsShortcut(const QKeyEvent* e) override { return isServerAddressKey(e); }
  bool previewKey(QKeyEvent* e, QWidget* receiver) override {
    if (isServerAddressKey(e)) {
      form_->logic_.showServerAddress();
      return true;
    }
    // The keypad modifier is masked, so the keypad's Insert and Delete match the exact comparisons
    // below in the same way as the main keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    QWidget* focus = QApplication::focusWidget();
    // On the list itself, not in a cell being edited.
    const bool inGrid = focus && (focus == form_->grid_->view() || focus == form_->grid_->frozenView());
    // Insert combined with any other modifier falls through to the Enter handling below, which
    // leaves it alone.
    if (inGrid && e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
      form_->nvInsert->click();
      return true;
    }
    if (inGrid && e->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
      form_->nvDelete->click();
      return true;
    }
    // Keys not taken above go to the Enter handling: first the kept-Enter check, then the move to
    // the next control. Whatever neither takes is left to the receiver.
    if (ui::swallowKeptEnter(e, form(), receiver)) return true;
    return ui::EnterToNextControl(form(), focus, e, 0);
  }

 private:
  // Only the Control bit is tested, so Ctrl+Shift+/ also counts.
  static bool isServerAddressKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Slash && (e->modifiers() & Qt::ControlModifier);
  }
  TFormZT_Setup* form_;
};

namespace {

// Navigator buttons never take keyboard focus. A click therefore leaves focus in the grid, where
// the Insert and Delete keys are checked.
QToolButton* navButton(QWidget* parent, const char* name, const QString& text, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(text);
  b->setToolTip(tip);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A named line edit limited to `maxLength` characters.
QLineEdit* fieldEdit(QWidget* parent, const char* name, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(maxLength);
  return e;
}

// Text of the usage tab, decoded from UTF-8 where the tab is built.
const char* const kUsage =
    "1. 点击[+]增加一个账套，填写账套名称，选择数据库类型(SQLite 或 PostgreSQL)。\n"
    "2. SQLite 账套：填写数据库文件名(不带路径的文件放在系统默认的数据库存放位置)，"
    "点击[创建正式数据库]或[创建演示数据库]。\n"
    "3. PostgreSQL 账套：填写服务器(名称、IP或IP伺服器帐号，端口写在逗号之后)、数据库名、用户名和密码，"
    "在服务器上以 sa 或 admin 用户创建数据库。\n"
    "4. 正式数据库不含商品、往来单位及其类别的资料；演示数据库含全部演示资料。\n"
    "5. 勾选[黙认账套]的账套在登录时预先选中；删除账套只删除列表中的记录，不删除数据库。\n"
    "6. 升级程序后请点击[升级数据库]；SQLite 账套可定期压缩修复，PostgreSQL 账套可清除数据库日志。\n"
    "7. 在 PostgreSQL 账套上按 Ctrl+/ 显示服务器的IP。";

}  // namespace

// The order matters. logic_.open() runs before the grid is bound, so the grid starts on the loaded
// rows. Signals are connected only after every widget they touch exists.
TFormZT_Setup::TFormZT_Setup(QWidget* owner) : QDialog(owner), logic_(this) {
  setObjectName(QStringLiteral("FormZT_Setup"));
  setWindowTitle(QStringLiteral("账套管理"));

  // ---- the list
  using ui::CellEditor;
  using ui::gridColumn;
  // Two columns show the same DBType field with opposite checked values. With DBType "1", column 3
  // is unticked and column 4 ticked. Ticking column 3 writes "0", which also unticks column 4. The
  // indices 0 to 9 used below follow this order.
  QList<ui::GridColumn> cols = {
      gridColumn("XH", "序号", 40),
      gridColumn("MC", "账套名称", 140, true),
      gridColumn("RQ", "建账日期", 90, true),
      gridColumn("DBType", "SQLite", 60, true, CellEditor::Check),
      gridColumn("DBType", "PostgreSQL", 80, true, CellEditor::Check),
      gridColumn("TimeOut", "链接超时(秒)", 90, true),
      gridColumn("LineNo", "解析线路", 70, true, CellEditor::Pick),
      gridColumn("Default", "黙认账套", 70, true, CellEditor::Check),
      gridColumn("ZTType", "总店账套", 70, true, CellEditor::Check),
      gridColumn("Detail", "说明", 200, true),
  };
  cols[0].readOnly = true;
  cols[2].displayFormat = QStringLiteral("yyyy/MM/dd");
  cols[3].checkedValue = QStringLiteral("0");  // "数据库类型": file
  cols[3].uncheckedValue = QStringLiteral("1");
  cols[4].checkedValue = QStringLiteral("1");  // server
  cols[4].uncheckedValue = QStringLiteral("0");
  // LineNo is chosen from 1 to 5. Each entry pairs the stored number with its text.
  for (int n = 1; n <= 5; ++n) cols[6].pickList.emplace_back(n, QString::number(n));
  cols[7].checkedValue = QStringLiteral("1");
  cols[7].uncheckedValue = QStringLiteral("0");
  // ZTType is stored inverted: a tick writes "0" and no tick writes "1".
  cols[8].checkedValue = QStringLiteral("0");  // ticked: head office
  cols[8].uncheckedValue = QStringLiteral("1");

  // A failed open still leaves the grid bound to the row set. The current cell is placed only when
  // the open succeeded.
  const bool opened = logic_.open();
  grid_ = new ui::DataGrid(this);
  grid_->setObjectName(QStringLiteral("DBGridEh1"));
  grid_->setRowSet(&logic_.rows(), cols);
  // XH and MC stay in view while the other columns scroll.
  grid_->setFrozenColumns(2);
  grid_->setEnterMode(ui::DataGrid::EnterMode::NextCell);

  auto* nav = new QHBoxLayout;
  nvFirst = navButton(this, "nvFirst", QStringLiteral("|<"), QStringLiteral("第一个"));
  nvPrior = navButton(this, "nvPrior", QStringLiteral("<"), QStringLiteral("上一个"));
  nvNext = navButton(this, "nvNext", QStringLiteral(">"), QStringLiteral("下一个"));
  nvLast = navButton(this, "nvLast", QStringLiteral(">|"), QStringLiteral("最后一个"));
  nvInsert = navButton(this, "nvInsert", QStringLiteral("+"), QStringLiteral("增加账套"));
  nvDelete = navButton(this, "nvDelete", QStringLiteral("-"), QStringLiteral("删除账套"));
  for (QToolButton* b : {nvFirst, nvPrior, nvNext, nvLast, nvInsert, nvDelete}) nav->addWidget(b);
  nav->addStretch();
  // Clamps the target into the list and never lands on column 0, the read-only XH. For example,
  // Prior on row 0 asks for -1 and stays on 0. On an empty list it does nothing.
  const auto moveTo = [this](int row) {
    if (logic_.rows().rowCount() == 0) return;
    row = std::clamp(row, 0, logic_.rows().rowCount() - 1);
    grid_->setCurrentCell(row, std::max(grid_->currentColumn(), 1));
  };
  connect(nvFirst, &QToolButton::clicked, this, [moveTo] { moveTo(0); });
  connect(nvPrior, &QToolButton::clicked, this, [this, moveTo] { moveTo(logic_.current() - 1); });
  connect(nvNext, &QToolButton::clicked, this, [this, moveTo] { moveTo(logic_.current() + 1); });
  connect(nvLast, &QToolButton::clicked, this, [this, moveTo] { moveTo(logic_.rows().rowCount() - 1); });
  // The post comes first, so the row being left is written before the new row is appended. A
  // negative result from appendRow leaves the cell where it was. Focus goes back to the list
  // either way.
  connect(nvInsert, &QToolButton::clicked, this, [this] {
    logic_.post();
    const int r = logic_.appendRow();
    if (r >= 0) grid_->setCurrentCell(r, 1);
    grid_->view()->setFocus();
  });
  // currentRowChanged is called directly, so the edits and the page follow the row that became
  // current, and the controls are disabled when the list is now empty. That call also posts.
  connect(nvDelete, &QToolButton::clicked, this, [this] {
    logic_.deleteCurrent();  // no question: the database itself stays
    if (logic_.current() >= 0) grid_->setCurrentCell(logic_.current(), std::max(grid_->currentColumn(), 1));
    currentRowChanged();
  });

  // ---- the pages
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet_Access = new QWidget;
  TabSheet_Access->setObjectName(QStringLiteral("TabSheet_Access"));
  TabSheet_SQL = new QWidget;
  TabSheet_SQL->setObjectName(QStringLiteral("TabSheet_SQL"));
  TabSheet_Help = new QWidget;
  TabSheet_Help->setObjectName(QStringLiteral("TabSheet_Help"));
  PageControl1->addTab(TabSheet_Access, QStringLiteral("SQLite"));
  PageControl1->addTab(TabSheet_SQL, QStringLiteral("PostgreSQL"));
  PageControl1->addTab(TabSheet_Help, QStringLiteral("操作方法"));

  // SQLite page
  Edit_DBName1 = fieldEdit(TabSheet_Access, "Edit_DBName1", 200);
  btBrowse = new QPushButton(QStringLiteral("浏览..."), TabSheet_Access);
  btBrowse->setObjectName(QStringLiteral("btBrowse"));
  // The trailing slash of the data directory is dropped for display only.
  QString data = dataDir();
  if (data.endsWith(u'/')) data.chop(1);
  Label_Path = new QLabel(QStringLiteral("系统默认的数据库存放位置是") + u' ' + data, TabSheet_Access);
  Label_Path->setObjectName(QStringLiteral("Label_Path"));
  {
    auto* lay = new QVBoxLayout(TabSheet_Access);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("数据库文件"), TabSheet_Access));
    row->addWidget(Edit_DBName1, 1);
    row->addWidget(btBrowse);
    lay->addLayout(row);
    lay->addWidget(Label_Path);
    lay->addStretch();
    // An empty slot at the bottom of the SQLite page. ShowDatabase moves Panel_Buttons into this
    // slot or into sqlButtons_.
    accessButtons_ = new QVBoxLayout;
    lay->addLayout(accessButtons_);
  }

  // PostgreSQL page
  Edit_ServerName = fieldEdit(TabSheet_SQL, "Edit_ServerName", 50);
  Edit_DBName2 = fieldEdit(TabSheet_SQL, "Edit_DBName2", 200);
  Edit_UserID = fieldEdit(TabSheet_SQL, "Edit_UserID", 50);
  Edit_UserPass = fieldEdit(TabSheet_SQL, "Edit_UserPass", 50);
  Edit_UserPass->setEchoMode(QLineEdit::Password);
  GroupBox_Host = new QGroupBox(TabSheet_SQL);
  GroupBox_Host->setObjectName(QStringLiteral("GroupBox_Host"));
  {
    auto* info = new QVBoxLayout(GroupBox_Host);
    // The second address can be empty, and then its label shows only the caption.
    for (const QString& line : {QStringLiteral("计算机名：") + ZTSetup::GetComputeName(),
                                QStringLiteral("本  地IP：") + ZTSetup::GetIp(0),
                                QStringLiteral("互联网IP：") + ZTSetup::GetIp(1)})
      info->addWidget(new QLabel(line, GroupBox_Host));
  }
  btUserManager = new QPushButton(QStringLiteral("PostgreSQL数据库登录用户维护"), TabSheet_SQL);
  btUserManager->setObjectName(QStringLiteral("btUserManager"));
  {
    auto* lay = new QVBoxLayout(TabSheet_SQL);
    auto* form = new QFormLayout;
    auto* server = new QHBoxLayout;
    server->addWidget(Edit_ServerName, 1);
    server->addWidget(new QLabel(QStringLiteral("-> 请填服务器名称、IP或IP伺服器帐号"), TabSheet_SQL));
    form->addRow(QStringLiteral("服务器"), server);
    form->addRow(QStringLiteral("数据库"), Edit_DBName2);
    form->addRow(QStringLiteral("用户名"), Edit_UserID);
    form->addRow(QStringLiteral("密  码"), Edit_UserPass);
    lay->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addWidget(GroupBox_Host, 1);
    row->addWidget(btUserManager);
    lay->addLayout(row);
    lay->addStretch();
    sqlButtons_ = new QVBoxLayout;
    lay->addLayout(sqlButtons_);
  }

  // usage page
  {
    auto* lay = new QVBoxLayout(TabSheet_Help);
    auto* notes = new QLabel(QString::fromUtf8(kUsage), TabSheet_Help);
    notes->setWordWrap(true);
    lay->addWidget(notes);
    lay->addStretch();
  }

  // the buttons that move to the page shown
  Panel_Buttons = new QWidget(this);
  Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
  btCreateFormal = new QPushButton(QStringLiteral("创建正式数据库"), Panel_Buttons);
  btCreateFormal->setObjectName(QStringLiteral("btCreateFormal"));
  btCreateDemo = new QPushButton(QStringLiteral("创建演示数据库"), Panel_Buttons);
  btCreateDemo->setObjectName(QStringLiteral("btCreateDemo"));
  btMaintain = new QPushButton(QStringLiteral("压缩修复数据库"), Panel_Buttons);
  btMaintain->setObjectName(QStringLiteral("btMaintain"));
  btUpgrade = new QPushButton(QStringLiteral("升级数据库"), Panel_Buttons);
  btUpgrade->setObjectName(QStringLiteral("btUpgrade"));
  {
    auto* lay = new QHBoxLayout(Panel_Buttons);
    lay->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {btCreateFormal, btCreateDemo, btMaintain, btUpgrade}) lay->addWidget(b);
  }
  // Enter in the dialog never presses a button. Enter is left to the key filter, which moves to
  // the next control.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  auto* top = new QVBoxLayout(this);
  top->addWidget(grid_, 1);
  top->addLayout(nav);
  top->addWidget(PageControl1);
  resize(760, 560);

  // ---- behaviour
  connect(&logic_.rows(), &db::RowSet::currentRowChanged, this, [this] { currentRowChanged(); });
  connect(&logic_.rows(), &db::RowSet::reset, this, [this] { fillEdits(); });
  // Only changes to the current row matter. MC changes the page caption and DBType changes which
  // page is shown. A change to Default is posted on the next pass of the event loop, after the
  // code that changed the value has returned. It is skipped while a post is running.
  connect(&logic_.rows(), &db::RowSet::valueChanged, this, [this](int row, int col) {
    if (row != logic_.current()) return;
    const QString name = logic_.rows().field(col).name;
    if (name.compare(u"MC", Qt::CaseInsensitive) == 0 || name.compare(u"DBType", Qt::CaseInsensitive) == 0) ShowDatabase();
    if (name.compare(u"Default", Qt::CaseInsensitive) == 0)
      QTimer::singleShot(0, this, [this] {
        if (!posting_) logic_.post();
      });
  });
  // textEdited fires only on typing, never on setText. Each edit writes straight into the current
  // row's field.
  const auto bind = [this](QLineEdit* e, const char* field) {
    connect(e, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      if (!filling_) logic_.setField(QLatin1String(field), text);
    });
  };
  bind(Edit_DBName1, "DBName1");
  bind(Edit_ServerName, "ServerName");
  bind(Edit_DBName2, "DBName2");
  bind(Edit_UserID, "UserID");
  // The password goes through setPassword, which stores it protected, and not through setField.
  connect(Edit_UserPass, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!filling_) logic_.setPassword(text);
  });
  connect(btBrowse, &QPushButton::clicked, this, &TFormZT_Setup::btBrowseClick);
  connect(btCreateFormal, &QPushButton::clicked, this, [this] { btCreateClick(false); });
  connect(btCreateDemo, &QPushButton::clicked, this, [this] { btCreateClick(true); });
  connect(btMaintain, &QPushButton::clicked, this, &TFormZT_Setup::btMaintainClick);
  connect(btUpgrade, &QPushButton::clicked, this, &TFormZT_Setup::btUpgradeClick);
  connect(btUserManager, &QPushButton::clicked, this, &TFormZT_Setup::btUserManagerClick);
  // The key filter is created with the form as its owner and is not kept in a member.
  new ZTSetupKeys(this);

  // The grid's current cell follows the row that open() made current. Column 1 is used because
  // column 0 is read-only.
  if (opened && logic_.current() >= 0) grid_->setCurrentCell(logic_.current(), 1);
  fillEdits();
  ShowDatabase();
  grid_->view()->setFocus();
}

TFormZT_Setup::~TFormZT_Setup() { ui::DropChildWidgets(this, {&logic_.rows()}); }

// Posting here is what makes leaving a row write it. The posting_ flag stops a post that itself
// moves the current row from posting again.
void TFormZT_Setup::currentRowChanged() {
  // Leaving a row posts it, as a list over the file does.
  if (!posting_) {
    posting_ = true;
    logic_.post();
    posting_ = false;
  }
  fillEdits();
  ShowDatabase();
}

// With no current row, the password edit is cleared explicitly, and every edit, the browse and
// login buttons and the button panel are disabled.
void TFormZT_Setup::fillEdits() {
  filling_ = true;
  const bool any = logic_.current() >= 0;
  Edit_DBName1->setText(logic_.field(QStringLiteral("DBName1")).toString());
  Edit_ServerName->setText(logic_.field(QStringLiteral("ServerName")).toString());
  Edit_DBName2->setText(logic_.field(QStringLiteral("DBName2")).toString());
  Edit_UserID->setText(logic_.field(QStringLiteral("UserID")).toString());
  Edit_UserPass->setText(any ? logic_.password() : QString());
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_DBName1, btBrowse, Edit_ServerName, Edit_DBName2, Edit_UserID,
                                                    Edit_UserPass, btUserManager, Panel_Buttons})
    w->setEnabled(any);
  filling_ = false;
}

// For a server row, tab 0 is hidden, tab 1 is shown and captioned, and the hidden tab gets its
// plain engine name back. The usage tab stays selected when it is the current tab. Adding
// Panel_Buttons to the other page's layout moves it there. Moving it gives it a new parent, which
// hides it, so show() is needed.
void TFormZT_Setup::ShowDatabase() {
  const ZTSetup::PageState s = logic_.ShowDatabase();
  const int shown = s.server ? 1 : 0;
  PageControl1->setTabVisible(0, !s.server);
  PageControl1->setTabVisible(1, s.server);
  PageControl1->setTabText(shown, s.caption);
  PageControl1->setTabText(1 - shown, s.server ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"));
  if (PageControl1->currentIndex() != 2) PageControl1->setCurrentIndex(shown);
  btMaintain->setText(s.maintainCaption);
  (s.server ? sqlButtons_ : accessButtons_)->addWidget(Panel_Buttons);
  Panel_Buttons->show();
}

// A chosen file is checked with accountSetFilePath before it is stored, so a refused path is
// reported at once and never written to the row. The edits are refilled afterwards because
// setField does not touch them.
void TFormZT_Setup::btBrowseClick() {
  ui::FileDialog d;
  d.title = QStringLiteral("选择数据库");
  d.directory = dataDir();
  d.defaultSuffix = QStringLiteral("db");
  d.filter = QStringLiteral("SQLite files (*.db)");
  const QString path = ui::messages().chooseFile(d, this);
  if (path.isEmpty()) return;
  // A file the account set may not use (outside the data root, the local file) is said at once.
  QString refusal;
  if (accountSetFilePath(path, &refusal).isEmpty()) {
    ui::warning(refusal, QStringLiteral("提示："), this);
    return;
  }
  logic_.setField(QStringLiteral("DBName1"), path);
  fillEdits();
}

// The post comes first, so creation reads the row as edited. The caption of the pressed button is
// passed on for the success message.
void TFormZT_Setup::btCreateClick(bool demo) {
  logic_.post();
  logic_.createDatabase(demo, (demo ? btCreateDemo : btCreateFormal)->text());
}

// One button serves both engines: vacuum for a server row, compaction for a file row.
void TFormZT_Setup::btMaintainClick() {
  logic_.post();
  if (logic_.serverRow()) logic_.clearServerLog();
  else logic_.compactDatabase();
}

// The upgrade form opens only after the row's database is connected. It is modal and freed on
// return.
void TFormZT_Setup::btUpgradeClick() {
  logic_.post();
  if (!logic_.connectForUpgrade()) return;
  TFormZT_UpdateDB form(this);
  form.exec();
}

// The login upkeep works on FormDM->MainConnection, which connectForUserManager has just opened on
// the row's database.
void TFormZT_Setup::btUserManagerClick() {
  logic_.post();
  if (!logic_.connectForUserManager()) return;
  const std::unique_ptr<TFormUserManager> form = TFormUserManager::CreateForConnection(this, FormDM->MainConnection);
  form->exec();
}

// Every way of closing the dialog passes through done, so a pending edit is posted before the
// dialog goes.
void TFormZT_Setup::done(int r) {
  logic_.close();  // posts a pending edit, errors ignored
  QDialog::done(r);
}

// The form lives on the stack: exec blocks until it closes, then the form is destroyed.
void ShowZT_Setup(QWidget* owner) {
  TFormZT_Setup form(owner);
  form.exec();
}

}  // namespace till::admin
