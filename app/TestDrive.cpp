/*
 * Drives the real program through its login and main menu for tests, with no one at the keyboard.
 * It swaps the message service for one that prints each message and answers with its default, and
 * it filters every event of the application. The first time the login form shows, it fills in the
 * login name and password, presses login and polls for a refusal. The first time the main menu
 * shows, it prints the status panels and sends Esc. The constructor installs both hooks and the
 * destructor removes them, so the object has to outlive the forms it drives.
 */
#include "app/TestDrive.h"

#include "core/ui/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace till {

namespace {
// Flushing each line keeps the output in order and makes it readable by a test that is watching
// the process while it runs.
void say(const QString& line) {
  std::printf("drive: %s\n", qPrintable(line));
  std::fflush(stdout);
}
}  // namespace

class TestDrive::Messages : public ui::MessageService {
 public:
  bool sawMessage = false;
  ui::Answer show(const ui::Message& m, QWidget*) override {
    sawMessage = true;
    QString text = m.text;
    // Carriage returns become spaces, so a multi-part message prints as one readable line.
    text.replace(u'\r', u' ');
    say(QStringLiteral("message: ") + text);
    // The message is answered as if the default button had been pressed.
    return m.defaultAnswer;
  }
  // A file dialog acts as if it had been cancelled.
  QString chooseFile(const ui::FileDialog&, QWidget*) override { return {}; }
};

TestDrive::TestDrive() : messages_(std::make_unique<Messages>()) {
  login_ = qEnvironmentVariable("TILL_DRIVE_LOGIN");
  password_ = qEnvironmentVariable("TILL_DRIVE_PASSWORD");
  ui::setMessageService(messages_.get());
  qApp->installEventFilter(this);
}

TestDrive::~TestDrive() {
  qApp->removeEventFilter(this);
  ui::setMessageService(nullptr);
}

bool TestDrive::eventFilter(QObject* watched, QEvent* event) {
  // Forms are recognised only by object name, and each flag makes sure a form is driven once even
  // if it is shown again.
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->objectName() == u"FormLogin" && !loginDriven_) {
      loginDriven_ = true;
      driveLogin(w);
    } else if (w->objectName() == u"FormPosMain" && !menuDriven_) {
      menuDriven_ = true;
      driveMenu(w);
    }
  }
  return QObject::eventFilter(watched, event);
}

void TestDrive::driveLogin(QWidget* form) {
  say(QStringLiteral("login form shown: ") + form->windowTitle());
  QPointer<QWidget> f(form);
  // Deferring past the show event lets the form finish showing first, and the QPointer skips the
  // work when the form is already gone.
  QTimer::singleShot(0, this, [this, f] {
    if (!f) return;
    const auto* sets = f->findChild<QComboBox*>(QStringLiteral("ComboBox_ZT"));
    say(QStringLiteral("account set: ") + (sets ? sets->currentText() : QString()));
    f->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_LoginName"))->setEditText(login_);
    f->findChild<QLineEdit*>(QStringLiteral("Edit_Password"))->setText(password_);
    // This is cleared just before the click, so only messages raised by this login attempt count
    // as a refusal.
    messages_->sawMessage = false;
    f->findChild<QPushButton*>(QStringLiteral("btLogin"))->click();
    // A refused login leaves the form open with a message: the driver gives up like a cashier
    // pressing Esc, once the connect is over.
    auto* watch = new QTimer(this);
    // Every 50 ms: if the form has closed, the login went through and the watch stops. If a
    // message was seen and the login button is enabled again, the attempt is over and was refused,
    // so Exit is pressed.
    connect(watch, &QTimer::timeout, this, [this, f, watch] {
      if (!f || !f->isVisible()) {
        watch->deleteLater();
        return;
      }
      auto* login = f->findChild<QPushButton*>(QStringLiteral("btLogin"));
      if (messages_->sawMessage && login->isEnabled()) {
        say(QStringLiteral("login refused"));
        watch->deleteLater();
        f->findChild<QPushButton*>(QStringLiteral("btExit"))->click();
      }
    });
    watch->start(50);
  });
}

void TestDrive::driveMenu(QWidget* form) {
  QStringList panels;
  // The four panels StatusPanel_0 to _3 are read; a missing one prints as empty.
  for (int p = 0; p < 4; ++p) {
    const auto* l = form->findChild<QLabel*>(QStringLiteral("StatusPanel_%1").arg(p));
    panels << (l ? l->text() : QString());
  }
  say(QStringLiteral("main menu shown: ") + form->windowTitle() + QStringLiteral(" | ") + panels.join(QStringLiteral(" | ")));
  QPointer<QWidget> f(form);
  QTimer::singleShot(0, this, [f] {
    if (!f) return;
    // Esc goes to the focused widget, as a keypress would, or to the menu form when no widget has
    // focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : f.data();
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
}

}  // namespace till
