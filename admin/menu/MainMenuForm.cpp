/*
 * Builds the menu dialog from the entry table, ties each button and digit key to runButton, and
 * fills the vendor labels and the four status panels through ShowMenuStatus. runButton checks the
 * entry's menu right and then calls the matching callback in formLinks().menu; each call is
 * guarded, so a link left unset does nothing. Every close goes through done, which runs FormClose,
 * where the exited_ flag limits runExitSequence to one run. A key filter on the dialog and its
 * children sees key presses before the focused widget does.
 */
#include "admin/menu/MainMenuForm.h"

#include "admin/login/Login.h"
#include "admin/menu/MainMenu.h"
#include "core/AppState.h"
#include "core/FormLinks.h"
#include "core/OperationLog.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "core/rules/Rights.h"
#include "core/ui/FormTeardown.h"
#include "core/ui/Messages.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace till::admin {

TFormPosMain::TFormPosMain(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormPosMain"));
  setWindowTitle(applicationTitle() + QStringLiteral("-前台销售 ") + QLatin1String(kSoftVersion));

  auto* grid = new QGridLayout;
  int i = 0;
  for (const PosMenuEntry& e : posMenuEntries()) {
    auto* b = new QPushButton(e.caption, this);
    b->setObjectName(QStringLiteral("Button_%1").arg(e.number));
    b->setMinimumSize(160, 48);
    const int number = e.number;
    // The lambda captures the entry's number by value, so each button runs its own number.
    connect(b, &QPushButton::clicked, this, [this, number] { runButton(number); });
    // buttons_ is indexed by entry number, and 0..9 covers every entry in the table.
    buttons_[e.number] = b;
    // i % 5 and i / 5 fill two columns of five: entries 1 to 5 on the left, 6 to 9 and 0 on the
    // right.
    grid->addWidget(b, i % 5, i / 5);
    ++i;
  }

  auto* vendor = new QVBoxLayout;
  static const char* const vendorNames[] = {"lbCorp", "lbAddr", "lbTele", "lbWeb"};
  for (int v = 0; v < 4; ++v) {
    vendorLabels_[v] = new QLabel(this);
    vendorLabels_[v]->setObjectName(QLatin1String(vendorNames[v]));
    vendor->addWidget(vendorLabels_[v]);
  }

  auto* status = new QHBoxLayout;
  static const int widths[] = {90, 90, 90, 150};
  for (int p = 0; p < 4; ++p) {
    panels_[p] = new QLabel(this);
    panels_[p]->setObjectName(QStringLiteral("StatusPanel_%1").arg(p));
    panels_[p]->setFrameShape(QFrame::StyledPanel);
    panels_[p]->setMinimumWidth(widths[p]);
    // Only the last panel, the birthday notice, gets stretch 1, so it takes the spare width.
    status->addWidget(panels_[p], p == 3 ? 1 : 0);
  }

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addLayout(vendor);
  top->addLayout(status);

  PopupMenu_Reports = new QMenu(this);
  PopupMenu_Reports->setObjectName(QStringLiteral("PopupMenu_Reports"));
  PopupMenu_Reports->addAction(QStringLiteral("单据明细表(&D)"), this, [this] {
    if (formLinks().menu.documentReport) formLinks().menu.documentReport(this);
  });
  PopupMenu_Reports->addAction(QStringLiteral("商品明细表(&S)"), this, [this] {
    if (formLinks().menu.goodsReport) formLinks().menu.goodsReport(this);
  });

  // The form sees every key first.
  installEventFilter(this);
  // Only widgets whose window is this dialog get the filter; the pop-up menu is its own window and
  // keeps its keys. Widgets created after this loop are not covered.
  for (QWidget* w : findChildren<QWidget*>())
    if (w->window() == this) w->installEventFilter(this);

  // Running this in the constructor means building the form already writes the entry log row and
  // runs the birthday count query.
  ShowMenuStatus();
}

TFormPosMain::~TFormPosMain() { ui::DropChildWidgets(this); }

// Outside 0..9 the result is nullptr instead of an index past the array.
QPushButton* TFormPosMain::button(int number) const { return number >= 0 && number <= 9 ? buttons_[number] : nullptr; }

QString TFormPosMain::statusText(int panel) const { return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString(); }

void TFormPosMain::ShowMenuStatus() {
  const QStringList vendor = vendorTexts();
  for (int v = 0; v < 4; ++v) vendorLabels_[v]->setText(vendor.value(v));
  const AppState& a = app();
  panels_[0]->setText(a.login.AccountSetName);
  panels_[1]->setText(a.login.StaffName);
  panels_[2]->setText(a.HostName);
  const int days = birthdayAlertDays();
  // A DbError from the count only clears the birthday panel; the other panels and the log row
  // still go out.
  try {
    panels_[3]->setText(birthdayNoticeText(days, birthdayCount(a.BusinessDate, days)));
  } catch (const db::DbError&) {
    panels_[3]->clear();
  }
  WriteLog(QStringLiteral("进入系统(前台)"));
}

void TFormPosMain::runButton(int number) {
  const PosMenuEntry* e = posMenuEntry(number);
  if (!e) return;
  // Buttons with no right code skip the check; a true result from CheckMenuRight stops the button
  // before any link is called.
  if (!e->right.isEmpty() && CheckMenuRight(e->right, e->label)) return;
  FormLinks::MainMenu& act = formLinks().menu;
  switch (number) {
    case 1:
      if (act.sales) act.sales(this);
      break;
    case 2:
      if (act.returns) act.returns(this);
      break;
    case 3:
      // Only a true result from the handover link rewrites the first two panels.
      if (act.handover && act.handover(this)) {
        // The successor makes the tickets from now on: the status bar names him.
        panels_[0]->setText(QStringLiteral("收银员：") + app().login.StaffCode);
        panels_[1]->setText(app().login.StaffName);
      }
      break;
    case 4:
      PopupMenu_Reports->popup(QCursor::pos());
      break;
    case 5:
      if (act.members) act.members(this);
      break;
    case 6:
      if (act.changePassword) act.changePassword(this);
      break;
    case 7:
      // Account set type 0 is refused with a warning before the upload link is consulted.
      if (app().login.AccountSetType == 0)
        ui::warning(QStringLiteral("您当前使用的是[总店帐套],禁止使用[上传下载]功能！"), QStringLiteral("提示："), this);
      else if (act.upDown)
        act.upDown(this);
      break;
    case 8: {
      // An unset link counts as 0 and leaves the menu as it is; 2 reloads the settings and
      // refreshes the status, which writes another entry log row; 1 closes the menu.
      const int result = act.changeAccountSet ? act.changeAccountSet(this) : 0;
      if (result == 2) {
        LoadSettings();
        ShowMenuStatus();
      } else if (result == 1) {
        reject();  // a login was tried and not completed: the program ends
      }
      break;
    }
    case 9:
      if (act.setup) act.setup(this);
      break;
    case 0:
      reject();
      break;
  }
}

void TFormPosMain::FormClose() {
  // A second call, from any later done, returns here, so the log row and CloseDatabase happen
  // once.
  if (exited_) return;
  exited_ = true;
  runExitSequence();
}

void TFormPosMain::done(int r) {
  // Esc, button 0, the window's close and a failed reconnect all end here.
  FormClose();
  // The exit sequence runs before QDialog::done, so the database is closed before exec returns to
  // the caller.
  QDialog::done(r);
}

bool TFormPosMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* k = static_cast<QKeyEvent*>(event);
  // The keypad modifier is removed so keypad digits count as unmodified keys, the same as the
  // digit row.
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  // Ctrl+Alt+L is tested before the modifier gate below, and it is consumed even when no lock link
  // is set.
  if (k->key() == Qt::Key_L && mods == (Qt::ControlModifier | Qt::AltModifier)) {
    if (formLinks().menu.lockScreen) formLinks().menu.lockScreen(this);
    return true;
  }
  // Any other modified key passes on, so Ctrl+1 does not run button 1.
  if (mods != Qt::NoModifier) return QDialog::eventFilter(watched, event);
  if (k->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  if (k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9) {
    // Qt's digit key codes are consecutive, so subtracting Key_0 gives the button number: Key_7
    // runs button 7.
    runButton(k->key() - Qt::Key_0);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace till::admin
