/*
 * Builds the login dialog on a LoginSession: the shared controls from LoginControls, a login-name
 * box listing the remembered logins in two columns, the password box, the remember check box, the
 * clear-list button and a help panel that starts hidden. The constructor opens the local file
 * through the session, fills both lists and puts Public/LoginName of DefaultIni, or "admin", in
 * the box. A login click goes through LoginControls, which connects when needed and then calls
 * runCheck; runCheck turns the session's outcome into accept, reject or staying open. An event
 * filter gives the form F1–F3, Escape and Enter.
 */
#include "admin/login/LoginForm.h"

#include "core/AppState.h"
#include "core/DataModule.h"
#include "core/FormLinks.h"
#include "core/db/Catalogue.h"
#include "core/text/TextGuard.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/ProgramImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace till::admin {

TFormLogin::TFormLogin(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormLogin"));
  // The first window of a run keeps its own keys: its boxes are guarded from here.
  ui::GuardTextBoxes();
  AppState& a = app();
  // The title is stored first because the window title reads it back through applicationTitle().
  setApplicationTitle(a.ProductTitle + u'[' + editionLabel(a.SoftType) + u']');
  setWindowTitle(applicationTitle() + QStringLiteral("-前台销售") + u' ' + QLatin1String(kSoftVersion));
  GetHostInfo();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  // Each SoftType has its own logo, e.g. SoftType 2 looks up "logo_login_2". When no such image
  // exists, the product title is shown as text instead.
  const QString logoName = QStringLiteral("logo_login_%1").arg(a.SoftType);
  const QPixmap logo = ui::ProgramImage(logoName);
  if (!logo.isNull()) {
    Image1->setProperty(ui::kProgramImageProperty, logoName);  // drawn again when the window grows
    Image1->setPixmap(logo);
  } else {
    Image1->setText(a.ProductTitle);
  }

  // The check runs only through LoginControls, after a connect if one was needed. The members
  // below are aliases for widgets the controls made as children of this form.
  controls_ = std::make_unique<LoginControls>(session_, this, [this] { runCheck(); });
  ComboBox_ZT = controls_->accountSets();
  lbMsg = controls_->progressLabel();
  btLogin = controls_->loginButton();
  btExit = controls_->exitButton();
  btAccount = controls_->accountButton();

  DBLookupComboboxEh_LoginName = new QComboBox(this);
  DBLookupComboboxEh_LoginName->setObjectName(QStringLiteral("DBLookupComboboxEh_LoginName"));
  DBLookupComboboxEh_LoginName->setEditable(true);
  DBLookupComboboxEh_LoginName->setInsertPolicy(QComboBox::NoInsert);
  DBLookupComboboxEh_LoginName->setCompleter(nullptr);  // the typed name stays as typed
  DBLookupComboboxEh_LoginName->setMaxVisibleItems(12);
  // Column 0 holds the login name DLMC, which the box shows and edits; column 1 holds the staff
  // name MC, shown beside it in the table-view popup.
  loginNames_ = new QStandardItemModel(0, 2, this);
  auto* view = new QTableView(DBLookupComboboxEh_LoginName);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setShowGrid(false);
  view->horizontalHeader()->setStretchLastSection(true);
  DBLookupComboboxEh_LoginName->setModel(loginNames_);
  DBLookupComboboxEh_LoginName->setView(view);
  DBLookupComboboxEh_LoginName->setModelColumn(0);
  // A login name is a staff member's login name or code: no wider than the login name's column.
  if (const db::TableDef* staff = db::Catalogue::builtIn().table(QStringLiteral("BM_YG")))
    if (const db::ColumnDef* name = staff->column(QStringLiteral("DLMC")); name && name->width > 0)
      DBLookupComboboxEh_LoginName->lineEdit()->setMaxLength(name->width);

  Edit_Password = new QLineEdit(this);
  Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
  Edit_Password->setEchoMode(QLineEdit::Password);
  Edit_Password->setMaxLength(12);

  CheckBox_Password = new QCheckBox(QStringLiteral("记住密码"), this);
  CheckBox_Password->setObjectName(QStringLiteral("CheckBox_Password"));
  spClearList = new QToolButton(this);
  spClearList->setObjectName(QStringLiteral("spClearList"));
  spClearList->setText(QStringLiteral("<= 清空列表"));
  spClearList->setAutoRaise(true);
  spClearList->setFocusPolicy(Qt::NoFocus);

  btHelp = new QPushButton(QStringLiteral("帮助 >>"), this);
  btHelp->setObjectName(QStringLiteral("btHelp"));

  Panel_Bottom = new QFrame(this);
  Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
  Panel_Bottom->setFrameShape(QFrame::StyledPanel);
  auto* help = new QLabel(
      QStringLiteral("首次使用请以[admin]登录，密码为系统默认的管理员密码(见使用说明)，登录后请尽快修改。\n"
                     "登录名称在员工资料中设置，也可以直接输入员工编码登录。"),
      Panel_Bottom);
  help->setWordWrap(true);
  (new QVBoxLayout(Panel_Bottom))->addWidget(help);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("账套名称(F1)"), ComboBox_ZT);
  form->addRow(QStringLiteral("登录名称(F2)"), DBLookupComboboxEh_LoginName);
  form->addRow(QStringLiteral("登录密码(F3)"), Edit_Password);
  auto* remember = new QHBoxLayout;
  remember->addWidget(CheckBox_Password);
  remember->addStretch();
  remember->addWidget(spClearList);
  form->addRow(QString(), remember);
  form->addRow(QString(), lbMsg);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btLogin, btExit, btAccount, btHelp}) buttons->addWidget(b);
  auto* top = new QVBoxLayout(this);
  top->addWidget(Image1);
  top->addLayout(form);
  top->addLayout(buttons);
  top->addWidget(Panel_Bottom);
  // The dialog takes its layout's size, so adjustSize in showHelp grows and shrinks it with the
  // help panel.
  top->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(ComboBox_ZT, DBLookupComboboxEh_LoginName);
  setTabOrder(DBLookupComboboxEh_LoginName, Edit_Password);
  setTabOrder(Edit_Password, CheckBox_Password);
  setTabOrder(CheckBox_Password, btLogin);
  setTabOrder(btLogin, btExit);
  setTabOrder(btExit, btAccount);
  setTabOrder(btAccount, btHelp);

  // The form sees every key first.
  // The form sees every key first (not the drop-down lists, which keep their own keys).
  installEventFilter(this);
  // Only widgets that exist at this point get the filter; popups are separate windows and are
  // passed over.
  for (QWidget* w : findChildren<QWidget*>())
    if (w->window() == this) w->installEventFilter(this);

  connect(btLogin, &QPushButton::clicked, this, &TFormLogin::btLoginClick);
  connect(btExit, &QPushButton::clicked, this, &TFormLogin::btExitClick);
  connect(btAccount, &QPushButton::clicked, this, &TFormLogin::btAccountClick);
  connect(btHelp, &QPushButton::clicked, this, &TFormLogin::btHelpClick);
  connect(spClearList, &QToolButton::clicked, this, &TFormLogin::spClearListClick);
  connect(DBLookupComboboxEh_LoginName, qOverload<int>(&QComboBox::activated), this, &TFormLogin::loginNameChosen);

  session_.openLocal();
  controls_->fillAccountSets();
  fillRemembered();
  // The account-set editor and clearing the list both need GG_DL, so both buttons stay disabled
  // when it could not be opened.
  btAccount->setEnabled(session_.rememberedOpen());
  spClearList->setEnabled(session_.rememberedOpen());
  DBLookupComboboxEh_LoginName->setEditText(
      a.DefaultIni ? a.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("LoginName"), QStringLiteral("admin"))
                   : QStringLiteral("admin"));
  Panel_Bottom->hide();
  DBLookupComboboxEh_LoginName->setFocus();
}

TFormLogin::~TFormLogin() { ui::DropChildWidgets(this); }

// Clearing the model and resetting the index could replace the edit text, so the typed name is
// saved first and put back.
void TFormLogin::fillRemembered() {
  const QString text = DBLookupComboboxEh_LoginName->currentText();
  loginNames_->removeRows(0, loginNames_->rowCount());
  for (const RememberedLogin& l : session_.remembered())
    loginNames_->appendRow({new QStandardItem(l.DLMC), new QStandardItem(l.MC)});
  // With no current row, activated fires only when the user picks a row.
  DBLookupComboboxEh_LoginName->setCurrentIndex(-1);
  DBLookupComboboxEh_LoginName->setEditText(text);
}

void TFormLogin::loginNameChosen(int row) {
  // Only a name chosen from the list counts; a typed name matching a row when the box is left
  // does not fill or tick anything.
  if (leavingLoginName_) return;
  Edit_Password->clear();
  // row indexes remembered() directly; this holds because loginNames_ is filled from it in the
  // same order.
  if (row < 0 || row >= session_.remembered().size()) return;
  const RememberedLogin& l = session_.remembered()[row];
  // The password was cleared above, so a row without a remembered password leaves the box empty
  // and the check box unticked.
  CheckBox_Password->setChecked(l.remembered);
  if (l.remembered) Edit_Password->setText(l.password);
}

void TFormLogin::btLoginClick() { controls_->click(); }

// LoggedIn accepts the dialog. Cancelled (the third wrong password) and Stopped reject it. On
// Refused the message has already been shown, so the form stays open.
void TFormLogin::runCheck() {
  switch (session_.checkOperator(DBLookupComboboxEh_LoginName->currentText(), Edit_Password->text(),
                                 CheckBox_Password->isChecked())) {
    case LoginSession::Outcome::LoggedIn:
      accept();
      break;
    case LoginSession::Outcome::Cancelled:
    case LoginSession::Outcome::Stopped:
      reject();
      break;
    case LoginSession::Outcome::Refused:
      break;
  }
}

void TFormLogin::btExitClick() {
  session_.abortConnect();
  CloseDatabase();
  reject();
}

// After the editor closes, the list is reloaded and refilled. Reloading clears the connected flag,
// so the next login click connects again.
void TFormLogin::btAccountClick() {
  if (!session_.rememberedOpen()) return;
  if (const auto& open = formLinks().accountSetEditor) open(this);
  session_.reloadAccountSets();
  controls_->fillAccountSets();
}

void TFormLogin::spClearListClick() {
  if (session_.askClearRemembered(this)) fillRemembered();
}

void TFormLogin::btHelpClick() { showHelp(Panel_Bottom->isHidden()); }

// Example: for a help panel 100 pixels tall, showing it grows the form by 100 and moves it up 50;
// hiding it gives (−100)/2, which moves it down 50.
void TFormLogin::showHelp(bool show) {
  const int before = height();
  Panel_Bottom->setVisible(show);
  btHelp->setText(show ? QStringLiteral("帮助 <<") : QStringLiteral("帮助 >>"));
  adjustSize();
  // The form grows upwards and shrinks downwards by half the panel, so it stays centred.
  move(x(), y() - (height() - before) / 2);
}

// Runs for both accept and reject. The reset comes first, so a connect that finishes later runs no
// check; then the local file is closed.
void TFormLogin::done(int r) {
  controls_->reset();
  session_.closeLocal();
  QDialog::done(r);
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
  // The box hands its focus-out on to its line edit, which then picks a matching row.
  if (event->type() == QEvent::FocusOut &&
      (watched == DBLookupComboboxEh_LoginName || watched == DBLookupComboboxEh_LoginName->lineEdit()) &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    // The flag lasts only for the current pass of the event loop. A matching row the line edit
    // picks on focus-out is then ignored by loginNameChosen, and the zero-delay timer clears the
    // flag afterwards. A focus-out caused by the list's own popup is excluded, so a row chosen
    // there still counts.
    leavingLoginName_ = true;
    QTimer::singleShot(0, this, [this] { leavingLoginName_ = false; });
  } else if (event->type() == QEvent::FocusIn) {
    leavingLoginName_ = false;  // the focus has arrived somewhere
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* k = static_cast<QKeyEvent*>(event);
  // The keypad modifier is masked out so that keypad Enter counts as plain Enter. Any other
  // modifier leaves the key to normal handling.
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier) return QDialog::eventFilter(watched, event);
  switch (k->key()) {
    case Qt::Key_F1:
      ComboBox_ZT->setFocus();
      return true;
    case Qt::Key_F2:
      DBLookupComboboxEh_LoginName->setFocus();
      return true;
    case Qt::Key_F3:
      Edit_Password->setFocus();
      return true;
    case Qt::Key_Escape:
      // Escape goes through btExitClick rather than QDialog's own reject, so a running connect is
      // aborted and the database closed as well.
      btExitClick();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter moves to the next control; on a button it presses the button.
      if (qobject_cast<QPushButton*>(watched)) return QDialog::eventFilter(watched, event);
      // Focus follows the tab order set above, e.g. Enter in the password box moves to the
      // remember check box.
      focusNextChild();
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

}  // namespace till::admin
